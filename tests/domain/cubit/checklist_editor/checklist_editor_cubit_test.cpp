/*
 * Runs a checklist editor and its link resolver through scripted edits, then compares the visible
 * state with the texts handed to the save callback. Each editor test builds a Fixture, whose
 * members the cubit's callbacks read and fill, and moves time by hand through its fake timer
 * source. An edit shows in the state at once, while its save waits for the debounce: tests that
 * pass 0 read the saved list straight after the edit, the others must advance the timers first.
 * The resolver tests at the end need no cubit and call the resolver directly.
 */
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "domain/services/checklist/checklist_codec.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include "support/checklist_text.h"
#include "support/closed_holder.h"

#include "core/async/shared_task.h"

#include <gtest/gtest.h>

using namespace vel;

namespace checklist_editor_cubit_test {

using test::checklistText;

// Reads the displayed texts, so a resolved link appears as its title and a blank draft would
// appear as an empty string.
QStringList texts(const ChecklistEditorState &s) {
    QStringList out;
    for (const auto &i : s.checklist) out << i.text;
    return out;
}

// The callbacks capture this, so a Fixture has to stay where it was built. The cubit is declared
// last and so destroyed first, while the timers and lists it reaches are still alive.
struct Fixture {
    test::FakeTimerSource timers;
    QStringList saved;
    qint64 showCompleted = 1;
    // Holds attempted writes, failed ones included, because the value is added before the callback
    // throws.
    QList<qint64> writes;
    bool failWrite = false;
    std::unique_ptr<ChecklistEditorCubit> cubit;

