// The media gallery over a real database file: paging through the stored media both ways, the
// owner's new and deleted media, the caption, the counter pill, zoom and the keys.
#include "../../data/services/tasks/task_db_fixture.h"
#include "../support/kit_window.h"

#include "core/l10n/app_localizations.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "platform/audio/clip_player.h"
#include "screens/discussion/chat_media_gallery.h"
#include "core/async/worker_thread.h"
#include "support/loop_watch.h"
#include "support/wait.h"

#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::discussion;
using vel::test::waitUntil;

namespace media_gallery_test {

QString created(int k) {
    return QDateTime(QDate(2024, 3, 5), QTime(8, 0), Qt::UTC).addSecs(60 * k).toString("dd.MM.yyyy HH:mm:ss");
}
QString fileUidOf(int k) { return QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-%1").arg(k, 12, 10, QLatin1Char('0')); }
QString uidOf(int k) { return QStringLiteral("F%1").arg(k, 3, 10, QLatin1Char('0')); }

class MediaGallery : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        file.exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('ANN', 'ann@x.ru', 'Ann Lee')"));
    }
    void TearDown() override {
        for (auto *g : window.findChildren<ChatMediaGallery *>()) delete g;
    }
    // Picture k of task T, created k minutes after 08:00, with its bytes on disk.
    void picture(int k, const char *author = "ann@x.ru", QSize size = QSize(40, 20)) {
        const QString dir = file.db.databasePath() + QLatin1Char('/') + fileUidOf(k);
        QDir().mkpath(dir);
        QImage img(size, QImage::Format_RGB32);
        img.fill(colourOf(k));
        img.save(dir + QStringLiteral("/p.png"));
        file.exec(QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, createdDate) "
                                 "VALUES (?, 'T', ?, 'p.png', ?, ?)"),
                  {uidOf(k), fileUidOf(k), QString::fromLatin1(author), created(k)});
    }
    static QColor colourOf(int k) { return QColor::fromHsv((k * 37) % 360, 200, 220); }
    MessageElement item(int k) {
        const auto got = vel::test::waitFor(history.byIds({uidOf(k)}, false, QStringLiteral("T")));
        return got.value(0);
    }
    ChatPage firstPage(ChatHistoryOrder order) {
        return vel::test::waitFor(history.page(false, QStringLiteral("T"), std::nullopt, true, order));
    }
    GallerySource source(ChatHistoryOrder order, bool withHistory = true) {
        GallerySource s;
        s.history = withHistory ? &history : nullptr;
        s.ownerUid = QStringLiteral("T");
        s.order = order;
        return s;
    }
    // Closed: gone from the screen, and deleted once the loop gets to it.
    static bool closed(const QPointer<ChatMediaGallery> &g) {
        return waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return g.isNull();
        });
    }
    static QStringList uids(const QList<MessageElement> &list) {
        QStringList out;
        for (const auto &m : list) out << m.uid;
        return out;
    }

    ScopedLanguage language{QStringLiteral("en")};
    TaskDb file;
    ChatHistoryServiceImpl history{file.db};
    vel::test::KitWindow window;
};

// A thread of 60 pictures: the gallery opened near the loaded range's edge loads the rest from
// the store, in either direction, and keeps showing the same picture.
TEST_F(MediaGallery, MediaGalleryPagingLoadsTheRestBothWaysAndKeepsTheItemShown) {
    for (int k = 1; k <= 60; ++k) picture(k);
    struct Case {
        ChatHistoryOrder order;
        int openAt;
        QString shown;
        int indexAfter;
    };
    for (const Case &c : {Case{ChatHistoryOrder::newestFirst, 0, uidOf(31), 30},
                          Case{ChatHistoryOrder::oldestFirst, 29, uidOf(30), 29}}) {
        SCOPED_TRACE(chatHistoryOrderName(c.order).toStdString());
        ChatPage page = firstPage(c.order);
        ASSERT_EQ(page.items.size(), 30);
        if (c.order == ChatHistoryOrder::oldestFirst) {
            EXPECT_EQ(page.items.first().uid, uidOf(1));
        }
        auto *g = ChatMediaGallery::open(window.page, source(c.order), page.items, c.openAt);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->current().uid, c.shown);
        ASSERT_TRUE(waitUntil([&] { return g->items().size() == 60 && !g->loading(); }));
        EXPECT_EQ(g->current().uid, c.shown) << "the picture shown stays";
        EXPECT_EQ(g->index(), c.indexAfter);
        EXPECT_FALSE(g->hasMore());
        EXPECT_EQ(g->items().first().uid, uidOf(1));
        EXPECT_EQ(g->items().last().uid, uidOf(60));
        ASSERT_TRUE(waitUntil([&] { return g->displayTotal() == 60; }));
        EXPECT_EQ(g->counterLabel()->text(), QStringLiteral("%1 / 60").arg(c.indexAfter + 1));
        delete g;
    }
}

