// Voice capture state: the recogniser's answers read and merged into one text, spoken Russian
// numbers and times written as digits, the 500 ms phrase timer, the missing model, and a real
// recording recognised end to end by pocketsphinx through the session's read loop.
#include "domain/cubit/voice/speech_to_text_cubit.h"
#include "domain/cubit/voice/voice_text.h"
#include "domain/cubit/voice/vosk_cubit.h"
#include "platform/voice/offline_recognizer.h"
#include "platform/voice/pcm_source.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace voice_capture_state_test {

// Number words add up as long as they fit together: 100 + 20 + 5 gives 125, and 2 × 1000 + 20 + 6
// gives 2026. In "двадцать пять шесть" a second unit cannot join 25, so 6 starts a new number.
TEST(VoiceText, SpokenNumbersAndTimesBecomeDigits) {
    // Two neighbouring numbers become a time only when the first can be an hour and the second
    // minutes. 5 and 7 give 05:07, while 25 30 has no such hour and 10 75 no such minutes, so both
    // stay. Pairs are taken from the left: 1 10 30 becomes 01:10 with 30 left over.
    const struct {
        const char *spoken, *written;
    } cases[] = {
            {"встреча в десять тридцать", "встреча в 10:30"},
            {"сто двадцать пять задач", "125 задач"},
            {"в девять ноль-ноль", "в 09:00"},
            {"в десять ноль ноль", "в 10:00"},
            {"тысяча пять", "1005"},
            {"две тысячи", "2000"},
            {"Позвонить Ивану", "Позвонить Ивану"},
            {"5 7", "05:07"},
            {"25 30", "25 30"},
            {"10 75", "10 75"},
            {"в 10 30", "в 10:30"},
            {"1 10 30", "01:10 30"},
            {"две тысячи двадцать шесть", "2026"},
            {"двадцать пять шесть", "25 6"},
            {"  ", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.spoken);
        const std::optional<QString> got = voice::normalizeText(QString::fromUtf8(c.spoken));
        // A case with no written form expects no value at all, which is different from an empty
        // text.
        if (!c.written) EXPECT_FALSE(got);
        else EXPECT_EQ(got.value_or(QStringLiteral("<none>")), QString::fromUtf8(c.written));
    }
}

TEST(VoiceText, AnswersGiveTheirBestAlternative) {
    // An answer that is not JSON is taken as the text itself.
    EXPECT_EQ(voice::parsePayload(QStringLiteral("привет"))->text, QStringLiteral("привет"));
    // Broken JSON must give nothing; it must not be shown to the user as if it were plain text.
    EXPECT_FALSE(voice::parsePayload(QStringLiteral("{\"text\": }")));
    EXPECT_FALSE(voice::parsePayload(QStringLiteral("{\"text\": \"\"}")));
    // Builds an answer with two alternatives of the given confidence. Only the first has word
    // timings, and its text is padded with spaces to show that the text is trimmed.
    const auto two = [](double a, double b) {
        return QStringLiteral(
                       "{\"alternatives\": [{\"confidence\": %1, \"text\": \" первый \", \"result\": [{\"word\": "
                       "\"первый\", \"start\": 0.1, \"end\": 0.5}]}, {\"confidence\": %2, \"text\": \"второй\"}]}")
                .arg(a)
                .arg(b);
    };
    // 130.0 beats 120.5, so the later alternative wins. Confidence is compared as a plain number
    // and may be far above 1.
    EXPECT_EQ(voice::parsePayload(two(120.5, 130.0))->text, QStringLiteral("второй"));
    // On a tie the earlier alternative stays. The segments come from the same alternative as the
    // text; the second has none, so a size of 1 proves which one was used.
    const auto equal = voice::parsePayload(two(130.0, 130.0));
    EXPECT_EQ(equal->text, QStringLiteral("первый"));
    ASSERT_EQ(equal->segments.size(), 1);
    EXPECT_DOUBLE_EQ(equal->segments[0].end, 0.5);
    // A partial answer uses another key but is read by the same function.
    EXPECT_EQ(voice::parsePayload(QStringLiteral("{\"partial\": \"ещё\"}"))->text, QStringLiteral("ещё"));
}

