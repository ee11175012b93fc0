#include "domain/models/auth/verify_user/verify_user_response.h"

namespace vel {

QString phoneWithoutTimeZone(const QString &phone) {
    static const QString marker = QStringLiteral("(\"TimeZone: +3\")");
    const qsizetype at = phone.indexOf(marker);
    return at < 0 ? phone : phone.left(at);
}

QString EmployeeResponse::phoneWithoutTimeZone() const { return vel::phoneWithoutTimeZone(phone); }

const EmployeeResponse *VerifyUserResponse::findMember(const QString &login) const {
    for (const auto &e : employees)
        if (e.email.compare(login, Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

} // namespace vel
