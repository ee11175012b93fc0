#include "screens/widgets/kit/accessibility.h"

#include "screens/widgets/accessibility/painted_nodes.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/overlay_host.h"

#include <cmath>

#include <QAbstractButton>
#include <QAction>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusFrame>
#include <QKeyEvent>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace vel::kit::a11y {

namespace {

constexpr const char *kRole = "_vel_a11y_role";
constexpr const char *kSelected = "_vel_a11y_selected";
constexpr const char *kChecked = "_vel_a11y_checked";
constexpr const char *kExpanded = "_vel_a11y_expanded";
constexpr const char *kDisabled = "_vel_a11y_disabled";
constexpr const char *kLive = "_vel_a11y_live";
constexpr const char *kValue = "_vel_a11y_value";
constexpr const char *kMinimum = "_vel_a11y_min";
constexpr const char *kMaximum = "_vel_a11y_max";
constexpr const char *kStep = "_vel_a11y_step";
// The name was given here (from a hint or a tool tip) and follows it; a name a view set stays.
constexpr const char *kAutoName = "_vel_a11y_auto_name";

bool keyboardMode = false;

QHash<const QWidget *, std::function<void(int)>> &steppers() {
    static QHash<const QWidget *, std::function<void(int)>> map;
    return map;
}

void step(QWidget *w, int direction) {
    const auto it = steppers().constFind(w);
    if (it != steppers().constEnd() && *it) (*it)(direction);
}

QString plain(const QString &text) {
    if (!Qt::mightBeRichText(text)) return text;
    return QTextDocumentFragment::fromHtml(text).toPlainText();
}

QString stripMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

bool answersClicks(const QWidget *w) {
    if (w->property("walkerClickable").toBool()) return true;
    const QMetaObject *m = w->metaObject();
    return m->indexOfSignal("clicked()") >= 0 || m->indexOfSignal("tapped()") >= 0 ||
            m->indexOfSignal("clicked(bool)") >= 0;
}

// Widgets whose own Qt interface knows more than ours (text, items, values): left to Qt.
bool leftToQt(const QWidget *w) {
    return qobject_cast<const QAbstractScrollArea *>(w) || qobject_cast<const QLineEdit *>(w) ||
            qobject_cast<const QAbstractSlider *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
            qobject_cast<const QComboBox *>(w) || qobject_cast<const QMenu *>(w) || qobject_cast<const QTabBar *>(w) ||
            qobject_cast<const QFocusFrame *>(w);
}

bool hasOwnProperty(const QWidget *w, const char *name) { return w->property(name).isValid(); }

void sendState(QWidget *w, void (*mark)(QAccessible::State &)) {
    if (!QAccessible::isActive()) return;
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(w, changed);
    QAccessible::updateAccessibility(&event);
}

// A click as the pointer gives it, at the control's centre.
void clickWidget(QWidget *w) {
    if (auto *b = qobject_cast<QAbstractButton *>(w)) {
        b->click();
        return;
    }
    const QPointF local = QRectF(w->rect()).center();
    const QPointF scene = w->window() ? QPointF(w->mapTo(w->window(), local.toPoint())) : local;
    const QPointF global = QPointF(w->mapToGlobal(local.toPoint()));
    QMouseEvent press(QEvent::MouseButtonPress, local, scene, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, scene, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
}

class KitAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit KitAccessible(QWidget *w) : QAccessibleWidget(w) {}

    bool adjustable() const { return hasOwnProperty(widget(), kValue); }
    bool checkable() const {
        auto *b = qobject_cast<QAbstractButton *>(widget());
        return (b && b->isCheckable()) || hasOwnProperty(widget(), kChecked);
    }
    bool checked() const {
        if (hasOwnProperty(widget(), kChecked)) return widget()->property(kChecked).toBool();
        auto *b = qobject_cast<QAbstractButton *>(widget());
        return b && b->isChecked();
    }

    QAccessible::Role role() const override {
        const QWidget *w = widget();
        if (const QVariant r = w->property(kRole); r.isValid()) return QAccessible::Role(r.toInt());
        if (w->property(kLive).toBool()) return QAccessible::StatusBar;
        if (adjustable()) return QAccessible::Slider;
        if (qobject_cast<const QRadioButton *>(w)) return QAccessible::RadioButton;
        if (qobject_cast<const QCheckBox *>(w)) return QAccessible::CheckBox;
        if (auto *t = qobject_cast<const QToolButton *>(w);
            t && t->menu() && t->popupMode() == QToolButton::InstantPopup)
            return QAccessible::ButtonMenu;
        if (qobject_cast<const QLabel *>(w)) return QAccessible::StaticText;
        return QAccessible::Button;
    }

    QString text(QAccessible::Text t) const override {
        QWidget *w = widget();
        switch (t) {
        case QAccessible::Name: {
            if (!w->accessibleName().isEmpty()) return w->accessibleName();
            if (auto *b = qobject_cast<QAbstractButton *>(w); b && !b->text().isEmpty())
                return stripMnemonic(b->text());
            if (auto *l = qobject_cast<QLabel *>(w); l && !l->text().isEmpty()) return plain(l->text());
            // A row made of labels reads as its labels.
            QStringList parts;
            for (QLabel *l : w->findChildren<QLabel *>()) {
                if (!l->isVisibleTo(w) || l->text().isEmpty()) continue;
                parts << plain(l->text()).simplified();
                if (parts.size() == 3) break;
            }
            if (!parts.isEmpty()) return parts.join(QLatin1Char(' '));
            // An icon of a field's own (Qt's, without a text): its clear button says what it does,
            // another icon says its action's text, else the field's hint.
            if (auto *t = qobject_cast<QToolButton *>(w); t && t->toolTip().isEmpty() && t->defaultAction()) {
                QAction *a = t->defaultAction();
                if (a->objectName() == QLatin1String("_q_qlineeditclearaction"))
                    return loc(QStringLiteral("kit_clear"));
                if (!a->text().isEmpty()) return stripMnemonic(a->text());
                if (auto *field = qobject_cast<QLineEdit *>(w->parentWidget())) return field->placeholderText();
            }
            return plain(w->toolTip());
        }
        case QAccessible::Description: {
            if (!w->accessibleDescription().isEmpty()) return w->accessibleDescription();
            const QString tip = plain(w->toolTip());
            return tip == text(QAccessible::Name) ? QString() : tip;
        }
        case QAccessible::Value:
            if (adjustable()) return QString::number(qRound(w->property(kValue).toDouble()));
            break;
        default: break;
        }
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        QWidget *w = widget();
        if (auto *b = qobject_cast<QAbstractButton *>(w)) s.pressed = b->isDown();
        if (checkable()) {
            s.checkable = true;
            s.checked = checked();
        }
        if (const QVariant v = w->property(kSelected); v.isValid()) {
            s.selectable = true;
            s.selected = v.toBool();
        }
        if (const QVariant v = w->property(kExpanded); v.isValid()) {
            s.expandable = true;
            s.expanded = v.toBool();
            s.collapsed = !v.toBool();
        }
        if (w->property(kDisabled).toBool()) s.disabled = true;
        return s;
    }

    QStringList actionNames() const override {
        QStringList names;
        QWidget *w = widget();
        const bool enabled = w->isEnabled() && !w->property(kDisabled).toBool();
        // A control that shows a checked state of its own (a switch) is pressed and toggled too.
        if (enabled && (qobject_cast<QAbstractButton *>(w) || answersClicks(w) || hasOwnProperty(w, kChecked))) {
            names << pressAction();
            if (checkable()) names << toggleAction();
        }
        if (enabled && adjustable()) names << increaseAction() << decreaseAction();
        for (const QString &n : QAccessibleWidget::actionNames())
            if (!names.contains(n)) names << n;
        return names;
    }

    void doAction(const QString &name) override {
        QWidget *w = widget();
        if (!w->isEnabled() || w->property(kDisabled).toBool()) return;
        if (name == pressAction() || name == toggleAction()) {
            clickWidget(w);
        } else if (name == increaseAction()) {
            step(w, +1);
        } else if (name == decreaseAction()) {
            step(w, -1);
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    QStringList keyBindingsForAction(const QString &name) const override {
        return QAccessibleWidget::keyBindingsForAction(name);
    }

    void *interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface && adjustable()) return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return widget()->property(kValue); }
    void setCurrentValue(const QVariant &value) override {
        // Steps towards the value, as the increase and decrease actions go.
        QWidget *w = widget();
        for (int guard = 0; guard < 100; ++guard) {
            const double now = w->property(kValue).toDouble();
            const double target = value.toDouble();
            const double stepSize = std::max(1.0, w->property(kStep).toDouble());
            if (std::abs(target - now) < stepSize / 2) break;
            step(w, target > now ? +1 : -1);
            if (w->property(kValue).toDouble() == now) break;
        }
    }
    QVariant maximumValue() const override { return widget()->property(kMaximum); }
    QVariant minimumValue() const override { return widget()->property(kMinimum); }
    QVariant minimumStepSize() const override { return widget()->property(kStep); }
};

// A scroll area a person can Tab to (to scroll it with the keys) reads as what it shows first:
// the first text of its content ("About the app", a lesson's title), unless a view named it.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QScrollArea *area) : QAccessibleWidget(area, QAccessible::Pane) {}
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name || !widget()->accessibleName().isEmpty()) return QAccessibleWidget::text(t);
        auto *area = static_cast<QScrollArea *>(widget());
        QWidget *content = area->widget();
        if (!content) return plain(area->toolTip());
        if (!content->accessibleName().isEmpty()) return content->accessibleName();
        // A painted page (a month) is named by what it paints.
        if (auto *source = dynamic_cast<vel::a11y::PaintedNodeSource *>(content))
            if (QString name = source->widgetName(); !name.isEmpty()) return name;
        for (QWidget *w : content->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(content)) continue;
            QString text;
            if (!w->accessibleName().isEmpty()) text = w->accessibleName();
            else if (auto *painted = dynamic_cast<vel::a11y::PaintedNodeSource *>(w))
                text = painted->widgetText().value_or(QString()).isEmpty() ? painted->widgetName()
                                                                           : *painted->widgetText();
            else if (auto *l = qobject_cast<QLabel *>(w)) text = plain(l->text());
            else if (auto *b = qobject_cast<QAbstractButton *>(w)) text = stripMnemonic(b->text());
            text = text.simplified();
            if (!text.isEmpty()) return text.size() > 80 ? text.left(79) + QChar(0x2026) : text;
        }
        return plain(area->toolTip());
    }
};

