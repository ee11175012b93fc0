/*
 * Recognises one kind of refusal from the server's code or, failing that, its message.
 */
#include "domain/models/employees_management/employees_management.h"

namespace vel {

bool isOtherOrganisationRefusal(qint64 errorCode, const QString &errorString) {
    if (errorCode == 10) return true;
    // The Russian marker stops mid-word so that differing noun endings match.
    for (const char *marker : {"другой организац", "another organization", "other organization"})
        if (errorString.contains(QString::fromUtf8(marker), Qt::CaseInsensitive)) return true;
    return false;
}

} // namespace vel
