// The benchmark of the built program, as a user runs it: bin/velora_app on a virtual X display
// against the loopback sync server, whose account is seeded with a long-used account's tasks, with
// the main-loop probe (libvelora_loop_probe.so) preloaded. For each size it signs in (the first
// download), quits, starts again from the local file, lets another device change a thousand
// tasks, and selects every row of the list; it prints the figures of each phase as min/median
// over the runs, with the machine's load. Started by bench/program/run.
//
//   program_bench [--tasks 10000,100000] [--runs 3] [--display :N] [--port N]
//
// --display uses a running X server instead of starting a virtual one of its own; --port serves
// the loopback server on that port instead of a free one.

#include "support/fake_server_front.h"
#include "support/fake_server_seed.h"
#include "support/fake_sync_server.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <cstring>

namespace {

using vel::test::FakeSyncServer;

const std::string kLogin = "demo@example.com";
const std::string kPassword = "demo-password";

long long nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

void pump(int ms) { vel::test::pump(ms); }
bool waitFor(const std::function<bool()> &condition, int ms) { return vel::test::waitUntil(condition, ms); }

// What the probe wrote so far.
struct ProbeLog {
    struct Hold {
        long long posted = 0, wait = 0;
    };
    std::optional<long long> start, paint, list;
    int listRows = 0;
    std::vector<Hold> holds;
    long long lastBeat = 0;

    static ProbeLog read(const QString &path) {
        ProbeLog log;
        std::ifstream in(path.toStdString());
        std::string kind;
        while (in >> kind) {
            long long a = 0, b = 0;
            if (kind == "hold") {
                in >> a >> b;
                log.holds.push_back({a, b});
            } else if (kind == "list") {
                in >> a >> b;
                log.list = a;
                log.listRows = int(b);
            } else {
                in >> a;
                if (kind == "start") log.start = a;
                else if (kind == "paint") log.paint = a;
                else if (kind == "beat") log.lastBeat = a;
            }
        }
        return log;
    }
    // The longest hold that began in [from, to), in ms.
    double longest(long long from, long long to) const {
        long long worst = 0;
        for (const Hold &h : holds)
            if (h.posted >= from && h.posted < to) worst = std::max(worst, h.wait);
        return double(worst) / 1e6;
    }
    // The end of the last hold that began before `to`.
    long long lastHoldEnd(long long to) const {
        long long end = 0;
        for (const Hold &h : holds)
            if (h.posted < to && h.wait >= 16000000) end = std::max(end, h.posted + h.wait);
        return end;
    }
};

class Xdotool {
public:
    explicit Xdotool(QString display) : _display(std::move(display)) {
        _binary = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    }
    bool available() const { return !_binary.isEmpty(); }
    QString run(const QStringList &args) const {
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("DISPLAY"), _display);
        p.setProcessEnvironment(e);
        p.start(_binary, args);
        if (!p.waitForFinished(10000)) p.kill();
        p.waitForFinished(1000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    QString window() const {
        return run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                    QStringLiteral("^Velora$")})
                .section(QLatin1Char('\n'), 0, 0);
    }
    void key(const QString &keys) const {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")};
        args << keys.split(QLatin1Char(' '));
        run(args);
    }
    void type(const QString &text) const {
        run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
    }
    void click(const QString &window, int x, int y) const {
        run({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x), QString::number(y)});
        run({QStringLiteral("click"), QStringLiteral("1")});
    }
    void focus(const QString &window) const { run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}); }

private:
    QString _display;
    QString _binary;
};

