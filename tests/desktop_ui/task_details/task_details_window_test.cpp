// The task details window over a real database file and the real task-properties holder, in
// a window laid out like the application's: its size, the order in which Escape closes things,
// the name, the offers of the properties column, the functions menu, the checklist stand-in and
// the ways the window closes.
#include "screens/widgets/kit/retranslate.h"
#include "../../domain/bloc/add_task/add_task_fixture.h"
#include "../../screens/support/kit_window.h"

#include "core/async/async.h"
#include "core/helpers/clipboard_text.h"
#include "core/l10n/app_localizations.h"
#include "core/locator/service_locator.h"
#include "data/repository/database/helpers/sql_helpers.h"
#include "data/repository/database/models/board_model.h"
#include "data/services/boards_service/boards_service_impl.h"
#include "data/services/card_properties_service/card_properties_service_impl.h"
#include "data/services/chat_history_service/chat_history_service_impl.h"
#include "data/services/kanban_service/kanban_service_impl.h"
#include "domain/bloc/kanban/task_to_card_cubit.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/pickers/desktop_pickers.h"
#include "desktop_ui/pickers/inline_property_editor.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/widget/base/desktop_task_status_picker.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/task_details/subtask_date_dialog.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_details/task_functions_menu.h"
#include "desktop_ui/task_details/task_properties_column.h"
#include "platform/preferences/preferences_store.h"
#include "screens/discussion/chat_input.h"
#include "screens/discussion/chat_sheet.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/discussion/task_discussion.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "support/type_text.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"
#include "domain/stream/event_buses.h"
#include "support/fake_clock.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTreeWidget>
#include <QScrollArea>
#include <QScrollBar>

using namespace vel;
using namespace vel::test;
using namespace vel::task_details;
using vel::kit::GlassMenuOverlayRegistry;

namespace task_details_window_test {

// Wraps an object owned elsewhere in a shared_ptr with an empty deleter, so the locator can hold
// members of the fixture without deleting them. The object must outlive the pointers made from it,
// which is why TearDown empties the locator before the base fixture goes.
template <class T>
std::shared_ptr<T> borrowed(T &t) {
    return std::shared_ptr<T>(&t, [](T *) {});
}

// Puts the task window over real services and a real database file, with the sync under the test's
// control. The stored rows cover the relations the window tells apart: MINE is the user's own with
// the sub-task KID, BOSS is another's task shared with the user and performed by Jan, and GIVEN
// was handed to the user. A test usually changes rows with SQL, calls open(), acts on the widgets
// and reads the result back with column().
class TaskDetailsWindowTest : public AddTaskFixture {
protected:
    void SetUp() override {
        AddTaskFixture::SetUp();
        file.insert(
                {TaskRow{.uid = "MINE", .name = "Mine", .comment = "note"},
                 TaskRow{.uid = "BOSS", .name = "Boss's", .customer = kBoss, .performer = kJan, .emails = "me@x.ru"},
                 TaskRow{.uid = "GIVEN", .name = "Given", .customer = kBoss},
                 TaskRow{.uid = "KID", .parent = "MINE", .name = "Kid"}});
        file.exec(QStringLiteral("UPDATE Tasks SET needSendObject = 0"));
        file.exec(QStringLiteral("INSERT INTO Users (uid, login, title) VALUES ('JAN', 'jan@x.ru', 'Jan')"));
        auto &l = locator();
        // The locator is shared by the whole process, so it is emptied first; a service left by an
        // earlier test would otherwise be found by the window.
        l.resetForTests();
        l.registerSingleton<AchievmentService>(borrowed<AchievmentService>(achievements));
        l.registerSingleton<SyncService>(borrowed<SyncService>(sync));
        l.registerSingleton<TasksService>(borrowed<TasksService>(*tasks));
        l.registerSingleton<TaskPropertiesService>(borrowed<TaskPropertiesService>(*properties));
        l.registerSingleton<TaskNotificationPlanner>(borrowed<TaskNotificationPlanner>(planner));
        l.registerSingleton<UserStorage>(borrowed<UserStorage>(user));
        l.registerSingleton<SettingsService>(borrowed<SettingsService>(parts.settings));
        // Copied text lands in the member instead of the system clipboard. The writer captures
        // this fixture, so TearDown has to take it away again.
        ClipboardText::setWriter([this](const QString &t) { clipboard = t; });
    }
    // The order matters. Windows close first, then held sync runs are let go so that the holders
    // can finish, then the holders are waited for, and only after that does the locator lose the
    // services. Emptying it earlier would take the services from holders that are still writing.
    void TearDown() override {
        for (auto *w : windows()) w->closeWindow();
        settle();
        // The holders of closed windows end their last writes before the services go.
        sync.holdRuns = false;
        sync.release();
        // Qt runs a deleteLater only when control is back in a suitable event loop, so the
        // deferred deletions are sent by hand. Without this the closed windows could still keep
        // their holders alive during the wait below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The count of living holders reaching 0 is the sign that no write is pending any more. A
        // holder leaked by a test shows up here rather than as trouble in a later one.
        EXPECT_TRUE(waitUntil([] { return TaskPropertiesBloc::instances() == 0; }));
        ClipboardText::setWriter(nullptr);
        GlassMenuOverlayRegistry::hideAll();
        settle();
        locator().resetForTests();
        AddTaskFixture::TearDown();
    }
    // Reads the task as the user kMe sees it, shows it and settles, so the parts that come in
    // later turns are built when the tests use them. Returns null if no window is on screen. Tests
    // that look at the building itself call showTaskDetails directly.
    TaskDetailsWindow *open(const char *uid) {
        auto task = vel::test::waitFor(properties->getTask(QString::fromLatin1(uid), kMe));
        showTaskDetails(window.page, task);
        settle();
        return shown();
    }
    // The windows on screen (a closed one is deleted a little later).
    QList<TaskDetailsWindow *> windows() const {
        // A closed window stays a child until it is deleted, so findChildren alone would count it.
        // Only a window whose route is still active goes into the list.
        QList<TaskDetailsWindow *> out;
        for (auto *w : window.findChildren<TaskDetailsWindow *>())
            if (kit::Route::of(w) && kit::Route::of(w)->isActive()) out << w;
        return out;
    }
    // Null when no window is active, which is how the tests ask whether the window has gone. The
    // list is built anew on each call, so the result follows the present state.
    TaskDetailsWindow *shown() const { return windows().isEmpty() ? nullptr : windows().last(); }
    // Reads one stored value as text. The column name is put into the SQL itself because a
    // placeholder can stand for a value but not for a name; the uid is bound. Pass only column
    // names written in the tests.
    QString column(const QString &uid, const QString &name) {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(name), {uid})
                .textOr();
    }
    // Sends the focus-out event straight to the widget, so its leave handling runs whether or not
    // the test window really holds the keyboard focus on this desktop.
    static void blur(QWidget *w) {
        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(w, &out);
    }

    // Declared before the window, so the language is set when the window is built and stays set
    // until the window has been destroyed. It is held by pointer because the picture tests below
    // exchange it for another language.
    std::unique_ptr<ScopedLanguage> language = std::make_unique<ScopedLanguage>(QStringLiteral("en"));
    KitWindow window;
    QString clipboard;
};

TEST_F(TaskDetailsWindowTest, TheWindowTakesTheWindowsSizeLess48And64AndTheColumnsScrollWhenNarrow) {
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    // The details widget lies somewhere inside the dialog frame, so the parents are climbed by
    // object name; the depth between them is not fixed here.
    QWidget *frame = w->parentWidget();
    while (frame && frame->objectName() != QStringLiteral("DesktopPropertiesDialog")) frame = frame->parentWidget();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->geometry(), QRect(120, 32, 1040, 656));
    EXPECT_EQ(w->propertiesColumn()->width(), 280);
    EXPECT_FALSE(w->columnsArea()->horizontalScrollBar()->maximum() > 0);
    window.resize(500, 600);
    settle();
    // 500 - 48 = 452 and 600 - 64 = 536. In the first, wider window the frame stood at 1040 by
    // 656, so the 48 shows in the width only once the window is too narrow for 1040.
    EXPECT_EQ(frame->geometry().size(), QSize(452, 536));
    // The row needs 560 and the frame offers 452, so the scroll bar must have a range. The
    // properties column keeps its 280 instead of being squeezed.
    EXPECT_GT(w->columnsArea()->horizontalScrollBar()->maximum(), 0) << "the row keeps its 560 and scrolls";
    EXPECT_EQ(w->propertiesColumn()->width(), 280);
}

TEST_F(TaskDetailsWindowTest, EscapeClosesTheMenuFirstThenTheWindowAndTheTypedNameIsSaved) {
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    // The name is left in an open edit on purpose: the blanks at the end and the missing blur mean
    // that closing the window alone has to trim and commit it.
    w->nameField()->startEditing();
    w->nameField()->editor()->setPlainText(QStringLiteral("Milk run  "));
    w->menuButton()->click();
    settle();
    ASSERT_TRUE(GlassMenuOverlayRegistry::menuIsOpened());
    // The key goes to the widget with the focus, as a real key press would, and to the window when
    // nothing has it. Sending it straight to the menu would skip the routing under test.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(GlassMenuOverlayRegistry::menuIsOpened());
    ASSERT_TRUE(shown()) << "the window stays while a menu was open";
    // The window itself is closed by popping its route here; the next test closes it with Escape.
    window.navigator->pop();
    settle();
    EXPECT_FALSE(shown());
    // The store may end after the window has left the screen, so the column is polled rather than
    // read once.
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "name") == QStringLiteral("Milk run"); }))
            << "committed without the trailing blanks before the window went";
    EXPECT_FALSE(OpenTasks::isOpen(QStringLiteral("mine")));
}

// With the discussion: the first Escape closes the open menu, the second the discussion (which
// stood in place of the header and the columns), the third the window.
TEST_F(TaskDetailsWindowTest, EscapeClosesTheMenuThenTheDiscussionThenTheWindow) {
    // The tests that want a discussion register these two services before opening the window;
    // SetUp leaves them out. Registered after open() they would come too late for the window being
    // built.
    locator().registerSingleton<PreferencesStore>(parts.prefs);
    auto history = std::make_shared<ChatHistoryServiceImpl>(file.db);
    locator().registerSingleton<ChatHistoryService>(history);
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w && w->discussion());
    // One press of Escape and a settle. The focus widget is looked up anew on each call, because
    // closing the menu or the discussion moves the focus.
    auto escape = [&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Escape);
        settle();
    };
    w->discussion()->open(true);
    settle();
    ASSERT_TRUE(w->discussion()->isOpen());
    EXPECT_FALSE(w->header()->isVisible()) << "the discussion replaces the header and the columns";
    EXPECT_FALSE(w->columnsArea()->isVisible());
    EXPECT_GT(w->discussion()->panel()->width(), w->width() - 48) << "and takes the window's width";
    // The menu is shown directly at a made-up anchor, because the header with its menu button is
    // hidden while the discussion is open.
    auto menu = showGlassMenu(QRectF(40, 40, 10, 10), w, taskMenuEntries(*w->holder().task()), 320);
    settle();
    ASSERT_TRUE(GlassMenuOverlayRegistry::menuIsOpened());
    escape();
    EXPECT_FALSE(GlassMenuOverlayRegistry::menuIsOpened());
    ASSERT_TRUE(w->discussion()->isOpen());
    escape();
    // Compares with the same pointer, not just with null: the second Escape must leave this very
    // window on screen, with its header and columns back.
    ASSERT_EQ(shown(), w);
    EXPECT_FALSE(w->discussion()->isOpen());
    EXPECT_TRUE(w->header()->isVisible());
    EXPECT_TRUE(w->columnsArea()->isVisible());
    escape();
    EXPECT_FALSE(shown());
}

