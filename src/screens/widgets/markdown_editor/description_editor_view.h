#pragma once

// The rich editor of a description: draws the controller's document through a mirror of
// QTextDocuments (kept in step change by change) and turns keys, clicks and input-method text
// into the controller's edits. Its height follows the text, so it sits inside the owner's
// scrolling content; the caret is kept 52 pixels clear of the bottom (the floating toolbar).
//
// The mirror is cut into parts of about a hundred lines each, stacked one below the other: a key
// lays out again only the lines of its own part, and a long text is laid out from the top down,
// one part per pass of the event loop, so a key pressed meanwhile waits for one part at most.

#include "screens/widgets/accessibility/painted_nodes.h"
#include "screens/widgets/markdown_editor/description_editor_controller.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

class QPainter;
class QScrollArea;

namespace vel {

// For a screen reader the view is an editable text whose text interface reads the document (an
// embed as U+FFFC) with the caret.
class DescriptionEditorView : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    explicit DescriptionEditorView(DescriptionEditorController *controller, QWidget *parent = nullptr);
    ~DescriptionEditorView() override;

    DescriptionEditorController *controller() const { return _controller; }
    // The chunk of the mirror that holds the top of the text, laid out.
    QTextDocument *mirror() {
        ensureMirror(width());
        ensureLaidOutThrough(0);
        return docOf(_chunks.front());
    }
    // The lines each part of the mirror holds at most when it is built.
    static constexpr int chunkLines = 96;
    int chunkCount() const { return int(_chunks.size()); }
    // The text of the whole mirror, its parts joined by line breaks (what the view shows).
    QString mirrorText() const;
    // The height of the text as laid out so far, the rest estimated.
    qreal contentHeight() const { return textHeight(); }
    // Space kept below the caret when it is scrolled into view.
    void setScrollBottomInset(int inset) { _bottomInset = inset; }
    void setBaseFont(const QFont &font);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // The document position under a point of this widget.
    qint64 positionAt(const QPoint &point) const;
    // The caret's rectangle in this widget.
    QRect caretRect() const;
    // A long text is laid out from the top down, the chunk not yet shown on idle; until then the
    // view's height counts the rest at the average line height.
    bool isLaidOut() const;
    // A long paste is going into the document on a worker: the view shows the text as it was,
    // and keys, input-method text and clicks wait until it is in.
    bool isPasting() const { return _pasting; }
    // Waits for a long paste going in and replays what was typed meanwhile.
    void finishPaste() { _controller->waitUntilIdle(); }

    // The entries of the context menu for the current selection, in order: cut and copy only over
    // a copyable selection, paste while the clipboard holds text, select all only when the text
    // holds more than its final line break.
    enum class MenuCommand { cut, copy, paste, selectAll };
    std::vector<MenuCommand> contextMenuCommands() const;
    void runMenuCommand(MenuCommand command);
    // Shows the context menu at a point of this widget and runs the chosen entry.
    QCoro::Task<> showContextMenu(QPoint at);

    int nodeCount(const QString &) const override { return 0; }
    QString nodeKey(const QString &, int) const override { return {}; }
    std::optional<a11y::PaintedNode> node(const QString &) const override { return std::nullopt; }
    void nodeAction(const QString &, const QString &) override {}
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::EditableText; }
    // (While a long paste goes in, what the view showed before it.)
    // The text a screen reader reads: the document's, a picture or link of a data URI read as the
    // editor draws it (its text, or the picture sign) instead of an object's mark.
    std::optional<QString> widgetText() const override;
    int widgetCaret() const override;

private:
    // What the editor draws for a data-URI embed, read once for each markup.
    QString embedText(const delta::Op &op) const;
    mutable std::map<QString, QString> _embedTexts;

Q_SIGNALS:
    void focusChanged(bool focused);
    // A long paste is in the document (isPasting turned false).
    void pasteFinished();
    // The context menu is open from the first to the second: the focus it takes is not the end
    // of editing.
    void menuOpened();
    void menuClosed();

