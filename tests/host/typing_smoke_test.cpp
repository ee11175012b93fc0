// The built program takes every key typed into the quick add: a new user signs up, and names with
// dates in English and Russian are typed into Today's quick-add row by xdotool at 10 ms a key,
// Enter after each, right after a start and again while the machine is busy (a load this test
// makes itself and ends), with continuous creation off (the first start) and on (a second start
// in Russian), and ten more each typed the moment the collapsed row's plus is pressed through the
// accessibility tree, without waiting for the focus. Every name is stored exactly once, with
// every letter and its date, in the order typed; the counts are printed. The waits follow the
// program: they last while it still stores what was typed. Program, server and display are started as program_smoke starts
// them; the program's accessibility tree (Qt's AT-SPI bridge, on a private session bus) tells the
// driver where the add row is and whether its name field has the focus.
//
// The display's keyboard has the US and Russian layouts, as a Russian user's has: xdotool types a
// letter the keyboard lacks by binding it to a spare key for that one press and unbinding it at
// once, and a program that reads the key after the unbinding sees no letter at all, which lost
// Cyrillic letters here before any reached the program.
#include "support/fake_sync_server.h"
#include "support/private_bus.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include "core/db/db_row.h"
#include "platform/preferences/json_preferences_store.h"
#include "sqlite/sqlite_connection.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDate>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/prctl.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace typing_smoke_test {

using vel::test::FakeSyncServer;

const std::string kEmail = "typist@example.com";
constexpr int kNames = 50;
constexpr int kPressed = 10; // names typed right after a press on the collapsed row

// The quick add's name field as the accessibility tree names it (its hint): closed ("Add task")
// and open ("Task name"), in English and Russian.
const QStringList kClosedRow{QStringLiteral("Add task"), QStringLiteral("Добавить задачу")};
const QStringList kOpenRow{QStringLiteral("Task name"), QStringLiteral("Название задачи")};

QString xdotoolBinary() { return QStandardPaths::findExecutable(QStringLiteral("xdotool")); }

// Runs an X tool on the display (xdotool reads the text it types as UTF-8); waits at most `ms`.
QString runOn(const QString &display, const QString &program, const QStringList &args, int ms = 60000) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), display);
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(e);
    p.start(program, args);
    // The fake server answers on its own thread; the test's loop turns while xdotool types.
    QElapsedTimer t;
    t.start();
    while (!p.waitForFinished(50) && t.elapsed() < ms) vel::test::pump();
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}
QString xdo(const QString &display, const QStringList &args, int ms = 60000) {
    return runOn(display, xdotoolBinary(), args, ms);
}

// Stands in for the accessibility bus launcher of a desktop session: the program asks the session
// bus where the accessibility bus is, and is told it is the same private bus.
class AccessibilityBusLauncher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    explicit AccessibilityBusLauncher(QString address) : _address(std::move(address)) {}
public Q_SLOTS:
    QString GetAddress() { return _address; }

private:
    QString _address;
};

// The program's accessibility tree, read as a screen reader reads it (AT-SPI over D-Bus).
class AccessibilityTree {
public:
    explicit AccessibilityTree(QDBusConnection bus) : _bus(std::move(bus)) {}

    // A shown node: where it is on the screen, and whether it has the keyboard focus.
    struct Found {
        QRect rect;
        bool focused = false;
        QString path;
    };

    // Finds the program's connection that serves the tree (the process has more than one).
    bool attach(qint64 pid) {
        _service.clear();
        const QStringList names = _bus.interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            if (!name.startsWith(QLatin1Char(':')) || _bus.interface()->servicePid(name).value() != uint(pid)) continue;
            const QDBusMessage r =
                    call(name, kRoot, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren"), {});
            if (r.type() == QDBusMessage::ReplyMessage && !paths(r).isEmpty()) {
                _service = name;
                return true;
            }
        }
        return false;
    }

    // The first shown node of the role whose name is one of `names`.
    std::optional<Found> find(const QString &role, const QStringList &names) {
        if (_service.isEmpty()) return std::nullopt;
        return walk(kRoot, role, names, 0);
    }