// The comment field sits at the foot of the editor column with or without a discussion, the task
// fields fill the height above it, and the preview never takes more than 40 % of the column.
TEST_F(TaskDetailsWindowTest, TaskWindowLayoutCommentFieldPinnedAtTheFootAndPreviewCapped) {
    locator().registerSingleton<PreferencesStore>(parts.prefs);
    locator().registerSingleton<ChatHistoryService>(std::make_shared<ChatHistoryServiceImpl>(file.db));
    // Stores one message of the user on MINE. The creation time is given as day.month.year text,
    // the form the table holds.
    const auto message = [&](const char *uid, const char *created, const QString &text) {
        file.exec(QStringLiteral("INSERT INTO Task_messages (uid, taskUid, creatorEmail, message, createdDate, type, "
                                 "isDeleted) VALUES (?, 'MINE', 'me@x.ru', ?, ?, 0, 0)"),
                  {QString::fromLatin1(uid), text, QString::fromLatin1(created)});
    };
    // Checks the layout in the state the caller names; the trace puts that name into a failure.
    // The lambda returns nothing, which lets ASSERT leave it early, but then the test itself goes
    // on.
    const auto check = [&](TaskDetailsWindow *w, const char *when) {
        SCOPED_TRACE(when);
        QWidget *frame = w->editorFrame();
        QWidget *entry = w->discussion()->entry();
        QWidget *fields = w->findChild<QWidget *>(QStringLiteral("TaskEditorViewport"));
        ASSERT_TRUE(frame && entry && fields);
        // The entry is nested below the frame, so its lower edge is mapped into the frame's
        // coordinates first. It has to end within the last 24 pixels and not beyond the frame.
        const int entryBottom = entry->mapTo(frame, QPoint(0, entry->height())).y();
        EXPECT_GE(entryBottom, frame->height() - 24) << "pinned at the column's foot";
        EXPECT_LE(entryBottom, frame->height());
        EXPECT_EQ(fields->geometry().top(), 0);
        // QRect::bottom() is top + height - 1, so 1 is added to get the first row below the
        // fields. That row must be the footer's top, which leaves neither a gap nor an overlap.
        EXPECT_EQ(fields->geometry().bottom() + 1, w->discussion()->footer()->geometry().top())
                << "the task fields fill the height above the foot";
        if (w->discussion()->previewScroll()->isVisible()) {
            EXPECT_LE(w->discussion()->previewScroll()->height(), int(frame->height() * 0.4));
        }
    };
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w && w->discussion());
    EXPECT_FALSE(w->discussion()->previewScroll()->isVisible()) << "no discussion yet";
    check(w, "without a discussion");
    w->closeWindow();
    settle();

    message("M1", "05.03.2024 08:00:00", QStringLiteral("First"));
    // The text has 20 characters and is repeated 40 times, so this message is 800 characters long
    // and makes the preview want more height than it may take.
    message("M2", "05.03.2024 08:01:00", QStringLiteral("A long line of text ").repeated(40));
    w = open("MINE");
    ASSERT_TRUE(w && w->discussion());
    // The messages are read after the window has opened, so the preview appears some turns later
    // and its height can't be checked right after open().
    ASSERT_TRUE(waitUntil([&] { return w->discussion()->previewScroll()->isVisible(); }));
    settle();
    check(w, "with a discussion");
    // By the size rule above the dialog is 320 - 64 = 256 high here, so 40 % of the column is 102
    // pixels at most. That is where the cap and the pinned field are most likely to collide.
    window.resize(1280, 320);
    settle();
    check(w, "in a low window");
    EXPECT_LT(w->discussion()->previewScroll()->height(), w->discussion()->preview()->sizeHint().height())
            << "the preview scrolls inside its capped view";
}

// Adds nothing to the fixture; it only gives the test below a suite name of its own with the same
// setup.
class LongTextNeverHoldsInTheTaskWindow : public TaskDetailsWindowTest {};

// Tells each new size of a widget.
class ResizeWatch : public QObject {
public:
    // Starts watching at construction and sees no size set before that. Qt drops the filter by
    // itself when this object is destroyed, so a local variable is enough, but the widget must be
    // alive here.
    ResizeWatch(QWidget *w, std::function<void(QSize)> told) : _told(std::move(told)) { w->installEventFilter(this); }
    // Reports the new size and returns false, so the widget still gets its event. Returning true
    // would swallow the resize and change the very layout being watched.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize) _told(static_cast<QResizeEvent *>(e)->size());
        return false;
    }

private:
    std::function<void(QSize)> _told;
};

// The window shows its header, name and description in the turn it opens; the properties
// column, the discussion and the checklist follow one a turn, and the description keeps its
// width as they come (a new width lays a long description out again).
TEST_F(LongTextNeverHoldsInTheTaskWindow, TheFirstScreenComesAtOnceAndThePartsFollowWithoutANewWidth) {
    locator().registerSingleton<PreferencesStore>(parts.prefs);
    locator().registerSingleton<ChatHistoryService>(std::make_shared<ChatHistoryServiceImpl>(file.db));
    file.exec(QStringLiteral("UPDATE Tasks SET comment = ?, checkList = ? WHERE uid = 'MINE'"),
              {QStringLiteral("A line of the description, long enough to wrap in the column once or twice.\n")
                       .repeated(600),
               QStringLiteral("0\r\nmilk")});
    // open() is not used here because it settles, and by then the later parts would be built.
    // Nothing may run the event loop between showTaskDetails and the checks of the unbuilt state.
    auto task = vel::test::waitFor(properties->getTask(QStringLiteral("MINE"), kMe));
    ASSERT_TRUE(task);
    showTaskDetails(window.page, task);
    TaskDetailsWindow *w = shown();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isBuilding());
    EXPECT_TRUE(w->header() && w->nameField() && w->descriptionSlot());
    EXPECT_FALSE(w->propertiesColumn());
    EXPECT_FALSE(w->discussion());
    // The slot for the checklist is there from the start to hold its place, while the section
    // inside it comes in a later turn.
    auto *checklist = static_cast<ChecklistSlot *>(w->checklistSlot());
    EXPECT_FALSE(checklist->section());
    DescriptionPreview *preview = static_cast<DescriptionSlot *>(w->descriptionSlot())->field()->preview();
    QSet<int> widths;
    // The watch begins before the remaining parts are built, so each width the description gets
    // while they arrive is recorded. Equal widths fall together in the set.
    ResizeWatch watch(preview, [&](QSize size) { widths << size.width(); });
    int built = 0;
    QObject::connect(w, &TaskDetailsWindow::built, [&] { ++built; });
    ASSERT_TRUE(waitUntil([&] { return !w->isBuilding(); }));
    settle();
    EXPECT_EQ(built, 1);
    ASSERT_TRUE(w->propertiesColumn() && w->discussion() && checklist->section());
    EXPECT_GE(w->propertiesColumn()->x(), w->editorFrame()->geometry().right()) << "the column is right of the editor";
    EXPECT_EQ(w->propertiesColumn()->width(), TaskPropertiesColumn::kWidth);
    // An empty set is fine too: it means that no resize came at all. The next check falls back to
    // the present width in that case, and otherwise wants the one recorded width to be the final
    // one.
    EXPECT_LE(widths.size(), 1) << "the description was shown at one width";
    EXPECT_EQ(widths.values().value(0, preview->width()), preview->width());

    // A window closed before its parts came builds none of them.
    w->closeWindow();
    settle();
    task = vel::test::waitFor(properties->getTask(QStringLiteral("KID"), kMe));
    showTaskDetails(window.page, task);
    // Guarded by a QPointer, because the window may be deleted during the settle below; a plain
    // pointer could then not be asked any more.
    QPointer<TaskDetailsWindow> closing = shown();
    ASSERT_TRUE(closing);
    closing->closeWindow();
    // Checked before settling: the task must be free to be opened again as soon as the window
    // closes, not only when the widget is deleted.
    EXPECT_FALSE(OpenTasks::isOpen(QStringLiteral("KID")));
    settle();
    // Either the window is already gone or it still waits for deletion without a column. Both mean
    // that closing stopped the remaining building.
    EXPECT_TRUE(!closing || !closing->propertiesColumn());
}

// A tap on the preview of a long description opens the editor with the tapped line where it
// was: the same line boxes, the same left edge, list markers and numbers where the preview drew
// them, and the window not scrolled.
TEST_F(TaskDetailsWindowTest, EditorNoJumpTheTappedLineKeepsItsPlaceInA200LineDescription) {
    // Gives each line a word that can be searched for: 7 becomes w007x. The fixed width and the
    // closing x keep one token from being found inside another.
    const auto token = [](int i) { return QStringLiteral("w%1x").arg(i, 3, 10, QLatin1Char('0')); };
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        const QString w = token(i);
        // Ten kinds of line take turns, so the last digit of an index tells its kind: 113 is a
        // nested bullet, and 114 is the ordered line written as "214. ordered w114x".
        switch (i % 10) {
        case 0: lines << QStringLiteral("## Section %1 end").arg(w); break;
        case 1: lines << QStringLiteral("lorem ipsum dolor ").repeated(8) + w + QStringLiteral(" wrapped"); break;
        case 2: lines << QStringLiteral("- bullet %1").arg(w); break;
        case 3: lines << QStringLiteral("    - nested %1").arg(w); break;
        case 4: lines << QStringLiteral("%1. ordered %2").arg(i + 100).arg(w); break;
        case 5: lines << QStringLiteral("- [ ] open %1").arg(w); break;
        case 6: lines << QStringLiteral("- [x] done %1").arg(w); break;
        case 7: lines << QStringLiteral("**bold** and _italic_ %1").arg(w); break;
        case 8: lines << QStringLiteral("### Small %1").arg(w); break;
        default: lines << QStringLiteral("plain %1").arg(w); break;
        }
    }
    file.exec(QStringLiteral("UPDATE Tasks SET comment = ? WHERE uid = 'MINE'"), {lines.join(u'\n')});
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    DescriptionEditorField *field = static_cast<DescriptionSlot *>(w->descriptionSlot())->field();
    auto *viewport = w->findChild<DesktopDescriptionViewport *>();
    ASSERT_TRUE(field && viewport);
    QScrollBar *bar = viewport->scrollArea()->verticalScrollBar();
    // The leftmost ink of a band of the window: where a line's marker or text begins.
    const auto leftInk = [&](QRect band) {
        const QImage img = window.grab(band).toImage();
        // The top right pixel of the band is taken as the background. The band must therefore be
        // free of ink in that corner, or the comparison below turns round.
        const QColor bg = img.pixelColor(img.width() - 1, 0);
        // Columns are the outer loop, so the first hit is the leftmost one whatever its row. A
        // pixel counts as ink when its three channel differences add up to more than 150, which
        // passes over the faint edge of smoothed letters.
        for (int x = 0; x < img.width(); ++x)
            for (int y = 0; y < img.height(); ++y) {
                const QColor c = img.pixelColor(x, y);
                if (std::abs(c.red() - bg.red()) + std::abs(c.green() - bg.green()) + std::abs(c.blue() - bg.blue()) >
                    150)
                    return band.left() + x;
            }
        return -1;
    };
    // The last digits 0 to 9 all occur, with 101 standing for the wrapped paragraph in place of
    // 111, so each kind of line is tapped once or more. 180 adds a heading far down the document.
    for (const int i : {101, 110, 112, 113, 114, 115, 116, 117, 118, 119, 180}) {
        SCOPED_TRACE(i);
        DescriptionPreview *preview = field->preview();
        const QTextCursor found = preview->document()->find(token(i));
        ASSERT_FALSE(found.isNull());
        const int pos = found.selectionStart();
        const QTextBlock block = preview->document()->findBlock(pos);
        const QRectF br = preview->document()->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineForTextPosition(pos - block.position());
        const QPointF at(br.left() + line.cursorToX(pos - block.position()), br.top() + line.y());
        // The line in the middle of the view.
        bar->setValue(preview->mapTo(viewport->scrollArea()->widget(), at.toPoint()).y() -
                      viewport->scrollArea()->viewport()->height() / 2);
        settle();
        // Read back after settling, because a scroll bar keeps its value within its range and may
        // not have taken the one asked for.
        const int scrolled = bar->value();
        const QPoint shown = preview->mapTo(&window, at.toPoint());
        const int lineHeight = int(line.height());
        // Starts at the preview's left edge and not at the token, so list markers and numbers are
        // inside the band. Two pixels less above and below keep the neighbouring lines out.
        const QRect band(preview->mapTo(&window, QPoint(0, 0)).x(), shown.y() + 2, 120, lineHeight - 4);
        const int inkBefore = leftInk(band);
        // Two pixels to the right of the token's start and half way down the line, so the click
        // falls into its first letter and the caret belongs right before it.
        window.click(shown + QPoint(2, lineHeight / 2));
        settle();
        ASSERT_TRUE(field->isEditing());
        DescriptionEditorView *view = field->editor()->view();
        const QRect caret = view->caretRect();
        // The editor is another widget than the preview, so both places are compared in the
        // window's coordinates. Two pixels are allowed for rounding.
        const QPoint caretShown = view->mapTo(&window, caret.topLeft());
        EXPECT_EQ(bar->value(), scrolled) << "the window did not scroll";
        EXPECT_NEAR(caretShown.y(), shown.y(), 2) << "the line keeps its place";
        EXPECT_NEAR(caretShown.x(), shown.x(), 2) << "the text keeps its left edge";
        EXPECT_NEAR(caret.height(), lineHeight, 2);
        EXPECT_NEAR(leftInk(band), inkBefore, 1) << "the marker or text starts where the preview's did";
        // Ends the edit so that the next round finds a preview to search and tap; the check below
        // confirms that the field has left editing.
        field->finishEditing();
        settle();
        ASSERT_FALSE(field->isEditing());
    }
    // The editor was opened and closed eleven times over mixed markup. The stored text must still
    // be the same character for character, so reading it into the editor and back may not tidy
    // anything.
    EXPECT_EQ(column("MINE", "comment"), lines.join(u'\n')) << "nothing was changed";
}

