// The voice overlay and its confirmation card on real widgets: "Speak" and a disabled Finish
// before any text, the card after Finish, its save 5 s later, the countdown paused while the
// performer picker is open, the date phrase marked, and the name cut of a long text; and the
// overlay's pictures.
#include "core/async/async.h"
#include "core/async/shared_task.h"
#include "core/l10n/app_localizations.h"
#include "screens/voice/voice_capture.h"
#include "screens/voice/voice_overlay.h"
#include "support/fake_clock.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <gtest/gtest.h>
#include "core/theme/theme_manager.h"
#include "domain/cubit/voice/speech_to_text_cubit.h"
#include "screens/support/kit_window.h"
#include "support/render.h"

using namespace vel;
using namespace vel::test;
using namespace vel::voice_ui;

namespace voice_overlay_test {

// The system recogniser of a platform that has one: results are handed in by the test.
class HandRecognizer final : public SystemSpeechRecognizer {
public:
    // Empty until listen() runs, so the tests poll it to learn that the overlay has really asked
    // for speech; calling it before then would throw std::bad_function_call.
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

// The arguments of one onSave call. An empty range or phrase means the card sent no date.
struct Saved {
    std::optional<DateRange> range;
    std::optional<QString> phrase;
    std::optional<Persons> person;
};

// Holds one overlay per test, together with the recogniser it talks to and a record of what its
// callbacks received.
class VoiceOverlay : public ::testing::Test {
protected:
    void SetUp() override { SystemSpeechRecognizer::setInstance(&recognizer); }
    // The widget goes first and the event loop gets a short run while the recogniser is still
    // registered, so late work of the overlay still finds it. Deleting is harmless when a test
    // never created the widget, since the pointer starts as null.
    void TearDown() override {
        delete widget;
        pump(20);
        SystemSpeechRecognizer::setInstance(nullptr);
    }
    // Built afresh for the listening state and again for the card state, with the same callbacks.
    // They capture the fixture, which outlives the widget because TearDown deletes it.
    SpeechWidgetParams params() {
        SpeechWidgetParams p;
        p.engine = SpeechToTextType::speech_to_text;
        p.listening = true;
        p.onFinish = [this] { ++finishes; };
        p.onSave = [this](std::optional<DateRange> r, std::optional<QString> ph, std::optional<Persons> per) {
            saves.push_back({r, ph, per});
        };
        // The outer optional tells a dismissed picker (empty) from an answer, and the inner one is
        // the answer itself. The counter rises before the first suspension, so a test can check it
        // right after openPicker().
        p.pickPerson = [this](QWidget *) -> QCoro::Task<std::optional<std::optional<Persons>>> {
            ++pickerOpened;
            // Keeps the picker open until the test opens the latch, which lets the test decide how
            // long the countdown stays paused.
            auto w = pickerClosed.wait();
            co_await w;
            co_return std::nullopt; // dismissed
        };
        p.initialPerson = Persons{QStringLiteral("u1"), QStringLiteral("Анна"), QStringLiteral("anna@example.com")};
        return p;
    }
    // Says a final phrase, then presses Finish (the shell opens the card).
    void sayAndFinish(const QString &text) {
        // ASSERT_* needs a function returning void, so the widget is left in the member for the
        // test and TearDown to use.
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
        // The button is looked up again on each poll, so the check holds even if the overlay
        // rebuilds its controls when text arrives.
        ASSERT_TRUE(waitUntil([&] {
            finish = widget->findChild<QAbstractButton *>(QStringLiteral("voiceFinish"));
            return finish && finish->isEnabled();
        }));
        EXPECT_EQ(widget->title(), text);
        EXPECT_EQ(widget->dialog()->height(), 340);
        // The card is opened by new params alone, with listening off and cardOpen on. The button
        // is not clicked, so finishes does not change here.
        SpeechWidgetParams p = params();
        p.listening = false;
        p.cardOpen = true;
        widget->updateParams(p);
        ASSERT_TRUE(waitUntil([&] { return widget->cardShown(); }));
        EXPECT_EQ(widget->dialog()->height(), 600);
    }

