/*
 * Shows the signed-in user's profile and starts its edits: name, phone, picture, password and
 * account deletion. The screen asks the account bloc for the profile and rebuilds its whole
 * content from each loaded state. Taps start detached coroutines that wait for a sheet and then
 * add an event to the bloc, so a new value reaches the screen as a new state and is not written
 * into the widgets directly. Handlers hold the screen through a QPointer because it may be gone by
 * the time they go on. The menu button at the end is a separate entry to account deletion.
 */
#include "screens/settings/account_screen.h"

#include "core/async/async.h"
#include "core/theme/qt_theme.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "domain/bloc/main/main_bloc.h"
#include "screens/account/change_phone_sheet.h"
#include "screens/home/account_actions.h"
#include "screens/home/app_scope.h"
#include "screens/settings/account_sheets.h"
#include "screens/settings/settings_controls.h"
#include "screens/settings/settings_page.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::settings {

// ---- actions --------------------------------------------------------------------------------

QCoro::Task<> editAccountName(QWidget *context, SettingsEnvironment env, QString currentName) {
    // The sheet can stay open longer than the widget lives, so the pointer is tested again after
    // the wait. The environment and the name are taken by value because the coroutine frame needs
    // them after the caller has returned.
    QPointer<QWidget> ctx(context);
    auto ask = showChangeNameBottomSheet(context, currentName);
    const std::optional<QString> name = co_await std::move(ask);
    // A dismissed sheet gives no name, and without an account bloc there is nothing to send the
    // change to.
    if (!ctx || !name || !env.account) co_return;
    // A local adapter: applyAccountName decides what to rename, and this type turns the answer
    // into a bloc event. It lives in the coroutine frame and is passed by reference, for the
    // length of that call.
    struct Targets : AccountNameTargets {
        AccountSettingsBloc *account;
        void renameSelf(const QString &n) override { account->add(UpdateCurrentUserNameEvent{n}); }
        // The colleagues' list reads the profile's own employee row, which the profile holder
        // renames together with the account.
        void renameColleague(const QString &, const QString &) override {}
    } targets;
    targets.account = env.account;
    // The uid falls back to an empty string when there is no scope, no user storage or no stored
    // uid.
    const QString uid = env.scope && env.scope->user ? env.scope->user->readUserUid().value_or(QString()) : QString();
    applyAccountName(*name, currentName, uid, targets);
}

QCoro::Task<> editAccountPhone(QWidget *context, SettingsEnvironment env, QString currentPhone) {
    QPointer<QWidget> ctx(context);
    auto ask = showChangePhoneBottomSheet(context, currentPhone);
    const std::optional<QString> phone = co_await std::move(ask);
    // An unchanged number ends here, so confirming the sheet without an edit sends no update.
    if (!ctx || !phone || *phone == currentPhone || !env.account) co_return;
    env.account->add(UpdateCurrentUserPhoneEvent{*phone});
}

void copyAccountEmail(QWidget *context, const SettingsEnvironment &env, const QString &email) {
    if (env.scope && env.scope->copyText) env.scope->copyText(email);
    if (context)
        kit::CustomOverlaySnackbar::showSuccess(context, kit::loc(QStringLiteral("email_copied")), std::nullopt,
                                                QStringLiteral("assets/icons/copy.svg"));
}

QCoro::Task<> editAccountAvatar(QWidget *context, SettingsEnvironment env, QWidget *anchor) {
    // Tested before anything else because the sheet below takes the scope by reference; the
    // account is needed just for the final event and is tested after the wait.
    if (!env.scope) co_return;
    QPointer<QWidget> ctx(context);
    auto ask = showAvatarEditActionSheet(context, *env.scope, anchor);
    const std::optional<QString> path = co_await std::move(ask);
    if (!ctx || !path || !env.account) co_return;
    env.account->add(UpdateCurrentUserAvatarEvent{*path});
}

// ---- the screen -----------------------------------------------------------------------------