// Close, focus and menu are 40 circles on the block background outlined in the chips' border
// colour; outside the circle the header shows through.
TEST_F(TaskDetailsWindowTest, HeaderButtonsAreOutlinedCircles) {
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    // The buttons' own look: without the keyboard's focus ring, which a window opened after keys
    // were pressed (by an earlier test) draws round the close button that has the focus.
    if (QWidget *f = QApplication::focusWidget()) f->clearFocus();
    const QColor fill = kit::role(AppColorRole::taskPropertyBlockBackground);
    const QColor outline = kit::role(AppColorRole::taskPropertyChipBorder);
    // Adds up the channel differences and allows less than 40, because smoothing on a curved edge
    // mixes the outline with its neighbours.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    for (const char *name : {"task-properties-close", "TaskFocusButton", "TaskMenuButton"}) {
        SCOPED_TRACE(name);
        auto *button = w->header()->findChild<kit::IconButton *>(QLatin1String(name));
        ASSERT_TRUE(button);
        EXPECT_EQ(button->size(), QSize(40, 40));
        // The picture is taken from the window and not from the button alone, so that whatever
        // lies behind the button is seen at its corners.
        const QImage img = window.grab(QRect(button->mapTo(&window, QPoint(0, 0)), button->size())).toImage();
        // In a circle of 40 the point (20, 0) is the top of the rim, where the outline runs. The
        // point (6, 20) below lies inside the rim at half height, where the fill shows.
        EXPECT_TRUE(near(img.pixelColor(20, 0), outline)) << img.pixelColor(20, 0).name().toStdString();
        EXPECT_TRUE(near(img.pixelColor(6, 20), fill)) << img.pixelColor(6, 20).name().toStdString();
        // A single pixel 4 above the button serves as the header's colour. The corner (1, 1) is
        // about 27 from the centre (20, 20), well outside the radius of 20, so it has to match.
        const QImage header = window.grab(QRect(button->mapTo(&window, QPoint(1, -4)), QSize(1, 1))).toImage();
        EXPECT_TRUE(near(img.pixelColor(1, 1), header.pixelColor(0, 0))) << "the corner is the header's";
    }
}

TEST_F(TaskDetailsWindowTest, NameRulesBlankIsNotSavedOthersReadOnly) {
    TaskDetailsWindow *w = open("MINE");
    QPlainTextEdit *name = w->nameField()->editor();
    name->setPlainText(QStringLiteral("   "));
    // Leaving the field is what would store the name. Nothing is expected to happen, so there is
    // no event to wait for and the test settles before it reads the column.
    blur(name);
    settle();
    EXPECT_EQ(column("MINE", "name"), QStringLiteral("Mine")) << "a blank name is not saved";
    name->setPlainText(QStringLiteral("Mine"));
    blur(name);
    settle();
    // This covers the blank name as well as the unchanged one: neither leaves a sync request
    // behind.
    EXPECT_TRUE(sync.requests.empty()) << "no change, no event";
    name->setPlainText(QStringLiteral("Renamed"));
    blur(name);
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "name") == QStringLiteral("Renamed"); }));
    w->closeWindow();
    settle();
    TaskDetailsWindow *other = open("BOSS");
    // Both the widget and the field's own flag are asked, since a click on the preview is answered
    // by the field before the editor is ever shown.
    EXPECT_TRUE(other->nameField()->editor()->isReadOnly());
    EXPECT_FALSE(other->nameField()->editable());
}

// Where a rendered character of the name's preview stands.
QPoint previewPointOf(DescriptionPreview *preview, int position) {
    QTextCursor c(preview->document());
    c.setPosition(position);
    const QTextBlock block = c.block();
    // The position counts from the start of the document, while a block's layout counts from its
    // own start, so the block's position is taken off.
    const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
    const QRectF br = preview->document()->documentLayout()->blockBoundingRect(block);
    // Two pixels to the right of the caret place and half a line down, so the point is inside the
    // character that follows the position. A point on the exact border could be taken for the
    // character before it.
    return QPointF(br.left() + line.cursorToX(position - block.position()) + 2, br.top() + line.y() + line.height() / 2)
            .toPoint();
}

// Follows one name through its whole life: shown as a preview with a link, opened at the clicked
// letter, changed from outside while edited, stored on leaving, and changed from outside while
// untouched.
TEST_F(TaskDetailsWindowTest, TheNameShowsItsLinksAndOpensItsFieldAtTheClickedCharacter) {
    file.insert({TaskRow{.uid = "LINKED", .name = "Read https://example.org/a today"}});
    TaskDetailsWindow *w = open("LINKED");
    ASSERT_TRUE(w);
    TaskNameField *name = w->nameField();
    DescriptionPreview *preview = name->preview();
    ASSERT_TRUE(preview->isVisible());
    EXPECT_FALSE(name->editor()->isVisible()) << "the name is shown, not edited, until it is clicked";
    const QString text = QStringLiteral("Read https://example.org/a today");
    // The search finds "example" inside the address, so the point is on the link, yet the target
    // is the whole address. Position 1 below is in the word "Read" and has no target.
    EXPECT_EQ(preview->linkTargetAt(previewPointOf(preview, int(text.indexOf(u"example")))),
              std::optional<QString>(QStringLiteral("https://example.org/a")))
            << "the address in the name is a link";
    EXPECT_EQ(preview->linkTargetAt(previewPointOf(preview, 1)), std::nullopt);

    // The height is noted before the field opens, because an editor taller than the preview would
    // push the description down.
    const int descriptionAt = w->descriptionSlot()->y();
    // "today" starts at 27, so the caret is expected at 29, between "to" and "day". The name has
    // no markup, so a position in the preview is the same position in the editor.
    const int today = int(text.indexOf(u"today")) + 2;
    QTest::mouseClick(preview, Qt::LeftButton, Qt::NoModifier, previewPointOf(preview, today));
    settle();
    ASSERT_TRUE(name->editing());
    settle();
    EXPECT_EQ(w->descriptionSlot()->y(), descriptionAt) << "nothing under the name moves when its field opens";
    EXPECT_TRUE(name->editor()->isVisible());
    EXPECT_TRUE(name->editor()->hasFocus());
    EXPECT_EQ(name->editor()->textCursor().position(), today) << "the caret stands where the name was clicked";
    EXPECT_EQ(name->editor()->toPlainText(), text);

    // A sync that renames the task while the person types leaves the typing alone; leaving the
    // field saves what was typed.
    typeText(name->editor(), QStringLiteral("!"));
    // Stands for a name that comes in by a sync. The field already holds typed text, so the new
    // name must not replace it.
    name->setName(QStringLiteral("Renamed elsewhere"));
    EXPECT_TRUE(name->editor()->toPlainText().contains(u'!'));
    blur(name->editor());
    settle();
    EXPECT_FALSE(name->editing());
    EXPECT_TRUE(preview->isVisible());
    // Only the typed mark is looked for: it shows that the stored name is the edited one and not
    // the name that came from outside.
    ASSERT_TRUE(waitUntil([&] { return column("LINKED", "name").contains(u'!'); }));

    // Untouched, the field takes the stored name, the caret kept where it fits.
    name->startEditing(3);
    name->setName(QStringLiteral("Ab"));
    // The caret was asked for at 3 and the new name has 2 letters, so it ends at 2, the last place
    // that exists. A caret kept at 3 would lie beyond the text.
    EXPECT_EQ(name->editor()->toPlainText(), QStringLiteral("Ab"));
    EXPECT_EQ(name->editor()->textCursor().position(), 2);
    blur(name->editor());
}

TEST_F(TaskDetailsWindowTest, AnOthersNameStaysShownAndAnEmptyNameOpensWithItsPasteMenuOnALongPress) {
    TaskDetailsWindow *boss = open("BOSS");
    ASSERT_TRUE(boss);
    // A click that would open the field of an own name; on another's name the preview has to stay.
    QTest::mouseClick(boss->nameField()->preview(), Qt::LeftButton, Qt::NoModifier, QPoint(8, 8));
    settle();
    EXPECT_FALSE(boss->nameField()->editing()) << "a read-only name never shows its field";
    EXPECT_EQ(boss->nameField()->preview()->focusPolicy() & Qt::TabFocus, 0) << "Tab passes it by";
    boss->closeWindow();
    settle();

    file.insert({TaskRow{.uid = "BLANK", .name = ""}});
    TaskDetailsWindow *w = open("BLANK");
    ASSERT_TRUE(w);
    DescriptionPreview *preview = w->nameField()->preview();
    // With an empty name there is no text to read out, so the preview names itself by the hint to
    // enter one.
    EXPECT_EQ(preview->widgetName(), QStringLiteral("Enter task name"));
    // The toolkit's own menu texts in English, whatever language an earlier test left installed.
    kit::installToolkitTranslations(QStringLiteral("en"));
    // The button is pressed and not released until the menu is up, so it is the holding that opens
    // the field and its menu, not a completed click.
    QTest::mousePress(preview, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }))
            << "the field opens with its menu at the pointer";
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    EXPECT_TRUE(w->nameField()->editing());
    bool paste = false;
    QStringList texts;
    for (QAction *a : menu->actions()) {
        texts << a->text();
        // Looked for as a part of the text, because Qt's edit menus put a shortcut mark and the
        // key combination into the same string.
        paste = paste || a->text().contains(QStringLiteral("Paste"));
    }
    EXPECT_TRUE(paste) << texts.join(u'|').toStdString();
    QTest::mouseRelease(preview, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    menu->close();
    settle();
    EXPECT_TRUE(w->nameField()->editing()) << "closing the menu leaves the field open";
}

