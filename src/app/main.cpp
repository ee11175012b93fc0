#include "app/main.h"

#include "app/di/injection.h"
#include "app/root/my_app.h"
#include "app/startup/app_bloc_observer.h"
#include "app/startup/startup_sequence.h"
#include "app/startup/time_zone_service.h"
#include "app/wiring.h"
#include "core/async/async.h"
#include "core/async/worker_thread.h"
#include "core/errors/errors.h"
#include "core/l10n/app_localizations.h"
#include "core/utils/logger/logger.h"
#include "domain/contracts/integrations/deep_link_service.h"
#include "domain/contracts/integrations/entry_channels.h"
#include "data/repository/database/sqflite_service.h"
#include "domain/stream/event_buses.h"
#include "platform/file_modes/owner_only_files.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/turns.h"
#include "sqlite/sqlite_error.h"

#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLibrary>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <QVBoxLayout>
#include <QWidget>

namespace app {

namespace {
QPointer<MyApp> g_root;

// The window's first paint fills its whole backing store, whose memory the system hands out page
// by page as it is first written: on some systems that alone holds the loop for over a dozen
// milliseconds. So the empty window's first paint leaves its background, and the background is
// then painted a band at a time, one band per turn, until the root view covers the window.
class BandedFirstFill final : public QObject {
public:
    static constexpr int kBands = 8;