// The dialog layers and how each finds its content.
QHash<const QWidget *, std::function<QWidget *()>> &layers() {
    static QHash<const QWidget *, std::function<QWidget *()>> map;
    return map;
}

QWidget *layerContent(const QWidget *layer) {
    const auto it = layers().constFind(layer);
    return it != layers().constEnd() && *it ? (*it)() : nullptr;
}

QString shortText(QString text) {
    text = text.simplified();
    return text.size() > 80 ? text.left(79) + QChar(0x2026) : text;
}

bool hasRole(const QWidget *w, QAccessible::Role role) {
    const QVariant r = w->property(kRole);
    return r.isValid() && r.toInt() == int(role);
}

// The dialog node a content holds of its own (a window that is a dialog), the content or the
// first one inside it.
QWidget *ownDialog(QWidget *content) {
    if (!content) return nullptr;
    if (hasRole(content, QAccessible::Dialog)) return content;
    for (QWidget *w : content->findChildren<QWidget *>())
        if (hasRole(w, QAccessible::Dialog)) return w;
    return nullptr;
}

// A dialog's title: the name of its own dialog node, else its heading, else the content's own
// name, else its first text.
QString dialogTitle(QWidget *content) {
    if (!content) return {};
    if (QWidget *dialog = ownDialog(content))
        if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(dialog))
            if (QString t = shortText(i->text(QAccessible::Name)); !t.isEmpty()) return t;
    const QList<QWidget *> inside = content->findChildren<QWidget *>();
    for (QWidget *w : inside) {
        if (!hasRole(w, QAccessible::Heading) || !w->isVisibleTo(content)) continue;
        QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
        if (QString t = i ? shortText(i->text(QAccessible::Name)) : QString(); !t.isEmpty()) return t;
    }
    if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(content))
        if (QString t = shortText(i->text(QAccessible::Name)); !t.isEmpty()) return t;
    for (QWidget *w : inside) {
        auto *l = qobject_cast<QLabel *>(w);
        if (!l || !l->isVisibleTo(content)) continue;
        if (QString t = shortText(plain(l->text())); !t.isEmpty()) return t;
    }
    return {};
}

