#pragma once

// What a coroutine's await ends with when the source it waits for goes away before it answers (a
// database thread that ended with the read still out, a queue torn down with the job still
// waiting): the waiting coroutine, and each coroutine awaiting it in turn, unwinds and frees its
// frame instead of staying suspended for ever.
//
// It is not a std::exception on purpose. The caller is being torn down with the source, so no one
// is left to recover: handlers that recover from failures (`catch (const std::exception &)`, a
// fallback value and on) let it through, and only `catch (...)` blocks see it, which store it or
// clean up and rethrow. A `catch (...)` that swallows failures and goes on with its object lets it
// through first: `catch (const async::Abandoned &) { throw; }`.
namespace vel::async {

struct Abandoned {
    // What went away, for the log ("database thread", "write queue").
    const char *source = "";
};

} // namespace vel::async
