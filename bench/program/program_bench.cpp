// The benchmark of the built program, as a user runs it: bin/velora_app on a virtual X display
// against the loopback sync server, whose account is seeded with a long-used account's tasks, with
// the main-loop probe (libvelora_loop_probe.so) preloaded. For each size it signs in (the first
// download), quits, starts again from the local file, lets another device change a thousand
// tasks, selects every row of the list, shows each list of the side column, sorts the longest
// one, types a global search and opens the task it finds (a 10 000-line description and a
// 10 000-message discussion), shows the calendar's week, and drags a card of the seeded board to
// the next column; then it starts once with a thousand changes of another device waiting on the
// server and once after a crash (the file's pages are checked); it prints the figures of each phase as min/median/max over the runs, with the
// machine's load. Input goes through xdotool to the real window; the probe tells the driver where
// a control is and when a view painted. Started by bench/program/run.
//
//   program_bench [--tasks 10000,100000] [--runs 3] [--display :N] [--port N]
//                 [--cards 1000] [--messages 10000] [--description-lines 10000]
//                 [--only lists,sort,search,calendar,board,starts]   (the phases after select-all;
//                 starts: the start with changes waiting and the start after a crash)
//
// VELORA_BENCH_APP=<path> runs that velora_app instead of this build's (to compare two builds).
// VELORA_BENCH_PERF=<file> profiles the second start and its session, VELORA_BENCH_PERF_SORT=<file>
// the sort by date and its sync, VELORA_BENCH_PERF_STARTS=<file> the two starts of the starts phase.
// VELORA_BENCH_PROBES=<folder> keeps each program's probe log in that folder (with VELORA_PROBE_STACKS=<ms>
// set, the log has the stacks of the holds of <ms> or more: see loop_probe.cpp).
// VELORA_BENCH_SAID=<file> appends each program's output to that file as it ends.
// VELORA_BENCH_HEAPTRACK=<file> records the session's start (the program started from its file,
// through the phases after it) with heaptrack into <file>.zst, for `heaptrack_print`.
// --display uses a running X server instead of starting a virtual one of its own; --port serves
// the loopback server on that port instead of a free one.

#include "support/fake_server_front.h"
#include "support/fake_server_seed.h"
#include "support/fake_sync_server.h"
#include "support/temp_env.h"
#include "support/virtual_display.h"
#include "support/wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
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
    std::optional<long long> start, paint, list, whole;
    int listRows = 0;
    std::vector<Hold> holds;
    std::vector<long long> keys;      // when key presses reached the focused widget
    std::vector<std::string> answers; // the probe's answers to the driver: "<kind> <id> ..."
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
            } else if (kind == "stack") { // VELORA_PROBE_STACKS's, for a reader of the log
                std::string rest;
                std::getline(in, rest);
            } else if (kind == "at" || kind == "item" || kind == "end" || kind == "rows" || kind == "painted" ||
                       kind == "texts") {
                std::string rest;
                std::getline(in, rest);
                log.answers.push_back(kind + rest);
            } else {
                in >> a;
                if (kind == "start") log.start = a;
                else if (kind == "key") log.keys.push_back(a);
                else if (kind == "paint") log.paint = a;
                else if (kind == "whole") log.whole = a;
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
    // The end of the chain of holds of 16 ms or more that follows `from` with gaps under `gap`
    // (from itself when none follows): when the loop fell quiet after something began.
    long long quietAfter(long long from, long long gap) const {
        std::vector<Hold> sorted;
        for (const Hold &h : holds)
            if (h.posted >= from && h.wait >= 16000000) sorted.push_back(h);
        std::sort(sorted.begin(), sorted.end(), [](const Hold &a, const Hold &b) { return a.posted < b.posted; });
        long long end = from;
        for (const Hold &h : sorted) {
            if (h.posted - end > gap) break;
            end = std::max(end, h.posted + h.wait);
        }
        return end;
    }
    // Whether the loop may be held right now: the probe beats once a second while its calls are
    // delivered, so a beat older than that means a hold that has not ended (and is not logged) yet.
    bool holdInProgress(long long now) const { return lastBeat > 0 && now - lastBeat > 1200000000LL; }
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
    const QString &display() const { return _display; }
    void focus(const QString &window) const { run({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}); }
    void moveTo(int x, int y) const { run({QStringLiteral("mousemove"), QString::number(x), QString::number(y)}); }
    void clickAt(int x, int y) const {
        moveTo(x, y);
        run({QStringLiteral("click"), QStringLiteral("1")});
    }
    void button(bool down) const {
        run({down ? QStringLiteral("mousedown") : QStringLiteral("mouseup"), QStringLiteral("1")});
    }

private:
    QString _display;
    QString _binary;
};

// A size field of the program's /proc status ("VmHWM:", "RssAnon:", ...), in MB.
double statusMb(qint64 pid, const std::string &field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
    return 0;
}
double peakMb(qint64 pid) { return statusMb(pid, "VmHWM:"); }

double load1() {
    std::ifstream in("/proc/loadavg");
    double l = 0;
    in >> l;
    return l;
}