    // Runs a node's first action (a button's press) as a screen reader does; the answer comes
    // once the program has run it.
    bool press(const Found &node) {
        const QDBusMessage r = call(node.path, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"),
                                    {QVariant::fromValue(int(0))});
        return r.type() == QDBusMessage::ReplyMessage;
    }

private:
    static constexpr uint kFocused = 1u << 12, kShowing = 1u << 25; // AT-SPI state bits
    static inline const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

    // The test's loop turns while it waits for an answer: the program's output is read meanwhile.
    // A wait that blocked the loop left the output pipe full once the program had logged enough
    // (a planning pass over a hundred tasks), and the program, stopped in its write to stderr,
    // answered no call until each had timed out. (Qt's own wait with a loop can miss an answer
    // that comes as it starts, and then waits for ever.)
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args) {
        QDBusMessage m = QDBusMessage::createMethodCall(service, path, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = _bus.asyncCall(m, 3000);
        QElapsedTimer t;
        t.start();
        while (!pending.isFinished() && t.elapsed() < 3500) {
            vel::test::pump();
            QThread::msleep(1);
        }
        return pending.isFinished() ? pending.reply() : QDBusMessage();
    }
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args = {}) {
        return call(_service, path, interface, method, args);
    }
    static QStringList paths(const QDBusMessage &reply) {
        QStringList out;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return out;
        const QDBusArgument a = reply.arguments().constFirst().value<QDBusArgument>();
        a.beginArray();
        while (!a.atEnd()) {
            QString service;
            QDBusObjectPath path;
            a.beginStructure();
            a >> service >> path;
            a.endStructure();
            out << path.path();
        }
        a.endArray();
        return out;
    }
    uint states(const QString &path) {
        const QDBusMessage r = call(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetState"));
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return 0;
        QList<uint> words;
        r.arguments().constFirst().value<QDBusArgument>() >> words;
        return words.isEmpty() ? 0 : words.constFirst();
    }
    QString text(const QString &path, const QString &method) {
        const QDBusMessage r = call(path, QStringLiteral("org.a11y.atspi.Accessible"), method);
        return r.arguments().isEmpty() ? QString() : r.arguments().constFirst().toString();
    }
    QString name(const QString &path) {
        const QDBusMessage r = call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")});
        return r.arguments().isEmpty() ? QString()
                                       : qvariant_cast<QDBusVariant>(r.arguments().constFirst()).variant().toString();
    }
    QRect extents(const QString &path) {
        const QDBusMessage r = call(path, QStringLiteral("org.a11y.atspi.Component"), QStringLiteral("GetExtents"),
                                    {QVariant::fromValue(uint(0))}); // screen coordinates
        if (r.type() != QDBusMessage::ReplyMessage || r.arguments().isEmpty()) return {};
        const QDBusArgument a = r.arguments().constFirst().value<QDBusArgument>();
        int x = 0, y = 0, w = 0, h = 0;
        a.beginStructure();
        a >> x >> y >> w >> h;
        a.endStructure();
        return QRect(x, y, w, h);
    }
    std::optional<Found> walk(const QString &path, const QString &role, const QStringList &names, int depth) {
        if (depth > 60) return std::nullopt;
        const uint s = depth == 0 ? kShowing : states(path);
        if (!(s & kShowing)) return std::nullopt; // nothing under a hidden node is shown
        if (depth > 0 && names.contains(name(path)) && text(path, QStringLiteral("GetRoleName")) == role) {
            const QRect r = extents(path);
            if (!r.isEmpty()) return Found{r, bool(s & kFocused), path};
        }
        const QStringList children =
                paths(call(path, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("GetChildren")));
        for (const QString &child : children)
            if (auto f = walk(child, role, names, depth + 1)) return f;
        return std::nullopt;
    }

    QDBusConnection _bus;
    QString _service;
};

// One typed task: the text typed, the name it is stored under and its begin.
struct Typed {
    QString text, name;
    QDateTime begin;
};

