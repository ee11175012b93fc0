// The voice overlay and its confirmation card on real widgets: "Speak" and a disabled Finish
// before any text, the card after Finish, its save 5 s later, the countdown paused while the
// performer picker is open, the date phrase marked, and the name cut of a long text.
#include "core/async/shared_task.h"
#include "core/l10n/app_localizations.h"
#include "screens/voice/voice_capture.h"
#include "screens/voice/voice_overlay.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;
using namespace vel::voice_ui;

namespace voice_overlay_test {

// The system recogniser of a platform that has one: results are handed in by the test.
class HandRecognizer final : public SystemSpeechRecognizer {
public:
    std::function<void(const Result &)> deliver;
    QCoro::Task<bool> initialize() override { co_return true; }
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> listen(std::function<void(const Result &)> onResult, const QString &) override {
        deliver = std::move(onResult);
        co_return;
    }
    QCoro::Task<> stop() override { co_return; }
    QCoro::Task<> cancel() override { co_return; }
};

struct Saved {
    std::optional<DateRange> range;
    std::optional<QString> phrase;
    std::optional<Persons> person;
};

class VoiceOverlay : public ::testing::Test {
protected:
    void SetUp() override { SystemSpeechRecognizer::setInstance(&recognizer); }
    void TearDown() override {
        delete widget;
        pump(20);
        SystemSpeechRecognizer::setInstance(nullptr);
    }
    SpeechWidgetParams params() {
        SpeechWidgetParams p;
        p.engine = SpeechToTextType::speech_to_text;
        p.listening = true;
        p.onFinish = [this] { ++finishes; };
        p.onSave = [this](std::optional<DateRange> r, std::optional<QString> ph, std::optional<Persons> per) {
            saves.push_back({r, ph, per});
        };
        p.pickPerson = [this](QWidget *) -> QCoro::Task<std::optional<std::optional<Persons>>> {
            ++pickerOpened;
            auto w = pickerClosed.wait();
            co_await w;
            co_return std::nullopt; // dismissed
        };
        p.initialPerson = Persons{QStringLiteral("u1"), QStringLiteral("Анна"), QStringLiteral("anna@example.com")};
        return p;
    }
    // Says a final phrase, then presses Finish (the shell opens the card).
    void sayAndFinish(const QString &text) {
        widget = new SpeechToTextWidget(params());
        widget->resize(1000, 760);
        widget->show();
        ASSERT_TRUE(waitUntil([&] { return bool(recognizer.deliver); }));
        ASSERT_TRUE(waitUntil([&] { return widget->engineState().isListening; }));
        EXPECT_EQ(widget->title(), QStringLiteral("Говорите"));
        auto *finish = widget->findChild<QAbstractButton *>(QStringLiteral("voiceFinish"));
        ASSERT_TRUE(finish);
        EXPECT_FALSE(finish->isEnabled()) << "nothing to save yet";
        recognizer.deliver({text, true});
        ASSERT_TRUE(waitUntil([&] {
            finish = widget->findChild<QAbstractButton *>(QStringLiteral("voiceFinish"));
            return finish && finish->isEnabled();
        }));
        EXPECT_EQ(widget->title(), text);
        EXPECT_EQ(widget->dialog()->height(), 340);
        SpeechWidgetParams p = params();
        p.listening = false;
        p.cardOpen = true;
        widget->updateParams(p);
        ASSERT_TRUE(waitUntil([&] { return widget->cardShown(); }));
        EXPECT_EQ(widget->dialog()->height(), 600);
    }

    ScopedLanguage russian{QStringLiteral("ru")};
    HandRecognizer recognizer;
    SpeechToTextWidget *widget = nullptr;
    std::vector<Saved> saves;
    int finishes = 0, pickerOpened = 0;
    async::Latch pickerClosed;
};

TEST_F(VoiceOverlay, TheCardSavesItselfFiveSecondsAfterItAppears) {
    ScopedFakeTime time;
    time.clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    sayAndFinish(QStringLiteral("купить молоко завтра в 10:30"));
    ConfirmationCard *card = widget->card();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->textLabel()->text().contains(QStringLiteral("<span"))) << "the date phrase is marked";
    EXPECT_TRUE(card->dateChip()->isVisibleTo(card));
    time.timers.advance(4999);
    EXPECT_TRUE(saves.empty());
    time.timers.advance(1);
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_TRUE(saves[0].range);
    EXPECT_EQ(saves[0].range->start, QDateTime(QDate(2026, 3, 3), QTime(10, 30)));
    EXPECT_EQ(saves[0].range->end, saves[0].range->start);
    EXPECT_EQ(saves[0].person->name, QStringLiteral("Анна"));
}

TEST_F(VoiceOverlay, ThePerformerPickerPausesTheCountdownAndADismissedPickerKeepsThePerson) {
    ScopedFakeTime time;
    sayAndFinish(QStringLiteral("позвонить в банк"));
    ConfirmationCard *card = widget->card();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->dateChip()->isVisibleTo(card)) << "no date said, no date proposed";
    time.timers.advance(2000);
    async::detach(card->openPicker(), QStringLiteral("picker"));
    EXPECT_EQ(pickerOpened, 1);
    time.timers.advance(60000);
    EXPECT_TRUE(saves.empty()) << "paused while the picker is open";
    EXPECT_NEAR(widget->progress(), 0.4, 0.01);
    pickerClosed.open();
    pump(5);
    time.timers.advance(2999);
    EXPECT_TRUE(saves.empty());
    time.timers.advance(1);
    ASSERT_EQ(saves.size(), 1u) << "saved 3 s after the picker closed";
    EXPECT_EQ(saves[0].person->uid, QStringLiteral("u1")) << "dismissed: the person shown before stays";
}

TEST_F(VoiceOverlay, RemovingTheDateChipSendsNoDate) {
    ScopedFakeTime time;
    sayAndFinish(QStringLiteral("отчёт завтра"));
    ConfirmationCard *card = widget->card();
    ASSERT_TRUE(card && card->range());
    card->removeDateButton()->click();
    EXPECT_FALSE(card->textLabel()->text().contains(QStringLiteral("<span")));
    card->saveButton()->click();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_FALSE(saves[0].range);
    EXPECT_FALSE(saves[0].phrase);
}

TEST(VoiceText, ALongTextIsSplitIntoANameOf150AndADescription) {
    const QString long200 = QString(200, u'а');
    const auto [name, rest] = splitVoiceText(long200);
    EXPECT_EQ(name.size(), 150);
    EXPECT_EQ(rest.size(), 50);
    EXPECT_EQ(splitVoiceText(QString(150, u'б')).second, QString());
    // A character of two code units across the limit stays whole in the description.
    const QString emoji = QString(149, u'в') + QString::fromUtf8("😀") + QStringLiteral("конец");
    const auto [n, d] = splitVoiceText(emoji);
    EXPECT_EQ(n.size(), 149);
    EXPECT_TRUE(d.startsWith(QString::fromUtf8("😀")));
    const QString marked = highlightedText(QStringLiteral("завтра и завтра"), QStringLiteral("завтра"));
    EXPECT_TRUE(marked.startsWith(QStringLiteral("завтра и<span"))) << "the last whole-word occurrence";
    EXPECT_TRUE(marked.endsWith(QStringLiteral("> завтра</span>")));
    EXPECT_EQ(highlightedText(QStringLiteral("послезавтра"), QStringLiteral("завтра")), QStringLiteral("послезавтра"));
}

} // namespace voice_overlay_test
