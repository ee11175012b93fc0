/*
 * Shows the general settings as groups of rows built from the state of two cubits, and holds the
 * working-hours picker and the other dialogs those rows open. A tap starts a change on a cubit,
 * the new state queues a rebuild, and rebuild() swaps a fresh list for the old one at the same
 * scroll position. The sub-task date mode and the creation settings go to the settings service
 * directly. The picker edits a draft of four numbers, which becomes text again only on saving.
 * Without settings in its scope the screen makes no cubits and stays empty.
 */
#include "screens/settings/general_settings_screen.h"

#include "core/async/async.h"
#include "core/l10n/language_helper.h"
#include "core/theme/qt_theme.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "desktop_ui/quick_add/creation_settings_view.h"
#include "domain/cubit/language/language_cubit.h"
#include "domain/cubit/settings/settings_cubits.h"
#include "domain/stream/event_buses.h"
#include "screens/home/app_scope.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vel::settings {

// ---- working hours --------------------------------------------------------------------------

QString formatTime(int hour, int minute) {
    // Pads both parts to two digits, so 8 and 5 give "08:05". Ranges are not checked here; callers
    // pass hours of 0 to 23 and minutes of 0 to 59.
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

// Accepts one or two digits for an hour, exactly two for minutes, and a plain hyphen with no
// spaces around it. "8:00-17:30" gives 8, 0, 17, 30, while "8:00 - 17:30" does not match and
// yields the default day. Blanks at either end are trimmed first.
WorkTimeDraft parseWorkTime(const QString &interval) {
    static const QRegularExpression re(QStringLiteral("^(\\d{1,2}):(\\d{2})-(\\d{1,2}):(\\d{2})$"));
    const auto m = re.match(interval.trimmed());
    WorkTimeDraft d;
    if (m.hasMatch()) {
        const int v[4] = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
        // The pattern checks only digits, so "24:00" gets this far and is turned away by the range
        // test. Whether the end comes after the start is not looked at here; the length test in
        // saveWorkTime() settles that.
        if (v[0] <= 23 && v[1] <= 59 && v[2] <= 23 && v[3] <= 59) return {v[0], v[1], v[2], v[3]};
    }
    // A stored interval that does not read as one: the default working day.
    d.startHour = 8;
    d.startMinute = 0;
    d.endHour = 20;
    d.endMinute = 0;
    return d;
}

// Works on the caller's draft, not on a copy, and an end moved to 23:59 stays moved even when the
// interval is then refused. The picker therefore has to redraw after either outcome.
std::variant<QString, WorkTimeRefused> saveWorkTime(WorkTimeDraft &d) {
    // Midnight as an end would count as the start of the same day. Moved to 23:59, a day from
    // 16:00 to 00:00 comes to 479 minutes and passes, where it would otherwise be -960.
    if (d.endHour == 0) {
        d.endHour = 23;
        d.endMinute = 59;
    }
    // The difference is signed, so an end before the start is refused by the same test as a short
    // day: 22:00 to 06:00 gives -960. From 08:30, an end of 12:15 gives 225 and is refused, while
    // 12:30 gives exactly 240 and is accepted.
    const int minutes = (d.endHour - d.startHour) * 60 + d.endMinute - d.startMinute;
    if (minutes < 240) return WorkTimeRefused{kit::loc(QStringLiteral("settings_work_time_too_short"))};
    return formatTime(d.startHour, d.startMinute) + QLatin1Char('-') + formatTime(d.endHour, d.endMinute);
}

namespace {

QPushButton *workTimeField(QWidget *parent, const QString &name) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kit::kitFont(16));
    b->setFixedHeight(44);
    // A click toggles a checkable button by itself. styleWorkTimeField() then sets the state from
    // the field being edited, so a second click on the active field leaves it checked.
    b->setCheckable(true);
    return b;
}

// Sets the checked state and the border from the same flag, so the two cannot disagree about which
// field is being edited.
void styleWorkTimeField(QPushButton *b, bool active) {
    const QColor border = active ? kit::role(AppColorRole::timeInputBorder, kit::primaryColor())
                                 : kit::role(AppColorRole::timeInputDisabledBorder, kit::hintColor());
    b->setChecked(active);
    b->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                           "text-align: left; padding: 0 16px; }")
                    .arg(css(kit::role(AppColorRole::inputSurfaceBackground, kit::surfaceColor())),
                         css(kit::role(AppColorRole::foregroundText, kit::textColor())), css(border)));
}

} // namespace

