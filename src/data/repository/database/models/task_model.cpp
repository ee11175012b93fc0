#include "data/repository/database/models/task_model.h"

#include "data/repository/database/models/model_support.h"

namespace vel {

using namespace rowmodel;

namespace {
// isReaded and isPerformerReaded read as true for every value but 0, an absent one included.
bool notZero(const DbRow &row, const QString &name) {
    const DbValue *v = row.find(name);
    if (!v || v->isNull()) return true;
    return v->toInt().value_or(1) != 0;
}
} // namespace

Task Task::fromMap(const DbRow &r) {
    Task t;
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
    t.contacts = optText(r, QStringLiteral("contactUids"));
    t.usnUidParent = integer(r, QStringLiteral("parentUidUsn"));
    t.usnEmailPerformer = integer(r, QStringLiteral("performerEmailUsn"));
    t.usnName = integer(r, QStringLiteral("nameUsn"));
    t.usnComment = integer(r, QStringLiteral("commentUsn"));
    t.usnStatus = integer(r, QStringLiteral("statusUsn"));
    t.usnOrder = integer(r, QStringLiteral("orderIntUsn"));
    t.usnUidProject = integer(r, QStringLiteral("projectUidUsn"));
    t.usnUidMarker = integer(r, QStringLiteral("markerUidUsn"));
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
    t.usnReminder = integer(r, QStringLiteral("usnReminder"));
    t.notifyDetails = text(r, QStringLiteral("notifyDetails"));
    t.usnNotifyDetails = integer(r, QStringLiteral("notifyDetailsUsn"));
    return t;
}

DbRow Task::toMap() const {
    // Every column below is named once: appended without looking for an earlier one (a first
    // download or a sync answer maps tens of thousands of tasks).
    DbRow r;
    r.reserve(72);
    auto put = [&r](const char *column, DbValue v) { r.append(QString::fromLatin1(column), std::move(v)); };
    put("uid", uid);
    put("parentUid", parentUid);
    put("orderInt", order);
    put("orderNew", orderNew);
    put("collapsed", collapsed);
    put("name", name);
    put("name_lc", name.toLower());
    put("comment", comment);
    put("comment_lc", comment.toLower());
    put("status", status);
    put("termBegin", formatDate(termBegin));
    put("termEnd", formatDate(termEnd));
    put("performerEmail", emailPerformer);
    put("projectUid", uidProject);
    put("markerUid", uidMarker);
    put("isReaded", flag(readed));
    put("isPerformerReaded", flag(performerReaded));
    put("time", time);
    put("plan", plan);
    put("customerOrder", orderCustomer);
    put("customerTermBegin", formatDate(termBeginCustomer));
    put("customerTermEnd", formatDate(termEndCustomer));
    put("customerEmail", emailCustomer);
    put("contactUids", optional(contacts));
    put("createdTime", formatDate(createTime));
    put("reminder", formatDate(reminder));
    put("performTime", formatDate(performTime));
    put("completeTime", formatDate(completeTime));
#define VEL_WRITE(f) put(#f, f);
    VEL_TASK_SERIES(VEL_WRITE)
#undef VEL_WRITE
    put("seriesEnd", formatDate(seriesEnd));
    put("inWorkTime", formatDate(inWorkTime));
    put("isFocused", flag(focus));
    put("checkList", checkList);
    put("usn", usn);
    put("parentUidUsn", usnUidParent);
    put("performerEmailUsn", usnEmailPerformer);
    put("nameUsn", usnName);
    put("commentUsn", usnComment);
    put("statusUsn", usnStatus);
    put("orderIntUsn", usnOrder);
    put("projectUidUsn", usnUidProject);
    put("markerUidUsn", usnUidMarker);
    put("termUsn", usnTerm);
    put("isReadedUsn", usnReaded);
    put("collapsedUsn", usnCollapsed);
    put("customerOrderUsn", usnCustomerOrder);
    put("customerTermUsn", usnCustomerTerm);
    put("createdTimeUsn", usnCreateTime);
    put("performTimeUsn", usnPerformTime);
    put("completeTimeUsn", usnCompleteTime);
    put("contactUidsUsn", optional(usnContacts));
    put("seriesUsn", usnSeries);
    put("orderNewUsn", usnOrderNew);
    put("isPerformerReadedUsn", usnPerformerReaded);
    put("timeUsn", usnTime);
    put("inWorkTimeUsn", usnInWorkTime);
    put("isFocusedUsn", usnFocus);
    put("emails", emails);
    put("planUsn", usnPlan);
    put("checkListUsn", usnCheckList);
    put("tagUidsStr", tagUidsStr);
    put("tagUidsStrUsn", usnTagUidsStr);
    put("sharedAccessUsn", usnListMembers);
    put("intTermBegin", wallClockMillis(termBegin));
    put("intTermEnd", wallClockMillis(termEnd));
    put("canShowTask", canShowTask);
    put("usnReminder", usnReminder);
    put("intCustomerTermBegin", wallClockMillis(termBeginCustomer));
    put("intCustomerTermEnd", wallClockMillis(termEndCustomer));
    put("userMarkerUid", uidUserMarker);
    put("userMarkerUidUsn", usnUidUserMarker);
    put("notifyDetails", notifyDetails);
    put("notifyDetailsUsn", usnNotifyDetails);
    return r;
}

Task Task::copyWith(const QString &newUid, const QString &newParentUid, const QString &newCustomer,
                    const QString &newPerformer, double newOrderNew, const CopyOptions &o) const {
    Task t = *this;
    t.uid = newUid;
    t.parentUid = newParentUid;
    t.emailCustomer = newCustomer;
    t.emailPerformer = newPerformer;
    t.orderNew = newOrderNew;
    if (o.canShowTask) t.canShowTask = *o.canShowTask;
    if (o.checkList) t.checkList = *o.checkList;
    if (o.reminder) t.reminder = *o.reminder;
    if (o.uidMarker) t.uidMarker = *o.uidMarker;
    if (o.uidUserMarker) t.uidUserMarker = *o.uidUserMarker;
    if (o.usnContacts) t.usnContacts = *o.usnContacts;
    if (o.usnPlugin) t.usnPlugin = *o.usnPlugin;
    if (o.usnUidUserMarker) t.usnUidUserMarker = *o.usnUidUserMarker;
    t.usn = t.usnUidParent = t.usnEmailPerformer = t.usnName = t.usnComment = t.usnStatus = t.usnOrder = 0;
    t.usnUidProject = t.usnUidMarker = t.usnTerm = t.usnReaded = t.usnCollapsed = t.usnTagUidsStr = 0;
    t.usnCustomerOrder = t.usnCustomerTerm = t.usnCreateTime = t.usnPerformTime = t.usnCompleteTime = 0;
    t.usnSeries = t.usnOrderNew = t.usnPerformerReaded = t.usnTime = t.usnInWorkTime = t.usnFocus = 0;
    t.usnPlan = t.usnListMembers = t.usnCheckList = t.usnReminder = 0;
    return t;
}

} // namespace vel