class LayerAccessible final : public QAccessibleWidget {
public:
    explicit LayerAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::Dialog) {}

    QAccessible::Role role() const override {
        QWidget *content = layerContent(widget());
        if (!content) return QAccessible::Dialog;
        // The dialog node is in the content: the layer under it is only its pane.
        if (ownDialog(content)) return QAccessible::Pane;
        for (QWidget *w : content->findChildren<QWidget *>())
            if (hasRole(w, QAccessible::MenuItem)) return QAccessible::PopupMenu;
        return QAccessible::Dialog;
    }

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
        if (QString title = dialogTitle(layerContent(widget())); !title.isEmpty()) return title;
        return loc(role() == QAccessible::PopupMenu ? QStringLiteral("a11y_menu") : QStringLiteral("a11y_dialog"));
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }
};

// Whether the kit's interface serves the widget (a scroll area has one of its own).
bool servedByKit(QWidget *w) {
    if (w->isWindow() || leftToQt(w)) return false;
    // A painted view answers with the nodes of what it paints.
    if (dynamic_cast<vel::a11y::PaintedNodeSource *>(w)) return false;
    const bool marked = hasOwnProperty(w, kRole) || hasOwnProperty(w, kLive) || hasOwnProperty(w, kValue) ||
            hasOwnProperty(w, kSelected) || hasOwnProperty(w, kChecked);
    if (qobject_cast<QLabel *>(w) && !marked) return false;
    return marked || qobject_cast<QAbstractButton *>(w) || answersClicks(w);
}