double peakMb(qint64 pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double load1() {
    std::ifstream in("/proc/loadavg");
    double l = 0;
    in >> l;
    return l;
}

// One program run on one data folder.
class Program {
public:
    Program(const vel::test::FakeServerFront &server, const QString &display, const QString &home,
            const QString &probeOut)
        : _probeOut(probeOut) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        e.insert(QStringLiteral("DISPLAY"), display);
        e.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
        e.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
        e.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        e.insert(QStringLiteral("HOME"), home);
        e.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
        e.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
        e.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
        e.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
        e.insert(QStringLiteral("VELORA_SYNC_URL"), server.syncUrl());
        e.insert(QStringLiteral("VELORA_SYNC_HOST"), QStringLiteral("127.0.0.1"));
        e.insert(QStringLiteral("VELORA_WEB_API_ORIGIN"), server.origin());
        e.insert(QStringLiteral("VELORA_PUSH_ORIGIN"), server.pushOrigin());
        e.insert(QStringLiteral("VELORA_PRESENCE_URL"), server.presenceUrl());
        e.insert(QStringLiteral("VELORA_PROBE_OUT"), probeOut);
        e.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELORA_PROBE_LIBRARY));
        _process.setProcessEnvironment(e);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyRead, [this] { _said += _process.readAll(); });
        QFile::remove(probeOut);
        startedAt = nowNs();
        _process.start(QStringLiteral(VELORA_APP_BINARY), {});
        _process.waitForStarted(10000);
    }
    ~Program() { quit(); }
    void quit() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(30000)) _process.kill();
        _process.waitForFinished(5000);
    }
    ProbeLog probe() const { return ProbeLog::read(_probeOut); }
    qint64 pid() const { return _process.processId(); }
    const QByteArray &said() const { return _said; }
    long long startedAt = 0;

private:
    QString _probeOut;
    QProcess _process;
    QByteArray _said;
};

// Waits until the loop has not been held 16 ms or more for `quietMs`, or `limitMs` has passed;
// answers the time it stopped waiting, the end of the phase's window.
long long settle(const Program &program, int quietMs, int limitMs) {
    const long long begin = nowNs();
    while (nowNs() - begin < (long long)limitMs * 1000000) {
        pump(250);
        const long long now = nowNs();
        const long long last = std::max(program.probe().lastHoldEnd(now), begin);
        if (now - last >= (long long)quietMs * 1000000) return now;
    }
    return nowNs();
}

using Figures = std::map<std::string, double>;

Figures oneRun(int tasks, const QString &display, const Xdotool &x, quint16 port) {
    Figures f;
    FakeSyncServer server;
    server.addAccount(kLogin, kPassword, "Demo");
    vel::test::SeedWorkload workload;
    workload.tasks = tasks;
    vel::test::seedWorkload(server, kLogin, workload);
    vel::test::FakeServerFront front(server, port); // one port for the actions, the hub and the presence socket
    QTemporaryDir home;
    const QString probeOut = home.path() + QStringLiteral("/probe.txt");

    {
        // The first start: sign in, and the first download fills the file.
        Program program(front, display, home.path(), probeOut);
        QString window;
        if (!waitFor([&] { return !(window = x.window()).isEmpty(); }, 30000)) return f;
        if (!waitFor([&] { return program.said().contains("OnBoardingCubit created"); }, 30000)) return f;
        pump(2000);
        x.focus(window);
        pump(300);
        x.key(QStringLiteral("Tab Tab Tab Tab space"));
        pump(800);
        x.type(QString::fromStdString(kLogin));
        x.key(QStringLiteral("Return"));
        if (!waitFor([&] { return !server.requestsFor("checkLogin").empty(); }, 10000)) return f;
        pump(1500);
        x.type(QString::fromStdString(kPassword));
        const long long signIn = nowNs();
        x.key(QStringLiteral("Return"));
        if (!waitFor([&] { return program.probe().list.has_value(); }, 600000)) return f;
        const long long end = settle(program, 3000, 300000);
        f["first download: longest hold (ms)"] = program.probe().longest(signIn, end + 1);
        f["first download: VmHWM (MB)"] = peakMb(program.pid());
        program.quit();
    }
    {
        // The next start, from the local file.
        Program program(front, display, home.path(), probeOut);
        if (!waitFor([&] { return program.probe().list.has_value(); }, 120000)) return f;
        ProbeLog log = program.probe();
        const long long listAt = *log.list;
        f["start to painted list (ms)"] = double(listAt - program.startedAt) / 1e6;
        f["hold before the first paint (ms)"] = log.paint ? log.longest(0, *log.paint) : 0;
        f["start-up hold (ms)"] = log.longest(log.paint.value_or(0), listAt + 1);
        const long long settled = settle(program, 3000, 120000);
        log = program.probe();
        f["after the list: longest hold (ms)"] = log.longest(listAt + 1, settled + 1);
        f["rows of the first list"] = log.listRows;

        // Another device changes a thousand tasks; the change signal brings them.
        const size_t before = server.requestsFor("ProcessAll").size();
        const long long edited = nowNs();
        for (int i = 0; i < std::min(1000, tasks); ++i) vel::test::editSeededTask(server, kLogin, i, 1);
        waitFor([&] { return server.requestsFor("ProcessAll").size() > before; }, 60000);
        const long long synced = settle(program, 3000, 120000);
        f["1 000-task sync: longest hold (ms)"] = program.probe().longest(edited, synced + 1);

        // Every row selected: a click on the first row's text, then Ctrl+A.
        const QString window = x.window();
        x.focus(window);
        x.click(window, 700, 160);
        pump(1500);
        settle(program, 1000, 30000);
        const long long selecting = nowNs();
        x.key(QStringLiteral("ctrl+a"));
        const long long selected = settle(program, 2000, 60000);
        f["select-all: longest hold (ms)"] = program.probe().longest(selecting, selected + 1);
        x.key(QStringLiteral("Escape"));
        program.quit();
    }
    return f;
}

