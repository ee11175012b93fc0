#pragma once

// The rich editor of a description: draws the controller's document through a QTextDocument
// mirror (kept in step change by change) and turns keys, clicks and input-method text into the
// controller's edits. Its height follows the text, so it sits inside the owner's scrolling
// content; the caret is kept 52 pixels clear of the bottom (the floating toolbar).

#include "screens/widgets/markdown_editor/description_editor_controller.h"

#include <QTextCharFormat>
#include <QTextDocument>
#include <QWidget>

class QScrollArea;

namespace vel {

class DescriptionEditorView : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionEditorView(DescriptionEditorController *controller, QWidget *parent = nullptr);
    ~DescriptionEditorView() override;

    DescriptionEditorController *controller() const { return _controller; }
    QTextDocument *mirror() { return &_mirror; }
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

Q_SIGNALS:
    void focusChanged(bool focused);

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

private:
    void rebuildMirror();
    void applyChange(const delta::Delta &before, const delta::Delta &change);
    void refreshBlocks(qint64 from, qint64 to);
    QTextCharFormat charFormat(const delta::Attributes &attributes, const delta::Attributes &line) const;
    QTextBlockFormat blockFormat(const delta::Attributes &line) const;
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
    int _padding = 4;
    int _bottomInset = 52;
    QString _preedit;
    bool _selecting = false;
};

} // namespace vel