QAccessibleInterface *kitFactory(const QString &className, QObject *object) {
    auto *w = qobject_cast<QWidget *>(object);
    // Decided once, for the object's own class (the look-up then tries its base classes).
    if (!w || className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (w->isWindow()) return nullptr;
    if (layers().contains(w)) return new LayerAccessible(w);
    if (auto *area = qobject_cast<QScrollArea *>(w)) return new ScrollAreaAccessible(area);
    return servedByKit(w) ? new KitAccessible(w) : nullptr;
}

// An interface made for the widget before it was ours (an event sent for it while it had no
// parent yet, or before a mark) is kept by Qt: it is let go, so the next look-up finds ours.
void claim(QWidget *w) {
    if (!servedByKit(w)) return;
    QAccessibleInterface *i = QAccessible::queryAccessibleInterface(w);
    if (i && !dynamic_cast<KitAccessible *>(i)) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

// The ring's own look of Qt's frame: drawn above its control (a row that fills its place and
// paints its own ground hid a ring beneath it), in the nearest scrolled page or the window rather
// than in the control's parent, which cut it off where the control fills it; and no mask, so the
// ring may be drawn inside the control's edge where there is no room around it.
class RingStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override {
        if (hint == SH_FocusFrame_AboveWidget) return 1;
        if (hint == SH_FocusFrame_Mask) return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

QStyle *ringStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        style = new RingStyle();
        style->setParent(qApp);
    }
    return style;
}

// The controls that show their own keyboard focus, and when.
QHash<const QWidget *, std::function<bool()>> &ownLooks() {
    static QHash<const QWidget *, std::function<bool()>> looks;
    return looks;
}

bool showsOwnFocus(const QWidget *w) {
    const auto it = ownLooks().constFind(w);
    return it != ownLooks().constEnd() && it.value() && it.value()();
}

// The ring around the control that has the keyboard focus.
class FocusRing final : public QFocusFrame {
public:
    FocusRing() {
        setObjectName(QStringLiteral("KeyboardFocusRing"));
        setStyle(ringStyle());
    }

    // Where the ring shows: its place less what the pages around it cut off.
    QRect shownRect() const {
        QRect shown = rect();
        QPoint offset = pos();
        for (const QWidget *p = parentWidget(); p; p = p->parentWidget()) {
            shown &= QRect(-offset, p->size());
            if (p->isWindow()) break;
            offset += p->pos();
        }
        return shown;
    }

    // Where the ring lies under the entries of the overlay layer, for a control that is not on
    // the layer itself (in the ring's coordinates).
    QRegion coveredByOverlays() const {
        QWidget *control = widget();
        OverlayHost *host = control ? OverlayHost::of(control) : nullptr;
        QWidget *layer = host ? host->layer() : nullptr;
        if (!layer || layer->isAncestorOf(control) || !layer->isVisible() ||
            layer->testAttribute(Qt::WA_TransparentForMouseEvents))
            return {};
        const QPoint offset = mapTo(window(), QPoint(0, 0)) - layer->mapTo(layer->window(), QPoint(0, 0));
        return layer->mask().translated(-offset);
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        const bool handled = QFocusFrame::eventFilter(o, e);
        // Qt's frame hides when its control is restyled (a new theme or text size, switched
        // live); the control still has the keys, so the ring stays around it, as a fresh start
        // draws it.
        if (e->type() == QEvent::StyleChange && o == widget() && widget()->isVisible() && isHidden()) show();
        // A page that moves or resizes around the control changes what the ring may show (and
        // Qt's frame raises itself again as it follows).
        if (e->type() == QEvent::Move || e->type() == QEvent::Resize) update();
        return handled;
    }
    void paintEvent(QPaintEvent *) override {
        // Where the page around cuts the ring off (a row as wide as its column, a view that fills
        // the window), the ring is drawn inside the control's edge, so that all of it shows.
        if (widget() && showsOwnFocus(widget())) return;
        const QRect shown = shownRect();
        if (shown.width() < 6 || shown.height() < 6) return;
        QPainter p(this);
        // What the window's overlay layer shows over the content (a snack bar, a menu, a hint)
        // covers the ring as it covers the control: the ring is drawn above the content's pages,
        // so it leaves out what the layer's entries take.
        if (const QRegion covered = coveredByOverlays(); !covered.isEmpty()) p.setClipRegion(QRegion(rect()) - covered);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(role(AppColorRole::backgroundPrimaryOrange500, primaryColor()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(shown).adjusted(1, 1, -1, -1), 6, 6);
    }
};

bool isTextField(const QObject *o) {
    return qobject_cast<const QLineEdit *>(o) || qobject_cast<const QPlainTextEdit *>(o) ||
            qobject_cast<const QTextEdit *>(o);
}

QString hintOf(const QWidget *w) {
    if (auto *e = qobject_cast<const QLineEdit *>(w)) return e->placeholderText();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(w)) return e->placeholderText();
    if (auto *e = qobject_cast<const QTextEdit *>(w)) return e->placeholderText();
    return {};
}

// A field is named by its hint, and a control other than a button or a label (whose text or tool
// tip the kit's interface reads) by its tool tip, while no view gave it a name of its own.
void nameFromHint(QWidget *w) {
    // A field's clear button (Qt's own, without a text) says what it does.
    if (auto *b = qobject_cast<QToolButton *>(w); b && w->accessibleName().isEmpty() && b->defaultAction() &&
        b->defaultAction()->objectName() == QLatin1String("_q_qlineeditclearaction")) {
        w->setAccessibleName(loc(QStringLiteral("kit_clear")));
        return;
    }
    const bool automatic = w->property(kAutoName).toBool();
    if (!automatic && !w->accessibleName().isEmpty()) return;
    QString name;
    if (isTextField(w)) name = hintOf(w);
    if (name.isEmpty() && !qobject_cast<QAbstractButton *>(w) && !qobject_cast<QLabel *>(w)) name = plain(w->toolTip());
    if (name.isEmpty() && !automatic) return;
    if (name == w->accessibleName()) return;
    w->setProperty(kAutoName, true);
    w->setAccessibleName(name);
}

QPointer<FocusRing> &theRing() {
    static QPointer<FocusRing> ring;
    return ring;
}

class Watcher final : public QObject {
public:
    explicit Watcher(QObject *parent) : QObject(parent) {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    }

protected:
    bool eventFilter(QObject *o, QEvent *e) override {
        switch (e->type()) {
        case QEvent::KeyPress: {
            keyboardMode = true;
            // The focus that Tab moves during this press is brought into view (below).
            if (const int key = static_cast<QKeyEvent *>(e)->key(); key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                _tabbing = true;
                QTimer::singleShot(0, this, [this] { _tabbing = false; });
            }
            // Return and Enter press a focused button as space does (a plain button of ours is no
            // dialog's default button, so Qt gives it no use for them).
            const auto *k = static_cast<QKeyEvent *>(e);
            auto *b = qobject_cast<QAbstractButton *>(o);
            if (b && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier &&
                b->hasFocus() && b->isEnabled()) {
                if (!k->isAutoRepeat()) b->click();
                return true;
            }
            break;
        }
        case QEvent::ParentChange:
            // A control made without a parent (a row built before its list) becomes ours in place.
            if (o->isWidgetType()) claim(static_cast<QWidget *>(o));
            break;
        case QEvent::ParentAboutToChange:
            // The frame cannot follow its control out of the window (a row taken out of its list):
            // it lets go of the control first.
            if (_ring && o->isWidgetType()) {
                QWidget *watched = _ring->widget();
                auto *moving = static_cast<QWidget *>(o);
                if (watched && (moving == watched || moving->isAncestorOf(watched))) {
                    _ring->setWidget(nullptr);
                    _ring->hide();
                }
            }
            break;
        case QEvent::MouseButtonPress:
            if (keyboardMode) {
                keyboardMode = false;
                if (_ring) _ring->hide();
            }
            break;
        case QEvent::Show:
        case QEvent::ToolTipChange:
            if (o->isWidgetType()) nameFromHint(static_cast<QWidget *>(o));
            break;
        case QEvent::Paint:
            // A hint changes without an event of its own (a language switched live).
            if (isTextField(o)) nameFromHint(static_cast<QWidget *>(o));
            else if (o->objectName() == QLatin1String("qt_scrollarea_viewport") && o->parent() &&
                     isTextField(o->parent()))
                nameFromHint(static_cast<QWidget *>(o->parent()));
            break;
        default: break;
        }
        return false;
    }

private:
    void follow(QWidget *now) {
        const bool ring = now && keyboardMode && !now->isWindow() && now->focusPolicy() != Qt::NoFocus &&
                now->objectName() != QLatin1String("PopupBarrier") && now->size() != now->window()->size();
        if (!ring) {
            if (_ring) {
                _ring->setWidget(nullptr);
                _ring->hide();
            }
            return;
        }
        // A control reached with Tab from outside its scrolled page (the side column entered from
        // the list) is brought into view, as the page does for Tab inside it.
        for (QWidget *p = now->parentWidget(); _tabbing && p && !p->isWindow(); p = p->parentWidget())
            if (auto *area = qobject_cast<QScrollArea *>(p);
                area && area->widget() && area->widget()->isAncestorOf(now))
                area->ensureWidgetVisible(now);
        if (!_ring) _ring = theRing() = new FocusRing();
        _ring->setWidget(now);
        _ring->show();
    }

    QPointer<FocusRing> _ring;
    bool _tabbing = false;
};

} // namespace

