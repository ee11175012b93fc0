/*
 * Shows the reminder settings and passes each change to a cubit through runSettingChange(). The
 * cubit's state is the one source of what is shown: a change of state calls refresh(), which
 * writes it into the present rows, while a change of language calls build(), which makes a new
 * tree, swaps it in for _content and then refreshes it. Rows, values and switches are found by
 * object name, so the names in build() and refresh() have to agree. The delay dialog and the time
 * picker run in coroutines that check after the wait whether the screen still exists.
 */
#include "screens/settings/notifications_screen.h"

#include "core/async/async.h"
#include "core/theme/qt_theme.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "domain/cubit/settings/settings_cubits.h"
#include "screens/home/app_scope.h"
#include "screens/settings/general_settings_screen.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::settings {

namespace {

// A row of the screen: the title at the left, a control or a value at the right.
class NotificationTile : public QAbstractButton {
public:
    NotificationTile(const QString &title, QWidget *trailing, QWidget *parent) : QAbstractButton(parent) {
        // The button's text is not painted, as paintEvent() draws only the hover colour and the
        // label shows the title. It is still set because assistive tools read a button's name from
        // it.
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves. Without it the hover colour,
        // which paintEvent() decides from underMouse(), could appear or vanish late.
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        auto *label = new QLabel(title, this);
        label->setFont(kit::kitFont(16));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        row->addWidget(label, 1);
        // The row takes ownership of what it is given, which is why callers may create the control
        // or value without a parent. Null leaves a row with its title only.
        if (trailing) {
            trailing->setParent(this);
            row->addWidget(trailing, 0, Qt::AlignVCenter);
            if (auto *sw = qobject_cast<kit::BaseSwitch *>(trailing)) sw->speakThrough(this);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (underMouse()) p.fillRect(rect(), kit::withOpacity(kit::textColor(), 0.05));
    }
};

QLabel *orangeValue(QWidget *parent) {
    auto *l = new QLabel(parent);
    // All value labels share this name, so it must be searched within one row, as value() does.
    // The label starts empty and gets its text from refresh().
    l->setObjectName(QStringLiteral("NotificationValue"));
    l->setFont(kit::kitFont(16));
    l->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::textOrange500, kit::primaryColor()))));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

class DelayCard : public QAbstractButton {
public:
    // The tick follows _selected, which is fixed here. A click toggles the checked state of the
    // button but does not move the tick; the dialog closes on that click anyway.
    DelayCard(const QString &text, bool selected, QWidget *parent) : QAbstractButton(parent), _selected(selected) {
        setText(text);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
        setFont(kit::kitFont(16));
    }
    bool selected() const { return _selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (_selected) p.fillRect(rect(), kit::role(AppColorRole::secondarySurfaceBackground, kit::surfaceColor()));
        p.setPen(kit::textColor());
        p.setFont(font());
        // The 56 is the left margin 16, the gap 8, the icon 16 and a right margin 16. In a card
        // 300 wide the text gets at most 244, so the icon starts at 16 + 244 + 8 = 268 at the
        // latest and ends at 284, inside the card. Unselected cards keep the same limit, so a text
        // is cut at the same place in both states.
        const QString shown = p.fontMetrics().elidedText(text(), Qt::ElideRight, width() - 56);
        p.drawText(QRect(16, 0, width() - 56, height()), Qt::AlignVCenter | Qt::AlignLeft, shown);
        if (_selected) {
            const int x = 16 + p.fontMetrics().horizontalAdvance(shown) + 8;
            paintSettingsIcon(p, QRectF(x, (height() - 16) / 2.0, 16, 16),
                              QStringLiteral("assets/icons/check_status.svg"), QSize(16, 16),
                              kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
        }
    }

private:
    bool _selected;
};

} // namespace