TEST_F(TaskDetailsWindowTest, OffersFollowTheRelationInTheSettingsOrder) {
    // Each case pairs a task with the offers expected for it, from top to bottom. Both the choice
    // of offers and their order are compared.
    struct Case {
        const char *uid;
        QStringList labels;
    } cases[] = {
            {"MINE", {"Performer", "Date", "Reminders", "Project", "Tags", "Color"}},
            {"GIVEN", {"Reassign", "Date", "Color"}}, // given to the user: no repeat, reminders, project or tags
            {"BOSS", {"Date"}},                       // someone else's, performed by a third person
    };
    for (const Case &c : cases) {
        TaskDetailsWindow *w = open(c.uid);
        ASSERT_TRUE(w) << c.uid;
        EXPECT_EQ(w->propertiesColumn()->offerLabels(), c.labels) << c.uid;
        // The creator is shown only on tasks that somebody else created, so the own task must have
        // no such block.
        EXPECT_EQ(w->propertiesColumn()->creatorBlock() != nullptr, QString::fromLatin1(c.uid) != "MINE") << c.uid;
        w->closeWindow();
        settle();
    }
    // Shared with the user, nobody performs it: he may take it to work.
    file.exec(QStringLiteral("UPDATE Tasks SET performerEmail = '' WHERE uid = 'BOSS'"));
    TaskDetailsWindow *w = open("BOSS");
    // The same task offered just the date while Jan performed it. With no performer the user may
    // take it, and the colour is offered as well.
    EXPECT_EQ(w->propertiesColumn()->offerLabels(), (QStringList{"Take to work", "Date", "Color"}));
    w->closeWindow();
    settle();
    // Taken to work, it is his: he may hand it on.
    file.exec(QStringLiteral("UPDATE Tasks SET performerEmail = 'me@x.ru' WHERE uid = 'BOSS'"));
    w = open("BOSS");
    // value(0) gives an empty string for an empty list, so missing offers fail the comparison
    // instead of ending the test run.
    EXPECT_EQ(w->propertiesColumn()->offerLabels().value(0), QStringLiteral("Reassign"));
    w->closeWindow();
    settle();
    // A user who put the project before the date sees it there.
    TaskCreationSettings moved(
            true, true, {TaskCreationProperty::project, TaskCreationProperty::date, TaskCreationProperty::assignee},
            {TaskCreationProperty::repeat, TaskCreationProperty::reminders, TaskCreationProperty::tags,
             TaskCreationProperty::color, TaskCreationProperty::file});
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::taskCreationSettings, moved));
    w = open("MINE");
    // The offers are the two setting lists read one after the other, without what can't be offered
    // here. MINE has no date, so the repeat is left out; it is offered further down once the task
    // has a date. The file entry gives no offer.
    EXPECT_EQ(w->propertiesColumn()->offerLabels(),
              (QStringList{"Project", "Date", "Performer", "Reminders", "Tags", "Color"}));
}

TEST_F(TaskDetailsWindowTest, FieldsShowTheStoredValuesAndFollowAFailedStoreBack) {
    file.exec(QStringLiteral("UPDATE Tasks SET termBegin = '05.03.2024 09:00:00', termEnd = '05.03.2024 10:00:00', "
                             "seriesType = 2, seriesWeekCount = 2, seriesWeekMon = 1, seriesWeekFri = 1 "
                             "WHERE uid = 'MINE'"));
    TaskDetailsWindow *w = open("MINE");
    TaskPropertiesColumn *c = w->propertiesColumn();
    ASSERT_TRUE(c->field(TaskCreationProperty::date));
    // The count of 2 gives "Every 2 week", and the days marked with 1, Monday and Friday, are
    // listed after "on".
    EXPECT_EQ(c->fieldText(TaskCreationProperty::repeat), QStringLiteral("Every week: Every 2 week on mon, fri"));
    // A property that is set is drawn as a field and leaves the offers. It must not stand in both
    // places.
    EXPECT_FALSE(c->offerLabels().contains(QStringLiteral("Repeat")));
    // A project shown before it is stored goes back to none when the store fails.
    ProjectElement work;
    work.uid = QStringLiteral("P1");
    work.name = QStringLiteral("Work");
    {
        // The fault lasts as long as this block. The event only queues the work, so the settle has
        // to be inside as well, or the store would run after the fault has ended and succeed.
        sqlite::ScopedFault fault(1, true);
        w->holder().add(UpdateTaskPropertiesProjectEvent{QStringLiteral("MINE"), work});
        settle();
    }
    EXPECT_FALSE(c->field(TaskCreationProperty::project));
    EXPECT_TRUE(c->offerLabels().contains(QStringLiteral("Project")));
    w->closeWindow();
    settle();
    // A project that is stored shows its name; one that is gone shows no row (never its uid).
    file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P7', 'Garden')"));
    for (const char *uid : {"P7", "GONE"}) {
        SCOPED_TRACE(uid);
        file.exec(QStringLiteral("UPDATE Tasks SET projectUid = ? WHERE uid = 'MINE'"), {QString::fromLatin1(uid)});
        w = open("MINE");
        ASSERT_TRUE(w);
        // For GONE the task still carries a project uid but no project has it, so the text has to
        // be empty instead of showing the uid.
        EXPECT_EQ(w->propertiesColumn()->fieldText(TaskCreationProperty::project),
                  QLatin1String(uid) == QLatin1String("P7") ? QStringLiteral("Garden") : QString());
        w->closeWindow();
        settle();
    }
}

TEST_F(TaskDetailsWindowTest, TextsOfRepeatsAndTags) {
    // Builds a repeat from the column names of the database, so each case below names only the
    // values it needs.
    auto series = [](std::initializer_list<std::pair<const char *, qint64>> values) {
        RepeatInfo r;
        for (const auto &[k, v] : values) r.insert(QString::fromLatin1(k), v);
        return r;
    };
    // A count of 3 is written out as "Every 3 day". In the next case the count of 1 is left out of
    // the text, and with no weekday marked nothing follows the "on ".
    EXPECT_EQ(repeatSummary(series({{"seriesType", 1}, {"seriesAfterCount", 3}})),
              QStringLiteral("Every day: Every 3 day"));
    EXPECT_EQ(repeatSummary(series({{"seriesType", 2}, {"seriesWeekCount", 1}})),
              QStringLiteral("Every week: Every week on "));
    EXPECT_EQ(repeatSummary(series({{"seriesType", 3}, {"seriesMonthType", 1}, {"seriesMonthDay", 15}})),
              QStringLiteral("Every month: Every month 15"));
    // Without seriesMonthType 1 the rule goes by the week and not by the day of the month: week 5
    // reads "last" and day 5 is Friday.
    EXPECT_EQ(repeatSummary(series({{"seriesType", 3}, {"seriesMonthWeekType", 5}, {"seriesMonthDayOfWeek", 5}})),
              QStringLiteral("Every month: Every month last friday"));
    EXPECT_EQ(repeatSummary(series(
                      {{"seriesType", 4}, {"seriesYearType", 1}, {"seriesYearMonthDay", 5}, {"seriesYearMonth", 3}})),
              QStringLiteral("Every year: Every 5 March"));
    // Month 13 does not exist; the text falls on January instead of failing or leaving the month
    // blank.
    EXPECT_EQ(repeatSummary(series({{"seriesType", 4},
                                    {"seriesYearWeekType", 1},
                                    {"seriesYearDayOfWeek", 1},
                                    {"seriesYearMonth", 13}})),
              QStringLiteral("Every year: Every first monday January"));
    // With no values at all there is no rule to describe, so the general label is returned.
    EXPECT_EQ(repeatSummary({}), QStringLiteral("Task repeat"));
    // 25 letters are cut to the first 20 and an ellipsis. The next case has exactly 20 and stays
    // whole, so the limit itself still fits.
    EXPECT_EQ(tagChipText(QStringLiteral("abcdefghijklmnopqrstuvwxy")), QStringLiteral("abcdefghijklmnopqrst…"));
    EXPECT_EQ(tagChipText(QStringLiteral("abcdefghijklmnopqrst")), QStringLiteral("abcdefghijklmnopqrst"));
    // The text colour goes by the brightness of the tag: black on the pale yellow, white on the
    // dark blue.
    EXPECT_EQ(tagTextColor(QColor(0xFF, 0xF5, 0x9D)), QColor(Qt::black));
    EXPECT_EQ(tagTextColor(QColor(0x30, 0x20, 0x80)), QColor(Qt::white));
    // Tags follow the tag tree depth first (a sub-tag right after its parent); a tag missing from
    // the tree comes last; equal places go by the name, whatever its case.
    TagElement work{.uid = QStringLiteral("w"), .name = QStringLiteral("work")};
    work.subElements = {TagElement{.uid = QStringLiteral("r"), .name = QStringLiteral("reports")}};
    const QList<TagElement> tree{work, TagElement{.uid = QStringLiteral("h"), .name = QStringLiteral("home")}};
    // The uids here are upper case while the tree has them in lower case, so the order also
    // depends on matching them whatever their case.
    auto tag = [](const char *uid, const char *name) {
        return TagByTaskElement{{}, QString::fromLatin1(name), QString::fromLatin1(uid)};
    };
    QStringList names;
    for (const auto &t :
         sortedTags({tag("X", "Beta"), tag("H", "home"), tag("Y", "alpha"), tag("R", "reports"), tag("W", "work")},
                    tagTreeOrder(tree)))
        names << t.tagName;
    // The tree read depth first is work, reports, home. "Beta" and "alpha" are not in it and share
    // the last place; compared by plain character codes the capital B would come first, so the
    // result shows that case is ignored.
    EXPECT_EQ(names.join(u','), QStringLiteral("work,reports,home,alpha,Beta"));
}

TEST_F(TaskDetailsWindowTest, TheFunctionsMenuFollowsTheRelationAndCopiesTheExactLink) {
    // The disabled entry is the line about the creation, whose text carries a date. It is replaced
    // by "info" so that the lists can be compared.
    auto labels = [](const TaskElement &t) {
        QStringList out;
        for (const auto &e : taskMenuEntries(t)) out << (e.enabled ? e.label : QStringLiteral("info"));
        return out;
    };
    auto mine = vel::test::waitFor(properties->getTask(QStringLiteral("MINE"), kMe));
    auto given = vel::test::waitFor(properties->getTask(QStringLiteral("GIVEN"), kMe));
    // The user may share and delete his own task; on one given to him both entries are absent and
    // only the link remains.
    EXPECT_EQ(labels(*mine), (QStringList{"Copy task link", "Grant access to task", "Delete task", "info"}))
            << "no boards here: no Copy to board";
    EXPECT_EQ(labels(*given), (QStringList{"Copy task link", "info"}));
    // With the creator's name gone the line falls back on the address. The time is set in UTC and
    // printed as 09:05, so the date is shown as it is held.
    given->customerName.clear();
    given->creatingDate = QDateTime(QDate(2024, 3, 1), QTime(9, 5), Qt::UTC);
    EXPECT_EQ(createdLine(*given), QStringLiteral("Created 01.03.2024 at 09:05 by ") + kBoss);

    TaskDetailsWindow *w = open("MINE");
    // The window owns its holder, so this pointer gets an empty deleter and must not be used after
    // the window has gone.
    auto holder = std::shared_ptr<TaskPropertiesBloc>(&w->holder(), [](TaskPropertiesBloc *) {});
    vel::test::waitFor(handleTaskFunctionsMenuAction(w, holder, TaskMenuAction::copyLink, QStringLiteral("MINE"), {}));
    EXPECT_EQ(clipboard, QStringLiteral("vel://planning?{MINE}"));
    // A menu chosen for another task than the one shown does nothing.
    clipboard.clear();
    // The menu's uid is BOSS while the holder shows MINE. The action compares the two and leaves
    // the clipboard alone, so a menu that outlived a change of task can't act on the wrong one.
    vel::test::waitFor(handleTaskFunctionsMenuAction(w, holder, TaskMenuAction::copyLink, QStringLiteral("BOSS"), {}));
    EXPECT_TRUE(clipboard.isEmpty());
}

