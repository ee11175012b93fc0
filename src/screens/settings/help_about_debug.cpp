/*
 * Builds the settings pages for help, program information and debugging as widget trees, each put
 * together in its constructor inside a SettingsScreenFrame. The help page owns a cubit: the
 * constructor fills its hooks with paths, addresses and callbacks, a click on a row starts one of
 * the cubit's tasks, and the cubit's state comes back to enable or disable rows. The about page
 * formats the version and turns link names into addresses. The debug pages are assembled from
 * local card and tile helpers, and the inspector switch sends an event to the bloc and takes its
 * position from the bloc's state.
 */
#include "screens/settings/help_about_debug.h"

#include "core/async/async.h"
#include "core/theme/qt_theme.h"
#include "core/utils/constants/constants.h"
#include "core/utils/logger/log_files.h"
#include "domain/bloc/main/main_bloc.h"
#include "domain/cubit/settings/help_settings_cubit.h"
#include "platform/support_mail/support_mail_composer.h"
#include "screens/home/app_scope.h"
#include "screens/settings/desktop_settings_dialog.h"
#include "screens/settings/settings_controls.h"
#include "screens/training/training_frame.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/base/base_launch_url.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QCoreApplication>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace vel::settings {

namespace {

// The path has to bring its own leading slash, as "/contacts" does, because nothing is put between
// host and path. QUrl::host() leaves out scheme and port, so the result is https without a port,
// whatever the policy's address says.
QString makerSitePage(const QString &path) {
    // The maker's Russian site, whose host is configuration like the legal pages' hosts.
    const QUrl legal(getPrivacyPolicyUrl(QStringLiteral("ru")));
    // QUrl finds no host in an empty string, nor in a bare name without a scheme, which it reads
    // as a path. The empty result then travels through the hooks as an empty address instead of a
    // string made of scheme and path alone.
    if (legal.host().isEmpty()) return {};
    return QStringLiteral("https://") + legal.host() + path;
}

// Makes a button whose icon and title are child widgets in a layout, since a QPushButton's own
// text cannot wrap. The object name is more than decoration: HelpScreen::row() finds the button by
// it.
QPushButton *helpRow(const QString &name, const QString &icon, const QString &title, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    // QPushButton works out its size hint from its own text and icon, both unset here, and not
    // from the layout inside, so the row's least height is given by hand.
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; border-radius: 6px; }"
                                    "QPushButton:hover { background: %1; }")
                             .arg(css(kit::withOpacity(kit::textColor(), 0.05))));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    row->addWidget(new SettingsIcon(icon, QSize(24, 24), AppColorRole::iconPrimaryOrange500, b), 0, Qt::AlignTop);
    auto *label = new QLabel(title, b);
    label->setFont(kit::kitFont(16));
    label->setWordWrap(true);
    // The label covers most of the button. Taking no mouse events, it lets the press, the hover
    // colour and the hand cursor belong to the button beneath it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    row->addWidget(label, 1);
    return b;
}

} // namespace

QString appVersionText(const QString &version, const QString &build) {
    return QStringLiteral("v. ") + version + QStringLiteral(" (") + build + QLatin1Char(')');
}

// Splits at the first "+". For "1.0.1+18" without a separate number, plus is 5, the version is
// "1.0.1", the build is "18" and the text is "v. 1.0.1 (18)"; with buildNumber "20" it is "v.
// 1.0.1 (20)". The part after the "+" is dropped from the version in both cases.
QString appVersionTextOf(const QString &applicationVersion, const QString &buildNumber) {
    const qsizetype plus = applicationVersion.indexOf(QLatin1Char('+'));
    const QString version = plus < 0 ? applicationVersion : applicationVersion.left(plus);
    QString build = buildNumber;
    if (build.isEmpty() && plus >= 0) build = applicationVersion.mid(plus + 1);
    // Reached with an empty build when there is no "+", or nothing after it, and no separate
    // number: both "1.0.1" and "1.0.1+" end as "v. 1.0.1 (0)", so the brackets are not left empty.
    if (build.isEmpty()) build = QStringLiteral("0");
    return appVersionText(version, build);
}

// The build number is looked up as a property named "buildNumber" on the application object. When
// there is no application object yet, or the property was not set, the variant is invalid and an
// empty string goes on, which makes appVersionTextOf() fall back to the part after the "+".
QString currentAppVersionText() {
    const QVariant build = QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber")
                                                        : QVariant();
    return appVersionTextOf(QCoreApplication::applicationVersion(), build.isValid() ? build.toString() : QString());
}

