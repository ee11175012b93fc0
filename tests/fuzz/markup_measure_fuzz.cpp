// Hostile markup through what a discussion and a description do with it: a message's height
// estimate, its bubble text and the discussion's preview; a description preview at the widths a
// task window takes; the rich-text document of the markup. Run with -timeout=1 on inputs up to
// 1 MB: any team member can send such a text, so no step may hold the window for long, and every
// height stays bounded.
// fuzz-links: velora_views
#include "core/services/markdown/markdown_rich_text.h"
#include "core/services/markdown/markdown_text_service.h"
#include "fuzz_options.h"
#include "screens/discussion/discussion_preview.h"
#include "screens/discussion/message_widget.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {
// Never destroyed: at exit it would outlive the Qt globals it uses.
QApplication *app = nullptr;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// A laid-out text of n characters at the narrowest width wraps at worst one character a line;
// headings are a few lines high.
bool boundedHeight(int height, qsizetype chars) { return height >= 0 && qint64(height) <= (qint64(chars) + 8) * 200; }
} // namespace

// Font lookup keeps the fonts and fallbacks it loads for the life of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
    static int qtArgc = 1;
    static char name[] = "markup_measure_fuzz";
    static char *qtArgv[] = {name, nullptr};
    app = new QApplication(qtArgc, qtArgv);
    // The offscreen platform's notes on every window would drown the fuzzer's own lines.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // The first layout loads the fonts: that is not any input's doing.
    (void)vel::discussion::MessageText::measure(QStringLiteral("# Warm **up** [x](y)"), 200);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vel;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    // The thread's estimate of a row, at a narrow and a wide bubble.
    const QString shown = discussion::MessageText::shownPart(text);
    check(text.startsWith(shown) && shown.size() <= discussion::MessageText::kShownChars);
    for (const int width : {120, 480})
        check(boundedHeight(discussion::MessageText::measure(text, width), shown.size()));

    // The bubble's text, and one "Show more" on a long one.
    {
        discussion::MessageText bubble(text, size % 2 == 0);
        bubble.setMaxWidth(420);
        check(bubble.isCut() == (shown.size() < text.size()));
        check(boundedHeight(bubble.heightForWidth(300), shown.size()));
        (void)bubble.sizeHint();
        if (bubble.isCut()) {
            bubble.showMore();
            check(boundedHeight(bubble.heightForWidth(300),
                                qsizetype(discussion::MessageText::kShownChars) * discussion::MessageText::kMoreStep));
        }
    }

    // The discussion's preview in a task window, showing the message as the newest.
    {
        MessageElement message;
        message.isFile = false;
        message.uid = QStringLiteral("m1");
        message.parentUid = QStringLiteral("t1");
        message.emailCreator = QStringLiteral("anna@example.org");
        message.msg = text;
        discussion::TaskDiscussionPreview preview(
                QStringLiteral("t1"), true, {},
                [](QString) -> QCoro::Task<std::optional<MessageElement>> { co_return std::nullopt; },
                [](QString) -> QCoro::Task<qint64> { co_return 1; });
        preview.setMessages({message});
        check(preview.shown().has_value());
        (void)preview.sizeHint();
    }

    // A task window's description at the widths of a narrow and a wide pane, painted once.
    {
        DescriptionPreview preview;
        preview.setText(text);
        // A long start is built whole in a later turn.
        for (int turn = 0; turn < 4 && !preview.isWhole(); ++turn)
            QCoreApplication::sendPostedEvents(&preview, QEvent::MetaCall);
        check(preview.isWhole());
        const QString start = DescriptionPreview::shownPart(text);
        check(text.startsWith(start) && start.size() <= DescriptionPreview::kShownChars);
        check(preview.isCut() == (start.size() < text.size()));
        const qsizetype laidOut = start.size() + 64; // the start and its "… Show more" line
        for (const int width : {260, 720, 260}) check(boundedHeight(preview.heightForWidth(width), laidOut));
        preview.resize(480, std::min(preview.heightForWidth(480), 2000));
        QImage canvas(preview.size(), QImage::Format_ARGB32_Premultiplied);
        preview.render(&canvas);
        for (int y : {0, preview.height() / 2, preview.height() - 1}) (void)preview.sourceOffsetAt(QPoint(20, y));
    }

    // The rich-text document of the markup a bubble shows: every rendered unit one position.
    {
        const QList<MarkdownSpan> spans =
                MarkdownTextService::buildTextSpans(shown, MarkdownTheme{}, MarkdownBuildOptions{true, true, true});
        const auto doc = MarkdownRichText::toDocument(spans, QFont(), MarkdownTheme{});
        doc->setTextWidth(360);
        check(boundedHeight(int(doc->documentLayout()->documentSize().height()), shown.size()));
        for (int p : {0, doc->characterCount() / 2, doc->characterCount() - 1}) (void)MarkdownRichText::linkAt(*doc, p);
    }
    return 0;
}
