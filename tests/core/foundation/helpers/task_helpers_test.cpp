/*
 * Checks the rules for copying, exporting and filtering tasks and for working out admin, owner and
 * board rights. FakeTask stands in as the element type of the task templates, and uids() reduces
 * their results to ids so that one comparison covers content and order. The task buffer, the
 * clipboard writer and the UserInfo readers are reached through static calls, so a test that sets
 * them puts them back before it ends. The board role test hands in a counting fetch function and
 * waits for the coroutine, which shows whether the member list was asked for at all.
 */
#include "core/helpers/board_roles.h"
#include "core/helpers/task_buffer.h"
#include "core/helpers/task_filter_helper.h"
#include "core/helpers/task_list_export.h"
#include "core/helpers/user_info.h"

#include "support/wait.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// A stand-in task element with the members the helpers read.
struct FakeTask {
    // The tests fill this struct by position, so the order of the first members matters: {"a"}
    // sets the uid alone, {"1", "A", "x"} sets uid, name and comment. A constructor or a member
    // put in front would break those lists.
    QString uid;
    QString name;
    QString comment;
    bool isRepeated = false;
    // Together with isRepeated, a value here marks a single occurrence; a repeated task without
    // one is the series itself.
    std::optional<QDateTime> termBeginRepeat;
    QString performerEmail;
    QString projectUid;
    QString markerUid;
    // The argument is ignored, so a task has the same marker whatever the helper passes in.
    QString getMarkerUid(const QString &) const { return markerUid; }
};

// Keeps order and duplicates, so comparing the result also checks the sequence.
QStringList uids(const QList<FakeTask> &tasks) {
    QStringList out;
    for (const auto &t : tasks) out << t.uid;
    return out;
}

// The two addresses differ so that the footer shows which was picked: the setting "ru" takes the
// first, "en" and "pt" take the second.
const ExportSites kSites{QStringLiteral("https://site.example.ru"), QStringLiteral("https://site.example.com")};

} // namespace