// ---- help -----------------------------------------------------------------------------------

HelpScreen::HelpScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HelpScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *frame = new SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_help")), isSection, this);
    column->addWidget(frame);
    AppScope *scope = env.scope;
    // The hooks are kept by the cubit and can be called from tasks that wait, so they hold the
    // screen through a QPointer. It turns null when the screen is destroyed, and each callback
    // that uses the screen tests it first; a raw this would dangle there.
    QPointer<HelpScreen> self(this);
    HelpSettingsCubit::Hooks h;
    h.logRoot = logRootPath();
    h.exportBase = SupportMailComposer::defaultArchiveRoot();
    h.supportEmail = scope ? scope->supportEmail : QString();
    h.helpCenterUrl = makerSitePage(QStringLiteral("/obuchenie"));
    h.contactsUrl = makerSitePage(QStringLiteral("/contacts"));
    h.appVersion = currentAppVersionText();
    // A page that cannot be opened (no address configured, no browser) shows the no-internet
    // dialog, as every page of ours does.
    h.openUrl = [self](const QString &url) {
        if (self) kit::baseLaunchUrl(self, url);
    };
    // Without a scope these three hooks stay as the Hooks type leaves them, the support address is
    // empty and the cubit gets no user, but the page is still built with its rows.
    if (scope) {
        h.openMailto = scope->openMailto;
        h.composeMail = scope->composeSupportMail;
        h.saveFileAs = scope->saveFileAs;
    }
    // Gives the cubit a way to ask whether the screen still exists without knowing about widgets,
    // for instance after a wait.
    h.mounted = [self] { return !self.isNull(); };
    h.showError = [self](const QString &message) {
        if (self) kit::CustomOverlaySnackbar::showError(self, message);
    };
    // Asks whether the logs should be saved to a file instead and answers true only for the
    // primary button. Cancelling or closing the dialog in another way leaves the flag false, and
    // so does a screen that is already gone, for which no dialog is shown.
    h.offerDownloadInstead = [self]() -> QCoro::Task<bool> {
        if (!self) co_return false;
        // The flag is shared because two parties hold it: the button's callback, copied into the
        // dialog's options, writes it, and this coroutine reads it after the wait.
        auto save = std::make_shared<bool>(false);
        kit::ErrorDialogOptions o;
        o.buttonPrimaryText = kit::loc(QStringLiteral("settings_download_logs"));
        // The navigator is found before the dialog opens and held weakly, so the tap can close the
        // dialog without going through the screen, and does nothing more if the navigator has
        // gone.
        QPointer<kit::Navigator> root(kit::Navigator::rootOf(self));
        // The flag is set before pop(), because closing the dialog is what ends the wait below; in
        // the opposite order the coroutine could read false after a tap on the button.
        o.onButtonPrimaryTap = [save, root] {
            *save = true;
            if (root) root->pop();
        };
        Completer<QVariant> closed = kit::showErrorDialog(self, kit::loc(QStringLiteral("kit_cancel")),
                                                          kit::loc(QStringLiteral("settings_mail_attach_failed")),
                                                          kit::loc(QStringLiteral("settings_report_problem")), o);
        // The value the dialog closes with is ignored; the answer is in the flag. Nothing after
        // this wait touches the screen, which may have been destroyed while the dialog was open.
        co_await closed;
        co_return *save;
    };
    // The hooks must be complete by now, since they are handed over in the constructor call. The
    // click handlers below capture the raw pointer: the screen owns the cubit and is also the
    // context object of the connections, so they end with it.
    _cubit = std::make_unique<HelpSettingsCubit>(scope ? scope->user : nullptr, h);
    HelpSettingsCubit *cubit = _cubit.get();
    QVBoxLayout *body = frame->body();
    auto *center = helpRow(QStringLiteral("HelpCenterRow"), QStringLiteral("assets/icons/book.svg"),
                           kit::loc(QStringLiteral("settings_help_center")), this);
    // A click handler cannot wait for a coroutine, so the task is passed to async::detach together
    // with a name for it. The other rows do the same with their own task.
    connect(center, &QPushButton::clicked, this, [cubit] { async::detach(cubit->openHelpCenter(), QStringLiteral("Help centre")); });
    body->addWidget(center);
    auto *support = helpRow(QStringLiteral("HelpSupportRow"), QStringLiteral("assets/icons/headset.svg"),
                            kit::loc(QStringLiteral("settings_support_service")), this);
    connect(support, &QPushButton::clicked, this, [cubit] { async::detach(cubit->openHelpDesc(), QStringLiteral("Support")); });
    body->addWidget(support);
    auto *report = helpRow(QStringLiteral("HelpReportRow"), QStringLiteral("assets/icons/envelope.svg"),
                           kit::loc(QStringLiteral("settings_report_problem")), this);
    connect(report, &QPushButton::clicked, this, [cubit] { async::detach(cubit->reportProblem(), QStringLiteral("Report a problem")); });
    body->addWidget(report);
    auto *download = helpRow(QStringLiteral("HelpDownloadRow"), QStringLiteral("assets/icons/download.svg"),
                             kit::loc(QStringLiteral("settings_download_logs")), this);
    connect(download, &QPushButton::clicked, this, [cubit] { async::detach(cubit->downloadLogs(), QStringLiteral("Download logs")); });
    body->addWidget(download);
    // "Send logs" needs the system share sheet, which this platform does not have.
    body->addStretch(1);
    // Reporting a problem and downloading the logs both stay disabled while the cubit is loading,
    // so a second click cannot start either of them during that time. The help centre and support
    // rows do not depend on isLoading and stay usable.
    kit::rebuildOnState<HelpSettingsState>(*cubit, this, [report, download](const HelpSettingsState &s) {
        report->setEnabled(!s.isLoading);
        download->setEnabled(!s.isLoading);
    });
}

