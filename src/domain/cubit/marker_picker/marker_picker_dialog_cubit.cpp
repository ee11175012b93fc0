/*
 * Loads the markers on offer and publishes them filtered by the search text, together with the
 * chosen one. The full list, the search text and the choice live in members, and emitContent()
 * derives the published state from them, so a new search needs no reload. Loads start at
 * construction and on each CreateColorEvent, and may overlap; a running number lets the latest one
 * win. The request to open the add dialog is a state of its own, which the next published content
 * replaces.
 */
#include "domain/cubit/marker_picker/marker_picker_dialog_cubit.h"

#include "core/async/async.h"
#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"
#include "state/type_name.h"

#include <typeinfo>

namespace vel {

QString MarkerPickerLoaded::toString() const {
    QStringList names;
    for (const MarkerElement &m : markers) names << m.uid;
    return QStringLiteral("MarkerPickerDialogState.loaded(markers: [%1], selectedMarker: %2)")
            .arg(names.join(QStringLiteral(", ")), selectedMarker ? selectedMarker->uid : QStringLiteral("null"));
}

MarkerPickerDialogCubit::MarkerPickerDialogCubit(std::shared_ptr<MarkersService> markers,
                                                 std::optional<MarkerElement> selected)
    : Cubit(MarkerPickerLoading{}), _service(std::move(markers)), _selected(std::move(selected)) {
    // The listener holds a weak reference, so onClosing() can end its effect by resetting _alive
    // even if an event is still being delivered.
    _bus = TasksEventBus::instance().listen([this, alive = std::weak_ptr<bool>(_alive)](const auto &event) {
        if (alive.expired() || !dynamic_cast<const CreateColorEvent *>(event.get())) return;
        async::detach(refresh(), QStringLiteral("Marker picker refresh"));
    });
    async::detach(refresh(), QStringLiteral("Marker picker refresh"));
}

void MarkerPickerDialogCubit::onClosing() {
    _bus.cancel();
    _alive.reset();
}

QCoro::Task<> MarkerPickerDialogCubit::refresh() {
    if (isClosed()) co_return;
    // With loads 1 and 2 under way, _refreshNumber is 2, so load 1 finds a mismatch when it ends
    // and drops its result, whichever finishes first.
    const int number = ++_refreshNumber;
    const std::weak_ptr<bool> alive = _alive;
    std::optional<QList<MarkerElement>> loaded;
    try {
        auto job = _service->getMarkersForPicker();
        loaded = co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Ошибка обновления палитры [MarkerPickerDialogCubit.refresh]: ") +
                               state::demangledName(typeid(e)),
                       errorText(e));
    }
    // The holder may be gone, or a newer load started meanwhile.
    if (alive.expired() || isClosed() || number != _refreshNumber) co_return;
    // A failed load keeps the markers of an earlier one. If there are none, an empty list takes
    // their place, so that the picker leaves the loading state.
    if (loaded) _markers = std::move(*loaded);
    else if (!_markers) _markers = QList<MarkerElement>{};
    // Takes over the fresh copy of the chosen marker, whose name or colours may have changed. If
    // the list no longer has its uid, the old copy stays chosen.
    if (_selected) {
        for (const MarkerElement &m : *_markers)
            if (m.uid == _selected->uid) {
                _selected = m;
                break;
            }
    }
    emitContent();
}

void MarkerPickerDialogCubit::emitContent() {
    if (!_markers) {
        emit(MarkerPickerLoading{});
        return;
    }
    QList<MarkerElement> visible;
    if (_search.isEmpty()) {
        visible = *_markers;
    } else {
        for (const MarkerElement &m : *_markers)
            if (m.name.toLower().contains(_search)) visible << m;
    }
    emit(MarkerPickerLoaded{visible, _selected});
}

void MarkerPickerDialogCubit::search(const QString &text) {
    const QString normalized = text.trimmed().toLower();
    if (normalized == _search) return;
    _search = normalized;
    // Before the first load has ended the text is just remembered; refresh() applies it when it
    // publishes.
    if (_markers) emitContent();
}

void MarkerPickerDialogCubit::selectMarker(const MarkerElement &marker) {
    if (_selected && _selected->uid == marker.uid) return;
    _selected = marker;
    emitContent();
}

void MarkerPickerDialogCubit::resetMarker() {
    if (!_selected) return;
    _selected.reset();
    emitContent();
}

void MarkerPickerDialogCubit::openAddMarkerDialog() {
    // The flag, not the state, remembers the open dialog, since a refresh that ends meanwhile
    // emits content over the show request.
    if (isClosed() || _addDialogOpen) return;
    _addDialogOpen = true;
    emit(MarkerPickerShowAddMarkerDialog{});
}

void MarkerPickerDialogCubit::onAddDialogClosed() {
    if (isClosed()) return;
    _addDialogOpen = false;
    emitContent();
}

} // namespace vel