// The time a program's threads spent on a processor, read every 20 ms on a thread of its own from
// each thread's schedstat (nanoseconds, not the 10 ms ticks of /proc/<pid>/stat), so that the end
// of a burst of work is seen to within a window, whatever the driver waits for meanwhile.
class CpuTrace {
public:
    explicit CpuTrace(qint64 pid) : _pid(pid), _thread([this] { run(); }) {}
    ~CpuTrace() {
        _stop = true;
        _thread.join();
    }
    // When the work in [from, to] ended: the last 500 ms window in which the program used a tenth
    // of a processor or more (the probe's own beat stays well under that), and in it the end of
    // the last 20 ms step that used a quarter of one; `from` when there is none.
    long long busyUntil(long long from, long long to) const {
        constexpr long long window = 500000000; // ns
        std::lock_guard lock(_mutex);
        long long busy = from;
        size_t first = 0;
        for (size_t last = 1; last < _samples.size(); ++last) {
            const auto &[at, cpu] = _samples[last];
            if (at < from || at > to) continue;
            while (first < last && at - _samples[first].first > window) ++first;
            if (at - _samples[first].first < window / 2) continue;
            if ((cpu - _samples[first].second) * 10 < at - _samples[first].first) continue;
            for (size_t k = last; k > first; --k) {
                const auto &[end, used] = _samples[k];
                const auto &[begin, before] = _samples[k - 1];
                if ((used - before) * 4 >= end - begin) {
                    busy = std::max(busy, std::min(end, to));
                    break;
                }
            }
        }
        return busy;
    }
    // The largest resident size read since the last call (MB), with what it was made of: the
    // program's own memory, the file pages it maps (the database's memory map among them) and
    // shared memory. Sampled every 20 ms, so a peak shorter than that may be missed.
    struct Resident {
        double rss = 0, anon = 0, file = 0, shmem = 0;
    };
    Resident takePeak() {
        std::lock_guard lock(_mutex);
        return std::exchange(_peak, Resident{});
    }

private:
    void readResident() {
        std::ifstream status("/proc/" + std::to_string(_pid) + "/status");
        Resident now;
        std::string line;
        const auto field = [&](const char *name, double &to) {
            if (line.rfind(name, 0) == 0) to = std::stod(line.substr(std::strlen(name))) / 1024.0;
        };
        while (std::getline(status, line)) {
            field("VmRSS:", now.rss);
            field("RssAnon:", now.anon);
            field("RssFile:", now.file);
            field("RssShmem:", now.shmem);
        }
        std::lock_guard lock(_mutex);
        if (now.rss > _peak.rss) _peak = now;
    }
    void run() {
        // Each thread's time as last read: what it adds since is counted, and a thread that
        // ended takes nothing back.
        std::map<QString, long long> seen;
        long long cpu = 0;
        while (!_stop) {
            QDir tasks(QStringLiteral("/proc/%1/task").arg(_pid));
            for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                std::ifstream in(tasks.filePath(tid + QStringLiteral("/schedstat")).toStdString());
                long long ns = 0;
                if (!(in >> ns)) continue;
                long long &last = seen[tid];
                cpu += std::max(0LL, ns - last);
                last = ns;
            }
            {
                std::lock_guard lock(_mutex);
                _samples.emplace_back(nowNs(), cpu);
            }
            readResident();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const qint64 _pid;
    std::atomic<bool> _stop{false};
    mutable std::mutex _mutex;
    std::vector<std::pair<long long, long long>> _samples; // (when, processor time so far)
    Resident _peak;
    std::thread _thread;
};

// One program run on one data folder.
class Program {
public:
    // With `heapOut`, heaptrack records every allocation of the program into `heapOut`.zst.
    Program(const vel::test::FakeServerFront &server, const QString &display, const QString &home,
            const QString &probeOut, const QString &heapOut = {})
        : _probeOut(probeOut), _probeIn(probeOut + QStringLiteral(".in")) {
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
        e.insert(QStringLiteral("VELORA_PROBE_IN"), _probeIn);
        e.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VELORA_PROBE_LIBRARY));
        if (!heapOut.isEmpty()) startHeaptrack(e, heapOut);
        _process.setProcessEnvironment(e);
        _process.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&_process, &QProcess::readyRead, [this] { _said += _process.readAll(); });
        QFile::remove(probeOut);
        QFile::remove(_probeIn);
        std::ofstream(_probeIn.toStdString()).flush();
        startedAt = nowNs();
        // VELORA_BENCH_APP runs another build of the program (another checkout's, to compare).
        const QString binary = qEnvironmentVariableIsEmpty("VELORA_BENCH_APP")
                ? QStringLiteral(VELORA_APP_BINARY)
                : qEnvironmentVariable("VELORA_BENCH_APP");
        _process.start(binary, {});
        _process.waitForStarted(10000);
        _trace = std::make_unique<CpuTrace>(_process.processId());
    }
    ~Program() {
        quit();
        if (const QByteArray file = qgetenv("VELORA_BENCH_SAID"); !file.isEmpty()) {
            _said += _process.readAll();
            std::ofstream(file.toStdString(), std::ios::app) << "=== program started at " << startedAt << "\n"
                                                             << _said.toStdString();
        }
        // VELORA_BENCH_PROBES=<folder> keeps each program's probe log there, named by its start (on
        // the probe's and perf's clock), to read its holds beside a profile.
        if (const QString folder = qEnvironmentVariable("VELORA_BENCH_PROBES"); !folder.isEmpty())
            QFile::copy(_probeOut, folder + QStringLiteral("/probe.%1.txt").arg(startedAt));
        // The interpreter ends once the program closed its end of the pipe.
        if (_heaptrack.state() != QProcess::NotRunning) _heaptrack.waitForFinished(600000);
        if (!_heapPipe.isEmpty()) QFile::remove(_heapPipe);
    }
    // Ends the program as a crash or a power cut does: no clean close of its files.
    void crash() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.kill();
        _process.waitForFinished(30000);
    }
    void quit() {
        if (_process.state() == QProcess::NotRunning) return;
        _process.terminate();
        if (!_process.waitForFinished(30000)) _process.kill();
        _process.waitForFinished(5000);
    }
    ProbeLog probe() const { return ProbeLog::read(_probeOut); }

    // Sends a command to the probe; its id.
    std::string send(const std::string &kind, const std::string &args) {
        const std::string id = std::to_string(++_lastId);
        std::ofstream in(_probeIn.toStdString(), std::ios::app);
        in << kind << ' ' << id << ' ' << args << '\n';
        in.flush();
        return id;
    }
    // The answers of kind `kind` to command `id` ("<kind> <id> <rest>": each rest), once the
    // probe wrote `last` (the kind of the final line of the answer) or `ms` passed.
    std::vector<std::string> answers(const std::string &id, const std::string &kind, const std::string &last,
                                     int ms) const {
        std::vector<std::string> out;
        waitFor(
                [&] {
                    out.clear();
                    bool done = false;
                    for (const std::string &a : probe().answers) {
                        std::istringstream line(a);
                        std::string k, i;
                        line >> k >> i;
                        if (i != id) continue;
                        std::string rest;
                        std::getline(line, rest);
                        if (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
                        if (k == kind) out.push_back(rest);
                        if (k == last) done = true;
                    }
                    return done;
                },
                ms);
        return out;
    }
    // The visible rect of the widget named `name` (object name, accessible name or text).
    std::optional<QRect> find(const std::string &name, int ms = 10000) {
        std::optional<QRect> r;
        waitFor(
                [&] {
                    const std::string id = send("find", name);
                    const auto a = answers(id, "at", "at", 10000);
                    if (!a.empty()) r = rectOf(a.front());
                    if (!r) pump(200);
                    return r.has_value();
                },
                ms);
        return r;
    }
    std::optional<QRect> rowRect(const std::string &view, int row) {
        const std::string id = send("row", view + ' ' + std::to_string(row));
        const auto a = answers(id, "at", "at", 10000);
        return a.empty() ? std::nullopt : rectOf(a.front());
    }
    // The rows of the shown item view `view`; with `tasksOnly` its group headers left out.
    int rows(const std::string &view, bool tasksOnly = false) {
        const std::string id = send(tasksOnly ? "taskrows" : "rows", view);
        const auto a = answers(id, "rows", "rows", 10000);
        return a.empty() ? -1 : std::atoi(a.front().c_str());
    }
    // The texts of the labels under the shown widget `name`, joined by '|'.
    std::string texts(const std::string &name) {
        const std::string id = send("texts", name);
        const auto a = answers(id, "texts", "texts", 30000);
        return a.empty() ? std::string() : a.front();
    }
    // The shown buttons under `parent` whose names start with `prefix` ("-" for any), or with
    // `parent` "*" every shown widget named `prefix`: name and rect.
    std::vector<std::pair<std::string, QRect>> buttons(const std::string &parent, const std::string &prefix) {
        const std::string id = parent == "*" ? send("all", prefix) : send("list", parent + ' ' + prefix);
        std::vector<std::pair<std::string, QRect>> out;
        for (const std::string &a : answers(id, "item", "end", 10000)) {
            std::istringstream line(a);
            std::string name;
            line >> name;
            std::string rest;
            std::getline(line, rest);
            if (auto r = rectOf(rest)) out.emplace_back(name, *r);
        }
        return out;
    }
    // When the watched widget painted (see the probe's "watch"), or nothing within `ms`.
    std::optional<long long> painted(const std::string &id, int ms) const {
        const auto a = answers(id, "painted", "painted", ms);
        if (a.empty()) return std::nullopt;
        return std::atoll(a.front().c_str());
    }
    qint64 pid() const { return _process.processId(); }
    // The end of the last burst of work in [from, to] (see CpuTrace).
    long long busyUntil(long long from, long long to) const { return _trace->busyUntil(from, to); }
    // The largest resident size since the last call, and what it was made of (see CpuTrace).
    CpuTrace::Resident takeResidentPeak() { return _trace->takePeak(); }
    const QByteArray &said() const { return _said; }
    long long startedAt = 0;

private:
    static std::optional<QRect> rectOf(const std::string &text) {
        std::istringstream in(text);
        int x = 0, y = 0, w = 0, h = 0;
        if (!(in >> x >> y >> w >> h) || w <= 0 || h <= 0) return std::nullopt;
        return QRect(x, y, w, h);
    }
    // heaptrack's own way: its preload library writes to a pipe that its interpreter reads.
    void startHeaptrack(QProcessEnvironment &e, const QString &out) {
        _heapPipe = out + QStringLiteral(".pipe");
        QFile::remove(_heapPipe);
        if (::mkfifo(_heapPipe.toLocal8Bit().constData(), 0600) != 0) {
            std::fprintf(stderr, "program_bench: no pipe for heaptrack at %s\n", qPrintable(_heapPipe));
            _heapPipe.clear();
            return;
        }
        const QString lib = QStringLiteral("/usr/lib/heaptrack");
        _heaptrack.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"), QStringLiteral("\"$0\" < \"$1\" | zstd -q -c > \"$2\""),
                          lib + QStringLiteral("/libexec/heaptrack_interpret"), _heapPipe,
                          out + QStringLiteral(".zst")});
        _heaptrack.waitForStarted(10000);
        e.insert(QStringLiteral("LD_PRELOAD"),
                 lib + QStringLiteral("/libheaptrack_preload.so:") + e.value(QStringLiteral("LD_PRELOAD")));
        e.insert(QStringLiteral("DUMP_HEAPTRACK_OUTPUT"), _heapPipe);
    }

    QProcess _heaptrack;
    QString _heapPipe;
    QString _probeOut;
    QString _probeIn;
    int _lastId = 0;
    QProcess _process;
    QByteArray _said;
    std::unique_ptr<CpuTrace> _trace;
};