TEST_F(TaskDetailsWindowTest, GrantAccessNeverListsTheUsersOwnAddressAndTicksThoseWithAccess) {
    const QList<Persons> members{{"A", "Ann", "ann@x.ru"}, {"M", "Me", "ME@X.RU"}, {"J", "Jan", "jan@x.ru"}};
    const QList<Persons> offered =
            grantAccessSuggestions(members, QStringLiteral("JAN@x.ru..out@y.ru..me@x.ru"), QStringLiteral("me@x.ru"));
    QStringList shown;
    // A plus sign after the address marks a ticked person, so one list of strings checks the order
    // and the ticks together.
    for (const Persons &p : offered) shown << p.email + (p.selected ? "+" : "");
    EXPECT_EQ(shown, (QStringList{"ann@x.ru", "jan@x.ru+", "out@y.ru+"}));
    // The popover: a typed address differing only in case adds nothing; another one does, and an
    // unticked typed address goes when the text changes.
    GrantAccessView view(QStringLiteral("Task access"), offered, QStringLiteral("me@x.ru"));
    view.setQuery(QStringLiteral("ANN@x.ru"));
    EXPECT_EQ(view.members().size(), 3);
    view.setQuery(QStringLiteral("Me@X.ru"));
    EXPECT_EQ(view.members().size(), 3) << "never the user himself";
    view.setQuery(QStringLiteral("new@z.org"));
    // An address that nobody in the list has becomes a fourth member while it is typed. It is not
    // ticked, so the next change of the text removes it again.
    ASSERT_EQ(view.members().size(), 4);
    view.setQuery(QStringLiteral("ann"));
    EXPECT_EQ(view.members().size(), 3);
    // The query narrows only what is shown. All three members stay in the list, and chosen() below
    // still counts those that the filter hides.
    EXPECT_EQ(view.shownEmails(), QStringList{"ann@x.ru"});
    // The query leaves Ann as the first row, so this ticks her.
    view.toggle(0);
    QStringList chosen;
    for (const Persons &p : view.chosen()) chosen << p.email;
    EXPECT_EQ(chosen, (QStringList{"ann@x.ru", "jan@x.ru", "out@y.ru"}));
    // An invitation from the popover's add-employee row reads the members again: the new one
    // joins the end unticked, those listed stay as they are, the user's own address never comes.
    auto &editors = pickers::pickerEntityEditors();
    // The hook is shared by the whole process, so the old one is kept and put back below, right
    // after the view has been built. The view asks for its row while it is constructed and needs
    // the hook no longer.
    const auto before = editors.inviteEmployee;
    editors.inviteEmployee = [](QWidget *list, std::function<void(QList<Persons>)> onMembers) -> QWidget * {
        auto *b = new QPushButton(QStringLiteral("Add employee"), list);
        QObject::connect(b, &QPushButton::clicked, b, [onMembers] {
            // Stands for the members read after an invitation: Ann in other letters, the user
            // himself and one new person. Only Nina may be added; Ann must not appear twice or
            // lose her tick.
            onMembers({{"A", "Ann", "ANN@x.ru"}, {"M", "Me", "me@x.ru"}, {"N", "Nina", "nina@x.ru"}});
        });
        return b;
    };
    GrantAccessView invited(QStringLiteral("Task access"), view.members(), QStringLiteral("me@x.ru"));
    editors.inviteEmployee = before;
    QPushButton *row = nullptr;
    for (auto *b : invited.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Add employee")) row = b;
    ASSERT_TRUE(row);
    row->click();
    QStringList after;
    for (const Persons &p : invited.members()) after << p.email + (p.selected ? "+" : "");
    EXPECT_EQ(after, (QStringList{"ann@x.ru+", "jan@x.ru+", "out@y.ru+", "nina@x.ru"}));
}

TEST_F(TaskDetailsWindowTest, ThreeChecklistTicksIn200msGiveOneSave220msAfterTheLastAndASync650msLater) {
    // Time moves only when the test advances it. The source is global and has to be set before the
    // window starts any timer; at the end it is taken away again, because the object is local to
    // the test.
    FakeTimerSource timers(&now.clock);
    TimerSource::setInstance(&timers);
    file.exec(QStringLiteral("UPDATE Tasks SET checkList = '0\r\na\r\n\r\n0\r\nb' WHERE uid = 'MINE'"));
    TaskDetailsWindow *w = open("MINE");
    auto *slot = static_cast<ChecklistSlot *>(w->checklistSlot());
    ASSERT_TRUE(slot->section());
    ChecklistEditorCubit &editor = slot->section()->editor();
    // The three ticks come at 0, 100 and 200 ms: the first item goes on, the second goes on, the
    // first goes off again. What is left to save is 0 for "a" and 1 for "b", and each tick starts
    // the wait of 220 ms anew.
    editor.toggleItemChecked(0);
    timers.advance(100);
    editor.toggleItemChecked(1);
    timers.advance(100);
    editor.toggleItemChecked(0);
    settle();
    // 219 ms after the last tick nothing may be stored yet; the next millisecond makes it 220.
    // Checking both sides of the border catches a wait that is counted from the first tick.
    timers.advance(219);
    settle();
    EXPECT_EQ(column("MINE", "checkList"), QStringLiteral("0\r\na\r\n\r\n0\r\nb"));
    timers.advance(1);
    settle();
    EXPECT_EQ(column("MINE", "checkList"), QStringLiteral("0\r\na\r\n\r\n1\r\nb"));
    EXPECT_TRUE(sync.requests.empty());
    // The sync has its own wait that begins with the save: still nothing after 649 ms, one request
    // after 650.
    timers.advance(649);
    settle();
    EXPECT_TRUE(sync.requests.empty());
    timers.advance(1);
    settle();
    EXPECT_EQ(sync.requests.size(), 1u);
    // A tick and the window closed at once: the save is not lost.
    editor.toggleItemChecked(0);
    // The clock is not moved after this tick, so its wait can never run out. If the value is
    // stored, closing the window stored it.
    w->closeWindow();
    settle();
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "checkList").startsWith(QStringLiteral("1")); }));
    TimerSource::setInstance(nullptr);
}

TEST_F(TaskDetailsWindowTest, EscapeWithAnOpenDescriptionEditAndAWaitingTickStoresBoth) {
    // As above, the time stands still unless it is advanced, and this test never does so. The
    // waiting tick can reach the database only through the closing.
    FakeTimerSource timers(&now.clock);
    TimerSource::setInstance(&timers);
    file.exec(QStringLiteral("UPDATE Tasks SET checkList = '0\r\na' WHERE uid = 'MINE'"));
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    DescriptionEditorField *field = static_cast<DescriptionSlot *>(w->descriptionSlot())->field();
    // The position counts from the start of the text, so 4 puts the caret behind the last letter
    // of the stored description.
    field->openEditor(4); // after "note"
    settle();
    ASSERT_TRUE(field->isEditing());
    typeText(field->editor()->view(), QStringLiteral(" **kept**"));
    // The tick waits for its 220 ms when the window goes.
    static_cast<ChecklistSlot *>(w->checklistSlot())->section()->editor().toggleItemChecked(0);
    // A single Escape, sent to the editor itself, must end the edit and close the window. The
    // description is stored on the way out, although its field was never left.
    QTest::keyClick(field->editor()->view(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(shown());
    // Typed bold is written in the canonical form.
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "comment") == QStringLiteral("note __kept__"); }))
            << column("MINE", "comment").toStdString();
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "checkList") == QStringLiteral("1\r\na"); }));
    TimerSource::setInstance(nullptr);
}

TEST_F(TaskDetailsWindowTest, TwoOpeningsOfOneTaskOpenOneWindowAndItUnregistersWhenItGoes) {
    auto task = vel::test::waitFor(properties->getTask(QStringLiteral("MINE"), kMe));
    showTaskDetails(window.page, task);
    // Shown twice without a settle in between, so the second call meets a window that is still
    // being built and must not start another. The notification after it writes the uid in small
    // letters and has to find the same window.
    showTaskDetails(window.page, task);
    vel::test::waitFor(openTaskByNotification(window.page, QStringLiteral("mine")));
    settle();
    EXPECT_EQ(windows().size(), 1);
    // Opened as MINE and asked for as "mine": open tasks are matched whatever the case of the uid.
    // Otherwise a notification could open a second window for the same task.
    EXPECT_TRUE(OpenTasks::isOpen(QStringLiteral("mine")));
    shown()->closeWindow();
    settle();
    EXPECT_FALSE(OpenTasks::isOpen(QStringLiteral("MINE")));
    // A notification for a task not stored yet opens a waiting window that shows it after a sync.
    vel::test::waitFor(openTaskByNotification(window.page, QStringLiteral("later")));
    settle();
    ASSERT_TRUE(shown());
    // There is no task to show yet, so the window is open but has no header. It is registered all
    // the same, as the second notification below shows by opening nothing more.
    EXPECT_FALSE(shown()->header());
    vel::test::waitFor(openTaskByNotification(window.page, QStringLiteral("LATER")));
    EXPECT_EQ(windows().size(), 1);
    file.insert({TaskRow{.uid = "LATER", .name = "Arrived", .customer = kBoss}});
    // Inserting the row tells nobody. The published sync message is what makes the waiting window
    // look for its task again.
    sync.publish(UpdateStateMessageEvent{});
    settle();
    ASSERT_TRUE(shown()->header());
    EXPECT_EQ(shown()->nameField()->editor()->toPlainText(), QStringLiteral("Arrived"));
    shown()->closeWindow();
    settle();
    EXPECT_FALSE(OpenTasks::isOpen(QStringLiteral("LATER")));
    // A stored task that is unread is marked read as its notification opens it.
    file.insert({TaskRow{.uid = "NEWS", .name = "Unread", .customer = kBoss, .read = false}});
    // Makes sure that the row really begins as unread; without that the last check would hold even
    // if nothing were marked.
    ASSERT_FALSE(vel::test::waitFor(properties->getTask(QStringLiteral("NEWS"), kMe))->isRead);
    vel::test::waitFor(openTaskByNotification(window.page, QStringLiteral("news")));
    settle();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(vel::test::waitFor(properties->getTask(QStringLiteral("NEWS"), kMe))->isRead);
}

TEST_F(TaskDetailsWindowTest, ATaskGoneAfterASyncClosesOnlyItsOwnWindow) {
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    // A dialog over the task window stays when the task window closes beneath it.
    kit::showBaseAlertDialog(window.page, QStringLiteral("Over the task"));
    settle();
    // Counted with the alert on top. The task window lies below it, so its route has to be taken
    // out of the middle of the history.
    const int routes = int(window.navigator->history().size());
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid IN ('MINE', 'KID')"));
    sync.publish(UpdateStateMessageEvent{});
    settle();
    EXPECT_FALSE(shown());
    // Exactly one route less: the alert neither closed in place of the window nor along with it.
    EXPECT_EQ(int(window.navigator->history().size()), routes - 1);
    EXPECT_TRUE(window.navigator->top()->isPopup()) << "the alert is still there";
    window.navigator->pop();
    settle();
}

TEST_F(TaskDetailsWindowTest, ADeletionRunsToItsEndAfterTheWindowHasGone) {
    TaskDetailsWindow *w = open("MINE");
    // The sync run is held, so the deletion can't come to its end while the window is still there.
    sync.holdRuns = true;
    w->holder().add(DeleteTaskEvent{QStringLiteral("MINE")});
    w->closeWindow();
    settle();
    EXPECT_FALSE(shown());
    // The row is already gone although the sync has not finished: the task is deleted first and
    // the sync follows.
    EXPECT_EQ(count("uid = 'MINE'"), 0);
    // Only now may the run finish, with the window closed. The request that arrives shows that the
    // work outlived the widget which began it.
    sync.release();
    ASSERT_TRUE(waitUntil([&] { return sync.requests.size() == 1; })) << "its sync still ran";
}

