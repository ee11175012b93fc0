/*
 * Builds the one shared locator on the first call.
 */
#include "core/locator/service_locator.h"

namespace vel {

ServiceLocator &locator() {
    static ServiceLocator instance;
    return instance;
}

} // namespace vel
