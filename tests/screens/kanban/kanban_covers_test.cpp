// Picture covers on the board's tiles over a real board holder and database file: a cover whose
// file reaches the disk while the board is open shows at once, however it is written, and the
// decoded covers stay within their cache's bound.
#include "domain/bloc/kanban/kanban_fixture.h"

#include "domain/bloc/add_card/add_card_cubit.h"
#include "screens/kanban/columns/cover_pictures.h"
#include "screens/kanban/columns/kanban_card_list.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/post_frame.h"

#include <QBuffer>
#include <QSaveFile>
#include <QSignalSpy>
#include <QVBoxLayout>

using namespace vel;
using namespace vel::kanban_ui;
using namespace vel::test;

namespace kanban_covers_test {

const QString kFileUid = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000C0FE");
const QColor kRed(220, 30, 30);

QByteArray pngOf(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void settleUi() {
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class CoverBoard : public KanbanFixture {
protected:
    void SetUp() override {
        KanbanFixture::SetUp();
        CoverPictures::instance().clear();
        board(QStringLiteral("B"));
        stage(QStringLiteral("S1"), QStringLiteral("B"), 0);
        card(QStringLiteral("C1"), QStringLiteral("B"), QStringLiteral("S1"), 0);
        cardFile(QStringLiteral("CF1"), QStringLiteral("C1"), kFileUid, QStringLiteral("cover.png"));
        db().execute(QStringLiteral("UPDATE Cards SET coverFile = 'CF1' WHERE uid = 'C1'"));
    }
    void TearDown() override {
        delete window;
        window = nullptr;
        settleUi();
        CoverPictures::instance().clear();
        KanbanFixture::TearDown();
    }
    void show() {
        open(QStringLiteral("B"));
        window = new KitWindow(QSize(1280, 720));
        view = new KanbanColumnsView(*bloc, window->page);
        KanbanColumnsServices s;
        s.prefs = prefs.get();
        s.boards = boards.get();
        s.user = users.get();
        s.settings = &settings;
        s.addCard = [this] { return std::make_shared<AddCardCubit>(*cards, planner, *users, svc.databasePath()); };
        view->setServices(s);
        view->setRole(BoardUserRole::owner);
        view->setCoverFolder(svc.databasePath());
        auto *layout = new QVBoxLayout(window->page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        settle();
        settleUi();
    }
    QString folder() const { return svc.databasePath() + QLatin1Char('/') + kFileUid; }
    QString coverFile() const { return folder() + QStringLiteral("/cover.png"); }
    // The colour painted in the middle of the first tile's cover box.
    QColor coverColour() {
        KanbanCardList *list = view->cardList(QStringLiteral("S1"));
        const auto rect = list ? list->paintedCardRect(0) : std::nullopt;
        if (!rect) return {};
        const QPoint at = list->mapFromGlobal(QPoint(int(rect->center().x()), int(rect->top()) + 60));
        const QImage shot = list->grab().toImage();
        return shot.pixelColor(at * shot.devicePixelRatio());
    }

    CountingPlanner planner;
    KitWindow *window = nullptr;
    KanbanColumnsView *view = nullptr;
};

// The board's own cover pass finds nothing to fetch (its download brings no file), so the tile
// starts with the grey box; then the file is written by another hand while the board is open.
TEST_F(CoverBoard, KanbanCoverArrivesWhateverWritesItAndTheTileShowsItWithoutAReload) {
    struct Case {
        const char *name;
        bool folderFirst; // the file's folder exists before the file is written
        bool inTwoSteps;  // written in place, half first (else moved in whole, as the sync engine does)
    };
    const Case cases[] = {{"moved in whole into a new folder", false, false},
                          {"moved in whole into its folder", true, false},
                          {"written in place in two steps", true, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        if (c.folderFirst) QDir().mkpath(folder());
        show();
        const QColor grey = coverColour();
        ASSERT_TRUE(grey.isValid());
        ASSERT_NE(grey, kRed);
        const QByteArray bytes = pngOf(QSize(640, 480), kRed);
        QDir().mkpath(folder());
        if (c.inTwoSteps) {
            QSignalSpy arrived(&CoverPictures::instance(), &CoverPictures::arrived);
            QFile out(coverFile());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes.left(bytes.size() / 2));
            out.flush();
            // The half-written file is noticed and painted (it does not decode yet).
            ASSERT_TRUE(waitUntil([&] { return arrived.count() > 0; }));
            EXPECT_NE(coverColour(), kRed);
            out.write(bytes.mid(bytes.size() / 2));
            out.close();
        } else {
            QSaveFile out(coverFile());
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            ASSERT_TRUE(out.commit());
        }
        EXPECT_TRUE(waitUntil([&] { return coverColour() == kRed; }))
                << "painted " << coverColour().name().toStdString();
        EXPECT_EQ(bloc->loaded()->kanbanColumn.value(0).cards.value(0).uid, QStringLiteral("C1")) << "no reload";
        delete window;
        window = nullptr;
        settleUi();
        closeAndIdle(*bloc);
        bloc.reset();
        CoverPictures::instance().clear();
    }
}

TEST_F(CoverBoard, CoverScaledToItsTileAndTheCacheNeverHoldsMoreThanItsBound) {
    // A cover far larger than its tile is decoded at the tile's size.
    QDir().mkpath(folder());
    QFile big(coverFile());
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(pngOf(QSize(4000, 3000), kRed));
    big.close();
    auto &pictures = CoverPictures::instance();
    const QPixmap tile = pictures.picture(coverFile(), QSize(280, 150));
    EXPECT_EQ(tile.size(), QSize(280, 210));

    // Forty covers of 4 MB each: the cache keeps the newest within its bound.
    pictures.clear();
    const QByteArray bytes = pngOf(QSize(1000, 1000), kRed);
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        const QString path = env.path(QStringLiteral("cover-%1.png").arg(i));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        ASSERT_FALSE(pictures.picture(path, QSize(1000, 1000)).isNull());
        ASSERT_LE(pictures.bytes(), CoverPictures::kMaxBytes) << "after cover " << i;
        paths << path;
    }
    EXPECT_LT(pictures.count(), 40);
    // The newest is still held (its file is gone), the oldest was let go.
    QFile::remove(paths.last());
    QFile::remove(paths.first());
    EXPECT_FALSE(pictures.picture(paths.last(), QSize(1000, 1000)).isNull());
    EXPECT_TRUE(pictures.picture(paths.first(), QSize(1000, 1000)).isNull());
}

} // namespace kanban_covers_test
