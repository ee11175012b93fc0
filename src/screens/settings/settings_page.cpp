/*
 * Builds the root settings page and runs the log-out dialogue. The page is one scrolling column: a
 * profile header, three cards of rows and a log-out button. Most rows push a named route on the
 * navigator that holds the page, looked up at the moment of the click. The name and last-sync
 * labels are filled from the state of a holder the page owns, which sync and account events prompt
 * to read again. Log-out goes to the shell's command when there is one, else to the confirmation
 * coroutine at the end, which asks, checks the connection behind a spinner and then hands the
 * event to the auth holder.
 */
#include "screens/settings/settings_page.h"

#include "core/http_client/connectivity_service.h"
#include "core/theme/qt_theme.h"
#include "core/utils/constants/constants.h"
#include "core/utils/clock/clock.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/cubit/settings/settings_cubits.h"
#include "screens/feedback/feedback_flow.h"
#include "screens/home/app_scope.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/base/base_launch_url.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::settings {

namespace r = settings_routes;

// Asset paths in strip order, leftmost badge first. The dark variant goes in before the last dot,
// so the extension survives: "max_circle.png" becomes "assets/icons/max_circle_dark.png". A new
// name needs both files among the assets, and a wider strip.
QStringList socialNetworkIcons(bool dark) {
    const char *names[] = {"telegram_circle.svg", "max_circle.png", "vk_circle.svg", "yt_circle.svg", "rt_circle.svg"};
    QStringList icons;
    for (const char *name : names) {
        QString file = QString::fromLatin1(name);
        if (dark) file.insert(file.lastIndexOf(QLatin1Char('.')), QStringLiteral("_dark"));
        icons << QStringLiteral("assets/icons/") + file;
    }
    return icons;
}

namespace {

// The maker's channels as badges that overlap, each 16 to the right of the one before and the
// first on top, in 88 x 24.
class SocialNetworksStrip : public QWidget {
public:
    // The width follows from the number of icons: five badges start at 0, 16, 32, 48 and 64, and
    // the last ends at 64 + 24 = 88. Another icon would be cut off unless the fixed width grows by
    // 16.
    explicit SocialNetworksStrip(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("SettingsSocialNetworks"));
        setFixedSize(88, 24);
        // Clicks pass through to the widget beneath, so the badges don't swallow a tap meant for
        // their row.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Theme and colours are read at each paint, so a repaint after a theme change picks up the
        // right drawings.
        const QStringList icons = socialNetworkIcons(kit::isDark());
        const QColor disc = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
        const QColor ink = kit::role(AppColorRole::iconGrey500, kit::iconColor());
        // Runs from the last badge to the first because later painting covers earlier: badge 0 is
        // drawn last and ends up whole, while each other badge has its left 8 pixels overlapped by
        // its neighbour.
        for (int i = int(icons.size()) - 1; i >= 0; --i) {
            const QRectF box(i * 16, 0, 24, 24);
            p.setPen(Qt::NoPen);
            p.setBrush(disc);
            // The disc, one pixel smaller on each side than the 24-pixel box, hides the neighbour
            // underneath, which would otherwise show through the transparent parts of this icon.
            p.drawEllipse(box.adjusted(1, 1, -1, -1));
            paintSettingsIcon(p, box, icons[i], QSize(24, 24), ink);
        }
    }
};

} // namespace

// Gives the labelled text for the header, falling back to the "unknown" wording when there is no
// usable date.
QString lastSyncText(const std::optional<QDateTime> &lastSync) {
    const QString label = kit::loc(QStringLiteral("settings_last_sync")) + QStringLiteral(": ");
    // Three cases count as never synced: no value, an invalid date, and any date in the year 1900,
    // which is treated as a placeholder and not shown as a real sync.
    if (!lastSync || !lastSync->isValid() || lastSync->date().year() == 1900)
        return label + kit::loc(QStringLiteral("settings_unknown"));
    // Day first, 24-hour clock: 5 March 2024 at 14:07 gives "05.03.2024, 14:07" after the label.
    // The value is printed in the time zone it carries; nothing is converted here.
    return label + lastSync->toString(QStringLiteral("dd.MM.yyyy, HH:mm"));
}

