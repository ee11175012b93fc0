/*
 * Builds the pages around signing in: the onboarding page, the wait for the first download, the
 * locked-keyring notice and the returning user's greeting. The onboarding page drives the flow
 * through AuthBloc: a created account is verified, a verified one goes to afterSignIn, and that
 * coroutine stores settings, adds ProcessAllEvent and replaces the page stack. A new account lands
 * on the home, an existing one on ConfigureDbScreen, which listens to the same bloc and opens the
 * home once the processing ends, in success or failure. The keyring and greeting pages know
 * nothing of the bloc; they hand the user's answer to a callback from their creator.
 */
#include "screens/auth/start_screens.h"

#include "core/theme/qt_theme.h"
#include "core/async/async.h"
#include "core/l10n/language_helper.h"
#include "core/utils/constants/constants.h"
#include "domain/cubit/onboarding/onboarding_cubit.h"
#include "data/services/feedback_service/feedback_service.h"
#include "data/services/settings_service/settings_service.h"
#include "domain/bloc/auth/auth_bloc.h"
#include "domain/cubit/language/language_cubit.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_launch_url.h"
#include "screens/home/start_routes.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vel {

namespace {

// A dot of the page indicator: wide and orange for the current page. A screen reader reads it as
// "Page 2 of 3", selected on the current page.
class IndicatorDot : public QAbstractButton {
public:
    // Starts in the idle look. OnboardingScreen marks the current dot with its first setPage call,
    // once the whole row exists.
    IndicatorDot(int index, int count, QWidget *parent) : QAbstractButton(parent), _index(index), _count(count) {
        setCursor(Qt::PointingHandCursor);
        setFixedSize(7, 7);
        name();
        kit::a11y::setSelected(this, false);
    }
    // The dot's fixed size changes, so the row lays itself out again. With one of three dots
    // current, the widths and two gaps of 6 add up to 24 + 7 + 7 + 12 = 50 whichever dot it is, so
    // the group keeps its width and stays centred.
    void setCurrent(bool current) {
        _current = current;
        setFixedSize(current ? 24 : 7, 7);
        kit::a11y::setSelected(this, current);
        update();
    }
    bool current() const { return _current; }

protected:
    void changeEvent(QEvent *e) override {
        QAbstractButton::changeEvent(e);
        if (e->type() == QEvent::LanguageChange) name();
    }
    // Fills the translated pattern by named placeholders, so a language may put the two numbers in
    // either order. The index counts from 0 and the spoken number from 1: index 1 of 3 reads as
    // page 2, total 3. Runs again on a language change, since the finished text is stored in the
    // widget.
    void name() {
        setAccessibleName(kit::loc(QStringLiteral("a11y_page_of"))
                                  .replace(QStringLiteral("{page}"), QString::number(_index + 1))
                                  .replace(QStringLiteral("{total}"), QString::number(_count)));
    }

    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The radius is half the height of 7, which makes the idle 7 x 7 dot a circle and the
        // current 24 x 7 one a pill. Colours are looked up at each paint, so a repaint is enough
        // to follow a new look.
        path.addRoundedRect(QRectF(rect()), 3.5, 3.5);
        p.fillPath(path,
                   _current ? kit::role(AppColorRole::backgroundOrange500, kit::primaryColor())
                            : kit::role(AppColorRole::onboardingPageIndicatorInactive, kit::hintColor()));
    }

private:
    int _index, _count;
    bool _current = false;
};

// An outlined button of the onboarding page (the e-mail entry, the provider tiles).
QPushButton *outlined(const QString &label, QWidget *parent, int height) {
    auto *b = new QPushButton(label, parent);
    b->setFixedHeight(height);
    b->setCursor(Qt::PointingHandCursor);
    auth::setFace(b, kit::kitFont(16, 500));
    // The style sheet holds the colours as finished text and cannot follow a new look by itself.
    // The same lambda therefore makes the first sheet and is registered to build it again after
    // each look change.
    auto paint = [b] {
        auth::setSheet(b,
                       QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid %2; "
                                      "border-radius: 6px; } QPushButton:hover { background: %3; }")
                               .arg(css(kit::textColor()),
                                    css(kit::role(AppColorRole::controlOutline, kit::hintColor())),
                                    css(kit::withOpacity(kit::role(AppColorRole::surfaceBackground), 0.6))));
    };
    paint();
    kit::onLookChange(b, paint);
    return b;
}

