/*
 * Keeps a stack of child widgets on a layer and lets the mouse reach only the parts of the layer
 * they claim. The host is found through a dynamic property on the layer widget. Inserting,
 * removing, moving, resizing, showing or hiding an entry ends in refreshHitRegion(), which
 * rebuilds the mask from the tracked entries, so the mask is derived state and is not edited
 * elsewhere.
 */
#include "screens/widgets/kit/overlay_host.h"

#include <QEvent>

namespace vel::kit {

namespace {
constexpr const char *kHostProperty = "_vel_overlay_host";
constexpr const char *kKeepProperty = "_vel_overlay_keep_until_deleted";
} // namespace

void OverlayHost::keepInLayerUntilDeleted(QWidget *entry) {
    if (entry) entry->setProperty(kKeepProperty, true);
}

OverlayHost::OverlayHost(QWidget *layer) : QObject(layer), _layer(layer) {
    setObjectName(QStringLiteral("OverlayHost"));
    // Stored as QObject * because attach() and of() read the property back as that type.
    layer->setProperty(kHostProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    layer->installEventFilter(this);
    refreshHitRegion();
}

OverlayHost *OverlayHost::attach(QWidget *layer) {
    if (!layer) return nullptr;
    if (auto *existing = qobject_cast<OverlayHost *>(layer->property(kHostProperty).value<QObject *>()))
        return existing;
    return new OverlayHost(layer);
}

OverlayHost *OverlayHost::of(const QWidget *widget) {
    if (!widget) return nullptr;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        if (auto *h = qobject_cast<OverlayHost *>(w->property(kHostProperty).value<QObject *>())) return h;
    const QWidget *window = widget->window();
    const auto hosts = window->findChildren<OverlayHost *>();
    // The search also descends into child windows, so a host counts only when its layer belongs to
    // this very window.
    for (auto *h : hosts)
        if (h->_layer->window() == window) return h;
    return nullptr;
}

QPoint OverlayHost::toLayer(const QWidget *widget, QPoint point) const {
    if (!widget) return point;
    const QWidget *top = _layer->window();
    // Widgets in different windows share no ancestor to map through, so global coordinates link
    // them.
    if (widget->window() != top) return _layer->mapFromGlobal(widget->mapToGlobal(point));
    return _layer->mapFrom(top, widget->mapTo(top, point));
}

void OverlayHost::insert(QWidget *entry, Options options) {
    if (!entry) return;
    entry->setParent(_layer);
    if (options.fill) entry->setGeometry(_layer->rect());
    _entries.push_back({QPointer<QWidget>(entry), std::move(options)});
    entry->installEventFilter(this);
    entry->show();
    entry->raise();
    refreshHitRegion();
}

bool OverlayHost::remove(QWidget *entry) {
    auto it = std::find_if(_entries.begin(), _entries.end(), [&](const Entry &e) { return e.widget == entry; });
    if (it == _entries.end() || !entry) return false;
    _entries.erase(it);
    // The filter goes first, so hiding the entry does not trigger a refresh of its own; the one
    // below covers it.
    entry->removeEventFilter(this);
    entry->hide();
    if (!entry->property(kKeepProperty).toBool()) entry->setParent(nullptr);
    entry->deleteLater();
    refreshHitRegion();
    return true;
}

bool OverlayHost::contains(const QWidget *entry) const {
    return entry && std::any_of(_entries.begin(), _entries.end(), [&](const Entry &e) { return e.widget == entry; });
}

std::vector<QWidget *> OverlayHost::entries() const {
    std::vector<QWidget *> out;
    for (const auto &e : _entries)
        if (e.widget) out.push_back(e.widget);
    return out;
}

void OverlayHost::refreshHitRegion() {
    std::erase_if(_entries, [](const Entry &e) { return e.widget.isNull(); });
    QRegion region;
    for (const auto &e : _entries) {
        QWidget *w = e.widget;
        // Visibility is judged relative to the layer, so entries count even while the window
        // itself is hidden.
        if (!w->isVisibleTo(_layer) || w->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
        const QRegion own = e.options.hitRegion ? e.options.hitRegion() : QRegion(w->rect());
        region += own.translated(w->pos());
    }
    // In an 800x600 layer, a 200x200 entry at (700, 500) contributes only its 100x100 corner.
    region &= QRegion(_layer->rect());
    const bool empty = region.isEmpty();
    _layer->setAttribute(Qt::WA_TransparentForMouseEvents, empty);
    // An empty mask means no mask to Qt, so the mouse attribute alone lets presses through here.
    if (empty) _layer->clearMask();
    else _layer->setMask(region);
}

bool OverlayHost::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == _layer) {
            for (const auto &e : _entries)
                if (e.widget && e.options.fill) e.widget->setGeometry(_layer->rect());
        }
        refreshHitRegion();
        break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // The layer's own moves change nothing, as the mask is in layer coordinates.
        if (watched != _layer) refreshHitRegion();
        break;
    case QEvent::ChildRemoved:
        // Catches entries deleted without remove(): their pointer is null by now and the refresh
        // drops them.
        if (watched == _layer) refreshHitRegion();
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vel::kit
