// The built program takes every key typed into the quick add: a new user signs up, and names with
// dates in English and Russian are typed into Today's quick-add row by xdotool at 10 ms a key,
// Enter after each, right after a start and again while the machine is busy (a load this test
// makes itself and ends), with continuous creation off (the first start) and on (a second start
// in Russian). Every name is stored exactly, with its date, in the order typed; the counts are
// printed. Program, server, display and bus are started as program_smoke starts them.
#include "support/fake_sync_server.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include "core/db/db_row.h"
#include "platform/preferences/json_preferences_store.h"
#include "sqlite/sqlite_connection.h"
#include "support/wait.h"

#include <QDate>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <gtest/gtest.h>

namespace typing_smoke_test {

using vel::test::FakeSyncServer;

const std::string kEmail = "typist@example.com";
constexpr int kNames = 50;

QString xdotoolBinary() { return QStandardPaths::findExecutable(QStringLiteral("xdotool")); }

// Runs xdotool on the display; waits at most `ms` for it.
QString xdo(const QString &display, const QStringList &args, int ms = 60000) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(e);
    p.start(xdotoolBinary(), args);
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

// One typed task: the text typed, the name it is stored under and its begin.
struct Typed {
    QString text, name;
    QDateTime begin;
};

QList<Typed> names(const QString &run, bool russian) {
    const QDate today = QDate::currentDate();
    QList<Typed> out;
    for (int i = 0; i < kNames; ++i) {
        const QString tag = QStringLiteral("%1n%2").arg(run).arg(i, 2, 10, QLatin1Char('0'));
        const bool tomorrow = i % 2 == 0;
        const QDate day = tomorrow ? today.addDays(1) : today;
        if (russian) {
            const QString name = QStringLiteral("Позвонить маме %1").arg(tag);
            out << Typed{name + (tomorrow ? QStringLiteral(" завтра в 10") : QStringLiteral(" сегодня в 18:30")), name,
                         QDateTime(day, tomorrow ? QTime(10, 0) : QTime(18, 30), Qt::UTC)};
        } else {
            const QString name = QStringLiteral("Buy bread %1").arg(tag);
            out << Typed{name + (tomorrow ? QStringLiteral(" tomorrow at 9:15") : QStringLiteral(" today at 18:00")), name,
                         QDateTime(day, tomorrow ? QTime(9, 15) : QTime(18, 0), Qt::UTC)};
        }
    }
    return out;
}

// A busy machine for a bounded time: one spinning shell per core, each ended by `timeout`.
class BusyMachine {
public:
    explicit BusyMachine(int seconds) {
        const int n = std::max(2, QThread::idealThreadCount());
        for (int i = 0; i < n; ++i) {
            auto *p = new QProcess;
            p->start(QStringLiteral("timeout"),
                     {QString::number(seconds), QStringLiteral("sh"), QStringLiteral("-c"),
                      QStringLiteral("while :; do :; done")});
            _spinners.push_back(std::unique_ptr<QProcess>(p));
        }
    }
    ~BusyMachine() {
        for (auto &p : _spinners) {
            p->kill();
            p->waitForFinished(2000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> _spinners;
};

class TypingIsNeverLost : public ::testing::Test {
protected:
    void SetUp() override {
        display = std::make_unique<vel::test::VirtualDisplay>(QStringLiteral("1300x740x24"));
        if (display->name().isEmpty()) GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
        if (xdotoolBinary().isEmpty()) GTEST_SKIP() << "xdotool is not installed (scripts/bootstrap installs it)";
    }
    void TearDown() override {
        if (app && app->state() != QProcess::NotRunning) stop();
    }
    void start(const QString &lang) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display->name());
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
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
        app->setProcessEnvironment(e);
        app->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(app.get(), &QProcess::readyRead, [this] { said += app->readAll(); });
        app->start(QStringLiteral(VELORA_APP_BINARY), {});
        ASSERT_TRUE(app->waitForStarted(10000));
        ASSERT_TRUE(vel::test::waitUntil(
                [&] {
                    window = xdo(display->name(), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                   QStringLiteral("--name"), QStringLiteral("^Velora$")})
                                     .section(QLatin1Char('\n'), 0, 0);
                    return !window.isEmpty();
                },
                30000))
                << "the window appears";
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
    void click(int x, int y) {
        xdo(display->name(), {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                              QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
    }
    // Types every name with Enter after it, in one go at 10 ms a key, into the quick-add row.
    void typeAll(const QList<Typed> &typed) {
        click(600, 110); // the "Add task" row above the list
        vel::test::pump(300);
        QString text;
        for (const Typed &t : typed) text += t.text + QLatin1Char('\n');
        xdo(display->name(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), text}, 120000);
    }
    // The tasks of one run as the program stored them, in the order they were created.
    QList<std::pair<QString, QString>> stored(const QString &run) {
        QList<std::pair<QString, QString>> out;
        QString path;
        QDirIterator it(env.root(), {QStringLiteral("local_database.db")}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) path = it.next();
        if (path.isEmpty()) return out;
        vel::sqlite::OpenOptions o;
        o.readOnly = true;
        vel::sqlite::Connection c(path, o);
        for (const vel::DbRow &r : c.query(QStringLiteral("SELECT name, termBegin FROM Tasks WHERE name LIKE ? ORDER BY rowid"),
                                           {QStringLiteral("%") + run + QStringLiteral("n%")}))
            out << std::pair{r.value("name").textOr(), r.value("termBegin").textOr()};
        return out;
    }
    // Counts the names stored exactly with their begins, in order; reports what differs.
    int check(const QString &run, const QList<Typed> &typed, const char *what) {
        const auto got = stored(run);
        int exact = 0;
        for (qsizetype i = 0; i < typed.size(); ++i) {
            const QString begin = typed[i].begin.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
            if (i < got.size() && got[i].first == typed[i].name && got[i].second == begin) {
                ++exact;
                continue;
            }
            ADD_FAILURE() << what << ": #" << i << " typed " << typed[i].text.toStdString() << ", stored "
                          << (i < got.size() ? (got[i].first + QStringLiteral(" @ ") + got[i].second).toStdString()
                                             : std::string("nothing"));
        }
        EXPECT_EQ(got.size(), typed.size()) << what;
        std::fprintf(stderr, "[typing] %s: %d of %d names stored exactly\n", what, exact, int(typed.size()));
        return exact;
    }
    // Waits until the program has stored `n` tasks of the run (or gives up after `ms`).
    void awaitStored(const QString &run, int n, int ms) {
        vel::test::waitUntil([&] { return stored(run).size() >= n; }, ms);
        vel::test::pump(1500); // the last answers settle
    }

    vel::test::TempEnv env;
    std::unique_ptr<vel::test::VirtualDisplay> display;
    FakeSyncServer server;
    std::unique_ptr<QProcess> app;
    QByteArray said;
    QString window;
};

TEST_F(TypingIsNeverLost, TwoHundredQuickAddsTypedAtXdotoolSpeedAreAllStoredInOrder) {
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
    xdo(display->name(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                          QString::fromStdString(kEmail)});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vel::test::waitUntil([&] { return !server.requestsFor("checkLogin").empty(); }, 10000));
    vel::test::pump(1500);
    xdo(display->name(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Nina")});
    key(QStringLiteral("Return"));
    xdo(display->name(), {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
                          QStringLiteral("longpassword")});
    key(QStringLiteral("Return"));
    ASSERT_TRUE(vel::test::waitUntil([&] { return server.password(kEmail).has_value(); }, 15000));
    ASSERT_TRUE(vel::test::waitUntil([&] { return !server.requestsFor("ProcessAll").empty(); }, 20000));
    vel::test::pump(2500);
    click(800, 500); // the one-time hint of a new account ends with a click

    // Continuous creation off (the default): 50 names right after the start, 50 on a busy machine.
    const auto r1 = names(QStringLiteral("a"), false);
    typeAll(r1);
    awaitStored(QStringLiteral("a"), kNames, 30000);
    exact += check(QStringLiteral("a"), r1, "after the sign-up, continuous creation off");
    {
        BusyMachine busy(45);
        const auto r2 = names(QStringLiteral("b"), false);
        typeAll(r2);
        awaitStored(QStringLiteral("b"), kNames, 30000);
        exact += check(QStringLiteral("b"), r2, "busy machine, continuous creation off");
    }
    key(QStringLiteral("Escape")); // the feedback invitation, due at the 20th task, opened once the keys stopped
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
    const auto r3 = names(QStringLiteral("c"), true);
    typeAll(r3);
    awaitStored(QStringLiteral("c"), kNames, 30000);
    exact += check(QStringLiteral("c"), r3, "right after a start, continuous creation on");
    {
        BusyMachine busy(45);
        const auto r4 = names(QStringLiteral("d"), true);
        typeAll(r4);
        awaitStored(QStringLiteral("d"), kNames, 30000);
        exact += check(QStringLiteral("d"), r4, "busy machine, continuous creation on");
    }
    stop();
    std::fprintf(stderr, "[typing] %d of %d names stored exactly in %lld s\n", exact, 4 * kNames,
                 qint64(clock.elapsed() / 1000));
    EXPECT_EQ(exact, 4 * kNames);
}

} // namespace typing_smoke_test
