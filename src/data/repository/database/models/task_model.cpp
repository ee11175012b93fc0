/*
 * Converts a task between a database row and the Task struct, and makes the copy that a reassigned
 * task starts from. fromMap and toMap spell out their columns by hand, except the series integers,
 * which both take from the VEL_TASK_SERIES list. A new column therefore has to go into the struct,
 * both methods and the table schema together. The two methods are not mirror images: toMap also
 * writes lower-case and millisecond columns worked out from other fields, and fromMap does not
 * read those back. copyWith works on the struct alone and touches no row.
 */
#include "data/repository/database/models/task_model.h"

#include "data/repository/database/models/model_support.h"

namespace vel {

using namespace rowmodel;

namespace {
// isReaded and isPerformerReaded read as true for every value but 0, an absent one included.
bool notZero(const DbRow &row, const QString &name) {
    // The pointer test has to stand first: || stops there, so isNull is not called through a null
    // pointer when the row lacks the column.
    const DbValue *v = row.find(name);
    if (!v || v->isNull()) return true;
    // Only a real 0 gives false. 1 and 2 give true, and a value for which toInt yields no number
    // falls back to 1 and gives true as well.
    return v->toInt().value_or(1) != 0;
}
} // namespace

// Looks up columns by name, so their order in the row does not matter and further columns are
// ignored. A row with an empty completeTime takes the moment of the read, so two reads of it can
// compare unequal, and writing the result back with toMap stores that moment.
Task Task::fromMap(const DbRow &r) {
    Task t;
    // Read as an optional so that NULL and an empty text are both caught before parseDate sees
    // them; the other dates go through date() and have no such branch.
    const std::optional<QString> complete = optText(r, QStringLiteral("completeTime"));
    t.completeTime =
            (!complete || complete->isEmpty()) ? nowWallClock() : parseDate(*complete, QStringLiteral("completeTime"));
    t.uid = text(r, QStringLiteral("uid"));
    t.parentUid = text(r, QStringLiteral("parentUid"));
    t.order = integer(r, QStringLiteral("orderInt"));
    t.orderNew = real(r, QStringLiteral("orderNew"));
    t.collapsed = integer(r, QStringLiteral("collapsed"));
    t.name = text(r, QStringLiteral("name"));
    t.comment = text(r, QStringLiteral("comment"));
    t.status = integer(r, QStringLiteral("status"));
    t.termBegin = date(r, QStringLiteral("termBegin"));
    t.termEnd = date(r, QStringLiteral("termEnd"));
    t.emailPerformer = text(r, QStringLiteral("performerEmail"));
    t.uidProject = text(r, QStringLiteral("projectUid"));
    t.uidMarker = text(r, QStringLiteral("markerUid"));
    t.uidUserMarker = text(r, QStringLiteral("userMarkerUid"));
    // The struct starts both flags as false, but a NULL or absent column turns them into true
    // here, so a default Task and one read from a sparse row differ.
    t.readed = notZero(r, QStringLiteral("isReaded"));
    t.performerReaded = notZero(r, QStringLiteral("isPerformerReaded"));
    t.time = integer(r, QStringLiteral("time"));
    t.plan = integer(r, QStringLiteral("plan"));
    t.orderCustomer = integer(r, QStringLiteral("customerOrder"));
    t.termBeginCustomer = date(r, QStringLiteral("customerTermBegin"));
    t.termEndCustomer = date(r, QStringLiteral("customerTermEnd"));
    t.emailCustomer = text(r, QStringLiteral("customerEmail"));
    t.createTime = date(r, QStringLiteral("createdTime"));
    t.reminder = date(r, QStringLiteral("reminder"));
    t.performTime = date(r, QStringLiteral("performTime"));
// For seriesType this expands to t.seriesType = integer(r, QStringLiteral("seriesType")). It works
// only while field and column share one spelling; a series column with another name must be read
// by hand, as seriesEnd is.
#define VEL_READ(f) t.f = integer(r, QStringLiteral(#f));
    VEL_TASK_SERIES(VEL_READ)
#undef VEL_READ
    t.seriesEnd = date(r, QStringLiteral("seriesEnd"));
    t.inWorkTime = date(r, QStringLiteral("inWorkTime"));
    t.focus = flagIsOne(r, QStringLiteral("isFocused"));
    t.checkList = text(r, QStringLiteral("checkList"));
    t.tagUidsStr = text(r, QStringLiteral("tagUidsStr"));
    t.usn = integer(r, QStringLiteral("usn"));
    t.emails = text(r, QStringLiteral("emails"));
    // contacts and usnContacts stay optional, so a task with no stored value can be told from one
    // with an empty text or version 0.
    t.contacts = optText(r, QStringLiteral("contactUids"));
    t.usnUidParent = integer(r, QStringLiteral("parentUidUsn"));
    t.usnEmailPerformer = integer(r, QStringLiteral("performerEmailUsn"));
    t.usnName = integer(r, QStringLiteral("nameUsn"));
    t.usnComment = integer(r, QStringLiteral("commentUsn"));
    t.usnStatus = integer(r, QStringLiteral("statusUsn"));
    t.usnOrder = integer(r, QStringLiteral("orderIntUsn"));
    t.usnUidProject = integer(r, QStringLiteral("projectUidUsn"));
    t.usnUidMarker = integer(r, QStringLiteral("markerUidUsn"));
    // One version number covers termBegin and termEnd as a pair. The customer's dates share
    // customerTermUsn in the same way, and the series fields share seriesUsn.
    t.usnTerm = integer(r, QStringLiteral("termUsn"));
    t.usnReaded = integer(r, QStringLiteral("isReadedUsn"));
    t.usnCollapsed = integer(r, QStringLiteral("collapsedUsn"));
    t.usnTagUidsStr = integer(r, QStringLiteral("tagUidsStrUsn"));
    t.usnCustomerOrder = integer(r, QStringLiteral("customerOrderUsn"));
    t.usnCustomerTerm = integer(r, QStringLiteral("customerTermUsn"));
    t.usnCreateTime = integer(r, QStringLiteral("createdTimeUsn"));
    t.usnPerformTime = integer(r, QStringLiteral("performTimeUsn"));
    t.usnCompleteTime = integer(r, QStringLiteral("completeTimeUsn"));
    t.usnContacts = optInteger(r, QStringLiteral("contactUidsUsn"));
    t.usnSeries = integer(r, QStringLiteral("seriesUsn"));
    t.usnOrderNew = integer(r, QStringLiteral("orderNewUsn"));
    t.usnPerformerReaded = integer(r, QStringLiteral("isPerformerReadedUsn"));
    t.usnTime = integer(r, QStringLiteral("timeUsn"));
    t.usnUidUserMarker = integer(r, QStringLiteral("userMarkerUidUsn"));
    t.usnInWorkTime = integer(r, QStringLiteral("inWorkTimeUsn"));
    t.usnFocus = integer(r, QStringLiteral("isFocusedUsn"));
    t.usnPlan = integer(r, QStringLiteral("planUsn"));
    t.usnListMembers = integer(r, QStringLiteral("sharedAccessUsn"));
    t.usnCheckList = integer(r, QStringLiteral("checkListUsn"));
    t.canShowTask = integer(r, QStringLiteral("canShowTask"));
    // This column carries its prefix in front, unlike the others that end in Usn; toMap and the
    // table definition use the same spelling.
    t.usnReminder = integer(r, QStringLiteral("usnReminder"));
    t.notifyDetails = text(r, QStringLiteral("notifyDetails"));
    t.usnNotifyDetails = integer(r, QStringLiteral("notifyDetailsUsn"));
    return t;
}

// The derived columns are computed from the fields at the moment of the call, so a full write
// keeps them in step. Code that updates only name, comment or one of the term dates must write the
// matching _lc or int column too.
DbRow Task::toMap() const {
    // Every column below is named once: appended without looking for an earlier one (a first
    // download or a sync answer maps tens of thousands of tasks).
    // The names are literals that share their static text (no name is allocated for each task).
    DbRow r;
    r.reserve(72);
    // Takes both arguments by value and moves them into the row. Since append does not search, a
    // column put twice would stay in the row twice.
    auto put = [&r](QString column, DbValue v) { r.append(std::move(column), std::move(v)); };
    put(QStringLiteral("uid"), uid);
    put(QStringLiteral("parentUid"), parentUid);
    put(QStringLiteral("orderInt"), order);
    put(QStringLiteral("orderNew"), orderNew);
    put(QStringLiteral("collapsed"), collapsed);
    put(QStringLiteral("name"), name);
    // A name "Report Q1" is stored as "report q1". QString::toLower folds letters of other
    // alphabets too, while SQLite's built-in lower() handles ASCII only, so the folding has to
    // happen here and a search text must be folded in the same way.
    put(QStringLiteral("name_lc"), name.toLower());
    put(QStringLiteral("comment"), comment);
    put(QStringLiteral("comment_lc"), comment.toLower());
    put(QStringLiteral("status"), status);
    put(QStringLiteral("termBegin"), formatDate(termBegin));
    put(QStringLiteral("termEnd"), formatDate(termEnd));
    put(QStringLiteral("performerEmail"), emailPerformer);
    put(QStringLiteral("projectUid"), uidProject);
    put(QStringLiteral("markerUid"), uidMarker);
    put(QStringLiteral("isReaded"), flag(readed));
    put(QStringLiteral("isPerformerReaded"), flag(performerReaded));
    put(QStringLiteral("time"), time);
    put(QStringLiteral("plan"), plan);
    put(QStringLiteral("customerOrder"), orderCustomer);
    put(QStringLiteral("customerTermBegin"), formatDate(termBeginCustomer));
    put(QStringLiteral("customerTermEnd"), formatDate(termEndCustomer));
    put(QStringLiteral("customerEmail"), emailCustomer);
    put(QStringLiteral("contactUids"), optional(contacts));
    put(QStringLiteral("createdTime"), formatDate(createTime));
    put(QStringLiteral("reminder"), formatDate(reminder));
    put(QStringLiteral("performTime"), formatDate(performTime));
    put(QStringLiteral("completeTime"), formatDate(completeTime));
// The operand # turns the field name into the column name, so an entry added to the list is
// declared, read and written at once. The column itself still has to be added to the Tasks table.
#define VEL_WRITE(f) put(#f, f);
    VEL_TASK_SERIES(VEL_WRITE)
#undef VEL_WRITE
    put(QStringLiteral("seriesEnd"), formatDate(seriesEnd));
    put(QStringLiteral("inWorkTime"), formatDate(inWorkTime));
    put(QStringLiteral("isFocused"), flag(focus));
    put(QStringLiteral("checkList"), checkList);
    put(QStringLiteral("usn"), usn);
    put(QStringLiteral("parentUidUsn"), usnUidParent);
    put(QStringLiteral("performerEmailUsn"), usnEmailPerformer);
    put(QStringLiteral("nameUsn"), usnName);
    put(QStringLiteral("commentUsn"), usnComment);
    put(QStringLiteral("statusUsn"), usnStatus);
    put(QStringLiteral("orderIntUsn"), usnOrder);
    put(QStringLiteral("projectUidUsn"), usnUidProject);
    put(QStringLiteral("markerUidUsn"), usnUidMarker);
    put(QStringLiteral("termUsn"), usnTerm);
    put(QStringLiteral("isReadedUsn"), usnReaded);
    put(QStringLiteral("collapsedUsn"), usnCollapsed);
    put(QStringLiteral("customerOrderUsn"), usnCustomerOrder);
    put(QStringLiteral("customerTermUsn"), usnCustomerTerm);
    put(QStringLiteral("createdTimeUsn"), usnCreateTime);
    put(QStringLiteral("performTimeUsn"), usnPerformTime);
    put(QStringLiteral("completeTimeUsn"), usnCompleteTime);
    put(QStringLiteral("contactUidsUsn"), optional(usnContacts));
    put(QStringLiteral("seriesUsn"), usnSeries);
    put(QStringLiteral("orderNewUsn"), usnOrderNew);
    put(QStringLiteral("isPerformerReadedUsn"), usnPerformerReaded);
    put(QStringLiteral("timeUsn"), usnTime);
    put(QStringLiteral("inWorkTimeUsn"), usnInWorkTime);
    put(QStringLiteral("isFocusedUsn"), usnFocus);
    put(QStringLiteral("emails"), emails);
    put(QStringLiteral("planUsn"), usnPlan);
    put(QStringLiteral("checkListUsn"), usnCheckList);
    put(QStringLiteral("tagUidsStr"), tagUidsStr);
    put(QStringLiteral("tagUidsStrUsn"), usnTagUidsStr);
    put(QStringLiteral("sharedAccessUsn"), usnListMembers);
    // Integer copies of the text dates written above, taken from the same fields. The term indexes
    // of Tasks are built on these numbers, so they must change whenever the text does.
    put(QStringLiteral("intTermBegin"), wallClockMillis(termBegin));
    put(QStringLiteral("intTermEnd"), wallClockMillis(termEnd));
    put(QStringLiteral("canShowTask"), canShowTask);
    put(QStringLiteral("usnReminder"), usnReminder);
    put(QStringLiteral("intCustomerTermBegin"), wallClockMillis(termBeginCustomer));
    put(QStringLiteral("intCustomerTermEnd"), wallClockMillis(termEndCustomer));
    put(QStringLiteral("userMarkerUid"), uidUserMarker);
    put(QStringLiteral("userMarkerUidUsn"), usnUidUserMarker);
    put(QStringLiteral("notifyDetails"), notifyDetails);
    put(QStringLiteral("notifyDetailsUsn"), usnNotifyDetails);
    return r;
}

// Copies the whole task first and then replaces parts, so whatever is not named below, such as
// status, dates and contacts, carries over from the source. The five leading arguments are always
// applied, even when empty.
Task Task::copyWith(const QString &newUid, const QString &newParentUid, const QString &newCustomer,
                    const QString &newPerformer, double newOrderNew, const CopyOptions &o) const {
    Task t = *this;
    t.uid = newUid;
    t.parentUid = newParentUid;
    t.emailCustomer = newCustomer;
    t.emailPerformer = newPerformer;
    t.orderNew = newOrderNew;
    // An option without a value keeps the source's value. One that holds an empty text, a 0 or an
    // invalid date still replaces it, so a caller clears checkList by passing an empty QString,
    // not by leaving the option out.
    if (o.canShowTask) t.canShowTask = *o.canShowTask;
    if (o.checkList) t.checkList = *o.checkList;
    if (o.reminder) t.reminder = *o.reminder;
    if (o.uidMarker) t.uidMarker = *o.uidMarker;
    if (o.uidUserMarker) t.uidUserMarker = *o.uidUserMarker;
    if (o.usnContacts) t.usnContacts = *o.usnContacts;
    if (o.usnPlugin) t.usnPlugin = *o.usnPlugin;
    if (o.usnUidUserMarker) t.usnUidUserMarker = *o.usnUidUserMarker;
    // The versions belong to the source row and would be wrong under a new uid. Those of contacts,
    // plugin and user marker are not in this list: they keep the source's value unless an option
    // sets them. A version field added to Task has to be added here if a copy should start at 0.
    t.usn = t.usnUidParent = t.usnEmailPerformer = t.usnName = t.usnComment = t.usnStatus = t.usnOrder = 0;
    t.usnUidProject = t.usnUidMarker = t.usnTerm = t.usnReaded = t.usnCollapsed = t.usnTagUidsStr = 0;
    t.usnCustomerOrder = t.usnCustomerTerm = t.usnCreateTime = t.usnPerformTime = t.usnCompleteTime = 0;
    t.usnSeries = t.usnOrderNew = t.usnPerformerReaded = t.usnTime = t.usnInWorkTime = t.usnFocus = 0;
    t.usnPlan = t.usnListMembers = t.usnCheckList = t.usnReminder = 0;
    return t;
}

} // namespace vel
