/*
 * Lets assistive tools read things a widget paints itself, by answering for each as if it were a
 * child object. The first source made installs a factory, through which Qt gets a widget-level
 * interface; that one creates node interfaces on demand and keeps their ids by key. Nodes hold no
 * copied data: each question goes through the owner to the source. Owner and source point at each
 * other, and whichever is destroyed first clears the other's pointer. A source changes its own
 * data first and then calls the notifying methods, because listeners read the new values back.
 */
#include "screens/widgets/accessibility/painted_nodes.h"

#include "screens/widgets/kit/kit_style.h"

#include <QAccessibleWidget>
#include <QDate>
#include <QLocale>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace vel::a11y {

class PaintedNodeAccessible;

// The widget's interface: the source's nodes, then the widget's own children; the text it
// paints, read only (its caret where the source says), when it has one.
class PaintedWidgetAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    PaintedWidgetAccessible(QWidget *widget, PaintedNodeSource *source)
        : QAccessibleWidget(widget, source->widgetRole().value_or(QAccessible::Client)), _source(source) {
        source->_accessible = this;
    }
    ~PaintedWidgetAccessible() override {
        if (_source) _source->_accessible = nullptr;
        // The nodes hold a bare pointer to this owner, so they must go before it does; deleting by
        // id also takes them out of Qt's registry.
        for (QAccessible::Id id : std::as_const(_ids)) QAccessible::deleteAccessibleInterface(id);
    }

    // The factory: an interface for every widget that is a source.
    static QAccessibleInterface *create(const QString &className, QObject *object);

    PaintedNodeSource *source() const { return _source; }
    QWidget *shownWidget() const { return widget(); }
    // After this the widget and its nodes report themselves invalid instead of calling a source
    // that is gone.
    void release() { _source = nullptr; }

    bool isValid() const override { return _source && QAccessibleWidget::isValid(); }
    QAccessible::Role role() const override {
        if (_source)
            if (auto r = _source->widgetRole()) return *r;
        return QAccessibleWidget::role();
    }
    QString text(QAccessible::Text t) const override {
        // A name set on the widget itself wins over the source's.
        if (t == QAccessible::Name && _source && widget()->accessibleName().isEmpty()) {
            const QString name = _source->widgetName();
            if (!name.isEmpty()) return name;
        }
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override {
        // Offered only while the source has a text, even an empty one. The cast matters because
        // the result leaves as a void pointer and must point at the text interface's own part of
        // the object.
        if (t == QAccessible::TextInterface && _source && _source->widgetText())
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString shownText() const {
        if (!_source) return {};
        return _source->widgetText().value_or(QString());
    }
    // ---- QAccessibleTextInterface: the painted text, read only ----
    void selection(int, int *start, int *end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return _source ? _source->widgetCaret() : 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override {
        const QString all = shownText();
        // A negative end means the end of the text, and values out of range are pulled in rather
        // than refused. With the five letters of Hello, (1, -1) gives ello, (3, 99) gives lo, and
        // (4, 2) gives nothing because end is raised to start.
        start = std::clamp(start, 0, int(all.size()));
        end = end < 0 ? int(all.size()) : std::clamp(end, start, int(all.size()));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return int(shownText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int *start, int *end) const override {
        *start = *end = offset;
        return {};
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (_source && widget()->isEnabled())
            for (const QString &a : _source->widgetActions())
                if (!names.contains(a)) names << a;
        return names;
    }
    void doAction(const QString &name) override {
        // The source comes first, so while the widget is enabled it handles an action name that
        // the base knows too.
        if (_source && widget()->isEnabled() && _source->widgetActions().contains(name)) _source->widgetAction(name);
        else QAccessibleWidget::doAction(name);
    }

    int childCount() const override { return nodeCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override {
        // Painted nodes take the first indexes and child widgets follow. With 3 nodes, index 2 is
        // the last node and index 3 becomes the base's child 0; indexOfChild adds the same shift
        // back.
        const int nodes = nodeCount();
        if (index < 0) return nullptr;
        if (index < nodes) return nodeInterface(_source->nodeKey({}, index));
        return QAccessibleWidget::child(index - nodes);
    }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override {
        if (_source) {
            const QString key = _source->focusedNode();
            if (!key.isEmpty())
                if (auto *iface = nodeInterface(key)) return iface;
        }
        return QAccessibleWidget::focusChild();
    }

    int nodeCount() const { return _source ? _source->nodeCount({}) : 0; }
    QAccessibleInterface *nodeInterface(const QString &key) const;
    // Looks up without creating, so notifications don't build interfaces for nodes nobody has
    // asked about.
    QAccessibleInterface *existingNode(const QString &key) const {
        const auto it = _ids.constFind(key);
        return it == _ids.cend() ? nullptr : QAccessible::accessibleInterface(*it);
    }
    QStringList nodeKeys() const { return _ids.keys(); }
    // Lets go of the nodes whose keys name nothing now.
    void prune() {
        // A vanished node's interface is destroyed here, so a pointer to it must not be kept
        // across this call. Once the source is released, every node counts as vanished. The loop
        // goes on from erase's result because erasing ends the old iterator.
        for (auto it = _ids.begin(); it != _ids.end();) {
            if (_source && _source->node(it.key())) {
                ++it;
                continue;
            }
            QAccessible::deleteAccessibleInterface(*it);
            it = _ids.erase(it);
        }
    }

private:
    PaintedNodeSource *_source;
    mutable QHash<QString, QAccessible::Id> _ids;
};

// One painted node: its texts, role, states and place come from the source each time they are
// asked for; its actions go back to it.
class PaintedNodeAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PaintedNodeAccessible(const PaintedWidgetAccessible *owner, QString key) : _owner(owner), _key(std::move(key)) {}

    const QString &key() const { return _key; }
    const PaintedWidgetAccessible *owner() const { return _owner; }

    std::optional<PaintedNode> current() const {
        PaintedNodeSource *s = _owner->source();
        return s ? s->node(_key) : std::nullopt;
    }
    QWidget *surface() const {
        PaintedNodeSource *s = _owner->source();
        return s ? s->nodeSurface() : nullptr;
    }

    bool isValid() const override { return _owner->isValid() && current().has_value(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override {
        QWidget *w = _owner->shownWidget();
        return w && w->window() ? w->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *parent() const override {
        PaintedNodeSource *s = _owner->source();
        if (!s) return nullptr;
        // An empty parent key marks a top-level node, whose parent is the widget's interface; the
        // const is cast away because Qt's signature wants a mutable pointer.
        const QString parent = s->nodeParent(_key);
        if (parent.isEmpty()) return const_cast<PaintedWidgetAccessible *>(_owner);
        return _owner->nodeInterface(parent);
    }
    int childCount() const override {
        PaintedNodeSource *s = _owner->source();
        return s ? s->nodeCount(_key) : 0;
    }
    QAccessibleInterface *child(int index) const override {
        PaintedNodeSource *s = _owner->source();
        if (!s || index < 0 || index >= s->nodeCount(_key)) return nullptr;
        return _owner->nodeInterface(s->nodeKey(_key, index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override {
        auto *node = dynamic_cast<const PaintedNodeAccessible *>(child);
        PaintedNodeSource *s = _owner->source();
        if (!node || node->_owner != _owner || !s) return -1;
        return s->nodeIndex(_key, node->_key);
    }
    QAccessibleInterface *childAt(int x, int y) const override {
        for (int i = 0, n = childCount(); i < n; ++i) {
            QAccessibleInterface *c = child(i);
            if (c && c->rect().contains(x, y)) return c;
        }
        return nullptr;
    }
    QString text(QAccessible::Text t) const override {
        const auto n = current();
        if (!n) return {};
        switch (t) {
        case QAccessible::Name: return n->name;
        case QAccessible::Description: return n->description;
        case QAccessible::Value: return n->value;
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override {
        const auto n = current();
        QWidget *w = surface();
        if (!n || !w || n->rect.isEmpty()) return {};
        // Node rectangles are in the surface's coordinates and Qt wants screen ones: with the
        // surface at (100, 50), a node at (10, 20) sized 30 by 40 is reported at (110, 70) with
        // the same size.
        return QRect(w->mapToGlobal(n->rect.topLeft()), n->rect.size());
    }
    QAccessible::Role role() const override {
        const auto n = current();
        return n ? n->role : QAccessible::NoRole;
    }
    QAccessible::State state() const override {
        QAccessible::State st;
        const auto n = current();
        if (!n) {
            st.invalid = true;
            return st;
        }
        // Starts from the source's flags; the checks below only add to them, so a node the source
        // marks disabled stays so in an enabled widget.
        st = n->state;
        QWidget *w = surface();
        if (!w || !w->isVisible()) st.invisible = true;
        // Offscreen means wholly outside the surface: if that is 100 high, a node starting at 90
        // still counts as on screen and one starting at 120 does not.
        if (!w || n->rect.isEmpty() || !w->rect().intersects(n->rect)) st.offscreen = true;
        if (!_owner->shownWidget()->isEnabled()) st.disabled = true;
        if (PaintedNodeSource *s = _owner->source(); s && w && w->hasFocus() && s->focusedNode() == _key)
            st.focused = true;
        return st;
    }
    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        const auto n = current();
        if (!n || n->state.disabled || !_owner->shownWidget()->isEnabled()) return {};
        return n->actions;
    }
    void doAction(const QString &name) override {
        PaintedNodeSource *s = _owner->source();
        // actionNames is the gate: it is empty for a vanished or disabled node and in a disabled
        // widget, so an action asked for too late is dropped.
        if (s && actionNames().contains(name)) s->nodeAction(_key, name);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const PaintedWidgetAccessible *_owner;
    QString _key;
};

// One interface per key is kept, so repeated questions about a node get the same object and id.
// Registration hands the object to Qt, so it has to be removed by id, as prune and the destructor
// do. An unknown key registers nothing.
QAccessibleInterface *PaintedWidgetAccessible::nodeInterface(const QString &key) const {
    if (!_source || key.isEmpty()) return nullptr;
    if (auto *iface = existingNode(key)) return iface;
    if (!_source->node(key)) return nullptr;
    auto *iface = new PaintedNodeAccessible(this, key);
    _ids.insert(key, QAccessible::registerAccessibleInterface(iface));
    return iface;
}

int PaintedWidgetAccessible::indexOfChild(const QAccessibleInterface *child) const {
    if (auto *node = dynamic_cast<const PaintedNodeAccessible *>(child)) {
        // A nested node is not a direct child of the widget, so it gets -1 here and an index only
        // from its parent node.
        if (node->owner() != this || !_source || !_source->nodeParent(node->key()).isEmpty()) return -1;
        return _source->nodeIndex({}, node->key());
    }
    const int index = QAccessibleWidget::indexOfChild(child);
    return index < 0 ? -1 : index + nodeCount();
}

QAccessibleInterface *PaintedWidgetAccessible::childAt(int x, int y) const {
    if (_source) {
        QWidget *surface = _source->nodeSurface();
        const QPoint local = surface ? surface->mapFromGlobal(QPoint(x, y)) : QPoint();
        // Nodes are tried before child widgets, and where top-level nodes overlap, the first in
        // the source's order wins.
        for (int i = 0, n = nodeCount(); surface && i < n; ++i) {
            const QString key = _source->nodeKey({}, i);
            const auto node = _source->node(key);
            if (node && node->rect.contains(local)) {
                QAccessibleInterface *iface = nodeInterface(key);
                // The deepest node under the point.
                while (iface) {
                    QAccessibleInterface *inner = iface->childAt(x, y);
                    if (!inner) break;
                    iface = inner;
                }
                return iface;
            }
        }
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface *PaintedWidgetAccessible::create(const QString &, QObject *object) {
    auto *widget = qobject_cast<QWidget *>(object);
    auto *source = dynamic_cast<PaintedNodeSource *>(object);
    // Null tells Qt that this factory has no interface for the object, so that it can look
    // elsewhere.
    if (!widget || !source) return nullptr;
    source->_self = widget;
    return new PaintedWidgetAccessible(widget, source);
}

PaintedNodeSource::PaintedNodeSource() {
    // The function-local static installs the factory once, with the first source made, however
    // many follow.
    static const bool installed = [] {
        QAccessible::installFactory(&PaintedWidgetAccessible::create);
        return true;
    }();
    Q_UNUSED(installed);
}

PaintedNodeSource::~PaintedNodeSource() {
    if (_accessible) _accessible->release();
}

int PaintedNodeSource::nodeIndex(const QString &parent, const QString &key) const {
    for (int i = 0, n = nodeCount(parent); i < n; ++i)
        if (nodeKey(parent, i) == key) return i;
    return -1;
}

QWidget *PaintedNodeSource::nodeSurface() const { return _self; }

void PaintedNodeSource::attachAccessibility(QWidget *self) {
    _self = self;
    // The query below may itself create this source's interface through the factory, so the cast
    // there is what keeps that one from being deleted as a plain one.
    if (!QAccessible::isActive() || _accessible) return;
    // An interface asked for while the widget was being built is a plain one: it goes, and the
    // next question makes this source's.
    if (QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(self);
        iface && !dynamic_cast<PaintedWidgetAccessible *>(iface))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

QAccessibleInterface *PaintedNodeSource::nodeInterface(const QString &key) const {
    // The query is made for its side effect: the factory builds the widget's interface, whose
    // constructor sets _accessible.
    if (!_accessible && _self) QAccessible::queryAccessibleInterface(_self);
    return _accessible ? _accessible->nodeInterface(key) : nullptr;
}

void PaintedNodeSource::nodesChanged() {
    if (!_accessible) return;
    // Pruning comes before the event, because a listener may walk the children while handling it,
    // and it runs even when accessibility is inactive.
    _accessible->prune();
    if (!QAccessible::isActive() || !_self) return;
    QAccessibleEvent event(_self, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

// The changed argument marks the flags that have flipped, not their new values; those are read
// through state(), so the source must already hold them.
void PaintedNodeSource::nodeStateChanged(const QString &key, QAccessible::State changed) {
    if (!_accessible || !QAccessible::isActive()) return;
    if (QAccessibleInterface *iface = _accessible->existingNode(key)) {
        QAccessibleStateChangeEvent event(iface, changed);
        QAccessible::updateAccessibility(&event);
    }
}

void PaintedNodeSource::everyNodeStateChanged(QAccessible::State changed) {
    if (!_accessible || !QAccessible::isActive()) return;
    // The keys are a copy and each is looked up again, so a handler that changes the set of nodes
    // doesn't upset the loop.
    for (const QString &key : _accessible->nodeKeys()) nodeStateChanged(key, changed);
}

void PaintedNodeSource::nodeNameChanged(const QString &key) {
    if (!_accessible || !QAccessible::isActive()) return;
    if (QAccessibleInterface *iface = _accessible->existingNode(key)) {
        QAccessibleEvent event(iface, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void PaintedNodeSource::widgetTextChanged() {
    if (!_accessible || !QAccessible::isActive() || !_self) return;
    // The earlier text is not kept here, so the event gives an empty old text and the whole new
    // one from position 0.
    QAccessibleTextUpdateEvent event(_self, 0, QString(), widgetText().value_or(QString()));
    QAccessible::updateAccessibility(&event);
}

void PaintedNodeSource::widgetCaretMoved() {
    if (!_accessible || !QAccessible::isActive() || !_self) return;
    QAccessibleTextCursorEvent event(_self, widgetCaret());
    QAccessible::updateAccessibility(&event);
}

// Unlike the other notifications, this one creates the node's interface if needed, so that focus
// is announced even on a node nobody has asked about. Without the widget's own focus nothing is
// sent.
void PaintedNodeSource::nodeFocused(const QString &key) {
    if (!_self || !QAccessible::isActive() || !_self->hasFocus()) return;
    if (QAccessibleInterface *iface = nodeInterface(key)) {
        QAccessibleEvent event(iface, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
}

QString spokenDate(const QDate &date) {
    // The interface language sets the names of day and month, not the system's locale; in English
    // the result reads like Tuesday, 5 March 2024.
    return QLocale(kit::language()).toString(date, QStringLiteral("dddd, d MMMM yyyy"));
}

} // namespace vel::a11y