// A one-colour logo in the text colour, tinted again in a new look (a logo may share its colour
// with no other text of the look, so no colour map can tell what it was).
void setTextColoredIcon(QPushButton *b, const QString &icon, int size) {
    // The pixmap is drawn in one fixed colour, so a new look needs a new pixmap. The lambda
    // outlives this call, which is why the icon path and size are captured by value.
    auto tint = [b, icon, size] { b->setIcon(QIcon(kit::iconPixmap(icon, QSize(size, size), kit::textColor(), 2.0))); };
    tint();
    b->setIconSize(QSize(size, size));
    kit::onLookChange(b, tint);
}

// Runs the steps between a verified sign-in and the next page. The onboarding page may be
// destroyed while a step is awaited, so it is held by QPointer and checked after the awaits; a
// gone page ends the sequence without navigating. The bloc is a plain pointer, touched only after
// the last of these checks. A new step that suspends needs its own check behind it.
QCoro::Task<> afterSignIn(QPointer<OnboardingScreen> screen, AuthBloc *bloc, bool isNewUser) {
    AppScope *scope = AppScope::current();
    if (scope && scope->feedback) {
        // Stored for both kinds of account: an existing one writes false here, rather than leaving
        // an earlier value in place.
        auto stored = scope->feedback->setEligibleNewUser(isNewUser);
        co_await std::move(stored);
    }
    if (!screen) co_return;
    if (isNewUser && scope && scope->settings) {
        // Awaited before the stack is replaced further down, so the update has run its course by
        // the time a new account's home is made.
        auto hide = scope->settings->updateParameter(SettingsArgument::navShowOverdue, qint64(0), false);
        co_await std::move(hide);
    }
    if (!screen) co_return;
    // An existing account brings its interface language along.
    if (!isNewUser && scope && scope->language) {
        // Awaited ahead of the navigation, so the configuring page is made after the language step
        // has ended.
        auto language = scope->language->initialize();
        co_await std::move(language);
        if (!screen) co_return;
    }
    // Starts the work whose SuccessProcessAllState lets ConfigureDbScreen leave; that page sends
    // no event of its own. Nothing suspends between the last check of the screen and the
    // navigation below, so the pointer is still good there.
    bloc->add(ProcessAllEvent{});
    kit::Navigator *nav = kit::Navigator::of(screen);
    // A new account starts working at once while its first download runs; an existing one waits
    // on the configuring page until its data is here.
    replaceWholeStack(nav, isNewUser ? makeStartRoute(routes::home, false) : makeStartRoute(routes::configureDb));
}

} // namespace

// ---- onboarding -------------------------------------------------------------------------------

