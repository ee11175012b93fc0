#pragma once

// What one answer of a session changed, as the sync events tell it: the entity types touched and
// the task and card uids added or changed and deleted.

#include "core/helpers/enums.h"
#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/process_all_response/process_all_response.h"
#include "domain/models/put_all_response/put_all_response.h"

#include <QSet>
#include <QStringList>

namespace vel {

enum class TypeOfSync { processAll, getSessionChanges, putAll };

struct ChangeSummary {
    QSet<EntityType> entityTypes;
    QStringList taskUids;
    QStringList deletedTaskUids;
    QStringList cardUids;
    QStringList deletedCardUids;

    // Adds the other's types and appends its lists (a uid may then occur twice).
    void append(const ChangeSummary &other);
    bool operator==(const ChangeSummary &) const = default;
};

ChangeSummary summarizeChanges(const ResponseProcessAll &answer);
ChangeSummary summarizeChanges(const GetSessionChangesResponse &answer);
ChangeSummary summarizeChanges(const PutAllResponse &answer);

} // namespace vel