DelayDialog::DelayDialog(int current, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DelayDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(0);
    // The codes 0 to 5 are both the order of the cards and the values that are stored. The same
    // bounds stand in markedCode(), and a new code needs both changed as well as a text in
    // notificationDelayText(). A current code outside the range leaves every card unmarked.
    for (int code = 0; code <= 5; ++code) {
        if (code > 0) {
            auto *line = new QWidget(this);
            line->setFixedHeight(1);
            line->setStyleSheet(QStringLiteral("background: %1;")
                                        .arg(css(kit::role(AppColorRole::subtleDivider, kit::hintColor()))));
            column->addWidget(line);
        }
        auto *card = new DelayCard(notificationDelayText(code), code == current, this);
        card->setObjectName(QStringLiteral("DelayCard%1").arg(code));
        // The route closes with the code as its result, which the coroutine waiting in build()
        // receives as a QVariant. The code is captured by value, since the loop variable is gone
        // by the time of a click.
        connect(card, &QAbstractButton::clicked, this, [this, code] { kit::closeRoute(this, code); });
        column->addWidget(card);
    }
}

QAbstractButton *DelayDialog::card(int code) const {
    // Gives null for a code without a card, such as 6.
    return findChild<QAbstractButton *>(QStringLiteral("DelayCard%1").arg(code));
}

int DelayDialog::markedCode() const {
    // DelayCard has no Q_OBJECT, so qobject_cast cannot be used; the static_cast relies on the
    // "DelayCard" names being given to such cards alone. With no card marked the answer is -1.
    for (int code = 0; code <= 5; ++code)
        if (auto *c = static_cast<DelayCard *>(card(code)); c && c->selected()) return code;
    return -1;
}

NotificationsSettingsScreen::NotificationsSettingsScreen(const SettingsEnvironment &env, bool isSection,
                                                         QWidget *parent)
    : QWidget(parent), _env(env), _isSection(isSection) {
    setObjectName(QStringLiteral("NotificationsSettingsScreen"));
    // It writes itself anew in another language, where the list stands (see changeEvent).
    setProperty("followsLanguage", true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(this);
    column->addWidget(_content);
    // The cubit takes the settings as a reference, so it cannot be made without them. The screen
    // then stays empty and _cubit null, which the destructor and changeEvent() test for.
    if (!_env.scope || !_env.scope->settings) return;
    _cubit = std::make_unique<NotificationsSettingsCubit>(_env.scope->reminders, *_env.scope->settings,
                                                          _env.scope->sync);
    // The rows are built before the state is listened to, because refresh() works on _content and
    // _timeRows. build() ends with its own refresh(), so the first values do not depend on a state
    // change.
    build();
    kit::reactToState<NotificationsSettingsState>(*_cubit, this,
                                                  [this](const NotificationsSettingsState &) { refresh(); });
}

NotificationsSettingsScreen::~NotificationsSettingsScreen() {
    if (_cubit) async::detach(_cubit->close(), QStringLiteral("Notification settings close"));
}

QAbstractButton *NotificationsSettingsScreen::row(const QString &name) const {
    // The search starts at _content, not at the screen: after a rebuild the old tree lives on
    // until its delayed deletion and holds rows with the same names.
    return _content->findChild<QAbstractButton *>(name);
}

QLabel *NotificationsSettingsScreen::value(const QString &rowName) const {
    QAbstractButton *r = row(rowName);
    return r ? r->findChild<QLabel *>(QStringLiteral("NotificationValue")) : nullptr;
}

void NotificationsSettingsScreen::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    // Without a cubit there is nothing to write anew, and build() would use a null pointer.
    if (e->type() == QEvent::LanguageChange && _cubit) build();
}