// "Copy to board" offers the boards on which the user may add cards; the chosen one gets a card
// made from the task, whoever created the task, and the task stays as it was. Closing the
// picker makes nothing.
TEST_F(TaskDetailsWindowTest, CopyToBoardMakesACardOnTheChosenBoardAndClosingThePickerMakesNone) {
    // The services below live on this test's stack and are lent to the locator and the copier.
    // They must stay alive until the copier is closed at the end.
    auto users = borrowed<UserStorage>(user);
    BoardsServiceImpl boards(std::make_shared<BoardsHelper>(users, file.db), file.db);
    KanbanServiceImpl kanban(file.db, std::make_shared<KanbanHelper>(file.db), users);
    CardPropertiesServiceImpl cards(file.db);
    auto copier = std::make_shared<TaskToCardCubit>(
            TaskToCardServices{cards, kanban, sync, user, *properties, *tasks, file.db.databasePath()});
    // With boards registered the menu gains its entry for copying, as the labels below show; the
    // earlier menu test has none and lacks it.
    locator().registerSingleton<BoardsService>(borrowed<BoardsService>(boards));
    locator().registerSingleton<TaskToCardCubit>(copier);
    Board board;
    board.uid = QStringLiteral("B1");
    board.name = QStringLiteral("Errands board");
    board.creatorEmail = kMe;
    board.usn = 3;
    // The row is made from the model's own map, so its columns are those that the model itself
    // knows.
    file.db.database().execute(sql::insertSql(Board::tableName, board.toMap(), sql::Conflict::None),
                               sql::rowParams(board.toMap()));
    file.exec(QStringLiteral("INSERT INTO Markers (uid, name, backColor, textColor) VALUES ('RED', 'Urgent', "
                             "'#E53935', '#FFFFFF')"));
    file.exec(QStringLiteral(
                      "UPDATE Tasks SET checkList = ?, markerUid = 'RED', userMarkerUid = 'RED' WHERE uid = 'GIVEN'"),
              {QStringLiteral("1\nmilk\n\n")});

    auto given = vel::test::waitFor(properties->getTask(QStringLiteral("GIVEN"), kMe));
    QStringList labels;
    for (const auto &e : taskMenuEntries(*given)) labels << (e.enabled ? e.label : QStringLiteral("info"));
    EXPECT_EQ(labels, (QStringList{"Copy task link", "Copy to board", "info"}));

    TaskDetailsWindow *w = open("GIVEN");
    ASSERT_TRUE(w);
    auto holder = std::shared_ptr<TaskPropertiesBloc>(&w->holder(), [](TaskPropertiesBloc *) {});
    const auto cardCount = [&] { return file.scalar(QStringLiteral("SELECT COUNT(*) FROM Cards")); };
    // The first round closes the picker and expects no card, the second chooses a board and
    // expects one. The order matters, as the count is of the whole table.
    for (const bool choose : {false, true}) {
        bool done = false;
        // The values come in as parameters because a coroutine copies its parameters into its own
        // frame. Captures would stay in the lambda object, which is gone at the end of this
        // statement while the coroutine still waits for the picker.
        auto run = [](TaskDetailsWindow *w, std::shared_ptr<TaskPropertiesBloc> h, bool *done) -> QCoro::Task<> {
            auto job = handleTaskFunctionsMenuAction(w, h, TaskMenuAction::convertToCard, QStringLiteral("GIVEN"), {});
            co_await std::move(job);
            *done = true;
        }(w, holder, &done);
        // Left to run on its own: the job ends only when the picker is answered, and the clicks
        // that answer it come from the lines below.
        async::detach(std::move(run), QStringLiteral("test"));
        QWidget *row = nullptr;
        // The rows appear once the boards have been read. Only a visible one counts, so a picker
        // left over from the first round can't be taken for the new one.
        ASSERT_TRUE(waitUntil([&] {
            for (auto *r : window.findChildren<QAbstractButton *>(QStringLiteral("BoardPickerRow")))
                if (r->isVisible() && r->toolTip() == QStringLiteral("Errands board")) row = r;
            return row != nullptr;
        }));
        if (!choose) {
            window.navigator->pop();
        } else {
            // The click on the row only marks the board; the card is made by the save button.
            QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
            settle();
            auto *save = window.findChild<QAbstractButton *>(QStringLiteral("BoardPickerSave"));
            ASSERT_TRUE(save);
            save->click();
        }
        ASSERT_TRUE(waitUntil([&] { return done; }));
        settle();
        EXPECT_EQ(cardCount(), choose ? 1 : 0);
    }
    // Joined in SQL with "||", which gives null as soon as one part is null, so the stage must be
    // an empty text and not a missing value. The cover has the marker's background colour, the
    // checklist is taken over unchanged, and the creator is the user, not the boss who made the
    // task.
    EXPECT_EQ(
            file.db.database()
                    .scalar(QStringLiteral("SELECT name || '|' || board || '|' || stage || '|' || coverColor || '|' || "
                                           "checkList || '|' || creatorEmail FROM Cards"))
                    .textOr(),
            QStringLiteral("Given|B1||#E53935|1\nmilk\n\n|") + kMe);
    EXPECT_EQ(column("GIVEN", "name"), QStringLiteral("Given")) << "the task itself stays";
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE uid = 'GIVEN'")), 1);
    // The copier refers to the services above, so it is closed before they go out of scope.
    vel::test::waitFor(copier->close());
}

// The status control opens the desktop status popover, 240 wide below it, with the statuses the
// user may set and no title of its own; it lies within the task window, and a row sends its
// status.
TEST_F(TaskDetailsWindowTest, TheStatusPopoverIsTheDesktopPickerInsideTheWindow) {
    // With 0 a press on the status opens the list of statuses. The quick status test further down
    // sets 1, and a press then sends the next status at once.
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::pressStatus, qint64(0), false));
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::completeSound, qint64(0), false));
    TaskDetailsWindow *w = open("MINE");
    ASSERT_TRUE(w);
    // The task returned here ends only after a status has been chosen. Waiting for it now would
    // block the test, so it is kept and awaited after the choice.
    auto pick = w->propertiesColumn()->changeStatus();
    kit::DesktopTaskStatusPicker *picker = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        picker = window.findChild<kit::DesktopTaskStatusPicker *>();
        return picker && picker->isVisible();
    }));
    settle();
    auto *selector = window.findChild<kit::BaseDesktopSelector *>();
    ASSERT_TRUE(selector);
    // The popover and the task window have different parents, so both rectangles are brought into
    // the window's coordinates before one is tested for lying in the other.
    const QRect body(picker->mapTo(&window, QPoint(0, 0)), picker->size());
    EXPECT_LE(body.width(), 240);
    const QRect frame(w->mapTo(&window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(frame.contains(body)) << "popover " << body.x() << "," << body.y() << " " << body.width() << "x"
                                      << body.height() << " in " << frame.x() << "," << frame.y() << " "
                                      << frame.width() << "x" << frame.height();
    EXPECT_FALSE(window.findChild<QWidget *>(QStringLiteral("StatusPicker"))) << "not the titled list";
    // The row is found by its status code. The list holds only what the user may set, so a fixed
    // index could point at another status.
    int completed = -1;
    for (int i = 0; i < picker->rows().size(); ++i)
        if (picker->rows()[i].code == 1) completed = i;
    ASSERT_GE(completed, 0);
    picker->choose(completed);
    vel::test::waitFor(std::move(pick));
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "status") == QStringLiteral("1"); }));
}

} // namespace task_details_window_test

// ---- the sub-task date question and the status control -------------------------------------

namespace task_details_window_test {

// The closing button answers no to both questions even if the box was ticked, so an abandoned
// dialog is never remembered. The cases with one and two clicks show that the tick is taken back
// by the second one.
TEST_F(TaskDetailsWindowTest, TheSubtaskDateQuestionAnswersWhatWasChosenAndNothingWhenClosed) {
    struct Case {
        const char *button;
        int ticks; // clicks on the remember row
        bool move, remember;
    } cases[] = {{"SubtaskDateClose", 1, false, false},
                 {"SubtaskDateKeep", 1, false, true},
                 {"SubtaskDateKeep", 2, false, false},
                 {"SubtaskDateMove", 0, true, false}};
    for (const Case &c : cases) {
        // The question stays open while it is clicked, so its answer is awaited only after the
        // button has been pressed.
        auto ask = showSubtaskDateDialog(window.page, QStringLiteral("Today, 10:00"));
        settle();
        auto *dialog = window.findChild<DesktopSubtaskDateDialog *>();
        ASSERT_TRUE(dialog);
        auto *row = dialog->findChild<QAbstractButton *>(QStringLiteral("SubtaskDateRemember"));
        ASSERT_TRUE(row);
        for (int i = 0; i < c.ticks; ++i) QTest::mouseClick(row, Qt::LeftButton, Qt::NoModifier, row->rect().center());
        // One element to a screen reader: a check box named by its label, checked with the flag.
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(row);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->role(), QAccessible::CheckBox);
        EXPECT_EQ(node->text(QAccessible::Name), QStringLiteral("Remember my choice"));
        // An odd number of clicks leaves the box ticked and an even number leaves it clear: 1
        // gives true, 0 and 2 give false.
        EXPECT_EQ(bool(node->state().checked), c.ticks % 2 == 1);
        auto *b = dialog->findChild<QAbstractButton *>(QString::fromLatin1(c.button));
        ASSERT_TRUE(b) << c.button;
        b->click();
        const SubtaskDateAnswer a = vel::test::waitFor(std::move(ask));
        EXPECT_EQ(a.moveSubtasks, c.move) << c.button;
        EXPECT_EQ(a.rememberChoice, c.remember) << c.button;
        // Lets the answered dialog go before the next round, which looks for a dialog by its type
        // and could otherwise find the old one.
        settle();
    }
    // Through the window: a date change of a task with sub-tasks in "ask" mode asks here, and
    // "Reschedule subtasks" moves the sub-task along.
    locator().registerSingleton<SubtaskDatePrompt>(
            std::make_shared<DesktopSubtaskDatePrompt>([this]() -> QWidget * { return window.page; }));
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::subtaskDateMode, SubtaskDateMode::ask, false));
    TaskDetailsWindow *w = open("MINE");
    // This only starts the change; the holder then stops at the question. That is why the dialog
    // is waited for and the dates are read after the answer.
    w->holder().add(UpdateTaskPropertiesDateEvent{*w->holder().task(), at(6, 9), at(6, 10)});
    ASSERT_TRUE(waitUntil([&] { return window.findChild<DesktopSubtaskDateDialog *>() != nullptr; }));
    window.findChild<DesktopSubtaskDateDialog *>()->findChild<QAbstractButton *>("SubtaskDateMove")->click();
    // The sub-task had no dates of its own and now ends at the same time as its parent, 06.03.2024
    // 10:00.
    ASSERT_TRUE(waitUntil([&] { return column("KID", "termEnd") == QStringLiteral("06.03.2024 10:00:00"); }));
    EXPECT_EQ(column("MINE", "termEnd"), QStringLiteral("06.03.2024 10:00:00"));
}

// Two things are kept apart here: a press while another is under way is dropped, and the
// celebration waits for the database and not for the press.
TEST_F(TaskDetailsWindowTest, QuickStatusSendsTheNextStatusOnceAndCelebratesOnlyAfterTheStore) {
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::pressStatus, qint64(1), false));
    vel::test::waitFor(
            parts.settings.updateParameter(SettingsArgument::showFirstCompletedTaskSnackBar, qint64(1), false));
    vel::test::waitFor(parts.settings.updateParameter(SettingsArgument::completeSound, qint64(0), false));
    QList<FirstCompletionPhase> celebrated;
    // Collects the phases as they are published. The list is captured by reference, so an empty
    // list means that nothing was announced up to that moment.
    auto sub = TasksEventBus::instance().listenTo<FirstTaskCompletionEvent>(
            [&](const FirstTaskCompletionEvent &e) { celebrated << e.phase; });
    // Given to the user and in work: a click hands it in (5, hidden from lists).
    file.exec(QStringLiteral("UPDATE Tasks SET status = 4 WHERE uid = 'GIVEN'"));
    TaskDetailsWindow *w = open("GIVEN");
    TaskPropertiesColumn *c = w->propertiesColumn();
    // With the sync held the first change has not ended when the second press comes, which makes
    // the moment of being busy certain and not a matter of speed.
    sync.holdRuns = true;
    auto first = c->changeStatus();
    auto second = c->changeStatus(); // busy: ignored
    vel::test::waitFor(std::move(first));
    vel::test::waitFor(std::move(second));
    ASSERT_TRUE(waitUntil([&] { return column("GIVEN", "status") == QStringLiteral("5"); }));
    // Handing a task in also clears its flag for being shown, in the same change as the status.
    EXPECT_EQ(column("GIVEN", "canShowTask"), QStringLiteral("0"));
    sync.release();
    sync.holdRuns = false;
    settle();
    EXPECT_FALSE(c->statusBusy());
    // Status 5 is handed in and not completed, so no celebration may follow even though the store
    // succeeded.
    EXPECT_TRUE(celebrated.isEmpty());
    w->closeWindow();
    settle();
    // An own task: completed. A failed store celebrates nothing; the stored one does, once.
    w = open("MINE");
    {
        // The fault covers just the first attempt. The status must fall back to 0 and the control
        // must be free again, or the second press below would be ignored as busy.
        sqlite::ScopedFault fault(1, true);
        vel::test::waitFor(w->propertiesColumn()->changeStatus());
        settle();
    }
    EXPECT_EQ(column("MINE", "status"), QStringLiteral("0"));
    EXPECT_TRUE(celebrated.isEmpty()) << "nothing was stored";
    EXPECT_FALSE(w->propertiesColumn()->statusBusy());
    vel::test::waitFor(w->propertiesColumn()->changeStatus());
    // One completion publishes two events, so two entries in the list are a single celebration.
    // The failed attempt before it added none.
    ASSERT_TRUE(waitUntil([&] { return celebrated.size() == 2; }));
    EXPECT_EQ(column("MINE", "status"), QStringLiteral("1"));
}

} // namespace task_details_window_test

