#pragma once

#include <QString>
#include <optional>

namespace vel {

// Field checks that forms run before they submit: nothing when the text is accepted, otherwise the
// message to show under the field, in the current interface language at the moment of the check.
class AppFieldValidator {
public:
    static std::optional<QString> validateEmail(const QString &text);
    static std::optional<QString> validateEmailDefault(const std::optional<QString> &text);
    static std::optional<QString> validateName(const std::optional<QString> &text);
    static std::optional<QString> validatePassword(const std::optional<QString> &text);
    static std::optional<QString> validateField(const std::optional<QString> &text);
};

} // namespace vel
