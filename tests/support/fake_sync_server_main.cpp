// The loopback sync server as a program: serves one seeded account so that the application can
// be tried end to end without the real service. The sync actions, the change-signal hub and the
// presence socket share the one port. Point the application at it through its configuration
// (VELORA_SYNC_URL, VELORA_PUSH_ORIGIN, VELORA_PRESENCE_URL), never a built-in address.
//
//   fake_sync_server [--port 8765] [--login demo@example.com] [--password demo-password]
//                    [--registered "01.05.2024 10:00:00"]   (the account's registration date)
//                    [--seed-tasks N] [--seed-messages N] [--seed-description-lines N]
//                    [--seed-cards N]   (a workload)

#include "support/fake_server_front.h"
#include "support/fake_server_seed.h"
#include "support/fake_sync_server.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <csignal>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vel::test::FakeSyncServer;

// Stores one project record for the account through the same edit call that stands for another
// device's change, so it gets a usn and is visible to every session. The login must already have
// an account. Numbers and flags are given as texts because that is the server's record form, and
// the fixed UID gives the project the same identity in each run.
void seed(FakeSyncServer &server, const std::string &login) {
    const std::string project = "6F0C2B7E-2C55-4C1B-9E55-0A4C3E5D7A10";
    server.edit(login, "prjs",
                FakeSyncServer::Json{{"UID", project},
                                     {"UIDParent", ""},
                                     {"EmailCreator", login},
                                     {"Name", "Welcome"},
                                     {"Comment", ""},
                                     {"Order", "1"},
                                     {"Collapsed", "0"},
                                     {"Group", "0"},
                                     {"Show", "1"},
                                     {"Favorite", "0"},
                                     {"IsClosed", "0"},
                                     {"Quiet", "0"},
                                     {"Color", "#FF9800"},
                                     {"Emails", ""},
                                     {"FavoriteOrder", "0.0"},
                                     {"usn", "0"},
                                     {"usn_name", "1"},
                                     {"usn_uid_parent", "1"},
                                     {"usn_comment", "1"},
                                     {"usn_order", "1"},
                                     {"usn_collapsed", "1"},
                                     {"usn_show", "1"},
                                     {"usn_favorite", "1"},
                                     {"usn_isclosed", "1"},
                                     {"usn_list_members", "1"},
                                     {"usn_quiet", "1"},
                                     {"usn_color", "1"},
                                     {"usn_favorite_order", "1"}});
}

// Printed to stdout for --help and to stderr after an option error. Nothing ties this text to the
// option chain in main, so an option added, renamed or given another default there has to be
// changed here by hand as well.
const char *const kUsage =
        "usage: fake_sync_server [--port N] [--login EMAIL] [--password TEXT] [--registered \"dd.MM.yyyy HH:mm:ss\"]\n"
        "                        [--seed-tasks N] [--seed-messages N] [--seed-description-lines N]\n"
        "                        [--seed-cards N] [--seed-hostile-messages] [--seed-team]\n"
        "  --port N          port on 127.0.0.1 to listen on (default 8765; 0 picks a free one): the sync\n"
        "                    actions, the change-signal hub at /synchub and the presence socket at /\n"
        "  --login EMAIL     login of the seeded account (default demo@example.com)\n"
        "  --password TEXT   its password (default demo-password)\n"
        "  --registered D    the seeded account's registration date\n"
        "  --seed-tasks N    gives the account N tasks shaped like a long-used account's (projects, tags,\n"
        "                    sub-tasks, repeats, terms over a year around today)\n"
        "  --seed-messages N gives the first seeded task a discussion of N messages\n"
        "  --seed-description-lines N  gives the first seeded task a description of N lines\n"
        "  --seed-cards N    gives the account a board (\"Bench board\") of four columns holding N cards; the\n"
        "                    second card's responsible person is a board member known by e-mail only\n"
        "  --seed-team       gives the account two colleagues (Anna Petrova; Boris, the director) and a\n"
        "                    project of Boris's with a long name shared with it and Anna, holding two tasks\n"
        "  --seed-hostile-messages  adds six hostile messages to the first seeded task's discussion (5 MB\n"
        "                    of mixed markup, 100 000 quote markers, brackets, stars, line breaks, a 1 MB word)\n"
        "  --seed-hostile-files  adds two hostile files to the first seeded task's discussion: one declared as\n"
        "                    1 000 bytes that sends 10 MB, and a picture of 9 000 x 9 000 pixels\n"
        "  --seed-hostile-picture MB  with --seed-hostile-files, a third one: a picture file of about MB\n"
        "                    megabytes (uncompressed noise, few enough pixels to be shown)\n"
        "  --hostile-answer ACTION=endless|trickle|redirect[:N]  answers the next N (default 3) requests of\n"
        "                    the action without end (a chunked body that never ends), a byte a second, or\n"
        "                    with a redirect (307) to another address of this server\n"
        "  --ai-report-bytes N  every AI report is a report with markup of about N bytes\n"
        "  --refuse-ai-reports N  the next N AI report requests are answered with the status 500\n"
        "  --help            prints this and exits\n"
        "Stops on SIGINT or SIGTERM.\n";

} // namespace

