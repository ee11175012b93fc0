// A user's story against the loopback server: one line of a long description is edited in
// place and a checklist point is added; after the sync the server holds the description with
// only that line changed and the checklist with the new point.

#include "data/sync/sync_service_fixture.h"

#include "core/l10n/app_localizations.h"
#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "domain/services/checklist/checklist_codec.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "support/fake_clock.h"
#include "support/type_text.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

namespace vel::test {
namespace {

QString longDescription() {
    QStringList lines;
    for (int i = 0; i < 200; ++i) {
        switch (i % 8) {
        case 0: lines << QStringLiteral("## Part %1").arg(i); break;
        case 1: lines << QStringLiteral("*   loose bullet %1").arg(i); break;
        case 2: lines << QStringLiteral("%1.  numbered with two blanks").arg(i); break;
        case 3: lines << QStringLiteral("- [x] done item %1").arg(i); break;
        case 4:
            lines << QStringLiteral("See [the docs](https://docs.example.com/p_%1) and **bold** words").arg(i);
            break;
        case 5: lines << QStringLiteral("Escaped \\*stars\\* stay %1").arg(i); break;
        case 6: lines << QStringLiteral("---"); break;
        default: lines << QStringLiteral("Plain line %1 with __under__ and *it*").arg(i); break;
        }
    }
    return lines.join(u'\n');
}

class DescriptionChecklistStory : public SyncStoryTest {};

TEST_F(DescriptionChecklistStory, OneEditedLineAndOneNewPointReachTheServerAndNothingElseChanges) {
    ScopedLanguage english{QStringLiteral("en")};
    const QString uid = QStringLiteral("0B8C7D1E-7777-4A2B-9C3D-000000000001");
    const QString description = longDescription();
    QList<ChecklistItem> points;
    ChecklistItem first;
    first.text = QStringLiteral("Book the room");
    points << first;
    server.edit(kLogin, "tasks",
                serverRecord<TaskResponse>(uid,
                                           {{"Name", "Plan"},
                                            {"Comment", description.toStdString()},
                                            {"CheckList", ChecklistCodec::encode(points).toStdString()},
                                            {"EmailCreator", kLogin},
                                            {"EmailPerformer", kLogin}}));
    ASSERT_EQ(runSync(), std::nullopt);
    TaskPropertiesServiceImpl properties(db);
    const std::optional<TaskElement> task = vel::test::waitFor(properties.getTask(uid, QString::fromStdString(kLogin)));
    ASSERT_TRUE(task.has_value());
    const TaskElement stored = *task;
    ASSERT_EQ(stored.description, description);

    // The task's description and checklist in a plain window.
    FakeTimerSource timers;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    DesktopDescriptionEditorNotifier active;
    auto *field = new DescriptionEditorField(&active, &window);
    field->setText(stored.description);
    field->setOnChanged([&](const QString &text) { vel::test::waitFor(properties.updateTaskName(false, uid, text)); });
    TaskChecklistSection::Setup setup;
    setup.checklistString = stored.checkListString;
    setup.role = TaskAssignmentType::my;
    setup.settings.readShowCompleted = [] { return qint64(1); };
    setup.onSave = [&](const QString &text) { vel::test::waitFor(properties.updateTaskChecklist(text, uid)); };
    setup.timers = &timers;
    auto *checklist = new TaskChecklistSection(setup, &window);
    auto *elsewhere = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(checklist);
    layout->addWidget(elsewhere);
    window.resize(900, 700);
    window.show();
    QApplication::setActiveWindow(&window);
    pump(20);

    // When I put the caret at the end of line 104 and type, then click elsewhere.
    const QStringList lines = description.split(u'\n');
    const int edited = 103;
    qint64 offset = 0;
    for (int i = 0; i <= edited; ++i) offset += lines[i].size() + 1;
    offset -= 1; // the end of the line, before its line break
    field->openEditor(int(offset));
    pump(20);
    ASSERT_TRUE(field->isEditing());
    typeText(field->editor()->view(), QStringLiteral(" done"));
    elsewhere->setFocus(Qt::MouseFocusReason);
    pump(20);
    ASSERT_FALSE(field->isEditing());

    // And I add a checklist point.
    checklist->editor().requestAddNewItem();
    ASSERT_TRUE(vel::test::waitUntil([&] { return checklist->view()->items()->rows().size() == 2; }));
    auto *row = checklist->view()->items()->rows().last();
    // The new point's field takes the focus a turn of the event loop later.
    ASSERT_TRUE(vel::test::waitUntil([&] { return row->input()->hasFocus(); }));
    typeText(row->input(), QStringLiteral("Call the printer"));
    elsewhere->setFocus(Qt::MouseFocusReason);
    pump(20);
    timers.advance(220);

    ASSERT_EQ(runSync(), std::nullopt);

    // Then the server's description differs from the old one in that line only.
    const auto record = server.record(kLogin, "tasks", uid.toStdString());
    ASSERT_TRUE(record);
    const QStringList now = QString::fromStdString((*record)["Comment"].get<std::string>()).split(u'\n');
    ASSERT_EQ(now.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        // The typed words continue the italic run in front of the caret.
        if (i == edited) EXPECT_EQ(now[i], QStringLiteral("Plain line 103 with __under__ and *it done*"));
        else EXPECT_EQ(now[i], lines[i]) << "line " << i;
    }
    // And the checklist holds the new point after the old one.
    const auto items =
            ChecklistCodec::decode(QString::fromStdString((*record)["CheckList"].get<std::string>()), QString());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text, QStringLiteral("Book the room"));
    EXPECT_EQ(items[1].text, QStringLiteral("Call the printer"));
}

} // namespace
} // namespace vel::test
