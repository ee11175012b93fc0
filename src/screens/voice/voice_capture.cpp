/*
 * Turns a held press or a shortcut into a spoken task: a start coroutine takes the wake lock and
 * marks the session active, and rebuild() shows an overlay over the home screen. The overlay
 * reports back through the callbacks in params(): text is collected, finish() opens the card, and
 * save() creates the task from the text, the card's choices and the list on screen. State lives in
 * a few flags, and a change becomes visible only through rebuild() or updateParams(). Coroutines
 * outlive calls, so after each wait they check _alive, and the starts also compare _generation.
 */
#include "screens/voice/voice_capture.h"

#include "screens/voice/voice_texts.h"

#include "core/async/async.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/quick_add/add_task_bottom_sheet.h"
#include "desktop_ui/quick_add/desktop_quick_add_task.h"
#include "domain/bloc/add_task/add_task_bloc.h"
#include "platform/wake_lock/screen_wake_lock.h"
#include "screens/home/app_scope.h"
#include "screens/home/home_root_screen.h"
#include "domain/bloc/main/main_bloc.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/pickers/small_dialogs.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "desktop_ui/task_list/task_list_model.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/bloc/task_list/task_list_state.h"
#include "screens/calendar/calendar_page.h"
#include "domain/bloc/add_task/property_cubits.h"
#include "domain/bloc/add_task/quick_add_session.h"
#include "platform/voice/model_archive.h"
#include "platform/voice/offline_recognizer.h"
#include "platform/voice/pcm_source.h"

#include <QAbstractButton>
#include <QStandardPaths>
#include <QMouseEvent>
#include <QTextBoundaryFinder>
#include <QTimer>

