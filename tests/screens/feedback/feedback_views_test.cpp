// The feedback banner and sheet driven with real clicks and typing on the offscreen platform.
#include "screens/feedback/feedback_bottom_sheet.h"
#include "screens/feedback/help_us_become_better_banner.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::feedback;

namespace {

// Runs the sheet with its three callbacks replaced: a send is recorded in sent, the user's details
// are fixed, and the action after success is counted. The sheet is a child of w.page, so the
// fixture does not delete it.
struct SheetFixture : ::testing::Test {
    test::KitWindow w;
    QList<FeedbackMessage> sent;
    // The answer callback of the latest send. Until a test calls it with true or false the sheet
    // stays in loading. It is empty before the first send, and calling it then would throw.
    std::function<void(bool)> pending;
    int onSentRuns = 0;
    FeedbackBottomSheet *sheet = nullptr;

    void SetUp() override {
        sheet = new FeedbackBottomSheet(
                [this](const FeedbackMessage &m, std::function<void(bool)> done) {
                    sent << m;
                    pending = std::move(done);
                },
                [] {
                    // The name is left out on purpose: the message must then say "Unknown".
                    // Version 3.1.0 and build 412 end up together in the client text as "Desktop
                    // Windows_3.1.0(412)".
                    return FeedbackUser{QStringLiteral("2026-01-02"), QStringLiteral("ann@example.com"), std::nullopt,
                                        QStringLiteral("3.1.0"), QStringLiteral("412")};
                },
                [this] { ++onSentRuns; }, w.page);
        sheet->resize(440, 600);
        sheet->show();
    }
    // The snackbar manager is shared by the whole process, so a message left by a failed send
    // would be counted by the next test.
    void TearDown() override { kit::OverlaySnackbarManager::removeAll(); }
    int filledStars() const {
        int n = 0;
        // The bool adds 0 or 1 per star; a star without the property counts as 0.
        for (int i = 0; i < 5; ++i) n += sheet->starButton(i)->property("filled").toBool();
        return n;
    }
    void clickStar(int i) { QTest::mouseClick(sheet->starButton(i), Qt::LeftButton); }
};

} // namespace

TEST_F(SheetFixture, StarsOpenTheCommentSectionAndALowerStarLowersTheRating) {
    EXPECT_FALSE(sheet->commentSection()->isVisible());
    EXPECT_FALSE(sheet->sendEnabled());
    // Pressing the button without a rating must not reach the send callback.
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    EXPECT_TRUE(sent.isEmpty());

    // Stars are numbered from 0 and ratings from 1, so star 2 gives rating 3.
    clickStar(2);
    EXPECT_EQ(sheet->rating(), 3);
    EXPECT_EQ(filledStars(), 3);
    EXPECT_TRUE(sheet->commentSection()->isVisible());
    EXPECT_TRUE(sheet->sendEnabled());
    // Pressing the same star again keeps the rating instead of clearing it.
    clickStar(2);
    EXPECT_EQ(sheet->rating(), 3);
    clickStar(0);
    EXPECT_EQ(filledStars(), 1);
}

TEST_F(SheetFixture, TheCommentStopsAt4000AndTheCounterShowsIt) {
    clickStar(4);
    // Starts one character below the limit: of the three typed letters "b" makes 4000, while "c"
    // and "d" must be dropped.
    sheet->commentField()->setPlainText(QString(3999, QLatin1Char('a')));
    sheet->commentField()->setFocus();
    QTest::keyClicks(sheet->commentField(), QStringLiteral("bcd"));
    EXPECT_EQ(sheet->commentField()->toPlainText().size(), maxCommentLength);
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("4000 / 4000"));
}

TEST_F(SheetFixture, ARatingAloneIsSentAndSuccessRunsTheActionOnce) {
    clickStar(3);
    // Spaces alone count as no comment: the message carries an empty one and still goes out,
    // because the rating is enough.
    sheet->commentField()->setPlainText(QStringLiteral("   "));
    QSignalSpy closes(sheet, &FeedbackBottomSheet::closeRequested);
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sheet->status(), FeedbackStatus::loading);
    EXPECT_EQ(sent[0].comment, QString());
    EXPECT_EQ(sent[0].rating, 4);
    EXPECT_EQ(sent[0].client, QStringLiteral("Desktop Windows_3.1.0(412)"));
    EXPECT_EQ(sent[0].registrationDate, QStringLiteral("2026-01-02"));
    EXPECT_EQ(sent[0].email, QStringLiteral("ann@example.com"));
    EXPECT_EQ(sent[0].name, QStringLiteral("Unknown"));
    // A second press while sending sends nothing.
    sheet->send();
    EXPECT_EQ(sent.size(), 1);
    // Plays the successful answer, which must run the action and ask for closing once. The send
    // after it must do nothing, so success blocks sending just as loading does.
    pending(true);
    EXPECT_EQ(onSentRuns, 1);
    EXPECT_EQ(closes.count(), 1);
    sheet->send();
    EXPECT_EQ(sent.size(), 1);
}

TEST_F(SheetFixture, AFailedSendKeepsTheStarsAndTheTextAndMayBeRetried) {
    clickStar(1);
    // The message gets the trimmed text, but the field must keep its outer spaces after a failure,
    // so the user finds exactly what was typed.
    sheet->commentField()->setPlainText(QStringLiteral("  More colours  "));
    QSignalSpy closes(sheet, &FeedbackBottomSheet::closeRequested);
    sheet->send();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].comment, QStringLiteral("More colours"));
    pending(false);
    EXPECT_EQ(sheet->status(), FeedbackStatus::error);
    EXPECT_EQ(closes.count(), 0);
    EXPECT_EQ(onSentRuns, 0);
    EXPECT_EQ(sheet->rating(), 2);
    EXPECT_EQ(sheet->commentField()->toPlainText(), QStringLiteral("  More colours  "));
    EXPECT_EQ(kit::OverlaySnackbarManager::count(), 1);
    // The error state lets a send through again, unlike loading and success; sent therefore grows
    // to two.
    QTest::mouseClick(sheet->sendButton(), Qt::LeftButton);
    EXPECT_EQ(sent.size(), 2);
}

TEST(HelpUsBecomeBetterBanner, ShowsOnlyWhenAllowedAndItsCloseIconHidesWithoutOpening) {
    test::KitWindow w;
    auto *banner = new HelpUsBecomeBetterBanner(std::nullopt, QMargins(16, 8, 16, 8), w.page);
    banner->resize(400, 80);
    EXPECT_FALSE(banner->isVisible());
    banner->setCanShowFeedback(true);
    EXPECT_TRUE(banner->isVisible());
    QSignalSpy hides(banner, &HelpUsBecomeBetterBanner::hideRequested);
    QSignalSpy opens(banner, &HelpUsBecomeBetterBanner::openRequested);
    // The close icon must emit hideRequested alone; the same click must not also count as a click
    // on the card, which would open the sheet.
    QTest::mouseClick(banner->closeButton(), Qt::LeftButton);
    EXPECT_EQ(hides.count(), 1);
    EXPECT_EQ(opens.count(), 0);
    // Clicks near the card's top left corner; without a point QTest would click the centre.
    QTest::mouseClick(banner->card(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
    EXPECT_EQ(opens.count(), 1);
    banner->setCanShowFeedback(false);
    EXPECT_FALSE(banner->isVisible());
}