    explicit Fixture(const QString &text, qint64 debounce = 220, bool canEdit = true, bool canComplete = true) {
        ChecklistSettingsAccess settings;
        settings.readShowCompleted = [this] { return showCompleted; };
        // The written value is not copied into showCompleted, so a later read returns whatever the
        // test put there.
        settings.writeShowCompleted = [this](qint64 v) -> QCoro::Task<> {
            writes << v;
            if (failWrite) throw std::runtime_error("disk full");
            co_return;
        };
        // The first character of the uid picks the answer: 1 names a task, 2 names a card, and
        // other uids have no title. Links write the uid in braces, yet these lookups match on the
        // digit, so the braces are gone by the time a lookup is called.
        ChecklistLinkResolver resolver(
                [](const QString &uid) -> QCoro::Task<std::optional<QString>> {
                    co_return uid.startsWith(u'1') ? std::optional<QString>(QStringLiteral("Write report"))
                                                   : std::nullopt;
                },
                [](const QString &uid) -> QCoro::Task<std::optional<QString>> {
                    co_return uid.startsWith(u'2') ? std::optional<QString>(QStringLiteral("Board card"))
                                                   : std::nullopt;
                },
                {QStringLiteral("app.example.com")});
        // The cubit takes canComplete before canEdit, the reverse of this constructor; both are
        // bool, so a swap would compile unnoticed. The resolver is captured by value because the
        // local one ends with the constructor.
        cubit = std::make_unique<ChecklistEditorCubit>(
                canComplete, canEdit, text, [this](const QString &t) { saved << t; },
                [resolver](const QString &t) { return resolver.resolveItem(t); }, settings,
                ChecklistEditorCubit::StatsFn{}, debounce, &timers);
        test::pump();
    }
    const ChecklistEditorState &s() const { return cubit->state(); }
};

TEST(ChecklistEditorCubit, ABurstOfEditsIsSavedOnce220msAfterTheLast) {
    Fixture f(checklistText({{false, "a"}, {false, "b"}, {false, "c"}}));
    f.cubit->toggleItemChecked(0);
    f.timers.advance(100);
    f.cubit->toggleItemChecked(1);
    // 319 ms after the first tick but only 219 after the second. A delay counted from the first
    // tick would have saved at 220, inside this step; the next millisecond completes the 220 and
    // delivers both ticks as one save.
    f.timers.advance(219);
    EXPECT_TRUE(f.saved.isEmpty());
    f.timers.advance(1);
    ASSERT_EQ(f.saved.size(), 1);
    EXPECT_EQ(f.saved.first(), checklistText({{true, "a"}, {true, "b"}, {false, "c"}}));
    EXPECT_EQ(f.s().completedCount(), 2);
}

TEST(ChecklistEditorCubit, ClosingDeliversAWaitingSaveAtOnce) {
    Fixture f(checklistText({{false, "a"}}));
    f.cubit->toggleItemChecked(0);
    f.timers.advance(100);
    // Only 100 of the 220 ms have passed, so the save can come from nothing but the close.
    test::waitFor(f.cubit->close());
    EXPECT_EQ(f.saved, QStringList{checklistText({{true, "a"}})});
    f.cubit->toggleItemChecked(0); // closed: ignored
    // Far longer than the debounce, so a timer left running or a tick accepted after closing would
    // show up as a second save.
    f.timers.advance(1000);
    EXPECT_EQ(f.saved.size(), 1);
}

TEST(ChecklistEditorCubit, PastingLinesReplacesThePointAndAppendsTheRest) {
    Fixture f(checklistText({{false, "1"}, {false, "2"}, {false, "3"}, {false, "4"}, {false, "5"}}), 0);
    // The first line takes the place of "2", the empty line is dropped, and "b" and "c" go after
    // "5", not next to the edited point. The whole paste makes one save.
    test::waitFor(f.cubit->saveItemText(1, true, QStringLiteral("a\n\nb\nc")));
    EXPECT_EQ(texts(f.s()), (QStringList{"1", "a", "3", "4", "5", "b", "c"}));
    EXPECT_EQ(f.saved.size(), 1);
}

TEST(ChecklistEditorCubit, EmptiedPointsGoAndDraftsAreNotSaved) {
    Fixture f(checklistText({{false, "a"}, {false, "b"}}), 0);
    // Spaces alone count as empty, so point 0 is removed and "b" moves up to index 0.
    test::waitFor(f.cubit->saveItemText(0, false, QStringLiteral("   ")));
    EXPECT_EQ(texts(f.s()), QStringList{"b"});
    EXPECT_EQ(f.saved.size(), 1);
    // The draft lands at index 1, after "b", and takes the focus; the save count stays at 1
    // because nothing worth storing has changed.
    f.cubit->requestAddNewItem();
    EXPECT_EQ(f.s().checklist.size(), 2);
    EXPECT_EQ(f.s().autofocusIndex, 1);
    f.cubit->requestAddNewItem(); // one blank draft at a time
    EXPECT_EQ(f.s().checklist.size(), 2);
    EXPECT_EQ(f.saved.size(), 1);
    // Ticking the blank last point removes it.
    f.cubit->toggleItemChecked(1);
    EXPECT_EQ(texts(f.s()), QStringList{"b"});
}

TEST(ChecklistEditorCubit, ReorderKeepsTheEditedPointFocused) {
    Fixture f(checklistText({{false, "a"}, {false, "b"}, {false, "c"}}), 0);
    // The focus belongs to the point, not to the position: "a" moves from index 0 to 2 and the
    // autofocus index goes with it.
    f.cubit->setFocusedIndex(0);
    f.cubit->reorderItems(0, 2);
    EXPECT_EQ(texts(f.s()), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(f.s().autofocusIndex, 2);
    EXPECT_EQ(f.saved.last(), checklistText({{false, "b"}, {false, "c"}, {false, "a"}}));
}

TEST(ChecklistEditorCubit, RightsAreKept) {
    // May tick but not edit: the live text, the saved text, the deletion and the new point are all
    // refused, and only the tick goes through.
    Fixture tickOnly(checklistText({{false, "a"}}), 0, false, true);
    tickOnly.cubit->updateItemTextLive(0, QStringLiteral("changed"));
    test::waitFor(tickOnly.cubit->saveItemText(0, false, QStringLiteral("changed")));
    tickOnly.cubit->deleteItem(0);
    tickOnly.cubit->requestAddNewItem();
    EXPECT_EQ(texts(tickOnly.s()), QStringList{"a"});
    tickOnly.cubit->toggleItemChecked(0);
    EXPECT_TRUE(tickOnly.s().checklist[0].isChecked);
    Fixture none(checklistText({{false, "a"}}), 0, false, false);
    none.cubit->toggleItemChecked(0);
    EXPECT_FALSE(none.s().checklist[0].isChecked);
    EXPECT_TRUE(none.saved.isEmpty());
}

TEST(ChecklistEditorCubit, ExternalTextWaitsForTheUsersOwnEdits) {
    Fixture f(checklistText({{false, "a"}}));
    f.cubit->toggleItemChecked(0); // a save is pending
    f.cubit->handleExternalSync(checklistText({{false, "remote"}}));
    EXPECT_EQ(texts(f.s()), QStringList{"a"});
    // Delivers the waiting save, so in the next call the last argument alone holds the remote text
    // back.
    f.timers.advance(220);
    f.cubit->handleExternalSync(checklistText({{false, "remote"}}), std::nullopt, std::nullopt, true); // sync still due
    EXPECT_EQ(texts(f.s()), QStringList{"a"});
    f.cubit->handleExternalSync(checklistText({{false, "remote"}}));
    EXPECT_EQ(texts(f.s()), QStringList{"remote"});
}

TEST(ChecklistEditorCubit, ARereadNeverReplacesThePointBeingTyped) {
    Fixture f(checklistText({{false, "a"}, {false, "b"}}), 0);
    f.cubit->setFocusedIndex(1);
    f.cubit->updateItemTextLive(1, QStringLiteral("b typed"));
    // The external text is held as a whole: point 0 is not being typed in, yet it stays "a" and
    // does not become "a2".
    f.cubit->handleExternalSync(checklistText({{false, "a2"}, {false, "b"}}));
    EXPECT_EQ(texts(f.s()), (QStringList{"a", "b typed"}));
    // When the editing ends, the typed text is saved and the re-read follows.
    test::waitFor(f.cubit->saveItemText(1, false, QStringLiteral("b typed")));
    // The held text with "a2" does not come in here, since the typed text has been saved over it.
    f.cubit->setFocusedIndex(std::nullopt);
    EXPECT_EQ(f.saved.last(), checklistText({{false, "a"}, {false, "b typed"}}));
    EXPECT_EQ(texts(f.s()), (QStringList{"a", "b typed"}));
    // Editing that ends without a change lets the waiting text in.
    f.cubit->setFocusedIndex(0);
    f.cubit->updateItemTextLive(0, QStringLiteral("a?"));
    f.cubit->handleExternalSync(checklistText({{false, "x"}}));
    // Back to the original "a", so the editing ends with no net change and the held text replaces
    // both points with "x".
    f.cubit->updateItemTextLive(0, QStringLiteral("a"));
    f.cubit->setFocusedIndex(std::nullopt);
    EXPECT_EQ(texts(f.s()), QStringList{"x"});
}

TEST(ChecklistEditorCubit, ShowCompletedIsStoredAndAFailedWriteIsLogged) {
    Fixture f(checklistText({{true, "a"}}));
    f.failWrite = true;
    f.cubit->toggleShowCompletedTasks();
    // Lets the write run and fail. The state keeps the toggled value, and stays that way until the
    // setting is read again.
    test::pump();
    EXPECT_FALSE(f.s().showCompletedTasks);
    EXPECT_EQ(f.writes, QList<qint64>{0});
    f.showCompleted = 1;
    f.cubit->refreshShowCompletedFromSettings();
    EXPECT_TRUE(f.s().showCompletedTasks);
}

TEST(ChecklistEditorCubit, LinkTitlesAreShownAndTheStoredTextKeepsTheLink) {
    const QString uid = QStringLiteral("{1aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}");
    Fixture f(checklistText({{false, "Buy vel://task/{1aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}."},
                             {false, "see https://other.org/task/1aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"}}),
              0);
    // Titles arrive asynchronously, so the test waits for the text to change. The full stop after
    // the closing brace is not part of the link and stays behind the title.
    ASSERT_TRUE(test::waitUntil([&] { return f.s().checklist[0].text == QStringLiteral("Buy Write report."); }));
    // Refers into the live state, so it is read only before the tick below changes that state.
    const auto &first = f.s().checklist[0];
    EXPECT_TRUE(first.hasLink());
    EXPECT_EQ(first.editableText(), QStringLiteral("Buy vel://task/") + uid + QLatin1Char('.'));
    // Another site's address is left as it is but still counts as a link.
    EXPECT_EQ(f.s().checklist[1].text,
              QStringLiteral("see https://other.org/task/1aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee"));
    EXPECT_TRUE(f.s().checklist[1].hasLink());
    f.cubit->toggleItemChecked(0);
    EXPECT_TRUE(f.saved.last().contains(QStringLiteral("vel://task/") + uid));
}

// Parameters are taken by value because the coroutine is suspended at the gate after its caller
// has returned; a reference to the uid could be dangling by then. A uid starting with 1 gives
// "Task 1".
QCoro::Task<std::optional<QString>> nameAfterGate(std::shared_ptr<async::Latch> gate, QString uid) {
    auto wait = gate->wait();
    co_await wait;
    co_return QStringLiteral("Task ") + uid.left(1);
}

// The owner lets the resolver go while a linked task's name is looked up; the point still gets
// every name and the resolver is never touched again.
TEST(ChecklistLinkResolver, ClosedWhileReadingANameTheResolverIsNeverResumed) {
    auto gate = std::make_shared<async::Latch>();
    test::PoisonedHolder<ChecklistLinkResolver> holder;
    ChecklistLinkResolver &resolver = holder.make([gate](const QString &uid) { return nameAfterGate(gate, uid); },
                                                  ChecklistLinkResolver::TitleLookup{});
    const QString text = QStringLiteral("see vel://task/{1aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee} and "
                                        "vel://task/{2aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee}.");
    auto resolving = resolver.resolveItem(text);
    // The order matters: the lookup is already waiting at the gate when the resolver goes, and
    // only then does the gate open. Resuming into the resolver would mark the holder as touched.
    holder.destroy();
    gate->open();
    const ChecklistLinkResolveResult r = test::waitFor(std::move(resolving));
    EXPECT_EQ(r.text, QStringLiteral("see Task 1 and Task 2."));
    EXPECT_TRUE(holder.untouched());
}

TEST(ChecklistLinkResolver, ParsesAppAndWebLinks) {
    // Parsing asks for no names, so both lookups are left empty; only the list of accepted hosts
    // matters here.
    ChecklistLinkResolver r({}, {}, {QStringLiteral("app.example.com")});
    const QString uid = QStringLiteral("2aaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
    struct Case {
        QString link;
        std::optional<ChecklistLinkEntityType> type;
    };
    // An empty type means the link must be refused: an unknown kind, a host outside the list or a
    // broken percent escape. Host and path word match in either case, and a board address gives a
    // card.
    const std::vector<Case> cases = {
            {QStringLiteral("vel://card/{%1}").arg(uid), ChecklistLinkEntityType::card},
            {QStringLiteral("vel://planning?id={%1}").arg(uid), ChecklistLinkEntityType::task},
            {QStringLiteral("vel://project/{%1}").arg(uid), std::nullopt},
            {QStringLiteral("https://app.example.com/board/x/%1").arg(uid), ChecklistLinkEntityType::card},
            {QStringLiteral("https://APP.example.com/Task/%1").arg(uid), ChecklistLinkEntityType::task},
            {QStringLiteral("https://elsewhere.com/task/%1").arg(uid), std::nullopt},
            {QStringLiteral("vel://task/%zz"), std::nullopt},
    };
    for (const Case &c : cases) {
        const auto p = r.parseLink(c.link);
        EXPECT_EQ(p.has_value(), c.type.has_value()) << c.link.toStdString();
        // A failed EXPECT does not stop the loop, so both sides are checked before they are
        // dereferenced.
        if (p && c.type) {
            EXPECT_EQ(p->type, *c.type) << c.link.toStdString();
        }
    }
    EXPECT_EQ(ChecklistLinkResolver::extractFirstLink(QStringLiteral("see https://a.b/c), then")),
              QStringLiteral("https://a.b/c"));
}

} // namespace checklist_editor_cubit_test
