/*
 * Each check tests for missing input first and returns at the first rule that fails, so at most
 * one message comes back. The e-mail checks hand the text to a shared pattern anchored at both
 * ends. The others compare lengths in UTF-16 units.
 */
#include "core/utils/validators/app_field_validator.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/regex/app_reg_exp.h"

namespace vel {

std::optional<QString> AppFieldValidator::validateEmail(const QString &text) {
    if (text.isEmpty()) return localization().validator_required();
    if (!AppRegExp::matches(AppRegExp::emailRegExp(), text)) return localization().validator_invalid_email();
    return std::nullopt;
}

std::optional<QString> AppFieldValidator::validateEmailDefault(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return localization().validator_required();
    // Looser than validateEmail: a@b..com passes here, since the domain class includes the full
    // stop, but fails there.
    if (!AppRegExp::matches(AppRegExp::defaultEmailRegExp(), *text)) return localization().validator_invalid_email();
    return std::nullopt;
}

std::optional<QString> AppFieldValidator::validateName(const std::optional<QString> &text) {
    // Only U+0020 is removed, wherever it stands, so "A B" counts as 2 and passes.
    const QString stripped = text ? QString(*text).remove(u' ') : QString();
    if (stripped.isEmpty()) return localization().validator_enter_name();
    if (stripped.size() < 2) return localization().validator_name_too_short();
    return std::nullopt;
}

std::optional<QString> AppFieldValidator::validatePassword(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return localization().validator_field_empty();
    if (text->size() < 8) return localization().validator_password_too_short();
    return std::nullopt;
}

std::optional<QString> AppFieldValidator::validateField(const std::optional<QString> &text) {
    if (!text || text->isEmpty()) return localization().validator_required();
    if (text->size() < 2) return localization().validator_name_too_short();
    return std::nullopt;
}

} // namespace vel
