/*
 * Converts Board, Stage and BoardPhotoModel values to database rows and back. The column names are
 * plain string keys written once in fromMap and again in toMap, so a renamed or added column has
 * to be changed in both places. The two directions are not exact mirrors: toMap also writes a
 * derived lower-case name for boards and stages, which fromMap doesn't read, and it changes the
 * case of a board's uid.
 */
#include "data/repository/database/models/board_model.h"

#include "data/repository/database/models/model_support.h"

namespace vel {

using namespace rowmodel;

// Takes the uid as the row holds it, while toMap upper-cases it: a Board with uid "ab1" comes back
// from its own map as "AB1" and then differs under operator==.
Board Board::fromMap(const DbRow &r) {
    Board b;
    b.uid = text(r, "uid");
    b.parentUid = text(r, "parentUid");
    b.creatorEmail = text(r, "creatorEmail");
    b.name = text(r, "name");
    b.comment = text(r, "comment");
    b.orderNew = real(r, "orderNew");
    b.orderNewUsn = integer(r, "orderNewUsn");
    b.collapsed = integer(r, "collapsed");
    b.admins = text(r, "admins");
    b.writes = text(r, "writes");
    b.reads = text(r, "reads");
    b.favoriteOrder = real(r, "favoriteOrder");
    b.usn = integer(r, "usn");
    b.nameUsn = integer(r, "nameUsn");
    b.commentUsn = integer(r, "commentUsn");
    b.parentUidUsn = integer(r, "parentUidUsn");
    b.collapsedUsn = integer(r, "collapsedUsn");
    b.adminsUsn = integer(r, "adminsUsn");
    b.readsUsn = integer(r, "readsUsn");
    b.writesUsn = integer(r, "writesUsn");
    b.favoriteOrderUsn = integer(r, "favoriteOrderUsn");
    b.color = text(r, "color");
    b.colorUsn = integer(r, "colorUsn");
    b.stagesUsn = integer(r, "stagesUsn");
    b.publicLinkStatus = integer(r, "publicLinkStatus");
    // showDate and favorite become bools here and go back through flag() in toMap; collapsed and
    // publicLinkStatus stay numbers and keep values other than 0 and 1.
    b.showDate = flagIsOne(r, "showDate");
    b.favorite = flagIsOne(r, "favorite");
    b.publicLinkStatusUsn = integer(r, "publicLinkStatusUsn");
    b.showDateUsn = integer(r, "showDateUsn");
    b.favoriteUsn = integer(r, "favoriteUsn");
    b.usnStock = integer(r, "usnStock");
    b.stock = integer(r, "stock");
    return b;
}

// Only uid is upper-cased; parentUid is written as it stands. name_lc is computed from name on
// each call, so "Plan A" gives "plan a" and the two columns can't drift apart when a row is
// written from this map.
DbRow Board::toMap() const {
    return DbRow{{"uid", uid.toUpper()},
                 {"parentUid", parentUid},
                 {"creatorEmail", creatorEmail},
                 {"name", name},
                 {"name_lc", name.toLower()},
                 {"comment", comment},
                 {"orderNew", orderNew},
                 {"orderNewUsn", orderNewUsn},
                 {"collapsed", collapsed},
                 {"admins", admins},
                 {"writes", writes},
                 {"reads", reads},
                 {"favoriteOrder", favoriteOrder},
                 {"usn", usn},
                 {"nameUsn", nameUsn},
                 {"commentUsn", commentUsn},
                 {"parentUidUsn", parentUidUsn},
                 {"collapsedUsn", collapsedUsn},
                 {"adminsUsn", adminsUsn},
                 {"readsUsn", readsUsn},
                 {"writesUsn", writesUsn},
                 {"favoriteOrderUsn", favoriteOrderUsn},
                 {"color", color},
                 {"colorUsn", colorUsn},
                 {"stagesUsn", stagesUsn},
                 {"publicLinkStatus", publicLinkStatus},
                 {"showDate", flag(showDate)},
                 {"favorite", flag(favorite)},
                 {"publicLinkStatusUsn", publicLinkStatusUsn},
                 {"showDateUsn", showDateUsn},
                 {"favoriteUsn", favoriteUsn},
                 {"usnStock", usnStock},
                 {"stock", stock}};
}

// Positional initialisation: the values follow the order in which Stage declares its members.
// Three neighbours are strings, so swapping name and color, say, would still compile.
Stage Stage::fromMap(const DbRow &r) {
    return Stage{text(r, "uid"), text(r, "name"), text(r, "color"), text(r, "boardUid"), real(r, "orderNew")};
}

// Unlike Board::toMap, the uid keeps its letter case here.
DbRow Stage::toMap() const {
    return DbRow{{"uid", uid},     {"name", name},         {"name_lc", name.toLower()},
                 {"color", color}, {"boardUid", boardUid}, {"orderNew", orderNew}};
}

BoardPhotoModel BoardPhotoModel::fromMap(const DbRow &r) {
    return BoardPhotoModel{text(r, "uid"), integer(r, "usn"), text(r, "pathToFile")};
}

DbRow BoardPhotoModel::toMap() const { return DbRow{{"uid", uid}, {"usn", usn}, {"pathToFile", pathToFile}}; }

} // namespace vel