    // The phrases and the expected title are Russian, so the language must be set before the
    // overlay is built.
    ScopedLanguage russian{QStringLiteral("ru")};
    HandRecognizer recognizer;
    SpeechToTextWidget *widget = nullptr;
    std::vector<Saved> saves;
    int finishes = 0, pickerOpened = 0;
    async::Latch pickerClosed;
};

TEST_F(VoiceOverlay, TheCardSavesItselfFiveSecondsAfterItAppears) {
    // Must exist before the overlay is created, so that the card's countdown runs on the fake
    // timers advanced below.
    ScopedFakeTime time;
    // Fixes what "завтра" means: spoken on 2 March 2026, it must give 3 March, at the 10:30 named
    // in the phrase.
    time.clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
    sayAndFinish(QStringLiteral("купить молоко завтра в 10:30"));
    ConfirmationCard *card = widget->card();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->textLabel()->text().contains(QStringLiteral("<span"))) << "the date phrase is marked";
    EXPECT_TRUE(card->dateChip()->isVisibleTo(card));
    // 4999 ms and then 1 ms pin the save to exactly 5000 ms, neither earlier nor later.
    time.timers.advance(4999);
    EXPECT_TRUE(saves.empty());
    time.timers.advance(1);
    ASSERT_EQ(saves.size(), 1u);
    ASSERT_TRUE(saves[0].range);
    EXPECT_EQ(saves[0].range->start, QDateTime(QDate(2026, 3, 3), QTime(10, 30)));
    // A single moment is sent as a range whose end equals its start.
    EXPECT_EQ(saves[0].range->end, saves[0].range->start);
    EXPECT_EQ(saves[0].person->name, QStringLiteral("Анна"));
}

TEST_F(VoiceOverlay, ThePerformerPickerPausesTheCountdownAndADismissedPickerKeepsThePerson) {
    ScopedFakeTime time;
    sayAndFinish(QStringLiteral("позвонить в банк"));
    ConfirmationCard *card = widget->card();
    ASSERT_TRUE(card);
    EXPECT_FALSE(card->dateChip()->isVisibleTo(card)) << "no date said, no date proposed";
    // Uses up 2000 of the 5000 ms, which is the 0.4 progress expected below and leaves 3000 ms for
    // after the picker.
    time.timers.advance(2000);
    async::detach(card->openPicker(), QStringLiteral("picker"));
    EXPECT_EQ(pickerOpened, 1);
    // Far longer than the whole countdown, so a pause that did not hold would show up as a save.
    time.timers.advance(60000);
    EXPECT_TRUE(saves.empty()) << "paused while the picker is open";
    EXPECT_NEAR(widget->progress(), 0.4, 0.01);
    pickerClosed.open();
    // Lets the waiting picker coroutine resume and the countdown restart before fake time moves
    // on; the remaining 3000 ms are counted from here.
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
    // Removing the chip must drop the range, the phrase and the mark in the text together, as the
    // checks below show.
    card->removeDateButton()->click();
    EXPECT_FALSE(card->textLabel()->text().contains(QStringLiteral("<span")));
    // Saves at once: no fake time is advanced in this test.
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
    // Exactly at the limit, the whole text is the name and the description is empty.
    EXPECT_EQ(splitVoiceText(QString(150, u'б')).second, QString());
    // A character of two code units across the limit stays whole in the description.
    const QString emoji = QString(149, u'в') + QString::fromUtf8("😀") + QStringLiteral("конец");
    // The emoji takes code units 149 and 150, counted from zero, so a cut at 150 would split it.
    // The name therefore ends at 149 and the emoji opens the description.
    const auto [n, d] = splitVoiceText(emoji);
    EXPECT_EQ(n.size(), 149);
    EXPECT_TRUE(d.startsWith(QString::fromUtf8("😀")));
    // Of the two matches only the second is marked, and the space before it moves inside the span,
    // hence "и<span" without a gap.
    const QString marked = highlightedText(QStringLiteral("завтра и завтра"), QStringLiteral("завтра"));
    EXPECT_TRUE(marked.startsWith(QStringLiteral("завтра и<span"))) << "the last whole-word occurrence";
    EXPECT_TRUE(marked.endsWith(QStringLiteral("> завтра</span>")));
    // The phrase is only the tail of a longer word here, so the text comes back unmarked.
    EXPECT_EQ(highlightedText(QStringLiteral("послезавтра"), QStringLiteral("завтра")), QStringLiteral("послезавтра"));
}

} // namespace voice_overlay_test