namespace vel::voice_ui {

namespace {
// Counted in QString code units, not in visible characters.
constexpr int kNameLimit = 150;

// The program's recognition: the recogniser library with the model folder of the setting
// VELORA_VOICE_MODEL (by default the small Russian model under the program's data folder,
// unpacked from its archive beside it), or pocketsphinx with VELORA_VOICE_ENGINE=pocketsphinx;
// the microphone, or a raw 16 kHz recording named by VELORA_VOICE_RECORDING.
void installProgramVoiceBackends() {
    // A loader that is already set means the backends are installed, so neither it nor the source
    // is replaced. This lets a second capture, or a caller that set its own backends first, pass
    // through here without effect.
    VoiceBackends &b = VoiceBackends::current();
    if (b.loadModel) return;
    const QString engine = qEnvironmentVariable("VELORA_VOICE_ENGINE");
    QString folder = qEnvironmentVariable("VELORA_VOICE_MODEL");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                QStringLiteral("/models/vosk-model-small-ru-0.22");
    if (engine == QStringLiteral("pocketsphinx"))
        b.loadModel = [] { return loadPocketsphinxModel(PocketsphinxFiles::usEnglish()); };
    else
        b.loadModel = [folder] {
            // The folder is captured by value, because the loader runs long after this function
            // has returned.
            return loadModelFromFolder(folder, [](const QString &f) { return loadVoskModel(f); });
        };
    const QString recording = qEnvironmentVariable("VELORA_VOICE_RECORDING");
    if (!recording.isEmpty())
        b.makeSource = [recording]() -> std::unique_ptr<PcmSource> {
            return std::make_unique<RawFilePcmSource>(recording, 3200, 100, true);
        };
    else b.makeSource = []() -> std::unique_ptr<PcmSource> { return std::make_unique<MicrophonePcmSource>(); };
}

// The organisation's members in the performer picker; none when dismissed.
QCoro::Task<std::optional<std::optional<Persons>>> pickMember(QWidget *anchor) {
    // The result has two levels: an empty outer value means the choice was not made (no services,
    // the anchor gone, the dialog dismissed), while an empty inner value means the dialog was
    // confirmed with nobody selected. Callers must keep the two apart, since only the second
    // clears a performer.
    const std::optional<QuickAddServices> services = quick_add::appQuickAddServices();
    if (!services) co_return std::nullopt;
    // The anchor may be destroyed while the members load, so it is checked again before the dialog
    // is opened on it.
    QPointer<QWidget> guard(anchor);
    AssignCubit assign(services->employees, services->user);
    auto open = assign.openAssignDialog();
    co_await std::move(open);
    if (!guard) co_return std::nullopt;
    const AssignState st = assign.state();
    auto show = pickers::showDesktopAssignPickerDialog(anchor, st.userEmail, st.uniqueMembers);
    const std::optional<QList<Persons>> picked = co_await std::move(show);
    if (!picked) co_return std::nullopt;
    // A voice task has one performer, so the first selected member is taken.
    for (const Persons &p : *picked)
        if (p.selected) co_return std::optional<Persons>(p);
    co_return std::optional<Persons>();
}
} // namespace

// Splits the spoken text into a task name and a description. Nothing is dropped or trimmed: the
// two parts joined give the text again. A text of exactly 150 units is all name.
std::pair<QString, QString> splitVoiceText(const QString &text) {
    if (text.size() <= kNameLimit) return {text, QString()};
    // The cut never splits a character made of several code units.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(kNameLimit);
    qsizetype cut = kNameLimit;
    // If an emoji of two units lies at indexes 149 and 150, position 150 falls inside it; the cut
    // moves back to 149 and the whole emoji goes to the description.
    if (!graphemes.isAtBoundary()) cut = graphemes.toPreviousBoundary();
    // When a single cluster fills the whole limit there is no earlier boundary to use. Cutting at
    // the limit then keeps the name from being empty.
    if (cut <= 0) cut = kNameLimit;
    return {text.left(cut), text.mid(cut)};
}

// Builds the task from values alone, without reading the screen or the clock, so the same
// arguments describe the same moment and list. The text supplies name and description, the context
// supplies dates, marker, project, tags and focus.
TaskElement createVoiceTask(const QString &text, const TaskCreationDefaults &context,
                            const std::optional<Persons> &person, const UserStorage &user, const QDateTime &now) {
    const auto [name, description] = splitVoiceText(text);
    NewTaskOptions o;
    o.description = description;
    o.isFocused = context.isFocused;
    o.person = person;
    o.project = context.project;
    o.tags = context.tags;
    // Stays empty when no user data is stored; the login and the uid fall back to empty strings in
    // the same way.
    QString userName;
    if (const auto data = user.readUserData()) userName = data->name;
    TaskElement t =
            buildNewTask(user.readUserLogin().value_or(QString()), userName, user.readUserUid().value_or(QString()),
                         context.marker, name, context.termBegin, context.termEnd, o, now);
    t.type = person ? TaskAssignmentType::byMe : TaskAssignmentType::my;
    return t;
}

// The home screen is the parent, so it deletes this object. Services the caller left out are
// filled in here; the wake lock must be set by the end, because later code uses the pointer
// without a check.
VoiceCapture::VoiceCapture(HomeRootScreen *home, Services services)
    : QObject(home), _home(home), _s(std::move(services)), _press(new QTimer(this)) {
    installProgramVoiceBackends();
    if (!_s.pickPerson) _s.pickPerson = pickMember;
    if (!_s.wakeLock) {
        // _ownLock owns the lock made here, while _s.wakeLock is a plain pointer that may equally
        // refer to a lock owned by the caller.
        _ownLock = std::make_unique<DbusScreenWakeLock>();
        _s.wakeLock = _ownLock.get();
    }
    _press->setSingleShot(true);
    _press->setInterval(kLongPressMs);
    connect(_press, &QTimer::timeout, this, [this] {
        // Set before the start, so that the release of the button is recognised as the end of a
        // long press and not as a click.
        _longPressed = true;
        async::detach(startVoiceTask(_pressFromSidebar), QStringLiteral("voice start"));
    });
}

// Waiting coroutines hold their own reference to the _alive flag. Clearing it here tells them,
// when they resume, not to touch this object any more.
VoiceCapture::~VoiceCapture() {
    *_alive = false;
    ++_generation;
    if (_active) _s.wakeLock->release();
}

// The property does two jobs: its presence marks the control as watched, and its value tells which
// control it is. A value of false still counts as present in eventFilter().
void VoiceCapture::watchLongPress(QWidget *control, bool fromSidebar) {
    control->installEventFilter(this);
    control->setProperty("voiceFromSidebar", fromSidebar);
}

bool VoiceCapture::eventFilter(QObject *watched, QEvent *event) {
    // The overlay is in no layout, so it has to be fitted to the home screen by hand on every
    // resize.
    if (watched == _home && event->type() == QEvent::Resize && _overlay) _overlay->setGeometry(_home->rect());
    auto *w = qobject_cast<QWidget *>(watched);
    // The home screen is filtered for its size only; objects without the property are not
    // long-press controls.
    if (!w || watched == _home || !w->property("voiceFromSidebar").isValid()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton) break;
        _pressed = w;
        _pressFromSidebar = w->property("voiceFromSidebar").toBool();
        _longPressed = false;
        _press->start();
        break;
    case QEvent::MouseButtonRelease:
        // A release before the interval stops the timer, so no session starts and the event goes
        // on to the control as an ordinary click.
        _press->stop();
        if (_longPressed && _pressed == w) {
            _longPressed = false;
            endVoiceTask();
            // The long press is not also a click.
            if (auto *b = qobject_cast<QAbstractButton *>(w)) b->setDown(false);
            // Eating the release keeps the button from emitting clicked. It also means the button
            // does not see the release, which is why its pressed look is reset by hand just
            // before.
            return true;
        }
        break;
    default: break;
    }
    return false;
}