// Waits until the loop has not been held 16 ms or more for `quietMs`, or `limitMs` has passed;
// answers the time it stopped waiting, the end of the phase's window.
long long settle(const Program &program, int quietMs, int limitMs) {
    const long long begin = nowNs();
    while (nowNs() - begin < (long long)limitMs * 1000000) {
        pump(250);
        const long long now = nowNs();
        const ProbeLog log = program.probe();
        if (log.holdInProgress(now)) continue;
        const long long last = std::max(log.lastHoldEnd(now), begin);
        if (now - last >= (long long)quietMs * 1000000) return now;
    }
    return nowNs();
}

// The processor time the program's threads used so far (all of them, those ended included), in
// ns; none when it cannot be read.
std::optional<long long> cpuNs(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After the name: state, then fields 4 to 13; utime and stime are the 14th and 15th.
    for (int i = 3; i <= 13 && fields >> field; ++i) {}
    long long user = 0, system = 0;
    if (!(fields >> user >> system)) return std::nullopt;
    return (user + system) * (1000000000LL / sysconf(_SC_CLK_TCK));
}

// Waits until the program is idle again: its loop not held 16 ms or more, and its threads (the
// workers too) using under a tenth of a core, both for `quietMs`; or until `limitMs` has passed.
// Answers the time it stopped waiting, the end of the phase's window.
// With `busyUntil`, also the start of that quiet stretch: when the program's work was done.
long long settleIdle(const Program &program, int quietMs, int limitMs, long long *busyUntil = nullptr,
                     long long since = -1) {
    const long long begin = nowNs();
    const long long quiet = (long long)quietMs * 1000000;
    std::vector<std::pair<long long, long long>> samples; // (when, processor time)
    while (nowNs() - begin < (long long)limitMs * 1000000) {
        pump(250);
        const long long now = nowNs();
        const auto cpu = cpuNs(program.pid());
        if (!cpu) return now;
        samples.emplace_back(now, *cpu);
        const ProbeLog log = program.probe();
        if (log.holdInProgress(now)) continue;
        const long long last = std::max(log.lastHoldEnd(now), begin);
        if (now - last < quiet) continue;
        // The oldest sample at least `quietMs` back.
        const auto from =
                std::find_if(samples.rbegin(), samples.rend(), [&](const auto &s) { return now - s.first >= quiet; });
        if (from == samples.rend()) continue;
        if ((*cpu - from->second) * 10 < now - from->first) {
            // From the trace, the end of the work that began at `since`: the wait above only
            // tells that the program is idle now.
            if (busyUntil) *busyUntil = since >= 0 ? program.busyUntil(since, now) : from->first;
            return now;
        }
    }
    if (busyUntil) *busyUntil = nowNs();
    return nowNs();
}

using Figures = std::map<std::string, double>;

// The program's peak resident size since the last mark, in MB, kept as the phase `label`'s; the
// peak is then set back to the size it has now, so that the next phase's figure is its own.
// "session: VmHWM" is the largest of the session's phases. With VELORA_BENCH_MEMORY=1 the driver
// also says what the phase's largest sampled size was made of, and what the program holds now.
void markPeak(Figures &f, Program &program, const std::string &label) {
    const qint64 pid = program.pid();
    const double peak = peakMb(pid);
    const CpuTrace::Resident sampled = program.takeResidentPeak();
    if (qEnvironmentVariableIntValue("VELORA_BENCH_MEMORY") == 1)
        std::fprintf(stderr,
                     "program_bench: %s: VmHWM %.0f MB; largest sample %.0f MB = anon %.0f + file %.0f + shmem %.0f;"
                     " now anon %.0f, file %.0f MB\n",
                     label.c_str(), peak, sampled.rss, sampled.anon, sampled.file, sampled.shmem,
                     statusMb(pid, "RssAnon:"), statusMb(pid, "RssFile:"));
    f["peak memory, " + label + " (MB)"] = peak;
    if (label.rfind("session: ", 0) == 0) {
        double &session = f["session: VmHWM (MB)"];
        session = std::max(session, peak);
    }
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

Figures failed(Figures &f, const char *why) {
    std::fprintf(stderr, "program_bench: %s\n", why);
    return f;
}

// The workload of one size.
struct Workload {
    std::string only; // the phases after select-all to run ("lists,sort,search,calendar,board"), all when empty
    bool runs(const char *phase) const {
        return only.empty() || ("," + only + ",").find(std::string(",") + phase + ",") != std::string::npos;
    }
    int tasks = 0;
    int cards = 1000;
    int messages = 10000;
    int descriptionLines = 10000;
};

// With VELORA_BENCH_SHOTS set to a folder, a picture of the screen there (to see what a phase
// met when its figures are missing).
void shot(const QString &display, const char *name) {
    const QByteArray folder = qgetenv("VELORA_BENCH_SHOTS");
    if (folder.isEmpty()) return;
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("DISPLAY"), display);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"),
             QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")});
    p.waitForFinished(20000);
}