void installAccessibility() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication *>(QCoreApplication::instance())) return;
    installed = true;
    QAccessible::installFactory(kitFactory);
    qApp->installEventFilter(new Watcher(qApp));
}

void setRole(QWidget *w, QAccessible::Role role) {
    const bool first = !hasOwnProperty(w, kRole);
    w->setProperty(kRole, int(role));
    if (first) claim(w);
}

void setSelected(QWidget *w, bool selected) {
    const QVariant was = w->property(kSelected);
    w->setProperty(kSelected, selected);
    if (!was.isValid()) claim(w);
    if (was.isValid() && was.toBool() != selected) sendState(w, [](QAccessible::State &s) { s.selected = true; });
}

void setChecked(QWidget *w, bool checked) {
    const QVariant was = w->property(kChecked);
    w->setProperty(kChecked, checked);
    if (!was.isValid()) claim(w);
    if (was.isValid() && was.toBool() != checked) sendState(w, [](QAccessible::State &s) { s.checked = true; });
}

void setExpanded(QWidget *w, bool expanded) {
    const QVariant was = w->property(kExpanded);
    w->setProperty(kExpanded, expanded);
    if (was.isValid() && was.toBool() != expanded)
        sendState(w, [](QAccessible::State &s) {
            s.expanded = true;
            s.collapsed = true;
        });
}

