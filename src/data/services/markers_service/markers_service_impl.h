/*
 * Splits the marker service in two: a helper that knows the saved login, builds elements and gets
 * unread counts, and the service itself, which asks the helper for listings and queues the
 * changes. Both keep the database by reference, so it must outlive them.
 */
#pragma once

#include "data/repository/database/sqflite_service.h"
#include "data/services/markers_service/markers_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <memory>

namespace vel {

// Holds no state beyond its two collaborators. The login is read from storage on each call instead
// of being kept, so a changed login takes effect at the next read.
class MarkersHelper {
public:
    MarkersHelper(SqfliteService &db, std::shared_ptr<UserStorage> users) : _db(db), _users(std::move(users)) {}
    QCoro::Task<QList<MarkerElement>> fetchMarkerFromDb();
    QCoro::Task<int> getUnreadTasksCountByMarkerUid(QString markerUid, QString login);
    std::optional<QString> login() const;
    static MarkerElement element(const MarkerModel &m, int count);

private:
    SqfliteService &_db;
    // May be null; login() then reports no user.
    std::shared_ptr<UserStorage> _users;
};

class MarkersServiceImpl final : public MarkersService {
public:
    MarkersServiceImpl(SqfliteService &db, std::shared_ptr<MarkersHelper> helper)
        : _db(db), _helper(std::move(helper)) {}
    QCoro::Task<std::optional<QList<MarkerElement>>> getMarkers() override;
    QCoro::Task<std::optional<QList<MarkerElement>>> getMarkersForPicker() override;
    QCoro::Task<QList<MarkerModel>> getAllColorHexes(QString login) override;
    QCoro::Task<bool> addOrUpdateMarker(QString name, QString login, bool upperCase,
                                        std::optional<MarkerElement> edited, std::optional<QString> textColor,
                                        std::optional<QString> backColor) override;
    QCoro::Task<bool> updateMarkerOrders(std::vector<std::pair<QString, qint64>> orders) override;
    QCoro::Task<bool> deleteMarker(QString uid) override;

private:
    // The two halves of addOrUpdateMarker, chosen by whether an edited element was given.
    QCoro::Task<bool> addMarker(QString name, QString login, bool upperCase, QString textColor, QString backColor);
    QCoro::Task<bool> updateMarker(QString name, bool upperCase, MarkerElement edited, QString textColor,
                                   QString backColor);

    SqfliteService &_db;
    // Must not be null, as getMarkers and getMarkersForPicker call it without a test.
    std::shared_ptr<MarkersHelper> _helper;
};

} // namespace vel