TEST(VoiceText, FinalsMergeIntoOneText) {
    // Words shared by the end of the old text and the start of the new one appear once: "купить
    // молоко" and "молоко и хлеб" share "молоко". A new text already contained in the old one adds
    // nothing, one that contains the old one replaces it, and unrelated texts are joined with a
    // space.
    const struct {
        const char *old, *fresh, *merged;
    } cases[] = {
            {"", "купить молоко", "купить молоко"},
            {"купить молоко", "молоко и хлеб", "купить молоко и хлеб"},
            {"купить молоко и хлеб", "молоко и", "купить молоко и хлеб"},
            {"молоко", "купить молоко сегодня", "купить молоко сегодня"},
            {"купить молоко", "позвонить маме", "купить молоко позвонить маме"},
            {"купить молоко", "молоко", "купить молоко"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(voice::mergeRecognizedText(QString::fromUtf8(c.old), QString::fromUtf8(c.fresh)).value_or(QString()),
                  QString::fromUtf8(c.merged))
                << c.old << " + " << c.fresh;
    // The words are out of order on purpose; the merged list has to come back sorted by start
    // time.
    QList<voice::WordSegment> session{{QStringLiteral("b"), 1.0, 1.5}, {QStringLiteral("a"), 0.0, 0.5}};
    // B runs from 0.9 to 1.4 and overlaps b at 1.0 to 1.5, so it takes its place. c starts at 1.5,
    // just where b ended, and is added. a ends at 0.5 and is left alone.
    voice::mergeSegments(session, {{QStringLiteral("B"), 0.9, 1.4}, {QStringLiteral("c"), 1.5, 2.0}});
    ASSERT_EQ(session.size(), 3);
    EXPECT_EQ(session[0].word, QStringLiteral("a"));
    EXPECT_EQ(session[1].word, QStringLiteral("B")) << "the overlapping word is replaced";
    EXPECT_EQ(session[2].word, QStringLiteral("c")) << "touching within 1 ms is not an overlap";
}

// A recogniser that answers each chunk from a script: the chunk's text is the answer, a chunk
// starting with "!" ends an utterance; the final answer is fixed.
class ScriptRecognizer final : public OfflineRecognizer {
public:
    QString last, finalText = QStringLiteral("{\"text\": \"\"}");
    int delayMs = 0;
    // Written by the thread that recognises and read by the test's thread, hence atomic. It is
    // static because the cubit keeps the recogniser out of the test's reach.
    static inline std::atomic<QThread *> ranOn{nullptr};
    // Sleeps first to imitate slow recognition. True means the utterance is over and result()
    // holds the answer; false means partialResult() does. Both read the last chunk, so they have
    // to be asked before the next one is accepted.
    bool acceptWaveform(const QByteArray &pcm) override {
        if (delayMs) QThread::msleep(delayMs);
        ranOn = QThread::currentThread();
        last = QString::fromUtf8(pcm);
        return last.startsWith(u'!');
    }
    // Cuts off the "!" that marks the end of an utterance and leaves the scripted answer.
    QString result() override { return last.mid(1); }
    QString partialResult() override { return last; }
    QString finalResult() override { return finalText; }
};
class ScriptModel final : public OfflineModel {
public:
    QString finalText = QStringLiteral("{\"text\": \"\"}");
    int delayMs = 0;
    // The answer and the delay are copied into the recogniser here, so a test has to set them on
    // the model before the capture starts. The sample rate is ignored.
    std::unique_ptr<OfflineRecognizer> createRecognizer(float) override {
        auto r = std::make_unique<ScriptRecognizer>();
        r->finalText = finalText;
        r->delayMs = delayMs;
        return r;
    }
};
class ScriptSource final : public PcmSource {
public:
    // The cubit owns the source, so this pointer is how a test speaks into the running capture or
    // ends it.
    static inline ScriptSource *live = nullptr;
    bool started = false, stopped = false;
    ScriptSource() { live = this; }
    ~ScriptSource() override {
        // Clears the pointer only if it still refers to this source. A newer source may have
        // registered itself before the older one is destroyed.
        if (live == this) live = nullptr;
    }
    void start() override { started = true; }
    // May be called repeatedly, by the test and by the capture; the end is announced only the
    // first time.
    void stop() override {
        if (stopped) return;
        stopped = true;
        Q_EMIT ended();
    }
    void say(const char *utf8) { Q_EMIT chunk(QByteArray(utf8)); }
};

class VoskCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // The loaded model is kept for the whole process, so one left by an earlier test would be
        // used instead of this script.
        VoiceBackends::resetModel();
        model = std::make_shared<ScriptModel>();
        // Counts before it can throw, so failed attempts are included in loads. The counter is
        // atomic, which lets the loader run on another thread.
        VoiceBackends::current().loadModel = [this] {
            ++loads;
            if (failLoad) throw std::runtime_error("Failed to load model");
            return std::shared_ptr<OfflineModel>(model);
        };
        VoiceBackends::current().makeSource = [] { return std::make_unique<ScriptSource>(); };
    }
    void TearDown() override {
        // The loader holds a pointer to this fixture, so it is removed before the fixture goes
        // away; then the cached model is dropped as well.
        VoiceBackends::current() = {};
        VoiceBackends::resetModel();
    }
    // Records what the callbacks report in the fixture's lists. The tests never call a start
    // method: capture begins with the cubit's construction, and they wait for isListening.
    std::unique_ptr<VoskCubit> make() {
        VoskCubit::Callbacks cb;
        cb.onTextChanged = [this](const QString &t) { texts << t; };
        cb.onFinalResult = [this](const QString &t) { finals << t; };
        cb.onSpeechUnavailable = [this](bool denied) { unavailable << denied; };
        return std::make_unique<VoskCubit>(QStringLiteral("ru"), false, cb);
    }
    void closeAndWait(std::unique_ptr<VoskCubit> &c) {
        // Closing is asynchronous and has to finish before the cubit is destroyed.
        waitFor(c->close());
        c.reset();
    }
    std::shared_ptr<ScriptModel> model;
    std::atomic<int> loads{0};
    bool failLoad = false;
    QStringList texts, finals;
    QList<bool> unavailable;
};