// Builds the rows once, then connects the live parts. The environment struct is copied but its
// pointers are not owned, so what they point to must outlive the page. The scope and several of
// its members may be null; the parts that depend on them are then left out.
SettingsPage::SettingsPage(const SettingsEnvironment &env, QWidget *parent) : QWidget(parent), _env(env) {
    setObjectName(QStringLiteral("SettingsPage"));
    AppScope *scope = _env.scope;
    auto *frame = new SettingsScreenFrame(kit::loc(QStringLiteral("shell_profile_settings")), false, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);
    QVBoxLayout *body = frame->body();
    // Captures the page, not a navigator, so the lookup happens at click time, when the page
    // already sits on its stack. Without a navigator the click does nothing. The row callbacks
    // below each take a copy of this lambda.
    auto push = [this](const QString &route) {
        if (kit::Navigator *n = kit::Navigator::of(this)) n->pushNamed(route);
    };

    // The profile header: avatar, name over the last sync, the edit button.
    auto *header = new QPushButton(this);
    header->setObjectName(QStringLiteral("SettingsProfileHeader"));
    header->setFlat(true);
    header->setCursor(Qt::PointingHandCursor);
    header->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; }"));
    // A push button takes its size hint from its own text and icon, not from a layout placed
    // inside it. This button has no text, so the explicit minimum keeps room for the avatar and
    // the two lines.
    header->setMinimumHeight(64);
    auto *hrow = new QHBoxLayout(header);
    hrow->setContentsMargins(0, 8, 0, 8);
    hrow->setSpacing(12);
    // An empty string stands for both a missing user store and a user without a stored id; the
    // avatar is then still made, with that empty id.
    const QString uid = scope && scope->user ? scope->user->readUserUid().value_or(QString()) : QString();
    if (scope && scope->makeAvatar) {
        QWidget *avatar = scope->makeAvatar(uid, 24, header);
        // Lets a click on the avatar reach the header button, so the entire header opens the
        // account page.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        hrow->addWidget(avatar);
    }
    auto *texts = new QVBoxLayout();
    texts->setSpacing(4);
    _name = new QLabel(header);
    _name->setObjectName(QStringLiteral("SettingsUserName"));
    _name->setFont(kit::kitFont(20, 600));
    _name->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    texts->addWidget(_name);
    _lastSync = new QLabel(header);
    _lastSync->setObjectName(QStringLiteral("SettingsLastSync"));
    _lastSync->setFont(kit::kitFont(12));
    _lastSync->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    texts->addWidget(_lastSync);
    // The stretch gives the texts all the spare width and so pushes the pencil to the right edge.
    hrow->addLayout(texts, 1);
    auto *edit = new SettingsIcon(QStringLiteral("assets/icons/pencil.svg"), QSize(24, 24), AppColorRole::iconGrey500,
                                  header);
    hrow->addWidget(edit);
    connect(header, &QPushButton::clicked, this, [push] { push(r::account); });
    body->addWidget(header);
    body->addSpacing(8);

    auto *first = new SettingsSection(this);
    first->addRow(new SettingsItem(SettingsItem::compact(QStringLiteral("assets/icons/notification_filled.svg"),
                                                         kit::loc(QStringLiteral("settings_section_notifications")),
                                                         [push] { push(r::notifications); })));
    first->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/gear_filled.svg"),
                                                       kit::loc(QStringLiteral("settings_section_general")),
                                                       [push] { push(r::general); })));
    // Shown on the page stack that holds this page: over the settings dialog a page of the
    // window's own stack would lie beneath it.
    first->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/settings_appearance.svg"),
                                                       kit::loc(QStringLiteral("settings_section_appearance")),
                                                       [push] { push(r::appearance); })));
    // The organisation's page, on the same stack, with a view state of its own.
    first->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/team_filled.svg"),
                                                       kit::loc(QStringLiteral("emp_employees")),
                                                       [push] { push(r::employees); })));
    body->addWidget(first);
    body->addSpacing(16);

    auto *second = new SettingsSection(this);
    {
        // The options are taken as a value first, because the factory has no subtitle parameter;
        // it must be set before the row is constructed from them.
        SettingsItem::Options ai =
                SettingsItem::large(QStringLiteral("assets/icons/spark.svg"),
                                    kit::loc(QStringLiteral("settings_section_ai")), [push] { push(r::aiAssistant); });
        ai.subtitle = kit::loc(QStringLiteral("settings_ai_subtitle"));
        second->addRow(new SettingsItem(ai));
    }
    second->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/integration.svg"),
                                                        kit::loc(QStringLiteral("settings_section_integrations")),
                                                        [push] { push(r::integrations); })));
    second->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/widget_icon.svg"),
                                                        kit::loc(QStringLiteral("settings_section_widgets")),
                                                        [push] { push(r::widgets); })));
    body->addWidget(second);
    body->addSpacing(16);

    auto *third = new SettingsSection(this);
    third->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/help_filled.svg"),
                                                       kit::loc(QStringLiteral("settings_section_help")),
                                                       [push] { push(r::help); })));
    {
        SettingsItem::Options social = SettingsItem::large(QStringLiteral("assets/icons/subscribe.svg"),
                                                           kit::loc(QStringLiteral("settings_section_social")),
                                                           [push] { push(r::social); });
        // The badges are set on the options before the row is built, as the row receives its
        // trailing view through its constructor.
        social.trailing = new SocialNetworksStrip(this);
        third->addRow(new SettingsItem(social));
    }
    {
        // The program's store page is configuration; an address the desktop cannot open says so.
        auto *review = new SettingsItem(SettingsItem::large(
                QStringLiteral("assets/icons/review_filled.svg"), kit::loc(QStringLiteral("settings_leave_review")),
                [this] { kit::baseLaunchUrl(this, getStoreReviewUrl(kit::language())); }));
        review->setObjectName(QStringLiteral("SettingsLeaveReview"));
        third->addRow(review);
    }
    // The sheet takes the service and the banner holder by reference, so the row exists only when
    // both are present. The user store is passed as a pointer and may be null.
    if (scope && scope->feedback && _env.feedbackBanner) {
        FeedbackBannerCubit *banner = _env.feedbackBanner;
        third->addRow(new SettingsItem(SettingsItem::large(
                QStringLiteral("assets/icons/feedback_icon.svg"), kit::loc(QStringLiteral("settings_section_feedback")),
                [this, scope, banner] { feedback::openFeedbackSheet(this, *scope->feedback, *banner, scope->user); })));
    }
    third->addRow(new SettingsItem(SettingsItem::large(QStringLiteral("assets/icons/info_filled.svg"),
                                                       kit::loc(QStringLiteral("settings_section_about")),
                                                       [push] { push(r::about); })));
    body->addWidget(third);
    body->addSpacing(16);

    auto *logout = new QPushButton(kit::loc(QStringLiteral("settings_log_out")), this);
    logout->setObjectName(QStringLiteral("LogoutButton"));
    logout->setCursor(Qt::PointingHandCursor);
    logout->setFont(kit::kitFont(16, 500));
    logout->setIcon(QIcon(settingsIconPixmap(QStringLiteral("assets/icons/logout_red.svg"), QSize(24, 24),
                                             kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35)))));
    logout->setIconSize(QSize(24, 24));
    logout->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; "
                                         "padding: 10px; }")
                                  .arg(css(kit::pageColor()), css(kit::textColor())));
    // One path or the other, never both: the shell's command already ends in a confirmation, so
    // running the fallback too would ask twice. With neither a command nor a scope the button does
    // nothing.
    connect(logout, &QPushButton::clicked, this, [this] {
        if (_env.onLogout) _env.onLogout();
        else if (_env.scope) runGuarded(showLogoutConfirmation(this, *_env.scope), QStringLiteral("Log out"));
    });
    body->addWidget(logout);
    // Takes up spare height below the button, so on a tall window the rows stay together at the
    // top.
    body->addStretch(1);

    // The holder needs the settings store, which is dereferenced here. Without it the name and
    // last-sync labels stay empty and none of the subscriptions below are made.
    if (scope && scope->settings) {
        _cubit = std::make_unique<SettingsCubit>(scope->user, *scope->settings);
        // The one place where the two labels get their text. The sync and account listeners below
        // don't touch the labels; they ask the holder to read again, and the result arrives here
        // as a new state.
        kit::rebuildOnState<SettingsState>(*_cubit, this, [this](const SettingsState &s) {
            _name->setText(s.userName);
            _lastSync->setText(lastSyncText(s.lastSync));
        });
        // The last sync is read again whenever a sync ends.
        if (scope->sync) {
            // Other sync events are ignored; the stored date is read again only on the finished
            // event. The keeper has the page as its parent, tying the subscription to the page.
            SettingsCubit *cubit = _cubit.get();
            new kit::detail::SubscriptionKeeper(this, scope->sync->listenSyncEvents([cubit](const SyncEvents &e) {
                if (std::holds_alternative<SyncFinishedEvent>(e)) cubit->updateLastSyncDate();
            }));
        }
        // A changed profile shows its new name at once.
        if (_env.account) {
            SettingsCubit *cubit = _cubit.get();
            kit::reactToState<AccountSettingsState>(*_env.account, this, [cubit](const AccountSettingsState &s) {
                if (std::holds_alternative<LoadedCurrentUserPropertiesState>(s)) cubit->initialize();
            });
        }
    }
}

