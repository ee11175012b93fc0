// The program as a user starts it: bin/velora_app with its data folder, on a virtual X display,
// against the loopback sync server of scripts/fake-server (the same server, here in the test's own
// process so that the test can look into it), driven from the keyboard with xdotool. A new user
// signs up, sees Today, adds "Buy milk" for the next minute in the quick-add row and waits for the
// sync; the account and the task arrive on the server, at that minute its reminder reaches the
// desktop's notification server, the program's log holds no error line, and SIGTERM ends the
// program cleanly. Free ports and a free display are picked at run time.
#include "support/fake_sync_server.h"
#include "support/private_bus.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <gtest/gtest.h>

namespace program_smoke_test {

// Every thread's stack of a running process, through gdb where the machine has it.
QString threadStacks(qint64 pid) {
    const QString gdb = QStandardPaths::findExecutable(QStringLiteral("gdb"));
    if (gdb.isEmpty() || pid <= 0) return QStringLiteral("(no gdb here)");
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(gdb, {QStringLiteral("-p"), QString::number(pid), QStringLiteral("-batch"), QStringLiteral("-ex"),
                  QStringLiteral("thread apply all bt 30")});
    if (!p.waitForFinished(60000)) p.kill();
    return QString::fromLocal8Bit(p.readAll().right(60000));
}

using vel::test::FakeSyncServer;

const std::string kEmail = "new.user@example.com";

// A stand-in notification server on the private session bus, as a desktop session has one.
class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public Q_SLOTS:
    QStringList GetCapabilities() { return {QStringLiteral("body"), QStringLiteral("actions")}; }
    uint Notify(const QString &, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &, const QVariantMap &, int) {
        shown << summary + QLatin1Char('\n') + body;
        return replacesId ? replacesId : ++_next;
    }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString &vendor, QString &version, QString &protocolVersion) {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        protocolVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }
Q_SIGNALS:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &key);

public:
    QStringList shown; // summary and body of every notification asked for

private:
    uint _next = 0;
};

class Xdotool {
public:
    Xdotool(QString display) : _display(std::move(display)) {
        _binary = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    }
    bool available() const { return !_binary.isEmpty(); }

    // Runs one xdotool command; its output, trimmed.
    QString run(const QStringList &args) const {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), _display);
        p.setProcessEnvironment(e);
        p.start(_binary, args);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(1000);
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The program's main window, once it is mapped.
    QString window() const {
        return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Velora$")})
                .section(QLatin1Char('\n'), 0, 0);
    }
    void focus(const QString &window) const { run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}); }
    void key(const QString &keys) const {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        args << keys.split(QLatin1Char(' '));
        run(args);
    }
    void type(const QString &text) const {
        run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
    }

private:
    QString _display;
    QString _binary;
};

// Lets the real program work for a while (the test's own loop keeps the fake server's requests
// and the child's output moving).
bool waitFor(const std::function<bool()> &condition, int ms) { return vel::test::waitUntil(condition, ms); }

// Every line of the program's daily logs that is written at error level.
QStringList errorLines(const QString &cacheHome) {
    QStringList out;
    const QString root = cacheHome + QStringLiteral("/velora/diagnostics");
    QDirIterator it(root, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly)) continue;
        const bool errorsFile = f.fileName().contains(QStringLiteral("/errors/"));
        for (const QByteArray &line : f.readAll().split('\n')) {
            const QString l = QString::fromUtf8(line);
            if (errorsFile ? !l.trimmed().isEmpty() : l.contains(QStringLiteral("[ERROR]"))) out << l;
        }
    }
    return out;
}