WorkTimePicker::WorkTimePicker(const QString &interval, std::function<void(QString)> onSave, QWidget *parent)
    : QWidget(parent), _draft(parseWorkTime(interval)), _onSave(std::move(onSave)) {
    setObjectName(QStringLiteral("WorkTimePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 8, 16, 16);
    column->setSpacing(0);
    // The title row: "Working hours" and the mode icon (the wheel while the dial shows, the
    // clock while the wheels show).
    auto *head = new QHBoxLayout();
    auto *title = new QLabel(kit::loc(QStringLiteral("settings_working_hours")), this);
    title->setObjectName(QStringLiteral("WorkTimeTitle"));
    title->setFont(kit::kitFont(20, 600));
    title->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::highContrastText, kit::textColor()))));
    head->addWidget(title, 1);
    auto *mode = new QToolButton(this);
    mode->setObjectName(QStringLiteral("WorkTimeMode"));
    mode->setIconSize(QSize(24, 24));
    mode->setAutoRaise(true);
    mode->setCursor(Qt::PointingHandCursor);
    // Only the kind of selector changes; the draft and the edited field stay, so the other
    // selector opens at the same time of day.
    connect(mode, &QToolButton::clicked, this, [this] { setDialShown(!_dial); });
    _mode = mode;
    head->addWidget(mode);
    column->addLayout(head);
    column->addSpacing(12);
    auto *fields = new QHBoxLayout();
    fields->setSpacing(16);
    _start = workTimeField(this, QStringLiteral("WorkTimeStart"));
    _end = workTimeField(this, QStringLiteral("WorkTimeEnd"));
    _start->setToolTip(kit::loc(QStringLiteral("settings_work_time_start")));
    _end->setToolTip(kit::loc(QStringLiteral("settings_work_time_end")));
    // Each field's clear icon sets its time to 00:00.
    auto clearIcon = [this](QAbstractButton *field, bool start) {
        auto *clear = new QToolButton(field);
        clear->setObjectName(field->objectName() + QStringLiteral("Clear"));
        clear->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16),
                                             kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2)));
        clear->setIconSize(QSize(16, 16));
        clear->setFixedSize(24, 24);
        clear->setAutoRaise(true);
        clear->setCursor(Qt::PointingHandCursor);
        clear->setToolTip(kit::loc(QStringLiteral("settings_work_time_clear")));
        clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
        // The clear icon is a child of the field button, laid out at its right edge inside the
        // button's fixed height.
        auto *row = new QHBoxLayout(field);
        row->setContentsMargins(0, 0, 10, 0);
        row->addStretch(1);
        row->addWidget(clear, 0, Qt::AlignVCenter);
        // The icon takes its own clicks and the field below does not see them, so clearing one
        // field does not make it the edited one.
        connect(clear, &QToolButton::clicked, this, [this, start] { clearField(start); });
        return clear;
    };
    _startClear = clearIcon(_start, true);
    _endClear = clearIcon(_end, false);
    fields->addWidget(_start, 1);
    fields->addWidget(_end, 1);
    column->addLayout(fields);
    connect(_start, &QAbstractButton::clicked, this, [this] { editStart(true); });
    connect(_end, &QAbstractButton::clicked, this, [this] { editStart(false); });
    column->addSpacing(16);
    // Keeps a fixed place between the fields and the save button, so each new selector lands there
    // without the column having to be searched.
    _selectorSlot = new QVBoxLayout();
    _selectorSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(_selectorSlot);
    column->addSpacing(24);
    auto *save = new QPushButton(kit::loc(QStringLiteral("phone_sheet_save")), this);
    save->setObjectName(QStringLiteral("WorkTimeSave"));
    save->setCursor(Qt::PointingHandCursor);
    save->setFont(kit::kitFont(16, 500));
    save->setFixedHeight(44);
    save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }")
                                .arg(css(kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor())),
                                     css(kit::role(AppColorRole::onAccent, Qt::white))));
    connect(save, &QPushButton::clicked, this, &WorkTimePicker::save);
    column->addWidget(save);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("WorkTimeError"));
    _error->setFont(kit::kitFont(12));
    // Wrapped: the message never widens the picker past its dialog, it only makes it taller.
    _error->setWordWrap(true);
    _error->setContentsMargins(0, 8, 0, 0);
    _error->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::textMaterialRed, QColor(0xE5, 0x39, 0x35)))));
    // A hidden label takes no room in the column, so the picker has its smaller height until a
    // time is refused.
    _error->hide();
    column->addWidget(_error);
    // Runs last because it builds the first selector and fills both fields, which needs the mode
    // button, the clear icons and the selector slot to exist.
    editStart(true);
}

void WorkTimePicker::setDialShown(bool dial) {
    _dial = dial;
    buildSelector();
}

// The flag is set first, since both calls read it: the selector for its starting time, the fields
// for their active border.
void WorkTimePicker::editStart(bool start) {
    _editingStart = start;
    buildSelector();
    refresh();
}