// Fifty distinct names of a run. In English: a date in words and a Russian name without one (an
// English interface reads no Russian date, so the name is kept whole and the task is Today's);
// in Russian: two Russian dates.
QList<Typed> names(const QString &run, bool russian) {
    const QDate today = QDate::currentDate();
    QList<Typed> out;
    for (int i = 0; i < kNames; ++i) {
        const QString tag = QStringLiteral("%1n%2").arg(run).arg(i, 2, 10, QLatin1Char('0'));
        const bool even = i % 2 == 0;
        if (russian && even) {
            const QString name = QStringLiteral("Купить хлеб %1").arg(tag);
            out << Typed{name + QStringLiteral(" завтра в 10"), name,
                         QDateTime(today.addDays(1), QTime(10, 0), Qt::UTC)};
        } else if (russian) {
            const QString name = QStringLiteral("Позвонить маме %1").arg(tag);
            out << Typed{name + QStringLiteral(" сегодня в 18:30"), name, QDateTime(today, QTime(18, 30), Qt::UTC)};
        } else if (even) {
            const QString name = QStringLiteral("Buy bread %1").arg(tag);
            out << Typed{name + QStringLiteral(" tomorrow at 9:15"), name,
                         QDateTime(today.addDays(1), QTime(9, 15), Qt::UTC)};
        } else {
            const QString name = QStringLiteral("Купить хлеб завтра %1").arg(tag);
            out << Typed{name, name, QDateTime(today, QTime(0, 0), Qt::UTC)};
        }
    }
    return out;
}

// The process group of the running load, for the signal handlers below (0: none).
std::atomic<pid_t> loadGroup{0};

// Ends the load with the test, however the test ends: its handler of a fatal or stopping signal
// kills the load's group and then lets the signal end the test as it would have.
void killLoad() {
    const pid_t g = loadGroup.exchange(0);
    if (g > 0) ::killpg(g, SIGKILL);
}
void endLoadAndDie(int signal) {
    killLoad();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}
void guardLoad() {
    static const bool installed = [] {
        for (const int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGALRM}) {
            struct sigaction a {};
            a.sa_handler = endLoadAndDie;
            sigemptyset(&a.sa_mask);
            ::sigaction(s, &a, nullptr);
        }
        std::atexit(killLoad);
        return true;
    }();
    (void)installed;
}

// Seconds since the machine started, as the shell reads them from /proc/uptime.
long uptimeSeconds() {
    QFile f(QStringLiteral("/proc/uptime"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return long(f.readAll().split('.').value(0).toDouble());
}

// A busy machine for a bounded time: one spinning shell per core. The shells are one process
// group of their own that the test kills when the load ends, when it exits and on a signal; a
// shell also dies with the test when that is killed outright (the parent-death signal), and
// checks between its bursts that the test still runs and that its time is not up.
class BusyMachine {
public:
    explicit BusyMachine(int seconds) {
        guardLoad();
        const pid_t parent = ::getpid();
        const QString until = QString::number(uptimeSeconds() + seconds);
        const QString spin = QStringLiteral(
                "while read up rest < /proc/uptime && [ \"${up%%.*}\" -lt \"$1\" ] && kill -0 \"$2\" 2>/dev/null; do "
                "i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done; done");
        const int n = std::max(2, QThread::idealThreadCount());
        for (int i = 0; i < n; ++i) {
            auto *p = new QProcess;
            const pid_t group = _group;
            p->setChildProcessModifier([group, parent] {
                ::setpgid(0, group);
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent) ::_exit(0); // the test ended before the line above
            });
            p->start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), spin, QStringLiteral("spin"), until, QString::number(parent)});
            if (p->waitForStarted(5000) && _group == 0) {
                _group = pid_t(p->processId());
                loadGroup = _group;
            }
            _spinners.push_back(std::unique_ptr<QProcess>(p));
        }
    }
    ~BusyMachine() {
        killLoad();
        for (auto &p : _spinners) {
            p->kill();
            p->waitForFinished(2000);
        }
    }

private:
    pid_t _group = 0; // the first shell leads the group
    std::vector<std::unique_ptr<QProcess>> _spinners;
};

