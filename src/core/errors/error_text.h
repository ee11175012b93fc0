#pragma once

#include "core/errors/errors.h"

#include <exception>

namespace vel {

// The text of a failure as logs and error states show it: an AppError's message, another
// exception's what(), "unknown error" for anything else.
inline QString errorText(const std::exception &e) {
    if (auto app = dynamic_cast<const AppError *>(&e)) return app->message();
    return QString::fromUtf8(e.what());
}
// The same for a captured failure; "null" when there is none.
inline QString errorText(const std::exception_ptr &error) {
    if (!error) return QStringLiteral("null");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The exception's what() as a text.
inline QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

} // namespace vel
