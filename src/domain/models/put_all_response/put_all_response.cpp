/*
 * Helpers around the PutAll answer: putting the user's uid into its users part, sorting refusal
 * texts into reasons and testing the form of uids.
 */
#include "domain/models/put_all_response/put_all_response.h"

#include "domain/models/process_all_response/process_all_sections.h"

#include <QRegularExpression>

namespace vel::put_all {

PutAllResponse withSignedInUser(const PutAllResponse &answer, const QString &userUid) {
    auto list = withSignedInUserUid(answer.usersResponse.listChangeObjects, userUid);
    // An empty result means there was no record to rename, so the answer goes back as it came.
    if (!list) return answer;
    return answer.copyWith({.usersResponse = answer.usersResponse.copyWith({.listChangeObjects = *list})});
}

RefusalReason classifyRefusal(const QString &errorString) {
    const QString reason = errorString.trimmed().toLower();
    if (reason == QLatin1String("access denied")) return RefusalReason::AccessDenied;
    if (reason == QLatin1String("object not found")) return RefusalReason::NotFound;
    return RefusalReason::Unknown;
}

// The name is not the wire text: NotFound gives "not found", which classifyRefusal would read as
// Unknown.
QString refusalReasonName(RefusalReason reason) {
    switch (reason) {
    case RefusalReason::AccessDenied: return QStringLiteral("access denied");
    case RefusalReason::NotFound: return QStringLiteral("not found");
    case RefusalReason::Unknown: break;
    }
    return QStringLiteral("unknown");
}

bool isUidShaped(const QString &uid) {
    // \z matches only at the very end, whereas $ would also match before a final newline.
    static const QRegularExpression shape(
            QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return uid.size() == 36 && shape.match(uid).hasMatch();
}

} // namespace vel::put_all
