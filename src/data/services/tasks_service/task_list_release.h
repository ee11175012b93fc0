#pragma once

#include "domain/models/elements/task_list_result.h"

namespace vel {

// Destroys a list on a pool thread. Freeing the tens of thousands of elements of a large list
// takes long enough to be felt on the main loop; a holder that replaces its list hands the old
// one over here instead of letting it go on the main thread. A list that shares its data with
// copies kept elsewhere only loses one reference.
void releaseTaskListOffThread(TaskListResult list);

} // namespace vel