// Pictures of the voice overlay in light and dark, English and Russian, from fixed data:
// <VELORA_SCREENS_DIR or build/screens/kit>/voice_<name>_<theme>_<lang>.png — listening before
// any word ("Speak"), listening with the words heard so far, and the confirmation card with its
// date and performer chips two seconds into its countdown.

namespace voice_screens_test {
namespace {

// The words are handed in by the picture.
class PictureRecognizer final : public SystemSpeechRecognizer {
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

// How far the overlay is taken before it is drawn: speak delivers no words, listening delivers an
// interim result, card delivers a final one and opens the card.
enum class Moment { speak, listening, card };

// Writes four images per call, one for each pairing of theme and language. A failed ASSERT ends
// the whole call, not just the current pairing.
void picture(const QString &name, Moment moment) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // The flag is captured by value because the provider stays installed after this
            // iteration's variable is gone.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            test::ScopedFakeTime time;
            time.clock.set(QDateTime(QDate(2026, 3, 2), QTime(9, 0)));
            PictureRecognizer recognizer;
            SystemSpeechRecognizer::setInstance(&recognizer);
            // Declared after the recogniser and so destroyed before it, which unregisters the
            // pointer while it is still valid, also when an ASSERT returns early.
            struct Unset {
                ~Unset() { SystemSpeechRecognizer::setInstance(nullptr); }
            } unset;
            {
                test::KitWindow w;
                w.page->setAutoFillBackground(true);
                QPalette pal = w.page->palette();
                // Read after the provider is set, so the colour belongs to the theme being drawn.
                pal.setColor(QPalette::Window, ThemeManager::instance().theme().scaffoldBackground);
                w.page->setPalette(pal);
                SpeechWidgetParams p;
                p.engine = SpeechToTextType::speech_to_text;
                p.listening = true;
                p.initialPerson = Persons{QStringLiteral("u1"), lang == QStringLiteral("ru") ? QStringLiteral("Анна Смирнова")
                                                                                             : QStringLiteral("Anna Smith"),
                                          QStringLiteral("anna@example.com")};
                p.pickPerson = [](QWidget *) -> QCoro::Task<std::optional<std::optional<Persons>>> {
                    co_return std::nullopt;
                };
                // Parented to the page, so an early return still frees it with the window.
                auto *widget = new SpeechToTextWidget(p, w.page);
                widget->setGeometry(w.page->rect());
                widget->show();
                ASSERT_TRUE(test::waitUntil([&] { return bool(recognizer.deliver); }));
                ASSERT_TRUE(test::waitUntil([&] { return widget->engineState().isListening; }));
                const QString said = lang == QStringLiteral("ru") ? QStringLiteral("Купить молоко и хлеб завтра в 10:30")
                                                                  : QStringLiteral("Buy milk and bread tomorrow at 10:30");
                if (moment != Moment::speak) {
                    // The second field is true only for the card, marking the words as final; for
                    // the listening picture they stay interim.
                    recognizer.deliver({said, moment == Moment::card});
                    ASSERT_TRUE(test::waitUntil([&] { return widget->title() == said; }));
                }
                if (moment == Moment::card) {
                    p.listening = false;
                    p.cardOpen = true;
                    widget->updateParams(p);
                    ASSERT_TRUE(test::waitUntil([&] { return widget->cardShown(); }));
                    // Two of the five seconds, so the countdown is drawn partly run and has not
                    // yet reached its save.
                    time.timers.advance(2000);
                }
                for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
                // processEvents() does not handle deferred deletes here, so they are sent
                // explicitly; otherwise widgets already replaced could still be in the picture.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
                QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                w.render(&image);
                const QString path = QStringLiteral("%1/voice_%2_%3_%4.png")
                                             .arg(test::kitScreensDir(), name,
                                                  dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
                ASSERT_TRUE(image.save(path)) << path.toStdString();
                // Deleted and pumped inside the block, while the window, the recogniser and the
                // fake time still exist.
                delete widget;
                test::pump(10);
            }
        }
    // The last pass leaves a provider that answers dark; clearing it keeps that from reaching
    // later tests.
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace

TEST(Screens, VoiceOverlayBeforeAnyWord) { picture(QStringLiteral("speak"), Moment::speak); }
TEST(Screens, VoiceOverlayWhileListening) { picture(QStringLiteral("listening"), Moment::listening); }
TEST(Screens, VoiceConfirmationCard) { picture(QStringLiteral("card"), Moment::card); }

} // namespace voice_screens_test
