/*
 * Answers questions about a status code by comparing it with fixed sets, keeping no state. A code
 * outside the known ones fails each yes-or-no test and still gets a printable name, so callers may
 * pass any integer.
 */
#include "core/helpers/statuses.h"

namespace vel {

QString Statuses::nameOf(int code) {
    switch (code) {
    case TaskStatus::notBegin: return QStringLiteral("notBegin");
    case TaskStatus::completed: return QStringLiteral("completed");
    case TaskStatus::note: return QStringLiteral("note");
    case TaskStatus::inWork: return QStringLiteral("inWork");
    case TaskStatus::readyToApprove: return QStringLiteral("readyToApprove");
    case TaskStatus::paused: return QStringLiteral("paused");
    case TaskStatus::canceled: return QStringLiteral("canceled");
    case TaskStatus::rejected: return QStringLiteral("rejected");
    case TaskStatus::refine: return QStringLiteral("refine");
    default: break;
    }
    return QStringLiteral("unknown(%1)").arg(code);
}

// Rejected (8) and ready to approve (5) count here but not in isCustomerCompleted(), so such a
// task is finished for the performer while still open for the customer.
bool Statuses::isHiddenForPerformer(int code) {
    return code == TaskStatus::completed || code == TaskStatus::readyToApprove || code == TaskStatus::canceled ||
            code == TaskStatus::rejected;
}

bool Statuses::isCustomerCompleted(int code) { return code == TaskStatus::completed || code == TaskStatus::canceled; }

bool Statuses::isReadyOrRejected(int code) {
    return code == TaskStatus::readyToApprove || code == TaskStatus::rejected;
}

// The range alone would let the unused 2 through, hence the separate test.
bool Statuses::isKnown(int code) { return code >= 0 && code <= 9 && code != 2; }

} // namespace vel