// Moves to the centre of `r`, lets the hover settle, and clicks: the time of the click.
long long clickCentre(const Xdotool &x, QRect r) {
    x.moveTo(r.center().x(), r.center().y());
    pump(200);
    const long long at = nowNs();
    x.run({QStringLiteral("click"), QStringLiteral("1")});
    return at;
}

// Clicks the widget named `name` and waits until the loop is quiet: the longest hold from the
// click, in ms, or -1 when it is not shown.
double clickAndSettle(Program &program, const Xdotool &x, const std::string &name, int quietMs = 1000) {
    const auto r = program.find(name);
    if (!r) {
        std::fprintf(stderr, "program_bench: %s is not shown\n", name.c_str());
        return -1;
    }
    const long long at = clickCentre(x, *r);
    const long long end = settle(program, quietMs, 60000);
    return program.probe().longest(at, end + 1);
}

bool isListRow(const std::string &name) {
    for (const char *prefix : {"section_", "toMe_", "byMe_", "project_", "favorite_", "shared_"})
        if (name.rfind(prefix, 0) == 0) return true;
    return false;
}

bool syncsIdle(const Program &program);

// Every list of the side column in turn, then the longest one sorted by name and by date.
void listsAndSort(Program &program, const Xdotool &x, Figures &f, FakeSyncServer &server, bool sort) {
    std::vector<std::string> lists;
    for (const auto &[name, rect] : program.buttons("TasksNavigationColumn", "-"))
        if (isListRow(name) && std::find(lists.begin(), lists.end(), name) == lists.end()) lists.push_back(name);
    double worst = 0, slowest = 0;
    int blanks = 0;
    int longestRows = -1;
    std::string longest;
    int projects = 0;
    for (const std::string &name : lists) {
        const auto r = program.find(name);
        if (!r) continue;
        // A long list is read on a worker while the loop is quiet: the list is shown only once its
        // view is, and its holds until the loop is quiet after that are the list's. (A section
        // shown by another page has no list view: it is given 20 s.)
        // The list's paint: the first of its view after its model was reset since the click, and
        // the first such paint with rows (a paint without rows before it, of a list that has
        // rows, is a blank frame between the old list and the new one).
        x.moveTo(r->center().x(), r->center().y());
        pump(200);
        const std::string since = std::to_string(nowNs());
        const std::string anyPaint = program.send("watch", "TaskListView! " + since);
        const std::string rowsPaint = program.send("watch", "TaskListView!+ " + since);
        pump(100);
        const long long at = nowNs();
        x.run({QStringLiteral("click"), QStringLiteral("1")});
        int rows = -1;
        waitFor([&] { return (rows = program.rows("TaskListView")) >= 0; }, 20000);
        // The log is read once the loop has settled, so that the holds after the list's show count.
        const long long settled = settle(program, 1000, 60000);
        // A long list paints its first screen first: its rows are counted once it is whole (when
        // the count holds for a second).
        if (rows >= 0)
            waitFor(
                    [&] {
                        const int before = program.rows("TaskListView");
                        pump(1000);
                        rows = program.rows("TaskListView");
                        return rows == before;
                    },
                    60000);
        const double hold = program.probe().longest(at, settled + 1);
        // A project's row is named by its uid: the figure is named by its place.
        const bool project = name.find('-') != std::string::npos && name.rfind("project_", 0) == 0;
        const std::string label = project ? "project " + std::to_string(++projects) : name;
        f["list " + label + ": hold (ms)"] = hold;
        f["list " + label + ": rows"] = rows;
        const auto first = program.painted(anyPaint, 2000);
        const auto withRows = rows > 0 ? program.painted(rowsPaint, 5000) : first;
        if (withRows && *withRows > 0) {
            const double ms = double(*withRows - at) / 1e6;
            f["list " + label + ": click to paint (ms)"] = ms;
            slowest = std::max(slowest, ms);
        }
        const bool blank = rows > 0 && first && withRows && *first > 0 && *first < *withRows;
        if (blank) ++blanks;
        f["list " + label + ": blank frame"] = blank ? 1 : 0;
        // The times on the probe's (and perf's) clock, to pick the list's samples out of a profile.
        std::fprintf(stderr, "program_bench: list %s clicked at %lld, first paint %lld, with rows %lld, settled %lld\n",
                     label.c_str(), at, first.value_or(0), withRows.value_or(0), settled);
        worst = std::max(worst, hold);
        if (rows > longestRows) {
            longestRows = rows;
            longest = name;
        }
    }
    f["showing a list: longest hold (ms)"] = worst;
    f["showing a list: slowest click to paint (ms)"] = slowest;
    f["showing a list: lists with a blank frame"] = blanks;
    markPeak(f, program, "session: the lists");
    if (longest.empty() || !sort) return;
    clickAndSettle(program, x, longest);
    f["sort: rows"] = longestRows;
    for (const auto &[label, entry] :
         {std::pair<const char *, const char *>{"sort by name", "Sort by name"}, {"sort by date", "Sort by date"}}) {
        // The sort's own sync is told apart by the program's log: the syncs set off before it
        // (the lists shown, the sort before) end first, so that every run that ends after the
        // click is one the sort set off.
        if (!waitFor([&] { return syncsIdle(program); }, 180000))
            std::fprintf(stderr, "program_bench: the syncs before the %s did not end\n", label);
        if (clickAndSettle(program, x, "TaskListFilterButton", 500) < 0) return;
        const auto r = program.find(entry);
        if (!r) return;
        // A sort stores the new order and asks for a sync: its request tells when the sort is done.
        const size_t before = server.requestCountFor("ProcessAll");
        const size_t sent = server.requestCountFor("PutAll");
        // Where the program's output stands now: a sync run that ends after it is looked for in what
        // follows only (counted over the whole output at every poll, it kept a core of the machine
        // busy through the sync it waited for).
        const qsizetype saidBefore = program.said().size();
        const long long sortCpu = cpuNs(program.pid()).value_or(0);
        // The watch is set before the click (a sort that shows its list within the probe's reply
        // to a later watch would leave its paint unseen), and after the pointer has come to rest
        // on the entry: the list's rows it passed over repaint as the hover leaves them.
        x.moveTo(r->center().x(), r->center().y());
        pump(300);
        // With VELORA_BENCH_PERF_SORT=<file>, perf samples the sort by date and its sync, every
        // thread of the program (attached now, so that the database thread is among them).
        QProcess perf;
        if (const QByteArray file = qgetenv("VELORA_BENCH_PERF_SORT");
            !file.isEmpty() && std::strcmp(label, "sort by date") == 0) {
            perf.start(QStringLiteral("perf"),
                       {QStringLiteral("record"), QStringLiteral("-F"), QStringLiteral("200"),
                        QStringLiteral("--call-graph"), QStringLiteral("dwarf,16384"), QStringLiteral("-o"),
                        QString::fromLocal8Bit(file), QStringLiteral("-p"), QString::number(program.pid())});
            perf.waitForStarted(10000);
            pump(1000);
        }
        const std::string sorted = program.send("watch", "TaskListView! " + std::to_string(nowNs()));
        pump(100);
        const long long at = nowNs();
        x.run({QStringLiteral("click"), QStringLiteral("1")});
        const auto shownAt = program.painted(sorted, 60000);
        if (shownAt && *shownAt > 0) f[std::string(label) + ": sorted list painted (ms)"] = double(*shownAt - at) / 1e6;
        const bool stored = waitFor([&] { return server.requestCountFor("ProcessAll") > before; }, 60000);
        const long long done = nowNs();
        // The sync sends every task the sort renumbered; a sort chosen before it ends is ignored.
        // It ends when the runs it set off are over: one has ended since the click and none is
        // going or waiting.
        waitFor([&] { return server.requestCountFor("PutAll") > sent; }, 120000);
        waitFor(
                [&] {
                    return program.said().indexOf("stage=queue status=finished", saidBefore) >= 0 && syncsIdle(program);
                },
                120000);
        const long long ended = nowNs();
        // The window of the sync runs on until the program is idle again: the sync's answer
        // reloads the open list, and that reload's holds belong to the sync.
        long long busy = 0;
        const long long end = settleIdle(program, 1500, 120000, &busy, at);
        if (perf.state() != QProcess::NotRunning) {
            ::kill(pid_t(perf.processId()), SIGINT);
            perf.waitForFinished(300000);
        }
        const ProbeLog log = program.probe();
        if (const auto cpu = cpuNs(program.pid()))
            f[std::string(label) + ": processor time (ms)"] = double(*cpu - sortCpu) / 1e6;
        f[std::string(label) + ": busy until (ms)"] = double(busy - at) / 1e6;
        f[std::string(label) + ": longest hold (ms)"] = log.longest(at, done);
        if (stored) {
            f[std::string(label) + ": stored, until the sync (ms)"] = double(done - at) / 1e6;
            f[std::string(label) + ": the sync after it, longest hold (ms)"] = log.longest(done, end + 1);
            f[std::string(label) + ": the sync after it, until it ends (ms)"] = double(ended - done) / 1e6;
            f[std::string(label) + ": the sync after it, until idle (ms)"] = double(end - done) / 1e6;
        }
        // The times on the probe's (and perf's) clock, to pick the sync's samples out of a profile.
        if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_PERF") || !qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
            std::fprintf(stderr, "program_bench: %s clicked %.6f stored %.6f sync ended %.6f idle %.6f (s)\n", label,
                         at / 1e9, done / 1e9, ended / 1e9, end / 1e9);
        markPeak(f, program, std::string("session: ") + label + " and its sync");
    }
}