// Starts a session after a long press. It is accepted only with the Russian interface, while no
// other session or card is open, and while the home screen is neither selecting several tasks nor
// locked for a drag.
QCoro::Task<> VoiceCapture::startVoiceTask(bool fromSidebar) {
    if (kit::language() != QStringLiteral("ru")) co_return;
    if (_starting || _active || _cardOpen || _home->multiChoice() || _home->dragLocked()) co_return;
    // Every cancel raises the counter. If this start gets 5 and the button is released during the
    // wait below, cancelVoiceTask() makes it 6; on resuming, 5 no longer matches and the start
    // ends without taking the wake lock.
    const int generation = ++_generation;
    const std::shared_ptr<bool> alive = _alive;
    _starting = true;
    try {
        _active = false;
        _openedFromWidget = false;
        _listening = false;
        _stopped = false;
        _cardOpen = false;
        _savePending = false;
        _text.reset();
        // The permission is granted at once on the desktop; the engine is the offline one.
        auto frame = async::yieldToLoop();
        co_await frame;
        if (!*alive || generation != _generation) {
            // The cancelled start clears its own flag. Until it does, the check at the top turns a
            // new start away, so two starts do not overlap.
            if (*alive) _starting = false;
            co_return;
        }
        _s.wakeLock->acquire(QStringLiteral("Voice task"));
        // The sidebar can be used from any tab; from those after boards the capture moves to Today
        // first. This comes before rebuild(), as params() reads the current tab for the date and
        // the performer.
        if (fromSidebar && _home->currentTab() > HomeRootScreen::boards) _home->onTabTapped(HomeRootScreen::today);
        _active = true;
        _listening = true;
        rebuild();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Не удалось начать голосовое создание"), QString::fromUtf8(e.what()));
        // A start that was cancelled meanwhile fails without a message.
        if (*alive && generation == _generation) showError();
        if (*alive) _s.wakeLock->release();
    }
    if (*alive) _starting = false;
}

// The start from a shortcut or widget. It has the same generation and _alive checks as
// startVoiceTask(), but does not look at multiple selection or dragging, and remembers where it
// was opened from.
QCoro::Task<> VoiceCapture::startVoiceTaskFromShortcut(bool openedFromWidget) {
    if (kit::language() != QStringLiteral("ru")) co_return;
    if (_s.navigation && std::holds_alternative<InitialNavigationState>(_s.navigation->state()) &&
        _home->currentTab() != HomeRootScreen::today)
        _home->onTabTapped(HomeRootScreen::today);
    if (_starting || _active || _cardOpen) co_return;
    const int generation = ++_generation;
    const std::shared_ptr<bool> alive = _alive;
    _starting = true;
    try {
        // The permission is granted at once on the desktop; the engine is the offline one.
        auto wait = async::yieldToLoop();
        co_await wait;
        if (!*alive) co_return;
        if (generation != _generation) {
            _starting = false;
            co_return;
        }
        _s.wakeLock->acquire(QStringLiteral("Voice task"));
        _active = true;
        // Must be set before rebuild(): params() calls initialDate(), which reads this flag.
        _openedFromWidget = openedFromWidget;
        _listening = true;
        _stopped = false;
        _savePending = false;
        rebuild();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Не удалось открыть голосовое создание из ярлыка"), QString::fromUtf8(e.what()));
        if (*alive && generation == _generation) showError();
        if (*alive) _s.wakeLock->release();
    }
    if (*alive) _starting = false;
}