namespace {

// A row of the account group: the label at the left, the value at the right, one click target.
class AccountSettingTile : public QAbstractButton {
public:
    AccountSettingTile(const QString &title, QWidget *value, bool valueAsButton, QColor background, QWidget *parent)
        : QAbstractButton(parent), _background(background) {
        // The text belongs to the button itself, but paintEvent draws the background alone, so the
        // title on screen comes from the label below and is not drawn twice.
        setText(title);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent picks its colour
        // from underMouse() and would otherwise show a stale one.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(48);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 0, 12, 0);
        row->setSpacing(12);
        auto *label = new QLabel(title, this);
        label->setObjectName(QStringLiteral("AccountTileTitle"));
        label->setFont(kit::kitFont(16));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
        row->addWidget(label);
        row->addStretch(1);
        value->setParent(this);
        // Lets clicks on the value fall through to the tile, so the whole row acts as one button.
        value->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (valueAsButton) value->setProperty("inlineButton", true);
        row->addWidget(value, 0, Qt::AlignVCenter | Qt::AlignRight);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), underMouse() ? kit::withOpacity(kit::textColor(), 0.05) : _background);
    }

private:
    QColor _background;
};

QLabel *accountValue(const QString &text, QColor color, QWidget *parent) {
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("AccountTileValue"));
    // The font has to be set before the text, because the elision below measures with the label's
    // own font metrics.
    l->setFont(kit::kitFont(16));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(css(color)));
    l->setMinimumWidth(40);
    l->setMaximumWidth(360);
    // A long value is cut with an ellipsis at 360 px, the same limit as the maximum width; the
    // full text stays available in the tooltip.
    l->setText(l->fontMetrics().elidedText(text, Qt::ElideRight, 360));
    l->setToolTip(text);
    return l;
}

class AccountGroup : public QWidget {
public:
    explicit AccountGroup(QWidget *parent) : QWidget(parent) {
        _column = new QVBoxLayout(this);
        _column->setContentsMargins(0, 0, 0, 0);
        _column->setSpacing(0);
    }
    void add(QWidget *row) {
        // The divider goes in front of a row and is skipped for the first, so the group has no
        // line at its top or bottom: three rows get two lines.
        if (_column->count() > 0) {
            auto *line = new QWidget(this);
            line->setFixedHeight(1);
            // A plain QWidget does not fill itself by default; without this the palette colour set
            // below would not show.
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window,
                         kit::role(AppColorRole::subtleDivider, kit::withOpacity(kit::textColor(), 0.08)));
            line->setPalette(pal);
            _column->addWidget(line);
        }
        _column->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(path);
    }

private:
    QVBoxLayout *_column;
};

} // namespace