void openFound(Program &program, const Xdotool &x, Figures &f, QRect row);
bool editLongDescription(Program &program, const Xdotool &x, Figures &f);

// Whether the program's syncs are over: no run is going and none waits (its log's last word on
// the sync queue is a run that finished with none pending, or there is none yet).
bool syncsIdle(const Program &program) {
    const QByteArray &said = program.said();
    const qsizetype last = said.lastIndexOf("stage=queue status=");
    return last < 0 || said.mid(last, 48).startsWith("stage=queue status=finished pending=0");
}

// The global search: a query typed key by key, its results, and the task found opened.
void searchAndOpen(Program &program, const Xdotool &x, Figures &f) {
    // The phases before (another device's thousand changes above all) leave syncs running for
    // seconds at 100 000 tasks, whose holds would be counted to the search and to the task
    // opened: both start once those syncs are over.
    const long long waiting = nowNs();
    if (!waitFor([&] { return syncsIdle(program); }, 180000))
        std::fprintf(stderr, "program_bench: the syncs before the search did not end\n");
    else if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
        std::fprintf(stderr, "program_bench: the syncs before the search ended after %.0f ms\n",
                     double(nowNs() - waiting) / 1e6);
    settle(program, 1000, 30000);
    if (clickAndSettle(program, x, "Sidebar_search") < 0) return;
    const auto field = program.find("DesktopSearchFieldText");
    if (!field) return;
    clickCentre(x, *field);
    settle(program, 500, 10000);
    const std::string results = program.send("watch", "SearchTaskList+");
    const long long typing = nowNs();
    // A key every 120 ms, quicker than the search's 300 ms wait for the typing to stop.
    x.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("120"),
           QStringLiteral("long description")});
    const auto shownAt = program.painted(results, 60000);
    const long long found = settle(program, 1000, 60000);
    const ProbeLog log = program.probe();
    std::vector<long long> keys;
    for (long long k : log.keys)
        if (k >= typing) keys.push_back(k);
    if (!keys.empty()) {
        // Each key's hold: the longest until the next key (the last one's until the search's wait ends).
        double worst = 0;
        for (size_t i = 0; i < keys.size(); ++i)
            worst = std::max(worst, log.longest(keys[i], i + 1 < keys.size() ? keys[i + 1] : keys[i] + 300000000LL));
        f["search: longest hold per key (ms)"] = worst;
        if (shownAt) f["search: results after the debounce (ms)"] = double(*shownAt - keys.back()) / 1e6 - 300;
        f["search: longest hold of the results (ms)"] = log.longest(keys.back() + 300000000LL, found + 1);
    }
    markPeak(f, program, "session: the search");
    if (const auto row = program.rowRect("SearchTaskList", 0)) openFound(program, x, f, *row);
    else std::fprintf(stderr, "program_bench: the search found nothing\n");
    if (const auto close = program.find("SearchClose", 1000)) {
        clickCentre(x, *close);
        settle(program, 1000, 30000);
    }
}

// The task the search found opened from its row: its window painted, and how long the loop held.
void openFound(Program &program, const Xdotool &x, Figures &f, QRect row) {
    const std::string description = program.send("watch", "TaskDescriptionSlot");
    const long long click = clickCentre(x, row);
    if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
        std::fprintf(stderr, "program_bench: the long task clicked at %lld\n", click);
    const auto descriptionAt = program.painted(description, 60000);
    const long long open = settle(program, 2000, 120000);
    shot(x.display(), "task");
    const ProbeLog log = program.probe();
    if (descriptionAt) f["open the long task: description painted (ms)"] = double(*descriptionAt - click) / 1e6;
    f["open the long task: longest hold (ms)"] = log.longest(click, open + 1);
    f["open the long task: until idle (ms)"] =
            double(std::max(log.quietAfter(click, 2000000000LL), descriptionAt.value_or(click)) - click) / 1e6;
    if (editLongDescription(program, x, f)) return;
    x.key(QStringLiteral("Escape"));
    settle(program, 1000, 30000);
    if (program.find("TaskDetailsColumns", 500)) {
        x.key(QStringLiteral("Escape"));
        settle(program, 1000, 30000);
    }
}