// Reads the options, blocks the stop signals, starts the servers, fills the account, scripts the
// requested faults, prints the addresses and then runs the event loop until a signal arrives.
// Returns 0 after --help, 2 for a malformed command line, and otherwise the event loop's exit
// code.
int main(int argc, char **argv) {
    int port = 8765;
    std::string login = "demo@example.com";
    std::string password = "demo-password";
    std::string registered;
    vel::test::SeedWorkload workload;
    std::vector<std::string> hostile;
    long reportBytes = 0;
    int refusedReports = 0;
    for (int i = 1; i < argc; ++i) {
        // True when another argument follows. An option that needs a value is matched only then,
        // so a trailing "--port" with nothing after it falls through the whole chain to the error
        // branch instead of reading past the arguments.
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // The ++i takes the value and also makes the loop skip it, so a value is not parsed as an
        // option. The next argument is taken whatever it looks like. The number conversions report
        // no errors: text without leading digits becomes 0, which for the port means that a free
        // one is picked.
        if (hasValue && !std::strcmp(argv[i], "--port")) port = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--login")) login = argv[++i];
        else if (hasValue && !std::strcmp(argv[i], "--password")) password = argv[++i];
        else if (hasValue && !std::strcmp(argv[i], "--registered")) registered = argv[++i];
        else if (hasValue && !std::strcmp(argv[i], "--seed-tasks")) workload.tasks = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--seed-messages")) workload.messages = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--seed-description-lines"))
            workload.descriptionLines = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--seed-cards")) workload.cards = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed-hostile-messages")) workload.hostileMessages = true;
        else if (!std::strcmp(argv[i], "--seed-team")) workload.team = true;
        else if (!std::strcmp(argv[i], "--seed-hostile-files")) workload.hostileFiles = true;
        else if (hasValue && !std::strcmp(argv[i], "--hostile-answer")) hostile.push_back(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--ai-report-bytes")) reportBytes = std::atol(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--refuse-ai-reports")) refusedReports = std::atoi(argv[++i]);
        else if (hasValue && !std::strcmp(argv[i], "--seed-hostile-picture"))
            workload.hostilePictureMb = std::atoi(argv[++i]);
        else {
            // Reached for an unknown name and for a known option whose value is missing, hence the
            // wording. The usage text is passed as an argument and not as the format, so a percent
            // sign in it would be printed as it is.
            std::fprintf(stderr, "fake_sync_server: unknown or incomplete option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    // This has to come before the application and server objects, because a thread takes over the
    // signal mask of the thread that creates it. A thread started earlier would still accept
    // SIGINT or SIGTERM, and the default action would end the process at once instead of letting
    // sigwait below receive the signal.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr); // the server's threads inherit the mask

    QCoreApplication app(argc, argv);
    FakeSyncServer server(0); // behind the front, on a port of its own
    // Only the front listens on the port from the command line. It is built on a reference to the
    // server, so it is declared after it and therefore destroyed before it.
    vel::test::FakeServerFront front(server, quint16(port));
    // The account comes first, since the seeding and the registration date after it address it by
    // login.
    server.addAccount(login, password, "Demo");
    seed(server, login);
    vel::test::seedWorkload(server, login, workload);
    if (!registered.empty()) server.setRegistrationDate(login, registered);
    // Each entry has the form ACTION=kind[:N]. For "tasks=trickle:5" the first '=' is at 5, which
    // leaves kind as "trickle:5"; the colon at 7 gives times 5 and kind is cut to "trickle".
    // Without a colon, times stays 3.
    for (const std::string &h : hostile) {
        const auto eq = h.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "fake_sync_server: --hostile-answer ACTION=endless|trickle|redirect[:N]\n");
            return 2;
        }
        std::string kind = h.substr(eq + 1);
        int times = 3;
        if (const auto colon = kind.find(':'); colon != std::string::npos) {
            // The count is read before the resize, which cuts it off the string.
            times = std::atoi(kind.c_str() + colon + 1);
            kind.resize(colon);
        }
        vel::test::FakeReply reply;
        // The body opens a JSON array and follows it with 262,144 spaces (256 << 10). Whitespace
        // is legal there, so a parser finds no syntax error and has to go on waiting for the rest
        // of the document.
        reply.body = R"({"tasks":{"list_add_objects":[)" + std::string(256 << 10, ' ');
        if (kind == "trickle") reply.trickleMs = 1000;
        else if (kind == "redirect") {
            // Sent elsewhere on this server, where nothing answers the action.
            reply = vel::test::FakeReply::json("{}", 307);
            // The address is built from the front's origin, the one the application talks to, and
            // keeps the action in its query. The assignment above replaced the whole reply, so the
            // padded body is not sent with the redirect.
            reply.headers["Location"] = front.origin().toStdString() + "/elsewhere/api.ashx?action=" + h.substr(0, eq);
        } else reply.endless = true;
        // One copy of the reply is queued per request to be answered this way, so a count of 0
        // queues none.
        for (int t = 0; t < times; ++t) server.http().enqueue(h.substr(0, eq), reply);
    }
    if (reportBytes > 0) {
        std::string report;
        // Adds whole weekly sections until the wanted size is reached, so the report ends up to
        // one section longer than asked and its markup is never cut in the middle. The cast keeps
        // the comparison signed, like reportBytes.
        for (int week = 1; long(report.size()) < reportBytes; ++week) {
            const std::string n = std::to_string(week);
            report += "## Week " + n +
                    "\n\n**Key metrics:** *12* tasks done, ~~3~~ 2 overdue, see [the plan](https://example.com/" + n +
                    ").\n\n- **Delays:** the _review_ of `report " + n + "` slipped\n- Overload on Tuesday\n" +
                    "1. First recommendation\n2. Second one\n\n> Quoted remark\n\n| metric | value |\n|---|---|\n" +
                    "| done | 12 |\n\n";
        }
        // The same text is set for all twelve months, numbered from 0, so the month asked for
        // makes no difference.
        for (int month = 0; month < 12; ++month) server.integrations().setReport(month, report);
    }
    if (refusedReports > 0) server.integrations().refuseReports(500, refusedReports);
    const std::string sync = front.syncUrl().toStdString();
    // The addresses come from the front, so with --port 0 these lines show which port was picked.
    // The temporary strings live until the call ends, which keeps their c_str() pointers valid.
    std::printf("fake sync server: %s\nchange-signal hub: %s/synchub\npresence socket: %s\nsign in as %s\n",
                sync.c_str(), front.pushOrigin().toStdString().c_str(), front.presenceUrl().toStdString().c_str(),
                login.c_str());
    std::printf("run the application with VELORA_SYNC_URL=\"%s\" VELORA_SYNC_HOST=127.0.0.1 VELORA_PUSH_ORIGIN=%s "
                "VELORA_PRESENCE_URL=%s VELORA_WEB_API_ORIGIN=%s VELORA_DIAGNOSTICS_ORIGIN=%s\n",
                sync.c_str(), front.pushOrigin().toStdString().c_str(), front.presenceUrl().toStdString().c_str(),
                front.origin().toStdString().c_str(), front.origin().toStdString().c_str());
    // Output to a pipe or file is buffered in blocks. Without the flush, a script waiting for the
    // addresses would see nothing while the event loop runs.
    std::fflush(stdout);
    // SIGINT and SIGTERM end the event loop.
    std::thread waiter([&set] {
        int sig = 0;
        // Takes one of the blocked signals. One that arrived during seeding has stayed pending and
        // is received here at once.
        sigwait(&set, &sig);
        // Queued, because this runs on the waiter thread while quit belongs to the main thread's
        // event loop. A call posted before exec() starts is delivered when the loop runs.
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    const int code = app.exec();
    // The thread refers to the local signal set and must be joined before main returns; destroying
    // a joinable std::thread would terminate the program.
    waiter.join();
    return code;
}
