// Pictures of the description editor with its toolbar, the link dialog and a checklist with
// ticked and link points, in light and dark, English and Russian:
// <VELORA_SCREENS_DIR or build/screens/kit>/editor_<name>_<theme>_<lang>.png.
#include "core/l10n/app_localizations.h"
#include "core/theme/theme_manager.h"
#include "domain/services/checklist/checklist_codec.h"
#include "screens/support/kit_window.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/markdown_editor/add_link_dialog.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "support/fake_clock.h"
#include "support/render.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace vel;

namespace editor_screens_test {

// Renders editor widgets off a test window and saves them as PNG files. A test passes picture() a
// lambda that fills the page of a fresh window; picture() calls it four times, for light and dark
// in English and Russian, lets queued events run, paints the window into an image and closes any
// popups. The theme provider sits in a process-wide manager, so it is set before a window is built
// and emptied after the last pass. The one check is that the file could be written; pixels are not
// compared.
void picture(const QString &name, const std::function<void(test::KitWindow &)> &show) {
    for (const bool dark : {false, true})
        for (const QString &lang : {QStringLiteral("en"), QStringLiteral("ru")}) {
            // Captured by value, because the manager keeps the function after this statement ends.
            // Theme and language come before the window so that widgets built in it start with
            // both.
            ThemeManager::instance().setSystemDarkProvider([dark] { return dark; });
            ScopedLanguage language(lang);
            test::KitWindow w(QSize(760, 560));
            // A plain child widget does not paint its own background unless asked to; with this on
            // it fills itself with the palette's Window colour set below.
            w.page->setAutoFillBackground(true);
            QPalette pal = w.page->palette();
            pal.setColor(QPalette::Window, ThemeManager::instance().theme().scaffoldBackground);
            w.page->setPalette(pal);
            show(w);
            // Handling one event can post another, for example a layout request after a show, so
            // one round is not enough.
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
            // A plain processEvents() call may leave deleteLater() objects alive. Sending these
            // events by hand, to any receiver, removes replaced widgets before they can be
            // painted.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds uninitialised pixels, so it is cleared before the window is
            // painted over it.
            image.fill(Qt::transparent);
            w.render(&image);
            // With name "description" in the dark Russian pass this gives
            // editor_description_dark_ru.png.
            const QString path = QStringLiteral("%1/editor_%2_%3_%4.png")
                                         .arg(test::kitScreensDir(), name,
                                              dark ? QStringLiteral("dark") : QStringLiteral("light"), lang);
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // Closes dialogs and popovers while the window still exists, stopping at the first
            // route that is not a popup.
            kit::Navigator::rootOf(w.page)->popUntil([](kit::Route *r) { return !r->isPopup(); });
        }
    ThemeManager::instance().setSystemDarkProvider({});
}

// One line per kind of markup, including a three-digit list number and pictures inside text, in a
// link, in bold and alone. EditorDescription selects by offset in the first line, so a change
// there moves its selection.
const QString sample = QStringLiteral("# Launch plan\n"
                                      "Ship the **desktop** build with *notes* and a [link](https://example.com).\n"
                                      "---\n"
                                      "1. Freeze the ==scope==\n"
                                      "2. Test on ++three++ machines\n"
                                      "- [x] Icons drawn\n"
                                      "- [ ] ~~Old~~ New release notes\n"
                                      "- ask the team\n"
                                      "    - and the nested point\n"
                                      "120. A number of three digits\n"
                                      "A ![logo](data:image/png;base64,AAAA) picture, "
                                      "[![](data:image/png;base64,AAAA)](https://example.com) a linked one, "
                                      "**![](data:image/png;base64,AAAA)** a bold one\n"
                                      "![alone](data:image/png;base64,AAAA)\n"
                                      "After a line of a picture alone");

TEST(Screens, EditorDescription) {
    picture(QStringLiteral("description"), [](test::KitWindow &w) {
        auto *l = new QVBoxLayout(w.page);
        // Shared by the viewport and the field, so it has to exist before both.
        auto *active = new DesktopDescriptionEditorNotifier(w.page);
        auto *viewport = new DesktopDescriptionViewport(active, w.page);
        auto *column = new QWidget;
        auto *cl = new QVBoxLayout(column);
        auto *field = new DescriptionEditorField(active, column);
        field->setText(sample);
        cl->addWidget(field);
        viewport->setContent(column);
        l->addWidget(viewport);
        field->openEditor(0);
        // Lets the opened editor come into being before it is asked for.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // Counted in the raw sample, offsets 2 and 8 enclose "Launch" in "# Launch plan". Without
        // an editor the picture is still taken, with no selection.
        if (field->editor()) field->editor()->controller()->updateSelection({2, 8});
    });
}

TEST(Screens, EditorPreview) {
    picture(QStringLiteral("preview"), [](test::KitWindow &w) {
        auto *l = new QVBoxLayout(w.page);
        // No notifier and no openEditor() call, so this shows the field in the state it has before
        // editing.
        auto *field = new DescriptionEditorField(nullptr, w.page);
        field->setText(sample);
        l->addWidget(field);
        // Takes the spare height, so the field stays at the top.
        l->addStretch(1);
    });
}

TEST(Screens, EditorLinkDialog) {
    picture(QStringLiteral("link_dialog"), [](test::KitWindow &w) {
        // Not waited for: the dialog has to stay open until picture() has painted it.
        auto task = showAddLinkDialog(w.page);
        Q_UNUSED(task);
    });
}

TEST(Screens, EditorChecklist) {
    picture(QStringLiteral("checklist"), [](test::KitWindow &w) {
        QList<ChecklistItem> items;
        for (const auto &[checked, text] : std::initializer_list<std::pair<bool, const char *>>{
                     {true, "Draw the toolbar icons"},
                     {true, "Write the link dialog"},
                     {false, "Read https://example.com/guide, then decide"},
                     {false, "Ask for a review"}}) {
            ChecklistItem i;
            i.text = QString::fromUtf8(text);
            i.isChecked = checked;
            items.push_back(i);
        }
        auto *l = new QVBoxLayout(w.page);
        TaskChecklistSection::Setup s;
        // The section takes its points as one encoded string, so the list goes through the codec
        // first.
        s.checklistString = ChecklistCodec::encode(items);
        // A fixed answer, so the picture does not depend on a stored setting.
        s.settings.readShowCompleted = [] { return qint64(1); };
        auto *section = new TaskChecklistSection(s, w.page);
        section->setFixedWidth(520);
        l->addWidget(section);
        l->addStretch(1);
    });
}

} // namespace editor_screens_test
