/*
 * Fills an account of the fake sync server with a repeatable workload of boards, cards, team,
 * projects, tags, tasks, messages and files. Each record starts as a full set of default fields,
 * gets its own values and goes in through the server's edit call under some login. UIDs and most
 * values are computed from an index, so records can refer to one another and a later edit can find
 * its task again. Dates are counted from the current day, so they move with the day of the run.
 */
#include "support/fake_server_seed.h"

#include "domain/models/process_all_response/process_all_response.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QString>

#include <cmath>
#include <vector>

namespace vel::test {

namespace {

using Json = FakeSyncServer::Json;

// The hour is padded to two digits: 5 March 2024 with hour 9 gives "05.03.2024 09:00:00".
std::string wireDate(const QDate &day, int hour) {
    return QStringLiteral("%1 %2:00:00")
            .arg(day.toString(QStringLiteral("dd.MM.yyyy")))
            .arg(hour, 2, 10, QLatin1Char('0'))
            .toStdString();
}

// Every field of R in the server's form: numbers as texts, lists empty, dates and texts filled.
template <class R>
Json fullRecord(const std::string &uid) {
    // Walks the field table of R, so a field added to the model appears here without a change. UID
    // is written last, over the default the loop gave it.
    Json j = Json::object();
    const proto::FieldInfo *f = R::fields();
    for (int k = 0; k < R::fieldCount; ++k) {
        const std::string key = f[k].key;
        switch (f[k].kind) {
        case proto::WireKind::IntText: j[key] = "0"; break;
        case proto::WireKind::RealText: j[key] = "0.0"; break;
        case proto::WireKind::List: j[key] = Json::array(); break;
        default: {
            // The wire kind does not tell dates from other texts, so the key decides. A new date
            // field whose key has none of these words would be sent as an empty text.
            const bool date = key.find("Time") != std::string::npos || key.find("Term") != std::string::npos ||
                    key.find("Date") != std::string::npos || key == "Reminder" || key == "SeriesEnd";
            j[key] = date ? "01.01.1900 00:00:00" : "";
        }
        }
    }
    j["UID"] = uid;
    return j;
}

std::string projectUid(int p) {
    return "6F0C2B7E-0000-4000-8000-" + QStringLiteral("%1").arg(p, 12, 10, QLatin1Char('0')).toStdString();
}
std::string tagUid(int t) {
    return "7A1D3C8F-0000-4000-8000-" + QStringLiteral("%1").arg(t, 12, 10, QLatin1Char('0')).toStdString();
}

// A pure function of its arguments: the same number and day give the same record, which
// editSeededTask relies on.
Json taskRecord(const std::string &login, int i, const QDate &today) {
    Json t = fullRecord<TaskResponse>(seededTaskUid(i));
    // Makes chains of four, each task under the one before: 4 is a root, 5 lies under 4, 6 under
    // 5, 7 under 6, and 8 is a root again.
    if (i % 4) t["UIDParent"] = seededTaskUid(i - 1);
    t["Name"] = QStringLiteral("Задача номер %1").arg(i).toStdString();
    t["Comment"] = QStringLiteral("A comment of a typical length for task %1").arg(i).toStdString();
    // Task 12 gets "1" because its last digit is below 3, task 14 gets "4" as a multiple of 7, and
    // task 15 gets "0".
    t["Status"] = i % 10 < 3 ? "1" : (i % 7 == 0 ? "4" : "0");
    // Today's first 400 tasks are open, as a busy account's Today is; the rest were done.
    if (i % 20 == 0 && i < 20 * 400) t["Status"] = i % 7 == 0 ? "4" : "0";
    t["EmailCustomer"] = i % 5 == 0 ? "boss@example.com" : login;
    t["EmailPerformer"] = login;
    // Every twentieth task falls on today. The others spread over -180 to +184 days: task 1 gives
    // 37 - 180, or 143 days ago.
    const QDate day = i % 20 == 0 ? today : today.addDays((i * 37) % 365 - 180);
    t["TermBegin"] = wireDate(day, 9);
    t["TermEnd"] = wireDate(day, 11);
    t["TermBeginCustomer"] = "01.01.1900 00:00:00";
    t["TermEndCustomer"] = "01.01.9000 23:59:59";
    for (const char *k : {"CreateTime", "Reminder", "PerformTime", "CompleteTime", "InWorkTime"})
        t[k] = wireDate(day, 9);
    t["SeriesEnd"] = "01.01.9000 23:59:59";
    // The remainders here and in the next line must stay within the ten projects and twenty tags
    // that seedWorkload creates, or tasks would point at records that do not exist.
    if (i % 3 == 0) t["UidProject"] = projectUid(i % 10);
    // Two tags are joined with "..": task 8 has tag 8 alone, while task 12 has tags 12 and 19.
    if (i % 4 == 0) t["Categories"] = i % 8 == 0 ? tagUid(i % 20) : tagUid(i % 20) + ".." + tagUid((i + 7) % 20);
    if (i % 20 == 7) {
        t["SeriesType"] = "1";
        t["SeriesAfterCount"] = "1";
    }
    t["OrderNew"] = std::to_string(i) + ".0";
    return t;
}

std::string stageUid(int s) {
    return "2B7D4E1F-0000-4000-8000-" + QStringLiteral("%1").arg(s, 12, 10, QLatin1Char('0')).toStdString();
}

} // namespace

// The number is padded to twelve digits to keep the UID's shape: task 42 ends in "000000000042".
std::string seededTaskUid(int i) {
    return "00000000-0000-4000-8000-" + QStringLiteral("%1").arg(i, 12, 10, QLatin1Char('0')).toStdString();
}

// Stores the board with its stages first, then the cards that name them. Cards are dealt round the
// four stages and ordered within each: card 9 goes to stage 1 with order "2.0".
static void seedCards(FakeSyncServer &server, const std::string &login, int cards) {
    const std::string board = "3C9E1A5B-0000-4000-8000-000000000001";
    const char *names[] = {"To do", "In progress", "Review", "Done"};
    Json stages = Json::array();
    for (int s = 0; s < 4; ++s) stages.push_back(Json{{"UID", stageUid(s)}, {"Name", names[s]}, {"Color", "#2196F3"}});
    Json b = fullRecord<BoardResponse>(board);
    b["EmailCreator"] = login;
    b["Name"] = kSeededBoardName;
    b["OrderNew"] = "1.0";
    b["Stages"] = stages;
    // A member the server knows by e-mail only: no account of its own and no employee record.
    b["Writes"] = kSeededEmailOnlyMember;
    server.edit(login, "boards", b);
    const QDate today = QDate::currentDate();
    for (int c = 0; c < cards; ++c) {
        Json card = fullRecord<CardResponse>("4D8F2B6C-0000-4000-8000-" +
                                             QStringLiteral("%1").arg(c, 12, 10, QLatin1Char('0')).toStdString());
        card["Board"] = board;
        card["Stage"] = stageUid(c % 4);
        card["Name"] = QStringLiteral("Card %1 of the bench board").arg(c).toStdString();
        card["Comment"] = "A card's comment";
        card["EmailCreator"] = login;
        // The second card's responsible person is that member, whom the account knows by e-mail only.
        card["User"] = c == 1 ? std::string(kSeededEmailOnlyMember) : login;
        // Creation days run back from today and start again after sixty cards, so none lies in the
        // future.
        card["DateCreate"] = wireDate(today.addDays(-(c % 60)), 10);
        card["DateMove"] = card["DateCreate"];
        card["OrderNew"] = std::to_string(c / 4) + ".0";
        server.edit(login, "cards", card);
    }
}

// Adds the accounts before the employees, since each employee record asks the server for the uid
// of its account. Works without the rest of the workload: the tasks below use only the project
// made here.
void seedTeam(FakeSyncServer &server, const std::string &login) {
    const std::string anna = kSeededColleague, boss = kSeededDirector;
    server.addAccount(anna, "pw", "Anna Petrova");
    server.addAccount(boss, "pw", "Boris Director");
    for (const auto &[name, email] :
         {std::pair<std::string, std::string>{"Anna Petrova", anna}, {"Boris Director", boss}})
        server.addEmployee(login,
                           Json{{"name", name},
                                {"email", email},
                                {"invite", "0"},
                                {"admin", email == boss ? "1" : "0"},
                                {"phone", ""},
                                {"uid_global", server.userUid(email)}});
    // Boris's project: its creator keeps it, and its list of members reaches the others.
    Json project = fullRecord<ProjectResponse>(kSeededSharedProjectUid);
    project["UIDParent"] = "";
    project["EmailCreator"] = boss;
    project["Name"] = "Quarterly planning of the northern warehouse network and its suppliers";
    project["Order"] = "20";
    project["Show"] = "1";
    project["Color"] = "#3F51B5";
    project["Emails"] = login + ".." + anna;
    server.edit(boss, "prjs", project);
    const QDate today = QDate::currentDate();
    const std::pair<std::string, std::string> tasks[] = {{boss, login}, {login, anna}};
    for (int i = 0; i < 2; ++i) {
        // Numbers from 900000 keep these two clear of the workload's tasks as long as that has no
        // more than 900000. The generated parent, project and tags are replaced because their
        // records may not have been seeded. The terms stay as computed: task 900000 falls on
        // today, task 900001 comes out 177 days ahead.
        Json task = taskRecord(login, 900000 + i, today);
        task["UIDParent"] = "";
        task["Name"] = i ? "Send the supplier list to Anna" : "Count the stock of the northern warehouse";
        task["Status"] = "0";
        task["EmailCustomer"] = tasks[i].first;
        task["EmailPerformer"] = tasks[i].second;
        task["UidProject"] = kSeededSharedProjectUid;
        task["Categories"] = "";
        task["SeriesType"] = "0";
        // Each task is stored under its customer's login, so the first comes from the director and
        // the second from the account itself.
        server.edit(tasks[i].first, "tasks", task);
    }
}

void seedWorkload(FakeSyncServer &server, const std::string &login, const SeedWorkload &workload) {
    if (workload.cards > 0) seedCards(server, login, workload.cards);
    if (workload.team) seedTeam(server, login);
    // Cards and team can be seeded alone. Everything after this needs tasks, because the messages
    // and files all hang on task 0.
    if (workload.tasks <= 0) return;
    for (int p = 0; p < 10; ++p) {
        Json project = fullRecord<ProjectResponse>(projectUid(p));
        project["UIDParent"] = "";
        project["EmailCreator"] = login;
        project["Name"] = QStringLiteral("Project %1").arg(p).toStdString();
        project["Order"] = std::to_string(p + 2);
        project["Show"] = "1";
        project["Color"] = "#4CAF50";
        server.edit(login, "prjs", project);
    }
    for (int t = 0; t < 20; ++t) {
        Json tag = fullRecord<TagResponse>(tagUid(t));
        tag["Name"] = QStringLiteral("Tag %1").arg(t).toStdString();
        tag["BackColor"] = "#123456";
        // The account's own tags: the server names their owner, as it does for projects.
        tag["EmailCreator"] = login;
        server.edit(login, "tags", tag);
    }
    const QDate today = QDate::currentDate();
    for (int i = 0; i < workload.tasks; ++i) {
        Json task = taskRecord(login, i, today);
        if (i == 0 && workload.descriptionLines > 0) {
            std::string description;
            description.reserve(size_t(workload.descriptionLines) * 48);
            for (int l = 0; l < workload.descriptionLines; ++l)
                description += "Line " + std::to_string(l) + " of a long description, with *some* markup\n";
            task["Comment"] = description;
            task["Name"] = "A task with a long description and discussion";
            // The account's own, so that its description can be edited.
            task["EmailCustomer"] = login;
            task["TermBegin"] = wireDate(today, 9);
            task["TermEnd"] = wireDate(today, 11);
            task["Status"] = "0";
        }
        server.edit(login, "tasks", task);
    }
    for (int m = 0; m < workload.messages; ++m) {
        const std::string uid =
                "5B2E4D9A-0000-4000-8000-" + QStringLiteral("%1").arg(m, 12, 10, QLatin1Char('0')).toStdString();
        Json message = fullRecord<TaskMessageResponse>(uid);
        message["TaskUID"] = seededTaskUid(0);
        message["EmailCreator"] = m % 2 ? login : "boss@example.com";
        message["Msg"] = "Message " + std::to_string(m) + " of a long discussion";
        // The minus binds before the division, which rounds towards zero, so the discussion ends
        // today with about 200 messages a day. Of 1000 messages, number 0 is 5 days old, number
        // 800 is 1 day old and number 801 is from today.
        message["DateCreate"] = wireDate(today.addDays(-(workload.messages - m) / 200), 10);
        message["DateModify"] = message["DateCreate"];
        server.edit(login, "task_msgs", message);
    }
    if (workload.hostileFiles && workload.tasks > 0) {
        // A picture of 81 megapixels: PNG is decoded whole whatever size it is shown at.
        QImage picture(9000, 9000, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                line[x] = qRgb((x * 7 + y) & 0xff, (y * 3) & 0xff, (x ^ y) & 0xff);
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // PNG is lossless, and for it a low quality value means stronger compression, not a worse
        // picture. The file is much smaller than the 324,000,000 bytes its pixels take at four
        // bytes each.
        picture.save(&buffer, "PNG", 9);
        QByteArray large;
        if (workload.hostilePictureMb > 0) {
            // Four bytes a pixel, stored without compression: the file is as large as its pixels.
            const int side = int(std::sqrt(double(workload.hostilePictureMb) * (1 << 20) / 4));
            QImage noise(side, side, QImage::Format_ARGB32);
            // A fixed start value makes the same noise in every run; the unsigned arithmetic wraps
            // round by design. The bit set in each pixel keeps its alpha above zero.
            quint32 state = 20261230;
            for (int y = 0; y < side; ++y) {
                auto *line = reinterpret_cast<quint32 *>(noise.scanLine(y));
                for (int x = 0; x < side; ++x) line[x] = (state = state * 1664525u + 1013904223u) | 0x01000000u;
            }
            QBuffer out(&large);
            out.open(QIODevice::WriteOnly);
            noise.save(&out, "PNG", 100);
        }
        // The first entry declares 1000 bytes but carries 10,485,760; the two pictures declare
        // their true size. The "A000" group in the UIDs keeps them apart from the ordinary
        // messages, which have "8000", and the long ones below, which have "9000".
        const struct {
            const char *uid;
            const char *file;
            const char *name;
            long long declared;
            std::string bytes;
        } files[] = {{"5B2E4D9A-0000-4000-A000-000000000001", "6C3F5E0B-0000-4000-A000-000000000001", "declared.bin",
                      1000, std::string(10 << 20, 'x')},
                     {"5B2E4D9A-0000-4000-A000-000000000002", "6C3F5E0B-0000-4000-A000-000000000002", "huge.png",
                      png.size(), png.toStdString()},
                     {"5B2E4D9A-0000-4000-A000-000000000003", "6C3F5E0B-0000-4000-A000-000000000003", "large.png",
                      large.size(), large.toStdString()}};
        for (const auto &f : files) {
            // The large picture has no bytes when its size was not asked for, and is then left
            // out.
            if (f.bytes.empty()) continue;
            Json file = fullRecord<TaskFileResponse>(f.uid);
            file["TaskUID"] = seededTaskUid(0);
            file["FileUID"] = f.file;
            file["EmailCreator"] = "boss@example.com";
            file["FileName"] = f.name;
            file["FileSize"] = std::to_string(f.declared);
            file["CreateTime"] = wireDate(today, 12);
            server.edit(login, "task_files", file);
            // The bytes are stored under FileUID, not under the UID of the record, so the two must
            // agree on that value.
            server.putAttachment(login, f.file, f.bytes);
        }
    }
    if (workload.hostileMessages && workload.tasks > 0) {
        std::string mixed;
        const std::string piece = "**bold _it [link](https://a.b) `code` ~~x~~\n> quote\n- [ ] item\n# head\n";
        while (mixed.size() < 5 * 1024 * 1024) mixed += piece;
        std::string lines;
        for (int l = 0; l < 100000; ++l) lines += "a\n";
        std::string quotes;
        for (int q = 0; q < 100000; ++q) quotes += "> ";
        // Each body strains the text display differently: mixed markup, 100,000 quote levels on
        // one line, as many nested brackets, a run of asterisks, 100,000 short lines, and a
        // million letters without a place to break.
        const std::vector<std::string> bodies{mixed,
                                              quotes,
                                              std::string(100000, '[') + std::string(100000, ']'),
                                              std::string(100000, '*'),
                                              lines,
                                              std::string(1000000, 'w')};
        for (size_t k = 0; k < bodies.size(); ++k) {
            const std::string uid =
                    "5B2E4D9A-0000-4000-9000-" + QStringLiteral("%1").arg(k, 12, 10, QLatin1Char('0')).toStdString();
            Json message = fullRecord<TaskMessageResponse>(uid);
            message["TaskUID"] = seededTaskUid(0);
            message["EmailCreator"] = "boss@example.com";
            message["Msg"] = bodies[k];
            message["DateCreate"] = wireDate(today, 12);
            message["DateModify"] = message["DateCreate"];
            server.edit(login, "task_msgs", message);
        }
    }
}

// Sends the whole record again under the same UID, with only the name changed, so the other fields
// return to their generated values. For task 0 this also undoes the long description and its own
// customer and status. If the day has changed since seeding, the dates move too.
void editSeededTask(FakeSyncServer &server, const std::string &login, int i, int revision) {
    Json task = taskRecord(login, i, QDate::currentDate());
    task["Name"] = QStringLiteral("Задача номер %1, правка %2").arg(i).arg(revision).toStdString();
    server.edit(login, "tasks", task);
}

} // namespace vel::test