OnboardingScreen::OnboardingScreen(AuthBloc &bloc, QWidget *parent)
    : AuthPage(parent, false), _bloc(bloc),
      _pages(std::make_unique<OnBoardingCubit>(QList<PageViewModel>{
              {kit::loc(QStringLiteral("onboarding_title_1")), kit::loc(QStringLiteral("onboarding_text_1")),
               QStringLiteral("assets/animations/time-management.json")},
              {kit::loc(QStringLiteral("onboarding_title_2")), kit::loc(QStringLiteral("onboarding_text_2")),
               QStringLiteral("assets/animations/kanban.json")},
              {kit::loc(QStringLiteral("onboarding_title_3")), kit::loc(QStringLiteral("onboarding_text_3")),
               QStringLiteral("assets/animations/timeline.json")}})) {
    setObjectName(QStringLiteral("OnboardingScreen"));
    column()->addWidget(auth::makeProductHeader(this));
    column()->addStretch(1);
    auto *art = new kit::RotatingDotsLoader(120, 18, kit::primaryColor(), 6000, this);
    column()->addWidget(art, 0, Qt::AlignHCenter);
    column()->addSpacing(16);
    // Title and text stay empty here; setPage(0) near the end of the constructor fills them.
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("OnboardingTitle"));
    _title->setAlignment(Qt::AlignCenter);
    _title->setWordWrap(true);
    auth::setFace(_title, kit::kitFont(24, 600));
    auth::setSheet(_title, QStringLiteral("color: %1;").arg(css(kit::textColor())));
    column()->addWidget(_title);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("OnboardingText"));
    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    auth::setFace(_text, kit::kitFont(16, 400));
    _text->setMinimumHeight(66);
    // Takes the place of the centring set above. The text hangs from the top of its 66-pixel
    // minimum, so texts of different length start at the same height and, while they fit, paging
    // does not shift what lies below.
    _text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auth::setSheet(_text, QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    column()->addWidget(_text);
    column()->addStretch(1);
    auto *dots = new QWidget(this);
    auto *dotRow = new QHBoxLayout(dots);
    dotRow->setContentsMargins(0, 0, 0, 0);
    dotRow->setSpacing(6);
    dotRow->addStretch(1);
    // The count must match the three pages given to the cubit and the numbered title and text
    // keys. Dots are stored in page order, because setPage finds the current one by its position
    // in the list.
    for (int i = 0; i < 3; ++i) {
        auto *d = new IndicatorDot(i, 3, dots);
        d->setObjectName(QStringLiteral("OnboardingDot%1").arg(i));
        dotRow->addWidget(d);
        connect(d, &QAbstractButton::clicked, this, [this, i] { setPage(i); });
        _dots.push_back(d);
    }
    dotRow->addStretch(1);
    column()->addWidget(dots);
    column()->addSpacing(8);
    auto *email = outlined(kit::loc(QStringLiteral("onboarding_email_button")), this, 44);
    email->setObjectName(QStringLiteral("OnboardingEmail"));
    setTextColoredIcon(email, QStringLiteral("assets/icons/message.svg"), 20);
    _email = email;
    column()->addWidget(email);
    connect(email, &QPushButton::clicked, this, [this] {
        // The e-mail page is pushed on top and does not replace this one: the state listener set
        // up below has to stay alive to carry a sign-in made there to the next step.
        if (auto *nav = kit::Navigator::of(this)) nav->push(makeStartRoute(routes::email));
    });
    auto *tiles = new QWidget(this);
    auto *tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(12);
    // A provider's tile: its 24 x 24 logo in the outlined box, its name for the tool tip and for
    // assistive tools.
    auto tile = [tiles](const QString &name, const QString &logo, const char *objectName) {
        auto *t = outlined(QString(), tiles, 42);
        t->setObjectName(QString::fromLatin1(objectName));
        setTextColoredIcon(t, logo, 24);
        t->setToolTip(name);
        t->setAccessibleName(name);
        return t;
    };
    // The name is chosen by interface language and not through a translation key, so changeEvent
    // has to make the same choice again. The button is kept in a member for that purpose.
    auto *yandex = tile(kit::language() == QStringLiteral("ru") ? QStringLiteral("Яндекс") : QStringLiteral("Yandex"),
                        QStringLiteral("assets/icons/yandex.svg"), "OnboardingYandex");
    _yandex = yandex;
    // No VK or Mail.ru sign-in exists in this system: their tiles, which could only do nothing or
    // open an empty dialog, are not offered.
    tileRow->addWidget(yandex, 1);
    // Without the identity service's desktop component a Yandex sign-in can never start here:
    // its tile is not offered, and with it the row goes.
    const bool yandexOffered = _bloc.yandexSignInAvailable();
    // The tile is hidden, not left out, so the member stays valid for changeEvent even where the
    // sign-in is not offered. The row is hidden along with it, since an empty row would still take
    // up space in the column.
    yandex->setVisible(yandexOffered);
    tiles->setVisible(yandexOffered);
    connect(yandex, &QPushButton::clicked, this,
            [this] { _bloc.add(AuthWithYandexEvent{LocalizationHelper::getLanguageName()}); });
    column()->addWidget(tiles);
    column()->addSpacing(24);
    auto *consent = new QLabel(this);
    consent->setObjectName(QStringLiteral("OnboardingConsent"));
    consent->setAlignment(Qt::AlignCenter);
    consent->setWordWrap(true);
    auth::setFace(consent, kit::kitFont(12, 400));
    // Must be set before showConsent runs, which writes its text through this member.
    _consent = consent;
    showConsent();
    kit::onLookChange(consent, [this] { showConsent(); });
    // The link targets are the markers "terms" and "privacy" written by showConsent, not
    // addresses. The real one is picked at the click, in the language of that moment; a marker
    // other than "terms" opens the privacy policy.
    connect(consent, &QLabel::linkActivated, this, [this](const QString &which) {
        const QString code = kit::language();
        kit::baseLaunchUrl(this, which == QStringLiteral("terms") ? getTermsOfUseUrl(code) : getPrivacyPolicyUrl(code));
    });
    column()->addWidget(consent);
    // Comes after the labels and dots are made, since setPage writes to all of them.
    setPage(0);

    kit::rebuildOnState<AuthState>(
            _bloc, this, [this](const AuthState &s) { setBusy(std::holds_alternative<AuthInProgressState>(s)); });
    // Listens beneath the e-mail and password pages too: a successful sign-in from any of them
    // becomes the next step here.
    kit::reactToState<AuthState>(_bloc, this, [this](const AuthState &s) {
        if (const auto *e = std::get_if<ErrorAuthState>(&s)) {
            // Only these two codes are told here, under the provider's name. Other failures belong
            // to the pages above: AuthScreen, for one, shows the snack bar for code 34.
            if (e->code == -15015 || e->code == -15000) {
                kit::SnackbarErrorOptions o;
                o.subtitle = e->message;
                kit::CustomOverlaySnackbar::showError(
                        this,
                        kit::language() == QStringLiteral("ru") ? QStringLiteral("Яндекс") : QStringLiteral("Yandex"),
                        o);
            }
        } else if (const auto *created = std::get_if<SuccessCreateUserState>(&s)) {
            // Creating an account does not end the sign-in: the new credentials go straight into a
            // verification, whose success comes back to this listener and takes the branch below.
            // The last argument is true here, while SignInScreen::submit passes false.
            _bloc.add(VerifyUserEvent{created->login.toLower(), created->password, true});
        } else if (const auto *verified = std::get_if<SuccessVerifyUserState>(&s)) {
            // The task is detached and can outlast this page, as it ends by replacing the whole
            // stack. That is why it gets a QPointer and not a plain this.
            auto next = afterSignIn(QPointer<OnboardingScreen>(this), &_bloc, verified->isNewUser);
            async::detach(std::move(next), QStringLiteral("Onboarding next step"));
        }
    });
}

