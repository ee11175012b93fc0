#pragma once

// The description block of a task window or a card window, and the desktop inline editor it
// opens.
//
// How to embed (task window, card window):
//   auto *active = new DesktopDescriptionEditorNotifier(window);          // one per window
//   auto *viewport = new DesktopDescriptionViewport(active, window);      // around the scrolling
//   viewport->setContent(column);                                          //   properties column
//   auto *field = new DescriptionEditorField(active, column);             // in the column
//   field->setText(task.description);  field->setEditable(mayEdit);
//   field->setOnChanged([](const QString &markup) { /* store it */ });
//   ... before the discussion opens and when the window closes:  field->finishEditing();
// A new task or card: setText with its text (an open editor is finished first). onChanged is
// called at most once per opening of the editor, only with text that differs from the text the
// editor started from and from the field's current text.

#include "core/services/markdown/markdown_types.h"
#include "screens/widgets/accessibility/painted_nodes.h"
#include "screens/widgets/markdown_editor/description_editor_view.h"
#include "screens/widgets/markdown_editor/markdown_editor_toolbar.h"

#include <QFont>
#include <QFuture>
#include <QHash>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace vel {

class DesktopDescriptionEditor;

// The markup of a long description, written on a worker from its frozen document: `text` (or
// `failed` when neither the markup nor its canonical form could be written, and the stored text
// stays) once `done` has finished; what failed is logged on the loop.
struct DescriptionWriteBack {
    QFuture<void> done;
    QString text;
    bool failed = false;
    QStringList errors;
};

// Which desktop editor of a window is active; the viewport shows its toolbar.
class DesktopDescriptionEditorNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    DesktopDescriptionEditor *value() const { return _value; }
    void setValue(DesktopDescriptionEditor *editor);

Q_SIGNALS:
    void changed();

private:
    QPointer<DesktopDescriptionEditor> _value;
};

// The inline editor: the editor view over its own controller, with a floating toolbar shown by
// the viewport. Editing ends when the focus leaves it (no action pending), on a click outside
// it and its toolbar, on finishEditing, or when it is destroyed; each way submits once.
class DesktopDescriptionEditor : public QWidget {
    Q_OBJECT
public:
    DesktopDescriptionEditor(const QString &markdown, std::optional<qint64> initialCursorOffset,
                             DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent = nullptr);
    // Over a controller built beforehand (off the loop, for a long text); the editor owns it.
    DesktopDescriptionEditor(DescriptionEditorController *controller, DesktopDescriptionEditorNotifier *activeEditor,
                             QWidget *parent = nullptr);
    ~DesktopDescriptionEditor() override;

    DescriptionEditorController *controller() const { return _controller; }
    DescriptionEditorView *view() const { return _view; }
    MarkdownEditorToolbar *floatingToolbar();
    void setOnSubmit(std::function<void(const QString &)> f) { _onSubmit = std::move(f); }
    // A long text is written back on a worker: this gets its write-back instead of onSubmit
    // getting the text (none: it is written on the loop).
    void setOnSubmitLater(std::function<void(std::shared_ptr<DescriptionWriteBack>)> f) {
        _onSubmitLater = std::move(f);
    }
    // Texts from this many characters on are written back on a worker.
    static constexpr qint64 kWriteOffLoopFrom = 20000;
    void setOnFinish(std::function<void()> f) { _onFinish = std::move(f); }
    // Replaces the link dialog (tests). While it asks, the editing goes on.
    void setLinkAsker(DescriptionEditorController::LinkAsker asker);

    void finishEditing();
    QCoro::Task<> handleAction(MarkdownEditAction action);
    bool isSubmitted() const { return _submitted; }
    // The text submitted; empty before. When the export failed twice this is the stored text and
    // saveFailed() is true.
    bool saveFailed() const { return _saveFailed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<std::optional<QString>> askKeepingTheEdit(QPointer<DesktopDescriptionEditor> self,
                                                                 DescriptionEditorController::LinkAsker asker);
    void submit();
    void focusChanged();

    DescriptionEditorController *_controller;
    DescriptionEditorView *_view;
    QPointer<DesktopDescriptionEditorNotifier> _active;
    QPointer<MarkdownEditorToolbar> _toolbar;
    std::function<void(const QString &)> _onSubmit;
    std::function<void(std::shared_ptr<DescriptionWriteBack>)> _onSubmitLater;
    std::function<void()> _onFinish;
    bool _submitted = false;
    bool _saveFailed = false;
    int _pendingActions = 0;
    bool _toolbarPressed = false;
    // A press outside ended the edit: it ends once that press is released, so the control
    // pressed gets its click before the preview takes the editor's place and moves it away.
    bool _finishOnRelease = false;
};

// Wraps a window's scrolling content; while an editor is active its compact toolbar floats 8
// above the bottom edge and the content keeps 52 more pixels below.
class DesktopDescriptionViewport : public QWidget {
    Q_OBJECT
public:
    DesktopDescriptionViewport(DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent = nullptr);
    void setContent(QWidget *content);
    void setContentPadding(QMargins padding);
    QScrollArea *scrollArea() const { return _scroll; }
    MarkdownEditorToolbar *shownToolbar() const { return _shown; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    void refresh();
    QPointer<DesktopDescriptionEditorNotifier> _active;
    QScrollArea *_scroll;
    QWidget *_holder;
    QMargins _padding{20, 16, 20, 8};
    QPointer<MarkdownEditorToolbar> _shown;
    QWidget *_card;
    QWidget *_cardShadow;
};

// The rendered preview of a description: a tap reports the source offset under it.
// For a screen reader the preview is a text named "Description" whose text interface reads what
// it shows; its press opens the editor as a tap does.
// Other texts shown the same way (a task's name) give their own look.
class DescriptionPreview : public QWidget, public a11y::PaintedNodeSource {
    Q_OBJECT
public:
    struct Look {
        // The catalogue key of the grey text shown for an empty text, also the accessible name.
        QString placeholderKey = QStringLiteral("md_description");
        std::optional<QFont> font;    // none: the description's body font
        bool descriptionLines = true; // the description's line boxes, else the font's own
        bool markup = true;           // the light markup's styles; off: links only
        bool checkboxes = true;
    };
    explicit DescriptionPreview(QWidget *parent = nullptr) : DescriptionPreview(Look{}, parent) {}
    DescriptionPreview(Look look, QWidget *parent);

