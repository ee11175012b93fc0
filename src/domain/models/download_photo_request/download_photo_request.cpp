/*
 * Reads the photo version from the header's first value alone, trimmed of surrounding whitespace;
 * an empty list gives no version.
 */
#include "domain/models/download_photo_request/download_photo_request.h"

namespace vel::download {

std::optional<qint64> photoVersionFromHeader(const QList<QByteArray> &values) {
    if (values.isEmpty()) return std::nullopt;
    const QByteArray first = values.front().trimmed();
    return proto::parseIntText(std::string_view(first.constData(), size_t(first.size())));
}

} // namespace vel::download