// The conditional picks which member of the draft is written. With the end being edited, 24 and 60
// would be stored as 23:59. The selector is not rebuilt here, because the call comes from that
// selector and a rebuild would replace it in the middle of the user's movement.
void WorkTimePicker::setEditedTime(int hour, int minute) {
    (_editingStart ? _draft.startHour : _draft.endHour) = std::clamp(hour, 0, 23);
    (_editingStart ? _draft.startMinute : _draft.endMinute) = std::clamp(minute, 0, 59);
    refresh();
}

// The selector of the field being edited, built afresh for the field and the mode.
void WorkTimePicker::buildSelector() {
    // The old box lives until the event loop deletes it. Hidden at once, it neither shows nor
    // takes up space beside its replacement.
    if (_selector) {
        _selector->hide();
        _selector->deleteLater();
    }
    // The icon names the other selector: the wheel while the dial shows, the clock while the
    // wheels show.
    _mode->setIcon(QIcon(settingsIconPixmap(_dial ? QStringLiteral("assets/icons/time_wheel.svg")
                                                  : QStringLiteral("assets/icons/clock.svg"),
                                            QSize(24, 24), kit::role(AppColorRole::iconGrey500, kit::hintColor()))));
    // Keeps the name of the icon readable on the button, as the pixmap set above does not tell
    // which one it is.
    _mode->setProperty("modeIcon", _dial ? QStringLiteral("time_wheel") : QStringLiteral("clock"));
    // Each new selector starts from the draft, which is what carries the time across a change of
    // field or mode.
    const pickers::HourMinute time = _editingStart ? pickers::HourMinute{_draft.startHour, _draft.startMinute}
                                                   : pickers::HourMinute{_draft.endHour, _draft.endMinute};
    auto *box = new QWidget(this);
    box->setObjectName(_dial ? QStringLiteral("WorkTimeDialBox") : QStringLiteral("WorkTimeWheelBox"));
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    QPointer<WorkTimePicker> self(this);
    if (_dial) {
        auto *dial = new pickers::DialFace(time, box);
        dial->setObjectName(QStringLiteral("WorkTimeDial"));
        dial->setFixedSize(224, 224); // Save stays in view in the picker dialog
        dial->onTimeChanged = [self](pickers::HourMinute t) {
            if (self) self->setEditedTime(t.hour, t.minute);
        };
        // The hour picked, the face turns to the minutes.
        dial->onHourSelected = [dial] {
            // Queued, so the dial finishes handling the picked hour before its mode changes. With
            // the dial as context, the call is dropped if the dial is deleted first.
            QMetaObject::invokeMethod(
                    dial, [dial] { dial->setMode(pickers::HourMinuteMode::minute); }, Qt::QueuedConnection);
        };
        row->addWidget(dial);
    } else {
        auto *hours = new pickers::TimeWheel(23, time.hour, box);
        auto *minutes = new pickers::TimeWheel(59, time.minute, box);
        hours->setObjectName(QStringLiteral("WorkTimeHourWheel"));
        minutes->setObjectName(QStringLiteral("WorkTimeMinuteWheel"));
        hours->setActive(true);
        // A wheel knows only its own number, so each callback adds the other wheel's current
        // value: with the hours at 9, turning the minutes to 30 sets 09:30. The callback also
        // makes the turned wheel the active one and the other inactive.
        hours->onChanged = [self, hours, minutes](int h) {
            if (!self) return;
            hours->setActive(true);
            minutes->setActive(false);
            self->setEditedTime(h, minutes->value());
        };
        minutes->onChanged = [self, hours, minutes](int m) {
            if (!self) return;
            hours->setActive(false);
            minutes->setActive(true);
            self->setEditedTime(hours->value(), m);
        };
        auto *colon = new QLabel(QStringLiteral(":"), box);
        colon->setFont(kit::kitFont(40, 400));
        colon->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        row->addWidget(hours);
        row->addWidget(colon, 0, Qt::AlignVCenter);
        row->addWidget(minutes);
    }
    row->addStretch(1);
    _selectorSlot->addWidget(box);
    // Remembered so that the next call can hide and delete it.
    _selector = box;
}

// Clearing the field that is not being edited changes its text and leaves the selector alone. A
// cleared end reads 00:00 until saving turns it into 23:59.
void WorkTimePicker::clearField(bool start) {
    (start ? _draft.startHour : _draft.endHour) = 0;
    (start ? _draft.startMinute : _draft.endMinute) = 0;
    // The selector shows the edited field's time: built again when that is the cleared one.
    if (start == _editingStart) buildSelector();
    refresh();
}