// Defined here, where OnBoardingCubit is a complete type, as unique_ptr needs it to be in order to
// delete the cubit.
OnboardingScreen::~OnboardingScreen() = default;

// Builds the whole consent line as rich text with colours and translations written into it.
// Neither can change afterwards, so it is run again on each look change and each language change.
// The translations are escaped because they stand inside markup, where an ampersand or an angle
// bracket would be read as part of it.
void OnboardingScreen::showConsent() {
    // The places are target, colour and label. The three are passed in one arg call, which
    // replaces them in a single pass: a percent sign with a digit in a translated label is not
    // taken for another place.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2;\">%3</a>");
    const QString orange = kit::role(AppColorRole::textPrimaryOrange500, kit::primaryColor()).name();
    _consent->setText(
            QStringLiteral("<span style=\"color:%1;\">").arg(kit::hintColor().name()) +
            kit::loc(QStringLiteral("onboarding_consent_lead")).toHtmlEscaped() + QStringLiteral(" ") +
            link.arg(QStringLiteral("terms"), orange, kit::loc(QStringLiteral("onboarding_terms")).toHtmlEscaped()) +
            QStringLiteral(" ") + kit::loc(QStringLiteral("onboarding_and")).toHtmlEscaped() + QStringLiteral(" ") +
            link.arg(QStringLiteral("privacy"), orange,
                     kit::loc(QStringLiteral("onboarding_privacy")).toHtmlEscaped()) +
            QStringLiteral("</span>"));
}

void OnboardingScreen::changeEvent(QEvent *e) {
    AuthPage::changeEvent(e);
    if (e->type() != QEvent::LanguageChange) return;
    showConsent();
    // The tile shows the logo alone; its name is for the tool tip and for assistive tools.
    const QString yandex =
            kit::language() == QStringLiteral("ru") ? QStringLiteral("Яндекс") : QStringLiteral("Yandex");
    _yandex->setToolTip(yandex);
    _yandex->setAccessibleName(yandex);
}

int OnboardingScreen::page() const { return _pages->state().index; }