// Letting go of the button cancels only a start still in progress. Once the session is active,
// listening goes on without the button being held.
void VoiceCapture::endVoiceTask() {
    if (_starting) cancelVoiceTask();
}

// Ends the session and drops its text. The stopped state left by clear(true) makes the text
// callback ignore words the recogniser still delivers.
void VoiceCapture::cancelVoiceTask() {
    if (!_starting && !_active) return;
    ++_generation;
    _s.wakeLock->release();
    clear(true);
}

// Returns true when there was a session to close, so the caller knows the back action is used up;
// false leaves it to the caller.
bool VoiceCapture::backAction() {
    if (!_starting && !_active) return false;
    ++_generation;
    _s.wakeLock->release();
    clear(false);
    return true;
}

// Unlike cancelVoiceTask(), this clears without asking whether a session runs, so an open card and
// its text go too.
void VoiceCapture::applicationPaused() {
    ++_generation;
    _s.wakeLock->release();
    clear(true);
}

// Moves from listening to the card. Without any text the call does nothing and listening
// continues. _active stays true, which keeps the overlay up, and the wake lock stays held until
// the card is saved, deleted or edited.
void VoiceCapture::finish() {
    if (!_active && !_listening) return;
    if (!_text || _text->isEmpty() || _savePending) return;
    _stopped = false;
    _listening = false;
    _cardOpen = true;
    rebuild();
}

// The recogniser cannot go on. If words were already heard, the session turns into the card so
// they can still be saved; if not, it is closed. The user then gets a general error or, when
// access was refused, a dialog that explains it.
void VoiceCapture::onSpeechUnavailable(bool permissionDenied) {
    if (!_active) return;
    ++_generation;
    const bool hasText = _text && !_text->isEmpty();
    _active = hasText;
    _listening = false;
    _stopped = !hasText;
    _cardOpen = hasText;
    _s.wakeLock->release();
    rebuild();
    // The rebuild above has already removed the overlay; this resets the remaining flags and
    // leaves the session stopped.
    if (!hasText) clear(true);
    if (!permissionDenied) return showError();
    // The recogniser was refused: say what it needs (the desktop has no settings page to open).
    try {
        // Static, so the service remains valid for as long as the dialog is open, after this
        // function has returned.
        static kit::DesktopPermissionService permissions;
        kit::PermissionDialogOptions options;
        options.showSettings = false;
        kit::showPermissionDisabledDialog(_home, texts::accessText(), texts::accessTitle(), permissions, options);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Не удалось проверить доступ к голосовому вводу"), QString::fromUtf8(e.what()));
        showError();
    }
}

void VoiceCapture::showError() {
    kit::CustomSnackBar::showSnackBar(_home, kit::loc(QStringLiteral("qa_unknown_error")));
}

// Stores the spoken task and then closes the overlay. The arguments are taken by value because the
// coroutine outlives the callback that started it.
QCoro::Task<> VoiceCapture::save(std::optional<DateRange> range, std::optional<QString> phrase,
                                 std::optional<Persons> person) {
    const std::shared_ptr<bool> alive = _alive;
    _s.wakeLock->release();
    const std::optional<QString> text = _text;
    // The text is moved out of the session before the wait, and _savePending makes finish() do
    // nothing meanwhile. rebuild() is not called here, so the overlay is taken down only by
    // clear() after the wait.
    _text.reset();
    _savePending = true;
    if (text && !text->isEmpty()) {
        auto create = createTaskOnSpeech(*text, range, phrase, person);
        co_await std::move(create);
        if (!*alive) co_return;
    }
    clear(false);
}