void WorkTimePicker::refresh() {
    _start->setText(formatTime(_draft.startHour, _draft.startMinute));
    _end->setText(formatTime(_draft.endHour, _draft.endMinute));
    _startClear->setVisible(!_start->text().isEmpty());
    _endClear->setVisible(!_end->text().isEmpty());
    // The casts hold because both fields come from workTimeField(), which makes a QPushButton; the
    // members keep them under a base type.
    styleWorkTimeField(static_cast<QPushButton *>(_start), _editingStart);
    styleWorkTimeField(static_cast<QPushButton *>(_end), !_editingStart);
}

// On a refusal the picker stays open with the message and the draft as it stands, so the user can
// correct it and save again. Only an accepted interval reaches the callback and closes the dialog.
void WorkTimePicker::save() {
    auto result = saveWorkTime(_draft);
    editStart(_editingStart); // the end may have become 23:59
    if (const auto *refused = std::get_if<WorkTimeRefused>(&result)) {
        _error->setText(refused->message);
        _error->show();
        // The dialog grows to hold the message: the sizes cached on the way up are stale.
        auto *popup = qobject_cast<kit::PopupRoute *>(kit::Route::of(this));
        // Walks from the picker up to the popup's own widget, dropping each cached layout size on
        // the way, so relayout() measures with the message included. Without a popup the walk ends
        // at the top-level widget.
        for (QWidget *w = this; w; w = w->parentWidget()) {
            if (w->layout()) w->layout()->invalidate();
            w->updateGeometry();
            if (popup && w == popup->widget()) break;
        }
        if (popup) {
            popup->relayout();
            // Again once the layouts on the way up have taken the message in.
            QPointer<kit::PopupRoute> later(popup);
            // Posted to this picker, so it is dropped if the picker goes first; the guarded
            // pointer covers the popup closing before the call arrives.
            QMetaObject::invokeMethod(
                    this,
                    [later] {
                        if (later) later->relayout();
                    },
                    Qt::QueuedConnection);
        }
        return;
    }
    // Removes a message left from an earlier refused attempt.
    _error->hide();
    // The refusal has returned above, so the variant holds the text here. It is handed over before
    // the route closes, and nothing of the picker is used after closeRoute().
    if (_onSave) _onSave(std::get<QString>(result));
    kit::closeRoute(this);
}

// ---- the screen -----------------------------------------------------------------------------

namespace {

// Holds localisation keys, not finished texts. The label is the short value shown in the settings
// row; the title and hint describe the option in the picker.
struct SubtaskModeTexts {
    const char *label, *title, *hint;
};
SubtaskModeTexts subtaskModeTexts(SubtaskDateMode m) {
    switch (m) {
    case SubtaskDateMode::move:
        return {"settings_subtask_move", "settings_subtask_move_title", "settings_subtask_move_hint"};
    case SubtaskDateMode::keep:
        return {"settings_subtask_keep", "settings_subtask_keep_title", "settings_subtask_keep_hint"};
    case SubtaskDateMode::ask: break;
    }
    // Serves the ask mode, and also a value outside the enum, which a conversion from int could
    // bring.
    return {"settings_subtask_ask", "settings_subtask_ask_title", "settings_subtask_ask_hint"};
}

// The service returns a variant; if it holds anything other than a sub-task mode, the answer is to
// ask.
SubtaskDateMode storedSubtaskMode(SettingsService &s) {
    const SettingValue v = s.getParameter(SettingsArgument::subtaskDateMode);
    if (const auto *m = std::get_if<SubtaskDateMode>(&v)) return *m;
    return SubtaskDateMode::ask;
}

// Stacks a title above a bordered card holding the rows. The key becomes the object name of the
// group and, with "-card" added, that of the card. The rows arrive without a parent and are given
// to the card here, which then owns them.
QWidget *settingsGroup(const QString &title, const QString &key, int topPadding, const QList<QWidget *> &rows,
                       QWidget *parent) {
    auto *group = new QWidget(parent);
    group->setObjectName(key);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(0, topPadding, 0, 16);
    column->setSpacing(8);
    auto *label = new QLabel(title, group);
    label->setFont(kit::kitFont(18, 600));
    label->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::sectionLabelText, kit::textColor()))));
    column->addWidget(label);
    auto *card = new QWidget(group);
    card->setObjectName(key + QStringLiteral("-card"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one card, so the border and rounding do not spread to the rows
    // inside it. The key must therefore be usable as a style sheet identifier.
    card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                                .arg(card->objectName(),
                                     css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor())),
                                     css(kit::role(AppColorRole::strongSurfaceBorder, kit::hintColor()))));
    auto *cc = new QVBoxLayout(card);
    // One pixel on every side keeps the rows from painting over the card's border.
    cc->setContentsMargins(1, 1, 1, 1);
    cc->setSpacing(0);
    // A divider goes before each row except the first: three rows get two lines, a single row gets
    // none.
    for (int i = 0; i < rows.size(); ++i) {
        if (i > 0) {
            auto *line = new QWidget(card);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1; margin: 0 12px;")
                                        .arg(css(kit::role(AppColorRole::subtleDivider, kit::hintColor()))));
            cc->addWidget(line);
        }
        rows[i]->setParent(card);
        cc->addWidget(rows[i]);
    }
    column->addWidget(card);
    return group;
}

} // namespace