// Defined here and not in the header, because the header only forward-declares HelpSettingsCubit
// and unique_ptr needs the full type to delete it. close() is called in the body, while the cubit
// still exists; the member itself is freed after the body ends.
HelpScreen::~HelpScreen() {
    if (_cubit) async::detach(_cubit->close(), QStringLiteral("Help holder close"));
}

// Searches all descendants by object name, such as "HelpReportRow", and gives null when no button
// has that name.
QAbstractButton *HelpScreen::row(const QString &name) const { return findChild<QAbstractButton *>(name); }

// ---- about ----------------------------------------------------------------------------------

AboutAppScreen::AboutAppScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AboutAppScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *frame = new SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_about")), isSection, this);
    column->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setSpacing(12);
    body->addSpacing(16);
    auto *logo = new kit::SvgIcon(QStringLiteral("assets/icons/logo.svg"), QSize(60, 60), this);
    logo->setObjectName(QStringLiteral("AboutLogo"));
    body->addWidget(logo, 0, Qt::AlignHCenter);
    // The text logo: the program's name drawn as a picture, in the palette's colour for it.
    auto *name = new kit::SvgIcon(QStringLiteral("assets/icons/text_logo.svg"), QSize(100, 22), this);
    name->setObjectName(QStringLiteral("AboutName"));
    // The name is a picture without text, so assistive tools need it spelled out here.
    name->setAccessibleName(QStringLiteral("Velora"));
    name->setTintRole(AppColorRole::aboutAppScreenIcon);
    body->addWidget(name, 0, Qt::AlignHCenter);
    // The text is taken once, when the page is made; a build number set on the application later
    // does not reach a page that is already open.
    _version = new QLabel(currentAppVersionText(), this);
    _version->setObjectName(QStringLiteral("AboutVersion"));
    _version->setAlignment(Qt::AlignCenter);
    _version->setFont(kit::kitFont(20, 700));
    _version->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::foregroundText, kit::textColor()))));
    body->addWidget(_version);
    // The translated sentence has to contain %1, where the current year goes. It is read once, so
    // a page left open over New Year keeps the old year until it is made again.
    auto *rights = new QLabel(kit::loc(QStringLiteral("settings_rights")).arg(QDate::currentDate().year()), this);
    rights->setObjectName(QStringLiteral("AboutRights"));
    rights->setAlignment(Qt::AlignCenter);
    rights->setWordWrap(true);
    rights->setFont(kit::kitFont(14));
    rights->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    body->addWidget(rights);
    body->addSpacing(12);
    // Upper case is applied to the translated text, so the translations can be kept in ordinary
    // case.
    auto *attention = new QLabel(kit::loc(QStringLiteral("settings_attention")).toUpper(), this);
    attention->setFont(kit::kitFont(14, 600));
    attention->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    body->addWidget(attention);
    auto *warning = new QLabel(kit::loc(QStringLiteral("settings_legal_warning")), this);
    warning->setWordWrap(true);
    warning->setFont(kit::kitFont(13));
    warning->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    body->addWidget(warning);
    // These are written into the link markup itself, because a colour in the label's style sheet
    // does not reach the anchors of rich text. The second argument is the colour to use when the
    // theme has none for the role.
    const QString orange = css(kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()));
    const QString grey = css(kit::role(AppColorRole::textGrey500, kit::hintColor()));
    auto *links = new QLabel(this);
    links->setObjectName(QStringLiteral("AboutLinks"));
    links->setAlignment(Qt::AlignCenter);
    links->setFont(kit::kitFont(13));
    links->setTextFormat(Qt::RichText);
    // The href values are plain names, not addresses; the handler below turns them into addresses.
    // %1 serves both links, %3 is the grey of the word between them. The texts are escaped so that
    // a "&" or "<" in a translation shows as written, and the single arg() call fills all places
    // in one pass, so a percent mark inside a translation is not taken for a place.
    links->setText(QStringLiteral("<a href=\"terms\" style=\"color:%1; text-decoration:none\">%2</a>"
                                  "<span style=\"color:%3\">%4</span>"
                                  "<a href=\"privacy\" style=\"color:%1; text-decoration:none\">%5</a>")
                           .arg(orange, kit::loc(QStringLiteral("settings_terms_of_use")).toHtmlEscaped(), grey,
                                kit::loc(QStringLiteral("settings_and")).toHtmlEscaped(),
                                kit::loc(QStringLiteral("settings_privacy_policy")).toHtmlEscaped()));
    links->setCursor(Qt::PointingHandCursor);
    // QLabel reports the clicked href here, as it does not open links by itself unless told to.
    // The language is read at the click, not when the page was made. Any name other than "terms"
    // leads to the privacy policy, so a third link would need its own branch.
    connect(links, &QLabel::linkActivated, this, [this](const QString &which) {
        const QString lang = kit::language();
        kit::baseLaunchUrl(this, which == QLatin1String("terms") ? getTermsOfUseUrl(lang) : getPrivacyPolicyUrl(lang));
    });
    body->addWidget(links);
    body->addStretch(1);
}