// The long description edited in the open task window: a click on its first line opens the
// editor (the document is read on a worker), ten keys go in, and the window's close button ends
// the edit (the text is written back on a worker and stored). True when the window closed.
bool editLongDescription(Program &program, const Xdotool &x, Figures &f) {
    const auto slot = program.find("DescriptionPreview", 2000);
    if (!slot) return false;
    x.moveTo(slot->left() + 60, slot->top() + 10);
    pump(300);
    const long long click = nowNs();
    x.run({QStringLiteral("click"), QStringLiteral("1")});
    if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
        std::fprintf(stderr, "program_bench: the long description clicked at %lld\n", click);
    if (!program.find("DescriptionEditorView", 120000)) {
        std::fprintf(stderr, "program_bench: the description editor did not open\n");
        return false;
    }
    const long long opened = settle(program, 1500, 120000);
    f["edit the long description: longest hold of the click (ms)"] = program.probe().longest(click, opened + 1);
    const long long typing = nowNs();
    x.run({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("typed here")});
    const long long typed = settle(program, 1000, 60000);
    ProbeLog log = program.probe();
    std::vector<long long> keys;
    for (long long k : log.keys)
        if (k >= typing) keys.push_back(k);
    double worst = 0;
    for (size_t i = 0; i < keys.size(); ++i)
        worst = std::max(worst, log.longest(keys[i], i + 1 < keys.size() ? keys[i + 1] : typed + 1));
    f["edit the long description: longest hold per key (ms)"] = worst;
    const auto close = program.find("task-properties-close", 2000);
    if (!close) return false;
    const long long closing = clickCentre(x, *close);
    const long long closed = settle(program, 2000, 120000);
    log = program.probe();
    f["edit the long description: longest hold of the close (ms)"] = log.longest(closing, closed + 1);
    if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_PERF") || !qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
        std::fprintf(stderr, "program_bench: description clicked %.6f typing %.6f closed %.6f settled %.6f (s)\n",
                     click / 1e9, typing / 1e9, closing / 1e9, closed / 1e9);
    return !program.find("TaskDetailsColumns", 500);
}

// The calendar, then its week.
void calendarWeek(Program &program, const Xdotool &x, Figures &f) {
    f["calendar: opening hold (ms)"] = clickAndSettle(program, x, "Sidebar_calendar");
    shot(x.display(), "calendar");
    const auto row = program.find("CalendarViewRow1");
    if (!row) return;
    const std::string week = program.send("watch", "CalendarWeekView");
    const long long click = clickCentre(x, *row);
    const auto paintedAt = program.painted(week, 60000);
    const long long end = settle(program, 1000, 60000);
    if (paintedAt) f["week view: painted (ms)"] = double(*paintedAt - click) / 1e6;
    f["week view: longest hold (ms)"] = program.probe().longest(click, end + 1);
}

// The seeded board, and its first column's first card dragged to the second column.
void cardDrag(Program &program, const Xdotool &x, Figures &f) {
    if (clickAndSettle(program, x, "Sidebar_boards") < 0) return;
    const double open = clickAndSettle(program, x, vel::test::kSeededBoardName, 1500);
    if (open < 0) return;
    f["board: opening hold (ms)"] = open;
    shot(x.display(), "board");
    auto columns = program.buttons("*", "KanbanCardList");
    std::sort(columns.begin(), columns.end(), [](const auto &a, const auto &b) { return a.second.x() < b.second.x(); });
    if (columns.size() < 2) {
        std::fprintf(stderr, "program_bench: the board shows %zu column(s)\n", columns.size());
        return;
    }
    const QRect from = columns[0].second, to = columns[1].second;
    const QPoint start(from.center().x(), from.top() + 40), end(to.center().x(), to.top() + 120);
    x.moveTo(start.x(), start.y());
    pump(300);
    const long long pressed = nowNs();
    x.button(true);
    pump(100);
    const int steps = 40;
    for (int i = 1; i <= steps; ++i) {
        x.moveTo(start.x() + (end.x() - start.x()) * i / steps, start.y() + (end.y() - start.y()) * i / steps);
        pump(16);
    }
    pump(200);
    const long long dropped = nowNs();
    x.button(false);
    const long long settled = settle(program, 1500, 60000);
    shot(x.display(), "dropped");
    const ProbeLog log = program.probe();
    // The times on the probe's (and perf's) clock, to pick the drag's samples out of a profile.
    if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_PERF") || !qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
        std::fprintf(stderr, "program_bench: card drag pressed %.6f dropped %.6f settled %.6f (s)\n", pressed / 1e9,
                     dropped / 1e9, settled / 1e9);
    f["card drag: longest hold per move (ms)"] = log.longest(pressed, dropped);
    f["card drop: longest hold (ms)"] = log.longest(dropped, settled + 1);
}

// A start from the local file, under `label`: start to its painted list and to the whole window,
// its longest hold, and its work (the syncs it sets off included) until the program is idle.
// With VELORA_BENCH_PERF_STARTS=<file>, perf samples each start of the starts phase, from its launch
// to its idle, into <file>.<name> (on the probe's clock, as the other profiles), VELORA_BENCH_PERF_HZ
// times a second (250 when unset). perf comes in some tens of milliseconds after the launch: the
// holds before the first paint are better seen with the probe's VELORA_PROBE_STACKS.
void profileStart(QProcess &perf, const Program &program, const char *name) {
    const QByteArray file = qgetenv("VELORA_BENCH_PERF_STARTS");
    if (file.isEmpty()) return;
    const QByteArray hz = qgetenv("VELORA_BENCH_PERF_HZ");
    perf.start(QStringLiteral("perf"),
               {QStringLiteral("record"), QStringLiteral("-k"), QStringLiteral("CLOCK_MONOTONIC"), QStringLiteral("-F"),
                hz.isEmpty() ? QStringLiteral("250") : QString::fromLatin1(hz), QStringLiteral("--call-graph"),
                QStringLiteral("dwarf,12288"), QStringLiteral("-o"), QString::fromLocal8Bit(file + '.' + name),
                QStringLiteral("-p"), QString::number(program.pid())});
    perf.waitForStarted(10000);
}

void endProfile(QProcess &perf) {
    if (perf.state() == QProcess::NotRunning) return;
    ::kill(pid_t(perf.processId()), SIGINT);
    perf.waitForFinished(120000);
}

