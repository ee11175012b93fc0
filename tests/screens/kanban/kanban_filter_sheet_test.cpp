// The filter sheet's own person lists, driven with real clicks in a real window: titled by what
// they filter, without "Add employee", a reset that reads "Reset filter" in every language, and
// each entry chosen for itself (the two entries that are no person included).
#include "core/l10n/app_localizations.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "screens/kanban/kanban_sheets.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/post_frame.h"
#include "support/wait.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace kanban_filter_sheet_test {

// Ten rounds rather than one, because work done in a round can queue more: an event may add a
// post-frame callback, and that callback may call deleteLater. The deferred deletes are sent by
// hand, since plain event processing can leave them waiting for an outer event loop.
void kfsSettle() {
    for (int i = 0; i < 10; ++i) {
        pump(0);
        kit::flushPostFrameCallbacks();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Returns the first shown descendant of that name and passes over hidden ones. Null means none is
// shown, so the same call can wait for a widget to appear or to go away.
template <class W = QWidget>
W *visible(QWidget *root, const QString &name) {
    for (auto *w : root->findChildren<W *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// The uid is made from the name, so "Ann" gives "U-Ann": never empty, and different for people
// with different names.
Persons member(const char *email, const char *name) {
    Persons p;
    p.email = QString::fromLatin1(email);
    p.name = QString::fromLatin1(name);
    p.uid = QStringLiteral("U-") + p.name;
    return p;
}

// Each test gets its own window and a hook that would betray an invitation row. The hooks are
// global, so they are saved before the change and put back at the end.
class FilterSheet : public ::testing::Test {
protected:
    void SetUp() override {
        saved = pickers::pickerEntityEditors();
        // The performer lists elsewhere end with an invitation row; the filter's lists never do.
        pickers::pickerEntityEditors().inviteEmployee = [](QWidget *list, std::function<void(QList<Persons>)>) {
            // The row is parented to the list and named, so a picker that ran this hook would hold
            // a child that findChild can see.
            auto *row = new QLabel(QStringLiteral("Add employee"), list);
            row->setObjectName(QStringLiteral("AddEmployeeRow"));
            return static_cast<QWidget *>(row);
        };
        window = std::make_unique<KitWindow>();
    }
    void TearDown() override {
        // The window goes first, the deletes it queued run next, and the global hooks come back
        // last, while nothing built with the test's hook is still being taken down.
        window.reset();
        kfsSettle();
        pickers::pickerEntityEditors() = saved;
    }
    // Opens the sheet for two members, the first of whom is the one logged in, and waits until it
    // is on screen. Returns null after a failed wait, so callers assert the result.
    kanban_ui::KanbanFilterSheet *openSheet() {
        kanban_ui::FilterSheetInput in;
        in.members = {member("me@x.com", "Me"), member("ann@x.com", "Ann")};
        in.login = QStringLiteral("me@x.com");
        // Writes into the fixture, which outlives the sheet because TearDown drops the window
        // first.
        in.apply = [this](QList<BoardFilterRecord> r) { applied = std::move(r); };
        auto show = kanban_ui::showFilterSheet(window->page, in);
        // The task is kept in the fixture so that it outlives this call; a later opening replaces
        // it.
        sheetTask.emplace(std::move(show));
        kanban_ui::KanbanFilterSheet *sheet = nullptr;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result does not allow.
        EXPECT_TRUE(waitUntil([&] {
            sheet = visible<kanban_ui::KanbanFilterSheet>(window.get(), QStringLiteral("KanbanFilterSheet"));
            return sheet != nullptr;
        }));
        kfsSettle();
        return sheet;
    }
    // Clicks the tile named by the option and waits for the picker. The picker is searched from
    // the window, not from the sheet, and comes back null if the tile is missing or the wait runs
    // out.
    QWidget *openPicker(kanban_ui::KanbanFilterSheet *sheet, const char *option) {
        auto *tile = visible<QPushButton>(sheet, QString::fromLatin1(option));
        EXPECT_TRUE(tile);
        if (!tile) return nullptr;
        tile->click();
        QWidget *picker = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (picker = visible(window.get(), QStringLiteral("AssignPicker"))); }));
        kfsSettle();
        return picker;
    }
    // Visibility is taken relative to the given widget, so a label counts unless it, or something
    // between it and that widget, is hidden.
    static QStringList labels(QWidget *w) {
        QStringList out;
        for (auto *l : w->findChildren<QLabel *>())
            if (l->isVisibleTo(w)) out << l->text();
        return out;
    }
    // A failed assertion here leaves only this helper; the calling test goes on to its own checks.
    void choose(QWidget *picker, const QString &text) {
        auto *tree = picker->findChild<QTreeWidget *>(QStringLiteral("PickerList"));
        ASSERT_TRUE(tree);
        // Exactly one entry may begin with the text, so an ambiguous prefix fails instead of
        // clicking whichever comes first.
        const auto found = tree->findItems(text, Qt::MatchStartsWith);
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // Item rectangles are in viewport coordinates and the viewport receives the mouse, so the
        // click is sent there.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree->visualItemRect(found.first()).center());
        ASSERT_TRUE(waitUntil([&] { return !visible(window.get(), QStringLiteral("AssignPicker")); }));
        kfsSettle();
    }

    pickers::PickerEntityEditors saved;
    std::unique_ptr<KitWindow> window;
    // Empty until openSheet fills it.
    std::optional<QCoro::Task<>> sheetTask;
    QList<BoardFilterRecord> applied;
};

TEST_F(FilterSheet, KanbanFilterPersonPickerIsTitledByItsFilterWithoutAddEmployeeAndResetsTheFilter) {
    struct Case {
        const char *language, *reset;
    };
    for (const Case &c : {Case{"en", "Reset filter"}, Case{"ru", "Сбросить фильтр"}, Case{"pt", "Redefinir filtro"},
                          Case{"es", "Restablecer filtro"}}) {
        // Set before the sheet is opened and kept until the end of the round, so the sheet, its
        // pickers and the expected titles use one language.
        ScopedLanguage language{QString::fromLatin1(c.language)};
        SCOPED_TRACE(c.language);
        auto *sheet = openSheet();
        ASSERT_TRUE(sheet);
        for (const auto &[option, title] :
             {std::pair{"FilterResponsible", "kb_responsible"}, std::pair{"FilterCreator", "kb_creator"}}) {
            QWidget *picker = openPicker(sheet, option);
            ASSERT_TRUE(picker);
            EXPECT_TRUE(labels(picker).contains(kit::loc(QString::fromLatin1(title))))
                    << option << ": " << labels(picker).join(QLatin1Char('|')).toStdString();
            EXPECT_FALSE(picker->findChild<QWidget *>(QStringLiteral("AddEmployeeRow"))) << option;
            auto *reset = picker->findChild<QPushButton *>(QStringLiteral("ResetButton"));
            ASSERT_TRUE(reset);
            EXPECT_EQ(reset->text(), QString::fromUtf8(c.reset)) << option;
            reset->click();
            // The old picker must be gone before the next tile is clicked, or openPicker would
            // find it and take it for the new one.
            ASSERT_TRUE(waitUntil([&] { return !visible(window.get(), QStringLiteral("AssignPicker")); }));
            kfsSettle();
        }
        // Closed at the end of each round, so the next openSheet cannot pick up the sheet of the
        // previous language.
        kit::closeRoute(sheet);
        kfsSettle();
    }
}

TEST_F(FilterSheet, KanbanFilterPersonPickerTakesTheVeryEntryClickedAmongThoseWithoutAnEmail) {
    ScopedLanguage language{QStringLiteral("en")};
    auto *sheet = openSheet();
    ASSERT_TRUE(sheet);
    // "No responsible" and "Responsible is not me" both have no e-mail: each is chosen for itself.
    for (const char *entry : {"Responsible is not me", "No responsible", "Ann"}) {
        QWidget *picker = openPicker(sheet, "FilterResponsible");
        ASSERT_TRUE(picker);
        choose(picker, QString::fromLatin1(entry));
        auto *chip = visible<QPushButton>(sheet, QStringLiteral("ResponsibleChip"));
        ASSERT_TRUE(chip) << entry;
        EXPECT_EQ(chip->text(), QString::fromLatin1(entry));
    }
    auto *apply = visible<QPushButton>(sheet, QStringLiteral("FilterApply"));
    ASSERT_TRUE(apply);
    apply->click();
    kfsSettle();
    // Three choices in a row leave one record, since each replaces the one before, and the
    // untouched filters add none.
    ASSERT_EQ(applied.size(), 1);
    EXPECT_EQ(applied.first().filter, BoardFilterType::responsible);
}

} // namespace kanban_filter_sheet_test
