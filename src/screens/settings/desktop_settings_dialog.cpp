/*
 * Shows the settings as a menu beside a nested navigator whose pages all come from one table of
 * route names. The constructor registers the built routes, fills the menu and pushes the account
 * section; a click on a section's entry runs select(), which makes that section the root of the
 * nested stack. The current section's name is the state they share: it decides which entry is
 * highlighted, whether a page is built as a section and whether a click has anything to do. A
 * theme or language change rebuilds the menu and, where the page must follow, selects the same
 * section again.
 */
#include "screens/settings/desktop_settings_dialog.h"

#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/cubit/feedback/feedback_banner_cubit.h"
#include "screens/employees/desktop_employees_screen.h"
#include "screens/feedback/feedback_flow.h"
#include "screens/home/app_scope.h"
#include "screens/integrations/integrations_screens.h"
#include "screens/settings/account_screen.h"
#include "screens/settings/appearance_screen.h"
#include "screens/settings/general_settings_screen.h"
#include "screens/settings/help_about_debug.h"
#include "screens/settings/notifications_screen.h"
#include "screens/settings/settings_controls.h"
#include "screens/settings/settings_page.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QFontMetrics>
#include <algorithm>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::settings {

namespace r = settings_routes;

// The dialog registers exactly these names with its navigator. A route handled by
// buildDesktopSettingsRoute() but absent here cannot be pushed inside the dialog, so both places
// change together.
const QStringList &builtSettingsRoutes() {
    static const QStringList names =
            QStringList{r::root, r::account, r::notifications, r::general,           r::appearance,
                        r::help, r::about,   r::debug,         r::debugInlineButton, r::employees} +
            integrations::integrationRouteNames();
    return names;
}

// Names are compared one by one, and one that matches none of them goes on to the integrations
// table, whose answer, null included, is returned as it is.
QWidget *buildDesktopSettingsRoute(const QString &name, const QVariant &arguments, bool isSection,
                                   const SettingsEnvironment &env, QWidget *parent) {
    // Only the employees page reads its argument (the selection it keeps); the others ignore it.
    if (name == r::root) return new SettingsPage(env, parent);
    // This constructor takes the flag the other way round from its neighbours: a section passes
    // false here and true to the others.
    if (name == r::account) return new DesktopAccountSettingsScreen(env, !isSection, parent);
    if (name == r::notifications) return new NotificationsSettingsScreen(env, isSection, parent);
    if (name == r::general) return new GeneralSettingsScreen(env, isSection, parent);
    if (name == r::appearance) return new AppearanceSettingsScreen(env, isSection, parent);
    if (name == r::help) return new HelpScreen(env, isSection, parent);
    if (name == r::about) return new AboutAppScreen(env, isSection, parent);
    if (name == r::debug) return new DebugScreen(env, parent);
    if (name == r::debugInlineButton) return new DebugBaseInlineButton(parent);
    if (name == r::employees) return employees::makeEmployeesRoutePage(name, arguments, parent, isSection, env.account);
    return integrations::buildIntegrationRoute(name, isSection, env, parent);
}

namespace {

// One entry of the section menu: a 20 x 20 icon place, 12, the label; the selected entry in
// the orange of its section on the secondary surface.
class SettingsMenuEntry : public QAbstractButton {
public:
    SettingsMenuEntry(QString asset, const QString &label, QWidget *parent)
        : QAbstractButton(parent), _asset(std::move(asset)) {
        setText(label);
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint the entry on enter and leave, which the hover tint in paintEvent()
        // depends on.
        setAttribute(Qt::WA_Hover);
        setMinimumHeight(40);
        setFocusPolicy(Qt::StrongFocus);
        setFont(kit::kitFont(14));
    }
    void setSelected(bool s) {
        _selected = s;
        update();
    }
    bool selected() const { return _selected; }
    // 40 high, taller where the label takes a second line (a long label at a large text size).
    QSize sizeHint() const override { return {256, heightForWidth(256)}; }
    bool hasHeightForWidth() const override { return true; }
    // The 56 are the 44 left of the label and 12 right of it, so at width 256 the text wraps
    // within 200. The 10000 only leaves room to grow downwards. A text 17 high gives max(40, 29) =
    // 40, one 34 high gives 46. The lower bound of 1 keeps the rectangle valid for very narrow
    // widths.
    int heightForWidth(int w) const override {
        const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(1, w - 56), 10000), Qt::TextWordWrap,
                                                             this->text());
        return std::max(40, text.height() + 12);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Selection is tested first, so hovering over the selected entry does not change its
        // background.
        const QColor bg = _selected ? kit::role(AppColorRole::secondarySurfaceBackground, kit::surfaceColor())
                : underMouse()      ? kit::withOpacity(kit::textColor(), 0.05)
                                    : kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        p.fillPath(path, bg);
        const QColor icon = _selected ? kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor())
                                      : kit::role(AppColorRole::iconGrey500, kit::hintColor());
        const QColor text = _selected ? kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor())
                                      : kit::role(AppColorRole::emphasizedSecondaryText, kit::textColor());
        const QRectF iconRect(12, (height() - 20) / 2.0, 20, 20);
        paintSettingsIcon(p, iconRect, _asset, QSize(20, 20), icon);
        p.setPen(text);
        p.setFont(font());
        // The width must stay the one heightForWidth() measured with, or the label would wrap
        // differently from the height reserved for it.
        p.drawText(QRectF(44, 0, width() - 56, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap,
                   this->text());
    }

