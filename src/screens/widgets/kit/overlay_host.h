#pragma once

// The overlay layer of a window, as the kit uses it. The root view owns a layer widget above its
// content; attach() makes it an overlay host. Entries (menus, popovers, snack bars, dialogs and
// their barriers) are child widgets of the layer, placed by the kit's own geometry code.
//
// The layer lets the pointer through wherever no entry takes it: its mask is the union of the
// regions its entries take (an entry's geometry unless it names a smaller region), and while no
// entry takes the pointer the layer is transparent for the mouse altogether.

#include <QPointer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <vector>

namespace vel::kit {

class OverlayHost : public QObject {
    Q_OBJECT
public:
    // Makes layer an overlay host (idempotent); the host lives as long as the layer.
    static OverlayHost *attach(QWidget *layer);
    // The host of the window that holds widget (the widget may be the layer or one of its
    // entries), or nullptr when that window has none.
    static OverlayHost *of(const QWidget *widget);

    QWidget *layer() const { return _layer; }
    QSize size() const { return _layer->size(); }
    // A point of widget (any widget of the layer's window, inside the layer or not) in the
    // layer's coordinates. QWidget::mapTo walks up to the target and so takes only an ancestor;
    // the layer is a sibling of the window's content, so the walk goes through the window.
    QPoint toLayer(const QWidget *widget, QPoint point = {}) const;

    struct Options {
        // Keep the entry as large as the layer.
        bool fill = true;
        // The part of the entry (in its own coordinates) that takes the pointer; the whole entry
        // when absent. An empty region lets every press through.
        std::function<QRegion()> hitRegion;
    };
    // Puts the entry on top of the others and shows it. The layer takes ownership.
    void insert(QWidget *entry, Options options);
    void insert(QWidget *entry) { insert(entry, Options{}); }
    // Takes the entry off the layer (hidden and out of the window at once) and deletes it later;
    // false when it is not there.
    bool remove(QWidget *entry);
    // An entry with a large tree (a task or card window): remove() only hides it, and it stays
    // the layer's child until it is deleted a turn later. Taken out of the window, the whole tree
    // would be styled and laid out once more on its way out, over 10 ms for a task window.
    static void keepInLayerUntilDeleted(QWidget *entry);
    bool contains(const QWidget *entry) const;
    std::vector<QWidget *> entries() const;
    // Recomputes the pointer mask (entries call it when their hit region changed).
    void refreshHitRegion();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit OverlayHost(QWidget *layer);
    struct Entry {
        QPointer<QWidget> widget;
        Options options;
    };
    QWidget *_layer;
    std::vector<Entry> _entries;
};

} // namespace vel::kit