GeneralSettingsScreen::GeneralSettingsScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent)
    : QWidget(parent), _env(env), _isSection(isSection) {
    setObjectName(QStringLiteral("GeneralSettingsScreen"));
    // It writes itself anew in another language, where the list stands (see changeEvent).
    setProperty("followsLanguage", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(this);
    column->addWidget(_content);
    // Without settings there is nothing to show, and _tasks stays null. That null is what
    // rebuild() and changeEvent() test before they do anything.
    if (!_env.scope || !_env.scope->settings) return;
    SettingsService &s = *_env.scope->settings;
    _tasks = std::make_unique<TaskSettingsCubit>(s, _env.scope->sync);
    WorkspaceSettingsCubit::Hooks hooks;
    hooks.reminders = _env.scope->reminders;
    hooks.sync = _env.scope->sync;
    _workspace = std::make_unique<WorkspaceSettingsCubit>(s, hooks);
    QPointer<GeneralSettingsScreen> self(this);
    auto queue = [self] {
        // One rebuild for a burst of states.
        if (!self || self->_rebuildQueued) return;
        // The flag drops further requests until the timer fires. When several states arrive in one
        // turn of the event loop, the first sets the timer and the others return at once.
        self->_rebuildQueued = true;
        QTimer::singleShot(0, self, [self] {
            if (!self) return;
            // Cleared before the rebuild, so a state that arrives while the list is being built
            // queues another pass and is not lost.
            self->_rebuildQueued = false;
            self->rebuild();
        });
    };
    kit::reactToState<TaskSettingsState>(*_tasks, this, [queue](const TaskSettingsState &) { queue(); });
    kit::reactToState<WorkspaceSettingsState>(*_workspace, this, [queue](const WorkspaceSettingsState &) { queue(); });
    if (_env.scope->language)
        kit::reactToState<LanguageState>(*_env.scope->language, this, [queue](const LanguageState &) { queue(); });
    // The sub-task mode may change elsewhere (the question asked when a parent's dates move).
    auto sub = std::make_shared<BusSubscription>(TasksEventBus::instance().listenTo<SubtaskDateModeChangedEvent>(
            [queue](const SubtaskDateModeChangedEvent &) { queue(); }));
    // The closure owns the subscription, so it ends together with the screen.
    connect(this, &QObject::destroyed, [sub]() mutable { sub.reset(); });
    // Called directly, so the list is there when the constructor returns and does not wait for a
    // first change of state.
    rebuild();
}

GeneralSettingsScreen::~GeneralSettingsScreen() {
    // Both cubits are null when the constructor returned early for want of settings.
    if (_tasks) async::detach(_tasks->close(), QStringLiteral("Task settings close"));
    if (_workspace) async::detach(_workspace->close(), QStringLiteral("Workspace settings close"));
}

// Relies on the object name the tile helper in rebuild() gives each row, so "settings_language"
// finds "general-settings_language". It returns null for a row that is not there, such as the
// language row without a language cubit. A found pointer lasts only until the next rebuild.
QAbstractButton *GeneralSettingsScreen::row(const QString &titleKey) const {
    return _content->findChild<QAbstractButton *>(QStringLiteral("general-") + titleKey);
}

void GeneralSettingsScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // The settings dialog leaves this page in place on a language change because of its
    // followsLanguage property, so the new texts have to come from here.
    if (e->type() == QEvent::LanguageChange && _tasks) rebuild();
}