    int nodeCount(const QString &) const override { return 0; }
    QString nodeKey(const QString &, int) const override { return {}; }
    std::optional<a11y::PaintedNode> node(const QString &) const override { return std::nullopt; }
    void nodeAction(const QString &, const QString &) override {}
    std::optional<QAccessible::Role> widgetRole() const override { return QAccessible::StaticText; }
    QString widgetName() const override;
    std::optional<QString> widgetText() const override;
    QStringList widgetActions() const override { return {QAccessibleActionInterface::pressAction()}; }
    void widgetAction(const QString &) override { Q_EMIT tapped(0); }
    // A long description shows its start, up to this many characters or lines, and "Show more"
    // under it (a tap there opens the editor, as a tap on the text does): laying out megabytes
    // of text would hold the window for seconds at every width. What is costly to lay out
    // counts as many characters (layout_budget.h).
    static constexpr qsizetype kShownChars = 10000;
    static constexpr int kShownLines = 400;
    // The start of a description that the preview shows; all of it when it is short.
    static QString shownPart(const QString &markdown);
    // A long start is built in two steps: up to this many characters or lines (more than a
    // screen holds) in the turn the text is set, and the whole start in a later turn, so that a
    // window opening on it, or an edit landing in it, never builds and lays out the whole start
    // at once.
    static constexpr qsizetype kFirstChars = 3000;
    static constexpr int kFirstLines = 60;
    // Whether the whole start is built (false while only its first part is).
    bool isWhole() const { return !_rest; }
    bool isCut() const { return _cut; }
    void setText(const QString &markdown);
    // Whether it shows this text in the look in force already: nothing to build again.
    bool shows(const QString &markdown) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    // The source offset for a point: a tap at most 12 pixels right of a source line's first
    // character puts the caret in front of the line's marker.
    int sourceOffsetAt(const QPoint &point) const;
    // Laid out at the shown width once the preview has one.
    QTextDocument *document() const {
        if (testAttribute(Qt::WA_Resized)) fitWidth(width());
        return _doc.get();
    }

    // The link under a point (what a tap opens), none outside links.
    std::optional<QString> linkTargetAt(const QPoint &point) const;
    // The check box under a point: the source offset of its line and whether it is ticked.
    struct CheckboxHit {
        int sourceOffset = 0;
        bool checked = false;
    };
    std::optional<CheckboxHit> checkboxAt(const QPoint &point) const;
    // Check boxes take their taps (a tap on one does not open the editor).
    void setCheckboxesTappable(bool tappable) { _checkboxesTappable = tappable; }
    // The text selected by a drag (rendered text, without embedded objects); empty without one.
    QString selectedText() const;
    void selectAll();
    void copySelection() const;
    // The context menu of the selection: "Copy" over a selection, "Select all"; the chosen
    // entry runs.
    QCoro::Task<> showContextMenu(QPoint at);

Q_SIGNALS:
    void tapped(int sourceOffset);
    // A tap on a link: its target (a mailto: or tel: address for mail and phone links).
    void linkTapped(const QString &target, int sourceOffset);
    // A tap on a check box: the source offset of its line and the state it asks for.
    void checkboxTapped(int sourceOffset, bool checked);
    // A press held on an empty text (where its paste menu opens), at this global point.
    void emptyLongPressed(QPoint global);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void keyPressEvent(QKeyEvent *) override;
    void contextMenuEvent(QContextMenuEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    // Builds the document of the shown markup (the placeholder's when `empty`).
    void build(const QString &shown, bool empty);
    // Lays the text out for the width unless it already is.
    void fitWidth(int width) const;
    std::optional<MarkdownLink> linkAt(const QPoint &point) const;
    QString _text;
    bool _cut = false;
    // The whole start (with its "Show more"), while only its first part is built; the setting
    // it belongs to, so that a later text drops it.
    std::optional<QString> _rest;
    quint64 _settings = 0;
    // The selection, as rendered positions (anchor, position); equal when none.
    int _selAnchor = 0;
    int _selPosition = 0;
    bool _selecting = false;
    std::unique_ptr<QTextDocument> _doc;
    // The look the document was built in.
    MarkdownTheme _builtTheme;
    QFont _builtFont;
    // Heights already measured for this text, by width: the layout asks again and again while it
    // settles, and each new width lays the whole text out anew (10 000 lines take a while).
    mutable QHash<int, int> _heights;
    MarkdownHitMap _map;
    std::optional<int> _pressOffset;
    std::optional<QString> _pressLink;
    std::optional<QString> _pressCopy; // what a long press on the pressed link copies
    std::optional<CheckboxHit> _pressCheckbox;
    QPoint _pressPos;
    bool _checkboxesTappable = false;
    Look _look;
    QTimer *_hold = nullptr;
};

class DescriptionEditorField : public QWidget {
    Q_OBJECT
public:
    explicit DescriptionEditorField(DesktopDescriptionEditorNotifier *activeEditor, QWidget *parent = nullptr);
    ~DescriptionEditorField() override;

