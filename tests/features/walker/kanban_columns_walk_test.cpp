// The walker over a board's columns (until the kanban screen hosts them): every control of the
// strip, its columns' menus and sheets, from a fresh board every time, on a real database file.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "domain/bloc/add_card/add_card_cubit.h"
#include "features/walker/ui_walker.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/support/kit_window.h"

#include <QVBoxLayout>
#include "support/db_settle.h"

namespace vel::test::walker {
namespace kanban_columns_walk_test {

// Puts a real columns view over a seeded board into a bare window and lets the walker click
// through it. Each opening reseeds the tables, replaces the bloc and builds a new window, so what
// one click deleted or moved is gone by the next opening. The view is built on the bloc by
// reference, so the previous window has to be closed before openBoard drops that bloc.
class ColumnsWalk : public KanbanFixture {
protected:
    // Board B gets a column with two cards, S1, and an empty one, S2; OTHER has a single empty
    // column.
    void seed() {
        db().execute(QStringLiteral("DELETE FROM Cards"));
        db().execute(QStringLiteral("DELETE FROM Stages"));
        db().execute(QStringLiteral("DELETE FROM Boards"));
        board(QStringLiteral("B"));
        board(QStringLiteral("OTHER"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        stage(QStringLiteral("S2"), QStringLiteral("B"), 1);
        stage(QStringLiteral("O1"), QStringLiteral("OTHER"), 0);
        card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 0);
        card(QStringLiteral("C2"), QStringLiteral("B"), QStringLiteral("S1"), 1);
    }
    QWidget *openBoard() {
        seed();
        // The first opening may have no bloc yet; a later one closes the old bloc and lets it go
        // idle before destroying it.
        if (bloc) vel::test::closeAndIdle(*bloc);
        bloc.reset();
        open(QStringLiteral("B"));
        window = std::make_unique<KitWindow>();
        auto *view = new kanban_ui::KanbanColumnsView(*bloc, window->page);
        kanban_ui::KanbanColumnsServices s;
        s.prefs = prefs.get();
        s.boards = boards.get();
        s.user = users.get();
        s.settings = &settings;
        s.addCard = [this] { return std::make_shared<AddCardCubit>(*cards, planner, *users, svc.databasePath()); };
        view->setServices(s);
        view->setRole(BoardUserRole::owner);
        auto *l = new QVBoxLayout(window->page);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(view);
        // The fixture keeps ownership; the pointer is good until the close callback resets the
        // window.
        return window.get();
    }
    std::unique_ptr<KitWindow> window;
    CountingPlanner planner;
};

TEST_F(ColumnsWalk, EveryControlOfTheColumnsHasAnEffect) {
    // The database is a probe: copying, sorting or deleting shows there first.
    std::vector<Probe> probes{
            {QStringLiteral("database"), [this] {
                 QStringList rows;
                 // Stage names come back under the first SELECT's column name, stage, so one loop
                 // reads both tables. Sorting by uid keeps the text the same until a row really
                 // changes.
                 for (const auto &r : db().query(QStringLiteral("SELECT uid, stage, orderNew FROM Cards UNION ALL "
                                                                "SELECT uid, name, orderNew FROM Stages ORDER BY 1")))
                     rows << r.value("uid").textOr() + r.value("stage").textOr() + r.value("orderNew").textOr();
                 return rows.join(QLatin1Char(','));
             }}};
    const std::vector<Exemption> exemptions{
            {QStringLiteral("*"), QStringLiteral("KanbanColumnsScrollBar"),
             QStringLiteral("the strip's scroll bar: the board fits the window, nothing to scroll")},
    };
    Walker w(exemptions, probes);
    Screen s;
    s.name = QStringLiteral("kanban columns");
    s.open = [this] { return openBoard(); };
    s.close = [this] { window.reset(); };
    const auto findings = w.walk(s);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
    // Without this floor, a walk that clicked nothing would also have no findings and pass.
    EXPECT_GT(w.clicked().size(), 10) << w.clicked().join(QLatin1Char('\n')).toStdString();
}

} // namespace kanban_columns_walk_test
} // namespace vel::test::walker
