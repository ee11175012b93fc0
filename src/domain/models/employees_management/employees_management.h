#pragma once

// Managing the organisation's members: invitations, removal and administrator rights, with the
// answers the server gives to them.

#include "domain/models/employees_management/return_code_result.h"

namespace vel {

// Every request starts with the credentials; the password is absent for an account that signs in
// with a user token.
// clang-format off
#define VEL_CREDENTIAL_FIELDS(F) \
    F(sessionUid, "str_uid_session", wire::SecretText) \
    F(login, "login", wire::Text) \
    F(password, "password", wire::SecretOptText)

#define VEL_FIELDS_ADD_EMPLOYEE_REQUEST(F) \
    VEL_CREDENTIAL_FIELDS(F) \
    F(name, "name", wire::Text) \
    F(email, "email", wire::Text) \
    F(userPassword, "userpassword", wire::SecretText)

#define VEL_FIELDS_REMOVE_EMPLOYEE_REQUEST(F) \
    VEL_CREDENTIAL_FIELDS(F) \
    F(email, "email", wire::Text) \
    F(emailNew, "email_new", wire::Text)

#define VEL_FIELDS_UPDATE_EMP_ROLE_REQUEST(F) \
    VEL_CREDENTIAL_FIELDS(F) \
    F(email, "email_emp", wire::Text) \
    F(flagAdmin, "flag_admin", wire::Text)

#define VEL_FIELDS_ERROR_CODE_ANSWER(F) \
    F(errorCode, "error_code", wire::Int) \
    F(errorString, "error_string", wire::Text)

#define VEL_FIELDS_UPDATE_EMP_ROLE_RESPONSE(F) \
    F(errorCode, "error_code", wire::Int) \
    F(errorMsg, "error_string", wire::Text)
// clang-format on

// "addemp2": invites a person; this client always sends an empty `userPassword`.
struct AddEmployeeRequest {
    VEL_RECORD(AddEmployeeRequest, VEL_FIELDS_ADD_EMPLOYEE_REQUEST)
};
// "delemp": removes a member; `emailNew` is always empty from this client.
struct RemoveEmployeeRequest {
    VEL_RECORD(RemoveEmployeeRequest, VEL_FIELDS_REMOVE_EMPLOYEE_REQUEST)
};
// "setadmin": grants ("1") or withdraws ("0") the administrator rights.
struct UpdateEmpRoleRequest {
    VEL_RECORD(UpdateEmpRoleRequest, VEL_FIELDS_UPDATE_EMP_ROLE_REQUEST)
    static QString flagText(bool admin) { return admin ? QStringLiteral("1") : QStringLiteral("0"); }
};

struct RemoveEmployeeResponse {
    VEL_RECORD(RemoveEmployeeResponse, VEL_FIELDS_ERROR_CODE_ANSWER)
};
struct UpdateEmpRoleResponse {
    VEL_RECORD(UpdateEmpRoleResponse, VEL_FIELDS_UPDATE_EMP_ROLE_RESPONSE)
};

// Whether a refused invitation means that the person belongs to another organisation: code 10, or
// a message that says so in Russian or English, without regard to letter case.
bool isOtherOrganisationRefusal(qint64 errorCode, const QString &errorString);

} // namespace vel
