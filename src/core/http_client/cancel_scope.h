#pragma once

#include "core/http_client/http_types.h"

#include <coroutine>
#include <memory>

namespace vel {

// The cancellation token of the work in progress on this thread: DioClient::withCancelToken makes
// its token current for the work inside its body, and every post started there takes it. The scope
// belongs to the work, not to a client: a post on any client inside the body carries it, a post
// that other work starts on the same client meanwhile does not.
//
// A coroutine suspended inside the body is resumed later from the event loop, where no scope is
// current. Awaiters that resume work (the HTTP transport, the retry wait) therefore capture the
// scope when they suspend and resume inside it; work resumed by any other awaiter continues
// without a scope unless that awaiter does the same (capture() and Captured::resume).
class CancelScope {
public:
    static std::shared_ptr<CancelToken> current();

    // Makes `token` current while it lives, then restores the scope that was current before.
    class Enter {
    public:
        explicit Enter(std::shared_ptr<CancelToken> token);
        ~Enter();
        Enter(const Enter &) = delete;
        Enter &operator=(const Enter &) = delete;

    private:
        std::shared_ptr<CancelToken> _previous;
    };

    // The scope current now, to resume a suspended coroutine in it.
    struct Captured {
        std::shared_ptr<CancelToken> token;
        void resume(std::coroutine_handle<> handle) const;
    };
    static Captured capture() { return {current()}; }

    // Replaces the current scope without restoring it (withCancelToken hands its caller back the
    // scope it was started in).
    static void set(std::shared_ptr<CancelToken> token);
};

} // namespace vel
