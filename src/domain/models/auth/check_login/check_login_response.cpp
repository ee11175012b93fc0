/*
 * Translates between the yes/no enum and its wire text; the decoder goes through the same text
 * lookup, so both accept the same spellings.
 */
#include "domain/models/auth/check_login/check_login_response.h"

namespace vel {

QString enumText(CheckLoginResult v) { return QStringLiteral("CheckLoginResult.") + checkLoginResultWireText(v); }

QString checkLoginResultWireText(CheckLoginResult v) {
    return v == CheckLoginResult::yes ? QStringLiteral("yes") : QStringLiteral("no");
}

std::optional<CheckLoginResult> checkLoginResultFromText(const QString &text) {
    if (text == QLatin1String("yes")) return CheckLoginResult::yes;
    if (text == QLatin1String("no")) return CheckLoginResult::no;
    return std::nullopt;
}

CheckLoginResult proto::wire::CheckLoginResultW::decode(const Json &v, std::string_view key) {
    const QString text =
            v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
    // Only a JSON string is looked up: true or 1 is dumped to text just for the failure message.
    if (v.is_string())
        if (auto r = checkLoginResultFromText(text)) return *r;
    // This call must not return, since no value follows it.
    failMessage(key, "yes or no", QStringLiteral("`%1` is not one of the supported values: yes, no").arg(text));
}

} // namespace vel
