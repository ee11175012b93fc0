#pragma once

// The smart date input of the task-name field: it finds a date or time phrase in the name
// ("call the bank tomorrow at 10:30"), hands its term to the form, highlights it, and cuts it out
// of the task name when the task is created.
//
// The field's raw text may hold one invisible marker (U+200B) right after the recognised
// phrase; everything else (parsing, the name, the has-name test) reads the visible text, the
// raw text without markers. Deleting the marker with Backspace rejects the phrase (it is not
// recognised again while it stays in the text); tapping the highlighted phrase dismisses it. A
// rejected recognition gives the term back: to the term before it, else to the opener's term.
//
// The model owns the field's value as far as it changes it itself: it announces replacements
// through textReplaced, which the view applies without reporting them back as user edits.

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>

namespace vel {

class SmartDateInput : public QObject {
    Q_OBJECT
public:
    static constexpr char16_t kMarker = u'\u200B';
    using Term = std::pair<std::optional<QDateTime>, std::optional<QDateTime>>;

    // `language` picks the parser ("ru" Russian, anything else English). `setTerm` hands a term
    // to the form's date holder (absent while the form has none).
    SmartDateInput(QString language, bool enabled, std::optional<QDateTime> initialBegin,
                   std::optional<QDateTime> initialEnd, QObject *parent = nullptr);

    std::function<void(std::optional<QDateTime>, std::optional<QDateTime>)> setTerm;
    // The interface language changed: the next pass reads the text with that language's parser.
    void setLanguage(const QString &language) { _language = language; }
    const QString &language() const { return _language; }

    // ---- positions --------------------------------------------------------------------------
    static QString visibleText(const QString &raw);
    static int rawToVisibleOffset(const QString &raw, int rawOffset);
    static int visibleToRawOffset(const QString &raw, int visibleOffset);

    // ---- the field --------------------------------------------------------------------------
    const QString &rawText() const { return _raw; }
    int cursor() const { return _cursor; }
    QString visible() const { return visibleText(_raw); }
    bool hasName() const { return !visible().trimmed().isEmpty(); }
    // The list's own term moved (the day changed at midnight): a term still at the old default
    // follows it; a recognised or picked term stays.
    void moveInitialTerm(std::optional<QDateTime> begin, std::optional<QDateTime> end);
    // Sets the field's text without examining it (a restored draft, a cleared field).
    void setInitialText(const QString &text);
    // A change typed by the user (raw text with markers as the field holds them, caret position).
    void userEdited(const QString &raw, int cursor);
    // A click at a raw caret position: dismisses the recognised phrase when the caret is inside it.
    void tapped(int rawCaret);

    // ---- passes -----------------------------------------------------------------------------
    bool isPassScheduled() const { return _timer.isActive(); }
    // Runs a scheduled pass now (the form calls it before the task is built).
    void flush();
    // A pass over the current text (normally run 60 ms after the last change of the name).
    void process();

    // ---- the term ---------------------------------------------------------------------------
    // What the date holder reports (every term it takes, from any source). `pickedByUser` is
    // true when the user chose it in the picker: smart input stops until the next clear.
    void dateReported(std::optional<QDateTime> begin, std::optional<QDateTime> end, bool pickedByUser);
    Term currentTerm() const { return {_currentBegin, _currentEnd}; }

    // ---- state ------------------------------------------------------------------------------
    bool isEnabled() const { return _enabled; }
    const QString &activePhrase() const { return _active; }
    const QSet<QString> &excludedPhrases() const { return _excluded; }
    // The raw range to draw highlighted (start, length), or none.
    std::optional<std::pair<int, int>> highlightRange() const;
    // The task name: the cleaned visible name without the recognised phrase, each whole-word
    // occurrence of it cut out (never out of other words); the phrase stays when nothing else is left.
    QString taskName() const;
    // Empties the field and every recognition; smart input follows the setting again. With
    // `keepTerm` the current term stays (continuous creation), else the opener's term returns.
    void clear(bool enabledFromSetting, bool keepTerm);

Q_SIGNALS:
    // The model replaced the field's value (markers placed or removed, the field cleared).
    void textReplaced(const QString &raw, int cursor);
    // The visible name changed (typed or replaced): the form writes its draft.
    void nameChanged();
    // The recognised phrase or its highlight changed: redraw.
    void recognitionChanged();

private:
    struct Snapshot {
        std::optional<QDateTime> begin, end;
        bool smart = false;
        QString phrase;
        bool operator==(const Snapshot &) const = default;
    };
    void schedulePass();
    void replaceText(QString raw, int cursor);
    void eraseMarker();
    void revertToPreviousOrDefault();
    // The raw index right after the last whole-word occurrence of the phrase in the visible
    // text, as (start, end) visible offsets; none when it does not occur.
    std::optional<std::pair<int, int>> lastMatchRange(const QString &visible, const QString &phrase) const;
    void applyTerm(std::optional<QDateTime> begin, std::optional<QDateTime> end);

    QString _language;
    bool _enabled;
    std::optional<QDateTime> _initialBegin, _initialEnd, _currentBegin, _currentEnd;
    QString _raw;
    int _cursor = 0;
    QString _lastRaw;
    QString _lastTrimmed;
    QString _active;
    QString _highlight; // the phrase drawn highlighted (the active one until smart input stops)
    QString _pending;
    QString _dismissed;
    QSet<QString> _excluded;
    bool _smartDate = false;
    QList<Snapshot> _history;
    QTimer _timer;
};

} // namespace vel
