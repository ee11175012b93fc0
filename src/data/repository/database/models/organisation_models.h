#pragma once

#include "core/db/db_row.h"

#include <QString>
#include <optional>

namespace vel {

struct ProjectResponse;
struct TagResponse;
struct MarkerResponse;
struct UserResponse;
struct UserGroupResponse;

// A project (a row of Projects); projects form a tree by parentUid.
struct Project {
    static inline const QString tableName = QStringLiteral("Projects");
    QString uid, parentUid, creatorEmail, name, comment;
    qint64 orderInt = 0, collapsed = 0;
    bool isShow = false, isFavorite = false, isClosed = false, isQuite = false;
    QString color;
    std::optional<QString> sharedUsers;
    double favoriteOrder = 0;
    qint64 usn = 0, nameUsn = 0, parentUidUsn = 0, commentUsn = 0, orderIntUsn = 0, collapsedUsn = 0, isShowUsn = 0,
           isFavoriteUsn = 0, isClosedUsn = 0, sharedUsersUsn = 0, isQuiteUsn = 0, colorUsn = 0, favoriteOrderUsn = 0;

    static Project fromMap(const DbRow &row);
    static Project fromResponse(const ProjectResponse &record);
    DbRow toMap() const;
    friend bool operator==(const Project &, const Project &) = default;
};

// A tag (a row of Tags); tags form a tree by parentUid.
struct Tag {
    static inline const QString tableName = QStringLiteral("Tags");
    QString uid, parentUid;
    qint64 orderInt = 0;
    QString creatorEmail, name, comment;
    qint64 collapsed = 0;
    bool isGroup = false, isShow = false, isFavorite = false;
    QString backColor;
    qint64 usn = 0, nameUsn = 0, parentUidUsn = 0, commentUsn = 0, orderIntUsn = 0, collapsedUsn = 0, isGroupUsn = 0,
           isShowUsn = 0, isFavoriteUsn = 0, backColorUsn = 0;

    static Tag fromMap(const DbRow &row);
    static Tag fromResponse(const TagResponse &record);
    DbRow toMap() const;
    friend bool operator==(const Tag &, const Tag &) = default;
};

// A colour marker (a row of Markers). toMap writes the uid in upper case.
struct MarkerModel {
    static inline const QString tableName = QStringLiteral("Markers");
    QString uid, creatorEmail, name;
    qint64 orderInt = 0;
    bool isUpperCase = false;
    QString textColor, backColor;
    qint64 usn = 0, nameUsn = 0, orderIntUsn = 0, isUpperCaseUsn = 0, textColorUsn = 0, backColorUsn = 0;

    static MarkerModel fromMap(const DbRow &row);
    static MarkerModel fromResponse(const MarkerResponse &record);
    DbRow toMap() const;
    friend bool operator==(const MarkerModel &, const MarkerModel &) = default;
};

// A member of the organisation (a row of Employees, keyed by e-mail; uid and orderInt come
// from the joined Users row when the query adds them).
struct Employee {
    QString name, email, phone;
    bool isCurrentUser = false, isAdmin = false;
    QString uid_global;
    std::optional<QString> uid;
    qint64 invite = 0;
    std::optional<qint64> orderInt;

    static Employee fromMap(const DbRow &row);
    DbRow toMap() const;
    Employee copyWith(std::optional<QString> name = std::nullopt, std::optional<QString> phone = std::nullopt) const;
    friend bool operator==(const Employee &, const Employee &) = default;
};

// A person known to the account (a row of Users); fromMap reads the members join.
struct User {
    static inline const QString tableName = QStringLiteral("Users");
    QString uid;
    qint64 usn = 0;
    bool isTempEntity = false, needSendObject = false;
    qint64 orderInt = 0, orderIntUsn = 0;
    QString login, title;
    qint64 titleUsn = 0;
    bool isCurrentUser = false;
    QString phone;
    qint64 phoneUsn = 0;

    static User fromMap(const DbRow &membersJoinRow);
    static User fromResponse(const UserResponse &record);
    DbRow toMap() const;
    friend bool operator==(const User &, const User &) = default;
};

// A department (a row of Users_groups); every NULL reads as its type's empty value.
struct UserGroup {
    static inline const QString tableName = QStringLiteral("Users_groups");
    QString uid;
    qint64 usn = 0;
    bool isTempEntity = false, needSendObject = false;
    QString name;
    qint64 nameUsn = 0;
    QString parentUid;
    qint64 parentUidUsn = 0;
    bool collapsed = false;
    qint64 collapsedUsn = 0;
    QString creatorEmail, emails;
    qint64 emailsUsn = 0;
    double orderNew = 0;
    qint64 orderNewUsn = 0;

    static UserGroup fromMap(const DbRow &row);
    static UserGroup fromResponse(const UserGroupResponse &record);
    DbRow toMap() const;
    UserGroup copyWith(const QString &newName) const {
        UserGroup g = *this;
        g.name = newName;
        return g;
    }
    friend bool operator==(const UserGroup &, const UserGroup &) = default;
};

// A downloaded photo of a person (a row of User_photos).
struct EmpPhotoModel {
    static inline const QString tableName = QStringLiteral("User_photos");
    QString uid;
    qint64 usn = 0;
    QString pathToFile;
    DbRow toMap() const { return DbRow{{"uid", uid}, {"usn", usn}, {"pathToFile", pathToFile}}; }
};

// A file content known to the account (a row of Files).
struct FileModel {
    static inline const QString tableName = QStringLiteral("Files");
    QString uid;
    qint64 usn = 0;
    DbRow toMap() const { return DbRow{{"uid", uid}, {"usn", usn}}; }
};

} // namespace vel