    explicit BandedFirstFill(QWidget *window) : QObject(window), _window(window) {
        _window->setAttribute(Qt::WA_NoSystemBackground);
        _window->installEventFilter(this);
        _timer.setSingleShot(true);
        _timer.setInterval(1);
        connect(&_timer, &QTimer::timeout, this, [this] { fillNextBand(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        // The bands follow the window's first paint.
        if (watched == _window && event->type() == QEvent::Paint && _next == 0 && !_timer.isActive()) _timer.start();
        return false;
    }

private:
    void fillNextBand() {
        const QRect all = _window->rect();
        const bool covered = std::any_of(_window->children().cbegin(), _window->children().cend(), [](QObject *c) {
            return c->isWidgetType() && static_cast<QWidget *>(c)->isVisible();
        });
        if (_next == 0) _window->setAttribute(Qt::WA_NoSystemBackground, false);
        if (covered || all.isEmpty() || !_window->isVisible()) return finish();
        const int band = (all.height() + kBands - 1) / kBands;
        _window->repaint(QRect(0, _next, all.width(), band));
        _next += band;
        if (_next >= all.height()) return finish();
        _timer.start();
    }
    void finish() {
        _window->removeEventFilter(this);
        deleteLater();
    }

    QWidget *_window;
    QTimer _timer;
    int _next = 0;
};

void showRootView(QWidget *window) {
    auto *root = new MyApp(window);
    g_root = root;
    if (window) {
        window->setWindowTitle(QStringLiteral("Velora"));
        auto *layout = window->layout() ? window->layout() : new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(root);
    }
    wireRootView(*root);
    // When the root view goes away, the log sink closes and the tasks bus is disposed last.
    root->addDisposeStep(QStringLiteral("TasksEventBus"), [] { vel::TasksEventBus::instance().dispose(); });
    // The window shows with the root view, and the home's first page (made in a turn of its own,
    // queued while the root view was made) is in it by then: the window's show and its first
    // frame come in a turn without the page's making.
    vel::kit::inTurnOfItsOwn(root, [root] { root->show(); });
}
} // namespace

QString startupFailureCause(const std::exception &e) {
    // SQLite's own words without the statement they came from (a schema statement runs to
    // kilobytes); the whole text is in the log.
    QString cause;
    if (const auto *sql = dynamic_cast<const vel::sqlite::SqliteError *>(&e)) cause = sql->text();
    else cause = QString::fromUtf8(e.what());
    cause = vel::maskLogText(cause).section(u'\n', 0, 0).simplified();
    constexpr qsizetype kMaxCause = 200;
    if (cause.size() > kMaxCause) cause = cause.left(kMaxCause - 1).trimmed() + QChar(0x2026);
    return cause;
}

// A failed start tells the user in the window what failed and where the file is; the file itself
// is left as it was.
void showStartupFailure(QWidget *window, const std::exception &e) {
    if (!window) return;
    QString path;
    if (dynamic_cast<const vel::DatabaseError *>(&e))
        path = vel::SqfliteService::defaultDirectory() + QLatin1Char('/') + vel::SqfliteService::databaseFileName();
    else path = vel::JsonPreferencesStore::defaultPath();
    QString language = QLocale::languageToCode(QLocale::system().language());
    if (!vel::AppLocalizationsDelegate::isSupported(language)) language = QStringLiteral("en");
    const vel::AppLocalizations texts = vel::lookupAppLocalizations(language);
    auto *label = new QLabel(window);
    label->setObjectName(QStringLiteral("startupFailure"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setText(texts.startup_failed_title() + QStringLiteral("\n\n") +
                   texts.startup_failed_body(startupFailureCause(e), QDir::toNativeSeparators(path)));
    auto *layout = window->layout() ? window->layout() : new QVBoxLayout(window);
    layout->addWidget(label);
    label->show();
}

QCoro::Task<> main(QStringList args, HostHandles host) {
    Q_UNUSED(args); // the arguments are forwarded by the host and not interpreted
    StartupSteps steps = defaultStartupSteps();
    steps.installBlocObserver = [] { state::BlocObserver::setCurrent(&AppBlocObserver::instance()); };
    steps.initTimeZones = [] { return TimeZoneService::initialize(); };
    steps.runRootView = [window = host.window] { showRootView(window); };
    engine::BinaryMessenger *messenger = host.messenger;
    steps.initEntryChannels = [messenger]() -> QCoro::Task<> {
        vel::ShareExtensionService::instance().init();
        vel::ShortcutsService::instance().init(messenger);
        vel::WidgetCompleteService::instance().init(messenger);
        co_return;
    };
    steps.initialDependencies = [messenger, composition = steps.initialDependencies]() -> QCoro::Task<> {
        if (composition) {
            auto root = composition();
            co_await std::move(root);
        }
        registerHostServices(messenger);
        // What follows (the root view and the home) comes in a turn of its own, not in the one
        // that ends the composition root.
        co_await vel::async::yieldToLoop();
    };
    steps.initDeepLinks = [messenger]() -> QCoro::Task<> {
        try {
            auto init = vel::DeepLinkService::instance().init(
                    std::make_shared<vel::ChannelDeepLinkSource>(messenger), [](QString link) -> QCoro::Task<> {
                        vel::logger().info(QStringLiteral("DeepLink Uri: ") + link);
                        co_return;
                    });
            co_await std::move(init);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "Deep-link error: %s\n", e.what());
        }
    };
    co_await runStartup(std::move(steps));
    // A file left by a crash is checked while the window comes up: damage found by the check ends
    // the start-up as a failed step does, with the window saying so.
    auto checked = vel::SqfliteService::instance().pageCheck();
    co_await std::move(checked);
}

int start(const QStringList &args, HostHandles host) {
    vel::makeNewFilesOwnerOnly();
    // Off the loop: the unfinished download files a killed session left behind are removed (this
    // session's own are newer than its start), and what an earlier version left readable by
    // others is narrowed.
    const QDateTime sessionStart = QDateTime::currentDateTimeUtc();
    auto *modes = QThread::create([sessionStart] {
        const QString velora = QStringLiteral("/velora");
        for (const QString &root : {QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                                    QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + velora,
                                    QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + velora}) {
            if (const int parts = vel::removeStaleDownloadParts(root, sessionStart))
                vel::logger().info(QStringLiteral("Removed %1 part file(s) of unfinished downloads").arg(parts));
            vel::narrowToOwner(root);
        }
    });
    QObject::connect(modes, &QThread::finished, modes, &QObject::deleteLater);
    // The system's font configuration and font list are read on a thread of their own while the
    // start-up waits for the database, so that the window's first text does not wait for them.
    auto *fonts = QThread::create([] {
        QFontDatabase::families();
        // The system keychain's library, which the composition root opens, is loaded here too.
        QLibrary(QStringLiteral("secret-1"), 0).load();
    });
    QObject::connect(fonts, &QThread::finished, fonts, [fonts] {
        fonts->deleteLater();
        vel::kit::warmKitFonts();
    });
    // The TLS library is found and started on a thread of its own as well: the first socket of the
    // start-up (the change signal's, the presence socket's) would otherwise load it in the loop.
    auto *tls = QThread::create([] {
        QSslConfiguration::defaultConfiguration();
        // The reachability backends, which the connectivity service loads on the loop as the
        // start-up goes on: mapped here, so that loading one there finds it in memory.
        const QDir backends(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/networkinformation"));
        for (const QString &file : backends.entryList({QStringLiteral("*.so")}, QDir::Files))
            QLibrary(backends.filePath(file)).load();
    });
    QObject::connect(tls, &QThread::finished, tls, &QObject::deleteLater);
    if (host.window) new BandedFirstFill(host.window);
    // The task keeps itself alive until it completes; a failed step ends the start-up there.
    [](QStringList a, HostHandles h) -> QCoro::Task<> {
        try {
            co_await main(std::move(a), h);
        } catch (const std::exception &e) {
            vel::logger().critical(QStringLiteral("Start-up failed"), QString::fromUtf8(e.what()));
            // The home may be up by then (a damaged file is found while it shows): the message
            // takes its place.
            if (g_root) g_root->hide();
            showStartupFailure(h.window, e);
        }
    }(args, host);
    // The helper threads start once the start-up waits for its database: while they load their
    // libraries (the TLS library, the keychain's) they hold the loader's lock, which the start's
    // first steps on the loop would otherwise wait for (the first use of a thread's own value of
    // this library takes it too).
    // A worker thread is made first, before they start: the database's opening runs on it, and
    // making a thread while another one loads a library waits for that library's whole load.
    vel::async::workerPool().start([] {});
    modes->start();
    fonts->start();
    tls->start();
    return 0;
}

} // namespace app
