// Pictures of the discussion in light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/discussion_<piece>_<theme>_<lang>.png.
#include "core/l10n/app_localizations.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "domain/cubit/task_input/voice_recorder.h"
#include "support/fake_clock.h"
#include "domain/cubit/task_input/task_input_cubit.h"
#include "platform/preferences/json_preferences_store.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_media_gallery.h"
#include "screens/discussion/chat_timeline.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/discussion/message_menu.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "support/fake_user_storage.h"
#include "support/render.h"
#include "support/wait.h"
#include "discussion_fakes.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::discussion;

namespace discussion_screens_test {

using namespace vel::discussion_fakes;
// Named here: other test files of this executable bring a kMe of their own.
using vel::discussion_fakes::kAnn;
using vel::discussion_fakes::kMe;

// Accepts whatever the input hands over and stores nothing: sends report success, and maySend()
// keeps the input writable for the pictures.
class PictureTarget final : public ChatInputTarget {
public:
    bool isCard() const override { return false; }
    QString ownerUid() const override { return QStringLiteral("T1"); }
    bool maySend() const override { return true; }
    QCoro::Task<bool> sendText(MessageElement) override { co_return true; }
    void updateText(MessageElement) override {}
    QCoro::Task<bool> sendVoice(MessageElement) override { co_return true; }
    QCoro::Task<UploadOutcome> attach(QStringList) override { co_return UploadOutcome{}; }
};

// Stands in for a microphone: starting finishes at once, stopping yields no file, and the level is
// a constant -12, so a picture of a running recording does not depend on any sound.
class SilentRecorder final : public VoiceRecorder {
public:
    QCoro::Task<> start() override { co_return; }
    QCoro::Task<> pause() override { co_return; }
    QCoro::Task<> resume() override { co_return; }
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    QCoro::Task<double> levelDb() override { co_return -12.0; }
    void discard(const QString &) override {}
};

// The files that the thread's messages point to, in a temporary folder that is removed together
// with this object. It therefore has to live as long as any view that may still read them.
struct Pictures {
    QTemporaryDir root;
    QString photo, voice, doc;
    Pictures() {
        photo = root.path() + QStringLiteral("/sunset.png");
        QImage img(600, 400, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 0, 400);
        g.setColorAt(0, QColor(0xFF8A3D));
        g.setColorAt(1, QColor(0x5B2A86));
        p.fillRect(img.rect(), g);
        p.setBrush(QColor(0xFFE08A));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(300, 260), 80, 80);
        // Painting ends before the save, so the file gets the finished picture.
        p.end();
        img.save(photo);
        voice = root.path() + QStringLiteral("/record.flac");
        QFile v(voice);
        v.open(QIODevice::WriteOnly);
        // These bytes are no real audio; the file only has to exist with some size. It is closed
        // when v goes out of scope at the end of the constructor.
        v.write(QByteArray(40000, 'v'));
        // Only a name: nothing is written under it, and the message for plan.pdf in thread() gets
        // no path, so it stands for a file not yet downloaded.
        doc = root.path() + QStringLiteral("/plan.pdf");
    }
    // Six messages, oldest first as MemoryHistory expects. The tests pick the picture by its index
    // 2 and wait for six rows, so inserting or reordering entries means changing them too.
    QList<MessageElement> thread(bool ru) const {
        const QDateTime day(QDate(2026, 12, 15), QTime(9, 5));
        const auto tr = [ru](const char *en, const char *r) { return QString::fromUtf8(ru ? r : en); };
        QList<MessageElement> list;
        MessageElement a =
                text("m1", kAnn,
                     tr("Could you check the **budget** for the launch?", "Посмотришь **бюджет** на запуск?"), day);
        a.creatorName = QStringLiteral("Ann Lee");
        MessageElement b = text("m2", kMe,
                                tr("Sure. A few things first:\n- [x] prices\n- [ ] ads",
                                   "Конечно. Сначала:\n- [x] цены\n- [ ] реклама"),
                                day.addSecs(120));
        b.quoteUid = QStringLiteral("m1");
        b.emojiData.emoticons = {{QStringLiteral("👍"), kAnn}, {QStringLiteral("👍"), kMe}, {QStringLiteral("🔥"), kAnn}};
        MessageElement c = file("m3", kAnn, QStringLiteral("sunset.png"), photo);
        // file() stamps its entries with a day in 2024; each file's time is replaced here to keep
        // the list in order of time.
        c.createTime = day.addSecs(300);
        c.creatorName = QStringLiteral("Ann Lee");
        MessageElement d = file("m4", kMe, QStringLiteral("record.flac"), voice);
        d.createTime = day.addSecs(400);
        d.audioText = tr("Let's ship on Friday.", "Выпускаем в пятницу.");
        // The transcript is shown unfolded, so the picture includes its text.
        d.audioTextUnwrapped = true;
        MessageElement e = file("m5", kAnn, QStringLiteral("plan.pdf"));
        e.fileSize = 1536;
        e.createTime = day.addSecs(500);
        e.creatorName = QStringLiteral("Ann Lee");
        MessageElement f = text("m6", kAnn, tr("old", "старое"), day.addSecs(600));
        f.deleted = true;
        f.creatorName = QStringLiteral("Ann Lee");
        list << a << b << c << d << e << f;
        return list;
    }
};

