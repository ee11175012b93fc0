#pragma once

// Handing a project over to another member ("changeprojectowner"); answered by ReturnCodeResult.

#include "domain/models/employees_management/employees_management.h"

namespace vel {

// clang-format off
#define VEL_FIELDS_CHANGE_PROJECT_OWNER_REQUEST(F) \
    VEL_CREDENTIAL_FIELDS(F) \
    F(uidPrj, "uid_prj", wire::Text) \
    F(emailNewOwner, "email_new_owner", wire::Text)
// clang-format on

struct ChangeProjectOwnerRequest {
    VEL_RECORD(ChangeProjectOwnerRequest, VEL_FIELDS_CHANGE_PROJECT_OWNER_REQUEST)
};

} // namespace vel