// ---- pictures ---------------------------------------------------------------------------------

#include "core/theme/theme_manager.h"
#include "screens/widgets/kit/kit_style.h"
#include "support/render.h"

namespace task_details_window_test {

// The fixture's world, for the pictures (their suite is the shared "Screens").
struct PictureWorld : TaskDetailsWindowTest {
    // testing::Test leaves TestBody to be defined, and without it this class could not be created
    // by hand. It stays empty because the pictures are drawn from outside.
    void TestBody() override {}
    using TaskDetailsWindowTest::file;
    using TaskDetailsWindowTest::open;
    using TaskDetailsWindowTest::settle;
    using TaskDetailsWindowTest::window;
    // Does by hand what the test runner does for an ordinary test, so each up() needs its down().
    // The old language scope is ended before the new one is made: a direct assignment would
    // destroy the old scope after the new one had begun.
    void up(const QString &lang) {
        language.reset();
        language = std::make_unique<ScopedLanguage>(lang);
        SetUp();
        // Fills MINE with a date, a weekly repeat on Monday and Thursday, two tags, a project and
        // a checklist with one item done, so the picture of the own task shows filled fields.
        file.exec(QStringLiteral(
                "UPDATE Tasks SET termBegin = '05.03.2024 09:00:00', termEnd = '05.03.2024 10:30:00', seriesType = 2, "
                "seriesWeekCount = 1, seriesWeekMon = 1, seriesWeekThu = 1, tagUidsStr = 'G1..G2', projectUid = 'P1', "
                "checkList = '1\r\nBuy paper\r\n\r\n0\r\nPrint the slides' WHERE uid = 'MINE'"));
        file.exec(QStringLiteral("INSERT INTO Projects (uid, name) VALUES ('P1', 'Company')"));
        file.exec(QStringLiteral("INSERT INTO Tags (uid, name, backColor) VALUES ('G1', 'work', '#7E57C2'), "
                                 "('G2', 'a tag with a very long name', '#FFD54F')"));
        file.exec(QStringLiteral("INSERT INTO Markers (uid, name, backColor, textColor) VALUES ('RED', 'Urgent', "
                                 "'#FFCDD2', '#B71C1C')"));
        file.exec(QStringLiteral("UPDATE Tasks SET markerUid = 'RED' WHERE uid IN ('MINE', 'BOSS')"));
        file.exec(QStringLiteral("UPDATE Tasks SET customerTermBegin = '06.03.2024 12:00:00', "
                                 "customerTermEnd = '06.03.2024 15:00:00' WHERE uid IN ('BOSS', 'GIVEN')"));
    }
    void down() { TearDown(); }
    void save(const QString &picture, bool dark, const QString &lang) {
        // Closed windows and popovers still waiting for deletion are removed first, so that
        // nothing of them gets into the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
        QImage image(window.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        window.render(&image);
        // The name is made of the picture, the theme and the language: "menu" in the dark theme
        // and English gives task_details_menu_dark_en.png.
        const QString path = kitScreensDir() +
                QStringLiteral("/task_details_%1_%2_%3.png")
                        .arg(picture, dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
        EXPECT_TRUE(image.save(path)) << path.toStdString();
    }
};

// Draws in four looks, light and dark, each in English and Russian. A new world is built for each
// look, so nothing opened or stored in one can appear in the next.
void forEachLook(const std::function<void(PictureWorld &, bool, const QString &)> &draw) {
    for (bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Set before the world is made, so its window is built in the right theme from the
            // start.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            PictureWorld world;
            world.up(lang);
            draw(world, dark, lang);
            world.down();
        }
    // The theme manager is shared by the process; with the provider removed, later tests don't
    // inherit the dark look of the last round.
    ThemeManager::instance().setSystemDarkProvider({});
}

} // namespace task_details_window_test

// Writes nine pictures for each look, 36 in all. Most states are reached through the widgets
// themselves, so the order inside the loop matters: each menu or dialog is taken away before the
// next is opened.
TEST(Screens, TaskDetailsWindow) {
    using namespace task_details_window_test;
    forEachLook([](PictureWorld &w, bool dark, const QString &lang) {
        // KID: an own sub-task with nothing set, so every field shows its offer.
        for (const char *uid : {"MINE", "BOSS", "GIVEN", "KID"}) {
            TaskDetailsWindow *win = w.open(uid);
            ASSERT_TRUE(win);
            const QString id = QString::fromLatin1(uid);
            const QString name = id == "MINE" ? QStringLiteral("own")
                    : id == "BOSS"            ? QStringLiteral("shared")
                    : id == "GIVEN"           ? QStringLiteral("to_me")
                                              : QStringLiteral("own_unset");
            w.save(name, dark, lang);
            if (name == QStringLiteral("own")) {
                win->menuButton()->click();
                w.settle();
                w.save(QStringLiteral("menu"), dark, lang);
                GlassMenuOverlayRegistry::hideAll();
                w.settle();
                // The returned value is kept in a variable while the dialog is drawn. Its answer
                // is not wanted, so popping the route below ends it.
                auto access = showDesktopGrantAccessDialog(
                        win->menuButton(), kit::loc(QStringLiteral("td_access_title")),
                        grantAccessSuggestions({{"A", "Ann Lee", "ann@x.ru"}, {"J", "Jan", "jan@x.ru"}},
                                               QStringLiteral("jan@x.ru"), kMe),
                        kMe);
                w.settle();
                w.save(QStringLiteral("grant_access"), dark, lang);
                w.window.navigator->pop();
                w.settle();
                auto ask = showSubtaskDateDialog(win, QStringLiteral("6-8 March"));
                w.settle();
                w.save(QStringLiteral("subtask_dates"), dark, lang);
                w.window.navigator->pop();
                w.settle();
                // The description being edited: the toolbar floats on its card at the column's foot.
                auto *slot = static_cast<DescriptionSlot *>(win->descriptionSlot());
                // Comes last for the own task, because nothing here leaves the edit again; the
                // closing of the window ends it.
                QTest::mouseClick(slot->field()->preview(), Qt::LeftButton, {}, QPoint(8, 8));
                w.settle();
                w.save(QStringLiteral("editing"), dark, lang);
            }
            win->closeWindow();
            w.settle();
        }
        // MINE given to a colleague: the performer row with the colleague's picture and name.
        w.file.exec(QStringLiteral("UPDATE Tasks SET performerEmail = 'jan@x.ru' WHERE uid = 'MINE'"));
        TaskDetailsWindow *byMe = w.open("MINE");
        ASSERT_TRUE(byMe);
        w.save(QStringLiteral("by_me"), dark, lang);
        byMe->closeWindow();
        w.settle();
    });
}

#include "desktop_ui/tasks_pane/colleague_card.h"

TEST(TaskDetailsLabels, SyncedNamesAreShownAsTypedNeverAsMarkup) {
    using namespace vel;
    EmployeeElement e;
    e.name = QStringLiteral("<img src=x>Ann");
    e.email = QStringLiteral("ann@x.ru");
    tasks_pane::ColleagueCard card(e, true);
    // A QLabel guesses by default whether its text is rich text and would try to draw the tag in
    // this name as an image. Only labels that contain the sign are checked, so labels with fixed
    // wording may keep their format.
    for (QLabel *l : card.findChildren<QLabel *>())
        if (l->text().contains(u'<')) {
            EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->text().toStdString();
        }
}

namespace task_details_window_test {

TEST_F(TaskDetailsWindowTest, AClickOnAnOfferOpensItsPickerBesideIt) {
    TaskDetailsWindow *w = open("MINE");
    QWidget *date = w->propertiesColumn()->offer(TaskCreationProperty::date);
    ASSERT_TRUE(date);
    // A picker is pushed as a route of its own, so one more entry in the history means that it
    // opened, whichever picker it is.
    const size_t before = window.navigator->history().size();
    // Through the window, as a real click: the label under the pointer passes it to its row.
    window.click(date->mapTo(&window, QPoint(40, 10)));
    ASSERT_TRUE(waitUntil([&] { return window.navigator->history().size() == before + 1; }));
    EXPECT_TRUE(window.navigator->top()->isPopup());
    window.navigator->pop();
    settle();
}

// The offers and fields are buttons: Space on a focused offer opens its picker. A new weekly
// rule starts on the weekday of the task's day (here tomorrow, never today's weekday), a yearly
// one in its month. The first series, set through the offer, brings the hint that lists show
// only the current repeat; the next change of the series takes it away.
TEST_F(TaskDetailsWindowTest, TheRepeatOfferOpensFromTheKeyboardOnTheTasksWeekdayAndAFirstSeriesBringsTheHint) {
    // Tomorrow has another weekday than today, so a rule that wrongly starts on today's weekday is
    // noticed. The date moves with the calendar, and the values expected below are worked out from
    // it.
    const QDate day = QDate::currentDate().addDays(1);
    const QString wire = day.toString(QStringLiteral("dd.MM.yyyy"));
    file.exec(QStringLiteral("UPDATE Tasks SET termBegin = '%1 09:00:00', termEnd = '%1 10:00:00' WHERE uid = 'MINE'")
                      .arg(wire));
    TaskDetailsWindow *w = open("MINE");
    QWidget *repeat = w->propertiesColumn()->offer(TaskCreationProperty::repeat);
    ASSERT_TRUE(repeat);
    EXPECT_EQ(repeat->focusPolicy(), Qt::StrongFocus);
    repeat->setFocus();
    QTest::keyClick(repeat, Qt::Key_Space);
    pickers::RepeatPanel *panel = nullptr;
    // The panel has no meta-object of its own: found by its name.
    auto repeatPanel = [this] {
        return dynamic_cast<pickers::RepeatPanel *>(window.findChild<QWidget *>(QStringLiteral("RepeatPanel")));
    };
    ASSERT_TRUE(waitUntil([&] { return (panel = repeatPanel()) != nullptr; }));
    // Qt counts Monday as 1 up to Sunday as 7, the panel from 0 to 6. A Wednesday is 3 in Qt and 2
    // in the panel. The month below needs no such step.
    EXPECT_EQ(panel->draft().selectedDaysForEveryWeek, QSet<int>{day.dayOfWeek() - 1});
    EXPECT_EQ(panel->draft().selectedMonthForEveryYear, day.month());
    QWidget *kind = panel->findChild<QWidget *>(QStringLiteral("KindDropdown"));
    ASSERT_TRUE(kind);
    window.click(kind->mapTo(&window, kind->rect().center()));
    QWidget *weekly = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (weekly = window.findChild<QWidget *>(QStringLiteral("DropdownOption2"))); }));
    window.click(weekly->mapTo(&window, weekly->rect().center()));
    QAbstractButton *save = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // The panel is looked up again in each round. If choosing the kind replaces the panel, the
        // pointer from before would no longer be valid.
        panel = repeatPanel();
        save = panel ? panel->findChild<QAbstractButton *>(QStringLiteral("SaveButton")) : nullptr;
        return panel && panel->draft().repeatType == pickers::RepeatType::week && save;
    }));
    save->click();
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "seriesType") == QStringLiteral("2"); }));
    settle();
    const int weekday = day.dayOfWeek();
    // The weekday from 1 to 7 becomes an index from 0 to 6 into the names: Wednesday is 3, takes
    // entry 2 and so reads the column seriesWeekWed.
    EXPECT_EQ(column("MINE", "seriesWeek" + QStringList{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}[weekday - 1]),
              QStringLiteral("1"));
    EXPECT_TRUE(w->propertiesColumn()->repeatHintShown());
    ASSERT_TRUE(w->propertiesColumn()->field(TaskCreationProperty::repeat));
    EXPECT_TRUE(w->propertiesColumn()
                        ->field(TaskCreationProperty::repeat)
                        ->findChild<QLabel *>(QStringLiteral("RepeatHint")));
    // A daily rule, every 2 days, in place of the weekly one. It is a change and no longer the
    // first series, so the hint has to go.
    RepeatInfo daily{{QStringLiteral("seriesType"), 1}, {QStringLiteral("seriesAfterCount"), 2}};
    w->holder().add(UpdateTaskRepeatEvent{QStringLiteral("MINE"), daily});
    ASSERT_TRUE(waitUntil([&] { return column("MINE", "seriesType") == QStringLiteral("1"); }));
    settle();
    EXPECT_FALSE(w->propertiesColumn()->repeatHintShown());
}

