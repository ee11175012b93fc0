#pragma once

// The shell's voice capture: a long press on the add button or the sidebar's "New task" starts
// it (Russian interface only), the overlay records and shows the card, and the card's save turns
// the text into a new task in the context of the open list, reported once it is stored.

#include "domain/bloc/add_task/task_creation_helper.h"
#include "screens/voice/voice_overlay.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

class QTimer;

namespace vel {
class HomeRootScreen;
struct AppScope;
class ScreenWakeLock;
class AddTaskBloc;
class UserStorage;
class SettingsService;
class NavigationBloc;
} // namespace vel

namespace vel::voice_ui {

// The new task's element: the text up to 150 characters (cut at a grapheme boundary) is the
// name, the rest the description.
TaskElement createVoiceTask(const QString &text, const TaskCreationDefaults &context,
                            const std::optional<Persons> &person, const UserStorage &user, const QDateTime &now);
// The name and description of a spoken text.
std::pair<QString, QString> splitVoiceText(const QString &text);

class VoiceCapture : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    struct Services {
        AddTaskBloc *addTask = nullptr;
        const UserStorage *user = nullptr;
        SettingsService *settings = nullptr;
        NavigationBloc *navigation = nullptr;
        ScreenWakeLock *wakeLock = nullptr; // none: the program's D-Bus lock
        PersonPicker pickPerson;
        std::function<void(std::optional<Persons>)> onRedirect;
    };
    VoiceCapture(HomeRootScreen *home, Services services);
    ~VoiceCapture() override;

    // Watches a control for the long press (the sidebar's "New task", the add button).
    void watchLongPress(QWidget *control, bool fromSidebar);

    QCoro::Task<> startVoiceTask(bool fromSidebar = false);
    // The start from the create-voice-task link (openedFromWidget) or the voice shortcut.
    QCoro::Task<> startVoiceTaskFromShortcut(bool openedFromWidget = false);
    void endVoiceTask();
    void cancelVoiceTask();
    // The window's back action: a running capture or start closes and the action ends there.
    bool backAction();
    // The application went to the background: any capture ends as a cancel does.
    void applicationPaused();
    // Finish: with recognised text the card opens.
    void finish();
    void onSpeechUnavailable(bool permissionDenied);
    QCoro::Task<> save(std::optional<DateRange> range, std::optional<QString> phrase, std::optional<Persons> person);
    QCoro::Task<> createTaskOnSpeech(QString text, std::optional<DateRange> range, std::optional<QString> phrase,
                                     std::optional<Persons> person);

    bool active() const { return _active; }
    bool cardOpen() const { return _cardOpen; }
    bool busy() const { return _active || _cardOpen; }
    bool startInProgress() const { return _starting; }
    SpeechToTextWidget *overlay() const { return _overlay; }
    std::optional<QString> recognizedText() const { return _text; }
    bool openedFromWidget() const { return _openedFromWidget; }
    // What the card proposes: the day of the open list or calendar view, the person of an open
    // "by me" list.
    std::optional<QDateTime> initialDate() const;
    std::optional<Persons> initialPerson() const;

Q_SIGNALS:
    // A capture began recording, or its card was answered: the sidebar follows busy().
    void busyChanged(bool busy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clear(bool stopped);
    void rebuild();
    SpeechWidgetParams params();
    TaskCreationDefaults listContext(TaskType &listType) const;
    void showError();
    void report(const TaskElement &task, TaskType listType, const std::optional<Persons> &cardPerson);

    HomeRootScreen *_home;
    Services _s;
    std::unique_ptr<ScreenWakeLock> _ownLock;
    QPointer<SpeechToTextWidget> _overlay;
    int _generation = 0;
    bool _starting = false, _active = false, _cardOpen = false, _listening = false, _stopped = false;
    bool _savePending = false;
    bool _busyTold = false;
    bool _openedFromWidget = false;
    std::optional<QString> _text;
    QTimer *_press = nullptr;
    QPointer<QWidget> _pressed;
    bool _pressFromSidebar = false;
    bool _longPressed = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// The home's voice capture: the long press on the sidebar's "New task" and on the add button.
VoiceCapture *watchHomeForVoice(HomeRootScreen *home, AppScope &scope);

} // namespace vel::voice_ui
