// The board screens' rules that need no window: the arguments of a board route, the people lists
// of the access and owner pickers, when "Transfer board" shows, the filter sheet's person
// choices and records, and the board menu by role.
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/kanban/kanban_screen.h"
#include "screens/kanban/kanban_sheets.h"

#include <QLineEdit>

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::boards_ui;

namespace boards_logic_test {

// Builds small records in memory, hands them to the board screens' free functions and compares the
// answers; one test also drives PeoplePicker through its search field without showing it. person()
// fills four fields and leaves the others at their defaults, and an omitted role stays unset,
// which differs from reader. Where order and ticks matter, a result is flattened to strings in
// which "*" marks a selected person, so one comparison covers both. The tests share no state and
// can run in any order, but the picker is a widget and needs a running QApplication.
Persons person(const char *email, const char *name = "", std::optional<BoardRole> role = {}, const char *uid = "") {
    Persons p;
    p.email = QString::fromUtf8(email);
    p.name = QString::fromUtf8(name);
    p.role = role;
    p.uid = QString::fromUtf8(uid);
    return p;
}

TEST(BoardRoute, OnlyAPlainBoardUidInTheBoardMapOpensABoard) {
    // A round trip: what boardArguments writes is read back by parseBoardArguments, so a key
    // renamed on one side alone fails here.
    const auto ok = parseBoardArguments(
            boardArguments(QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"), QStringLiteral("Plans")));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->name, QStringLiteral("Plans"));
    // Wraps a map under the outer key the parser expects, so the rows built with it are wrong in
    // their inner map and nowhere else.
    auto inner = [](QVariantMap m) { return QVariant(QVariantMap{{QStringLiteral("boardArgument"), m}}); };
    // The rows go from the outside in: no value, a bare string, a wrong outer key, then a uid that
    // is missing, a number, empty, path-like or led by a space. The last row has a good uid but a
    // number as its name: a name that is present with the wrong type refuses the whole argument,
    // while an absent one is accepted below.
    const QVariant bad[] = {
            QVariant(),
            QVariant(QStringLiteral("B1")),
            QVariant(QVariantMap{{QStringLiteral("board"), QStringLiteral("B1")}}), // the old form
            inner({}),
            inner({{QStringLiteral("boardUid"), 42}}),
            inner({{QStringLiteral("boardUid"), QString()}}),
            inner({{QStringLiteral("boardUid"), QStringLiteral("../../etc")}}),
            inner({{QStringLiteral("boardUid"), QStringLiteral(" B1")}}),
            inner({{QStringLiteral("boardUid"), QStringLiteral("B1")}, {QStringLiteral("boardName"), 7}}),
    };
    for (const QVariant &v : bad) EXPECT_FALSE(parseBoardArguments(v)) << v.toString().toStdString();
    EXPECT_TRUE(parseBoardArguments(inner({{QStringLiteral("boardUid"), QStringLiteral("B1")}})))
            << "the name may be left out";
}

TEST(PeopleLists, SearchTypedAddressesAndCandidates) {
    const QList<Persons> items{person("ann@x.com", "Zed"), person("zed@x.com", "Bob")};
    EXPECT_EQ(filterPeople(items, QStringLiteral(" ZED ")).size(), 2) << "a name of one, an e-mail of the other";
    EXPECT_EQ(filterPeople(items, QString()).size(), 2);
    EXPECT_EQ(filterPeople(items, QStringLiteral("bob")).size(), 1);

    // The third argument is an address that may not be offered again; an empty one excludes
    // nobody. The result is empty when the text gives no new person.
    EXPECT_TRUE(typedPerson(QStringLiteral("new@x.com"), items, QStringLiteral("owner@x.com")));
    // A typed person has no known name, so the address stands in for it.
    EXPECT_EQ(typedPerson(QStringLiteral("new@x.com"), items, {})->name, QStringLiteral("new@x.com"));
    EXPECT_FALSE(typedPerson(QStringLiteral("new@"), items, {})) << "not an address yet";
    EXPECT_FALSE(typedPerson(QStringLiteral("ANN@x.com"), items, {})) << "listed, in other case";
    EXPECT_FALSE(typedPerson(QStringLiteral("Owner@X.com"), items, QStringLiteral("owner@x.com"))) << "the owner";

    const QList<Persons> organisation{person("boss@x.com"), person("ann@x.com", "Ann"), person("eve@x.com")};
    const QList<Persons> members{person("boss@x.com", "", BoardRole::owner),
                                 person("ann@x.com", "Ann2", BoardRole::writer),
                                 person("guest@y.com", "", BoardRole::reader)};
    // Traced: boss is dropped as the address passed in; ann is in both lists and appears once,
    // with the organisation's name "Ann" but ticked because she is a member; eve is in the
    // organisation alone and stays unticked; guest is a member alone and comes last.
    const QList<Persons> c = boardCandidates(organisation, members, QStringLiteral("boss@x.com"), true);
    QStringList emails;
    for (const Persons &p : c) emails << p.email + (p.selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(emails, (QStringList{"ann@x.com*", "eve@x.com", "guest@y.com*"}))
            << "no owner, each once (the organisation first), members ticked";
    EXPECT_EQ(c[0].name, QStringLiteral("Ann")) << "the first occurrence wins";
}

// Typed addresses while the text changes: in the access list a ticked one stays and the next is
// added; an unticked one goes with the text. The owner picker keeps only the address typed last.
TEST(PeopleLists, ATickedTypedAddressStaysInTheAccessListWhileTheNextIsTyped) {
    const QList<Persons> items{person("ann@x.com", "Ann")};
    // Reads all the picker's items, not just those matching the search text, so a ticked person
    // hidden by the search still counts.
    auto rows = [](const PeoplePicker &p) {
        QStringList out;
        for (const Persons &x : p.items()) out << x.email + (x.selected ? QStringLiteral("*") : QString());
        return out;
    };
    PeoplePicker access(items, PeoplePicker::Options{.title = QStringLiteral("Board access"),
                                                     .confirmLabel = QStringLiteral("Save"),
                                                     .currentUserEmail = QStringLiteral("me@x.com")});
    // setText signals the change synchronously, so the items are already updated on the next line
    // and no event loop has to run.
    access.search()->setText(QStringLiteral("new@x.com"));
    EXPECT_EQ(rows(access), (QStringList{"ann@x.com", "new@x.com"}));
    ASSERT_EQ(access.shown().size(), 1);
    access.toggle(0);
    access.search()->setText(QStringLiteral("other@y.com"));
    EXPECT_EQ(rows(access), (QStringList{"ann@x.com", "new@x.com*", "other@y.com"})) << "the ticked one stays";
    access.search()->setText(QStringLiteral("third@z.com"));
    EXPECT_EQ(rows(access), (QStringList{"ann@x.com", "new@x.com*", "third@z.com"})) << "the unticked one went";
    access.search()->setText(QStringLiteral("NEW@x.com"));
    EXPECT_EQ(rows(access), (QStringList{"ann@x.com", "new@x.com*"})) << "already listed, in other case";
    access.search()->setText(QStringLiteral("me@x.com"));
    EXPECT_EQ(rows(access), (QStringList{"ann@x.com", "new@x.com*"})) << "never the user's own address";
    // With no search text both remaining rows show again, the ticked typed one included.
    access.search()->clear();
    EXPECT_EQ(access.shown().size(), 2);

    PeoplePicker owner(items, PeoplePicker::Options{.title = QStringLiteral("Transfer board"),
                                                    .confirmLabel = QStringLiteral("Transfer board"),
                                                    .single = true,
                                                    .currentUserEmail = QStringLiteral("me@x.com")});
    owner.search()->setText(QStringLiteral("new@x.com"));
    owner.toggle(0);
    owner.search()->setText(QStringLiteral("other@y.com"));
    EXPECT_EQ(rows(owner), (QStringList{"ann@x.com", "other@y.com"}));
    // The address is shortened as if by deleting: once ".co" is gone too, "other@y" no longer
    // counts as an address and its row disappears.
    owner.search()->setText(QStringLiteral("other@y.co"));
    owner.search()->setText(QStringLiteral("other@y"));
    EXPECT_EQ(rows(owner), (QStringList{"ann@x.com"})) << "no address, no typed row";
}

TEST(PeopleLists, AccessAnswersRemoveFirstThenAddReaders) {
    const QList<Persons> members{person("boss@x.com", "", BoardRole::owner), person("me@x.com", "", BoardRole::admin),
                                 person("ann@x.com", "", BoardRole::writer), person("bob@x.com", "", BoardRole::admin)};
    // Ann stays, Bob and I were unticked, Eve and Guest are new (Eve was an admin elsewhere).
    const QList<Persons> chosen{person("eve@x.com", "", BoardRole::admin), person("ann@x.com"), person("guest@y.com")};
    // Compares the two lists by e-mail. Of the four members, ann is still chosen, and boss and me
    // are passed over although neither was chosen, which leaves one removal, bob. Eve and guest
    // are not members yet, which makes two additions and three changes in all.
    const QList<ChangeBoardMemberEvent> changes = accessChanges(members, chosen, QStringLiteral("me@x.com"));
    ASSERT_EQ(changes.size(), 3);
    EXPECT_TRUE(changes[0].remove);
    EXPECT_EQ(changes[0].member.email, QStringLiteral("bob@x.com")) << "never the signed-in user or the owner";
    EXPECT_TRUE(changes[1].add);
    EXPECT_EQ(changes[1].member.email, QStringLiteral("eve@x.com"));
    // Eve came in with the admin role; it must not carry over, or adding her would grant more than
    // reading.
    EXPECT_EQ(changes[1].member.role, BoardRole::reader) << "new members start as readers";
    EXPECT_EQ(changes[2].member.email, QStringLiteral("guest@y.com"));
}

TEST(TransferBoard, OnlyTheCreatorInTheEditModeOnceTheMembersAreLoaded) {
    BoardElement mine;
    mine.uid = QStringLiteral("B");
    mine.creatorEmail = QStringLiteral("me@x.com");
    InitialAddBoardState loaded;
    loaded.members = QList<Persons>{person("me@x.com", "", BoardRole::owner), person("a@x.com", "", BoardRole::admin)};
    const QString me = QStringLiteral("me@x.com");
    // The one case where everything holds: members loaded, edit mode, and the user is the board's
    // creator. The cases below each break at least one of these.
    EXPECT_TRUE(showChangeOwner(loaded, mine, BoardsOptions::editBoard, me));
    EXPECT_FALSE(showChangeOwner(InitialAddBoardState{}, mine, BoardsOptions::editBoard, me)) << "members not loaded";
    EXPECT_FALSE(showChangeOwner(loaded, mine, BoardsOptions::addNestedBoard, me)) << "never in the sub-board form";
    EXPECT_FALSE(showChangeOwner(loaded, std::nullopt, BoardsOptions::addBoard, me));
    EXPECT_FALSE(showChangeOwner(loaded, mine, BoardsOptions::boardProperties, me));
    EXPECT_FALSE(showChangeOwner(loaded, mine, BoardsOptions::editBoard, QStringLiteral("a@x.com"))) << "an admin";
    EXPECT_FALSE(showChangeOwner(ErrorAddBoardState{}, mine, BoardsOptions::editBoard, me));
}

TEST(KanbanFilterChoices, PseudoEntriesFirstThenMeThenTheOthers) {
    using kanban_ui::PersonFilterKind;
    // Ann stands before Me on purpose, so that moving the signed-in user forward shows in the
    // result.
    const QList<Persons> members{person("ann@x.com", "Ann", {}, "U1"), person("me@x.com", "Me", {}, "U0")};
    // The last argument is the person chosen now; the matching row, U1, comes back ticked.
    const auto responsible = kanban_ui::personFilterEntries(PersonFilterKind::responsible, members,
                                                            QStringLiteral("me@x.com"), members[0]);
    QStringList order;
    for (const Persons &p : responsible) order << p.uid + (p.selected ? QStringLiteral("*") : QString());
    EXPECT_EQ(order, (QStringList{"no_user", "not_me", "U0", "U1*"}));
    // The creator list starts directly with "not_me"; "no_user" is offered for the responsible
    // person and not here.
    EXPECT_EQ(kanban_ui::personFilterEntries(PersonFilterKind::creator, members, QStringLiteral("me@x.com"), {})
                      .first()
                      .uid,
              QStringLiteral("not_me"));

    // Indices 1 and 3 rely on the order checked above: not_me, then Ann.
    Persons notMe = responsible[1];
    notMe.selected = true;
    Persons ann = responsible[3];
    // The first list is what was picked, the second the e-mails chosen before. An empty e-mail in
    // the second does not count as picking a pseudo-entry again, whereas a repeated member clears
    // the filter.
    EXPECT_EQ(kanban_ui::resolvePersonChoice({notMe}, {})->uid, QStringLiteral("not_me"));
    EXPECT_EQ(kanban_ui::resolvePersonChoice({notMe}, {QString()})->uid, QStringLiteral("not_me"))
            << "pseudo-entries stay";
    EXPECT_TRUE(kanban_ui::resolvePersonChoice({ann}, {}));
    EXPECT_FALSE(kanban_ui::resolvePersonChoice({ann}, {QStringLiteral("ann@x.com")}))
            << "the same member twice clears";
    EXPECT_FALSE(kanban_ui::resolvePersonChoice({}, {})) << "a reset";

    // The arguments are creator, responsible and colours, and the records come back in that order,
    // one for each filter in use.
    const auto records = kanban_ui::filterRecords(ann, notMe, {QStringLiteral("#FF0000")});
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].filter, BoardFilterType::creator);
    EXPECT_EQ(records[1].filter, BoardFilterType::responsible);
    EXPECT_EQ(records[2].filter, BoardFilterType::color);
    EXPECT_TRUE(kanban_ui::filterRecords({}, {}, {}).isEmpty()) << "nothing chosen: every filter off";
}

TEST(KanbanMenu, ReadersGetNoStatisticsAndOnlyCreatorsAndAdminsEdit) {
    auto keys = [](BoardUserRole r) {
        QStringList out;
        for (const auto &e : kanban_ui::kanbanMenuEntries(r)) out << e.key;
        return out;
    };
    EXPECT_EQ(keys(BoardUserRole::reader), (QStringList{"tp_copy_link", "kb_board_properties"}));
    EXPECT_EQ(keys(BoardUserRole::writer), (QStringList{"tp_copy_link", "kb_board_statistics", "kb_board_properties"}));
    const QList<Persons> members{person("boss", "", BoardRole::owner), person("adm", "", BoardRole::admin),
                                 person("w", "", BoardRole::writer)};
    // The arguments are the user, the board's creator and the members. boss passes as the creator,
    // adm through the admin role, and w has neither.
    EXPECT_TRUE(kanban_ui::editsBoardProperties(QStringLiteral("boss"), QStringLiteral("boss"), members));
    EXPECT_TRUE(kanban_ui::editsBoardProperties(QStringLiteral("adm"), QStringLiteral("boss"), members));
    EXPECT_FALSE(kanban_ui::editsBoardProperties(QStringLiteral("w"), QStringLiteral("boss"), members));
    // Two empty strings are equal, so without a check for an empty user nobody signed in would
    // pass as the creator.
    EXPECT_FALSE(kanban_ui::editsBoardProperties(QString(), QString(), members));
}

} // namespace boards_logic_test
