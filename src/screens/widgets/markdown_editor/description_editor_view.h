#pragma once

// The rich editor of a description: draws the controller's document through a QTextDocument
// mirror (kept in step change by change) and turns keys, clicks and input-method text into the
// controller's edits. Its height follows the text, so it sits inside the owner's scrolling
// content; the caret is kept 52 pixels clear of the bottom (the floating toolbar).

#include "screens/widgets/markdown_editor/description_editor_controller.h"

#include <QHash>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <vector>

class QScrollArea;

namespace vel {

class DescriptionEditorView : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionEditorView(DescriptionEditorController *controller, QWidget *parent = nullptr);
    ~DescriptionEditorView() override;

    DescriptionEditorController *controller() const { return _controller; }
    QTextDocument *mirror() {
        ensureMirror(width());
        return &_mirror;
    }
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
    // A long text is laid out from the top down, the part not yet shown on idle; until then the
    // view's height counts the rest at the average line height.
    bool isLaidOut() const;

    // The entries of the context menu for the current selection, in order: cut and copy only over
    // a copyable selection, paste while the clipboard holds text, select all only when the text
    // holds more than its final line break.
    enum class MenuCommand { cut, copy, paste, selectAll };
    std::vector<MenuCommand> contextMenuCommands() const;
    void runMenuCommand(MenuCommand command);
    // Shows the context menu at a point of this widget and runs the chosen entry.
    QCoro::Task<> showContextMenu(QPoint at);

Q_SIGNALS:
    void focusChanged(bool focused);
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
    void ensureMirror(int width) const;
    void rebuildMirror();
    void applyChange(const delta::Delta &before, const delta::Delta &change);
    void refreshBlocks(qint64 from, qint64 to);
    QTextBlock firstBlockBelow(qreal y) const;
    int laidOutBlockCount() const;
    void layOutSlice();
    qreal textHeight() const;
    QTextCharFormat charFormat(const delta::Attributes &attributes, const delta::Attributes &line) const;
    QTextBlockFormat blockFormat(const delta::Attributes &line, bool rightToLeft) const;
    void revealCaret();
    bool handleShortcut(QKeyEvent *event);
    void moveCaret(int operation, bool extend, int count = 1);
    void deleteBackward();
    void deleteForward();
    void copySelection(bool cut);
    void paste();
    QPointF documentOrigin() const { return QPointF(_padding, _padding); }

    DescriptionEditorController *_controller;
    QTextDocument _mirror;
    QFont _font;
    mutable QHash<QString, QTextCharFormat> _formats;
    int _padding = 4;
    int _bottomInset = 52;
    QString _preedit;
    bool _selecting = false;
    bool _built = false;
    int _revealTries = 0; // reveals put off until the owner knows the view's new height
    QTimer _idleLayout;
};

} // namespace vel
