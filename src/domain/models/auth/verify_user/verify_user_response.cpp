/*
 * Holds the lookups on a VerifyUser answer that take more than reading a field: cutting a phone,
 * finding a date and finding a member.
 */
#include "domain/models/auth/verify_user/verify_user_response.h"

namespace vel {

QString phoneWithoutTimeZone(const QString &phone) {
    static const QString marker = QStringLiteral("(\"TimeZone: +3\")");
    const qsizetype at = phone.indexOf(marker);
    return at < 0 ? phone : phone.left(at);
}

// The vel:: qualifier is needed because the member's own name hides the free function here.
QString EmployeeResponse::phoneWithoutTimeZone() const { return vel::phoneWithoutTimeZone(phone); }

std::optional<QString> readRegistrationDate(const Json &answer) {
    if (!answer.is_object()) return std::nullopt;
    const auto org = answer.find("org_info");
    if (org == answer.end() || !org->is_object()) return std::nullopt;
    const auto date = org->find("registration_date");
    if (date == org->end() || !date->is_string()) return std::nullopt;
    return QString::fromStdString(date->get<std::string>());
}

// The pointer refers into employees, so it is valid only while that list lives unchanged; nullptr
// means no match.
const EmployeeResponse *VerifyUserResponse::findMember(const QString &login) const {
    for (const auto &e : employees)
        if (e.email.compare(login, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

} // namespace vel