// Runs fn once per look and language, in the order light en, light ru, dark en, dark ru, and saves
// a picture after each. The piece "thread" thus gives four files, from
// discussion_thread_light_en.png to discussion_thread_dark_ru.png.
template <class Fn>
void eachLook(const QString &piece, Fn fn) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the window is built, because its palette and style sheet are taken from
            // the theme below. The provider stays installed after this pass of the loop, so it
            // holds its own copy of dark.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            // Language and time are set up before the window and, being destroyed in reverse
            // order, stay in force until the window is gone.
            ScopedLanguage scoped(lang);
            test::ScopedFakeTime time;
            test::KitWindow w(QSize(900, 720));
            // Dressed as the program's own window: the look's palette and style sheet.
            const ThemeManager &theme = ThemeManager::instance();
            w.setPalette(toQPalette(theme.theme()));
            w.setStyleSheet(styleSheet(theme.theme(), theme.typography()));
            w.page->setAutoFillBackground(true);
            QPalette pal = w.page->palette();
            pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, Qt::white));
            w.page->setPalette(pal);
            fn(w, lang == QLatin1String("ru"));
            // Lets layouts and delayed updates that fn has caused run before the window is drawn.
            test::pump(30);
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            w.render(&image);
            const QString path = test::kitScreensDir() +
                    QStringLiteral("/discussion_%1_%2_%3.png")
                            .arg(piece, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
            // A menu left open by fn is closed while its window still exists.
            kit::GlassMenuOverlayRegistry::hideAll();
        }
    // The theme manager is shared by the whole process, so the forced look must not stay behind
    // for the next test.
    ThemeManager::instance().setSystemDarkProvider({});
}

class DiscussionScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // env() is global to the process: it is copied here, changed for the test and put back in
        // TearDown.
        saved = env();
        env().login = kMe;
        env().userName = QStringLiteral("Me");
        env().filesRoot = pictures.root.path();
        env().settings = nullptr;
        user.signIn(kMe);
    }
    void TearDown() override { env() = saved; }
    DiscussionEnv saved;
    Pictures pictures;
    test::FakeUserStorage user;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
};

// What one picture's sheet stands on; kept until the end of the test, after its window is gone.
struct Scene {
    // The order of the members matters. The owner's cubit works on history, and input works on
    // target and rec; destruction runs in reverse, so input and owner go before what they refer
    // to.
    MemoryHistory history;
    std::unique_ptr<MemoryOwner> owner;
    PictureTarget target;
    SilentRecorder rec;
    std::unique_ptr<TaskInputCubit> input;
};

// A picture the thread still holds as not downloaded (it arrived while the thread was open) opens
// the gallery once its file is on disk.
TEST_F(DiscussionScreens, APictureDownloadedWhileTheThreadIsOpenOpensTheGallery) {
    ScopedLanguage language{QStringLiteral("en")};
    Scene scene;
    test::KitWindow w; // gone before the scene its sheet stands on
    scene.history.all = pictures.thread(false);
    // Only the history's copy loses the flag; the picture itself was written by Pictures and is on
    // disk.
    scene.history.all[2].downloaded = false;
    scene.owner = std::make_unique<MemoryOwner>(scene.history);
    scene.input = std::make_unique<TaskInputCubit>(
            TaskInputServices{scene.target, *prefs, user, &scene.rec, nullptr, {}, {}});
    auto *row = new QHBoxLayout(w.page);
    auto *s = new ChatSheet(*scene.owner, *scene.input, true, {}, {}, w.page);
    s->setFixedWidth(460);
    row->addWidget(s);
    // The thread has to be built from the history's page before its gallery can be asked for.
    ASSERT_TRUE(vel::test::waitUntil([&] { return s->thread()->timeline()->builtRows() >= 6; }));
    // The message handed over still says not downloaded, so the gallery can only open if the file
    // on disk counts.
    s->thread()->openGallery(scene.history.all[2]);
    auto *g = s->window()->findChild<ChatMediaGallery *>();
    ASSERT_TRUE(g);
    EXPECT_EQ(g->current().uid, QStringLiteral("m3"));
    EXPECT_TRUE(vel::test::waitUntil([&] { return !g->decoding(); }));
    // The gallery and the sheet go before the cubits are closed, since the sheet was built on both
    // of them.
    delete g;
    delete s;
    vel::test::waitFor(scene.input->close());
    vel::test::waitFor(scene.owner->cubit.close());
}