// Builds a complete new list beside the old one and swaps them at the end. The two states are
// copied at the start, so all rows that depend on them show the same moment even if a cubit moves
// on meanwhile.
void GeneralSettingsScreen::rebuild() {
    if (!_tasks) return;
    const TaskSettingsState t = _tasks->state();
    const WorkspaceSettingsState w = _workspace->state();
    TaskSettingsCubit *tasks = _tasks.get();
    WorkspaceSettingsCubit *workspace = _workspace.get();
    auto *fresh = new QWidget(this);
    auto *outer = new QVBoxLayout(fresh);
    outer->setContentsMargins(0, 0, 0, 0);
    std::optional<QColor> bg;
    // As a section the screen leaves the frame's background unset; on its own it brings the page
    // colour with it.
    if (!_isSection) bg = kit::role(AppColorRole::insetSurfaceBackground, kit::pageColor());
    auto *frame = new SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_general")), _isSection, fresh, bg);
    outer->addWidget(frame);
    QPointer<GeneralSettingsScreen> self(this);
    QWidget *ctx = this;

    auto tile = [&](const QString &titleKey, const QString &descKey, const QString &icon, QWidget *trailing,
                    std::function<void()> onTap) -> QWidget * {
        // The tile has no parent yet; settingsGroup() gives it one when the row joins its card.
        auto *row = new SettingsOptionTile(icon, kit::loc(titleKey), kit::loc(descKey), trailing, std::move(onTap));
        row->setObjectName(QStringLiteral("general-") + titleKey);
        return row;
    };
    // A switch row: the switch and a tap on the row change the same value.
    auto switchTile = [&](const QString &titleKey, const QString &descKey, const QString &icon, bool value,
                          std::function<QCoro::Task<bool>(bool)> change) -> QWidget * {
        auto *sw = new kit::BaseSwitch(value);
        sw->setObjectName(QStringLiteral("switch-") + titleKey);
        sw->setFixedSize(44, 26);
        sw->onChanged = [ctx, change](bool v) { runSettingChange(ctx, change(v), QStringLiteral("Setting change")); };
        // The switch reports its own new value, but a tap on the row negates the value captured
        // when the row was built. That stays right because a new state leads to a rebuild, which
        // captures the value afresh.
        return tile(titleKey, descKey, icon, sw,
                    [ctx, change, value] { runSettingChange(ctx, change(!value), QStringLiteral("Setting change")); });
    };

    QList<QWidget *> creation;
    auto *chevron = new SettingsIcon(QStringLiteral("assets/icons/chevron_right.svg"), QSize(20, 20),
                                     AppColorRole::iconGrey500);
    creation << tile(QStringLiteral("settings_task_creation"), QStringLiteral("settings_task_creation_desc"),
                     QStringLiteral("assets/icons/plus_circle.svg"), chevron, [self] {
                         if (self) self->openCreationSettings();
                     });
    // This mode is in neither cubit's state, so it is read from the service on each rebuild. That
    // is why the change event on the bus also has to queue a rebuild.
    const SubtaskDateMode mode = storedSubtaskMode(*_env.scope->settings);
    creation << tile(QStringLiteral("settings_subtask_dates"), QStringLiteral("settings_subtask_dates_desc"),
                     QStringLiteral("assets/icons/task_properties_calendar_chip.svg"),
                     settingsValueLabel(kit::loc(QString::fromLatin1(subtaskModeTexts(mode).label))), [self] {
                         if (self) self->openSubtaskDates();
                     });
    creation << switchTile(QStringLiteral("settings_continuous_creation"),
                           QStringLiteral("settings_continuous_creation_desc"),
                           QStringLiteral("assets/icons/continuous_creating_tasks.svg"), t.continuousTaskEnabled,
                           [tasks](bool v) { return tasks->toggleContinuousCreatingTasks(v); });
    // The label treats 1 as the start of the list and everything else as the end. The tap passes
    // no position, so choosing the next one is left to the cubit.
    creation << tile(QStringLiteral("settings_new_task_position"), QStringLiteral("settings_new_task_position_desc"),
                     QStringLiteral("assets/icons/plus_circle.svg"),
                     settingsValueLabel(kit::loc(t.addTasksPosition == 1 ? QStringLiteral("settings_at_start")
                                                                         : QStringLiteral("settings_at_end"))),
                     [ctx, tasks] { runSettingChange(ctx, tasks->setAddTasksPosition(), QStringLiteral("Position")); });
    creation << switchTile(QStringLiteral("settings_full_task_names"), QStringLiteral("settings_full_task_names_desc"),
                           QStringLiteral("assets/icons/task_description_fully.svg"), t.taskNameFully,
                           [tasks](bool v) { return tasks->toggleTaskNameFully(v); });
    creation << switchTile(QStringLiteral("settings_overdue_in_today"),
                           QStringLiteral("settings_overdue_in_today_desc"),
                           QStringLiteral("assets/icons/calendar_today_simple.svg"), t.overdueEnabled,
                           [tasks](bool v) { return tasks->toggleOverdueEnabled(v); });
    creation << switchTile(QStringLiteral("settings_completion_sound"),
                           QStringLiteral("settings_completion_sound_desc"), QStringLiteral("assets/icons/sound.svg"),
                           t.completeSoundEnabled, [tasks](bool v) { return tasks->toggleCompleteSound(v); });
    creation << switchTile(QStringLiteral("settings_smart_input"), QStringLiteral("settings_smart_input_desc"),
                           QStringLiteral("assets/icons/task_properties_calendar_chip.svg"), t.smartInputEnabled,
                           [tasks](bool v) { return tasks->toggleSmartInput(v); });
    // Works like the position row: 1 reads as completing the task, every other value as choosing a
    // status, and the tap hands the choice of the next value to the cubit.
    creation << tile(
            QStringLiteral("settings_status_action"), QStringLiteral("settings_status_action_desc"),
            QStringLiteral("assets/icons/select_status.svg"),
            settingsValueLabel(kit::loc(t.actionOnTapStatus == 1 ? QStringLiteral("settings_status_complete")
                                                                 : QStringLiteral("settings_status_select"))),
            [ctx, tasks] { runSettingChange(ctx, tasks->setTaskStatusAction(), QStringLiteral("Status action")); });
    frame->body()->addWidget(settingsGroup(kit::loc(QStringLiteral("settings_group_creation")),
                                           QStringLiteral("general-settings-creation-list"), 16, creation, fresh));

    QList<QWidget *> details;
    details << switchTile(QStringLiteral("settings_properties_fullscreen"),
                          QStringLiteral("settings_properties_fullscreen_desc"),
                          QStringLiteral("assets/icons/task_properties_fullscreen.svg"), t.taskPropertiesFullscreen,
                          [tasks](bool v) { return tasks->toggleTaskPropertiesFullscreen(v); });
    frame->body()->addWidget(settingsGroup(kit::loc(QStringLiteral("settings_group_task_details")),
                                           QStringLiteral("general-settings-task-card"), 0, details, fresh));

    QList<QWidget *> space;
    space << switchTile(QStringLiteral("settings_auto_download"), QStringLiteral("settings_auto_download_desc"),
                        QStringLiteral("assets/icons/download.svg"), w.autoDownloadEnabled,
                        [workspace](bool v) { return workspace->toggleAutoDownload(v); });
    // The en dash is put into a copy meant for display. The cubit's text keeps the plain hyphen,
    // which parseWorkTime() needs when the picker opens.
    QString shownTime = w.workTime;
    shownTime.replace(QLatin1Char('-'), QChar(0x2013));
    space << tile(QStringLiteral("settings_working_hours"), QStringLiteral("settings_working_hours_desc"),
                  QStringLiteral("assets/icons/time.svg"), settingsValueLabel(shownTime), [self] {
                      if (self) self->openWorkTime();
                  });
    // Without a language cubit the row is left out, and the workspace group ends with the working
    // hours.
    if (LanguageCubit *language = _env.scope->language) {
        QList<LanguageHelper::Language> langs;
        for (const LanguageItem &l : language->state().availableLanguages) langs.push_back({l.code, l.nativeName});
        // A selected code that is not among the available languages gives no name, and the row
        // then shows an empty value.
        const QString shownLanguage =
                LanguageHelper::getSelectedLanguage(langs, shownLanguageCode(language->state().selectedLanguage))
                        .value_or(QString());
        space << tile(QStringLiteral("settings_language"), QStringLiteral("settings_language_desc"),
                      QStringLiteral("assets/icons/language.svg"), settingsValueLabel(shownLanguage),
                      [language] { async::detach(language->showPickerDialog(), QStringLiteral("Language picker")); });
    }
    frame->body()->addWidget(settingsGroup(kit::loc(QStringLiteral("settings_group_workspace")),
                                           QStringLiteral("general-settings-workspace"), 0, space, fresh));
    // Takes up the spare height below the last group, so the groups stay at the top and keep their
    // own heights.
    frame->body()->addStretch(1);

    QLayout *l = layout();
    QWidget *old = _content;
    // The rebuilt list stays where the user had scrolled it (also when it is built again before
    // the one before got there).
    const int scrolled = settingsListPosition(this);
    delete l->replaceWidget(old, fresh); // the old item is ours to free
    // The old list is hidden at once and deleted later. The rebuild may have been started from one
    // of its rows, which must outlive its own handler.
    old->hide();
    old->deleteLater();
    // From here on row() searches the new list, and the next rebuild replaces this one.
    _content = fresh;
    if (auto *area = fresh->findChild<QScrollArea *>(); area && scrolled > 0) {
        // A scroll bar limits setValue() to its range, and a list not yet laid out has little or
        // none. Giving the list its full size first makes room for the old position.
        area->widget()->adjustSize();
        area->verticalScrollBar()->setValue(scrolled);
    }
    keepSettingsListAt(this, scrolled);
}