namespace {
// Labels a calendar day and clock time as UTC without converting them: midnight of a day here is
// 00:00 UTC of that same date, whatever the computer's time zone.
QDateTime voiceDayAt(const QDate &d, int h, int m, int s, int ms = 0) { return QDateTime(d, QTime(h, m, s, ms), Qt::UTC); }

// The list a tab shows: the loaded argument of its visible task list, else of its quick-add row.
std::optional<TaskArgument> shownList(kit::Navigator *nav) {
    // The tab's pages live in its navigator's stack, not under the navigator object.
    QWidget *pages = nav ? nav->stack() : nullptr;
    if (!pages) return std::nullopt;
    for (auto *view : pages->findChildren<DesktopTaskListView *>()) {
        // Pages lower in the navigator's stack still exist as children, so hidden views are
        // skipped to find the list the user is looking at.
        if (!view->isVisible() || !view->listModel()) continue;
        if (const LoadedTaskByParameterState *loaded = view->listModel()->loaded(); loaded && loaded->argument)
            return *loaded->argument;
    }
    // A list that has not loaded yet gives no argument, but its quick-add row may already know the
    // list.
    for (auto *row : pages->findChildren<quick_add::DesktopQuickAddTask *>())
        if (row->isVisible()) return row->session().argument();
    return std::nullopt;
}

// A week's proposed day: its Monday, or today while now lies inside that week.
QDate weekDay(const QDate &monday, const QDateTime &now) {
    const QDateTime start = voiceDayAt(monday, 0, 0, 0), end = voiceDayAt(monday.addDays(6), 23, 59, 59);
    // The local clock reading is relabelled as UTC like the two bounds. Comparing now directly
    // would shift it by the zone's offset and could put it in the neighbouring week. On a
    // Wednesday the current week gives that Wednesday, and any other week gives its Monday.
    const QDateTime here = voiceDayAt(now.date(), now.time().hour(), now.time().minute(), now.time().second(),
                                      now.time().msec());
    return here > start && here < end ? now.date() : monday;
}
// dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Wednesday moves back 2 days, a Sunday 6,
// and a Monday stays.
QDate mondayOf(const QDate &d) { return d.addDays(1 - d.dayOfWeek()); }
} // namespace

// Finds the defaults a new task takes from the list on screen. It starts from the Inbox and
// refines that where the tab gives more, so every early return still yields a usable result.
// listType is an output that report() later uses to tell whether the task went to the Inbox.
TaskCreationDefaults VoiceCapture::listContext(TaskType &listType) const {
    const QDateTime now = Clock::instance().now();
    TaskCreationDefaults d = TaskCreationDefaults::fromArgument(TaskArgument(TaskType::unassembled), now);
    listType = TaskType::unassembled;
    if (_home->currentTab() == HomeRootScreen::tasks) {
        const std::optional<TaskArgument> arg = shownList(_home->tabNavigator(HomeRootScreen::tasks));
        if (!arg) return d;
        switch (arg->taskType) {
        case TaskType::today:
        case TaskType::inFocus:
        case TaskType::project:
        case TaskType::marker:
        case TaskType::tag:
        case TaskType::date:
            d = TaskCreationDefaults::fromArgument(*arg, now);
            // Focus and date lists do pass on their defaults but count as unassembled. The task's
            // own focus flag or dates then keep report() from calling it an Inbox task.
            listType = arg->taskType == TaskType::inFocus || arg->taskType == TaskType::date ? TaskType::unassembled
                                                                                               : arg->taskType;
            break;
        case TaskType::byMe:
            // The list's employee performs the task; the list counts as the Inbox's.
            d.person = TaskCreationDefaults::fromArgument(*arg, now).person;
            break;
        default: break;
        }
        return d;
    }
    // On the remaining tabs the Inbox defaults stand; for Today, the day is offered on the card
    // through initialDate().
    if (_home->currentTab() != HomeRootScreen::calendar) return d;
    CalendarCubit *calendar = calendar::mainCalendar();
    if (!calendar) return d;
    const CalendarState &c = calendar->state();
    QDate day;
    switch (c.selectedIndex) {
    case 0:
        day = c.selectedDateOfDay.date();
        listType = TaskType::date;
        d.termBegin = voiceDayAt(day, 0, 0, 0);
        break;
    case 1:
        // A week task is proposed for one day, not for the whole week: the end set below falls on
        // this same day.
        day = weekDay(mondayOf(c.selectedDateOfWeek.date()), now);
        listType = TaskType::week;
        d.termBegin = voiceDayAt(day, 0, 0, 0);
        break;
    case 2: {
        const QDate m = c.selectedDateOfMonth.date();
        listType = TaskType::month;
        // The month now running proposes today, and any other month its first day. With today the
        // 17th, the current month gives the 17th and the next one gives the 1st.
        if (m.year() == now.date().year() && m.month() == now.date().month()) {
            day = now.date();
            d.termBegin = voiceDayAt(day, 0, 0, 0, now.time().msec());
            d.termEnd = voiceDayAt(day, 23, 59, 59, now.time().msec());
        } else {
            day = QDate(m.year(), m.month(), 1);
            d.termBegin = voiceDayAt(day, 0, 0, 0);
        }
        break;
    }
    default: return d;
    }
    // Year 9000 stands for an open end, as in report(). The current month has set its end already
    // and keeps it; the other cases get the last second of the chosen day.
    if (c.selectedIndex != 2 || d.termEnd.date().year() == 9000) d.termEnd = voiceDayAt(day, 23, 59, 59);
    if (!c.selectedMarkers.isEmpty()) {
        // Only the first selected marker is used, as a copy, so resetting its list fields leaves
        // the calendar's selection untouched.
        MarkerElement m = c.selectedMarkers.first();
        m.favorite = false;
        m.order = 0;
        m.countElement = 0;
        d.marker = m;
    }
    return d;
}

