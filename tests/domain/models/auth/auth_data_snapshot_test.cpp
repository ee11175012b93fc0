/*
 * Fills an in-memory store with session, login, password, token and uid, passes it through
 * AuthDataSnapshot::fromStorage, and checks what the snapshot reports. Three answers are compared
 * for each store: the list of missing sync fields, readiness for sync, and whether the app may be
 * entered. A last case makes the uid read throw.
 */
#include "domain/models/auth/auth_data_snapshot.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vel;

namespace {

// An aggregate without a base class: the cases below fill it by position, so reordering the
// members silently changes what each row means.
struct Store {
    std::optional<QString> session, login, password, token, uid;
    bool uidUnreadable = false;
    std::optional<QString> readSessionId() const { return session; }
    std::optional<QString> readUserLogin() const { return login; }
    std::optional<QString> readUserPassword() const { return password; }
    std::optional<QString> readUserToken() const { return token; }
    std::optional<QString> readUserUid() const {
        if (uidUnreadable) throw std::runtime_error("keychain locked");
        return uid;
    }
};

TEST(AuthDataSnapshot, WhatIsMissingDecidesSyncAndEntry) {
    using F = SyncAuthDataField;
    struct Case {
        Store store;
        QList<F> missing;
        bool canEnter;
    };
    // An empty {} is a value that was never stored, while "" and " " are stored blanks; both count
    // as missing.
    const QList<Case> cases{
            {{"S", "me@x.io", "pw", {}, "U"}, {}, true},
            {{"S", "me@x.io", {}, "tok", "U"}, {}, true},         // a token stands in for the password
            {{"S", "me@x.io", "pw", {}, {}}, {F::userUid}, true}, // the sync engine restores the uid
            {{{}, "me@x.io", "pw", {}, "U"}, {F::sessionId}, false},
            {{" ", "\t", "", {}, "U"}, {F::sessionId, F::login, F::credential}, false}, // blanks are absent
            {{}, {F::sessionId, F::login, F::credential, F::userUid}, false},
    };
    for (const auto &c : cases) {
        const auto s = AuthDataSnapshot::fromStorage(c.store);
        EXPECT_EQ(s.missingSyncFields(), c.missing);
        EXPECT_EQ(s.isReadyForSync(), c.missing.isEmpty());
        EXPECT_EQ(s.canEnterApp(), c.canEnter);
    }
    // The uid "U" is present but its read throws; fromStorage must absorb that and report userUid
    // alone.
    Store locked{"S", "me@x.io", "pw", {}, "U", true};
    EXPECT_EQ(AuthDataSnapshot::fromStorage(locked).missingSyncFields(), QList<F>{F::userUid});
    EXPECT_EQ(toString(F::credential), QStringLiteral("SyncAuthDataField.credential"));
}

} // namespace