std::vector<int> sizesOf(const std::string &text) {
    std::vector<int> out;
    size_t from = 0;
    while (from < text.size()) {
        const size_t comma = text.find(',', from);
        out.push_back(std::stoi(text.substr(from, comma - from)));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return out;
}

} // namespace

int main(int argc, char **argv) {
    std::vector<int> sizes{10000, 100000};
    int runs = 3;
    QString givenDisplay;
    quint16 port = 0;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--tasks")) sizes = sizesOf(argv[++i]);
        else if (!std::strcmp(argv[i], "--runs")) runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--display")) givenDisplay = QString::fromLocal8Bit(argv[++i]);
        else if (!std::strcmp(argv[i], "--port")) port = quint16(std::atoi(argv[++i]));
    }
    QCoreApplication app(argc, argv);
    std::optional<vel::test::VirtualDisplay> ownDisplay;
    if (givenDisplay.isEmpty()) givenDisplay = ownDisplay.emplace(QStringLiteral("1300x740x24")).name();
    const QString displayName = givenDisplay;
    if (displayName.isEmpty()) {
        std::fprintf(stderr, "program_bench: Xvfb is not installed (scripts/bootstrap installs it)\n");
        return 2;
    }
    Xdotool x(displayName);
    if (!x.available()) {
        std::fprintf(stderr, "program_bench: xdotool is not installed (scripts/bootstrap installs it)\n");
        return 2;
    }
    std::printf("program benchmark: %d core(s), load %.1f at the start\n", QThread::idealThreadCount(), load1());
    for (int tasks : sizes) {
        std::map<std::string, std::vector<double>> all;
        for (int r = 0; r < runs; ++r) {
            const Figures f = oneRun(tasks, displayName, x, port);
            if (f.empty())
                std::fprintf(stderr, "program_bench: run %d at %d tasks did not reach its list\n", r + 1, tasks);
            for (const auto &[name, value] : f) all[name].push_back(value);
        }
        std::printf("\n%d tasks (%d runs, load %.1f at the end)\n", tasks, runs, load1());
        std::printf("%-40s %10s %10s %10s\n", "figure", "min", "median", "max");
        for (auto &[name, values] : all) {
            std::sort(values.begin(), values.end());
            std::printf("%-40s %10.1f %10.1f %10.1f\n", name.c_str(), values.front(), values[values.size() / 2],
                        values.back());
        }
        std::fflush(stdout);
    }
    return 0;
}
