#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace vel {

enum class SyncAuthDataField { sessionId, login, credential, userUid };

inline QString toString(SyncAuthDataField f) {
    switch (f) {
    case SyncAuthDataField::sessionId: return QStringLiteral("SyncAuthDataField.sessionId");
    case SyncAuthDataField::login: return QStringLiteral("SyncAuthDataField.login");
    case SyncAuthDataField::credential: return QStringLiteral("SyncAuthDataField.credential");
    case SyncAuthDataField::userUid: return QStringLiteral("SyncAuthDataField.userUid");
    }
    return {};
}

// Which of the four pieces of stored sign-in data are present (held and not blank).
struct AuthDataSnapshot {
    bool hasSessionId = false;
    bool hasLogin = false;
    bool hasCredential = false;
    bool hasUserUid = false;
    bool operator==(const AuthDataSnapshot &) const = default;

    static bool present(const std::optional<QString> &v) { return v && !v->trimmed().isEmpty(); }

    // Any identity store (readSessionId, readUserLogin, readUserPassword, readUserToken,
    // readUserUid); a piece that cannot be read counts as absent.
    template <class Storage>
    static AuthDataSnapshot fromStorage(const Storage &storage) {
        const auto read = [](auto &&reader) -> std::optional<QString> {
            try {
                return reader();
            } catch (...) {
                return std::nullopt;
            }
        };
        AuthDataSnapshot s;
        s.hasSessionId = present(read([&] { return storage.readSessionId(); }));
        s.hasLogin = present(read([&] { return storage.readUserLogin(); }));
        s.hasCredential = present(read([&] { return storage.readUserPassword(); })) ||
                present(read([&] { return storage.readUserToken(); }));
        s.hasUserUid = present(read([&] { return storage.readUserUid(); }));
        return s;
    }

    QList<SyncAuthDataField> missingSyncFields() const {
        QList<SyncAuthDataField> out;
        if (!hasSessionId) out << SyncAuthDataField::sessionId;
        if (!hasLogin) out << SyncAuthDataField::login;
        if (!hasCredential) out << SyncAuthDataField::credential;
        if (!hasUserUid) out << SyncAuthDataField::userUid;
        return out;
    }
    bool isReadyForSync() const { return hasSessionId && hasLogin && hasCredential && hasUserUid; }
    // A missing user uid alone still lets the user in: the sync engine restores it.
    bool canEnterApp() const { return hasSessionId && hasLogin && hasCredential; }
};

} // namespace vel
