#pragma once

// The voice capture's dialog over the window: what the user says as it is recognised, Cancel
// and Finish; after Finish the confirmation card (the text with its date phrase marked, a date
// chip, a performer chip, delete / save / edit) that saves itself 5 s after it appears unless
// the user acts. Opening the performer picker pauses the countdown.

#include "domain/cubit/voice/speech_to_text_cubit.h"
#include "domain/models/elements/elements.h"
#include "state/subscription.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QTimer;

namespace vel {
class TimerHandle;
}

namespace vel::voice_ui {

struct DateRange {
    QDateTime start, end;
    bool operator==(const DateRange &) const = default;
};

// The performer picker: none when dismissed, else the chosen person (none: nobody).
using PersonPicker = std::function<QCoro::Task<std::optional<std::optional<Persons>>>(QWidget *anchor)>;

struct SpeechWidgetParams {
    std::function<void(bool permissionDenied)> onUnavailable;
    std::function<void()> onCancel;
    std::function<void()> onFinish;
    bool listening = false;
    bool cardOpen = false;
    bool stopped = false;
    std::function<void(const QString &)> onText;
    std::function<void(std::optional<DateRange>, std::optional<QString>, std::optional<Persons>)> onSave;
    std::function<void()> onDelete;
    std::function<void()> onEdit;
    SpeechToTextType engine = SpeechToTextType::vosk;
    std::optional<QDateTime> initialDate;
    std::optional<Persons> initialPerson;
    bool smartInput = true;
    PersonPicker pickPerson;
};

// The date a text names (its last date phrase), by the table of the card: a named day and time
// is that moment; a day alone the whole day; a time alone that time on the initial day (or
// today); nothing: the initial day as a whole day, or none.
std::optional<DateRange> dateFromText(const QString &text, const std::optional<QDateTime> &initialDate, bool smartInput,
                                      const QString &languageCode);
std::optional<QString> datePhraseOf(const QString &text, bool smartInput, const QString &languageCode);
// The text as rich text with the last whole-word occurrence of phrase marked.
QString highlightedText(const QString &text, const std::optional<QString> &phrase);

class ConfirmationCard;

class SpeechToTextWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCountdownMs = 5000;
    explicit SpeechToTextWidget(SpeechWidgetParams params, QWidget *parent = nullptr);
    ~SpeechToTextWidget() override;
    // The shell's flags changed (listening, card open, stopped, the handlers' context).
    void updateParams(const SpeechWidgetParams &params);

    QString title() const;
    bool cardShown() const { return _cardShown; }
    ConfirmationCard *card() const { return _card; }
    QWidget *dialog() const { return _dialog; }
    // The countdown's progress (0..1) and whether it runs.
    double progress() const;
    bool countdownRunning() const { return bool(_timer); }
    void pauseAutoSave();
    void resumeAutoSave();
    const VoskState &engineState() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    void buildRecording();
    void onEngineState(const VoskState &s);
    void refreshRecording();
    void showCard(bool shown);
    void arm(const QString &text);
    void disarm();
    void autoSave();
    void save(std::optional<DateRange> range, std::optional<QString> phrase, std::optional<Persons> person);
    QCoro::Task<> updateConfirmation();
    void place();

    SpeechWidgetParams _p;
    std::unique_ptr<VoskCubit> _vosk;
    std::unique_ptr<SpeechToTextCubit> _system;
    state::Subscription _sub;
    QWidget *_dialog;
    QWidget *_recording = nullptr;
    QLabel *_title = nullptr;
    QLabel *_hint = nullptr;
    QWidget *_finish = nullptr, *_finishOff = nullptr;
    QWidget *_wave = nullptr;
    ConfirmationCard *_card = nullptr;
    bool _cardShown = false;
    std::optional<QString> _armedText;
    std::optional<DateRange> _range;
    std::optional<QString> _phrase;
    std::optional<Persons> _person;
    std::shared_ptr<TimerHandle> _timer;
    double _progressBase = 0;   // progress reached before the running stretch
    QDateTime _runningSince;    // invalid: paused
    QTimer *_repaint = nullptr; // redraws the ring while it runs
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

class ConfirmationCard : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString text;
        std::optional<DateRange> range;
        std::optional<QString> phrase;
        std::optional<Persons> person;
        std::function<double()> progress;
        std::function<void(std::optional<DateRange>, std::optional<QString>, std::optional<Persons>)> onSave;
        std::function<void(std::optional<DateRange>, std::optional<QString>)> onDateChanged;
        std::function<void(std::optional<Persons>)> onPersonChanged;
        std::function<void()> onDelete, onEdit, onPause, onResume;
        PersonPicker pickPerson;
    };
    ConfirmationCard(Inputs inputs, QWidget *parent = nullptr);
    void setText(const QString &text);
    QLabel *textLabel() const { return _text; }
    QWidget *dateChip() const { return _dateChip; }
    QWidget *performerChip() const { return _personChip; }
    QAbstractButton *saveButton() const { return _save; }
    QAbstractButton *deleteButton() const { return _delete; }
    QAbstractButton *editButton() const { return _edit; }
    QAbstractButton *removeDateButton() const { return _removeDate; }
    QAbstractButton *removePersonButton() const { return _removePerson; }
    const std::optional<Persons> &person() const { return _in.person; }
    const std::optional<DateRange> &range() const { return _in.range; }
    QCoro::Task<> openPicker();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    Inputs _in;
    QLabel *_text;
    QWidget *_dateChip;
    QLabel *_dateText;
    QAbstractButton *_removeDate;
    QWidget *_personChip;
    QLabel *_personText;
    QAbstractButton *_removePerson;
    QAbstractButton *_save, *_delete, *_edit;
    bool _picking = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::voice_ui