DesktopAccountSettingsScreen::DesktopAccountSettingsScreen(const SettingsEnvironment &env, bool pushed, QWidget *parent)
    : QWidget(parent), _env(env), _pushed(pushed) {
    setObjectName(QStringLiteral("DesktopAccountSettingsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // An empty placeholder, so that rebuild() has a widget to replace in the layout when the first
    // profile arrives.
    _content = new QWidget(this);
    column->addWidget(_content);
    if (_env.account) {
        // The profile is loaded when the screen starts; every loaded state redraws it.
        _env.account->add(LoadCurrentUserPropertiesEvent{});
        kit::rebuildOnState<AccountSettingsState>(*_env.account, this, [this](const AccountSettingsState &s) {
            // Other states leave the current content standing, so the page does not go blank while
            // a change is in progress.
            if (!std::holds_alternative<LoadedCurrentUserPropertiesState>(s)) return;
            rebuild();
        });
        // A loaded profile also makes the main bloc load its data again, since the name or picture
        // may be shown outside this screen's own content.
        kit::reactToState<AccountSettingsState>(*_env.account, this, [this](const AccountSettingsState &s) {
            if (std::holds_alternative<LoadedCurrentUserPropertiesState>(s) && _env.scope && _env.scope->main)
                _env.scope->main->add(LoadMainDataEvent{});
        });
    }
    if (_env.scope && _env.scope->sync) {
        // The last sync is read again after every synchronisation run. The subscription ends
        // with the screen, whatever outlives whom.
        QPointer<DesktopAccountSettingsScreen> self(this);
        new kit::detail::SubscriptionKeeper(this, _env.scope->sync->listenSyncEvents([self](const SyncEvents &e) {
            // The label is null in the pushed form, which has no header, and may not be built yet
            // when a run finishes; in both cases there is nothing to update.
            if (!self || !std::holds_alternative<SyncFinishedEvent>(e) || !self->_lastSync ||
                !self->_env.scope->settings)
                return;
            const SettingValue v = self->_env.scope->settings->getParameter(SettingsArgument::lastSyncDate);
            // The setting is a variant; when it does not hold a date, lastSyncText receives no
            // value instead of a wrong one.
            const auto *d = std::get_if<QDateTime>(&v);
            self->_lastSync->setText(lastSyncText(d ? std::optional<QDateTime>(*d) : std::nullopt));
        }));
    }
}

DesktopAccountSettingsScreen::~DesktopAccountSettingsScreen() = default;

// Searches the current content alone, because a replaced content stays a child of the screen until
// its deferred deletion and holds rows with the same names. A result must not be kept across a
// rebuild; an unknown name gives null.
QAbstractButton *DesktopAccountSettingsScreen::row(const QString &objectName) const {
    return _content ? _content->findChild<QAbstractButton *>(objectName) : nullptr;
}

// Builds a complete new content beside the old one and swaps them at the end. It dereferences the
// account bloc unchecked, so it may run just when one was given; the constructor subscribes under
// that condition.
void DesktopAccountSettingsScreen::rebuild() {
    const auto *loaded = std::get_if<LoadedCurrentUserPropertiesState>(&_env.account->state());
    if (!loaded) return;
    // A copy, so the rest of the build does not depend on the bloc keeping the same state object.
    const LoadedCurrentUserPropertiesState s = *loaded;
    auto *fresh = new QWidget(this);
    fresh->setObjectName(QStringLiteral("AccountContent"));
    auto *frame = new SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_account")), !_pushed, fresh);
    auto *outer = new QVBoxLayout(fresh);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setContentsMargins(_pushed ? 16 : 24, _pushed ? 16 : 24, _pushed ? 16 : 24, 24);
    const QString uid = s.userUid.value_or(QString());
    // The handlers below capture this copy and the guarded pointer, so they hold no reference to
    // locals of this method, which has returned long before a click.
    const SettingsEnvironment env = _env;
    QPointer<DesktopAccountSettingsScreen> self(this);

    if (!_pushed) {
        // The header: the large avatar (the picture actions), the name (edit it), the last sync.
        auto *avatarButton = new QPushButton(fresh);
        avatarButton->setObjectName(QStringLiteral("AccountAvatar"));
        avatarButton->setAccessibleName(kit::loc(QStringLiteral("settings_profile_picture")));
        avatarButton->setFlat(true);
        avatarButton->setCursor(Qt::PointingHandCursor);
        avatarButton->setFixedSize(80, 80);
        avatarButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        if (env.scope && env.scope->makeAvatar) {
            QWidget *avatar = env.scope->makeAvatar(uid, 38, avatarButton);
            // The avatar covers most of the button, so it has to let the mouse through or the
            // clicks would not reach the button.
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            avatar->move(2, 2);
        }
        // Kept as a member so that a click hands over the button of the current content as the
        // anchor of the action sheet.
        _avatarAnchor = avatarButton;
        connect(avatarButton, &QPushButton::clicked, this, [self, env] {
            if (self) async::detach(editAccountAvatar(self, env, self->_avatarAnchor), QStringLiteral("Avatar"));
        });
        body->addWidget(avatarButton, 0, Qt::AlignHCenter);
        body->addSpacing(16);
        auto *name = new QPushButton(s.name, fresh);
        name->setObjectName(QStringLiteral("AccountName"));
        name->setFlat(true);
        name->setCursor(Qt::PointingHandCursor);
        name->setFont(kit::kitFont(16, 600));
        name->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 6px; padding: 8px; color: %1; "
                                           "background: transparent; } QPushButton:hover { background: %2; }")
                                    .arg(css(kit::textColor()), css(kit::withOpacity(kit::textColor(), 0.06))));
        // The name is captured as it was at build time. That stays correct because the next loaded
        // state builds new buttons with new captures.
        const QString currentName = s.name;
        connect(name, &QPushButton::clicked, this, [self, env, currentName] {
            if (self) async::detach(editAccountName(self, env, currentName), QStringLiteral("Edit name"));
        });
        body->addWidget(name, 0, Qt::AlignHCenter);
        // Moves the member to the new label before the old content is removed, so a sync that
        // finishes later writes to the visible one.
        _lastSync = new QLabel(fresh);
        _lastSync->setObjectName(QStringLiteral("AccountLastSync"));
        _lastSync->setFont(kit::kitFont(12));
        _lastSync->setAlignment(Qt::AlignCenter);
        _lastSync->setStyleSheet(
                QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::textGrey500, kit::hintColor()))));
        // Stays empty without a settings service or a stored date, and lastSyncText is then called
        // with no value.
        std::optional<QDateTime> last;
        if (env.scope && env.scope->settings) {
            const SettingValue v = env.scope->settings->getParameter(SettingsArgument::lastSyncDate);
            if (const auto *d = std::get_if<QDateTime>(&v)) last = *d;
        }
        _lastSync->setText(lastSyncText(last));
        body->addWidget(_lastSync);
        body->addSpacing(24);
    } else {
        // The pushed form has no header; the null tells the sync listener to skip its update.
        _lastSync = nullptr;
    }

    const QColor tileBg =
            _pushed ? kit::pageColor() : kit::role(AppColorRole::insetSurfaceBackground, kit::surfaceColor());
    const QColor orange = kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor());
    auto *group = new AccountGroup(fresh);
    // Captures by reference, which is fine because it is called just within this method; the click
    // handlers passed in outlive the method and therefore capture by value.
    auto addTile = [&](const QString &name, const QString &title, QWidget *value, bool asButton,
                       std::function<void()> onTap) {
        auto *tile = new AccountSettingTile(title, value, asButton, tileBg, group);
        tile->setObjectName(name);
        connect(tile, &QAbstractButton::clicked, this, onTap);
        group->add(tile);
    };
    // The pushed form has no header, so the picture and the name become ordinary rows here;
    // otherwise the group starts with the email.
    if (_pushed) {
        // The tile dereferences its value widget, so an empty widget stands in when the scope has
        // no avatar factory.
        QWidget *avatar =
                env.scope && env.scope->makeAvatar ? env.scope->makeAvatar(uid, 16, group) : new QWidget(group);
        addTile(QStringLiteral("AccountPictureRow"), kit::loc(QStringLiteral("settings_profile_picture")), avatar,
                false, [self, env] {
                    if (self) async::detach(editAccountAvatar(self, env), QStringLiteral("Avatar"));
                });
        const QString currentName = s.name;
        addTile(QStringLiteral("AccountNameRow"), kit::loc(QStringLiteral("name")), accountValue(s.name, orange, group),
                true, [self, env, currentName] {
                    if (self) async::detach(editAccountName(self, env, currentName), QStringLiteral("Edit name"));
                });
    }
    const QString email = s.email;
    addTile(QStringLiteral("AccountEmailRow"), kit::loc(QStringLiteral("settings_email")),
            accountValue(email, kit::role(AppColorRole::textGrey500, kit::hintColor()), group), false,
            [self, env, email] {
                if (self) copyAccountEmail(self, env, email);
            });
    addTile(QStringLiteral("AccountPasswordRow"), kit::loc(QStringLiteral("auth_password_hint")),
            accountValue(_pushed ? QStringLiteral("*******") : kit::loc(QStringLiteral("settings_change_password")),
                         orange, group),
            true, [self, env] {
                if (self && env.account) showChangePasswordBottomSheet(self, *env.account);
            });
    // Captured for the handler, which passes it on as the current number so that editAccountPhone
    // can recognise an unchanged entry.
    const QString phone = s.phone;
    addTile(QStringLiteral("AccountPhoneRow"), kit::loc(QStringLiteral("emp_phone")),
            accountValue(phone, orange, group), true, [self, env, phone] {
                if (self) async::detach(editAccountPhone(self, env, phone), QStringLiteral("Edit phone"));
            });
    body->addWidget(group);
    body->addSpacing(24);

    auto *remove = new QPushButton(kit::loc(QStringLiteral("delete_account_action")), fresh);
    remove->setObjectName(QStringLiteral("DeleteAccountButton"));
    remove->setCursor(Qt::PointingHandCursor);
    remove->setFont(kit::kitFont(16, 500));
    remove->setFixedHeight(44);
    {
        // The icon with 8 px of room after it: a styled button puts its text right against it.
        const QPixmap trash =
                kit::iconPixmap(QStringLiteral("assets/icons/trash.svg"), QSize(20, 20),
                                kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35)), 2.0);
        // Drawn at double density: 56 by 40 device pixels, of which the icon takes the left 40,
        // leaving 16 device pixels or 8 logical ones as the gap.
        QPixmap padded(QSize(28, 20) * 2);
        padded.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is changed and copied into the
            // icon.
            QPainter p(&padded);
            p.drawPixmap(QRect(0, 0, 40, 40), trash);
        }
        // Set after painting on purpose: with the ratio already at 2 the painter would work in
        // logical units, and the 40 by 40 target would be twice too large.
        padded.setDevicePixelRatio(2.0);
        remove->setIcon(QIcon(padded));
        remove->setIconSize(QSize(28, 20));
    }
    remove->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 8px; "
                                         "padding: 0 16px; }")
                                  .arg(css(kit::role(AppColorRole::deleteMemberButtonBackground,
                                                     kit::withOpacity(QColor(0xE5, 0x39, 0x35), 0.1))),
                                       css(kit::role(AppColorRole::textPrimaryRed500, QColor(0xE5, 0x39, 0x35)))));
    connect(remove, &QPushButton::clicked, this, [self, env] {
        if (self && env.scope)
            async::detach(confirmAccountDeletion(self, *env.scope), QStringLiteral("Delete account"));
    });
    body->addWidget(remove);
    body->addStretch(1);

    QLayout *l = layout();
    QWidget *old = _content;
    delete l->replaceWidget(old, fresh); // the old item is ours to free
    // Deferred, because a rebuild can be reached while a handler of one of the old widgets is
    // still running; deleting them at once would pull the object from under it.
    old->deleteLater();
    _content = fresh;
}