void setDisabled(QWidget *w, bool disabled) {
    const bool was = w->property(kDisabled).toBool();
    w->setProperty(kDisabled, disabled);
    if (was != disabled) sendState(w, [](QAccessible::State &s) { s.disabled = true; });
}

void setLiveRegion(QWidget *w) {
    w->setProperty(kLive, true);
    claim(w);
}

void announceNameChange(QWidget *w) {
    if (!QAccessible::isActive()) return;
    QAccessibleEvent event(w, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void setAdjustable(QWidget *w, std::function<void(int)> step) {
    if (!steppers().contains(w)) QObject::connect(w, &QObject::destroyed, [w] { steppers().remove(w); });
    steppers().insert(w, std::move(step));
    if (!w->property(kValue).isValid()) {
        w->setProperty(kValue, 0.0);
        // An interface made before (a name set first, with a screen reader on) is a plain one.
        claim(w);
    }
}

void setValue(QWidget *w, double value, double minimum, double maximum, double step) {
    const QVariant was = w->property(kValue);
    w->setProperty(kMinimum, minimum);
    w->setProperty(kMaximum, maximum);
    w->setProperty(kStep, step);
    w->setProperty(kValue, value);
    if (!was.isValid()) claim(w);
    if (was.isValid() && was.toDouble() != value && QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(w, value);
        QAccessible::updateAccessibility(&event);
    }
}

void setDialogLayer(QWidget *layer, std::function<QWidget *()> content) {
    if (!layers().contains(layer)) QObject::connect(layer, &QObject::destroyed, [layer] { layers().remove(layer); });
    layers().insert(layer, std::move(content));
    // An interface Qt made for it before (a plain pane without a name) is let go.
    if (QAccessibleInterface *i = QAccessible::queryAccessibleInterface(layer);
        i && !dynamic_cast<LayerAccessible *>(i))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
}

bool focusWithin(QWidget *root, bool next) {
    QWidget *start = QApplication::focusWidget();
    if (!start || (start != root && !root->isAncestorOf(start))) start = root;
    QWidget *w = start;
    for (int guard = 0; guard < 20000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == start) break;
        // Inside root, not root itself (a dialog's barrier is no control of its own).
        if (w == root || !root->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() || w->focusProxy()) continue;
        if (!(w->focusPolicy() & Qt::TabFocus)) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

namespace {
// The widgets a layout places, in its order, nested layouts inside.
void laidOut(QLayout *layout, QList<QWidget *> &into) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *w = item->widget()) into << w;
        else if (QLayout *nested = item->layout()) laidOut(nested, into);
    }
}

// w and the shown widgets inside it, depth first, each one's children in their layout's order
// and then the ones no layout places (a scroll area's page, a floating bar) as they were made.
void inLayoutOrder(QWidget *w, QList<QWidget *> &out) {
    out << w;
    QList<QWidget *> children;
    if (QLayout *l = w->layout()) laidOut(l, children);
    for (QObject *o : w->children())
        if (auto *c = qobject_cast<QWidget *>(o); c && !children.contains(c)) children << c;
    for (QWidget *c : children)
        if (c->parentWidget() == w && !c->isWindow() && c->isVisible()) inLayoutOrder(c, out);
}
} // namespace