TEST_F(VoskCapture, FinalsMergeAndOnePhraseIsReportedFiveHundredMsAfterTheLastFinal) {
    // Created before the cubit so that its phrase timer runs on the fake clock, which moves only
    // through advance().
    ScopedFakeTime time;
    auto cubit = make();
    ASSERT_TRUE(waitUntil([&] { return cubit->state().isListening; }));
    EXPECT_TRUE(cubit->state().speechEnabled);
    ScriptSource::live->say("{\"partial\": \"купить\"}");
    ScriptSource::live->say("!{\"text\": \"купить молоко\"}");
    ScriptSource::live->say("!{\"text\": \"молоко и хлеб\"}");
    // Each of the three answers changes the text once, and the shared "молоко" is merged away in
    // the third.
    ASSERT_TRUE(waitUntil([&] { return texts.size() == 3; }));
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("купить"), QStringLiteral("купить молоко"),
                           QStringLiteral("купить молоко и хлеб")}));
    EXPECT_TRUE(cubit->state().isFinalResult);
    // One millisecond short of the limit nothing may be reported; the next step reaches 500 ms and
    // reports the phrase.
    time.timers.advance(499);
    EXPECT_TRUE(finals.isEmpty());
    time.timers.advance(1);
    EXPECT_EQ(finals, QStringList{QStringLiteral("купить молоко и хлеб")}) << "two finals within 500 ms: one phrase";

    // A partial after a final shows the text so far and the partial, and restarts the timer.
    ScriptSource::live->say("{\"partial\": \"в десять\"}");
    ASSERT_TRUE(waitUntil([&] { return texts.size() == 4; }));
    // The spoken "десять" is already written as 10 while the phrase is still partial.
    EXPECT_EQ(cubit->state().text, QStringLiteral("купить молоко и хлеб в 10"));
    // The timer reports the text even though no final answer followed the partial one.
    time.timers.advance(500);
    EXPECT_EQ(finals.last(), QStringLiteral("купить молоко и хлеб в 10"));
    closeAndWait(cubit);
}

