/*
 * Turns a signal into its name by using the variant's index as the position in a table, so the
 * table must follow the order of the alternatives in SyncSignal.
 */
#include "data/sync/sync_signals/sync_signal.h"

namespace vel {

QString syncSignalName(const SyncSignal &signal) {
    static const char *names[] = {"UpdateEmployeePhotoSignal",
                                  "AvatarLoadingSignal",
                                  "UpdateBoardPhotoSignal",
                                  "AddEmployeeResultSignal",
                                  "OkSignal",
                                  "ErrorSignal",
                                  "TaskChangedSignal",
                                  "ProcessAllSignal",
                                  "PutAllSignal",
                                  "GetSessionChangesSignal",
                                  "InviteSignal",
                                  "NoSessionIdSignal"};
    // Stops the build when the counts differ; two names in the wrong order would still pass.
    static_assert(std::size(names) == std::variant_size_v<SyncSignal>);
    return QString::fromLatin1(names[signal.index()]);
}

} // namespace vel