// The date the card opens with. It follows the day, week or month on screen in Today and Calendar,
// and is empty wherever the list gives no day.
std::optional<QDateTime> VoiceCapture::initialDate() const {
    const QDateTime now = Clock::instance().now();
    if (_openedFromWidget && _s.settings) {
        const SettingValue type = _s.settings->getParameter(SettingsArgument::createWidgetType);
        // With this setting, a session opened from the widget gets no date, whatever tab is shown.
        // A value of another type is ignored.
        if (const auto *v = std::get_if<qint64>(&type); v && *v == 2) return std::nullopt;
    }
    // Chooses the day as listContext() does for a month, but keeps the time spec of now instead of
    // UTC.
    const auto month = [&now](const QDate &any) -> QDateTime {
        if (any.year() == now.date().year() && any.month() == now.date().month())
            return QDateTime(now.date(), QTime(0, 0, 0, now.time().msec()), now.timeSpec());
        return QDateTime(QDate(any.year(), any.month(), 1), QTime(0, 0), now.timeSpec());
    };
    const auto startOf = [&now](const QDate &day) { return QDateTime(day, QTime(0, 0), now.timeSpec()); };
    if (_home->currentTab() == HomeRootScreen::today) {
        const std::optional<TaskArgument> arg = shownList(_home->tabNavigator(HomeRootScreen::today));
        if (!arg) return std::nullopt;
        switch (arg->taskType) {
        case TaskType::date:
            if (const QDateTime *day = arg->date()) return startOf(day->date());
            return std::nullopt;
        case TaskType::week:
            if (const auto *w = std::get_if<WeekRange>(&arg->currentValue))
                return startOf(weekDay(w->termBegin.date(), now));
            return std::nullopt;
        case TaskType::month:
            if (const QDateTime *day = arg->date()) return month(day->date());
            // A month list without a day of its own counts as the current month, which gives
            // today.
            return month(now.date());
        default: return std::nullopt;
        }
    }
    if (_home->currentTab() == HomeRootScreen::calendar) {
        CalendarCubit *calendar = calendar::mainCalendar();
        if (!calendar) return std::nullopt;
        const CalendarState &c = calendar->state();
        switch (c.selectedIndex) {
        case 0: return startOf(c.selectedDateOfDay.date());
        case 1: return startOf(weekDay(mondayOf(c.selectedDateOfWeek.date()), now));
        case 2: return month(c.selectedDateOfMonth.date());
        default: return std::nullopt;
        }
    }
    return std::nullopt;
}

// The performer the card opens with: the employee of the list when the Tasks tab shows a by-me
// list, otherwise none.
std::optional<Persons> VoiceCapture::initialPerson() const {
    if (_home->currentTab() != HomeRootScreen::tasks) return std::nullopt;
    const std::optional<TaskArgument> arg = shownList(_home->tabNavigator(HomeRootScreen::tasks));
    if (!arg || arg->taskType != TaskType::byMe) return std::nullopt;
    return TaskCreationDefaults::fromArgument(*arg, Clock::instance().now()).person;
}