TEST_F(VoskCapture, ASlowRecogniserWorksOffTheWindowsThreadAndItsAnswersArriveInOrder) {
    // Has to be set before make(), because the recogniser copies the delay when it is created.
    model->delayMs = 40;
    auto cubit = make();
    ASSERT_TRUE(waitUntil([&] { return cubit->state().isListening; }));
    const QThread *window = QThread::currentThread();
    QElapsedTimer handed;
    handed.start();
    const char *words[] = {"{\"partial\": \"купить\"}", "{\"partial\": \"купить молоко\"}",
                           "{\"partial\": \"купить молоко и\"}", "!{\"text\": \"купить молоко и хлеб\"}"};
    // The four chunks are emitted back to back, so they queue up while the first is still being
    // recognised. The comparison below fails if any is lost, joined or overtaken.
    for (const char *w : words) ScriptSource::live->say(w);
    EXPECT_LT(handed.elapsed(), 150) << "handing four chunks over does not wait for their recognition (160 ms)";
    ASSERT_TRUE(waitUntil([&] { return texts.size() == 4; }, 5000));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("купить"), QStringLiteral("купить молоко"),
                                  QStringLiteral("купить молоко и"), QStringLiteral("купить молоко и хлеб")}));
    // The sleep is on the recogniser's thread; had it run on this one, the window would have stood
    // still for it.
    EXPECT_NE(ScriptRecognizer::ranOn.load(), window) << "recognised on a worker";
    EXPECT_NE(ScriptRecognizer::ranOn.load(), nullptr);
    closeAndWait(cubit);
}

TEST_F(VoskCapture, StoppingDeliversTheLastWordsUnlessDiscarded) {
    model->finalText = QStringLiteral("{\"text\": \"последние слова\"}");
    // Both rounds share the fixture, so the text list is emptied each time, and the second capture
    // reuses the model loaded by the first.
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard);
        texts.clear();
        auto cubit = make();
        ASSERT_TRUE(waitUntil([&] { return cubit->state().isListening; })) << unavailable.size();
        // Nothing was said during the capture, so any text here comes from the recogniser's final
        // answer, asked for on stopping. With discard it must reach neither the callback nor the
        // state.
        waitFor(cubit->stopListening(discard));
        EXPECT_FALSE(cubit->state().isListening);
        EXPECT_EQ(texts, discard ? QStringList{} : QStringList{QStringLiteral("последние слова")});
        EXPECT_EQ(cubit->state().text, discard ? QString() : QStringLiteral("последние слова"));
        closeAndWait(cubit);
    }
    EXPECT_EQ(loads, 1) << "the model is loaded once per process";
}

TEST_F(VoskCapture, AMissingModelEndsTheCaptureAsUnavailableAndTheNextCaptureTriesAgain) {
    failLoad = true;
    auto cubit = make();
    ASSERT_TRUE(waitUntil([&] { return !unavailable.isEmpty(); }));
    // Runs the event loop a little longer, so that a second report would be noticed.
    pump(20);
    // The flag is false because the cause is a missing model and not a refused permission.
    EXPECT_EQ(unavailable, QList<bool>{false});
    EXPECT_FALSE(cubit->state().speechEnabled);
    EXPECT_FALSE(cubit->state().isListening);
    closeAndWait(cubit);
    failLoad = false;
    auto next = make();
    ASSERT_TRUE(waitUntil([&] { return next->state().isListening; }));
    // Two loads: the failure was not remembered, so the second capture asked the loader again.
    EXPECT_EQ(loads, 2);
    closeAndWait(next);
}

