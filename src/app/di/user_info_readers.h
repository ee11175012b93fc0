#pragma once

#include <memory>

namespace vel {
class UserStorage;
}

namespace app {

// Points `UserInfo` at the identity store: the owner, administrator and registration-date rules
// then read the stored user and organisation records at each call.
void installUserInfoReaders(std::shared_ptr<vel::UserStorage> store);

} // namespace app
