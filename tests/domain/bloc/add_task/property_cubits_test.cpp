// The property holders of a new task: one-time picker requests, the file limit and the
// performer list offered by the assignee picker.
#include "domain/bloc/add_task/property_cubits.h"
#include "support/fake_user_storage.h"
#include "support/wait.h"

#include <QCoroTimer>
#include <gtest/gtest.h>

using namespace vel;

namespace {

// The organisation's members, read after a turn of the loop; it counts the reads.
class OrganisationMembers final : public EmployeesService {
public:
    QList<Persons> members;
    // Shows whether a request led to a lookup, which the delivered states alone would not tell.
    int reads = 0;
    // The count goes up before the wait, so a second lookup would be counted even while the first
    // is unfinished. The wait makes the answer arrive later than the call, which gives a test time
    // to ask again in between.
    QCoro::Task<QList<Persons>> getOrganizationMembers() override {
        ++reads;
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        co_return members;
    }
    // The remaining overrides answer empty at once; they are here because the interface has to be
    // complete before the class can be created.
    QCoro::Task<DbRows> getOrganizationMembersByAssign(QString) override { co_return {}; }
    QCoro::Task<DbRows> getOrganizationMembersByMap() override { co_return {}; }
    QCoro::Task<Persons> getOrganizationMemberByEmail(QString) override { co_return {}; }
    QCoro::Task<std::optional<Persons>> getUserByUid(QString) override { co_return std::nullopt; }
    QCoro::Task<QList<Employee>> getAllEmployees() override { co_return {}; }
    QCoro::Task<QList<UserGroup>> getAllUserGroups() override { co_return {}; }
    QCoro::Task<QMap<int, QList<EmployeeElement>>> loadEmployeesFromDisk() override { co_return {}; }
    QCoro::Task<std::optional<QString>> getCurrentUserPhone() override { co_return std::nullopt; }
    QCoro::Task<> addEmployee(Employee) override { co_return; }
    QCoro::Task<> deleteEmployee(QString) override { co_return; }
    QCoro::Task<> updateEmployeeName(QString, QString, QString) override { co_return; }
    QCoro::Task<> updateEmployeeIsAdmin(QString, bool) override { co_return; }
    QCoro::Task<> updateNameCurrentUser(QString, QString) override { co_return; }
    QCoro::Task<> updatePhoneCurrentUser(QString, QString) override { co_return; }
    QCoro::Task<> addUserGroup(UserGroup) override { co_return; }
    QCoro::Task<> deleteUserGroup(QString) override { co_return; }
    QCoro::Task<> updateGroupName(QString, QString) override { co_return; }
    QCoro::Task<> updateUserGroupEmails(QString, QString) override { co_return; }
    QCoro::Task<> updateUserGroupsEmails(QList<std::pair<QString, QString>>) override { co_return; }
    QCoro::Task<> reorderDepartments(QList<UserGroup>) override { co_return; }
};

// The e-mail fills the first and the last field, so two people made with the same e-mail differ in
// their name alone.
Persons memberOf(const char *email, const char *name = "") {
    return Persons{QString::fromLatin1(email), QString::fromLatin1(name), QString::fromLatin1(email)};
}

} // namespace

TEST(FilesCubit, PickerOnlyBelowTenFilesAndEveryRequestEndsInInitial) {
    // Nine and ten lie on the two sides of the limit: with nine files one more may be picked, with
    // ten none.
    for (int held : {9, 10}) {
        SCOPED_TRACE(held);
        QList<MessageElement> files;
        for (int i = 0; i < held; ++i) {
            MessageElement f;
            f.uid = QStringLiteral("F%1").arg(i);
            files << f;
        }
        FilesCubit cubit(files);
        std::vector<FilesState> seen;
        // The subscription is kept in a variable for the whole round, and the states are copied
        // because they are compared after the loop has run.
        auto sub = cubit.listen([&](const FilesState &s) { seen.push_back(s); });
        cubit.openFilePicker();
        cubit.openFilePicker(); // repeatable at once
        // The states are delivered through the event loop, so nothing is compared before it has
        // turned.
        vel::test::pump(5);
        std::vector<FilesState::Kind> kinds;
        for (const auto &s : seen) kinds.push_back(s.kind);
        // Two requests with nine files give four states, show and initial twice. With ten files
        // the same two requests give a single initial and no dialog.
        if (held == 9)
            EXPECT_EQ(kinds,
                      (std::vector<FilesState::Kind>{FilesState::showFilePickerDialog, FilesState::initial,
                                                     FilesState::showFilePickerDialog, FilesState::initial}));
        else EXPECT_EQ(kinds, std::vector<FilesState::Kind>{FilesState::initial});
    }
}