TEST_F(VoskCapture, TheMicrophoneGoingAwayIsReportedOnce) {
    auto cubit = make();
    ASSERT_TRUE(waitUntil([&] { return cubit->state().isListening; }));
    // Emits ended while the cubit still expects sound, as when a device disappears.
    ScriptSource::live->stop(); // the stream ends without a stop
    ASSERT_TRUE(waitUntil([&] { return !unavailable.isEmpty(); }));
    pump(20);
    EXPECT_EQ(unavailable.size(), 1);
    EXPECT_FALSE(cubit->state().speechEnabled);
    closeAndWait(cubit);
}

TEST_F(VoskCapture, ARealRecordingIsRecognisedByPocketsphinxInChunksOf3200Bytes) {
    const QString recording = QStringLiteral("/usr/share/pocketsphinx/test/data/goforward.raw");
    // These files come from the system's packages, so the test is skipped on a machine without
    // them instead of failing.
    if (!pocketsphinxLibraryPresent() || !PocketsphinxFiles::usEnglish().present() || !QFileInfo::exists(recording))
        GTEST_SKIP() << "pocketsphinx, its US-English model or its test recording is not installed (scripts/bootstrap)";
    // Replaces the scripted loader and source for this test only; TearDown removes both. This has
    // to happen before the cubit is created, as capture starts at once.
    VoiceBackends::current().loadModel = [] { return loadPocketsphinxModel(PocketsphinxFiles::usEnglish()); };
    VoiceBackends::current().makeSource = [recording] {
        return std::make_unique<RawFilePcmSource>(recording, 3200, 1, true);
    };
    VoskCubit::Callbacks cb;
    cb.onFinalResult = [this](const QString &t) { finals << t; };
    cb.onSpeechUnavailable = [this](bool d) { unavailable << d; };
    auto cubit = std::make_unique<VoskCubit>(QStringLiteral("en"), false, cb);
    // Silence follows the recording until the user's Finish, as a microphone goes on.
    ASSERT_TRUE(waitUntil([&] { return cubit->state().isListening; }, 20000));
    // "meters" is the last word of the recording, so its arrival means that all the speech has
    // been heard. The limits are generous because a real model has to be loaded and run.
    ASSERT_TRUE(waitUntil([&] { return cubit->state().text.contains(QStringLiteral("meters")); }, 30000))
            << cubit->state().text.toStdString() << " unavailable " << unavailable.size();
    waitFor(cubit->stopListening(false), 20000);
    // Compared only after stopping, since earlier partial answers may still change.
    EXPECT_EQ(cubit->state().text, QStringLiteral("go forward ten meters"));
    EXPECT_TRUE(cubit->state().isFinalResult);
    closeAndWait(cubit);
}

TEST(SystemSpeech, LinuxHasNoSystemRecognizerSoACaptureIsUnavailableAtOnce) {
    QList<bool> unavailable;
    VoskCubit::Callbacks cb;
    cb.onSpeechUnavailable = [&](bool d) { unavailable << d; };
    SpeechToTextCubit cubit(QStringLiteral("ru"), false, cb);
    ASSERT_TRUE(waitUntil([&] { return !unavailable.isEmpty(); }));
    EXPECT_EQ(unavailable, QList<bool>{false});
    EXPECT_FALSE(cubit.state().speechEnabled);
    // Hiding the confirmation would otherwise be a moment to listen again, so it must not restart
    // a capture that has been declared unavailable.
    cubit.setVoiceConfirmationIsActive(false);
    pump(10);
    EXPECT_FALSE(cubit.state().isListening) << "hiding the card when unavailable does not listen";
    waitFor(cubit.close());
    EXPECT_EQ(speechToTextTypeName(SpeechToTextType::vosk), QStringLiteral("SpeechToTextType.vosk"));
}

} // namespace voice_capture_state_test
