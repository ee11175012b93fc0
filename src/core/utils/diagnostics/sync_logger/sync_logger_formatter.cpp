/*
 * Renders synchronisation messages as short texts of labelled counts, ready for a log. Each
 * formatter feeds list sizes into a Summary, which yields its text only if something was appended,
 * so a message with nothing to count gives an empty string. The two answer types share one
 * template, and a flag selects their small differences in layout. For a PutAll answer a second
 * Summary collects the refused records, which are looked up in the request and printed through the
 * mutually recursive JSON helpers. Nothing is kept between calls.
 */
#include "core/utils/diagnostics/sync_logger/sync_logger.h"

#include <QSet>

namespace vel {

namespace {

// The overloads hide whether a message declares a list as plain or optional.
template <class T>
int countOf(const QList<T> &list) {
    return int(list.size());
}
// An absent list counts as 0, so the summaries do not tell it apart from an empty one.
template <class T>
int countOf(const std::optional<QList<T>> &list) {
    return list ? int(list->size()) : 0;
}

// The common frame: a header, then sections that each end with their closing piece; the empty
// text when no section was appended.
class Summary {
public:
    explicit Summary(QString header) : _text(std::move(header)) {}
    // Writes the count even when it is 0 and marks the summary as filled; callers that want zeros
    // left out use lineIf.
    void line(const char *label, int count, const char *closing = " ") {
        _text += QLatin1String(label) + QString::number(count) + QLatin1String(closing);
        _any = true;
    }
    void lineIf(const char *label, int count, const char *closing = " ") {
        if (count > 0) line(label, count, closing);
    }
    // One non-zero side is enough to print both: 2 and 0 for tasks give "Tasks: 2 TasksRem: 0 ".
    // The second label brings its own leading blank, since none is added between the two.
    void pair(const char *first, int a, const char *second, int b) {
        if (a == 0 && b == 0) return;
        _text += QLatin1String(first) + QString::number(a) + QLatin1String(second) + QString::number(b) +
                QLatin1Char(' ');
        _any = true;
    }
    // Marks the summary as filled whatever the piece holds, so even an empty piece makes the
    // header appear.
    void raw(const QString &piece) {
        _text += piece;
        _any = true;
    }
    // The header is stored from the start, so this flag, not the length of the text, tells whether
    // there is anything to show.
    QString result() const { return _any ? _text : QString(); }

private:
    QString _text;
    bool _any = false;
};

// Declared ahead because the helpers call each other: a value may be an object, whose entries are
// values again.
QString jsonValueText(const Json &v);

QString stageText(const Json &stage) {
    const auto field = [&](const char *key) {
        // The key is checked before it is read, because the const index operator must not be used
        // with a missing key. A stage that is no object, a missing key and a JSON null all read
        // "null".
        return stage.is_object() && stage.contains(key) ? jsonValueText(stage[key]) : QStringLiteral("null");
    };
    return QStringLiteral("StageResponse(uid: ") + field("UID") + QStringLiteral(", name: ") + field("Name") +
            QStringLiteral(", color: ") + field("Color") + QLatin1Char(')');
}

QString mapText(const Json &object) {
    QStringList pairs;
    for (const auto &[key, value] : object.items()) {
        // Arrays under this key get their own form at any depth. A stage with UID "s" and Name
        // "New" but no colour prints as Stages: [StageResponse(uid: s, name: New, color: null)].
        // If the value is not an array, it takes the general path.
        if (key == "Stages" && value.is_array()) {
            QStringList stages;
            for (const auto &s : value) stages << stageText(s);
            pairs << QString::fromStdString(key) + QStringLiteral(": [") + stages.join(QStringLiteral(", ")) +
                            QLatin1Char(']');
        } else {
            pairs << QString::fromStdString(key) + QStringLiteral(": ") + jsonValueText(value);
        }
    }
    return QLatin1Char('{') + pairs.join(QStringLiteral(", ")) + QLatin1Char('}');
}

// Strings are written without quotes or escapes, so the result is for reading and cannot be parsed
// back: the text "5" and the number 5 look the same.
QString jsonValueText(const Json &v) {
    if (v.is_null()) return QStringLiteral("null");
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_object()) return mapText(v);
    if (v.is_array()) {
        // Elements go through this function again, so nesting is kept: [1,["a",null]] becomes [1,
        // [a, null]].
        QStringList items;
        for (const auto &e : v) items << jsonValueText(e);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    // Numbers and booleans: whole numbers in decimal, reals in their shortest round-trip form
    // with at least one decimal (5.0).
    return QString::fromStdString(v.dump());
}

// ProcessAll and getsessionchanges answers share their parts and labels.
template <class Answer>
QString formatAnswer(const Answer &a, bool processAll) {
    Summary s(processAll ? QStringLiteral("\n--ProcessAllResponse \n")
                         : QStringLiteral("\n--GetSessionChangesResponse \n"));
    // Adds the counts of one table. The two flags change the text for ProcessAll answers alone;
    // with processAll false they have no effect and zero counts are left out.
    const auto part = [&](const auto &p, const char *add, const char *remove, const char *send, const char *processed,
                          bool twoBlanks, bool addWhenAny) {
        const int nAdd = countOf(p.listAddObjects), nDel = countOf(p.listDeleteObjects),
                  nSend = countOf(p.listSendObjects), nProc = countOf(p.listProcessDeleted);
        // The double blank applies to the Add entry only; the other entries of the table close
        // with one blank.
        const char *closing = processAll && twoBlanks ? "  " : " ";
        if (processAll && addWhenAny) {
            // Here the Add count appears as soon as any of the four is non-zero. No added and two
            // sent boards give "Add Boards: 0  Send Boards: 2 " in a ProcessAll answer, but just
            // "Send Boards: 2 " in a session-changes answer.
            if (nAdd + nDel + nSend + nProc > 0) s.line(add, nAdd, closing);
        } else {
            s.lineIf(add, nAdd, closing);
        }
        s.lineIf(remove, nDel);
        s.lineIf(send, nSend);
        s.lineIf(processed, nProc);
    };
    part(a.projectsResponse,
         "Add Projects: ", "Remove Projects: ", "Send Projects: ", "Process Deleted Projects: ", false, false);
    part(a.tasksResponse, "Add Tasks: ", "Remove Tasks: ", "Send Tasks: ", "Process Deleted Tasks: ", true, false);
    part(a.tagsResponse, "Add Tags: ", "Remove Tags: ", "Send Tags: ", "Process Deleted Tags: ", false, false);
    part(a.markersResponse, "Add Markers: ", "Remove Markers: ", "Send Markers: ", "Process Deleted Markers: ", false,
         false);
    part(a.taskMessagesResponse, "Add Task Messages: ", "Remove Task Messages: ", "Send Task Messages: ",
         "Process Deleted Task Messages: ", false, false);
    part(a.taskFilesResponse,
         "Add Task Files: ", "Remove Task Files: ", "Send Task Files: ", "Process Deleted Task Files: ", true, false);
    part(a.usersResponse, "Add Users: ", "Remove Users: ", "Send Users: ", "Process Deleted Users: ", false, false);
    part(a.boardsResponse, "Add Boards: ", "Remove Boards: ", "Send Boards: ", "Process Deleted Boards: ", true, true);
    part(a.cardsResponse, "Add Cards: ", "Remove Cards: ", "Send Cards: ", "Process Deleted Cards: ", true, true);
    part(a.cardFilesResponse,
         "Add Card Files: ", "Remove Card Files: ", "Send Card Files: ", "Process Deleted Card Files: ", false, true);
    part(a.cardMessagesResponse, "Add Card Messages: ", "Remove Card Messages: ", "Send Card Messages: ",
         "Process Deleted Card Messages: ", false, false);

    // Board photos have a download list where the other tables have removals, so they do not fit
    // the helper above.
    const auto &photos = a.boardPhotosResponse;
    s.lineIf("Add Board Photos: ", countOf(photos.listAddObjects));
    s.lineIf("Send Board Photos: ", countOf(photos.listSendObjects));
    s.lineIf("Need Download Board Photos: ", countOf(photos.listNeedDownloadObjects));

    const auto &groups = a.userGroupsResponse;
    const int gAdd = countOf(groups.listAddObjects), gSend = countOf(groups.listSendObjects),
              gProc = countOf(groups.listProcessDeleted), gDel = countOf(groups.listDeleteObjects);
    // A session-changes answer with added groups writes all four counts in one piece, zeros
    // included. Two additions and nothing else give "Add User Groups: 2 Send User Groups: 0
    // Process Deleted User Groups: 0 Delete User Groups: 0 ".
    if (!processAll && gAdd > 0) {
        s.raw(QStringLiteral("Add User Groups: ") + QString::number(gAdd) + QStringLiteral(" Send User Groups: ") +
              QString::number(gSend) + QStringLiteral(" Process Deleted User Groups: ") + QString::number(gProc) +
              QStringLiteral(" Delete User Groups: ") + QString::number(gDel) + QLatin1Char(' '));
    } else {
        s.lineIf("Add User Groups: ", gAdd);
    }
    s.lineIf("Send User Groups: ", gSend);
    s.lineIf("Process Deleted User Groups: ", gProc);
    s.lineIf("Delete User Groups: ", gDel);
    return s.result();
}

} // namespace

QString formatProcessAllRequest(const RequestProcessAll &r) {
    Summary s(QStringLiteral("\n--RequestProcessAll \n"));
    // Pairs keep the entities and removals of a table together, so a table with removals alone
    // still shows its entity count as 0.
    s.pair("projects: ", countOf(r.projects), " projectsRem: ", countOf(r.projectsRem));
    s.pair("Tasks: ", countOf(r.tasks), " TasksRem: ", countOf(r.tasksRem));
    s.pair("Boards: ", countOf(r.boards), " BoardsRem: ", countOf(r.boardsRem));
    s.pair("Task Messages: ", countOf(r.taskMessages), " Task MessagesRem: ", countOf(r.taskMessagesRem));
    s.pair("Tags: ", countOf(r.tags), " TagsRem: ", countOf(r.tagsRem));
    s.pair("Card Messages: ", countOf(r.cardMessages), " Card MessagesRem: ", countOf(r.cardMessagesRem));
    s.pair("Card Files: ", countOf(r.cardFiles), " Card FilesRem: ", countOf(r.cardFilesRem));
    s.pair("Markers: ", countOf(r.markers), " MarkersRem: ", countOf(r.markersRem));
    s.lineIf("Users: ", countOf(r.employee));
    s.pair("User Groups: ", countOf(r.userGroup), " User GroupsRem: ", countOf(r.userGroupsRem));
    s.pair("Files: ", countOf(r.files), " FilesRem: ", countOf(r.filesRem));
    // Unlike the pairs above, these are two separate photo lists, not entities with their
    // removals.
    s.pair("Users Photos New: ", countOf(r.usersPhotosNew), " Emps Photos: ", countOf(r.empsPhotos));
    s.lineIf("Boards Photos: ", countOf(r.boardsPhotos));
    return s.result();
}

QString formatProcessAllResponse(const ResponseProcessAll &response) { return formatAnswer(response, true); }

QString formatGetSessionChangesResponse(const GetSessionChangesResponse &response) {
    return formatAnswer(response, false);
}

// Apart from the card files, lists are counted on their own here and zeros drop out singly: three
// removed tasks and no sent ones give "TasksRem: 3 " without a "Tasks: 0".
QString formatPutAllRequest(const PutAllRequest &r) {
    Summary s(QStringLiteral("\n--PutAllRequest \n"));
    s.pair("Card Files: ", countOf(r.cardFiles), " Card FilesRem: ", countOf(r.cardFilesRem));
    s.lineIf("Employees: ", countOf(r.employees));
    s.lineIf("CardsRem: ", countOf(r.cardsRem));
    s.lineIf("Tags: ", countOf(r.tags));
    s.lineIf("Projects: ", countOf(r.projects));
    s.lineIf("Task Messages: ", countOf(r.taskMessages));
    s.lineIf("Boards: ", countOf(r.boards));
    s.lineIf("MarkersRem: ", countOf(r.markersRem));
    s.lineIf("User GroupsRem: ", countOf(r.userGroupsRem));
    s.lineIf("ProjectsRem: ", countOf(r.projectsRem));
    s.lineIf("TasksRem: ", countOf(r.tasksRem));
    s.lineIf("Cards: ", countOf(r.cards));
    s.lineIf("Markers: ", countOf(r.markers));
    s.lineIf("User Groups: ", countOf(r.userGroups));
    s.lineIf("NotificationsRem: ", countOf(r.notificationsRem));
    s.lineIf("Tasks: ", countOf(r.tasks));
    s.lineIf("Task Files: ", countOf(r.taskFiles));
    s.lineIf("TagsRem: ", countOf(r.tagsRem));
    s.lineIf("Card MessagesRem: ", countOf(r.cardMessagesRem));
    s.lineIf("Task MessagesRem: ", countOf(r.taskMessagesRem));
    s.lineIf("BoardsRem: ", countOf(r.boardsRem));
    s.lineIf("Task FilesRem: ", countOf(r.taskFilesRem));
    return s.result();
}

QString formatPutAllResponse(const PutAllResponse &a, const PutAllRequest &request) {
    // Two summaries are filled side by side, so the counts of all tables come first and the
    // refused records follow under their own header.
    Summary counts(QStringLiteral("\n--PutAllResponse \n"));
    Summary refusals(QStringLiteral("\n--PutAllResponse Failed \n"));
    const auto part = [&](const auto &p, const auto &sent, const char *change, const char *del, const char *processed,
                          const char *failed) {
        counts.lineIf(change, countOf(p.listChangeObjects));
        counts.lineIf(del, countOf(p.listDeleteObjects));
        counts.lineIf(processed, countOf(p.listProcessDeleted));
        counts.lineIf(failed, countOf(p.listFailedObjects));
        // Past this return the failed list is known to be present and not empty, which the
        // dereference below depends on.
        if (countOf(p.listFailedObjects) == 0) return;
        QSet<QString> refused;
        // The arrow compiles for an optional list and not for a plain one, so this picks the right
        // access for each answer type. It must be a compile-time choice, as the other branch would
        // not compile.
        if constexpr (requires { p.listFailedObjects->size(); }) {
            for (const auto &f : *p.listFailedObjects) refused.insert(f.uid);
        } else {
            for (const auto &f : p.listFailedObjects) refused.insert(f.uid);
        }
        QStringList records;
        // Records follow the order of the request, not of the answer, and toJson runs only for
        // refused ones. A refused uid that is not among the sent entities, such as that of a
        // removal, adds no record, though the label is still written.
        for (const auto &record : sent)
            if (refused.contains(record.uid)) records << mapText(record.toJson());
        refusals.raw(QLatin1String(failed) + records.join(QStringLiteral(", ")) + QLatin1Char(' '));
    };
    part(a.projectsResponse, request.projects,
         "Change Projects: ", "Delete Projects: ", "Process Deleted Projects: ", "Failed Projects: ");
    part(a.tasksResponse, request.tasks,
         "Change Tasks: ", "Delete Tasks: ", "Process Deleted Tasks: ", "Failed Tasks: ");
    part(a.tagsResponse, request.tags, "Change Tags: ", "Delete Tags: ", "Process Deleted Tags: ", "Failed Tags: ");
    part(a.markersResponse, request.markers,
         "Change Markers: ", "Delete Markers: ", "Process Deleted Markers: ", "Failed Markers: ");
    part(a.taskMessagesResponse, request.taskMessages, "Change Task Messages: ", "Delete Task Messages: ",
         "Process Deleted Task Messages: ", "Failed Task Messages: ");
    part(a.taskFilesResponse, request.taskFiles,
         "Change Task Files: ", "Delete Task Files: ", "Process Deleted Task Files: ", "Failed Task Files: ");
    // Refused users are looked up among the request's employees, the list in which they were sent.
    part(a.usersResponse, request.employees,
         "Change Users: ", "Delete Users: ", "Process Deleted Users: ", "Failed Users: ");
    part(a.boardsResponse, request.boards,
         "Change Boards: ", "Delete Boards: ", "Process Deleted Boards: ", "Failed Boards: ");
    part(a.cardsResponse, request.cards,
         "Change Cards: ", "Delete Cards: ", "Process Deleted Cards: ", "Failed Cards: ");
    part(a.cardFilesResponse, request.cardFiles,
         "Change Card Files: ", "Delete Card Files: ", "Process Deleted Card Files: ", "Failed Card Files: ");
    part(a.cardMessagesResponse, request.cardMessages, "Change Card Messages: ", "Delete Card Messages: ",
         "Process Deleted Card Messages: ", "Failed Card Messages: ");
    part(a.userGroupsResponse, request.userGroups,
         "Change User Groups: ", "Delete User Groups: ", "Process Deleted User Groups: ", "Failed User Groups: ");
    // Each half is empty when nothing was added to it, so an answer without refusals shows no
    // Failed header. One refused task gives "Failed Tasks: 1 " in the first half and its full
    // record in the second.
    return counts.result() + refusals.result();
}

} // namespace vel
