#pragma once

// Accessible nodes for what a widget paints itself: task rows, day cells, task bars, cards. A
// painted widget implements PaintedNodeSource; the factory installed with the first source gives
// the widget an interface whose children are the source's nodes (followed by the widget's real
// child widgets), each with its name, role, states, place and actions. A node is known by a key
// that stays the same while the thing it names is shown (a task's uid, a date), so a screen
// reader that holds a node keeps it over relayouts; a node whose key the source no longer knows
// is invalid. An action on a node does what a click on it does.

#include <QAccessible>
#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace vel::a11y {

class PaintedWidgetAccessible;

struct PaintedNode {
    QString name;
    QString description;
    QString value;
    QAccessible::Role role = QAccessible::ListItem;
    QAccessible::State state; // focusable, selected, checked, expanded, ... (offscreen is worked out)
    QRect rect;               // in the coordinates of the source's surface
    QStringList actions;      // QAccessibleActionInterface names (pressAction(), toggleAction(), ...)
};

class PaintedNodeSource {
public:
    PaintedNodeSource();
    virtual ~PaintedNodeSource();
    PaintedNodeSource(const PaintedNodeSource &) = delete;
    PaintedNodeSource &operator=(const PaintedNodeSource &) = delete;

    // The children of a node (of the widget itself for an empty key), by index.
    virtual int nodeCount(const QString &parent) const = 0;
    virtual QString nodeKey(const QString &parent, int index) const = 0;
    // The index of a child among its parent's children, -1 when it is not one (a scan by default).
    virtual int nodeIndex(const QString &parent, const QString &key) const;
    // The parent of a node: the widget (empty) by default.
    virtual QString nodeParent(const QString &) const { return {}; }
    // What a node shows now; none once the key names nothing shown.
    virtual std::optional<PaintedNode> node(const QString &key) const = 0;
    // Runs an action of a node as its click runs it.
    virtual void nodeAction(const QString &key, const QString &action) = 0;
    // The node that has the keyboard's attention inside the widget, if any.
    virtual QString focusedNode() const { return {}; }
    // The widget the node rectangles are in (the widget itself by default, a scroll area's
    // viewport for one).
    virtual QWidget *nodeSurface() const;
    // The widget's own role and name, when they are not those of a plain widget.
    virtual std::optional<QAccessible::Role> widgetRole() const { return std::nullopt; }
    virtual QString widgetName() const { return {}; }
    // The text the widget paints, read through the accessible text interface (none: no text).
    virtual std::optional<QString> widgetText() const { return std::nullopt; }
    // Actions of the widget itself (besides focusing it), and running one as its click does.
    virtual QStringList widgetActions() const { return {}; }
    virtual void widgetAction(const QString &) {}
    // The caret's offset in that text.
    virtual int widgetCaret() const { return 0; }

    // The widget this source is. Called by the widget's constructor when it is complete:
    // an interface made for it while it was being built (a plain one) is replaced.
    void attachAccessibility(QWidget *self);

    // What a screen reader is told. The nodes changed as a whole (rows rebuilt, another month):
    // nodes that name nothing now are let go.
    void nodesChanged();
    // A node's states (the ones given) or its name changed.
    void nodeStateChanged(const QString &key, QAccessible::State changed);
    void nodeNameChanged(const QString &key);
    // The same states of every node a screen reader has asked for (a selection changed).
    void everyNodeStateChanged(QAccessible::State changed);
    // The keyboard's attention moved to a node.
    void nodeFocused(const QString &key);
    // The widget's text changed (widgetText).
    void widgetTextChanged();
    void widgetCaretMoved();

    // The interface of a node, made on first use; null while the widget has none or the key
    // names nothing.
    QAccessibleInterface *nodeInterface(const QString &key) const;

private:
    friend class PaintedWidgetAccessible;
    QWidget *_self = nullptr;
    PaintedWidgetAccessible *_accessible = nullptr;
};

// Short texts the nodes share.
// A day as a screen reader reads it ("Tuesday, 5 March 2024"), in the interface language.
QString spokenDate(const QDate &date);

} // namespace vel::a11y