// ---- debug ----------------------------------------------------------------------------------

namespace {

// The transparent background lets the card or tile behind show through. Grey is meant for the
// quieter texts, such as descriptions and example labels.
QLabel *debugText(const QString &t, double size, int weight, QWidget *parent, bool grey = false) {
    auto *l = new QLabel(t, parent);
    l->setWordWrap(true);
    l->setFont(kit::kitFont(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(css(grey ? kit::role(AppColorRole::textGrey500, kit::hintColor()) : kit::textColor())));
    return l;
}

// A titled card: the title, its description, then the content with 12 between neighbours.
QWidget *debugCard(const QString &title, const QString &description, const QList<QWidget *> &content,
                   QWidget *parent, QLayout *contentLayout = nullptr) {
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("DebugSection"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name limits the background and the rounding to the card itself. A
    // style sheet without a selector would pass them on to the widgets inside.
    card->setStyleSheet(QStringLiteral("#DebugSection { background: %1; border-radius: 10px; }")
                                .arg(css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    column->addWidget(debugText(title, 16, 600, card));
    column->addWidget(debugText(description, 13, 400, card, true));
    // A card with nothing but a title and description, like the first card of each debug page,
    // gets no extra gap at its bottom.
    if (!content.isEmpty() || contentLayout) column->addSpacing(8);
    auto *list = new QVBoxLayout();
    list->setSpacing(12);
    // The widgets may arrive with another parent or with none. Once the list joins the column, the
    // card becomes their parent and deletes them with itself, so callers must not delete them.
    for (QWidget *w : content) list->addWidget(w);
    if (contentLayout) list->addLayout(contentLayout);
    column->addLayout(list);
    return card;
}

// The framed panel around one tile: its title above its description, the control at the end.
QWidget *debugTile(const QString &title, const QString &description, QWidget *control, QWidget *parent) {
    auto *tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("DebugTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    // Here too the selector keeps the border off the children; otherwise both labels and the
    // control could get a frame of their own.
    tile->setStyleSheet(QStringLiteral("#DebugTile { background: transparent; border: 1px solid %1; "
                                       "border-radius: 8px; }")
                                .arg(css(kit::role(AppColorRole::surfaceBorder,
                                                   kit::withOpacity(kit::textColor(), 0.15)))));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *texts = new QVBoxLayout();
    texts->setSpacing(2);
    auto *name = debugText(title, 16, 400, tile);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *about = debugText(description, 13, 400, tile, true);
    about->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    texts->addWidget(about);
    row->addLayout(texts, 1);
    // The control is optional: with null the tile holds its texts alone. A control made without a
    // parent becomes the tile's child here.
    if (control) row->addWidget(control, 0, Qt::AlignVCenter);
    return tile;
}

} // namespace

DebugScreen::DebugScreen(const SettingsEnvironment &env, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DebugScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *frame = new SettingsScreenFrame(QStringLiteral("Debug Center"), true, this);
    column->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setSpacing(16);
    body->addWidget(debugCard(QStringLiteral("Debug Center"),
                              QStringLiteral("Экран для служебных переключателей, быстрых утилит и переходов на "
                                             "демонстрационные страницы компонентов."),
                              {}, this));

    DebugBloc *debug = env.scope ? env.scope->debug : nullptr;
    // Without a debug bloc the switch starts off, and turning it sends no event, but the page
    // still opens.
    auto *sw = new kit::BaseSwitch(debug && debug->showInspector());
    sw->setObjectName(QStringLiteral("DebugInspectorSwitch"));
    sw->setFixedSize(44, 26);
    sw->onChanged = [debug](bool v) {
        if (debug) debug->add(OnChangeInspectorEvent{v});
    };
    // The switch follows the bloc, so a change of the inspector made elsewhere shows here too.
    // std::get throws std::bad_variant_access when the state holds another alternative than
    // InitialDebugState, so a new kind of state that can reach this point has to be handled here
    // first.
    if (debug) kit::rebuildOnState<DebugState>(*debug, sw, [sw](const DebugState &s) {
            sw->setValue(std::get<InitialDebugState>(s).showInspector);
        });
    // These few words are chosen in the code and not through kit::loc: Russian and Portuguese have
    // their own, every other language gets the English one. The choice is made once, when the page
    // is built.
    const QString inspector = kit::language() == QLatin1String("ru")   ? QStringLiteral("Инспектор")
                              : kit::language() == QLatin1String("pt") ? QStringLiteral("Inspetor")
                                                                       : QStringLiteral("Inspector");
    body->addWidget(debugCard(
            QStringLiteral("Инструменты"), QStringLiteral("Быстрые переключатели и утилиты для локальной проверки приложения."),
            {debugTile(inspector, QStringLiteral("Включает инспектор поверх интерфейса."), sw, this)}, this));

    // A navigation tile: its texts and a chevron at the end; the whole tile opens the page.
    auto *demo = new QPushButton(this);
    demo->setObjectName(QStringLiteral("DebugInlineButtonRow"));
    demo->setAccessibleName(QStringLiteral("BaseInlineButton"));
    demo->setCursor(Qt::PointingHandCursor);
    demo->setFlat(true);
    demo->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    {
        auto *inside = new QVBoxLayout(demo);
        inside->setContentsMargins(0, 0, 0, 0);
        auto *chevron = new QLabel(demo);
        chevron->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/chevron_right.svg"), QSize(20, 20),
                                           kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2.0));
        QWidget *tile = debugTile(QStringLiteral("BaseInlineButton"),
                                  QStringLiteral("Все варианты кнопки и ее визуальные состояния."), chevron, demo);
        // The attribute covers the tile and its children, so a click on the title, the description
        // or the chevron reaches the button.
        tile->setAttribute(Qt::WA_TransparentForMouseEvents);
        inside->addWidget(tile);
        // The button's own size hint knows nothing of the tile inside, so its least height is
        // taken from the tile's hint. This has to come after the tile has its texts and chevron,
        // as they make up that height.
        demo->setMinimumHeight(tile->sizeHint().height());
    }
    // The navigator is looked up at the click, when the screen already stands in its place in the
    // widget tree. If there is none above it, the click does nothing.
    connect(demo, &QPushButton::clicked, this, [this] {
        if (kit::Navigator *n = kit::Navigator::of(this)) n->pushNamed(settings_routes::debugInlineButton);
    });
    body->addWidget(debugCard(QStringLiteral("Компоненты"),
                              QStringLiteral("Отдельные экраны для визуальной проверки UI-компонентов."), {demo}, this));
    body->addStretch(1);
}

DebugBaseInlineButton::DebugBaseInlineButton(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DebugBaseInlineButton"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto *frame = new SettingsScreenFrame(QStringLiteral("BaseInlineButton"), false, this);
    column->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setSpacing(16);
    body->addWidget(debugCard(QStringLiteral("Примеры BaseInlineButton"),
                              QStringLiteral("Экран показывает все доступные варианты компонента и помогает быстро "
                                             "проверить визуальные состояния."),
                              {}, this));

    const QString add = QStringLiteral("assets/icons/add.svg");
    // Each example: its label above a framed panel 150 wide holding the button; they wrap.
    auto example = [this](const QString &label, QWidget *button) {
        auto *item = new QWidget(this);
        item->setObjectName(QStringLiteral("DebugExample"));
        auto *col = new QVBoxLayout(item);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(6);
        col->addWidget(debugText(label, 13, 500, item, true));
        auto *panel = new QWidget(item);
        panel->setObjectName(QStringLiteral("DebugExamplePanel"));
        panel->setAttribute(Qt::WA_StyledBackground);
        // With margins of 12 on both sides, 150 leaves at most 126 for the button, so a longer
        // example text needs a wider panel.
        panel->setFixedWidth(150);
        panel->setStyleSheet(QStringLiteral("#DebugExamplePanel { border: 1px solid %1; border-radius: 8px; }")
                                     .arg(css(kit::role(AppColorRole::surfaceBorder,
                                                        kit::withOpacity(kit::textColor(), 0.15)))));
        auto *inner = new QHBoxLayout(panel);
        inner->setContentsMargins(12, 12, 12, 12);
        // The button comes from a factory call without a parent; from here on the panel owns it.
        button->setParent(panel);
        // Left alignment keeps the button at its natural width instead of stretching it over the
        // panel.
        inner->addWidget(button, 0, Qt::AlignLeft);
        inner->addStretch(1);
        col->addWidget(panel);
        return item;
    };
    auto *examplesHolder = new QWidget(this);
    QLayout *flow = training::makeFlowLayout(examplesHolder, 12, 12);
    flow->addWidget(example(QStringLiteral("Text"), kit::BaseInlineButton::text(QStringLiteral("Открыть"))));
    flow->addWidget(example(QStringLiteral("Icon"), kit::BaseInlineButton::icon(add)));
    flow->addWidget(example(QStringLiteral("Leading"), kit::BaseInlineButton::leading(add, QStringLiteral("Добавить"))));
    flow->addWidget(
            example(QStringLiteral("Trailing"), kit::BaseInlineButton::trailing(add, QStringLiteral("Подробнее"))));
    body->addWidget(debugCard(QStringLiteral("Варианты контента"),
                              QStringLiteral("Все доступные фабрики: текст, иконка, иконка слева и иконка справа."),
                              {examplesHolder}, this));

    // Each pair becomes one row below, in this order, and the array takes its size from the list,
    // so another state needs just another pair. The labels must stay within Latin-1, as that is
    // how they are converted.
    const std::pair<const char *, kit::ButtonVisualState> states[] = {
            {"Default", kit::ButtonVisualState::defaultState},
            {"Hovered", kit::ButtonVisualState::hovered},
            {"Pressed", kit::ButtonVisualState::pressed},
            {"Disabled", kit::ButtonVisualState::disabled}};
    QList<QWidget *> rows;
    for (const auto &[label, state] : states) {
        auto *line = new QWidget(this);
        line->setObjectName(QStringLiteral("DebugStateRow"));
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *l = debugText(QString::fromLatin1(label), 13, 500, line, true);
        // Wrapping, which debugText() turns on, goes off again and the width is fixed at 72, so
        // the buttons of all rows start at the same place however long the state's name is.
        l->setWordWrap(false);
        l->setFixedWidth(72);
        row->addWidget(l);
        auto *a = kit::BaseInlineButton::text(QStringLiteral("Открыть"));
        // The look is forced, not reached by hovering or pressing, which is what lets all the
        // states stand side by side.
        a->setVisualState(state);
        auto *b = kit::BaseInlineButton::leading(add, QStringLiteral("Создать"));
        b->setVisualState(state);
        row->addWidget(a);
        row->addWidget(b);
        row->addStretch(1);
        rows << line;
    }
    body->addWidget(debugCard(QStringLiteral("Визуальные состояния"),
                              QStringLiteral("Сравнение default, hovered, pressed и disabled состояний."), rows, this));
    body->addStretch(1);
}

} // namespace vel::settings