// Pages without media (files not on disk) do not end the search: the next page is read.
TEST_F(MediaGallery, MediaGalleryPagingSkipsPagesWithoutMediaAndStopsAtTheEnd) {
    for (int k = 1; k <= 70; ++k) picture(k);
    // The 30 pictures before the newest 30 lose their bytes: a whole page without media.
    for (int k = 11; k <= 40; ++k) QDir(file.db.databasePath() + QLatin1Char('/') + fileUidOf(k)).removeRecursively();
    ChatPage page = vel::test::waitFor(
            history.page(false, QStringLiteral("T"), std::nullopt, true, ChatHistoryOrder::newestFirst));
    QList<MessageElement> shown;
    for (const auto &m : page.items)
        if (ChatMediaGallery::isMedia(m)) shown << m;
    ASSERT_EQ(shown.size(), 30);
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::newestFirst), shown, 0);
    ASSERT_TRUE(waitUntil([&] { return !g->hasMore() && !g->loading(); }));
    EXPECT_EQ(g->items().size(), 40);
    EXPECT_EQ(g->items().first().uid, uidOf(1));
    EXPECT_EQ(g->current().uid, uidOf(41));
    EXPECT_FALSE(g->moreButton()->isVisible()) << "nothing more to load";
}

// The owner's changes: a deleted picture leaves (the view moves to the one now at its place), a
// new one within the loaded range comes in, one outside it waits for its page, and the gallery
// closes when the last picture goes.
TEST_F(MediaGallery, MediaGalleryFollowsDeletedAndNewMedia) {
    for (int k = 1; k <= 5; ++k) picture(k);
    QList<MessageElement> items{item(3), item(4), item(5)};
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), items, 1);
    QPointer<ChatMediaGallery> alive(g);
    ASSERT_EQ(g->current().uid, uidOf(4));

    g->mergeMediaUpdates(item(4), {}, {});
    EXPECT_EQ(uids(g->items()), QStringList({uidOf(3), uidOf(5)}));
    EXPECT_EQ(g->current().uid, uidOf(5)) << "the item now at the same place";

    picture(6);
    MessageElement deleted = item(3);
    deleted.deleted = true;
    g->mergeMediaUpdates(std::nullopt, {item(6)}, {deleted});
    EXPECT_EQ(uids(g->items()), QStringList({uidOf(5), uidOf(6)}));
    EXPECT_EQ(g->current().uid, uidOf(5));
    EXPECT_EQ(g->counterLabel()->text(), QStringLiteral("1 / 2"));

    g->mergeMediaUpdates(item(5), {}, {});
    g->mergeMediaUpdates(item(6), {}, {});
    EXPECT_TRUE(closed(alive)) << "no picture left: the gallery closes";
}

TEST_F(MediaGallery, MediaGalleryNewMediaBeyondTheLoadedRangeWaitForTheirPage) {
    for (int k = 1; k <= 40; ++k) picture(k);
    ChatPage page = firstPage(ChatHistoryOrder::newestFirst);
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::newestFirst), page.items, 20);
    ASSERT_TRUE(g->hasMore());
    picture(0); // older than every loaded one
    picture(41);
    g->mergeMediaUpdates(std::nullopt, {item(0), item(41)}, {});
    EXPECT_EQ(g->items().size(), 31);
    EXPECT_EQ(g->items().last().uid, uidOf(41));
    EXPECT_NE(g->items().first().uid, uidOf(0));
    EXPECT_EQ(g->current().uid, page.items[20].uid);
}

// The caption: the author's name and the creation time; no name line without a name.
TEST_F(MediaGallery, MediaGalleryCaptionShowsTheAuthorAndTheTime) {
    picture(1);
    picture(2, "nobody@x.ru");
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), {item(1), item(2)}, 0);
    EXPECT_TRUE(g->authorLabel()->isVisible());
    EXPECT_EQ(g->authorLabel()->text(), QStringLiteral("Ann Lee"));
    EXPECT_FALSE(g->timeLabel()->text().isEmpty());
    const QDateTime local = item(1).createTime.toLocalTime();
    EXPECT_TRUE(g->timeLabel()->text().contains(local.toString(QStringLiteral("HH:mm"))))
            << g->timeLabel()->text().toStdString();
    g->showAdjacent(1);
    EXPECT_FALSE(g->authorLabel()->isVisible()) << "an author without a name";
}

