/*
 * Derives the admin and owner answers and the registration date from two records fetched through
 * installed reader functions. The overloads that take records hold the rules; those without
 * arguments call the readers afresh each time and pass the results on. Until setReaders() has run
 * both records count as absent, which gives false or an empty string.
 */
#include "core/helpers/user_info.h"

namespace vel {

namespace {

// Created on the first call and returned by reference, so setReaders() can assign a new function
// through it.
UserInfo::UserReader &userReader() {
    static UserInfo::UserReader r;
    return r;
}

UserInfo::OrganisationReader &organisationReader() {
    static UserInfo::OrganisationReader r;
    return r;
}

std::optional<StoredOrganisationRecord> organisation() {
    return organisationReader() ? organisationReader()() : std::nullopt;
}

bool bothSameEmail(const std::optional<QString> &a, const std::optional<QString> &b) {
    // Two absent addresses do not match, so a missing e-mail on either side makes nobody the
    // owner.
    return a && b && a->toLower() == b->toLower();
}

} // namespace

void UserInfo::setReaders(UserReader user, OrganisationReader org) {
    userReader() = std::move(user);
    organisationReader() = std::move(org);
}

std::optional<StoredUserRecord> UserInfo::user() { return userReader() ? userReader()() : std::nullopt; }

bool UserInfo::userIsAdmin(const std::optional<StoredUserRecord> &user,
                           const std::optional<StoredOrganisationRecord> &org) {
    if (!user) return false;
    if (user->admin != QStringLiteral("0")) // an absent field is not "0"
        return true;
    // The organisation's owner administers it whatever the flag says; both e-mails must be known.
    return org && bothSameEmail(user->email, org->ownerEmail);
}

bool UserInfo::userIsOwner(const std::optional<StoredUserRecord> &user,
                           const std::optional<StoredOrganisationRecord> &org) {
    return user && org && bothSameEmail(user->email, org->ownerEmail);
}

QString UserInfo::getRegistrationDate(const std::optional<StoredOrganisationRecord> &org) {
    return org && org->registrationDate ? *org->registrationDate : QString();
}

bool UserInfo::userIsAdmin() { return userIsAdmin(user(), organisation()); }
bool UserInfo::userIsOwner() { return userIsOwner(user(), organisation()); }
// The owner test goes first; the readers run again for the admin test only when it fails.
bool UserInfo::isOwnerOrAdmin() { return userIsOwner() || userIsAdmin(); }
QString UserInfo::getRegistrationDate() { return getRegistrationDate(organisation()); }

} // namespace vel
