// The source picker of a card's discussion on real widgets, with the system's open-file dialog
// replaced by a stub: each source asks for what it should, a cancelled dialog gives an empty
// list (not none), and "Close" or Escape give none without any dialog.
#include "core/l10n/app_localizations.h"
#include "desktop_ui/card_details/card_file_picker.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "screens/support/kit_window.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::card_details;
using namespace vel::test;

namespace card_file_picker_test {
namespace {

// Stands in for the system dialog: each call stores its request, then finishes at once with the
// prepared answer. A test sets answer before it starts a flow and reads requests once the flow has
// ended.
class CfpDialogs final : public FileDialogs {
public:
    QCoro::Task<QStringList> openFiles(OpenFileRequest request) override {
        requests.push_back(request);
        co_return answer;
    }
    std::vector<OpenFileRequest> requests;
    QStringList answer;
};

class CardFilePicker : public ::testing::Test {
protected:
    void SetUp() override {
        // A new stub for each test, so requests starts empty. The fixture shares ownership with
        // FileDialogs to be able to read the stub later.
        dialogs = std::make_shared<CfpDialogs>();
        FileDialogs::setCurrent(dialogs);
    }
    // The current dialogs are global to the process, so the stub is taken out again before the
    // next test.
    void TearDown() override { FileDialogs::setCurrent(nullptr); }
    // Opens the picker and lets act choose; the answer of the whole flow.
    std::optional<std::optional<QStringList>> run(const std::function<void(CardFilePickerDialog *)> &act) {
        // The outer optional says that the flow has ended, the inner one is the flow's own answer.
        // A picker that was closed gives an outer value holding none.
        std::optional<std::optional<QStringList>> out;
        // The page and the result pointer are parameters because a coroutine keeps copies of its
        // parameters in its frame, while captures would stay in the lambda object.
        auto flow = [](QWidget *page, std::optional<std::optional<QStringList>> *out) -> QCoro::Task<> {
            auto shown = showCardFilePickerDialogActionSheet(page);
            *out = co_await std::move(shown);
        };
        auto job = flow(window.page, &out);
        CardFilePickerDialog *picker = nullptr;
        // The condition also stores the picker it finds, which act needs below.
        EXPECT_TRUE(waitUntil([&] { return (picker = window.findChild<CardFilePickerDialog *>()) != nullptr; }));
        // EXPECT_TRUE does not stop the function, so a picker that never appeared has to be
        // skipped here.
        if (picker) act(picker);
        EXPECT_TRUE(waitUntil([&] { return out.has_value(); }));
        return out;
    }
    // Declared before the window, so English is already set when the window is built; the row
    // titles are compared as English text.
    ScopedLanguage english{QStringLiteral("en")};
    std::shared_ptr<CfpDialogs> dialogs;
    KitWindow window;
};

TEST_F(CardFilePicker, OffersThreeSourcesAndAsksTheSystemDialogForEach) {
    const auto rowsOf = [](CardFilePickerDialog *p) {
        QStringList titles;
        for (QWidget *r : p->rows()) titles << r->accessibleName();
        return titles;
    };
    QStringList titles;
    // Two paths for a source that takes one file: the flow itself must cut the list down to the
    // first.
    dialogs->answer = {QStringLiteral("/tmp/a.mp4"), QStringLiteral("/tmp/b.mp4")};
    auto video = run([&](CardFilePickerDialog *p) {
        titles = rowsOf(p);
        QTest::mouseClick(p->rows()[0], Qt::LeftButton, Qt::NoModifier, p->rows()[0]->rect().center());
    });
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Select video"), QStringLiteral("Select photo"),
                                   QStringLiteral("Document")}));
    ASSERT_TRUE(video && *video);
    EXPECT_EQ(**video, QStringList{QStringLiteral("/tmp/a.mp4")}) << "one video";
    ASSERT_EQ(dialogs->requests.size(), 1u);
    EXPECT_FALSE(dialogs->requests[0].multiple);
    // The filters are joined, so it does not matter which entry holds the pattern.
    EXPECT_TRUE(dialogs->requests[0].nameFilters.join(u' ').contains(QStringLiteral("*.mp4")));
    EXPECT_FALSE(window.findChild<CardFilePickerDialog *>()) << "the picker is gone before the system dialog";

    // The same stub serves all three flows and requests keeps growing, hence back() in the checks
    // from here on.
    dialogs->answer = {};
    auto photos = run([](CardFilePickerDialog *p) { p->choose(CardFileSource::photo); });
    ASSERT_TRUE(photos && *photos) << "a cancelled system dialog is an empty list, not none";
    EXPECT_TRUE((*photos)->isEmpty());
    EXPECT_TRUE(dialogs->requests.back().multiple);
    EXPECT_TRUE(dialogs->requests.back().nameFilters.join(u' ').contains(QStringLiteral("*.jpg")));

    dialogs->answer = {QStringLiteral("/tmp/plan.pdf"), QString(), QStringLiteral("/tmp/notes.txt")};
    auto documents = run([](CardFilePickerDialog *p) { p->choose(CardFileSource::document); });
    ASSERT_TRUE(documents && *documents);
    EXPECT_EQ(**documents, (QStringList{QStringLiteral("/tmp/plan.pdf"), QStringLiteral("/tmp/notes.txt")}))
            << "entries without a path are left out, the order kept";
    EXPECT_TRUE(dialogs->requests.back().nameFilters.isEmpty());
}

TEST_F(CardFilePicker, CloseAndEscapeGiveNoneAndOpenNoDialog) {
    auto closed = run([](CardFilePickerDialog *p) { static_cast<QAbstractButton *>(p->closeButton())->click(); });
    ASSERT_TRUE(closed);
    EXPECT_FALSE(*closed);
    // The key goes to the window instead of the picker, so this also covers its way to the picker.
    auto escaped = run([&](CardFilePickerDialog *) { window.key(Qt::Key_Escape); });
    ASSERT_TRUE(escaped);
    EXPECT_FALSE(*escaped);
    // One stub saw both flows, so an empty list speaks for Close and Escape together.
    EXPECT_TRUE(dialogs->requests.empty());
}

} // namespace
} // namespace card_file_picker_test
