#pragma once

// The state behind the colour marker pickers: the markers offered for picking, a search text,
// the chosen marker, a reload whenever a marker is created, and the one add-marker dialog.

#include "data/services/markers_service/markers_service.h"
#include "domain/stream/event_bus.h"
#include "state/cubit.h"

#include <QList>
#include <algorithm>
#include <memory>
#include <optional>
#include <variant>

namespace vel {

struct MarkerPickerLoading {
    bool operator==(const MarkerPickerLoading &) const = default;
    QString toString() const { return QStringLiteral("MarkerPickerDialogState.loading()"); }
};
struct MarkerPickerLoaded {
    QList<MarkerElement> markers; // the visible markers, in the service's order
    std::optional<MarkerElement> selectedMarker;
    bool operator==(const MarkerPickerLoaded &o) const {
        return std::equal(markers.begin(), markers.end(), o.markers.begin(), o.markers.end()) &&
                selectedMarker == o.selectedMarker;
    }
    QString toString() const;
};
struct MarkerPickerShowAddMarkerDialog {
    bool operator==(const MarkerPickerShowAddMarkerDialog &) const = default;
    QString toString() const { return QStringLiteral("MarkerPickerDialogState.showAddMarkerDialog()"); }
};
using MarkerPickerDialogState = std::variant<MarkerPickerLoading, MarkerPickerLoaded, MarkerPickerShowAddMarkerDialog>;

class MarkerPickerDialogCubit : public state::Cubit<MarkerPickerDialogState> {
public:
    // Starts loading at once; the markers service must outlive the holder.
    MarkerPickerDialogCubit(std::shared_ptr<MarkersService> markers, std::optional<MarkerElement> selected);

    // Reloads the markers; only the newest of overlapping loads publishes.
    QCoro::Task<> refresh();
    void search(const QString &text);
    void selectMarker(const MarkerElement &marker);
    void resetMarker();
    void openAddMarkerDialog();
    void onAddDialogClosed();

    const std::optional<MarkerElement> &selectedMarker() const { return _selected; }

protected:
    void onClosing() override;

private:
    void emitContent();

    std::shared_ptr<MarkersService> _service;
    std::optional<QList<MarkerElement>> _markers;
    std::optional<MarkerElement> _selected;
    QString _search;
    int _refreshNumber = 0;
    bool _addDialogOpen = false;
    BusSubscription _bus;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
