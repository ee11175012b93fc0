/*
 * Setters store a value and call the listeners synchronously, but only when it changed. The hint
 * fields remember the position that last pulsed, and the cursor setters compare against them. Set
 * the target before the cursor or nesting, since those setters copy _targetUid into the hint.
 */
#include "domain/bloc/task_list/drag_and_drop_state.h"

namespace vel {

void DragAndDropState::notify() {
    // A listener may call addListener, which could reallocate the vector under the loop; hence the
    // copy.
    const auto snapshot = _listeners;
    for (const auto &l : snapshot) l();
}

void DragAndDropState::setIsDragging(bool value) {
    if (_isDragging == value) return;
    _isDragging = value;
    notify();
}

void DragAndDropState::setTargetUid(const QString &uid) {
    if (_targetUid == uid) return;
    _targetUid = uid;
    if (uid.isEmpty()) {
        _hintUid.clear();
        _hintTop = false;
        _hintNested = false;
    }
    notify();
}

void DragAndDropState::setNested(bool value) {
    if (_nested == value) return;
    _nested = value;
    // Leaving nesting pulses too; _hintTop stays, so showing the same edge again afterwards adds
    // no second pulse.
    pulse();
    _hintUid = _targetUid;
    _hintNested = value;
    notify();
}

void DragAndDropState::setPreviousPosition(std::optional<QPointF> position) {
    if (_previousPosition == position) return;
    _previousPosition = position;
    notify();
}

void DragAndDropState::setDraggableItemSize(QSizeF size) {
    if (size.width() == _draggableItemSize.width() && size.height() == _draggableItemSize.height()) return;
    _draggableItemSize = size;
    notify();
}

void DragAndDropState::setShowBottomCursor(bool value) {
    const bool changed = _showBottomCursor != value;
    _showBottomCursor = value;
    // Checked even when the flag was already true: moving from row a to row b with the bottom
    // cursor on still pulses once.
    if (value && (_targetUid != _hintUid || _hintTop || _hintNested)) {
        pulse();
        _hintUid = _targetUid;
        _hintTop = false;
        _hintNested = false;
    }
    if (changed) notify();
}

void DragAndDropState::setShowTopCursor(bool value) {
    const bool changed = _showTopCursor != value;
    _showTopCursor = value;
    if (value && (_targetUid != _hintUid || !_hintTop || _hintNested)) {
        pulse();
        _hintUid = _targetUid;
        _hintTop = true;
        _hintNested = false;
    }
    if (changed) notify();
}

// A difference in _isDragging or the hint fields alone answers false.
bool DragAndDropState::providerShouldNotify(const DragAndDropState &a, const DragAndDropState &b) {
    return a._showTopCursor != b._showTopCursor || a._showBottomCursor != b._showBottomCursor ||
            a._draggableItemSize.width() != b._draggableItemSize.width() ||
            a._draggableItemSize.height() != b._draggableItemSize.height() ||
            a._previousPosition != b._previousPosition || a._targetUid != b._targetUid || a._nested != b._nested;
}

} // namespace vel