// The cubit holds the index, and it is read back after the change so that labels and dots follow
// what the cubit settled on, not what was asked for. The text keys count from 1: index 1 shows
// onboarding_title_2 and onboarding_text_2 and widens the second dot. The cast relies on the
// constructor filling the list with IndicatorDot objects.
void OnboardingScreen::setPage(int page) {
    _pages->onPageChanged(page);
    const int shown = _pages->state().index;
    _title->setText(kit::loc(QStringLiteral("onboarding_title_%1").arg(shown + 1)));
    _text->setText(kit::loc(QStringLiteral("onboarding_text_%1").arg(shown + 1)));
    for (int i = 0; i < int(_dots.size()); ++i) static_cast<IndicatorDot *>(_dots[i])->setCurrent(i == shown);
}

// ---- first download -----------------------------------------------------------------------------

ConfigureDbText::ConfigureDbText(QWidget *parent)
    : QWidget(parent), _label(new QLabel(this)), _timer(new QTimer(this)) {
    // These keys count from 0, unlike the onboarding ones: the last is kPhrases - 1. The phrases
    // are read once, so raising kPhrases calls for a matching translation key.
    for (int i = 0; i < kPhrases; ++i) _phrases << kit::loc(QStringLiteral("configure_phrase_%1").arg(i));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _label->setObjectName(QStringLiteral("ConfigurePhrase"));
    _label->setAlignment(Qt::AlignCenter);
    auth::setFace(_label, kit::kitFont(16, 400));
    auth::setSheet(_label, QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    layout->addWidget(_label);
    _label->setText(_phrases.value(0));
    _timer->setInterval(1000);
    connect(_timer, &QTimer::timeout, this, &ConfigureDbText::tick);
    // Runs as long as the widget lives; the timer is its child and goes with it.
    _timer->start();
}

QString ConfigureDbText::text() const { return _label->text(); }

// The constructor already shows phrase 0, so the first tick, a second later, shows phrase 1. After
// kPhrases - 1 the remainder brings the index back to 0.
void ConfigureDbText::tick() {
    _index = (_index + 1) % kPhrases;
    _label->setText(_phrases.value(_index));
}

// Sends no event and offers no button, so the processing must have been started by whoever opens
// the page, as afterSignIn does. The bloc is used for the subscription alone and is not kept.
ConfigureDbScreen::ConfigureDbScreen(AuthBloc &bloc, QWidget *parent) : AuthPage(parent, false) {
    setObjectName(QStringLiteral("ConfigureDbScreen"));
    column()->addWidget(auth::makeProductHeader(this));
    column()->addStretch(1);
    auto *title = new QLabel(kit::loc(QStringLiteral("configure_title")), this);
    title->setObjectName(QStringLiteral("ConfigureTitle"));
    title->setAlignment(Qt::AlignCenter);
    auth::setFace(title, kit::kitFont(24, 600));
    auth::setSheet(title, QStringLiteral("color: %1;").arg(css(kit::textColor())));
    column()->addWidget(title);
    _status = new ConfigureDbText(this);
    column()->addWidget(_status);
    column()->addSpacing(24);
    column()->addWidget(new kit::RotatingDotsLoader(64, 10, kit::primaryColor(), 3000, this), 0, Qt::AlignHCenter);
    column()->addStretch(2);
    kit::reactToState<AuthState>(bloc, this, [this](const AuthState &s) {
        const auto *done = std::get_if<SuccessProcessAllState>(&s);
        // A failure around the download (its session, the push registration) ends the wait as a
        // failed download does: this page has nothing else to offer, and would wait for ever.
        const bool failed = std::holds_alternative<ErrorAuthState>(s);
        // Progress and other states pass by without effect. Past this line one of the two holds:
        // on a failure done is null, so failed has to be tested before done->errorText is read.
        if (!done && !failed) return;
        kit::Navigator *nav = kit::Navigator::of(this);
        // Taken before the stack is replaced, because this page is part of that stack and may go
        // with it. The message is shown on the window, which remains, and nothing below uses the
        // page itself.
        QWidget *window = this->window();
        // The home begins with a full sync: it brings what the download did not.
        replaceWholeStack(nav, makeStartRoute(routes::home, true));
        // A failed download still opens the home; only a connection message follows.
        if (failed || done->errorText) {
            kit::SnackbarErrorOptions o;
            // The user gets a general connection text; the error text of the state merely decides
            // whether the message appears.
            o.subtitle = kit::loc(QStringLiteral("connection_error_subtitle"));
            kit::CustomOverlaySnackbar::showError(window, kit::loc(QStringLiteral("connection_error_title")), o);
        }
    });
}

// ---- locked keyring -------------------------------------------------------------------------------

KeyringLockedScreen::KeyringLockedScreen(std::function<void()> onRetry, QWidget *parent) : AuthPage(parent, false) {
    setObjectName(QStringLiteral("KeyringLockedScreen"));
    column()->addWidget(auth::makeProductHeader(this));
    column()->addStretch(1);
    addTitle(kit::loc(QStringLiteral("keyring_locked_title")));
    addExplanation(kit::loc(QStringLiteral("keyring_locked_text")));
    _retry = auth::makePrimaryButton(kit::loc(QStringLiteral("keyring_locked_retry")), this);
    _retry->setObjectName(QStringLiteral("KeyringRetry"));
    column()->addWidget(_retry);
    column()->addStretch(2);
    // The callback lives in the connection and is run at every press. The page neither closes
    // itself nor shows a result: what follows a retry is up to the callback. The test matters
    // because calling an empty std::function throws.
    connect(_retry, &QPushButton::clicked, this, [onRetry = std::move(onRetry)] {
        if (onRetry) onRetry();
    });
}

// ---- welcome back ---------------------------------------------------------------------------------

ReturnWelcomeScreen::ReturnWelcomeScreen(std::function<void()> onContinue, QWidget *parent)
    : QWidget(parent), _onContinue(std::move(onContinue)) {
    setObjectName(QStringLiteral("ReturnWelcomeScreen"));
    // Lets the page itself take keyboard focus, which keyPressEvent needs to see the back key.
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 32);
    column->addStretch(2);
    // The program's own icon, in its colours.
    auto *logo = new kit::SvgIcon(QStringLiteral("assets/icons/logo.svg"), QSize(86, 86), this);
    logo->setObjectName(QStringLiteral("AuthLogo"));
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    // The greeting is one translation with a line break: the part before it goes to the first
    // label, the last part to the second. A text of three lines would lose its middle one, and a
    // text without a break would appear in both labels. Splitting gives at least one part, so the
    // last index is never negative.
    const QStringList lines = kit::loc(QStringLiteral("welcome_back_greeting")).split(QLatin1Char('\n'));
    auto *first = new QLabel(lines.value(0), this);
    first->setObjectName(QStringLiteral("WelcomeFirstLine"));
    auth::setFace(first, kit::kitFont(29, 600));
    // A fixed white, matched to the dark background that paintEvent fills in.
    auth::setSheet(first, QStringLiteral("color: white;"));
    first->setAlignment(Qt::AlignCenter);
    column->addWidget(first);
    auto *second = new QLabel(lines.value(lines.size() - 1), this);
    second->setObjectName(QStringLiteral("WelcomeSecondLine"));
    auth::setFace(second, kit::kitFont(28, 600));
    auth::setSheet(second, QStringLiteral("color: %1;").arg(css(kit::primaryColor())));
    second->setAlignment(Qt::AlignCenter);
    column->addWidget(second);
    column->addStretch(3);
    _continue = auth::makePrimaryButton(kit::loc(QStringLiteral("auth_continue")), this);
    _continue->setObjectName(QStringLiteral("WelcomeContinue"));
    // Works together with the alignment and the minimum below: an aligned widget gets its
    // preferred width instead of the whole column, so a short label gives a button of 320 and a
    // long one stops at 520.
    _continue->setMaximumWidth(520);
    column->addWidget(_continue);
    column->setAlignment(_continue, Qt::AlignHCenter);
    _continue->setMinimumWidth(320);
    connect(_continue, &QPushButton::clicked, this, [this] {
        if (_onContinue) _onContinue();
    });
}

void ReturnWelcomeScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), kit::role(AppColorRole::backgroundBlack, QColor(0x12, 0x12, 0x14)));
}

void ReturnWelcomeScreen::keyPressEvent(QKeyEvent *e) {
    // The back key closes the greeting just as the button does.
    if (e->key() == Qt::Key_Escape || e->key() == Qt::Key_Back) {
        if (_onContinue) _onContinue();
        // Returning without the base call leaves the event accepted, so the same key press does
        // not travel on to a parent widget. The callback may also have closed this page, so
        // nothing is touched after it.
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace vel
