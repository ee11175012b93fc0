// Pictures of the card window on a signed-in account: an owner's card with and without a cover
// picture, a reader's card, the archive picker, the field pickers (budget, colour, cover
// actions, move), the file source picker, the discussion window, and the board with a new card
// being typed in a column; light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/card_<name>_<look>.png.
#include "features/walker/walker_world.h"

#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "core/locator/service_locator.h"
#include "desktop_ui/card_details/card_file_picker.h"
#include "desktop_ui/card_details/card_pickers.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/card_details/card_discussion_part.h"
#include "screens/boards/boards_services.h"
#include "screens/home/home_root_screen.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "support/render.h"
#include "support/wait.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace vel::test::walker {
namespace card_pictures_test {
namespace {

// Fixed uids let the seeding, the card route and the column search below name the same rows
// without handing them around.
const QString kCardUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000C0A01");
const QString kStageUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-0000000005A1");
// A cover needs two uids: this one names the folder on disk and the Files row, while kCoverRow is
// the CardFile row that the card's coverFile points to.
const QString kCoverUid = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-00000000C0F1");
const QString kCoverRow = QStringLiteral("0A1B2C3D-4E5F-4A6B-8C7D-00000000C0F2");

// The tests fill this by position, so the field order matters: {true, false} is the reader's card,
// {false, true} the owner's card with a picture.
struct CardLook {
    bool reader = false;
    bool picture = false;
};

// The card "Launch checklist" in the column "In progress", with a description, a checklist,
// a responsible person, a budget and a term; a picture cover when asked.
void seedCard(WalkerWorld &world, const CardLook &look) {
    sqlite::Connection &d = world.db.database();
    // Needs a signed-in world to read the real login; the constant is only the fallback.
    const QString me = world.user->readUserLogin().value_or(WalkerWorld::login);
    // Only the board row separates the two roles: the card below names the signed-in user as
    // creator either way. The board must already be seeded, or this UPDATE matches no row and the
    // look stays the owner's.
    if (look.reader)
        d.execute(QStringLiteral("UPDATE Boards SET creatorEmail = 'colleague@example.com', writes = '', reads = ? "
                                 "WHERE uid = ?"),
                  {me, WalkerWorld::kBoard});
    Stage s{kStageUid, QStringLiteral("In progress"), QString(), WalkerWorld::kBoard, 0};
    const DbRow stage = s.toMap();
    d.execute(sql::insertSql(Stage::tableName, stage), sql::rowParams(stage));
    Card c;
    c.uid = kCardUid;
    c.board = WalkerWorld::kBoard;
    c.stage = kStageUid;
    c.name = QStringLiteral("Launch checklist");
    c.comment = QStringLiteral("Prepare the **release notes** and check the store texts.");
    // Each point is a flag line and a text line, with an empty line between points. Here that
    // gives three points, the first ticked (1) and the other two open (0).
    c.checkList = QStringLiteral("1\r\nDraft notes\r\n\r\n0\r\nReview with the team\r\n\r\n0\r\nPublish");
    c.creatorEmail = me;
    c.user = me;
    c.cost = 12500000; // hundredths: a budget of 125 000
    c.createdDate = c.dateMove = rowmodel::wallClock(2026, 12, 1, 9, 0);
    c.termBegin = rowmodel::wallClock(2026, 12, 14, 10, 0);
    c.termEnd = rowmodel::wallClock(2026, 12, 18, 18, 0);
    c.coverColor = QStringLiteral("#FF9800");
    if (look.picture) {
        // A painted picture of our own as the cover file.
        const QString folder = boards_ui::databasesFolder() + QLatin1Char('/') + kCoverUid;
        // QImage::save does not create folders, so the path has to exist first.
        QDir().mkpath(folder);
        QImage img(800, 300, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 800, 300);
        g.setColorAt(0, QColor(0x3F51B5));
        g.setColorAt(1, QColor(0x26C6DA));
        p.fillRect(img.rect(), g);
        p.setBrush(QColor(255, 255, 255, 90));
        p.setPen(Qt::NoPen);
        // Centre (600, 120) with radius 90 covers x 510 to 690 and y 30 to 210, so the circle lies
        // wholly inside the 800 by 300 picture.
        p.drawEllipse(QPointF(600, 120), 90, 90);
        // Painting is finished before the image is saved.
        p.end();
        img.save(folder + QStringLiteral("/cover.png"));
        // The cover is one of the card's files: its row names the folder and the file.
        CardFile cover;
        cover.uid = kCoverRow;
        cover.cardUid = kCardUid;
        cover.fileUid = kCoverUid;
        cover.creatorEmail = me;
        cover.createdDate = rowmodel::wallClock(2026, 12, 1, 9, 5);
        cover.fileName = QStringLiteral("cover.png");
        // Read from the disk, so it must follow the save; QFileInfo gives 0 for a file that does
        // not exist.
        cover.fileSize = QFileInfo(folder + QStringLiteral("/cover.png")).size();
        cover.fileVersion = 1;
        const DbRow file = cover.toMap();
        d.execute(sql::insertSql(CardFile::tableName, file), sql::rowParams(file));
        d.execute(QStringLiteral("INSERT OR IGNORE INTO Files (uid, usn) VALUES (?, 0)"), {kCoverUid});
        // The card points to the CardFile row, not to the folder's uid. The colour set above is
        // cleared so that the picture is the only cover.
        c.coverFile = kCoverRow;
        c.coverColor.clear();
    }
    c.usn = 1;
    // The card is written last because the picture branch still changes its cover fields.
    const DbRow row = c.toMap();
    d.execute(sql::insertSql(Card::tableName, row), sql::rowParams(row));
}

// Draws one look four times, light and dark in two languages, each in a new world, so the fixed
// uids can be seeded again. The optional show step runs on the open card window just before the
// picture is taken. A failed ASSERT here skips the remaining combinations; one inside show leaves
// only that step, and the picture is still saved.
void picture(const QString &name, const CardLook &look,
             const std::function<void(WalkerWorld &, card_details::CardDetailsWindow &)> &show = {}) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the world is built, so its widgets start in the right theme. The flag is
            // captured by value because the provider stays installed beyond this pass.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            WalkerWorld world;
            ScopedLanguage language(lang);
            ASSERT_TRUE(world.signIn());
            world.seedBoard();
            seedCard(world, look);
            // The card's discussion reads its messages through these; the ticked point shows.
            auto history = std::make_shared<ChatHistoryServiceImpl>(world.db);
            // Registered anew in each pass, since both services work on this world's own database.
            locator().registerSingleton<ChatHistoryService>(history);
            locator().registerSingleton<TaskDiscussionPreviewService>(
                    std::make_shared<TaskDiscussionPreviewServiceImpl>(world.db, *history));
            vel::test::waitFor(world.settings->updateParameter(SettingsArgument::checklistShowCompleted, qint64(1), false));
            world.openHome(HomeRootScreen::boards);
            pump(100);
            auto *home = world.window->findChild<HomeRootScreen *>();
            ASSERT_NE(home, nullptr);
            card_details::openCardRoute(home, {{QStringLiteral("card"), kCardUid}});
            card_details::CardDetailsWindow *w = nullptr;
            // The window can be found before it knows the user's role, so the wait covers both.
            // The pointer is looked up again on every poll and is set once the wait succeeds.
            ASSERT_TRUE(waitUntil([&] {
                w = world.window->findChild<card_details::CardDetailsWindow *>();
                return w && w->roleResolved();
            }));
            pump(200);
            if (show) show(world, *w);
            pump(300);
            QImage image(world.window->size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, so it is cleared before rendering.
            image.fill(Qt::transparent);
            world.window->render(&image);
            // For example, the reader's card in dark Russian is saved as card_reader_dark_ru.png.
            const QString path =
                    QStringLiteral("%1/card_%2_%3_%4.png")
                            .arg(kitScreensDir(), name, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            world.closeWindow();
        }
    // The theme manager outlives the test, so the last pass's provider is removed here.
    ThemeManager::instance().setSystemDarkProvider({});
}

TEST(ScreensCard, OwnerWithAColourCover) { picture(QStringLiteral("owner_color"), {}); }

TEST(ScreensCard, OwnerWithAPictureCover) { picture(QStringLiteral("owner_picture"), {false, true}); }

TEST(ScreensCard, Reader) { picture(QStringLiteral("reader"), {true, false}); }

TEST(ScreensCard, ArchivePicker) {
    picture(QStringLiteral("archive_picker"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        QTest::mouseClick(w.archiveButton(), Qt::LeftButton);
    });
}

TEST(ScreensCard, BudgetPicker) {
    picture(QStringLiteral("budget_picker"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        // The job is not waited for: nobody answers the picker here, and the picture is taken
        // while it is open.
        auto job = w.pickBudget();
        Q_UNUSED(job);
    });
}

// The discussion window over the card window; the world closes with it still open.
TEST(ScreensCard, Discussion) {
    picture(QStringLiteral("discussion"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        ASSERT_NE(w.discussion(), nullptr);
        w.discussion()->open(false);
        // The sheet may appear only after open returns, so the step waits for it before the
        // picture.
        EXPECT_TRUE(waitUntil([&] { return w.discussion()->sheet() != nullptr; }));
    });
}

TEST(ScreensCard, ColourPicker) {
    picture(QStringLiteral("color_picker"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        // The same colour that seedCard gives the cover.
        auto job = card_details::showCardColorPicker(&w, QStringLiteral("#FF9800"));
        Q_UNUSED(job);
    });
}

TEST(ScreensCard, CoverActions) {
    picture(QStringLiteral("cover_actions"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        auto job = w.pickCover();
        Q_UNUSED(job);
    });
}

TEST(ScreensCard, MovePicker) {
    picture(QStringLiteral("move_picker"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        auto job = w.pickMove();
        Q_UNUSED(job);
    });
}

TEST(ScreensCard, FilePicker) {
    picture(QStringLiteral("file_picker"), {}, [](WalkerWorld &, card_details::CardDetailsWindow &w) {
        auto job = card_details::showCardFilePickerDialogActionSheet(&w);
        Q_UNUSED(job);
    });
}

// The board behind the card window's opener, with a new card being typed at the top of a column.
TEST(ScreensCard, InlineEditor) {
    picture(QStringLiteral("inline_editor"), {}, [](WalkerWorld &world, card_details::CardDetailsWindow &w) {
        // The window must not be used after this; the pump lets it go before the board is
        // searched.
        w.closeWindow();
        pump(200);
        auto *view = world.window->findChild<kanban_ui::KanbanColumnsView *>();
        ASSERT_NE(view, nullptr);
        for (const KanbanColumnElement &c : view->columns())
            if (c.uid == kStageUid) view->openInlineCardEditor(c, true);
        pump(100);
        // The keys go to whichever widget has the focus, so the editor needs the pump above to
        // take it. Without a focused widget nothing is typed and the picture shows no text.
        if (QWidget *field = QApplication::focusWidget())
            QTest::keyClicks(field, QStringLiteral("Write the announcement"));
    });
}

} // namespace
} // namespace card_pictures_test
} // namespace vel::test::walker