// The counter pill in the middle holds the arrows only for two or more items; the close button
// is at the left end.
TEST_F(MediaGallery, MediaGalleryCounterPillWithAndWithoutArrows) {
    for (int k = 1; k <= 2; ++k) picture(k);
    auto *one = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), {item(1)}, 0);
    EXPECT_EQ(one->counterLabel()->text(), QStringLiteral("1 / 1"));
    EXPECT_FALSE(one->previousButton()->isVisible());
    EXPECT_FALSE(one->nextButton()->isVisible());
    EXPECT_EQ(one->findChildren<QToolButton *>(QStringLiteral("GalleryPrevious")).size(), 1)
            << "no arrows at the sides either";
    const QRect pill(one->counterPill()->mapTo(one, QPoint()), one->counterPill()->size());
    EXPECT_NEAR(pill.center().x(), one->width() / 2, 2);
    EXPECT_LT(one->closeButton()->mapTo(one, QPoint()).x(), 40) << "close at the left";
    delete one;

    auto *two =
            ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), {item(1), item(2)}, 0);
    EXPECT_TRUE(two->previousButton()->isVisible());
    EXPECT_FALSE(two->previousButton()->isEnabled());
    EXPECT_TRUE(two->nextButton()->isEnabled());
    two->nextButton()->click();
    EXPECT_EQ(two->counterLabel()->text(), QStringLiteral("2 / 2"));
    EXPECT_TRUE(two->previousButton()->isEnabled());
    EXPECT_FALSE(two->nextButton()->isEnabled());
    // Right on the last does nothing; modified arrows go on to the rest of the window.
    window.key(Qt::Key_Right);
    EXPECT_EQ(two->index(), 1);
    window.key(Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(two->index(), 1);
    window.key(Qt::Key_Left);
    EXPECT_EQ(two->index(), 0);
}

// A double click zooms 2.5 times with the clicked point staying under the pointer; dragging then
// pans, the wheel zooms around the pointer, a second double click returns to the whole picture
// and a single click hides the controls.
TEST_F(MediaGallery, MediaGalleryZoomAtThePointerPanAndWheel) {
    picture(1);
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), {item(1)}, 0);
    const QPoint at(300, 500);
    QTest::mouseDClick(g, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_DOUBLE_EQ(g->zoom(), 2.5);
    EXPECT_TRUE(g->zoomed());
    EXPECT_EQ(g->transform().map(QPointF(at)), QPointF(at)) << "the point stays under the pointer";

    const QPointF before = g->transform().map(QPointF(100, 100));
    QTest::mousePress(g, Qt::LeftButton, Qt::NoModifier, QPoint(400, 400));
    QTest::mouseMove(g, QPoint(440, 420));
    QTest::mouseMove(g, QPoint(460, 430));
    QTest::mouseRelease(g, Qt::LeftButton, Qt::NoModifier, QPoint(460, 430));
    EXPECT_EQ(g->transform().map(QPointF(100, 100)) - before, QPointF(60, 30)) << "panned while zoomed";
    EXPECT_TRUE(g->overlayVisible()) << "a drag is not a tap";

    const QPointF pointer(500, 300);
    const QPointF under = g->transform().inverted().map(pointer);
    QWheelEvent wheel(pointer, g->mapToGlobal(pointer), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(g, &wheel);
    EXPECT_NEAR(g->zoom(), 2.75, 1e-9);
    EXPECT_LT((g->transform().map(under) - pointer).manhattanLength(), 1e-6) << "the wheel zooms at the pointer";
    for (int i = 0; i < 20; ++i) QApplication::sendEvent(g, &wheel);
    EXPECT_DOUBLE_EQ(g->zoom(), 4.0) << "at most four times";

    QTest::mouseDClick(g, Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_DOUBLE_EQ(g->zoom(), 1.0);
    EXPECT_FALSE(g->zoomed());

    QTest::mouseClick(g, Qt::LeftButton, Qt::NoModifier, QPoint(600, 400));
    ASSERT_TRUE(waitUntil([&] { return !g->overlayVisible(); })) << "a single click hides the controls";
    EXPECT_FALSE(g->closeButton()->isVisible());
    EXPECT_FALSE(g->authorLabel()->isVisible());
}

// The first Escape after the gallery opens closes it, wherever the keyboard focus sits, and goes
// no further: the page below keeps its own state.
TEST_F(MediaGallery, MediaGalleryEscapeClosesAtOnce) {
    picture(1);
    auto *field = new QLineEdit(window.page);
    field->show();
    field->setFocus();
    QPointer<ChatMediaGallery> g =
            ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), {item(1)}, 0);
    EXPECT_EQ(QApplication::focusWidget(), g.data()) << "the gallery takes the keyboard when it opens";
    bool escapeBelow = false;
    auto *spy = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    QObject::connect(spy, &QShortcut::activated, [&] { escapeBelow = true; });
    // Even when something below took the focus back meanwhile.
    field->setFocus();
    QTest::keyPress(field, Qt::Key_Escape);
    EXPECT_TRUE(closed(g));
    QTest::keyRelease(field, Qt::Key_Escape);
    vel::test::pump();
    EXPECT_FALSE(escapeBelow) << "the Escape was the gallery's";
}

