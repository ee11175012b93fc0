#pragma once

// The observable state of a drag inside one task list: the row under the pointer, where the
// insertion cursor is drawn, whether the drop nests, and the size of the dragged row. Each new
// drop position gives one light haptic pulse; staying on the same position gives none.

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace vel {

class DragAndDropState {
public:
    bool showTopCursor() const { return _showTopCursor; }
    bool showBottomCursor() const { return _showBottomCursor; }
    QSizeF draggableItemSize() const { return _draggableItemSize; }
    std::optional<QPointF> previousPosition() const { return _previousPosition; }
    const QString &targetUid() const { return _targetUid; }
    bool nested() const { return _nested; }
    bool isDragging() const { return _isDragging; }
    const QString &hintUid() const { return _hintUid; }
    bool hintTop() const { return _hintTop; }
    bool hintNested() const { return _hintNested; }

    void setIsDragging(bool value);
    void setTargetUid(const QString &uid);
    void setNested(bool value);
    void setPreviousPosition(std::optional<QPointF> position);
    void setDraggableItemSize(QSizeF size);
    void setShowBottomCursor(bool value);
    void setShowTopCursor(bool value);

    // Written directly by the desktop drag source.
    std::function<void()> desktopStartDrag;
    std::function<void(QPointF)> desktopUpdateDrag;
    std::function<void()> desktopFinishDrag;
    bool isOutsideList = false;
    bool hasPlannerScope = false;

    void addListener(std::function<void()> listener) { _listeners.push_back(std::move(listener)); }
    // Light haptic feedback; does nothing unless the platform installs one.
    std::function<void()> haptic;

    // Whether a provider handing down `next` instead of `previous` tells its dependants.
    static bool providerShouldNotify(const DragAndDropState &previous, const DragAndDropState &next);

private:
    void notify();
    void pulse() {
        if (haptic) haptic();
    }

    bool _showTopCursor = false;
    bool _showBottomCursor = false;
    QSizeF _draggableItemSize{0, 0};
    std::optional<QPointF> _previousPosition;
    QString _targetUid;
    bool _nested = false;
    bool _isDragging = false;
    QString _hintUid;
    bool _hintTop = false;
    bool _hintNested = false;
    std::vector<std::function<void()>> _listeners;
};

} // namespace vel
