#pragma once

// The diagnostics use the shared coroutine helpers under their own names.

#include "core/async/async.h"

namespace vel::diagnostics {

inline async::YieldToLoop yieldToEventLoop() { return {}; }
using async::within;

} // namespace vel::diagnostics