// The picker gets the interval as it stands at opening, and later changes of state do not reach
// it. The saved text goes to the cubit, whose new state then updates the row.
void GeneralSettingsScreen::openWorkTime() {
    WorkspaceSettingsCubit *workspace = _workspace.get();
    const QString interval = workspace->state().workTime;
    QPointer<GeneralSettingsScreen> self(this);
    kit::PropertyPickerOptions o;
    // The picker draws its own title, in a row with its mode icon.
    o.shrinkWrap = true;
    kit::showPropertyPickerModal(
            this,
            [interval, workspace, self](QWidget *parent) -> QWidget * {
                return new WorkTimePicker(
                        interval,
                        [workspace, self](QString text) {
                            // The cubit belongs to the screen, so testing the screen also covers
                            // the plain cubit pointer captured beside it.
                            if (self) runSettingChange(self, workspace->setWorkTime(text), QStringLiteral("Work time"));
                        },
                        parent);
            },
            o);
}

void GeneralSettingsScreen::openSubtaskDates() {
    SettingsService *settings = _env.scope->settings;
    const SubtaskDateMode current = storedSubtaskMode(*settings);
    QPointer<GeneralSettingsScreen> self(this);
    // The lambda captures nothing and takes what it needs as parameters. A coroutine copies its
    // parameters into its frame, while captures live in the lambda object, which is gone when this
    // method returns and the dialog is still open.
    auto run = [](QPointer<GeneralSettingsScreen> self, SettingsService *settings,
                  SubtaskDateMode current) -> QCoro::Task<> {
        kit::PropertyPickerOptions o;
        o.desktopTitle = kit::loc(QStringLiteral("settings_subtask_dates"));
        o.shrinkWrap = true;
        Completer<QVariant> picked = kit::showPropertyPickerModal(
                self,
                [current](QWidget *parent) -> QWidget * {
                    auto *holder = new QWidget(parent);
                    auto *column = new QVBoxLayout(holder);
                    column->setContentsMargins(0, 0, 0, 0);
                    QList<QWidget *> options;
                    for (SubtaskDateMode m : {SubtaskDateMode::ask, SubtaskDateMode::move, SubtaskDateMode::keep}) {
                        const auto texts = subtaskModeTexts(m);
                        // A tapped option closes the picker's route with the mode as an int, and
                        // that becomes the result awaited below.
                        options << new SettingsChoiceOption(kit::loc(QString::fromLatin1(texts.title)),
                                                            kit::loc(QString::fromLatin1(texts.hint)), m == current,
                                                            [holder, m] { kit::closeRoute(holder, int(m)); });
                    }
                    column->addWidget(new SettingsChoicePicker(kit::loc(QStringLiteral("settings_subtask_dates")),
                                                               kit::loc(QStringLiteral("settings_subtask_dates_when")),
                                                               options, holder));
                    return holder;
                },
                o);
        const QVariant v = co_await picked;
        // An invalid value means the picker was closed without a choice. The screen may also have
        // gone while the picker was open, so it is tested after the wait and again before each
        // later use.
        if (!v.isValid() || !self) co_return;
        const auto mode = SubtaskDateMode(v.toInt());
        // Picking the mode already in force needs no write and no rebuild.
        if (mode == current) co_return;
        try {
            auto store = settings->updateParameter(SettingsArgument::subtaskDateMode, mode);
            co_await std::move(store);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Saving subtask date mode failed"), QString::fromUtf8(e.what()));
            if (self)
                kit::CustomOverlaySnackbar::showError(self, kit::loc(QStringLiteral("settings_choice_save_failed")));
        }
        // Runs after a failed save too. The row reads its value from the service again and shows
        // what is held there, not what was picked.
        if (self) self->rebuild();
    };
    async::detach(run(self, settings, current), QStringLiteral("Subtask dates"));
}

