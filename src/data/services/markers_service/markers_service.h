/*
 * Abstract coroutine contract for reading, editing, reordering and deleting colour markers, with a
 * plain name search over a list that is already loaded.
 */
#pragma once

#include "data/repository/database/models/organisation_models.h"
#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QList>
#include <optional>
#include <utility>
#include <vector>

namespace vel {

// The signed-in user's colour markers with unread counts, and their changes.
class MarkersService {
public:
    virtual ~MarkersService() = default;
    virtual QCoro::Task<std::optional<QList<MarkerElement>>> getMarkers() = 0;
    // An empty optional means the read failed; an engaged but empty list means there is no saved
    // login or no marker.
    virtual QCoro::Task<std::optional<QList<MarkerElement>>> getMarkersForPicker() = 0;
    virtual QCoro::Task<QList<MarkerModel>> getAllColorHexes(QString login) = 0;
    // Without edited a new marker is inserted for login. With it, the row holding edited's uid is
    // updated and login is not used.
    virtual QCoro::Task<bool> addOrUpdateMarker(QString name, QString login, bool upperCase,
                                                std::optional<MarkerElement> edited, std::optional<QString> textColor,
                                                std::optional<QString> backColor) = 0;
    virtual QCoro::Task<bool> updateMarkerOrders(std::vector<std::pair<QString, qint64>> orders) = 0;
    virtual QCoro::Task<bool> deleteMarker(QString uid) = 0;
};

namespace MarkerLists {
QList<MarkerElement> searchMarkers(const QList<MarkerElement> &elements, const QString &query);
}

} // namespace vel