    void setText(const QString &markdown);
    QString text() const { return _text; }
    void setEditable(bool editable);
    bool isEditable() const { return _editable; }
    void setOnChanged(std::function<void(const QString &)> f) { _onChanged = std::move(f); }
    // A tapped link goes here instead of opening the editor (none: the tap edits).
    void setOnLinkTap(std::function<void(const QString &)> f) { _onLinkTap = std::move(f); }
    // A tapped check box of the preview reports its line's source offset and the state it asks
    // for (none: check boxes are drawn and a tap on one edits like any other).
    void setOnCheckboxTap(std::function<void(int sourceOffset, bool checked)> f);
    // Opens the inline editor with the caret at a source offset (the end when none). A long text
    // is read into the editor's document on a worker: the preview stays until it is ready, and
    // keys typed meanwhile go to the editor once it opens.
    void openEditor(std::optional<int> sourceOffset = std::nullopt);
    // Texts from this many characters on are read off the loop.
    static constexpr qsizetype kOpenOffLoopFrom = 20000;
    // Ends an open edit and hands its text over at once, a long text's write-back included (the
    // editing that ends by itself, when the focus leaves it, writes a long text on a worker and
    // hands it over when it is written); nothing without one.
    void finishEditing();
    // As finishEditing, but a long text's write-back is awaited with the loop running: once it
    // ends, the text has been handed over (a window that closes awaits this first). Ends at once
    // when the field goes meanwhile (its destructor hands the text over).
    static QCoro::Task<> finishEditingUnheld(QPointer<DescriptionEditorField> self);
    bool isEditing() const { return _editor != nullptr || _opening; }
    // The editor's document is being read on a worker.
    bool isOpening() const { return _opening; }
    // The text of the last editing is being written back on a worker.
    bool isSaving() const { return bool(_saving); }
    DesktopDescriptionEditor *editor() const { return _editor; }
    DescriptionPreview *preview() const { return _preview; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showPreview();
    void showEditor(DesktopDescriptionEditor *editor);
    void stopOpening();
    static QCoro::Task<> openOffLoop(QPointer<DescriptionEditorField> self, quint64 opening,
                                     std::optional<qint64> sourceOffset);
    // The submitted text of an editing that started from `started`.
    void takeSubmitted(const QString &text, const QString &started);
    void awaitWriteBack(std::shared_ptr<DescriptionWriteBack> job, QString started);
    static QCoro::Task<> landWhenWritten(QPointer<DescriptionEditorField> self,
                                         std::shared_ptr<DescriptionWriteBack> job);
    void landWriteBack();
    QPointer<DesktopDescriptionEditorNotifier> _active;
    // While a long text is read for the editor: the keys typed meanwhile, replayed once it opens.
    bool _opening = false;
    quint64 _openings = 0;
    std::vector<std::unique_ptr<QKeyEvent>> _typedWhileOpening;
    QVBoxLayout *_layout;
    DescriptionPreview *_preview;
    QLabel *_failure;
    QPointer<DesktopDescriptionEditor> _editor;
    QString _text;
    std::optional<QString> _editingText;
    // The write-back of the last editing until it lands, the text that editing started from, and
    // whether a new text was set meanwhile (the write-back is then handed on but not shown).
    std::shared_ptr<DescriptionWriteBack> _saving;
    QString _savingStarted;
    bool _savingSuperseded = false;
    bool _editable = true;
    std::function<void(const QString &)> _onChanged;
    std::function<void(const QString &)> _onLinkTap;
    std::function<void(int, bool)> _onCheckboxTap;
};

} // namespace vel