// A picture is decoded on a worker while the loop turns, and the page shows it once decoded; a
// picture left before its decoding ends never shows over the one that came after it.
TEST_F(MediaGallery, MediaGalleryDecodesItsPictureOffTheLoop) {
    picture(1, "ann@x.ru", QSize(6000, 4000));
    picture(2);
    const QList<MessageElement> items{item(1), item(2)};
    vel::test::LoopWatch watch;
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), items, 0);
    EXPECT_TRUE(g->decoding()) << "the picture is not decoded in the turn that opens it";
    const auto centre = [&] { return g->grab().toImage().pixel(g->width() / 2, g->height() / 2); };
    EXPECT_EQ(centre(), QColor(Qt::black).rgb()) << "a black page while it decodes";
    ASSERT_TRUE(waitUntil([&] { return !g->decoding(); }, 30000));
    // Decoded on the loop, it would hold it for a third of a second; a loaded machine may hold it for a few frames.
    EXPECT_LE(watch.longestGapMs(), vel::test::kFrameMs * 6);
    EXPECT_EQ(centre(), colourOf(1).rgb());

    g->show(1);
    ASSERT_TRUE(waitUntil([&] { return !g->decoding(); }, 30000));
    EXPECT_EQ(centre(), colourOf(2).rgb());
    g->show(0);
    EXPECT_TRUE(g->decoding());
    g->show(1); // the large one left before it is decoded: the small one stays
    ASSERT_TRUE(waitUntil([&] { return !g->decoding(); }, 30000));
    async::workerPool().waitForDone();
    vel::test::pump(50);
    EXPECT_EQ(g->current().uid, uidOf(2));
    EXPECT_EQ(centre(), colourOf(2).rgb());
    delete g;
}

class StillClip final : public ClipPlayer {
public:
    void setSource(const QString &) override {}
    void play() override { setStateTo(ClipState::playing); }
    void pause() override { setStateTo(ClipState::paused); }
    void seek(qint64 ms) override {
        _pos = ms;
        Q_EMIT positionChanged(ms);
    }
    void setRate(double) override {}
    qint64 duration() const override { return 75'000; }
    qint64 position() const override { return _pos; }
    ClipState state() const override { return _state; }
    double rate() const override { return 1; }
    QString error() const override { return {}; }

private:
    void setStateTo(ClipState s) {
        _state = s;
        Q_EMIT stateChanged(s);
    }
    ClipState _state = ClipState::stopped;
    qint64 _pos = 5'000;
};

// A video plays at once with the time bar (position, slider, duration); Space pauses it.
TEST_F(MediaGallery, MediaGalleryVideoTimeBarAndSpace) {
    for (auto [ms, text] : {std::pair{75'000, "1:15"}, {5'000, "0:05"}, {61 * 60'000, "61:00"}, {0, "0:00"}})
        EXPECT_EQ(ChatMediaGallery::clockText(ms), QString::fromLatin1(text));
    const QString dir = file.db.databasePath() + QStringLiteral("/") + fileUidOf(9);
    QDir().mkpath(dir);
    QFile clip(dir + QStringLiteral("/v.mp4"));
    ASSERT_TRUE(clip.open(QIODevice::WriteOnly));
    clip.write("not really a video");
    clip.close();
    file.exec(QStringLiteral("INSERT INTO Task_files (uid, taskUid, fileUid, fileName, creatorEmail, createdDate) "
                             "VALUES ('F009', 'T', ?, 'v.mp4', 'ann@x.ru', ?)"),
              {fileUidOf(9), created(9)});
    const ClipPlayerFactory saved = clipPlayerFactory();
    clipPlayerFactory() = [](bool) { return std::make_unique<StillClip>(); };
    auto *g = ChatMediaGallery::open(window.page, source(ChatHistoryOrder::oldestFirst, false), {item(9)}, 0);
    ASSERT_TRUE(g->player());
    EXPECT_EQ(g->player()->state(), ClipState::playing);
    EXPECT_TRUE(g->timeBar()->isVisible());
    EXPECT_EQ(g->timeBar()->geometry().bottom() + 1, g->height() - 100);
    EXPECT_EQ(g->timeSlider()->maximum(), 75'000);
    EXPECT_EQ(g->timeSlider()->value(), 5'000);
    EXPECT_EQ(g->findChild<QLabel *>(QStringLiteral("GalleryDuration"))->text(), QStringLiteral("1:15"));
    EXPECT_FALSE(g->copyButton()->isVisible()) << "copying is for pictures";
    window.key(Qt::Key_Space);
    EXPECT_EQ(g->player()->state(), ClipState::paused);
    delete g;
    clipPlayerFactory() = saved;
}

} // namespace media_gallery_test