void GeneralSettingsScreen::openCreationSettings() {
    // Ignores further clicks on the row while the dialog is opening or open, so there is one
    // dialog at a time.
    if (_creationOpen) return;
    _creationOpen = true;
    logger().debug(QStringLiteral("[GeneralSettings] creation settings opening"));
    QPointer<GeneralSettingsScreen> self(this);
    // Passes the screen and the service as parameters for the same reason as in
    // openSubtaskDates(): the coroutine outlives this call.
    auto run = [](QPointer<GeneralSettingsScreen> self, SettingsService *settings) -> QCoro::Task<> {
        try {
            const SettingValue v = settings->getParameter(SettingsArgument::taskCreationSettings);
            // Default settings stand in when the service returns a value of another type.
            const TaskCreationSettings current = std::holds_alternative<TaskCreationSettings>(v)
                    ? std::get<TaskCreationSettings>(v)
                    : TaskCreationSettings{};
            auto dialog = quick_add::showTaskCreationSettingsDialog(self, current, *settings);
            // Waits until the dialog is finished. The dialog is given the service itself, and its
            // result is not used here.
            co_await std::move(dialog);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("[GeneralSettings] creation settings failed"), QString::fromUtf8(e.what()));
        }
        logger().debug(QStringLiteral("[GeneralSettings] creation settings closed"));
        // Reached after an exception as well, since the catch ends above. If the flag stayed set,
        // the row would not open the dialog again for as long as the screen lives.
        if (self) self->_creationOpen = false;
    };
    async::detach(run(self, _env.scope->settings), QStringLiteral("Creation settings"));
}

} // namespace vel::settings
