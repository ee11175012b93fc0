// Row models built from the server's entity records.

#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/model_support.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"

#include "domain/models/process_all_response/process_all_response.h"

namespace vel {

using namespace rowmodel;

namespace {
// Passes the field's name along with its text to parseDate. An empty text is handed over as well;
// only optD filters it out first.
QDateTime d(const QString &text, const char *field) { return parseDate(text, QString::fromLatin1(field)); }
// For dates the record may leave out: both a missing value and "" give nullopt without reaching
// parseDate, and other text is parsed just as in d().
std::optional<QDateTime> optD(const std::optional<QString> &text, const char *field) {
    if (!text || text->isEmpty()) return std::nullopt;
    return parseDate(*text, QString::fromLatin1(field));
}
} // namespace

// Starts from a default Task, so a member not assigned here keeps its default. Several names
// differ between the two sides (uidParent and parentUid, categories and tagUidsStr), so match the
// pairs by meaning when adding a field. The result still carries the -1 mark in canShowTask, by
// which updateTaskVisibility finds the trees it has to recompute.
Task Task::fromResponse(const TaskResponse &r) {
    Task t;
    t.uid = r.uid;
    t.parentUid = r.uidParent;
    t.order = r.order;
    t.orderNew = r.orderNew;
    t.collapsed = r.collapsed;
    t.name = r.name;
    t.comment = r.comment;
    t.status = r.status;
    t.termBegin = d(r.termBegin, "termBegin");
    t.termEnd = d(r.termEnd, "termEnd");
    t.emailPerformer = r.emailPerformer;
    t.uidProject = r.uidProject;
    t.uidMarker = r.uidMarker;
    // Any non-zero number counts as read here, whereas focus below is true for 1 alone: a value of
    // 2 would set readed but leave focus false.
    t.readed = r.readed != 0;
    t.performerReaded = r.performerReaded != 0;
    t.uidUserMarker = r.uidUserMarker;
    t.plugin = r.plugin;
    t.time = r.time;
    t.plan = r.plan;
    t.orderCustomer = r.orderCustomer;
    t.termBeginCustomer = d(r.termBeginCustomer, "termBeginCustomer");
    t.termEndCustomer = d(r.termEndCustomer, "termEndCustomer");
    t.emailCustomer = r.emailCustomer;
    // The categories text goes over unsplit, and its version follows in usnTagUidsStr.
    t.tagUidsStr = r.categories;
    t.contacts = r.contacts;
    t.createTime = d(r.createTime, "createTime");
    t.reminder = d(r.reminder, "reminder");
    t.performTime = d(r.performTime, "performTime");
    t.completeTime = d(r.completeTime, "completeTime");
// Turns one field name into one assignment, so a name in the VEL_TASK_SERIES list must exist with
// the same spelling in both Task and TaskResponse. The semicolon is part of the macro, which is
// why the line using it has none.
#define VEL_COPY(f) t.f = r.f;
    VEL_TASK_SERIES(VEL_COPY)
#undef VEL_COPY
    t.seriesEnd = d(r.seriesEnd, "seriesEnd");
    t.inWorkTime = d(r.inWorkTime, "inWorkTime");
    t.focus = r.focus == 1;
    t.emails = r.emails;
    t.checkList = r.checkList;
    t.usn = r.usn;
    t.usnUidParent = r.usnUidParent;
    t.usnEmailPerformer = r.usnEmailPerformer;
    t.usnName = r.usnName;
    t.usnComment = r.usnComment;
    t.usnStatus = r.usnStatus;
    t.usnOrder = r.usnOrder;
    t.usnUidProject = r.usnUidProject;
    t.usnUidMarker = r.usnUidMarker;
    // One version arrives for the term: termBegin and termEnd have no versions of their own. The
    // customer's dates likewise share usnCustomerTerm.
    t.usnTerm = r.usnTerm;
    t.usnReaded = r.usnReaded;
    t.usnCollapsed = r.usnCollapsed;
    t.usnTagUidsStr = r.usnCategories;
    t.usnCustomerOrder = r.usnCustomerOrder;
    t.usnCustomerTerm = r.usnCustomerTerm;
    t.usnCreateTime = r.usnCreateTime;
    t.usnPerformTime = r.usnPerformTime;
    t.usnCompleteTime = r.usnCompleteTime;
    t.usnContacts = r.usnContacts;
    t.usnSeries = r.usnSeries;
    t.usnOrderNew = r.usnOrderNew;
    t.usnPerformerReaded = r.usnPerformerReaded;
    t.usnPlugin = r.usnPlugin;
    t.usnTime = r.usnTime;
    t.usnUidUserMarker = r.usnUidUserMarker;
    t.usnInWorkTime = r.usnInWorkTime;
    t.usnFocus = r.usnFocus;
    t.usnPlan = r.usnPlan;
    t.usnListMembers = r.usnListMembers;
    t.usnCheckList = r.usnCheckList;
    t.usnReminder = r.usnReminder;
    // The visibility pass computes the flag once the row is written.
    t.canShowTask = -1;
    t.notifyDetails = r.notifyDetails;
    t.usnNotifyDetails = r.usnNotifyDetails;
    return t;
}

// Both dates go through d(), so they are parsed even when empty; CardMessage treats the same two
// fields as optional.
TaskMessage TaskMessage::fromResponse(const TaskMessageResponse &r) {
    TaskMessage m;
    m.uid = r.uid;
    m.taskUid = r.taskUid;
    m.quoteUid = r.quoteUid;
    m.creatorEmail = r.emailCreator;
    m.message = r.msg;
    m.createdDate = d(r.dateCreate, "dateCreate");
    m.modifyDate = d(r.dateModify, "dateModify");
    m.isDeleted = r.deleted == 1;
    m.usn = r.usn;
    m.messageUsn = r.usnMsg;
    m.isDeletedUsn = r.usnDeleted;
    m.type = r.type;
    // The reactions arrive as JSON text and are held parsed; their version is copied separately
    // below.
    m.emotions = EmojiData::fromJsonText(r.emotions);
    m.emotionsUsn = r.usnEmotions;
    return m;
}

namespace {
// The fields that task and card files share; a file from the server is on it already.
template <class File, class Response>
void fillFileFields(File &f, const Response &r) {
    // Written once for both file kinds, this relies on the two row types and the two records
    // spelling these members alike. The owner's uid differs in name (taskUid, cardUid), so each
    // caller sets it after this call.
    f.uid = r.uid;
    f.fileUid = r.fileUid;
    f.creatorEmail = r.emailCreator;
    f.createdDate = d(r.createTime, "createTime");
    f.orderInt = r.order;
    f.fileName = r.fileName;
    f.fileSize = r.fileSize;
    f.fileVersion = r.fileVersion;
    f.usn = r.usn;
    f.orderIntUsn = r.usnOrder;
    f.fileNameUsn = r.usnName;
    f.fileSizeUsn = r.usnSize;
    f.fileVersionUsn = r.usnVersion;
    f.isLoaded = 1;
    f.quoteUid = r.quoteUid;
    f.emotions = EmojiData::fromJsonText(r.emotions);
    f.emotionsUsn = r.usnEmotions;
}
} // namespace

TaskFile TaskFile::fromResponse(const TaskFileResponse &r) {
    TaskFile f;
    fillFileFields(f, r);
    f.taskUid = r.taskUid;
    // Not taken from the record: a file built here starts with an empty audioText.
    f.audioText = QString();
    return f;
}

// The uid keeps the server's letter case until toMap upper-cases it for the table. Comparing this
// value with a stored Board through operator== can therefore report a difference when only the
// case of the uid differs.
Board Board::fromResponse(const BoardResponse &r) {
    Board b;
    b.uid = r.uid;
    b.parentUid = r.uidParent;
    b.creatorEmail = r.emailCreator;
    b.name = r.name;
    b.comment = r.comment;
    b.orderNew = r.orderNew;
    // The record calls this version usnOrder although it belongs to orderNew; Card and UserGroup
    // follow the same pairing.
    b.orderNewUsn = r.usnOrder;
    b.collapsed = r.collapsed;
    b.admins = r.admins;
    b.writes = r.writes;
    b.reads = r.reads;
    b.favoriteOrder = r.favoriteOrder;
    b.usn = r.usn;
    b.nameUsn = r.usnName;
    b.commentUsn = r.usnComment;
    b.parentUidUsn = r.usnUidParent;
    b.collapsedUsn = r.usnCollapsed;
    b.adminsUsn = r.usnAdmins;
    b.readsUsn = r.usnReads;
    b.writesUsn = r.usnWrites;
    b.favoriteOrderUsn = r.usnFavoriteOrder;
    b.color = r.color;
    b.colorUsn = r.usnColor;
    // Only the version of the stages is set here. The stages themselves are separate rows, built
    // by Stage::fromResponse.
    b.stagesUsn = r.usnStages;
    b.publicLinkStatus = r.publicLinkStatus;
    b.showDate = r.showDate == 1;
    b.favorite = r.favorite == 1;
    b.publicLinkStatusUsn = r.usnPublicLinkStatus;
    b.showDateUsn = r.usnShowDate;
    b.favoriteUsn = r.usnFavorite;
    b.usnStock = r.usnStock;
    b.stock = r.stock;
    return b;
}

// The caller supplies the board's uid and the position, which are not read from the record. As in
// Stage::fromMap, the values must follow the declaration order of the members.
Stage Stage::fromResponse(const StageResponse &r, const QString &boardUid, double orderNew) {
    return Stage{r.uid, r.name, r.color, boardUid, orderNew};
}

Card Card::fromResponse(const CardResponse &r) {
    Card c;
    c.uid = r.uid;
    c.board = r.board;
    c.stage = r.stage;
    c.contact = r.contact;
    c.coverFile = r.coverFile;
    c.name = r.name;
    c.user = r.user;
    c.comment = r.comment;
    c.createdDate = d(r.dateCreate, "dateCreate");
    c.dateMove = d(r.dateMove, "dateMove");
    c.termBegin = d(r.termBegin, "termBegin");
    c.termEnd = d(r.termEnd, "termEnd");
    c.orderNew = r.orderNew;
    c.cost = r.cost;
    c.status = r.status;
    c.coverSizeX = r.coverSizeX;
    c.coverSizeY = r.coverSizeY;
    c.coverColor = r.coverColor;
    c.checkList = r.checkList;
    c.creatorEmail = r.emailCreator;
    c.usn = r.usn;
    c.orderNewUsn = r.usnOrder;
    c.nameUsn = r.usnName;
    c.userUsn = r.usnUser;
    c.commentUsn = r.usnComment;
    c.boardUsn = r.usnBoard;
    c.stageUsn = r.usnStage;
    c.costUsn = r.usnCost;
    c.contactUsn = r.usnContact;
    c.dateMoveUsn = r.usnDateMove;
    // A single version covers termBegin and termEnd, and the next line does the same for the
    // cover's file, size and colour: a change to one of them can't be told from a change to
    // another by version.
    c.termUsn = r.usnTerm;
    c.coverUsn = r.usnCover;
    c.statusUsn = r.usnStatus;
    c.checkListUsn = r.usnCheckList;
    return c;
}

// Dates and the deleted mark may be missing in this record, so they are handled as optionals,
// unlike in TaskMessage.
CardMessage CardMessage::fromResponse(const CardMessageResponse &r) {
    CardMessage m;
    m.uid = r.uid;
    m.cardUid = r.cardUid;
    m.quoteUid = r.quoteUid;
    m.creatorEmail = r.emailCreator;
    m.message = r.msg;
    m.createdDate = optD(r.dateCreate, "dateCreate");
    m.modifyDate = optD(r.dateModify, "dateModify");
    // The presence test must come first, as reading an empty optional is undefined. Missing and 0
    // both give false; only 1 gives true.
    m.isDeleted = r.deleted && *r.deleted == 1;
    m.usn = r.usn;
    m.messageUsn = r.usnMsg;
    m.isDeletedUsn = r.usnDeleted;
    m.type = r.type;
    m.emotions = EmojiData::fromJsonText(r.emotions);
    m.emotionsUsn = r.usnEmotions;
    return m;
}

CardFile CardFile::fromResponse(const CardFileResponse &r) {
    CardFile f;
    fillFileFields(f, r);
    f.cardUid = r.cardUid;
    return f;
}

Project Project::fromResponse(const ProjectResponse &r) {
    Project p;
    p.uid = r.uid;
    p.parentUid = r.parentUid;
    p.creatorEmail = r.emailCreator;
    p.name = r.name;
    p.comment = r.comment;
    p.orderInt = r.order;
    p.collapsed = r.collapsed;
    // The project's flags are true for exactly 1, so 0 and any other number read as false.
    p.isShow = r.show == 1;
    p.isFavorite = r.favorite == 1;
    p.isClosed = r.isClosed == 1;
    // isQuite is filled from quiet, and isQuiteUsn from usnQuiet; the spelling differs between row
    // and record.
    p.isQuite = r.quiet == 1;
    p.color = r.color;
    // The members come as emails, while their version is named usnListMembers; UserGroup pairs the
    // same two fields.
    p.sharedUsers = r.emails;
    p.favoriteOrder = r.favoriteOrder;
    p.usn = r.usn;
    p.nameUsn = r.usnName;
    p.parentUidUsn = r.usnUidParent;
    p.commentUsn = r.usnComment;
    p.orderIntUsn = r.usnOrder;
    p.collapsedUsn = r.usnCollapsed;
    p.isShowUsn = r.usnShow;
    p.isFavoriteUsn = r.usnFavorite;
    p.isClosedUsn = r.usnIsClosed;
    p.sharedUsersUsn = r.usnListMembers;
    p.isQuiteUsn = r.usnQuiet;
    p.colorUsn = r.usnColor;
    p.favoriteOrderUsn = r.usnFavoriteOrder;
    return p;
}

Tag Tag::fromResponse(const TagResponse &r) {
    Tag t;
    t.uid = r.uid;
    t.parentUid = r.uidParent;
    t.orderInt = r.order;
    t.creatorEmail = r.emailCreator;
    t.name = r.name;
    t.comment = r.comment;
    t.collapsed = r.collapsed;
    // group, show and favorite become bools by comparison with 1, but collapsed above is passed on
    // without that test.
    t.isGroup = r.group == 1;
    t.isShow = r.show == 1;
    t.isFavorite = r.favorite == 1;
    t.backColor = r.backColor;
    t.usn = r.usn;
    t.nameUsn = r.usnName;
    t.parentUidUsn = r.usnUidParent;
    t.commentUsn = r.usnComment;
    t.orderIntUsn = r.usnOrder;
    t.collapsedUsn = r.usnCollapsed;
    t.isGroupUsn = r.usnGroup;
    t.isShowUsn = r.usnShow;
    t.isFavoriteUsn = r.usnFavorite;
    t.backColorUsn = r.usnBackColor;
    return t;
}

MarkerModel MarkerModel::fromResponse(const MarkerResponse &r) {
    MarkerModel m;
    m.uid = r.uid;
    m.creatorEmail = r.emailCreator;
    m.name = r.name;
    m.orderInt = r.order;
    m.isUpperCase = r.uppercase == 1;
    // forecolor and backcolor in the record correspond to textColor and backColor here, and their
    // versions follow the same pairing.
    m.textColor = r.forecolor;
    m.backColor = r.backcolor;
    m.usn = r.usn;
    m.nameUsn = r.usnName;
    m.orderIntUsn = r.usnOrder;
    m.isUpperCaseUsn = r.usnUppercase;
    m.textColorUsn = r.usnForecolor;
    m.backColorUsn = r.usnBackcolor;
    return m;
}

User User::fromResponse(const UserResponse &r) {
    User u;
    u.uid = r.uid;
    u.usn = r.usn;
    u.orderInt = r.order;
    u.orderIntUsn = r.usnOrder;
    // Copied as sent, without the trimming and lower-casing that isSameLogin applies when it
    // compares.
    u.login = r.login;
    u.title = r.title;
    u.titleUsn = r.usnTitle;
    u.phone = r.phone;
    u.phoneUsn = r.usnPhone;
    return u;
}

UserGroup UserGroup::fromResponse(const UserGroupResponse &r) {
    UserGroup g;
    g.uid = r.uid;
    g.usn = r.usn;
    g.name = r.name;
    g.nameUsn = r.usnName;
    g.parentUid = r.parentUid;
    g.parentUidUsn = r.usnUidParent;
    // A bool here, whereas Board keeps the number: a value of 2 would give false for a group but
    // stay 2 for a board.
    g.collapsed = r.collapsed == 1;
    g.collapsedUsn = r.usnCollapsed;
    g.creatorEmail = r.emailCreator;
    g.emails = r.emails;
    g.emailsUsn = r.usnListMembers;
    g.orderNew = r.orderNew;
    g.orderNewUsn = r.usnOrder;
    return g;
}

} // namespace vel