void measureStart(Program &program, Figures &f, const std::string &label) {
    if (!waitFor([&] { return program.probe().list.has_value(); }, 180000)) {
        std::fprintf(stderr, "program_bench: %s painted no list\n", label.c_str());
        return;
    }
    ProbeLog log = program.probe();
    const long long listAt = *log.list;
    f[label + ": start to painted list (ms)"] = double(listAt - program.startedAt) / 1e6;
    settle(program, 3000, 120000);
    if (!waitFor([&] { return program.probe().whole.has_value(); }, 120000))
        std::fprintf(stderr, "program_bench: %s: the side column showed no projects\n", label.c_str());
    if (!waitFor([&] { return syncsIdle(program); }, 180000))
        std::fprintf(stderr, "program_bench: %s: the syncs did not end\n", label.c_str());
    const long long synced = nowNs();
    long long busy = 0;
    const long long end = settleIdle(program, 1500, 180000, &busy, program.startedAt);
    // Read once the program is idle: a hold is written when it ends.
    log = program.probe();
    if (log.whole)
        f[label + ": start to whole window (ms)"] = double(std::max(*log.whole, listAt) - program.startedAt) / 1e6;
    f[label + ": hold before the first paint (ms)"] = log.paint ? log.longest(0, *log.paint) : 0;
    f[label + ": longest hold (ms)"] = log.longest(0, end + 1);
    f[label + ": syncs over (ms)"] = double(synced - program.startedAt) / 1e6;
    f[label + ": busy until (ms)"] = double(busy - program.startedAt) / 1e6;
    if (const auto cpu = cpuNs(program.pid())) f[label + ": processor time (ms)"] = double(*cpu) / 1e6;
}