// ---- the more-actions button ----------------------------------------------------------------

AccountMenuButton::AccountMenuButton(AppScope &scope, double menuWidth, QWidget *parent)
    : QAbstractButton(parent), _scope(scope), _width(menuWidth), _menu(new kit::GlassMenuOverlayController(this)) {
    setObjectName(QStringLiteral("AccountMenuButton"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(kit::loc(QStringLiteral("settings_show_menu")));
    setFixedSize(24, 24);
    connect(this, &QAbstractButton::clicked, this, &AccountMenuButton::toggle);
}

// Disposes of the menu explicitly, so an open menu does not remain when the button goes away.
AccountMenuButton::~AccountMenuButton() { _menu->dispose(); }

bool AccountMenuButton::menuOpen() const { return _menu->isOpen(); }

void AccountMenuButton::toggle() {
    // While the menu is open a click closes it and opens nothing; the cleanup is left to the hide
    // callback passed to show().
    if (_menu->isOpen()) {
        _menu->hide();
        return;
    }
    kit::Route *route = kit::Route::of(this);
    kit::MenuActionEntry entry;
    entry.iconAsset = QStringLiteral("assets/icons/trash.svg");
    entry.iconColor = kit::role(AppColorRole::iconSecondaryRed500, QColor(0xE5, 0x39, 0x35));
    entry.label = kit::loc(QStringLiteral("delete_account_action"));
    entry.textColor = kit::role(AppColorRole::textRed, QColor(0xE5, 0x39, 0x35));
    // The select callback acts just on a true value, so this is what makes the entry start the
    // deletion dialog.
    entry.value = true;
    QPointer<AccountMenuButton> self(this);
    const QRectF anchor = kit::rectInOverlay(this);
    const QSize overlay = window() ? window()->size() : QSize();
    _menu->show(
            anchor, this, {entry},
            [self](const QVariant &v) {
                if (self && v.toBool())
                    async::detach(confirmAccountDeletion(self, self->_scope), QStringLiteral("Delete account"));
            },
            QSizeF(overlay), _width, kit::GlassMenuPlacement::below, std::numeric_limits<double>::infinity(),
            [self] {
                if (!self) return;
                // Hidden for whatever reason: Escape belongs to the page again.
                if (auto *r = qobject_cast<kit::Route *>(self->_historyRoute.data()); r && self->_historyEntry) {
                    const int id = self->_historyEntry;
                    // Cleared before the removal, so that a nested call finds no entry and does
                    // not remove it a second time.
                    self->_historyEntry = 0;
                    r->removeLocalHistoryEntry(id);
                }
                // Repaints the button, whose icon colour depends on whether the menu is open.
                self->update();
            });
    // The first Escape or back closes the menu, not the page.
    if (route) {
        _historyRoute = route;
        _historyEntry = route->addLocalHistoryEntry([self] {
            if (!self) return;
            // The route is already using up this entry, so the id is cleared before hiding;
            // otherwise the hide callback would try to remove an entry that is being consumed.
            self->_historyEntry = 0;
            self->_menu->hide();
        });
    }
    update();
}

void AccountMenuButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Reads the open state at paint time, so a change of that state needs an update() call to
    // become visible.
    const QColor tint = _menu->isOpen() ? kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor())
                                        : kit::role(AppColorRole::foregroundIcon, kit::iconColor());
    kit::paintIcon(p, rect(), QStringLiteral("assets/icons/more.svg"), QSize(24, 24), tint);
}

} // namespace vel::settings
