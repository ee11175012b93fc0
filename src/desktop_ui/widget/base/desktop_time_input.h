#pragma once

// The typing rules of the desktop time field, apart from its widget: what may be typed, which
// quarter hours are offered, which one the arrow keys make active, and what a commit reports.
// Typing never changes the saved value; a value is reported only on commit.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace vel::kit {

class DesktopTimeInput {
public:
    // The 96 quarter hours "00:00" .. "23:45".
    static const QStringList &times();

    explicit DesktopTimeInput(QString saved = {}, QString startText = {});

    // The saved value as shown: empty when it equals the start text.
    QString saved() const;
    void setSaved(const QString &controllerText) { _controllerText = controllerText; }
    QString text() const { return _text; }
    bool edited() const { return _edited; }
    std::optional<int> activeIndex() const { return _active; }

    // One edit of the field from the current text to next; false when it is refused.
    bool edit(const QString &next);
    // The offered times for the current text.
    QStringList options() const;
    int initialIndex() const;
    // ArrowDown (+1) / ArrowUp (-1).
    void move(int delta);

    struct Commit {
        std::optional<QDateTime> value; // 1 January 2000 at the time
        bool deleted = false;
    };
    // Enter: takes the active (or first) option for a partial text, then commits.
    Commit submit();
    // Escape: drops the typed text.
    Commit cancel();
    // Commit on a click outside or a loss of focus.
    Commit commit();
    // A click on an option.
    Commit choose(const QString &option);
    // The clear button.
    Commit clear();
    // Whether the text is a complete time (the date picker's "time input ready").
    bool isComplete() const;

    // The options list: rows 32 high, at most 5 visible (160), 12 of padding above and below.
    static constexpr int kRowHeight = 32;
    static constexpr int kVisibleRows = 5;
    // The list opens above the field when less than 188 is free below it and more room lies above.
    static bool opensUp(double spaceBelow, double fieldTop);
    // The first row shown: 0 with fewer than 6 options, else initialIndex - 2 within
    // 0 .. count - 5, so the current time is the third visible row.
    static int firstRow(int optionCount, int initialIndex);
    // The scroll offset that brings row into view from offset: unchanged when it is wholly
    // visible, its bottom at the bottom when below, its top at the top when above.
    static double scrollToRow(int row, double offset, double visibleHeight, double maxOffset);

private:
    QString _controllerText;
    QString _startText;
    QString _text;
    bool _edited = false;
    std::optional<int> _active;
};

} // namespace vel::kit