class TypingIsNeverLost : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<vel::test::VirtualDisplay>(QStringLiteral("1300x740x24"));
        if (display->name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
        if (xdotoolBinary().isEmpty()) GTEST_SKIP() << "xdotool is not installed (scripts/bootstrap installs it)";
        const QString setxkbmap = QStandardPaths::findExecutable(QStringLiteral("setxkbmap"));
        if (setxkbmap.isEmpty()) GTEST_SKIP() << "setxkbmap is not installed (scripts/bootstrap installs it)";
        if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed (scripts/bootstrap installs it)";
        runOn(display->name(), setxkbmap, {QStringLiteral("-layout"), QStringLiteral("us,ru")});
        connection = std::make_unique<QDBusConnection>(bus.connect());
        launcher = std::make_unique<AccessibilityBusLauncher>(bus.address());
        connection->registerObject(QStringLiteral("/org/a11y/bus"), launcher.get(), QDBusConnection::ExportAllSlots);
        connection->registerService(QStringLiteral("org.a11y.Bus"));
        tree = std::make_unique<AccessibilityTree>(*connection);
    }
    void TearDown() override {
        if (app && app->state() != QProcess::NotRunning) stop();
    }
    void start(const QString &lang) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display->name());
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // The accessibility bridge serves the tree without a screen reader's say-so.
        e.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        e.insert(QStringLiteral("LANG"), lang);
        e.insert(QStringLiteral("LC_ALL"), lang);
        e.remove(QStringLiteral("LANGUAGE"));
        for (const char *v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"})
            e.insert(QString::fromLatin1(v), qEnvironmentVariable(v));
        e.insert(QStringLiteral("VELORA_SYNC_URL"), server.syncUrl());
        e.insert(QStringLiteral("VELORA_SYNC_HOST"), QStringLiteral("127.0.0.1"));
        e.insert(QStringLiteral("VELORA_WEB_API_ORIGIN"), server.origin());
        said.clear();
        app = std::make_unique<QProcess>();
        // The program goes with the test too, however the test ends.
        app->setChildProcessModifier([parent = ::getpid()] {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(0);
        });
        app->setProcessEnvironment(e);
        app->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(app.get(), &QProcess::readyRead, [this] { said += app->readAll(); });
        app->start(QStringLiteral(VELORA_APP_BINARY), {});
        ASSERT_TRUE(app->waitForStarted(10000));
        ASSERT_TRUE(vel::test::waitUntil(
                [&] {
                    window = xdo(display->name(),
                                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                  QStringLiteral("^Velora$")})
                                     .section(QLatin1Char('\n'), 0, 0);
                    return !window.isEmpty();
                },
                30000))
                << "the window appears";
        ASSERT_TRUE(vel::test::waitUntil([&] { return tree->attach(app->processId()); }, 30000))
                << "the program serves its accessibility tree";
    }
    void stop() {
        app->terminate();
        if (!app->waitForFinished(15000)) app->kill();
        if (::testing::Test::HasFailure()) {
            said += app->readAll();
            const QStringList out = QString::fromUtf8(said).split(QLatin1Char('\n'));
            std::fprintf(stderr, "--- the program's last output ---\n%s\n",
                         out.mid(std::max<qsizetype>(0, out.size() - 60)).join(QLatin1Char('\n')).toUtf8().constData());
        }
    }
    void key(const QString &keys) {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        args << keys.split(QLatin1Char(' '));
        xdo(display->name(), args);
    }
    void click(QPoint at) {
        xdo(display->name(),
            {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QStringLiteral("1")});
    }
    // Brings up the quick add with the focus in its name field: a click on the add row where the
    // program says it is, again after Escape while something else takes the click (the new
    // account's hint, a dialog that opened once the typing had stopped).
    bool openQuickAdd() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (auto open = tree->find(QStringLiteral("text"), kOpenRow); open && open->focused) return true;
            if (attempt > 0) key(QStringLiteral("Escape"));
            if (auto row = tree->find(QStringLiteral("text"), kOpenRow + kClosedRow)) click(row->rect.center());
            vel::test::pump(700);
        }
        return false;
    }
    // Types every name with Enter after it into the open quick add, in one xdotool run at 10 ms
    // a key.
    void typeAll(const QList<Typed> &typed) {
        ASSERT_TRUE(openQuickAdd()) << "the quick add's name field takes the focus";
        QTemporaryFile script;
        ASSERT_TRUE(script.open());
        QByteArray lines;
        for (const Typed &t : typed) lines += "type --delay 10 \"" + t.text.toUtf8() + "\"\nkey --delay 10 Return\n";
        script.write(lines);
        script.close();
        // xdotool types as fast as the machine lets it; a loaded machine takes longer, never too long.
        xdo(display->name(), {script.fileName()}, 600000);
    }
    // The database file of the signed-in account.
    QString databasePath() const {
        QDirIterator it(env.root(), {QStringLiteral("local_database.db")}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    qint64 lastTaskRow() {
        const QString path = databasePath();
        if (path.isEmpty()) return 0;
        vel::sqlite::OpenOptions o;
        o.readOnly = true;
        vel::sqlite::Connection c(path, o);
        // The program may hold its write lock a moment (a checkpoint): wait for it, as it does.
        c.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        const auto rows = c.query(QStringLiteral("SELECT coalesce(max(rowid), 0) AS last FROM Tasks"), {});
        return rows.empty() ? 0 : rows.front().value("last").intOr(0);
    }
    // The tasks stored after row `after`, in the order they were created.
    QList<std::pair<QString, QString>> storedAfter(qint64 after) {
        QList<std::pair<QString, QString>> out;
        const QString path = databasePath();
        if (path.isEmpty()) return out;
        vel::sqlite::OpenOptions o;
        o.readOnly = true;
        vel::sqlite::Connection c(path, o);
        // The program may hold its write lock a moment (a checkpoint): wait for it, as it does.
        c.exec(QStringLiteral("PRAGMA busy_timeout=5000"));
        for (const vel::DbRow &r :
             c.query(QStringLiteral("SELECT name, termBegin FROM Tasks WHERE rowid > ? ORDER BY rowid"), {after}))
            out << std::pair{r.value("name").textOr(), r.value("termBegin").textOr()};
        return out;
    }
    // Counts the names stored exactly once with their begins; reports what differs, and whether
    // they were stored in the order typed.
    int check(qint64 after, const QList<Typed> &typed, const char *what) {
        const auto got = storedAfter(after);
        QList<std::pair<QString, QString>> want;
        for (const Typed &t : typed) want << std::pair{t.name, t.begin.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))};
        int exact = 0;
        for (qsizetype i = 0; i < want.size(); ++i) {
            const auto n = std::count(got.cbegin(), got.cend(), want[i]);
            if (n == 1) ++exact;
            else
                ADD_FAILURE() << what << ": #" << i << " typed \"" << typed[i].text.toStdString() << "\" is stored "
                              << n << " times";
        }
        for (const auto &g : got)
            if (!want.contains(g))
                ADD_FAILURE() << what << ": stored \"" << g.first.toStdString() << "\" @ " << g.second.toStdString()
                              << ", which was not typed";
        EXPECT_EQ(got, want) << what << ": not stored in the order typed";
        std::fprintf(stderr, "[typing] %s: %d of %d names stored exactly once\n", what, exact, int(typed.size()));
        return exact;
    }
    // Waits while the program is still storing what was typed: until `n` tasks are stored after
    // row `after`, or until their count has stopped growing for a long while (a loaded machine
    // stores slowly, and a lost name never comes).
    void awaitStored(qint64 after, int n) {
        constexpr qint64 kStalledMs = 30000;
        qsizetype seen = -1;
        QElapsedTimer still;
        still.start();
        for (;;) {
            const qsizetype now = storedAfter(after).size();
            if (now >= n) break;
            if (now != seen) {
                seen = now;
                still.restart();
            } else if (still.elapsed() > kStalledMs) {
                break;
            }
            vel::test::pump(250);
        }
        vel::test::pump(1500); // a late duplicate would show by now
    }
    // One run: its names typed in a row, then counted.
    int run(const QString &tag, bool russian, const char *what) {
        const qint64 before = lastTaskRow();
        const auto typed = names(tag, russian);
        typeAll(typed);
        awaitStored(before, int(typed.size()));
        return check(before, typed, what);
    }
    // A screen reader's way in: each name is typed the moment the collapsed row's plus is pressed
    // through the accessibility tree, without waiting for the field to take the focus; the row
    // folds after each task (continuous creation off) and is pressed again.
    int pressAndType(const QString &tag, int count, const char *what) {
        const qint64 before = lastTaskRow();
        const auto typed = names(tag, false).mid(0, count);
        for (qsizetype i = 0; i < typed.size(); ++i) {
            std::optional<AccessibilityTree::Found> plus;
            // The row folds once the typing has stopped after the last task was stored.
            EXPECT_TRUE(vel::test::waitUntil(
                    [&] { return (plus = tree->find(QStringLiteral("push button"), kClosedRow)).has_value(); }, 60000))
                    << what << ": the row folds again";
            if (!plus || !tree->press(*plus)) break;
            QTemporaryFile script;
            if (!script.open()) break;
            script.write("type --delay 10 \"" + typed[i].text.toUtf8() + "\"\nkey --delay 10 Return\n");
            script.close();
            xdo(display->name(), {script.fileName()}, 600000);
            awaitStored(before, int(i + 1));
        }
        return check(before, typed, what);
    }

    vel::test::TempEnv env;
    std::unique_ptr<vel::test::VirtualDisplay> display;
    vel::test::PrivateBus bus;
    std::unique_ptr<QDBusConnection> connection;
    std::unique_ptr<AccessibilityBusLauncher> launcher;
    std::unique_ptr<AccessibilityTree> tree;
    FakeSyncServer server;
    std::unique_ptr<QProcess> app;
    QByteArray said;
    QString window;
};