private:
    QString _asset;
    bool _selected = false;
};

// The band's 25 are the 1 of the line and a margin of 12 on each side. The colour is read once
// here, so a new theme shows only because buildMenu() makes new dividers.
QWidget *menuDivider(QWidget *parent) {
    auto *band = new QWidget(parent);
    band->setFixedHeight(25);
    auto *line = new QWidget(band);
    line->setObjectName(QStringLiteral("SettingsMenuDivider"));
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::hairlineDivider, kit::withOpacity(kit::textColor(), 0.1)));
    line->setPalette(pal);
    auto *l = new QVBoxLayout(band);
    l->setContentsMargins(12, 12, 12, 12);
    line->setFixedHeight(1);
    l->addWidget(line);
    return band;
}

} // namespace

DesktopSettingsContent::DesktopSettingsContent(SettingsEnvironment env, QWidget *parent)
    : QWidget(parent), _env(std::move(env)), _section(r::account) {
    setObjectName(QStringLiteral("DesktopSettingsContent"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    _menu = new QWidget(this);
    _menu->setObjectName(QStringLiteral("SettingsMenu"));
    _menu->setFixedWidth(280);
    row->addWidget(_menu);

    auto *area = new QWidget(this);
    area->setObjectName(QStringLiteral("SettingsSectionArea"));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *strip = new QHBoxLayout();
    strip->setContentsMargins(8, 8, 8, 0);
    strip->addStretch(1);
    auto *close = new QToolButton(area);
    close->setObjectName(QStringLiteral("SettingsClose"));
    close->setToolTip(kit::loc(QStringLiteral("kit_close")));
    close->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(24, 24),
                                         kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2.0)));
    close->setIconSize(QSize(24, 24));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    // Looks up the route this content itself sits in, not one of the nested pages, and removes it,
    // which closes the whole dialog. Outside a route the click does nothing.
    connect(close, &QToolButton::clicked, this, [this] {
        if (kit::Route *route = kit::Route::of(this))
            if (route->navigator()) route->navigator()->removeRoute(route);
    });
    strip->addWidget(close);
    column->addLayout(strip);
    _stack = new QStackedWidget(area);
    _stack->setObjectName(QStringLiteral("SettingsNestedStack"));
    column->addWidget(_stack, 1);
    row->addWidget(area, 1);

    _nested = new kit::Navigator(_stack, this);
    _nested->setObjectName(QStringLiteral("SettingsNavigator"));
    for (const QString &name : builtSettingsRoutes()) {
        QPointer<DesktopSettingsContent> self(this);
        // The builder runs whenever the navigator needs the page, so it holds a guarded pointer
        // and falls back to the not-found page once the content is gone.
        _nested->addRoute(name, [self, name](const QVariant &args, QWidget *parent) -> QWidget * {
            if (!self) return kit::makePageNotFound(parent);
            // Whether a page is a section is settled at the moment it is built: with "Account"
            // chosen, the account page gets true and an employees page opened from it gets false.
            // This is why _section has to be set before a route is pushed.
            QWidget *page = buildDesktopSettingsRoute(name, args, name == self->_section, self->_env, parent);
            return page ? page : kit::makePageNotFound(parent);
        });
    }
    buildMenu();
    _nested->pushNamed(_section);
    connect(_nested, &kit::Navigator::changed, this, [this] {
        syncEscapeEntries();
        // A page opened inside the section and closed again gives the section its entry back.
        refreshMenu();
    });
    // A new look repaints the menu and rebuilds the shown section in it.
    QPointer<DesktopSettingsContent> self(this);
    // The menu takes its colours while it is built, so new ones need a new menu. It is built while
    // _section still holds its name, which keeps the right entry highlighted.
    _themeListener = ThemeManager::instance().addListener([self] {
        if (!self) return;
        self->buildMenu();
        const QString shown = self->_section;
        // With the name left in place select() would see the section already open at its root and
        // return. The copy in shown is needed because clearing empties the member itself.
        self->_section.clear();
        self->select(shown);
        self->update();
    });
}