SettingsPage::~SettingsPage() {
    if (_cubit) runGuarded(_cubit->close(), QStringLiteral("Settings page holder close"));
}

// Asks, then signs out. The page, the navigator or the spinner can disappear at each suspension,
// so they are held through guarded pointers and tested again after waiting. The scope reference is
// read only before the first suspension; the auth and connectivity pointers copied from it must
// stay valid to the end.
QCoro::Task<> showLogoutConfirmation(QWidget *context, AppScope &scope) {
    if (!context || !scope.auth) co_return;
    QPointer<QWidget> ctx(context);
    AuthBloc *auth = scope.auth;
    ConnectivityService *connectivity = scope.connectivity;
    auto pending = auth->hasUnsynchronizedData();
    const bool unsent = co_await std::move(pending);
    // The page may have been closed while the unsent data was being looked up; there is then
    // nothing to ask over, and nobody is signed out.
    if (!ctx) co_return;
    kit::Navigator *root = kit::Navigator::rootOf(ctx);
    if (!root) co_return;
    QPointer<kit::Navigator> rootPtr(root);
    // Shared between this coroutine and the button callback, which the dialog keeps. It starts as
    // false, so closing the dialog by any way other than the right button counts as a refusal.
    auto confirmed = std::make_shared<bool>(false);
    kit::DeleteDialogOptions o;
    // Unsent data changes the wording in three places, the button here and the message and title
    // below, but not the flow: the user may still go on.
    o.rightButtonTitle =
            kit::loc(unsent ? QStringLiteral("settings_logout_anyway") : QStringLiteral("settings_log_out"));
    o.onRightTap = [confirmed, rootPtr] {
        *confirmed = true;
        // The flag is set before the pop, since closing the dialog is what lets the waiting
        // coroutine continue and read it.
        if (rootPtr) rootPtr->pop();
    };
    Completer<QVariant> asked = kit::showDeleteDialog(
            ctx,
            kit::loc(unsent ? QStringLiteral("settings_logout_unsaved_message")
                            : QStringLiteral("settings_logout_question")),
            kit::loc(unsent ? QStringLiteral("settings_logout_unsaved_title") : QStringLiteral("settings_log_out")), o);
    // Waits for the dialog to close. The value it completes with is ignored; the answer is the
    // shared flag.
    co_await asked;
    // From here the page is no longer required. Once confirmed, the log-out goes on even if the
    // page has gone, and the spinner then uses the root navigator's stack as its context.
    if (!*confirmed || !rootPtr) co_return;
    // The spinner cannot be dismissed; it closes before the sign-out, whatever happens meanwhile.
    kit::showCustomAlertDialog(
            ctx ? ctx.data() : rootPtr->stack(),
            [](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("LogoutProgress"));
                auto *l = new QVBoxLayout(box);
                l->setContentsMargins(32, 32, 32, 32);
                l->addWidget(new kit::RotatingDotsLoader(
                                     42, 8, kit::role(AppColorRole::controlPrimaryOrange500, kit::primaryColor()), 3000,
                                     box),
                             0, Qt::AlignCenter);
                return box;
            },
            false);
    // Taken straight after showing the spinner, with no suspension in between, so the top route is
    // still the spinner's own. A later read could find another route there.
    QPointer<kit::Route> progress = rootPtr ? rootPtr->top() : nullptr;
    // Offline is the starting assumption and stays so when there is no connectivity service.
    bool online = false;
    try {
        auto wait = TimerSource::instance().delay(100);
        // Suspending here returns control to the event loop, which gives the spinner a chance to
        // appear even when the check finishes quickly.
        co_await std::move(wait);
        if (connectivity) {
            auto check = connectivity->hasInternetConnection();
            online = co_await std::move(check);
        }
    } catch (const std::exception &) {
        // A failed check counts as being offline and does not cancel a log-out the user has
        // confirmed.
        online = false;
    }
    // Removes this particular route and not whatever is on top, so a page or dialog opened over
    // the spinner meanwhile stays. If the spinner's route has already gone, there is nothing to
    // remove.
    if (progress && progress->navigator()) progress->navigator()->removeRoute(progress);
    // Reached whether the check succeeded, failed or was skipped; the event carries the result so
    // that its handler can tell the online case from the offline one.
    auth->add(LogOutEvent{online});
}

} // namespace vel::settings
