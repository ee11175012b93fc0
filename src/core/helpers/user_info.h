#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace vel {

// The fields of the signed-in account's stored records that the rules below read.
struct StoredUserRecord {
    std::optional<QString> email;
    std::optional<QString> admin; // "0" means not an administrator
};

struct StoredOrganisationRecord {
    std::optional<QString> ownerEmail;
    std::optional<QString> registrationDate;
};

// Whether the signed-in user administers or owns the organisation. The records are read from
// the identity store at each call, through the readers the composition root installs.
class UserInfo {
public:
    using UserReader = std::function<std::optional<StoredUserRecord>()>;
    using OrganisationReader = std::function<std::optional<StoredOrganisationRecord>()>;
    static void setReaders(UserReader user, OrganisationReader organisation);

    static std::optional<StoredUserRecord> user();
    static bool userIsAdmin();
    static bool userIsOwner();
    static bool isOwnerOrAdmin();
    static QString getRegistrationDate();

    // The same rules over given records.
    static bool userIsAdmin(const std::optional<StoredUserRecord> &user,
                            const std::optional<StoredOrganisationRecord> &organisation);
    static bool userIsOwner(const std::optional<StoredUserRecord> &user,
                            const std::optional<StoredOrganisationRecord> &organisation);
    static QString getRegistrationDate(const std::optional<StoredOrganisationRecord> &organisation);
};

} // namespace vel
