/*
 * Maps rows to projects, tags, markers, employees, users and user groups, and builds rows from
 * them again. Two reading styles are used: projects, tags and markers demand nearly all their
 * columns, while users and user groups replace missing or NULL values with defaults, and employees
 * sit between the two. In both styles a wrongly typed text or number throws FormatError, whereas
 * flags simply read as false unless they hold the integer 1. Employees and users also choose a
 * display name from several columns during the read. The functions share no state and can be
 * called in any order.
 */
#include "data/repository/database/models/organisation_models.h"

#include "data/repository/database/models/model_support.h"

namespace vel {

using namespace rowmodel;

namespace {
// Type-checked reads that substitute a value for NULL or a missing column.
QString textOr(const DbRow &r, const char *c, const QString &fallback = {}) {
    // The fallback replaces only a missing or NULL column. Stored empty text is returned as it is,
    // so callers that want to treat blank as absent must check for it, as Employee and User do for
    // names.
    return optText(r, QString::fromLatin1(c)).value_or(fallback);
}
// Missing and NULL become 0, but a value that is not an integer still throws instead of being
// converted.
qint64 intOr(const DbRow &r, const char *c) { return optInteger(r, QString::fromLatin1(c)).value_or(0); }
double realOr(const DbRow &r, const char *c) {
    // Same contract as the two helpers above, written out because rowmodel has no optional read
    // for reals.
    const DbValue *v = r.find(QString::fromLatin1(c));
    if (!v || v->isNull()) return 0.0;
    // This check has to come before the dereference below, which relies on the value being a real.
    // An integer 3 is refused, not widened to 3.0.
    if (!v->isReal()) throw FormatError(QStringLiteral("column %1 is not a real").arg(QString::fromLatin1(c)));
    return *v->toReal();
}
} // namespace

// sharedUsers and the flags may be missing or NULL; the other columns must exist with the right
// type, or the project fails to load.
Project Project::fromMap(const DbRow &r) {
    Project p;
    p.uid = text(r, "uid");
    p.parentUid = text(r, "parentUid");
    p.creatorEmail = text(r, "creatorEmail");
    p.name = text(r, "name");
    p.comment = text(r, "comment");
    p.orderInt = integer(r, "orderInt");
    // An integer here and in Tag, so any stored number is preserved, whereas UserGroup reduces its
    // collapsed column to a bool.
    p.collapsed = integer(r, "collapsed");
    p.isShow = flagIsOne(r, "isShow");
    p.isFavorite = flagIsOne(r, "isFavorite");
    p.isClosed = flagIsOne(r, "isClosed");
    p.isQuite = flagIsOne(r, "isQuite");
    p.color = text(r, "color");
    // Stays nullopt for NULL, so a project with no stored value can be told from one with an empty
    // text. toMap keeps that difference.
    p.sharedUsers = optText(r, "sharedUsers");
    p.favoriteOrder = real(r, "favoriteOrder");
    p.usn = integer(r, "usn");
    p.nameUsn = integer(r, "nameUsn");
    p.parentUidUsn = integer(r, "parentUidUsn");
    p.commentUsn = integer(r, "commentUsn");
    p.orderIntUsn = integer(r, "orderIntUsn");
    p.collapsedUsn = integer(r, "collapsedUsn");
    p.isShowUsn = integer(r, "isShowUsn");
    p.isFavoriteUsn = integer(r, "isFavoriteUsn");
    p.isClosedUsn = integer(r, "isClosedUsn");
    p.sharedUsersUsn = integer(r, "sharedUsersUsn");
    p.isQuiteUsn = integer(r, "isQuiteUsn");
    p.colorUsn = integer(r, "colorUsn");
    p.favoriteOrderUsn = integer(r, "favoriteOrderUsn");
    return p;
}

// Flags are turned back into 0 or 1, which normalises odd values: an isShow of 2 reads as false
// and is written as 0. name_lc is computed from name on each call and never read back, so it
// follows a rename only when the row is built here.
DbRow Project::toMap() const {
    return DbRow{{"usn", usn},
                 {"uid", uid},
                 {"orderInt", orderInt},
                 {"orderIntUsn", orderIntUsn},
                 {"name", name},
                 {"name_lc", name.toLower()},
                 {"nameUsn", nameUsn},
                 {"parentUid", parentUid},
                 {"parentUidUsn", parentUidUsn},
                 {"collapsed", collapsed},
                 {"collapsedUsn", collapsedUsn},
                 {"comment", comment},
                 {"commentUsn", commentUsn},
                 {"isFavorite", flag(isFavorite)},
                 {"isFavoriteUsn", isFavoriteUsn},
                 {"isShow", flag(isShow)},
                 {"isShowUsn", isShowUsn},
                 {"creatorEmail", creatorEmail},
                 {"isQuite", flag(isQuite)},
                 {"isQuiteUsn", isQuiteUsn},
                 {"isClosed", flag(isClosed)},
                 {"isClosedUsn", isClosedUsn},
                 {"color", color},
                 {"colorUsn", colorUsn},
                 {"favoriteOrder", favoriteOrder},
                 {"favoriteOrderUsn", favoriteOrderUsn},
                 {"sharedUsers", optional(sharedUsers)},
                 {"sharedUsersUsn", sharedUsersUsn}};
}

// Text and number columns are all required. The three flags are tolerant, so a row without isGroup
// loads as a tag that is not a group.
Tag Tag::fromMap(const DbRow &r) {
    Tag t;
    t.uid = text(r, "uid");
    t.parentUid = text(r, "parentUid");
    t.orderInt = integer(r, "orderInt");
    t.creatorEmail = text(r, "creatorEmail");
    t.name = text(r, "name");
    t.comment = text(r, "comment");
    t.collapsed = integer(r, "collapsed");
    t.isGroup = flagIsOne(r, "isGroup");
    t.isShow = flagIsOne(r, "isShow");
    t.isFavorite = flagIsOne(r, "isFavorite");
    t.backColor = text(r, "backColor");
    t.usn = integer(r, "usn");
    t.nameUsn = integer(r, "nameUsn");
    t.parentUidUsn = integer(r, "parentUidUsn");
    t.commentUsn = integer(r, "commentUsn");
    t.orderIntUsn = integer(r, "orderIntUsn");
    t.collapsedUsn = integer(r, "collapsedUsn");
    t.isGroupUsn = integer(r, "isGroupUsn");
    t.isShowUsn = integer(r, "isShowUsn");
    t.isFavoriteUsn = integer(r, "isFavoriteUsn");
    t.backColorUsn = integer(r, "backColorUsn");
    return t;
}

// Only name gets a lower-case copy; the comment is stored once, unlike in Card, which adds
// comment_lc as well.
DbRow Tag::toMap() const {
    return DbRow{{"uid", uid},
                 {"parentUid", parentUid},
                 {"orderInt", orderInt},
                 {"creatorEmail", creatorEmail},
                 {"name", name},
                 {"name_lc", name.toLower()},
                 {"comment", comment},
                 {"collapsed", collapsed},
                 {"isGroup", flag(isGroup)},
                 {"isShow", flag(isShow)},
                 {"isFavorite", flag(isFavorite)},
                 {"backColor", backColor},
                 {"usn", usn},
                 {"nameUsn", nameUsn},
                 {"parentUidUsn", parentUidUsn},
                 {"commentUsn", commentUsn},
                 {"orderIntUsn", orderIntUsn},
                 {"collapsedUsn", collapsedUsn},
                 {"isGroupUsn", isGroupUsn},
                 {"isShowUsn", isShowUsn},
                 {"isFavoriteUsn", isFavoriteUsn},
                 {"backColorUsn", backColorUsn}};
}

// The uid is taken exactly as stored, with no change of case, although toMap writes it in upper
// case.
MarkerModel MarkerModel::fromMap(const DbRow &r) {
    MarkerModel m;
    m.uid = text(r, "uid");
    m.creatorEmail = text(r, "creatorEmail");
    m.name = text(r, "name");
    m.orderInt = integer(r, "orderInt");
    m.isUpperCase = flagIsOne(r, "isUpperCase");
    m.textColor = text(r, "textColor");
    m.backColor = text(r, "backColor");
    m.usn = integer(r, "usn");
    m.nameUsn = integer(r, "nameUsn");
    m.orderIntUsn = integer(r, "orderIntUsn");
    m.isUpperCaseUsn = integer(r, "isUpperCaseUsn");
    m.textColorUsn = integer(r, "textColorUsn");
    m.backColorUsn = integer(r, "backColorUsn");
    return m;
}

DbRow MarkerModel::toMap() const {
    // The uid is upper-cased on the way out, so a marker held as "ab-1" is written under "AB-1".
    // Code that looks up the written row by an exact match needs the upper-case form. The member
    // itself is unchanged.
    return DbRow{{"uid", uid.toUpper()},         {"creatorEmail", creatorEmail}, {"name", name},
                 {"name_lc", name.toLower()},    {"orderInt", orderInt},         {"isUpperCase", flag(isUpperCase)},
                 {"textColor", textColor},       {"backColor", backColor},       {"usn", usn},
                 {"nameUsn", nameUsn},           {"orderIntUsn", orderIntUsn},   {"isUpperCaseUsn", isUpperCaseUsn},
                 {"textColorUsn", textColorUsn}, {"backColorUsn", backColorUsn}};
}

// Only email is mandatory. It has to be read before the name, because it is the fallback for a
// blank one.
Employee Employee::fromMap(const DbRow &r) {
    Employee e;
    e.email = text(r, "email");
    const QString name = textOr(r, "name");
    // Trimming is used only for the test: "   " becomes the email, while " Ann " is kept with its
    // spaces.
    e.name = name.trimmed().isEmpty() ? e.email : name;
    e.phone = textOr(r, "phone");
    e.isCurrentUser = flagIsOne(r, "isCurrentUser");
    e.isAdmin = flagIsOne(r, "isAdmin");
    e.uid_global = textOr(r, "uid_global");
    e.uid = optText(r, "uid");
    e.invite = optInteger(r, "invite").value_or(0); // a member row written without it is a member
    // Left as nullopt when absent, so an employee with no position differs from one at position 0.
    e.orderInt = optInteger(r, "orderInt");
    return e;
}

// Writes the name as fromMap resolved it, so an employee loaded with a blank name is saved with
// the email as name. uid and orderInt are read from rows but are not among the keys here.
DbRow Employee::toMap() const {
    return DbRow{{"email", email},
                 {"name", name},
                 {"isCurrentUser", flag(isCurrentUser)},
                 {"phone", phone},
                 {"isAdmin", flag(isAdmin)},
                 {"invite", invite},
                 {"uid_global", uid_global}};
}

// nullopt means keep the current value, while an empty string is a real new value and clears the
// field. The email fallback of fromMap is not applied, so an empty new name stays empty in the
// copy. The original object is untouched.
Employee Employee::copyWith(std::optional<QString> newName, std::optional<QString> newPhone) const {
    Employee e = *this;
    if (newName) e.name = *newName;
    if (newPhone) e.phone = *newPhone;
    return e;
}

// Tolerant except for the email column, which supplies login and must hold text.
User User::fromMap(const DbRow &r) {
    User u;
    u.uid = textOr(r, "uid");
    u.usn = intOr(r, "usn");
    u.isTempEntity = flagIsOne(r, "isTempEntity");
    u.needSendObject = flagIsOne(r, "needSendObject");
    u.orderInt = intOr(r, "orderInt");
    u.orderIntUsn = intOr(r, "orderIntUsn");
    u.login = text(r, "email");
    const QString name = textOr(r, "name");
    // A non-empty name wins over title. There is no trimming, so a name of one space is used as it
    // is. The title column is read only when name is empty, so its type is not checked otherwise.
    u.title = !name.isEmpty() ? name : textOr(r, "title");
    u.titleUsn = intOr(r, "titleUsn");
    u.isCurrentUser = flagIsOne(r, "isCurrentUser");
    u.phone = textOr(r, "phone");
    u.phoneUsn = intOr(r, "phoneUsn");
    return u;
}

DbRow User::toMap() const {
    return DbRow{{"usn", usn},
                 {"uid", uid},
                 {"isTempEntity", flag(isTempEntity)},
                 {"needSendObject", flag(needSendObject)},
                 {"orderInt", orderInt},
                 {"orderIntUsn", orderIntUsn},
                 {"login", login},
                 {"title", title},
                 {"titleUsn", titleUsn},
                 {"isCurrentUser", flag(isCurrentUser)},
                 {"phone", phone},
                 {"phoneUsn", phoneUsn}};
}

// No column is required: an empty row gives a group with empty texts, zeros and false flags.
// Callers that need a usable uid have to check it themselves.
UserGroup UserGroup::fromMap(const DbRow &r) {
    UserGroup g;
    g.uid = textOr(r, "uid");
    g.usn = intOr(r, "usn");
    g.isTempEntity = flagIsOne(r, "isTempEntity");
    g.needSendObject = flagIsOne(r, "needSendObject");
    g.name = textOr(r, "name");
    g.nameUsn = intOr(r, "nameUsn");
    g.parentUid = textOr(r, "parentUid");
    g.parentUidUsn = intOr(r, "parentUidUsn");
    // Read as a flag, so any number other than 1 means not collapsed, and toMap writes it back as
    // 0.
    g.collapsed = flagIsOne(r, "collapsed");
    g.collapsedUsn = intOr(r, "collapsedUsn");
    g.creatorEmail = textOr(r, "creatorEmail");
    g.emails = textOr(r, "emails");
    g.emailsUsn = intOr(r, "emailsUsn");
    // A missing order becomes 0.0, which is the same as a group stored with 0.0.
    g.orderNew = realOr(r, "orderNew");
    g.orderNewUsn = intOr(r, "orderNewUsn");
    return g;
}

// Writes the full set of columns that fromMap reads, so defaults filled in during a read become
// stored values: a NULL name is saved as empty text and a NULL orderNew as 0.0.
DbRow UserGroup::toMap() const {
    return DbRow{{"usn", usn},
                 {"uid", uid},
                 {"isTempEntity", flag(isTempEntity)},
                 {"needSendObject", flag(needSendObject)},
                 {"name", name},
                 {"nameUsn", nameUsn},
                 {"parentUid", parentUid},
                 {"parentUidUsn", parentUidUsn},
                 {"collapsed", flag(collapsed)},
                 {"collapsedUsn", collapsedUsn},
                 {"creatorEmail", creatorEmail},
                 {"emails", emails},
                 {"emailsUsn", emailsUsn},
                 {"orderNew", orderNew},
                 {"orderNewUsn", orderNewUsn}};
}

} // namespace vel