QCoro::Task<> VoiceCapture::createTaskOnSpeech(QString text, std::optional<DateRange> range,
                                               std::optional<QString> phrase, std::optional<Persons> person) {
    const std::shared_ptr<bool> alive = _alive;
    TaskType listType = TaskType::unassembled;
    // Read before the wait, so the task belongs to the list shown at the moment of saving even if
    // the user moves on.
    TaskCreationDefaults context = listContext(listType);
    // A range chosen on the card replaces both dates from the list. The date phrase is removed
    // only in this case, since without a range it would be lost.
    if (range) {
        context.termBegin = range->start;
        context.termEnd = range->end;
        if (phrase && !phrase->isEmpty()) {
            QString rest = text;
            // Removes every occurrence regardless of case, and simplified() closes the gap:
            // "Позвонить завтра маме" without "завтра" becomes "Позвонить маме". If the phrase was
            // the whole text, nothing would remain, so the text is kept as the name.
            rest.replace(*phrase, QString(), Qt::CaseInsensitive);
            rest = rest.simplified();
            if (!rest.isEmpty()) text = rest;
        }
    }
    // The card's performer wins over the one implied by the list.
    const std::optional<Persons> performer = person ? person : context.person;
    if (!_s.user || !_s.addTask) co_return;
    const TaskElement task = createVoiceTask(text, context, performer, *_s.user, Clock::instance().now());
    CreateTaskEvent event;
    event.task = task;
    QStringList tagUids;
    for (const TagElement &t : context.tags) tagUids << t.uid;
    // The uids travel as one string: "a" and "b" become "a..b".
    event.tagUids = tagUids.join(QStringLiteral(".."));
    // Shared by the event and this coroutine, so the reply exists until both have finished with
    // it.
    auto reply = std::make_shared<StoreReply>();
    event.completer = reply;
    _s.addTask->add(event);
    // Reported only once the task is stored.
    auto wait = reply->wait();
    const bool stored = co_await std::move(wait);
    // Checked before the result is used, because both showError() and report() read members.
    if (!*alive) co_return;
    if (!stored) {
        showError();
        co_return;
    }
    // A performer chosen on the card makes the list type by-me, which rules out the Inbox message.
    report(task, person ? TaskType::byMe : listType, person);
}

// Tells where the task went, but only for two cases: assigned to someone else, or in the Inbox.
// Other tasks get no message.
void VoiceCapture::report(const TaskElement &task, TaskType listType, const std::optional<Persons> &cardPerson) {
    const QString login = _s.user ? _s.user->readUserLogin().value_or(QString()) : QString();
    // The Inbox: no dates, tags, project, colour or other performer, not in focus, from no list.
    const bool inbox = task.termBegin.date().year() == 1900 && task.termEnd.date().year() == 9000 &&
            task.tags.isEmpty() && task.projectUid.isEmpty() && task.markerUid.isEmpty() &&
            (task.performerEmail.isEmpty() || task.performerEmail == login) && !task.isFocused &&
            listType == TaskType::unassembled;
    const bool assigned = !task.performerEmail.isEmpty() && task.performerEmail != login;
    kit::SnackBarOptions o;
    o.closeScreen = false;
    QString text, link;
    if (assigned) {
        text = kit::loc(QStringLiteral("tl_task_assigned_to"));
        link = task.performerName.isEmpty() ? task.performerEmail : task.performerName;
        // Tapping leads to the performer only when they were chosen on the card; one taken from
        // the list is named without a tap action. The handler and the person are copied because
        // the snack bar may outlast this call.
        if (cardPerson && _s.onRedirect) o.onTap = [r = _s.onRedirect, p = *cardPerson] { r(p); };
    } else if (inbox) {
        text = kit::loc(QStringLiteral("qa_task_added_to")) + QLatin1Char(' ');
        link = kit::loc(QStringLiteral("qa_inbox"));
        // An empty person asks the redirect for the Inbox.
        if (_s.onRedirect) o.onTap = [r = _s.onRedirect] { r(std::nullopt); };
    } else {
        return;
    }
    o.contentMessage = kit::CustomSnackBar::textWithLink(text, link);
    kit::CustomSnackBar::showSnackBar(_home, text + link, std::move(o));
}

// Resets the session and then redraws once, so rebuild() sees the final state and takes the
// overlay down. It does not touch the wake lock, the generation or _starting; those are left to
// the callers.
void VoiceCapture::clear(bool stopped) {
    _listening = false;
    _active = false;
    _openedFromWidget = false;
    _cardOpen = false;
    _savePending = false;
    _text.reset();
    _stopped = stopped;
    rebuild();
}