// The theme manager is a singleton that outlives the dialog, so the callback is taken off it here.
DesktopSettingsContent::~DesktopSettingsContent() { ThemeManager::instance().removeListener(_themeListener); }

void DesktopSettingsContent::buildMenu() {
    // A widget accepts a new layout only after the old one is deleted. Items taken from a layout
    // belong to the caller, hence the delete. The widgets go by deleteLater(), so one whose
    // handler is still running is not destroyed under it; the section entries go with the scroll
    // area that holds them.
    if (QLayout *old = _menu->layout()) {
        while (QLayoutItem *item = old->takeAt(0)) {
            if (item->widget()) item->widget()->deleteLater();
            delete item;
        }
        delete old;
    }
    // The pointers kept here belong to the widgets just given up, and refreshMenu() and entry()
    // must not reach them any more.
    _entries.clear();
    _menu->setAutoFillBackground(true);
    QPalette pal = _menu->palette();
    pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
    _menu->setPalette(pal);
    auto *column = new QVBoxLayout(_menu);
    column->setContentsMargins(12, 0, 12, 12);
    column->setSpacing(0);
    auto *title = new QLabel(kit::loc(QStringLiteral("shell_profile_settings")), _menu);
    title->setObjectName(QStringLiteral("SettingsMenuTitle"));
    title->setFixedHeight(52);
    title->setContentsMargins(12, 0, 0, 0);
    title->setFont(kit::kitFont(20, 600));
    title->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::foregroundText, kit::textColor()))));
    column->addWidget(title);
    auto *scroll = new QScrollArea(_menu);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent, since setWidget() further down hands it to the scroll area.
    auto *list = new QWidget();
    list->setObjectName(QStringLiteral("SettingsMenuList"));
    list->setAutoFillBackground(false);
    scroll->setObjectName(QStringLiteral("SettingsMenuScroll"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea#SettingsMenuScroll { background: transparent; border: none; }"
                                         "QWidget#SettingsMenuList { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *entries = new QVBoxLayout(list);
    entries->setContentsMargins(0, 0, 0, 0);
    entries->setSpacing(4);
    // Only entries made through this helper stand for a section: they land in _entries, so they
    // can be highlighted and found by entry(). Feedback and log out are built by hand because they
    // start an action and never become the current section.
    auto addEntry = [this, list, entries](const QString &route, const char *asset, const char *key) {
        auto *e = new SettingsMenuEntry(QString::fromLatin1(asset), kit::loc(QString::fromLatin1(key)), list);
        e->setObjectName(QStringLiteral("SettingsEntry") + route);
        connect(e, &QAbstractButton::clicked, this, [this, route] { select(route); });
        entries->addWidget(e);
        _entries.emplace_back(route, e);
    };
    addEntry(r::account, "assets/icons/mac_settings_account.svg", "settings_section_account");
    addEntry(r::notifications, "assets/icons/mac_settings_notifications.svg", "settings_section_notifications");
    addEntry(r::general, "assets/icons/mac_settings_general.svg", "settings_section_general");
    addEntry(r::appearance, "assets/icons/settings_appearance.svg", "settings_section_appearance");
    addEntry(r::aiAssistant, "assets/icons/spark.svg", "settings_section_ai");
    addEntry(r::integrations, "assets/icons/mac_settings_integrations.svg", "settings_section_integrations");
    entries->addWidget(menuDivider(list));
    addEntry(r::help, "assets/icons/mac_settings_help.svg", "settings_section_help");
    addEntry(r::social, "assets/icons/mac_settings_social.svg", "settings_section_social");
    // Checks the three pointers that the click handler dereferences, so without one of them the
    // menu has no feedback entry.
    if (_env.scope && _env.scope->feedback && _env.feedbackBanner) {
        auto *feedback = new SettingsMenuEntry(QStringLiteral("assets/icons/mac_settings_feedback.svg"),
                                               kit::loc(QStringLiteral("settings_section_feedback")), list);
        feedback->setObjectName(QStringLiteral("SettingsEntryFeedback"));
        connect(feedback, &QAbstractButton::clicked, this, [this] {
            feedback::openFeedbackSheet(this, *_env.scope->feedback, *_env.feedbackBanner, _env.scope->user);
        });
        entries->addWidget(feedback);
    }
    addEntry(r::about, "assets/icons/mac_settings_about.svg", "settings_section_about");
    // The developers' screen, behind their switch.
    if (qEnvironmentVariableIntValue("VELORA_DEVELOPER") == 1)
        addEntry(r::debug, "assets/icons/mac_settings_general.svg", "settings_debug");
    entries->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    column->addWidget(menuDivider(_menu));
    // Placed in the menu's own column and not in the scrolled list, so it stays in view however
    // long the list is.
    auto *logout = new SettingsMenuEntry(QStringLiteral("assets/icons/mac_settings_logout.svg"),
                                         kit::loc(QStringLiteral("settings_log_out")), _menu);
    logout->setObjectName(QStringLiteral("SettingsEntryLogout"));
    // A handler given in the environment takes precedence over the confirmation built here; with
    // neither a handler nor a scope the click does nothing.
    connect(logout, &QAbstractButton::clicked, this, [this] {
        if (_env.onLogout) _env.onLogout();
        else if (_env.scope) runGuarded(showLogoutConfirmation(this, *_env.scope), QStringLiteral("Log out"));
    });
    column->addWidget(logout);
    _logout = logout;
    refreshMenu();
}

// The cast relies on addEntry() being the one place that fills _entries, always with a
// SettingsMenuEntry. A different kind of button must not be added there.
void DesktopSettingsContent::refreshMenu() {
    for (auto &[route, button] : _entries) static_cast<SettingsMenuEntry *>(button)->setSelected(route == _section);
}

QAbstractButton *DesktopSettingsContent::entry(const QString &route) const {
    // Within the loop r is the entry's route and hides the namespace alias r.
    for (const auto &[r, b] : _entries)
        if (r == route) return b;
    return nullptr;
}

// A click on the open section does nothing while its root page is the only one. With a page opened
// on top, the same click goes on and brings the section back to a fresh root.
void DesktopSettingsContent::select(const QString &route) {
    if (route == _section && _nested->history().size() <= 1) return;
    if (!isVisible() && parentWidget() == nullptr) return;
    // Set before the push, because the route's builder compares its name with _section to choose
    // the section form of the page.
    _section = route;
    refreshMenu();
    // The whole stack becomes the section's root page.
    kit::Route *fresh = nullptr;
    {
        // The new page goes in before the old ones come out, so the nested stack is never empty in
        // between. Nobody waits for a result from a section, so the completer is dropped.
        auto completer = _nested->pushNamed(route);
        Q_UNUSED(completer);
        fresh = _nested->top();
    }
    // The routes are collected first because removeRoute() changes the history being walked. With
    // account and employees open, choosing general makes three routes; the first two are removed
    // and general remains as the root.
    std::vector<kit::Route *> below;
    for (kit::Route *old : _nested->history())
        if (old != fresh) below.push_back(old);
    for (kit::Route *old : below) _nested->removeRoute(old);
}

void DesktopSettingsContent::syncEscapeEntries() {
    // Escape closes a page opened inside the section before it closes the dialog.
    _escapeEntries.sync(this, _nested);
}

bool DesktopSettingsContent::event(QEvent *e) {
    // The first entries are made once the content sits in its route.
    if (e->type() == QEvent::Show) syncEscapeEntries();
    return QWidget::event(e);
}

void DesktopSettingsContent::changeEvent(QEvent *e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    // Another language: the menu and the shown section are built again in it, the section's list
    // where the user had scrolled it.
    QWidget *page = _nested->top() ? _nested->top()->widget() : nullptr;
    // Comes before the test below, so the menu is translated even when the page takes care of
    // itself.
    buildMenu();
    // A section that writes itself anew in the new language, where it stands, stays.
    if (page && page->property("followsLanguage").toBool()) return;
    // Read while the old page still exists, since select() removes it. A position of 0 needs no
    // restoring, as a new list starts at the top.
    const int scrolled = settingsListPosition(page);
    const QString shown = _section;
    _section.clear();
    select(shown);
    if (kit::Route *top = _nested->top(); top && top->widget() && scrolled > 0)
        keepSettingsListAt(top->widget(), scrolled);
}

// The environment is captured by value, so the builder has its own copy and does not depend on
// this call's argument.
Completer<QVariant> showDesktopSettingsDialog(QWidget *context, SettingsEnvironment env) {
    return kit::showDesktopPropertiesDialog(
            context, [env](QWidget *parent) -> QWidget * { return new DesktopSettingsContent(env, parent); }, false,
            QSizeF(900, 680), QMargins(24, 24, 24, 24));
}

} // namespace vel::settings