protected:
    void paintEvent(QPaintEvent *) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // One part of the mirror: whole lines of the text from `start` on. Its text is written into
    // its document when it is first needed (docOf): until then it is only a span of the text.
    struct Chunk {
        mutable std::unique_ptr<QTextDocument> doc;
        qint64 start = 0;  // the document offset of its first character
        qint64 length = 0; // its characters, the break of its last line included
        int lines = 0;     // its lines
        qreal top = 0;     // its place in the text, exact for the chunks laid out
        bool laidOut = false;
        qreal lastHeight = -1; // its height when it was last laid out, and at which width
        qreal lastWidth = 0;
        qint64 end() const { return start + length; }
    };

    void ensureMirror(int width) const;
    // Lets go of the documents of parts [first, first + count); many go in slices on the loop.
    void releaseDocuments(int first, int count);
    static constexpr std::size_t releasedAtOnce = 8;
    void rebuildMirror();
    std::unique_ptr<QTextDocument> makeChunkDocument() const;
    // Writes lines [from, to) into a new document; their newline offsets count from `base`.
    std::unique_ptr<QTextDocument> writeChunk(const QList<DescriptionExportLine> &lines, qsizetype from, qsizetype to,
                                              qint64 base) const;
    // A part's document, its text written from the content when it is first asked for.
    QTextDocument *docOf(const Chunk &chunk) const;
    // Builds the chunks for the whole lines of [from, to) of the content in place of parts
    // [first, first + count).
    void rebuildChunks(int first, int count, qint64 from, qint64 to);
    void applyChange(const delta::Delta &change);
    void refreshBlocks(Chunk &chunk, qint64 from, qint64 to);
    int chunkAt(qint64 position) const;
    int chunkAtY(qreal y) const;
    qreal chunkHeight(const Chunk &chunk) const;
    void layOutChunk(Chunk &chunk) const;
    // Lays the chunks out from the top through the one given (or through the one at a height).
    void ensureLaidOutThrough(int index) const;
    void ensureLaidOutThroughY(qreal y) const;
    void updateTops() const;
    void setMirrorWidth(qreal width);
    QTextBlock firstBlockBelow(const Chunk &chunk, qreal y) const;
    void layOutSlice();
    qreal textHeight() const;
    QTextCharFormat charFormat(const delta::Attributes &attributes, const delta::Attributes &line) const;
    // The format of a line whose newline is at a document offset (an ordered line's number).
    QTextBlockFormat blockFormat(const delta::Attributes &line, bool rightToLeft, qint64 newline) const;
    void refreshMarkers();
    // Where a list line's marker stands in its part's document (a check box takes its clicks).
    static QRectF markerRect(const QTextBlock &block, const QRectF &blockRect, const QFont &font);
    void revealCaret();
    bool handleShortcut(QKeyEvent *event);
    QRect caretRectAt(qint64 position) const;
    void paintMarkers(QPainter &painter, const Chunk &chunk, const QRectF &clip) const;
    // Where a caret move of QTextCursor's kind takes a position, across parts.
    qint64 movedPosition(qint64 from, int operation) const;
    qint64 lineStartOf(qint64 position) const;
    QString lineTextOf(qint64 position) const;
    void moveCaret(int operation, bool extend, int count = 1);
    void deleteBackward();
    void deleteForward();
    void copySelection(bool cut);
    void paste();
    QPointF documentOrigin() const { return QPointF(_padding, _padding); }

    DescriptionEditorController *_controller;
    mutable std::vector<Chunk> _chunks;
    mutable int _laidOut = 0; // the chunks laid out, from the top
    mutable qreal _reportedHeight = -1;
    qreal _textWidth = 0;
    QFont _font;
    mutable QHash<QString, QTextCharFormat> _formats;
    // The text starts at the view's edge, where the preview's starts.
    int _padding = 0;
    int _bottomInset = 52;
    QString _preedit;
    bool _selecting = false;
    bool _built = false;
    int _revealTries = 0; // reveals put off until the owner knows the view's new height
    QTimer _idleLayout;
    QTimer _geometryLater; // a new height found on idle, told to the owner a little later
    bool _onIdle = false;
    bool _pasting = false;
    QString _pastePlain;
    DescriptionSelection _pasteSelection;
    int _pasteHeight = 24;
    // The events held while a paste goes in, replayed in order once it is in.
    std::vector<std::unique_ptr<QEvent>> _heldWhilePasting;
    void pasteLanded();
    // The caret waits for the layout on idle to reach it before it is scrolled into view.
    bool _revealWhenLaidOut = false;
};

} // namespace vel