TEST(ProgramSmoke, ANewUserSignsUpAddsATaskThatReachesTheServerAndTheProgramEndsCleanly) {
    QElapsedTimer clock;
    clock.start();
    vel::test::VirtualDisplay display(QStringLiteral("1300x740x24"));
    if (display.name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
    Xdotool x(display.name());
    if (!x.available()) GTEST_SKIP() << "xdotool is not installed (scripts/bootstrap installs it)";
    vel::test::PrivateBus bus;
    NotificationServer notifications;
    if (bus.available()) {
        QDBusConnection session = bus.connect();
        session.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        session.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }

    FakeSyncServer server; // a free port
    vel::test::TempEnv env;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    e.insert(QStringLiteral("DISPLAY"), display.name());
    if (bus.available()) {
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        e.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus.address());
    } else {
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    }
    e.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
    e.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
    e.remove(QStringLiteral("LANGUAGE"));
    for (const char *v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HOME"})
        e.insert(QString::fromLatin1(v), qEnvironmentVariable(v));
    // The README's "Trying it" settings.
    e.insert(QStringLiteral("VELORA_SYNC_URL"), server.syncUrl());
    e.insert(QStringLiteral("VELORA_SYNC_HOST"), QStringLiteral("127.0.0.1"));
    e.insert(QStringLiteral("VELORA_WEB_API_ORIGIN"), server.origin());

    QProcess app;
    app.setProcessEnvironment(e);
    // The program's own output is shown only when the story fails.
    app.setProcessChannelMode(QProcess::MergedChannels);
    // What the program wrote so far: the story waits on some of its lines.
    QByteArray said;
    QObject::connect(&app, &QProcess::readyRead, [&] { said += app.readAll(); });
    // On any failure (also one that ends the story early) the program's last output is shown.
    struct OutputOnFailure {
        QProcess &app;
        QByteArray &said;
        ~OutputOnFailure() {
            if (!::testing::Test::HasFailure()) return;
            said += app.readAll();
            const QStringList out = QString::fromUtf8(said).split(QLatin1Char('\n'));
            std::fprintf(stderr, "--- the program's last output ---\n%s\n",
                         out.mid(std::max<qsizetype>(0, out.size() - 80)).join(QLatin1Char('\n')).toUtf8().constData());
        }
    } output{app, said};
    app.start(QStringLiteral(VELORA_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    QString window;
    ASSERT_TRUE(waitFor([&] { return !(window = x.window()).isEmpty(); }, 20000)) << "the window appears";
    // The window shows before start-up has finished on a busy machine: the keys wait for the
    // onboarding page.
    ASSERT_TRUE(waitFor([&] { return said.contains("OnBoardingCubit created"); }, 30000)) << "the onboarding opens";
    vel::test::pump(2000); // the onboarding page settles
    x.focus(window);
    vel::test::pump(300);

    // Continue with e-mail: after the three page dots, the fourth Tab reaches the e-mail button.
    x.key(QStringLiteral("Tab Tab Tab Tab space"));
    vel::test::pump(800);
    x.type(QString::fromStdString(kEmail));
    x.key(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return !server.requestsFor("checkLogin").empty(); }, 10000)) << "the address is checked";
    vel::test::pump(1500); // the sign-up page opens with its name field focused
    x.type(QStringLiteral("Nina"));
    x.key(QStringLiteral("Return"));
    x.type(QStringLiteral("longpassword"));
    x.key(QStringLiteral("Return"));
    ASSERT_TRUE(waitFor([&] { return server.password(kEmail).has_value(); }, 15000)) << "the account is created";

    // Today opens with the quick-add row; a task typed there is created and synchronised.
    ASSERT_TRUE(waitFor([&] { return !server.requestsFor("ProcessAll").empty(); }, 20000)) << "the first sync runs";
    vel::test::pump(2500);
    // A new account sees the one-time hint at the add button; a click on the dimmed page ends it.
    x.run({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("800"),
           QStringLiteral("500"), QStringLiteral("click"), QStringLiteral("1")});
    vel::test::pump(500);
    // The quick-add row ("Add task", above the list) takes a click; the rest is typed: the task
    // is set for the next minute of the clock (at least a few seconds ahead, so that it is
    // stored before then), and its reminder is what the new account will see.
    x.run({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("600"),
           QStringLiteral("110"), QStringLiteral("click"), QStringLiteral("1")});
    vel::test::pump(500);
    // A time typed in Today is today's: a run in the last minutes of the day waits for the next.
    const QDateTime midnight(QDate::currentDate().addDays(1), QTime(0, 0));
    if (const qint64 left = QDateTime::currentDateTime().msecsTo(midnight); left < 150000)
        vel::test::pump(int(left) + 2000);
    QDateTime due = QDateTime::currentDateTime().addSecs(60);
    due.setTime(QTime(due.time().hour(), due.time().minute()));
    if (QDateTime::currentDateTime().secsTo(due) < 10) due = due.addSecs(60);
    x.type(QStringLiteral("Buy milk at ") + due.toString(QStringLiteral("HH:mm")));
    x.key(QStringLiteral("Return"));
    auto hasTask = [&] {
        const auto rec = [&]() -> std::optional<FakeSyncServer::Json> {
            for (const auto &r : server.requestsFor("PutAll")) {
                const auto body = FakeSyncServer::Json::parse(r.body, nullptr, false);
                if (!body.is_object() || !body.contains("tasks")) continue;
                for (const auto &t : body["tasks"])
                    if (QString::fromStdString(t.value("Name", std::string())).startsWith(QStringLiteral("Buy milk")))
                        return t;
            }
            return std::nullopt;
        }();
        return rec.has_value() && server.record(kEmail, "tasks", rec->value("UID", std::string())).has_value();
    };
    EXPECT_TRUE(waitFor(hasTask, 20000)) << "the task reaches the server";
    // At its minute the reminder reaches the desktop's notification server.
    if (bus.available()) {
        auto reminded = [&] {
            return std::any_of(notifications.shown.cbegin(), notifications.shown.cend(),
                               [](const QString &n) { return n.contains(QStringLiteral("Buy milk")); });
        };
        EXPECT_TRUE(waitFor(reminded, int(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(due))) + 20000))
                << "the reminder of " << due.toString(Qt::ISODate).toStdString()
                << " was not shown; shown: " << notifications.shown.join(QStringLiteral(" | ")).toStdString();
        EXPECT_GE(QDateTime::currentDateTime().addSecs(1), due) << "not before its minute";
    }

    // SIGTERM ends the program with exit code 0.
    app.terminate();
    if (!app.waitForFinished(10000)) {
        // Say where it waits before it is killed, so that a hang found once can be read.
        const QString stacks = threadStacks(app.processId());
        app.kill();
        app.waitForFinished(5000);
        FAIL() << "the program ends on SIGTERM; its threads:\n" << stacks.toStdString();
    }
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    const QStringList errors = errorLines(env.cacheHome());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The wait for the reminder's minute is at most 70 s of it.
    EXPECT_LT(clock.elapsed(), 150000) << "the story takes a little over a minute at most";
}

} // namespace program_smoke_test

#include "program_smoke_test.moc"