// Describes the current state together with the callbacks. It is made anew for every update, so it
// must be called after the flags have been changed.
SpeechWidgetParams VoiceCapture::params() {
    SpeechWidgetParams p;
    p.onUnavailable = [this](bool d) { onSpeechUnavailable(d); };
    p.onCancel = [this] { cancelVoiceTask(); };
    p.onFinish = [this] { finish(); };
    p.listening = _listening;
    p.cardOpen = _cardOpen;
    p.stopped = _stopped;
    p.onText = [this](const QString &t) {
        // A stopped session drops late results, which would otherwise bring text back and make the
        // next rebuild() show the overlay.
        if (!_stopped) _text = t;
        if (_overlay) _overlay->updateParams(params());
    };
    p.onSave = [this](std::optional<DateRange> r, std::optional<QString> ph, std::optional<Persons> per) {
        async::detach(save(std::move(r), std::move(ph), std::move(per)), QStringLiteral("voice save"));
    };
    p.onDelete = [this] {
        _s.wakeLock->release();
        clear(false);
    };
    p.onEdit = [this] {
        _s.wakeLock->release();
        // Text and origin are copied first, because clear() resets both before the add-task sheet
        // is opened with them.
        const std::optional<QString> text = _text;
        const bool fromWidget = _openedFromWidget;
        clear(false);
        if (text && !text->isEmpty())
            async::detach(_home->showAddTaskBottomSheet(fromWidget ? std::optional<int>(4) : std::nullopt, *text),
                          QStringLiteral("voice edit"));
    };
    p.engine = SpeechToTextType::vosk;
    p.initialDate = initialDate();
    p.initialPerson = initialPerson();
    if (_s.settings) {
        const SettingValue smart = _s.settings->getParameter(SettingsArgument::smartInput);
        // If the setting holds no integer, the default of the params struct stays.
        if (const auto *v = std::get_if<qint64>(&smart)) p.smartInput = *v == 1;
    }
    p.pickPerson = _s.pickPerson;
    return p;
}

// Brings the overlay in line with the flags: creates it, updates it or removes it. Code that
// changes the flags calls this afterwards.
void VoiceCapture::rebuild() {
    if (busy() != _busyTold) {
        // Stored before the signal, so a slot that leads back here does not cause the same change
        // to be announced twice.
        _busyTold = busy();
        Q_EMIT busyChanged(_busyTold);
    }
    // Text alone is enough to keep the overlay, even if the session is no longer active.
    const bool visible = _active || (_text && !_text->isEmpty());
    if (!visible) {
        if (_overlay) {
            _overlay->updateParams(params());
            // Deleted later, not at once, because cancel and delete arrive through the overlay's
            // own callbacks and it may still be running code. The pointer is cleared right away,
            // so the next session creates a new overlay.
            _overlay->deleteLater();
            _overlay = nullptr;
        }
        return;
    }
    if (!_overlay) {
        _overlay = new SpeechToTextWidget(params(), _home);
        _overlay->setGeometry(_home->rect());
        _overlay->show();
        _overlay->raise();
        // Done for each new overlay; Qt does not add the same filter twice but moves it to the
        // front, so resizes are handled once.
        _home->installEventFilter(this);
    } else {
        _overlay->updateParams(params());
    }
}

} // namespace vel::voice_ui

namespace vel::voice_ui {

// Connects voice capture to a home screen. The member picker and the wake lock are not set here,
// so the constructor supplies its own. The returned object belongs to the home screen and must not
// be deleted by the caller.
VoiceCapture *watchHomeForVoice(HomeRootScreen *home, AppScope &scope) {
    VoiceCapture::Services s;
    s.addTask = scope.addTask;
    s.user = scope.user;
    s.settings = scope.settings;
    s.navigation = scope.navigation;
    // Without a redirect bloc the handler stays empty, and report() then shows its message without
    // a tap action.
    if (SnapBarRedirectBloc *redirect = scope.snapBarRedirect)
        s.onRedirect = [redirect](std::optional<Persons> p) { redirect->add(SnapBarRedirectTappedEvent{p}); };
    auto *capture = new VoiceCapture(home, std::move(s));
    capture->setObjectName(QStringLiteral("voiceCapture"));
    // The sidebar and the floating button are both optional; each one present becomes a long-press
    // control, with the flag telling which of them was held.
    if (home->sidebar() && home->sidebar()->newTaskItem())
        capture->watchLongPress(home->sidebar()->newTaskItem(), true);
    if (home->fab()) capture->watchLongPress(home->fab(), false);
    return capture;
}

} // namespace vel::voice_ui