Figures oneRun(const Workload &w, const QString &display, const Xdotool &x, quint16 port) {
    const int tasks = w.tasks;
    Figures f;
    FakeSyncServer server;
    server.addAccount(kLogin, kPassword, "Demo");
    // Only the count of each action's requests is read: their bodies are not kept.
    server.http().keepRequestBodies(false);
    vel::test::SeedWorkload workload;
    workload.tasks = tasks;
    workload.cards = w.cards;
    workload.messages = w.messages;
    workload.descriptionLines = w.descriptionLines;
    vel::test::seedWorkload(server, kLogin, workload);
    vel::test::FakeServerFront front(server, port); // one port for the actions, the hub and the presence socket
    QTemporaryDir home;
    if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS")) {
        home.setAutoRemove(false); // kept with the pictures, to look into the program's files
        std::fprintf(stderr, "program_bench: the program's home is %s\n", qPrintable(home.path()));
    }
    const QString probeOut = home.path() + QStringLiteral("/probe.txt");

    {
        // The first start: sign in, and the first download fills the file.
        Program program(front, display, home.path(), probeOut);
        QString window;
        if (!waitFor([&] { return !(window = x.window()).isEmpty(); }, 30000)) return failed(f, "no window");
        if (!waitFor([&] { return program.said().contains("OnBoardingCubit created"); }, 30000))
            return failed(f, "no onboarding");
        pump(2000);
        x.focus(window);
        pump(300);
        x.key(QStringLiteral("Tab Tab Tab Tab space"));
        pump(800);
        x.type(QString::fromStdString(kLogin));
        x.key(QStringLiteral("Return"));
        if (!waitFor([&] { return server.requestCountFor("checkLogin") > 0; }, 10000))
            return failed(f, "the e-mail was not checked");
        pump(1500);
        x.type(QString::fromStdString(kPassword));
        const long long signIn = nowNs();
        x.key(QStringLiteral("Return"));
        if (!waitFor([&] { return program.probe().list.has_value(); }, 600000))
            return failed(f, "the first download painted no list");
        const long long end = settle(program, 3000, 300000);
        f["first download: longest hold (ms)"] = program.probe().longest(signIn, end + 1);
        f["first download: VmHWM (MB)"] = peakMb(program.pid());
        // What the peak is made of, now: the program's own memory, and the file's pages it maps.
        if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
            std::fprintf(stderr, "program_bench: after the first download RssAnon %.0f MB, RssFile %.0f MB\n",
                         statusMb(program.pid(), "RssAnon:"), statusMb(program.pid(), "RssFile:"));
        program.quit();
    }
    {
        // The next start, from the local file.
        static int heapProfiled = 0;
        QString heapOut = qEnvironmentVariable("VELORA_BENCH_HEAPTRACK");
        if (!heapOut.isEmpty() && ++heapProfiled > 1) heapOut += QLatin1Char('.') + QString::number(heapProfiled);
        Program program(front, display, home.path(), probeOut, heapOut);
        // With VELORA_BENCH_PERF=<file>, perf samples this start (with the probe's clock, so that
        // a hold's samples can be picked out by its times).
        QProcess perf;
        // Each later run's profile is kept beside the first's as <file>.2, <file>.3, ...
        static int profiled = 0;
        if (QByteArray file = qgetenv("VELORA_BENCH_PERF"); !file.isEmpty()) {
            if (++profiled > 1) file += '.' + QByteArray::number(profiled);
            // VELORA_BENCH_PERF_HZ samples more often, to see into holds of a frame or two.
            const QByteArray hz = qgetenv("VELORA_BENCH_PERF_HZ");
            const QString perfHz = hz.isEmpty() ? QStringLiteral("250") : QString::fromLatin1(hz);
            QStringList args{QStringLiteral("record"),
                             QStringLiteral("-k"),
                             QStringLiteral("CLOCK_MONOTONIC"),
                             QStringLiteral("-F"),
                             perfHz,
                             QStringLiteral("--call-graph"),
                             QStringLiteral("dwarf,12288"),
                             QStringLiteral("-o"),
                             QString::fromLocal8Bit(file),
                             QStringLiteral("-p"),
                             QString::number(program.pid())};
            // VELORA_BENCH_PERF_SWITCHES=1 also records each switch of a thread off its CPU, with the
            // stack it left from: a hold the CPU samples do not cover is a wait, and this says on what.
            if (qEnvironmentVariableIntValue("VELORA_BENCH_PERF_SWITCHES") == 1)
                args << QStringLiteral("-e") << QStringLiteral("cpu-clock") << QStringLiteral("-e")
                     << QStringLiteral("sched:sched_switch");
            perf.start(QStringLiteral("perf"), args);
            perf.waitForStarted(10000);
        }
        if (!waitFor([&] { return program.probe().list.has_value(); }, 120000))
            return failed(f, "the second start painted no list");
        ProbeLog log = program.probe();
        const long long listAt = *log.list;
        f["start to painted list (ms)"] = double(listAt - program.startedAt) / 1e6;
        const long long settled = settle(program, 3000, 120000);
        // Read once the loop is quiet: a hold that began before the list's paint is written only
        // when it ends, after the paint.
        log = program.probe();
        f["hold before the first paint (ms)"] = log.paint ? log.longest(0, *log.paint) : 0;
        f["start-up hold (ms)"] = log.longest(log.paint.value_or(0), listAt + 1);
        f["after the list: longest hold (ms)"] = log.longest(listAt + 1, settled + 1);
        f["rows of the first list"] = log.listRows;
        // The whole window: the list and the side column with its counts and projects.
        if (!waitFor([&] { return program.probe().whole.has_value(); }, 120000))
            std::fprintf(stderr, "program_bench: the side column showed no projects\n");
        {
            long long busy = 0;
            settleIdle(program, 1500, 180000, &busy, program.startedAt);
            log = program.probe();
            if (log.whole)
                f["start to whole window (ms)"] = double(std::max(*log.whole, listAt) - program.startedAt) / 1e6;
            f["start: busy until (ms)"] = double(busy - program.startedAt) / 1e6;
            if (const auto cpu = cpuNs(program.pid())) f["start: processor time (ms)"] = double(*cpu) / 1e6;
        }
        markPeak(f, program, "session: the start");

        // Another device changes a thousand tasks; the change signal brings them.
        const size_t before = server.requestCountFor("ProcessAll");
        const long long edited = nowNs();
        const long long editCpu = cpuNs(program.pid()).value_or(0);
        // (The first task, with the long description and discussion, stays as it is.)
        for (int i = 1; i <= std::min(1000, tasks - 1); ++i) vel::test::editSeededTask(server, kLogin, i, 1);
        const long long editsMade = nowNs();
        waitFor([&] { return server.requestCountFor("ProcessAll") > before; }, 60000);
        const long long asked = nowNs();
        if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
            std::fprintf(stderr, "program_bench: 1 000 edits made in %.1f ms, the ProcessAll asked %.1f ms later\n",
                         double(editsMade - edited) / 1e6, double(asked - editsMade) / 1e6);
        // Until the syncs it set off are over (seconds at 100 000 tasks, some of them without a
        // hold), and the program is quiet after them.
        if (!waitFor([&] { return syncsIdle(program); }, 180000))
            std::fprintf(stderr, "program_bench: the syncs of the thousand changes did not end\n");
        const long long synced = settle(program, 3000, 120000);
        f["1 000-task sync: longest hold (ms)"] = program.probe().longest(edited, synced + 1);
        {
            long long busy = 0;
            settleIdle(program, 1500, 180000, &busy, edited);
            f["1 000-task sync: busy until (ms)"] = double(busy - edited) / 1e6;
            if (const auto cpu = cpuNs(program.pid()))
                f["1 000-task sync: processor time (ms)"] = double(*cpu - editCpu) / 1e6;
            // The times on the probe's (and perf's) clock, to pick the change's samples out of a profile.
            if (!qEnvironmentVariableIsEmpty("VELORA_BENCH_PERF") || !qEnvironmentVariableIsEmpty("VELORA_BENCH_SHOTS"))
                std::fprintf(stderr, "program_bench: 1 000-task change edited %.6f synced %.6f idle %.6f (s)\n",
                             edited / 1e9, synced / 1e9, busy / 1e9);
        }
        markPeak(f, program, "session: the 1 000-task sync");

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
        {
            // Select-all selects what the list shows, every task of it (not its group headers).
            // The bar says how many it selected ("Selected N tasks"); it may still be counting.
            const int rows = program.rows("TaskListView", true);
            int chosen = -1;
            waitFor(
                    [&] {
                        const std::string said = program.texts("DesktopTaskSelectionBar");
                        const size_t digit = said.find_first_of("0123456789");
                        chosen = digit == std::string::npos ? -1 : std::atoi(said.c_str() + digit);
                        return chosen > 0;
                    },
                    10000);
            f["select-all: tasks of the list"] = rows;
            f["select-all: rows selected"] = chosen;
            if (rows != chosen)
                std::fprintf(stderr, "program_bench: select-all selected %d tasks of a list of %d rows\n", chosen,
                             rows);
        }
        x.key(QStringLiteral("Escape"));
        settle(program, 1000, 30000);
        markPeak(f, program, "session: select-all");

        if (w.runs("lists") || w.runs("sort")) listsAndSort(program, x, f, server, w.runs("sort"));
        if (w.runs("search")) {
            searchAndOpen(program, x, f);
            markPeak(f, program, "session: the long task opened and edited");
        }
        if (w.runs("calendar")) calendarWeek(program, x, f);
        if (w.cards > 0 && w.runs("board")) cardDrag(program, x, f);
        markPeak(f, program, "session: the calendar and the board");
        // The driver's own peak so far (its loopback server holds the account and every request).
        f["driver: VmHWM after the session (MB)"] = peakMb(getpid());
        if (perf.state() != QProcess::NotRunning) {
            ::kill(pid_t(perf.processId()), SIGINT);
            perf.waitForFinished(120000);
        }
        program.quit();
    }
    if (w.runs("starts")) {
        // A start while another device's thousand changes wait on the server: the list from the
        // file, then the catch-up sync that brings them.
        for (int i = 1; i <= std::min(1000, tasks - 1); ++i) vel::test::editSeededTask(server, kLogin, i, 2);
        Program program(front, display, home.path(), probeOut);
        QProcess perf;
        profileStart(perf, program, "waiting");
        measureStart(program, f, "start with 1 000 changes waiting");
        endProfile(perf);
        // Then the program ends without closing its file, as in a crash or a power cut.
        program.crash();
    }
    if (w.runs("starts")) {
        // The start after the crash: the file's pages are checked while the window comes up.
        Program program(front, display, home.path(), probeOut);
        QProcess perf;
        profileStart(perf, program, "crash");
        measureStart(program, f, "start after a crash");
        endProfile(perf);
        program.quit();
    }
    f["driver: VmHWM (MB)"] = peakMb(getpid());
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
    Workload workload;
    const char *usage =
            "usage: program_bench [--tasks N[,N...]] [--runs N] [--display :N] [--port N] [--cards N]\n"
            "                     [--messages N] [--description-lines N] [--only lists,sort,search,calendar,board,starts]\n";
    for (int i = 1; i < argc; ++i) {
        const char *option = argv[i];
        if (!std::strcmp(option, "--help") || !std::strcmp(option, "-h")) {
            std::fputs(usage, stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "program_bench: %s needs a value\n%s", option, usage);
            return 2;
        }
        const char *value = argv[++i];
        if (!std::strcmp(option, "--tasks")) sizes = sizesOf(value);
        else if (!std::strcmp(option, "--runs")) runs = std::max(1, std::atoi(value));
        else if (!std::strcmp(option, "--display")) givenDisplay = QString::fromLocal8Bit(value);
        else if (!std::strcmp(option, "--port")) port = quint16(std::atoi(value));
        else if (!std::strcmp(option, "--cards")) workload.cards = std::atoi(value);
        else if (!std::strcmp(option, "--only")) workload.only = value;
        else if (!std::strcmp(option, "--messages")) workload.messages = std::atoi(value);
        else if (!std::strcmp(option, "--description-lines")) workload.descriptionLines = std::atoi(value);
        else {
            std::fprintf(stderr, "program_bench: unknown option %s\n%s", option, usage);
            return 2;
        }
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
            workload.tasks = tasks;
            const Figures f = oneRun(workload, displayName, x, port);
            if (f.empty())
                std::fprintf(stderr, "program_bench: run %d at %d tasks did not reach its list\n", r + 1, tasks);
            for (const auto &[name, value] : f) all[name].push_back(value);
        }
        std::printf("\n%d tasks (%d runs, load %.1f at the end)\n", tasks, runs, load1());
        std::printf("%-48s %9s %9s %9s %5s\n", "figure", "min", "median", "max", "runs");
        for (auto &[name, values] : all) {
            std::sort(values.begin(), values.end());
            std::printf("%-48s %9.1f %9.1f %9.1f %5zu\n", name.c_str(), values.front(), values[values.size() / 2],
                        values.back(), values.size());
        }
        std::fflush(stdout);
    }
    return 0;
}