TEST_F(DiscussionScreens, ThreadMenuGalleryRecordingAndPreview) {
    // The scenes are held by pointer so that their addresses stay the same while the vector grows:
    // the sheets refer to objects inside them.
    std::vector<std::unique_ptr<Scene>> scenes;
    // Builds a thread in a fresh window for each look, waits until its rows stand, and lets then
    // bring it into the state to be pictured. eachLook saves the image after that.
    const auto run = [&](const QString &piece,
                         std::function<void(test::KitWindow &, ChatSheet *, TaskInputCubit &)> then) {
        eachLook(piece, [&](test::KitWindow &w, bool ru) {
            auto &scene = *scenes.emplace_back(std::make_unique<Scene>());
            scene.history.all = pictures.thread(ru);
            scene.owner = std::make_unique<MemoryOwner>(scene.history);
            scene.input = std::make_unique<TaskInputCubit>(
                    TaskInputServices{scene.target, *prefs, user, &scene.rec, nullptr, {}, {}});
            auto *row = new QHBoxLayout(w.page);
            row->setContentsMargins(0, 0, 0, 0);
            auto *s = new ChatSheet(*scene.owner, *scene.input, true, {}, {}, w.page);
            s->setFixedWidth(460);
            row->addStretch(1);
            row->addWidget(s);
            vel::test::waitUntil([&] { return s->thread()->timeline()->builtRows() >= 6; });
            test::pump(20);
            then(w, s, *scene.input);
            test::pump(30);
        });
    };
    run(QStringLiteral("thread"), [](test::KitWindow &, ChatSheet *, TaskInputCubit &) {});
    run(QStringLiteral("menu"), [](test::KitWindow &w, ChatSheet *s, TaskInputCubit &) {
        if (MessageWidget *b = s->thread()->bubbleOf(QStringLiteral("m2")))
            b->openMenu(b->mapToGlobal(QPoint(b->width() - 200, 20)));
        test::pump(30);
        Q_UNUSED(w);
    });
    run(QStringLiteral("recording"), [](test::KitWindow &, ChatSheet *, TaskInputCubit &in) {
        auto job = in.startRecording([] { return true; }, true);
        // Waits until the start has completed, so the picture shows a running recording.
        vel::test::waitFor(std::move(job));
    });
    run(QStringLiteral("gallery"), [&](test::KitWindow &, ChatSheet *s, TaskInputCubit &) {
        // The English list serves both languages here, because the picture's entry contains no
        // translated text.
        s->thread()->openGallery(pictures.thread(false)[2]);
        // Its picture is decoded on a worker: the picture shows it.
        auto *g = s->window()->findChild<ChatMediaGallery *>();
        ASSERT_TRUE(g);
        vel::test::waitUntil([&] { return !g->decoding(); });
    });
    eachLook(QStringLiteral("preview"), [&](test::KitWindow &w, bool ru) {
        auto *col = new QVBoxLayout(w.page);
        col->setContentsMargins(40, 40, 40, 40);
        const auto list = pictures.thread(ru);
        const auto none = [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; };
        const auto six = [](QString) -> QCoro::Task<qint64> { co_return 6; };
        // Each preview gets a longer head of the list, so a different message is its newest: with
        // i = 1 it is the text m2, then the picture m3, the voice m4 and the file m5.
        for (int i : {1, 2, 3, 4}) {
            auto *p = new TaskDiscussionPreview(QStringLiteral("T1"), true, {}, none, six, w.page);
            p->setMessages(list.mid(0, i + 1));
            p->setFixedWidth(560);
            col->addWidget(p);
        }
        col->addStretch(1);
        test::pump(20);
    });
    // By now eachLook has destroyed its windows, so no view is left on these cubits when they are
    // closed.
    for (auto &scene : scenes) {
        vel::test::waitFor(scene->input->close());
        vel::test::waitFor(scene->owner->cubit.close());
    }
}

} // namespace discussion_screens_test