TEST(FilesCubit, ClearingEmptiesTheListForTheNextTask) {
    MessageElement f;
    f.uid = QStringLiteral("F1");
    FilesCubit cubit({f});
    std::vector<FilesState> seen;
    auto sub = cubit.listen([&](const FilesState &s) { seen.push_back(s); });
    cubit.clearFile();
    vel::test::pump(5);
    // The size is asserted first because the next lines index into the list. The request ends in
    // initial, then the emptied selection is announced.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, FilesState::initial);
    EXPECT_EQ(seen[1].kind, FilesState::selectFiles);
    EXPECT_TRUE(seen[1].files.isEmpty());
    EXPECT_TRUE(cubit.files().isEmpty());
}

TEST(AssignCubit, OneLookupAtATimeAndTheOfferedPeople) {
    OrganisationMembers employees;
    // The signed-in user, a repeated e-mail and two colleagues; the chosen performer has left.
    employees.members = {memberOf("me@x.ru", "Me"), memberOf("kate@x.ru", "Kate"), memberOf("bob@x.ru", "Bob"),
                         memberOf("kate@x.ru", "Kate again")};
    vel::test::FakeUserStorage user;
    user.signIn(QStringLiteral("me@x.ru"));
    // The chosen performer is not among the members read above, so the picker has to add that
    // person to the offer by itself.
    AssignCubit cubit(&employees, user, memberOf("gone@x.ru", "Gone"), true);
    std::vector<AssignState> seen;
    auto sub = cubit.listen([&](const AssignState &s) { seen.push_back(s); });

    // Not awaited yet: the lookup is still in its 1 ms wait when the second request is made.
    auto first = cubit.openAssignDialog();
    auto second = cubit.openAssignDialog(); // while the first reads: nothing
    // Both requests have to finish, the ignored one too, or the wait for it would not end well.
    vel::test::waitFor(std::move(first));
    vel::test::waitFor(std::move(second));
    vel::test::pump(5);
    EXPECT_EQ(employees.reads, 1);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_EQ(seen[0].kind, AssignState::showAssignDialog);
    EXPECT_EQ(seen[1].kind, AssignState::initial);
    const AssignState &show = seen[0];
    QStringList offered;
    // A star marks the preselected person, so order, membership and selection are compared in one
    // list.
    for (const Persons &p : show.uniqueMembers) offered << p.email + (p.selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(offered, (QStringList{"gone@x.ru*", "kate@x.ru", "bob@x.ru"}));
    // Of two members with one e-mail the first read wins, so the name is not "Kate again".
    EXPECT_EQ(show.uniqueMembers[1].name, "Kate");
    EXPECT_EQ(show.userEmail, "me@x.ru");
    EXPECT_EQ(show.prevSelectedPerson, memberOf("gone@x.ru", "Gone"));
    EXPECT_TRUE(show.needToShowAssign);

    // Once the first request has ended the next one reads again.
    vel::test::waitFor(cubit.openAssignDialog());
    EXPECT_EQ(employees.reads, 2);

    // Signed out: no lookup, only the way back to initial.
    user.login.reset();
    // Clears the dialog states of the earlier requests, which would otherwise fail the check at
    // the end.
    seen.clear();
    vel::test::waitFor(cubit.openAssignDialog());
    vel::test::pump(5);
    EXPECT_EQ(employees.reads, 2);
    for (const auto &s : seen) EXPECT_NE(s.kind, AssignState::showAssignDialog);
}

TEST(PropertyCubits, PickerRequestsAreOneTimeExceptDateAndProject) {
    TagElement tag;
    tag.uid = QStringLiteral("T1");
    TagsCubit tags({tag});
    std::vector<TagsPropertyState> tagStates;
    auto tagSub = tags.listen([&](const TagsPropertyState &s) { tagStates.push_back(s); });
    // The tag request is a pair of states: the dialog with the current tags, then initial with
    // none. The tags therefore have to be taken from the first state.
    tags.openTagsDialog();
    DateCubit date(emptyTaskBegin(), emptyTaskEnd());
    std::vector<DateState> dateStates;
    auto dateSub = date.listen([&](const DateState &s) { dateStates.push_back(s); });
    // The date request differs: one state is delivered and it remains the current one until
    // something replaces it.
    date.openDatePickerDialog();
    vel::test::pump(5);
    ASSERT_EQ(tagStates.size(), 2u);
    EXPECT_EQ(tagStates[0].kind, TagsPropertyState::showTagDialog);
    ASSERT_EQ(tagStates[0].tags.size(), 1);
    EXPECT_EQ(tagStates[1].kind, TagsPropertyState::initial);
    EXPECT_TRUE(tagStates[1].tags.isEmpty());
    ASSERT_EQ(dateStates.size(), 1u);
    EXPECT_EQ(dateStates[0].kind, DateState::showDatePickerDialog);
    EXPECT_EQ(date.state().kind, DateState::showDatePickerDialog) << "stays until a choice or a revert";
    // Going back to the empty term ends the request as an ordinary selection and leaves smart
    // input enabled.
    date.revertDate(emptyTaskBegin(), emptyTaskEnd());
    EXPECT_EQ(date.state().kind, DateState::dateSelect);
    EXPECT_FALSE(date.state().needDisableSmartInput);
}
