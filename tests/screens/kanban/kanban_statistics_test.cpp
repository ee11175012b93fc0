// The board statistics dialog in a real window: every heading is shown whole, in each language,
// and the board menu it was opened from lies dimmed under the dialog's barrier until it closes.
#include "core/l10n/app_localizations.h"
#include "desktop_ui/boards_pane/desktop_board_menu.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "screens/kanban/kanban_sheets.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "support/wait.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace kanban_statistics_test {

TEST(KanbanStatistics, EveryHeadingIsShownWholeInEachLanguage) {
    for (const char *language : {"en", "ru", "es", "pt"}) {
        SCOPED_TRACE(language);
        // Comes before the window and the dialog, so the headings are made in this language; each
        // language gets a fresh window.
        ScopedLanguage scoped{QString::fromLatin1(language)};
        KitWindow w;
        auto shown =
                kanban_ui::showKanbanStatistic(w.page, kit::loc(QStringLiteral("kb_board_statistics")), std::nullopt);
        kanban_ui::KanbanStatisticsView *view = nullptr;
        // The dialog opens asynchronously, so its view is searched for again on each try until it
        // exists and is visible.
        ASSERT_TRUE(waitUntil([&] {
            view = w.findChild<kanban_ui::KanbanStatisticsView *>();
            return view && view->isVisible();
        }));
        pump(10);
        QHeaderView *header = view->table()->horizontalHeader();
        // Measured with the header's own font, as another font would give other text widths.
        const QFontMetrics metrics(header->font());
        for (int c = 0; c < 5; ++c) {
            const QString text = view->table()->horizontalHeaderItem(c)->text();
            // Twelve pixels more than the bare text, so a heading that only just fits is not
            // enough.
            EXPECT_GE(header->sectionSize(c), metrics.horizontalAdvance(text) + 12) << text.toStdString();
        }
        // Wide enough headings could also be had by letting the table outgrow the dialog. The sum
        // of the sections rules that out, with one pixel of slack.
        int total = 0;
        for (int c = 0; c < 5; ++c) total += header->sectionSize(c);
        EXPECT_LE(total, view->table()->viewport()->width() + 1) << "the table fits the dialog";
        w.navigator->pop();
        pump(10);
    }
}

// Compares the colour of one pixel of the menu before and after the dialog opens, which shows the
// barrier is really painted above the menu.
TEST(KanbanStatistics, TheBoardMenuLiesDimmedUnderTheDialog) {
    KitWindow w;
    std::vector<boards_pane::DesktopBoardMenuAction> actions;
    actions.push_back({QStringLiteral("assets/icons/chart.svg"), QStringLiteral("Board statistics"), [] {}});
    auto menu = boards_pane::showDesktopBoardMenu(w.page, std::move(actions), QPointF(1200, 40), false, nullptr);
    QWidget *surface = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        surface = w.findChild<QWidget *>(QStringLiteral("ModalDesktopDropdown"));
        return surface && surface->isVisible();
    }));
    pump(10);
    // A point on the menu, away from its rows' texts and from the dialog's card.
    const QPoint probe = surface->mapTo(&w, QPoint(surface->width() - 14, surface->height() / 2));
    // Grabbed from the whole window before the dialog opens: a grab of the menu alone would not
    // contain what lies over it.
    const QColor open = w.grab().toImage().pixelColor(probe);
    auto dialog = kanban_ui::showKanbanStatistic(w.page, QStringLiteral("Board statistics"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] {
        auto *view = w.findChild<kanban_ui::KanbanStatisticsView *>();
        return view && view->isVisible();
    }));
    pump(10);
    const QColor covered = w.grab().toImage().pixelColor(probe);
    // Lightness runs from 0 to 255. A drop of more than 40 is asked for, so a slight difference in
    // drawing does not pass for dimming.
    EXPECT_LT(covered.lightness(), open.lightness() - 40)
            << open.name().toStdString() << " then " << covered.name().toStdString();
    // Pops the top route only, which is the dialog, so the menu under it must stay.
    w.navigator->pop();
    pump(10);
    EXPECT_TRUE(surface->isVisible()) << "the menu is still there once the dialog has closed";
}

// ---- who is looking ----

namespace {
// A card uid is given only to someone viewing a card, so the flag and the uid never contradict
// each other.
KanbanPresenceUser looker(const QString &name, bool onCard) {
    KanbanPresenceUser u;
    u.name = name;
    u.isViewingCard = onCard;
    u.cardUid = onCard ? QStringLiteral("C1") : QString();
    return u;
}
} // namespace

// Each picture takes 24 pixels and overlaps its neighbour by 6, so every further one adds 18.
TEST(KanbanPresenceStack, ShowsTheFirstUsersOverlappingRingsThoseOnACardAndCountsTheRest) {
    KitWindow w;
    auto *stack = new kanban_ui::KanbanPresenceAvatarStack(3, 12, 6, w.page);
    stack->show();
    EXPECT_EQ(stack->size(), QSize(0, 0)) << "nobody: no room taken";
    const QList<KanbanPresenceUser> four = {looker("Ann", true), looker("Bob", false), looker("Cid", false),
                                            looker("Dan", false)};
    struct Case {
        int users;
        int shown;
        const char *badge;
        int width;
    };
    // Four users show three pictures and a badge: 4 * 24 - 3 * 6 = 78. Three need no badge: 60.
    // The numbers fall on one and the same widget, so a badge or picture left over from the round
    // before would show.
    const Case cases[] = {{4, 3, "+1", 4 * 24 - 3 * 6}, {3, 3, "", 3 * 24 - 2 * 6}, {1, 1, "", 24}, {0, 0, "", 0}};
    for (const Case &c : cases) {
        stack->setUsers(four.mid(0, c.users));
        pump(5);
        EXPECT_EQ(stack->shownAvatars(), c.shown) << c.users;
        EXPECT_EQ(stack->badgeText(), QString::fromLatin1(c.badge)) << c.users;
        EXPECT_EQ(stack->width(), c.width) << c.users;
        EXPECT_EQ(stack->height(), c.users ? 24 : 0) << c.users;
    }
    // Filled again after the empty case, which checks that the stack recovers from zero size.
    stack->setUsers(four);
    pump(5);
    // Ann is on a card: her picture carries the ring, the others do not.
    const QList<QWidget *> rings = stack->findChildren<QWidget *>(QStringLiteral("AvatarRing"));
    ASSERT_EQ(rings.size(), 1);
    // The ring sits in Ann's picture, the first, hence at x 0.
    EXPECT_EQ(rings.front()->parentWidget()->x(), 0);
    auto *badge = stack->findChild<QWidget *>(QStringLiteral("PresenceBadge"));
    ASSERT_TRUE(badge);
    // The badge takes the fourth place, after three steps of 18: x 54.
    EXPECT_EQ(badge->x(), 3 * 18);
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("+1"));
}

} // namespace kanban_statistics_test