TEST(TaskBuffer, CopyCutAndPaste) {
    auto &buffer = TaskBufferOf<FakeTask>::instance();
    // The shared instance outlives a test, and tasks left in it would spoil the checks for an
    // empty buffer.
    buffer.clearBuffer();
    EXPECT_EQ(buffer.bufferStatus(), TaskBufferStatus::empty);
    EXPECT_EQ(buffer.getTaskCountInBuffer(), 0);
    EXPECT_TRUE(buffer.getTasksInBuffer().isEmpty());

    buffer.setCutTasksUids({{"a"}, {"b"}, {"c"}});
    // The sign of the count carries the mode: three cut tasks give -3, two copied ones give 2
    // further down.
    EXPECT_EQ(buffer.getTaskCountInBuffer(), -3);
    EXPECT_EQ(buffer.bufferStatus(), TaskBufferStatus::cut);
    // Reading the cut uids leaves the buffer as it is, while getTasksInBuffer() on the next line
    // empties it, so these two checks cannot change places.
    EXPECT_EQ(buffer.getCuttedTasksUid(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(uids(buffer.getTasksInBuffer()), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(buffer.bufferStatus(), TaskBufferStatus::empty); // cut tasks paste once

    // A cut is left waiting here so that the copy has to replace it: "x" must be gone, not merged
    // with "d" and "e".
    buffer.setCutTasksUids({{"x"}});
    buffer.setCopiedTasksUids({{"d"}, {"e"}});
    EXPECT_TRUE(buffer.getCuttedTasksUid().isEmpty());
    EXPECT_EQ(buffer.bufferStatus(), TaskBufferStatus::copy);
    EXPECT_EQ(uids(buffer.getTasksInBuffer()), (QStringList{"d", "e"}));
    EXPECT_EQ(uids(buffer.getTasksInBuffer()), (QStringList{"d", "e"})); // copied tasks paste again
    EXPECT_EQ(buffer.getTaskCountInBuffer(), 2);

    QString clipboard;
    // The writer holds a reference to a local string and must be taken off before the test
    // returns, or a later copy would write through a dangling reference.
    ClipboardText::setWriter([&](const QString &t) { clipboard = t; });
    buffer.setCopiedTasksText("d\ne");
    ClipboardText::setWriter(nullptr);
    EXPECT_EQ(clipboard, "d\ne");
    EXPECT_EQ(buffer.bufferStatus(), TaskBufferStatus::copy);
    buffer.clearBuffer();
}

TEST(TaskListExport, PlainAndMarkdownText) {
    // The second task has no description. Its name line is then followed by a blank line, where
    // the first task shows its indented description instead.
    const QList<FakeTask> tasks{{"1", "A", "x"}, {"2", "B", ""}};
    const QString footerEn = "\nFrom Velora: \nhttps://site.example.com";

    // With no tasks the text is the footer alone. Of the two flags, the first adds descriptions
    // and the second switches to Markdown check boxes.
    EXPECT_EQ(TaskListExport<FakeTask>({}, true, false).text("en", "en", kSites), footerEn);
    EXPECT_EQ(TaskListExport<FakeTask>(tasks, true, false).text("en", "en", kSites),
              QString::fromUtf8("\u2013 A\n  x\n\u2013 B\n\n") + footerEn);
    EXPECT_EQ(TaskListExport<FakeTask>(tasks, false, false).text("en", "en", kSites),
              QString::fromUtf8("\u2013 A\n\n\u2013 B\n\n") + footerEn);
    EXPECT_EQ(TaskListExport<FakeTask>(tasks, true, true).text("en", "en", kSites),
              "- [ ] **A**\n  *x*\n- [ ] **B**\n\n" + footerEn);
    // Stored text goes out unescaped; a description of several lines keeps its breaks.
    EXPECT_EQ(TaskListExport<FakeTask>({{"3", "a*b", "l1\nl2"}}, true, false).text("en", "en", kSites),
              QString::fromUtf8("\u2013 a*b\n  l1\nl2\n") + footerEn);

    // The word follows the interface language, the address the language setting.
    EXPECT_EQ(taskListExportFooter("ru", "en", kSites),
              QString::fromUtf8("\n\u041E\u0442 Velora: \nhttps://site.example.com"));
    EXPECT_EQ(taskListExportFooter("es", "ru", kSites), "\nDe Velora: \nhttps://site.example.ru");
    EXPECT_EQ(taskListExportFooter("pt", "pt", kSites), "\nDe Velora: \nhttps://site.example.com");
    // "de" has no word of its own and falls back to the English "From", while the address still
    // follows the second argument.
    EXPECT_EQ(taskListExportFooter("de", "ru", kSites), "\nFrom Velora: \nhttps://site.example.ru");

    QString clipboard;
    ClipboardText::setWriter([&](const QString &t) { clipboard = t; });
    TaskListExport<FakeTask>(tasks, false, true).copy("en", "en", kSites);
    ClipboardText::setWriter(nullptr);
    EXPECT_EQ(clipboard, "- [ ] **A**\n\n- [ ] **B**\n\n" + footerEn);
}

TEST(TaskFilterHelper, RepeatingTasks) {
    FakeTask a{"A"};
    a.isRepeated = true;
    FakeTask occurrence{"A1"};
    occurrence.isRepeated = true;
    occurrence.termBeginRepeat = QDateTime(QDate(2025, 1, 2), QTime(0, 0), Qt::UTC);
    // A comes first in the input but last in the result: repeating tasks move behind the plain
    // ones, and the occurrence is dropped while the flag is false.
    const TaskFilterHelper<FakeTask> helper({a, {"B"}, occurrence, {"C"}}, false);
    EXPECT_EQ(uids(helper.filteredTasks()), (QStringList{"B", "C", "A"}));
    // Passing nullopt keeps the stored tasks, so this copy differs from the helper in the flag
    // alone.
    const auto all = helper.copyWith(std::nullopt, true);
    EXPECT_EQ(uids(all.filteredTasks()), (QStringList{"B", "C", "A", "A1"}));
    EXPECT_EQ(all.tasks().size(), 4);
    EXPECT_TRUE(TaskFilterHelper<FakeTask>().filteredTasks().isEmpty());
}

TEST(TaskFilterHelper, CalendarScope) {
    auto task = [](const char *uid, const char *performer, const char *project = "", const char *marker = "",
                   bool occurrence = false) {
        FakeTask t{uid};
        t.performerEmail = performer;
        t.projectUid = project;
        t.markerUid = marker;
        // Without the date the task would count as a series and would not be hidden with the
        // occurrences.
        if (occurrence) {
            t.isRepeated = true;
            t.termBeginRepeat = QDateTime::currentDateTimeUtc();
        }
        return t;
    };
    const QList<FakeTask> tasks{task("mine", " Me@Mail.RU "),
                                task("mineRed", "me@mail.ru", "", "RED"),
                                task("mineOcc", "me@mail.ru", "", "", true),
                                task("colleague", "bob@mail.ru", "P1"),
                                task("colleagueOther", "ann@mail.ru", "P1"),
                                task("colleagueOcc", "bob@mail.ru", "P1", "", true),
                                task("elsewhere", "bob@mail.ru", "P2")};
    const TaskFilterHelper<FakeTask> helper(tasks, false);

    EXPECT_EQ(uids(helper.filterForCalendar({}, {}, "me@mail.ru")), (QStringList{"mine", "mineRed"}));
    EXPECT_EQ(uids(helper.filterForCalendar({}, {}, "me@mail.ru", {"red"})), (QStringList{"mineRed"}));
    // Markers narrow the user's own tasks and not those from a project: "mine" drops out for want
    // of "red", yet both colleagues stay without a marker.
    EXPECT_EQ(uids(helper.filterForCalendar({}, {"p1"}, "me@mail.ru", {"red"})),
              (QStringList{"mineRed", "colleague", "colleagueOther"}));
    // The performer list works the other way round: it removes Ann's project task but leaves the
    // user's own tasks, although "me" is not listed.
    EXPECT_EQ(uids(helper.filterForCalendar({" BOB@mail.ru"}, {"P1"}, "me@mail.ru")),
              (QStringList{"mine", "mineRed", "colleague"}));
    // Showing occurrences brings back the user's own one; a colleague's occurrence stays hidden
    // even so.
    EXPECT_EQ(uids(helper.copyWith(std::nullopt, true).filterForCalendar({}, {"P1"}, "me@mail.ru")),
              (QStringList{"mine", "mineRed", "mineOcc", "colleague", "colleagueOther"}));
    // A blank own address yields nothing, even with a project chosen.
    EXPECT_TRUE(helper.filterForCalendar({}, {"P1"}, "  ").isEmpty());
}

TEST(UserInfo, AdminAndOwnerRules) {
    using U = StoredUserRecord;
    using O = StoredOrganisationRecord;
    const O org{QStringLiteral("Boss@x.ru"), QStringLiteral("01.02.2024")};
    EXPECT_FALSE(UserInfo::userIsAdmin(std::nullopt, org));
    EXPECT_TRUE(UserInfo::userIsAdmin(U{"a@x.ru", "1"}, std::nullopt));
    // A missing flag counts as admin, just as "1" does.
    EXPECT_TRUE(UserInfo::userIsAdmin(U{"a@x.ru", std::nullopt}, std::nullopt));
    EXPECT_FALSE(UserInfo::userIsAdmin(U{"a@x.ru", "0"}, org));
    // The flag says no, but the address is the organisation owner's apart from case, and an owner
    // is an admin too.
    EXPECT_TRUE(UserInfo::userIsAdmin(U{"boss@X.ru", "0"}, org));
    // Two missing addresses must not count as equal, or a user without one would own an
    // organisation without one.
    EXPECT_FALSE(UserInfo::userIsAdmin(U{std::nullopt, "0"}, O{}));
    EXPECT_FALSE(UserInfo::userIsOwner(std::nullopt, std::nullopt));
    EXPECT_FALSE(UserInfo::userIsOwner(U{"boss@x.ru", "0"}, O{}));
    EXPECT_TRUE(UserInfo::userIsOwner(U{"BOSS@x.ru", "0"}, org));
    EXPECT_EQ(UserInfo::getRegistrationDate(std::nullopt), QString());
    EXPECT_EQ(UserInfo::getRegistrationDate(org), "01.02.2024");

    // The calls without arguments get their records from these readers. The organisation is
    // captured by value, so its reader does not depend on the local variable.
    UserInfo::setReaders([] { return std::optional<U>(U{"boss@x.ru", "0"}); }, [org] { return std::optional<O>(org); });
    EXPECT_TRUE(UserInfo::isOwnerOrAdmin());
    EXPECT_EQ(UserInfo::user()->email, "boss@x.ru");
    // Without readers there is no user, so all rights are gone and later tests do not inherit this
    // owner.
    UserInfo::setReaders(nullptr, nullptr);
    EXPECT_FALSE(UserInfo::isOwnerOrAdmin());
    EXPECT_EQ(UserInfo::getRegistrationDate(), QString());
}

TEST(BoardRoles, RoleForUser) {
    int fetches = 0;
    auto members = [&](QList<BoardMemberRecord> list) -> BoardMembersFetch {
        // The coroutine reaches list and fetches through the closure, so the function object has
        // to outlive the task it starts.
        return [&fetches, list]() -> QCoro::Task<QList<BoardMemberRecord>> {
            ++fetches;
            co_return list;
        };
    };
    // "me" is listed twice and the expected role is admin, neither the writer of the first row nor
    // the owner role of another login.
    const QList<BoardMemberRecord> adminAndWriter{{"me", "writer"}, {"other", "owner"}, {"me", "admin"}};
    // The first two arguments are equal, which settles the role without a fetch; the counter stays
    // at 0.
    EXPECT_EQ(test::waitFor(boardRoleForUser("me", "me", members(adminAndWriter))), BoardUserRole::owner);
    EXPECT_EQ(fetches, 0);
    // A board shared with me asks its members like any other.
    EXPECT_EQ(test::waitFor(boardRoleForUser("boss", "me", members(adminAndWriter))), BoardUserRole::admin);
    EXPECT_EQ(fetches, 1);
    // An empty fetch function leaves nothing to ask, and the role falls back to reader.
    EXPECT_EQ(test::waitFor(boardRoleForUser("boss", "me", {})), BoardUserRole::reader);
    EXPECT_EQ(test::waitFor(boardRoleForUser("", "", members(adminAndWriter))), BoardUserRole::reader)
            << "no login is nobody's owner";
    EXPECT_EQ(boardRoleFromMembers({{"me", "writer"}}, "me"), BoardUserRole::writer);
    EXPECT_EQ(boardRoleFromMembers({{"me", "guest"}}, "me"), BoardUserRole::reader);
    // A missing role is treated like the unknown "guest" above and gives reader.
    EXPECT_EQ(boardRoleFromMembers({{"me", std::nullopt}}, "me"), BoardUserRole::reader);
    EXPECT_EQ(boardRoleFromMembers({{"Me", "owner"}}, "me"), BoardUserRole::reader); // exact comparison
    EXPECT_EQ(boardRoleFromMembers({{"me", "reader"}, {"me", "guest"}}, "me"), BoardUserRole::reader);
}

TEST(BoardRoles, AssigneeEmails) {
    // ".." separates several addresses in one string. Empty parts and repeats are dropped, so the
    // second A vanishes; "z@z" is not among the assignees and is not added.
    EXPECT_EQ(boardAssigneeEmails("A", "B..A", "", "..C", "z@z"), (QStringList{"A", "B", "C"}));
    // The last argument moves a matching assignee to the front. "c " matches "C" without regard to
    // blanks and case, and the stored spelling is what comes out.
    EXPECT_EQ(boardAssigneeEmails("A", "B..A", "", "..C", "c "), (QStringList{"C", "A", "B"}));
    EXPECT_EQ(boardAssigneeEmails("A", " ..B", "B", "", "b"), (QStringList{"B", "A"}));
    EXPECT_EQ(boardAssigneeEmails("", "", "", "", "x"), QStringList());
}