void NotificationsSettingsScreen::build() {
    auto *fresh = new QWidget(this);
    auto *outer = new QVBoxLayout(fresh);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame =
            new SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_notifications")), _isSection, fresh);
    outer->addWidget(frame);
    QVBoxLayout *body = frame->body();
    NotificationsSettingsCubit *cubit = _cubit.get();
    QWidget *ctx = this;
    QPointer<NotificationsSettingsScreen> self(this);

    auto *delay = new NotificationTile(kit::loc(QStringLiteral("settings_task_reminder")), orangeValue(nullptr), fresh);
    delay->setObjectName(QStringLiteral("NotificationDelayRow"));
    connect(delay, &QAbstractButton::clicked, this, [self, cubit] {
        if (!self) return;
        // The lambda captures nothing and gets all it needs as arguments, because a coroutine
        // copies its arguments into its own frame, while captures stay in the lambda object, which
        // is gone when the click handler returns at the first wait.
        auto run = [](QPointer<NotificationsSettingsScreen> self, NotificationsSettingsCubit *cubit) -> QCoro::Task<> {
            kit::PropertyPickerOptions o;
            o.desktopTitle = kit::loc(QStringLiteral("settings_task_reminder"));
            o.shrinkWrap = true;
            const int current = cubit->state().notificationDelay;
            Completer<QVariant> chosen = kit::showPropertyPickerModal(
                    self, [current](QWidget *parent) { return new DelayDialog(current, parent); }, o);
            const QVariant v = co_await chosen;
            // An invalid variant means the dialog closed without a choice. Testing the number
            // instead would not do, as 0 is a real code. The test of self also guards the cubit,
            // which the screen owns.
            if (!v.isValid() || !self) co_return;
            // The same code again stores and reschedules again.
            runSettingChange(self, cubit->setNotificationDelay(v.toInt()), QStringLiteral("Reminder delay"));
        };
        async::detach(run(self, cubit), QStringLiteral("Reminder delay dialog"));
    });
    body->addWidget(delay);

    // One setting can be changed in two ways: the switch reports its new value, and a click on the
    // rest of the row asks for the opposite of what the cubit holds at that moment. Both end in
    // the same change function. The helper refers to locals of build(), but the handlers it
    // installs copy what they use, as they outlive this call.
    auto switchRow = [&](const QString &name, const QString &key, std::function<bool()> current,
                         std::function<QCoro::Task<bool>(bool)> change) {
        auto *sw = new kit::BaseSwitch(current());
        // refresh() looks for this very name, for example "NotificationsDailyRowSwitch".
        sw->setObjectName(name + QStringLiteral("Switch"));
        sw->setFixedSize(44, 26);
        sw->onChanged = [ctx, change](bool v) {
            runSettingChange(ctx, change(v), QStringLiteral("Notification setting"));
        };
        auto *r = new NotificationTile(kit::loc(key), sw, fresh);
        r->setObjectName(name);
        connect(r, &QAbstractButton::clicked, this, [ctx, change, current] {
            runSettingChange(ctx, change(!current()), QStringLiteral("Notification setting"));
        });
        body->addWidget(r);
    };
    switchRow(
            QStringLiteral("NotificationsAllowedRow"), QStringLiteral("settings_allow_notifications"),
            [cubit] { return cubit->state().notificationEnabled; },
            [cubit](bool v) { return cubit->toggleNotificationEnabled(v); });
    switchRow(
            QStringLiteral("NotificationsDailyRow"), QStringLiteral("settings_daily_notifications"),
            [cubit] { return cubit->state().morningAndEveningNotificationEnabled; },
            [cubit](bool v) { return cubit->toggleMorningAndEveningNotificationEnabled(v); });

    // Both time rows sit in one holder, so limiting a single height folds them together.
    _timeRows = new QWidget(fresh);
    _timeRows->setObjectName(QStringLiteral("NotificationTimeRows"));
    auto *times = new QVBoxLayout(_timeRows);
    times->setContentsMargins(0, 0, 0, 0);
    times->setSpacing(0);
    for (const bool morning : {true, false}) {
        auto *r = new NotificationTile(
                kit::loc(morning ? QStringLiteral("settings_morning_time") : QStringLiteral("settings_evening_time")),
                orangeValue(nullptr), _timeRows);
        r->setObjectName(morning ? QStringLiteral("NotificationMorningRow") : QStringLiteral("NotificationEveningRow"));
        connect(r, &QAbstractButton::clicked, this, [self, morning] {
            if (self) self->pickTime(morning);
        });
        times->addWidget(r);
    }
    // 96 is two rows of the least height 48; a change there has to be repeated here and in
    // refresh(). The height is set directly, so a rebuilt list appears already open or folded, and
    // the refresh() below finds nothing to animate.
    _timeRows->setMaximumHeight(cubit->state().morningAndEveningNotificationEnabled ? 96 : 0);
    body->addWidget(_timeRows);
    body->addStretch(1);

    QLayout *l = layout();
    QWidget *old = _content;
    // The rebuilt list stays where the user had scrolled it.
    const int scrolled = settingsListPosition(this);
    delete l->replaceWidget(old, fresh); // the old item is ours to free
    // deleteLater() acts only when control is back in the event loop, so the old tree is hidden at
    // once to keep it from showing beside the new one.
    old->hide();
    old->deleteLater();
    // Has to come before refresh(), which finds its labels and switches through _content and would
    // otherwise fill the tree that is about to go.
    _content = fresh;
    refresh();
    keepSettingsListAt(this, scrolled);
}