// Holding the button on a person shows the person's card until the release, and that release
// opens no picker; the creator's badge is red only on a task given to the user.
TEST_F(TaskDetailsWindowTest, HoldingAPersonShowsTheirCardAndTheCreatorBadgeTellsTheRelation) {
    file.exec(QStringLiteral("UPDATE Tasks SET performerEmail = 'jan@x.ru' WHERE uid = 'MINE'"));
    TaskDetailsWindow *w = open("MINE");
    QWidget *performer = w->propertiesColumn()->field(TaskCreationProperty::assignee);
    ASSERT_TRUE(performer);
    EXPECT_TRUE(performer->findChild<QWidget *>(QStringLiteral("PerformerAvatar")));
    // The history is measured before the press, because the card is an overlay and must leave no
    // route behind, neither while it is shown nor after the release.
    const size_t before = window.navigator->history().size();
    const QPoint at = performer->rect().center();
    // Pressed without a release. The card comes only after the button has been held for a while,
    // so it is waited for with the button still down.
    QTest::mousePress(performer, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([] { return kit::CustomOverlayController::instance().current() != nullptr; }));
    auto *card = kit::CustomOverlayController::instance().current()->findChild<QWidget *>(
            QStringLiteral("PerformerPreview"));
    ASSERT_TRUE(card);
    QStringList texts;
    for (auto *l : card->findChildren<QLabel *>()) texts << l->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("jan@x.ru"))) << texts.join(u'|').toStdString();
    QTest::mouseRelease(performer, Qt::LeftButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(kit::CustomOverlayController::instance().current(), nullptr);
    EXPECT_EQ(window.navigator->history().size(), before) << "the release after the card opens no picker";
    // A short click still opens the picker.
    QTest::mouseClick(performer, Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitUntil([&] { return window.navigator->history().size() == before + 1; }));
    window.navigator->pop();
    settle();

    for (auto [uid, red] : {std::pair{"GIVEN", true}, std::pair{"BOSS", false}}) {
        TaskDetailsWindow *o = open(uid);
        ASSERT_TRUE(o && o->propertiesColumn()->creatorBlock()) << uid;
        QWidget *chip = o->propertiesColumn()->creatorBlock()->findChild<QWidget *>(QStringLiteral("CreatorChip"));
        ASSERT_TRUE(chip) << uid;
        // The two checks together want exactly one badge on the chip: the red one for GIVEN, the
        // plain one for BOSS.
        EXPECT_EQ(chip->findChild<QWidget *>(QStringLiteral("CreatorBadgeRed")) != nullptr, red) << uid;
        EXPECT_EQ(chip->findChild<QWidget *>(QStringLiteral("CreatorBadge")) != nullptr, !red) << uid;
    }
}

// "Reassign" hands the given task on as a sub-task for the colleague: only the window that
// asked closes, and the new sub-task opens in its place.
TEST_F(TaskDetailsWindowTest, ReassigningClosesOnlyTheAskingWindowAndOpensTheNewSubTask) {
    locator().registerSingleton<AddTaskBloc>(borrowed<AddTaskBloc>(*bloc));
    auto sources = std::make_shared<pickers::TaskPropertySources>();
    // Gives Jan and the user himself as the members to choose from. The coroutine captures
    // nothing, so it does not depend on the lifetime of the lambda.
    sources->members = []() -> QCoro::Task<QList<Persons>> {
        co_return QList<Persons>{Persons{QStringLiteral("JAN"), QStringLiteral("Jan"), kJan, {}, {}, {}, false, 0},
                                 Persons{QStringLiteral("ME"), QStringLiteral("Me"), kMe, {}, {}, {}, false, 0}};
    };
    locator().registerSingleton<pickers::TaskPropertySources>(sources);
    // The window that will ask is opened first and lies below the other one. Closing simply the
    // topmost window would therefore take the wrong one, which the checks at the end would show.
    TaskDetailsWindow *given = open("GIVEN");
    TaskDetailsWindow *mine = open("MINE"); // a second window, stacked, that asked for nothing
    ASSERT_TRUE(given && mine && given != mine);
    auto job = given->propertiesColumn()->chooseOffer(TaskCreationProperty::assignee);
    async::detach(std::move(job), QStringLiteral("test"));
    QTreeWidget *tree = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tree = window.findChild<QTreeWidget *>(QStringLiteral("PickerList"))); }));
    // Two members were supplied and one row is left: Jan.
    EXPECT_EQ(tree->topLevelItemCount(), 1) << "the user is not offered to himself";
    const auto items = tree->findItems(QStringLiteral("Jan"), Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(items.isEmpty());
    // visualItemRect answers in the coordinates of the tree's viewport, so the click has to go to
    // the viewport and not to the tree.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(items.first()).center());
    // The new window is recognised by its task's parent. The task is tested for null first, as a
    // window may be open before it has one.
    ASSERT_TRUE(waitUntil([&] {
        for (auto *w : windows())
            if (w->holder().task() && w->holder().task()->parentUid == QStringLiteral("GIVEN")) return true;
        return false;
    }));
    settle();
    QStringList open;
    for (auto *w : windows()) open << w->holder().task()->uid;
    // Two windows again: the asking one was replaced, not joined, by the one of the new sub-task.
    EXPECT_EQ(open.size(), 2) << open.join(u',').toStdString();
    EXPECT_TRUE(open.contains(QStringLiteral("MINE"))) << "the other window stays";
    EXPECT_FALSE(open.contains(QStringLiteral("GIVEN")));
    EXPECT_EQ(column("GIVEN", "performerEmail"), kMe) << "the given task itself is unchanged";
    EXPECT_EQ(file.scalar(QStringLiteral("SELECT COUNT(*) FROM Tasks WHERE parentUid = 'GIVEN' AND performerEmail = "
                                         "'jan@x.ru' AND customerEmail = 'me@x.ru'")),
              1);
}

// A free function instead of a coroutine lambda, and the list is taken by value: it moves into the
// coroutine's frame and stays valid whenever the result is awaited.
QCoro::Task<QList<TagElement>> readyTags(QList<TagElement> tags) { co_return tags; }

// The tags row follows the tag tree; a tag that arrives by a sync and is not in the tree read
// before makes the column read the tree again, so the new tag takes its place in the order.
TEST_F(TaskDetailsWindowTest, ATagArrivingBySyncTakesItsPlaceInTheTagOrder) {
    file.exec(QStringLiteral("INSERT INTO Tags (uid, name, backColor) VALUES ('G1', 'work', '#7E57C2'), "
                             "('G2', 'home', ''), ('G3', 'alpha', '#FFF59D')"));
    file.exec(QStringLiteral("UPDATE Tasks SET tagUidsStr = 'G2..G1' WHERE uid = 'MINE'"));
    // Shared between the test and the source, so that the tree can be changed after the window has
    // opened. Each call copies the list as it is at that moment, so a column that read it once
    // still has the old order.
    auto tree = std::make_shared<QList<TagElement>>(
            QList<TagElement>{{.uid = QStringLiteral("G1"), .name = QStringLiteral("work")},
                              {.uid = QStringLiteral("G2"), .name = QStringLiteral("home")}});
    auto sources = std::make_shared<pickers::TaskPropertySources>();
    sources->tags = [tree]() { return readyTags(*tree); };
    locator().registerSingleton<pickers::TaskPropertySources>(sources);
    TaskDetailsWindow *w = open("MINE");
    // Chips of an earlier drawing may still wait for deletion and would be found together with the
    // new ones, so the deferred deletions are carried out before the texts are collected.
    auto chips = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        if (auto *field = w->propertiesColumn()->findChild<QWidget *>(QStringLiteral("TaskField_tags")))
            for (auto *c : field->findChildren<QWidget *>(QStringLiteral("TagChip")))
                out << c->findChild<QLabel *>()->text();
        return out.join(u',');
    };
    // The task names home before work, the tree has work first, and the row follows the tree.
    EXPECT_TRUE(waitUntil([&] { return chips() == QStringLiteral("work,home"); })) << chips().toStdString();
    // Only the source changes here; the column learns nothing of it. The event below brings a tag
    // whose uid is missing from the order it read, and that has to start the second reading.
    tree->prepend(TagElement{.uid = QStringLiteral("G3"), .name = QStringLiteral("alpha")});
    file.exec(QStringLiteral("UPDATE Tasks SET tagUidsStr = 'G2..G1..G3' WHERE uid = 'MINE'"));
    w->holder().add(UpdateTaskAfterSyncEvent{QStringLiteral("MINE"), true});
    EXPECT_TRUE(waitUntil([&] { return chips() == QStringLiteral("alpha,work,home"); }))
            << chips().toStdString() << [&] {
                   std::string out;
                   for (const auto &t : w->holder().task()->tags)
                       out += (t.tagUid + u'=' + t.tagName + u' ').toStdString();
                   return out;
               }();
}

// A picker that reads its list first opens once the list is there, also when the task was
// refreshed meanwhile and the offer it was asked from has been drawn again (and deleted).
TEST_F(TaskDetailsWindowTest, APickerOpensAfterItsReadWhenTheOfferWasRebuiltMeanwhile) {
    // Holds the reading back until the test completes it, so the refresh of the task falls surely
    // between the request and the answer.
    Completer<bool> read;
    auto sources = std::make_shared<pickers::TaskPropertySources>();
    // This coroutine uses its capture after it has been suspended, which works because the lambda
    // is kept in the sources and they stay alive for the test. The captured completer is a copy
    // that shares its state with the one completed below.
    sources->tags = [read]() -> QCoro::Task<QList<TagElement>> {
        co_await read;
        co_return QList<TagElement>{};
    };
    locator().registerSingleton<pickers::TaskPropertySources>(sources);
    TaskDetailsWindow *w = open("MINE");
    QPointer<QWidget> offer = w->propertiesColumn()->offer(TaskCreationProperty::tags);
    ASSERT_TRUE(offer);
    async::detach(w->propertiesColumn()->chooseOffer(TaskCreationProperty::tags), QStringLiteral("test"));
    w->holder().add(UpdateTaskAfterSyncEvent{QStringLiteral("MINE"), true});
    // The QPointer turns null when the offer is really deleted, which needs the deferred deletions
    // to be sent. Only then is the case reached in which the picker has lost the widget it was
    // asked from.
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !offer;
    }));
    const size_t before = window.navigator->history().size();
    // Lets the reading end with an empty list. The picker must open all the same and take its
    // place from the offer drawn anew, not from the deleted one.
    read.complete(true);
    ASSERT_TRUE(waitUntil([&] { return window.navigator->history().size() == before + 1; }));
    EXPECT_TRUE(window.navigator->top()->isPopup());
    window.navigator->pop();
    settle();
}

} // namespace task_details_window_test
