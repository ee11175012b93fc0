#include "app/startup/time_zone_service.h"

#include "core/utils/logger/logger.h"

#include <QTimeZone>

namespace app {

QCoro::Task<> TimeZoneService::initialize() {
    try {
        // Qt reads the zone database of the system; the local zone is the system's own.
        const QByteArray id = QTimeZone::systemTimeZoneId();
        if (id.isEmpty()) throw std::runtime_error("the system does not tell its time zone");
        const QTimeZone zone(id);
        if (!zone.isValid()) throw std::runtime_error("unknown time zone " + id.toStdString());
        vel::logger().debug(QStringLiteral("TimeZone: ") + QString::fromUtf8(id) + QStringLiteral(" / ") +
                            QString::fromUtf8(zone.id()));
    } catch (const std::exception &e) {
        vel::logger().error(QStringLiteral("Error with method initialize() [TimeZoneService]"),
                            QString::fromUtf8(e.what()));
    }
    co_return;
}

} // namespace app