void NotificationsSettingsScreen::refresh() {
    const NotificationsSettingsState s = _cubit->state();
    if (QLabel *v = value(QStringLiteral("NotificationDelayRow")))
        v->setText(notificationDelayText(s.notificationDelay));
    if (QLabel *v = value(QStringLiteral("NotificationMorningRow"))) v->setText(s.morningNotificationTime);
    if (QLabel *v = value(QStringLiteral("NotificationEveningRow"))) v->setText(s.eveningNotificationTime);
    if (auto *sw = _content->findChild<kit::BaseSwitch *>(QStringLiteral("NotificationsAllowedRowSwitch")))
        sw->setValue(s.notificationEnabled);
    if (auto *sw = _content->findChild<kit::BaseSwitch *>(QStringLiteral("NotificationsDailyRowSwitch")))
        sw->setValue(s.morningAndEveningNotificationEnabled);
    // The two time rows fold away in 150 ms while the daily notifications are off.
    const int target = s.morningAndEveningNotificationEnabled ? 96 : 0;
    // A change of state that leaves the daily switch alone, such as a new delay, finds the height
    // already at its target and starts nothing. Otherwise the movement begins at the present
    // height: from 96 down to 0 when the notifications are turned off.
    if (_timeRows && _timeRows->maximumHeight() != target) {
        auto *anim = new QPropertyAnimation(_timeRows, "maximumHeight", _timeRows);
        anim->setDuration(150);
        anim->setStartValue(_timeRows->maximumHeight());
        anim->setEndValue(target);
        anim->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void NotificationsSettingsScreen::pickTime(bool morning) {
    NotificationsSettingsCubit *cubit = _cubit.get();
    const QString shown = morning ? cubit->state().morningNotificationTime : cubit->state().eveningNotificationTime;
    const std::optional<QTime> t = parseDailyTime(shown);
    // The picker opens at the stored time, or at 8:00 for the morning and 18:00 for the evening
    // when the stored text cannot be read as a time.
    const pickers::HourMinute start{t ? t->hour() : (morning ? 8 : 18), t ? t->minute() : 0};
    bool dial = true;
    if (_env.scope && _env.scope->settings) {
        const SettingValue v = _env.scope->settings->getParameter(SettingsArgument::useAndroidPicker);
        // A stored whole number decides: 1 gives the dial, any other number turns it off. A value
        // of another type leaves the dial on, as does a scope without settings.
        if (const auto *i = std::get_if<qint64>(&v)) dial = *i == 1;
    }
    QPointer<NotificationsSettingsScreen> self(this);
    // The values are passed as arguments for the same reason as in the delay dialog: they must
    // outlast this function, which returns while the picker is still open.
    auto run = [](QPointer<NotificationsSettingsScreen> self, NotificationsSettingsCubit *cubit,
                  pickers::HourMinute start, bool dial, bool morning) -> QCoro::Task<> {
        const QString title =
                kit::loc(morning ? QStringLiteral("settings_morning_time") : QStringLiteral("settings_evening_time"));
        auto pick = pickers::showTimePickerDialog(self, start, dial, title);
        const std::optional<QDateTime> picked = co_await std::move(pick);
        // An empty result means no time was chosen, and the stored one stays.
        if (!picked || !self) co_return;
        // Only hour and minute are used; the date that comes with the result is dropped. The row
        // is not written here: its text changes when the cubit's new state reaches refresh().
        const QString text = formatTime(picked->time().hour(), picked->time().minute());
        runSettingChange(self,
                         morning ? cubit->setMorningNotificationTime(text) : cubit->setEveningNotificationTime(text),
                         QStringLiteral("Daily notification time"));
    };
    async::detach(run(self, cubit, start, dial, morning), QStringLiteral("Daily notification time"));
}

} // namespace vel::settings