bool focusWithinInLayoutOrder(QWidget *root, bool next) {
    QList<QWidget *> order;
    inLayoutOrder(root, order);
    QWidget *focused = QApplication::focusWidget();
    const qsizetype at = focused ? order.indexOf(focused) : -1;
    const qsizetype n = order.size();
    // From the focused control (or from the start: the first one, or the last going back).
    qsizetype i = at >= 0 ? at : (next ? 0 : n);
    for (qsizetype step = 0; step < n; ++step) {
        i = next ? (i + 1) % n : (i - 1 + n) % n;
        QWidget *w = order[i];
        if (w == focused) break;
        if (w == root || !w->isEnabled() || w->focusProxy() || !(w->focusPolicy() & Qt::TabFocus)) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

namespace {
constexpr const char *kColumn = "_vel_a11y_reading_column";

struct Placed {
    QWidget *widget;
    QRect rect;   // in root's coordinates
    QRect column; // the rectangle of its column, in root's coordinates
    bool stop;
};

bool isTabStop(const QWidget *w, const QWidget *root) {
    return w != root && w->isEnabled() && !w->focusProxy() && (w->focusPolicy() & Qt::TabFocus);
}

// The shown widgets inside w that take Tab (and the focused one, whatever it takes), each with
// its column: the outermost marked widget above it, else itself.
void collectPlaced(QWidget *root, QWidget *w, QWidget *column, const QWidget *focused, std::vector<Placed> &out) {
    for (QObject *o : w->children()) {
        auto *c = qobject_cast<QWidget *>(o);
        if (!c || c->isWindow() || !c->isVisible()) continue;
        QWidget *col = column ? column : (c->property(kColumn).toBool() ? c : nullptr);
        const bool stop = isTabStop(c, root);
        if (stop || c == focused) {
            const QRect r(c->mapTo(root, QPoint(0, 0)), c->size());
            out.push_back({c, r, col ? QRect(col->mapTo(root, QPoint(0, 0)), col->size()) : r, stop});
        }
        collectPlaced(root, c, col, focused, out);
    }
}

// Each column from the left (then from the top), each inside line by line.
void sortInReadingOrder(std::vector<Placed> &all) {
    std::stable_sort(all.begin(), all.end(), [](const Placed &a, const Placed &b) {
        if (a.column.left() != b.column.left()) return a.column.left() < b.column.left();
        if (a.column.top() != b.column.top()) return a.column.top() < b.column.top();
        return a.rect.top() < b.rect.top() || (a.rect.top() == b.rect.top() && a.rect.left() < b.rect.left());
    });
    // Two controls share a line when each one's middle is level with the other.
    auto sameLine = [](const QRect &a, const QRect &b) {
        const int am = a.center().y(), bm = b.center().y();
        return am >= b.top() && am <= b.bottom() && bm >= a.top() && bm <= a.bottom();
    };
    for (size_t i = 0; i < all.size();) {
        size_t end = i + 1;
        while (end < all.size() && all[end].column == all[i].column && sameLine(all[i].rect, all[end].rect)) ++end;
        std::stable_sort(all.begin() + qsizetype(i), all.begin() + qsizetype(end),
                         [](const Placed &a, const Placed &b) { return a.rect.left() < b.rect.left(); });
        i = end;
    }
}
} // namespace

void setOwnFocusLook(QWidget *w, std::function<bool()> shows) {
    if (!ownLooks().contains(w)) QObject::connect(w, &QObject::destroyed, [w] { ownLooks().remove(w); });
    ownLooks().insert(w, std::move(shows));
}

void ownFocusLookChanged(QWidget *w) {
    if (FocusRing *ring = theRing(); ring && ring->widget() == w) ring->update();
}

void setReadingColumn(QWidget *column) { column->setProperty(kColumn, true); }

bool focusInReadingOrder(QWidget *root, bool next) {
    QWidget *focused = QApplication::focusWidget();
    if (focused && !root->isAncestorOf(focused)) focused = nullptr;
    std::vector<Placed> all;
    collectPlaced(root, root, nullptr, focused, all);
    sortInReadingOrder(all);
    const qsizetype n = qsizetype(all.size());
    if (n == 0) return false;
    qsizetype at = -1;
    for (qsizetype i = 0; i < n && at < 0; ++i)
        if (all[size_t(i)].widget == focused) at = i;
    qsizetype i = at >= 0 ? at : (next ? n - 1 : 0);
    for (qsizetype step = 0; step < n; ++step) {
        i = next ? (i + 1) % n : (i - 1 + n) % n;
        const Placed &p = all[size_t(i)];
        if (p.widget == focused) break;
        if (!p.stop) continue;
        p.widget->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return false;
}

bool keyboardInput() { return keyboardMode; }

} // namespace vel::kit::a11y