TEST_F(TypingIsNeverLost, TwoHundredQuickAddsTypedAtXdotoolSpeedAreAllStoredOnceInOrder) {
    QElapsedTimer clock;
    clock.start();
    int exact = 0;

    // A new user signs up (as program_smoke does) and lands on Today.
    start(QStringLiteral("en_US.UTF-8"));
    ASSERT_TRUE(vel::test::waitUntil([&] { return said.contains("OnBoardingCubit created"); }, 30000));
    vel::test::pump(2000);
    xdo(display->name(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    key(QStringLiteral("Tab Tab Tab Tab space"));
    vel::test::pump(800);
    xdo(display->name(),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QString::fromStdString(kEmail)});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vel::test::waitUntil([&] { return !server.requestsFor("checkLogin").empty(); }, 10000));
    vel::test::pump(1500);
    xdo(display->name(),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Nina")});
    key(QStringLiteral("Return"));
    xdo(display->name(),
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("longpassword")});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vel::test::waitUntil([&] { return server.password(kEmail).has_value(); }, 15000));
    ASSERT_TRUE(vel::test::waitUntil([&] { return !server.requestsFor("ProcessAll").empty(); }, 20000));

    // Continuous creation off (the default): 50 names right after the sign-up (the new account's
    // hint is still up), 50 on a busy machine.
    exact += run(QStringLiteral("a"), false, "after the sign-up, continuous creation off");
    {
        BusyMachine busy(60);
        exact += run(QStringLiteral("b"), false, "busy machine, continuous creation off");
    }
    exact += pressAndType(QStringLiteral("p"), kPressed, "typed at once after a press on the collapsed row");
    stop();

    // A second start in Russian with continuous creation on: 50 names at once, 50 on a busy machine.
    {
        vel::JsonPreferencesStore prefs(env.configHome() + QStringLiteral("/velora/preferences.json"));
        vel::test::waitFor(prefs.setInt(QStringLiteral("continuousCreateTasks.key"), 1));
        vel::test::waitFor(prefs.setString(QStringLiteral("language.key"), QStringLiteral("ru")));
    }
    const std::size_t syncs = server.requestCountFor("ProcessAll");
    start(QStringLiteral("ru_RU.UTF-8"));
    // Typed as soon as the home has started its first sync: start-up is still under way.
    ASSERT_TRUE(vel::test::waitUntil([&] { return server.requestCountFor("ProcessAll") > syncs; }, 30000));
    xdo(display->name(), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    exact += run(QStringLiteral("c"), true, "right after a start, continuous creation on");
    {
        BusyMachine busy(60);
        exact += run(QStringLiteral("d"), true, "busy machine, continuous creation on");
    }
    stop();
    std::fprintf(stderr, "[typing] %d of %d names stored exactly once in %lld s\n", exact, 4 * kNames + kPressed,
                 qint64(clock.elapsed() / 1000));
    EXPECT_EQ(exact, 4 * kNames + kPressed);
}

} // namespace typing_smoke_test

#include "typing_smoke_test.moc"
