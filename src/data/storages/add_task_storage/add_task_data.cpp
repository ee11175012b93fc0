/*
 * Turns an add-task draft into one JSON object and reads it back. Writing runs from toPrefsJson
 * through toPrefsMap to a writer for each kind of record; reading runs from fromPrefsJson through
 * fromPrefsMap to the matching reader, so the key names of both sides must stay equal. The small
 * typed readers at the top decide what happens to a missing, null or mistyped value, and the
 * record readers only add defaults. The repeat settings have no fixed shape and go through
 * encodeDynamic and decodeDynamic, which keep enough type information in the JSON to rebuild
 * dates.
 */
#include "data/storages/add_task_storage/add_task_storage.h"

#include "core/errors/errors.h"

#include <QRegularExpression>
#include <QTimeZone>

namespace vel {

using Json = nlohmann::ordered_json;

namespace {

// Stores the text as UTF-8. A null QString and an empty one both become "", so a value that may be
// absent has to go through opt instead.
Json text(const QString &s) { return Json(s.toStdString()); }
// Writes null for none, so the key is still present in the object. Texts and dates need their own
// conversion to a JSON string; the remaining types are ones that Json takes directly.
template <class T>
Json opt(const std::optional<T> &v) {
    if (!v) return nullptr;
    if constexpr (std::is_same_v<T, QString>) return text(*v);
    else if constexpr (std::is_same_v<T, QDateTime>) return text(draftDateText(*v));
    else return Json(*v);
}

// Being noreturn lets readInt end with this call and no return value.
[[noreturn]] void wrongType(const char *key) {
    throw FormatError(QStringLiteral("AddTaskData: \"%1\" has the wrong type").arg(QLatin1String(key)));
}

// Typed readers: absent and null are the same; a present value of the wrong type fails.
const Json *field(const Json &o, const char *key) {
    // Uses find because operator[] on a const object must not be given a missing key. The returned
    // pointer looks into `o`, so it is valid only while `o` lives unchanged.
    const auto it = o.find(key);
    return it == o.end() || it->is_null() ? nullptr : &*it;
}
std::optional<QString> readText(const Json &o, const char *key) {
    const Json *v = field(o, key);
    if (!v) return std::nullopt;
    // The type is checked before get, so a bad value ends in a FormatError naming the key and not
    // in an exception of the JSON library.
    if (!v->is_string()) wrongType(key);
    return QString::fromStdString(v->get<std::string>());
}
std::optional<bool> readBool(const Json &o, const char *key) {
    const Json *v = field(o, key);
    if (!v) return std::nullopt;
    if (!v->is_boolean()) wrongType(key);
    return v->get<bool>();
}
std::optional<qint64> readInt(const Json &o, const char *key) {
    const Json *v = field(o, key);
    if (!v) return std::nullopt;
    // Whole numbers take their own branch, so large values keep all their digits and do not pass
    // through a double. A real such as 3.9 falls to the next branch and gives 3.
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) return qint64(v->get<double>()); // a real is truncated
    wrongType(key);
}
std::optional<double> readReal(const Json &o, const char *key) {
    const Json *v = field(o, key);
    if (!v) return std::nullopt;
    // Whole numbers are accepted too: both 2 and 2.5 are valid reals.
    if (!v->is_number()) wrongType(key);
    return v->get<double>();
}
// Dates are lenient: only a string that parses is a date; anything else reads as absent.
std::optional<QDateTime> readDate(const Json &o, const char *key) {
    const Json *v = field(o, key);
    if (!v || !v->is_string()) return std::nullopt;
    return parseDraftDate(QString::fromStdString(v->get<std::string>()));
}
// Objects are lenient: anything else reads as absent.
const Json *readObject(const Json &o, const char *key) {
    const Json *v = field(o, key);
    return v && v->is_object() ? v : nullptr;
}
// Arrays are strict: a present non-array fails; non-object entries are skipped.
template <class F>
void eachObject(const Json &o, const char *key, F f) {
    // Absent and null mean no calls at all, so the caller's list stays as it was. To tell null
    // from an empty array, the caller has to test the field itself.
    const Json *v = field(o, key);
    if (!v) return;
    if (!v->is_array()) wrongType(key);
    for (const auto &e : *v)
        if (e.is_object()) f(e);
}

QDateTime epochLocal() { return QDateTime::fromMSecsSinceEpoch(0, Qt::LocalTime); }

// ---- records ------------------------------------------------------------------------------

QString roleName(BoardRole r) {
    // These names are the stored form of a role. Changing one makes drafts already written with
    // the old name read back without a role.
    switch (r) {
    case BoardRole::owner: return QStringLiteral("owner");
    case BoardRole::admin: return QStringLiteral("admin");
    case BoardRole::writer: return QStringLiteral("writer");
    case BoardRole::reader: return QStringLiteral("reader");
    }
    // Reached for a value outside the four roles. The empty text matches no name in roleFromName,
    // so it reads back as no role.
    return {};
}
// Searches by comparing with roleName, which keeps the spelling in one place. A new role needs
// both a case there and an entry in this list, or it is written but not read back.
std::optional<BoardRole> roleFromName(const QString &n) {
    for (auto r : {BoardRole::owner, BoardRole::admin, BoardRole::writer, BoardRole::reader})
        if (roleName(r) == n) return r;
    return std::nullopt;
}

Json personJson(const Persons &p) {
    Json j;
    j["uid"] = text(p.uid);
    j["name"] = text(p.name);
    j["email"] = text(p.email);
    // Both arms are spelled as Json because the conditional operator needs a common type.
    j["owner"] = p.owner ? Json(*p.owner) : Json(nullptr);
    j["phone"] = opt(p.phone);
    j["role"] = p.role ? text(roleName(*p.role)) : Json(nullptr);
    j["selected"] = p.selected;
    j["taskCount"] = p.taskCount;
    return j;
}
// Missing texts become empty and missing numbers 0, while owner, phone and role stay none, so the
// difference between "not known" and "empty" survives for those three.
Persons personFrom(const Json &o) {
    Persons p;
    p.uid = readText(o, "uid").value_or(QString());
    p.name = readText(o, "name").value_or(QString());
    p.email = readText(o, "email").value_or(QString());
    if (auto v = readInt(o, "owner")) p.owner = int(*v);
    p.phone = readText(o, "phone");
    // An unknown role name gives no role and does not fail the draft; a role that is not a string
    // still throws.
    if (auto r = readText(o, "role")) p.role = roleFromName(*r);
    p.selected = readBool(o, "selected").value_or(false);
    p.taskCount = int(readInt(o, "taskCount").value_or(0));
    return p;
}

Json tagJson(const TagElement &t) {
    Json j;
    j["uid"] = text(t.uid);
    j["name"] = text(t.name);
    j["favorite"] = t.favorite;
    j["order"] = t.order;
    j["color"] = text(t.color);
    j["countElement"] = t.countElement;
    j["parentUid"] = text(t.parentUid);
    j["collapsed"] = t.collapsed;
    j["selected"] = t.selected;
    return j;
}
// Each key has a default, so an empty object reads as a tag with an empty uid and not as an error.
TagElement tagFrom(const Json &o) {
    TagElement t;
    t.uid = readText(o, "uid").value_or(QString());
    t.name = readText(o, "name").value_or(QString());
    t.favorite = readBool(o, "favorite").value_or(false);
    t.order = int(readInt(o, "order").value_or(0));
    t.color = readText(o, "color").value_or(QString());
    t.countElement = int(readInt(o, "countElement").value_or(0));
    t.parentUid = readText(o, "parentUid").value_or(QString());
    t.collapsed = readBool(o, "collapsed").value_or(false);
    t.selected = readBool(o, "selected").value_or(false);
    return t;
}

Json projectJson(const ProjectElement &p) {
    Json j;
    j["uid"] = text(p.uid);
    j["name"] = text(p.name);
    j["emailCreator"] = text(p.emailCreator);
    j["parentUid"] = opt(p.parentUid);
    j["emails"] = opt(p.emails);
    j["countElement"] = p.countElement;
    j["order"] = p.order;
    j["favorite"] = p.favorite;
    j["sharedProject"] = p.sharedProject;
    j["color"] = text(p.color);
    j["favoriteOrder"] = p.favoriteOrder;
    j["collapsed"] = p.collapsed;
    j["isQuiet"] = p.isQuiet;
    j["selected"] = p.selected;
    // Starts as an explicit array so that a project without users writes [] and not null.
    Json users = Json::array();
    for (const auto &u : p.users) users.push_back(personJson(u));
    j["users"] = users;
    return j;
}
ProjectElement projectFrom(const Json &o) {
    ProjectElement p;
    p.uid = readText(o, "uid").value_or(QString());
    p.name = readText(o, "name").value_or(QString());
    p.emailCreator = readText(o, "emailCreator").value_or(QString());
    p.parentUid = readText(o, "parentUid");
    p.emails = readText(o, "emails");
    p.countElement = int(readInt(o, "countElement").value_or(0));
    p.order = int(readInt(o, "order").value_or(0));
    p.favorite = readBool(o, "favorite").value_or(false);
    p.sharedProject = readBool(o, "sharedProject").value_or(false);
    p.color = readText(o, "color").value_or(QString());
    // Read as a real because the order may have a fraction: 1.5 would become 1 through readInt.
    p.favoriteOrder = readReal(o, "favoriteOrder").value_or(0);
    p.collapsed = readBool(o, "collapsed").value_or(false);
    p.isQuiet = readBool(o, "isQuiet").value_or(false);
    p.selected = readBool(o, "selected").value_or(false);
    eachObject(o, "users", [&](const Json &u) { p.users << personFrom(u); });
    return p;
}

Json markerJson(const MarkerElement &m) {
    Json j;
    j["uid"] = text(m.uid);
    j["name"] = text(m.name);
    j["favorite"] = m.favorite;
    j["order"] = m.order;
    j["foregroundColor"] = text(m.foregroundColor);
    j["backgroundColor"] = text(m.backgroundColor);
    j["isUppercased"] = m.isUppercased;
    j["countElement"] = m.countElement;
    return j;
}
MarkerElement markerFrom(const Json &o) {
    MarkerElement m;
    m.uid = readText(o, "uid").value_or(QString());
    m.name = readText(o, "name").value_or(QString());
    m.favorite = readBool(o, "favorite").value_or(false);
    m.order = int(readInt(o, "order").value_or(0));
    m.foregroundColor = readText(o, "foregroundColor").value_or(QString());
    m.backgroundColor = readText(o, "backgroundColor").value_or(QString());
    m.isUppercased = readBool(o, "isUppercased").value_or(false);
    m.countElement = int(readInt(o, "countElement").value_or(0));
    return m;
}

Json messageJson(const MessageElement &m) {
    Json j;
    j["isFile"] = m.isFile;
    j["uid"] = text(m.uid);
    j["parentUid"] = text(m.parentUid);
    j["emailCreator"] = text(m.emailCreator);
    // An invalid time would give an empty text, so the epoch is written in its place, the same
    // value messageFrom uses when the time is missing or unreadable.
    j["createTime"] = text(draftDateText(m.createTime.isValid() ? m.createTime : epochLocal()));
    j["creatorName"] = text(m.creatorName);
    j["type"] = m.type;
    j["fileUid"] = opt(m.fileUid);
    j["fileName"] = opt(m.fileName);
    j["fileSize"] = opt(m.fileSize);
    j["downloaded"] = opt(m.downloaded);
    j["path"] = opt(m.path);
    j["quoteUid"] = opt(m.quoteUid);
    j["msg"] = opt(m.msg);
    j["dateModify"] = opt(m.dateModify);
    j["deleted"] = opt(m.deleted);
    j["isLoaded"] = opt(m.isLoaded);
    return j;
}
MessageElement messageFrom(const Json &o) {
    MessageElement m;
    // A missing flag means a file here, unlike the other flags with a default in these readers,
    // which fall back to false.
    m.isFile = readBool(o, "isFile").value_or(true);
    m.uid = readText(o, "uid").value_or(QString());
    m.parentUid = readText(o, "parentUid").value_or(QString());
    m.emailCreator = readText(o, "emailCreator").value_or(QString());
    m.createTime = readDate(o, "createTime").value_or(epochLocal());
    m.creatorName = readText(o, "creatorName").value_or(QString());
    m.type = int(readInt(o, "type").value_or(0));
    m.fileUid = readText(o, "fileUid");
    m.fileName = readText(o, "fileName");
    m.fileSize = readInt(o, "fileSize");
    m.downloaded = readBool(o, "downloaded");
    m.path = readText(o, "path");
    m.quoteUid = readText(o, "quoteUid");
    m.msg = readText(o, "msg");
    m.dateModify = readDate(o, "dateModify");
    m.deleted = readBool(o, "deleted");
    m.isLoaded = readBool(o, "isLoaded");
    return m;
}

// Only these four fields of the parent task are kept; the rest of the task is not part of the
// draft.
Json taskJson(const TaskElement &t) {
    Json j;
    j["uid"] = text(t.uid);
    j["name"] = text(t.name);
    j["projectUid"] = text(t.projectUid);
    j["parentUid"] = text(t.parentUid);
    return j;
}
TaskElement taskFrom(const Json &o) {
    TaskElement t;
    t.uid = readText(o, "uid").value_or(QString());
    t.name = readText(o, "name").value_or(QString());
    t.projectUid = readText(o, "projectUid").value_or(QString());
    t.parentUid = readText(o, "parentUid").value_or(QString());
    // The dates are not stored, so they are set to the epoch and say nothing about the real task.
    // Do not write a task restored this way back as if it were complete.
    t.termBegin = t.termEnd = t.customerTermBegin = t.customerTermEnd = t.creatingDate = epochLocal();
    return t;
}

// ---- dynamic values (repeat settings) ---------------------------------------------------

Json encodeDynamic(const QVariant &v) {
    switch (v.typeId()) {
    // JSON has no date type, so a date is wrapped in an object with a marker, for example
    // {"__type":"DateTime","value":"2024-03-05T14:30:00.000"}. decodeDynamic looks for exactly
    // these two keys.
    case QMetaType::QDateTime: {
        Json o;
        o["__type"] = "DateTime";
        o["value"] = text(draftDateText(v.toDateTime()));
        return o;
    }
    case QMetaType::QVariantMap: {
        // An explicit object keeps an empty map as {}. Left null, an empty repeatInfo would read
        // back as absent.
        Json o = Json::object();
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it) o[it.key().toStdString()] = encodeDynamic(it.value());
        return o;
    }
    case QMetaType::QVariantList:
    // Both list kinds become a plain array, so a QStringList comes back as a QVariantList of
    // strings.
    case QMetaType::QStringList: {
        Json a = Json::array();
        for (const QVariant &e : v.toList()) a.push_back(encodeDynamic(e));
        return a;
    }
    case QMetaType::Bool: return v.toBool();
    // The width is not stored: an int 3 is written as 3 and comes back as a qlonglong. Code that
    // reads the settings should convert with toInt or the like and not compare type ids.
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: return v.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: return v.toDouble();
    case QMetaType::QString: return text(v.toString());
    // Types without a case of their own are kept as their text and come back as strings. A null
    // variant becomes JSON null.
    default: return v.isNull() ? Json(nullptr) : text(v.toString());
    }
}

QVariant decodeDynamic(const Json &j) {
    if (j.is_object()) {
        const auto type = j.find("__type");
        const auto value = j.find("value");
        // The marker counts only when "value" is a string as well; otherwise the object is decoded
        // as an ordinary map with "__type" as one of its keys.
        if (type != j.end() && type->is_string() && type->get<std::string>() == "DateTime" && value != j.end() &&
            value->is_string()) {
            const auto d = parseDraftDate(QString::fromStdString(value->get<std::string>()));
            // A marked date that does not parse gives an invalid variant, not a map, so the
            // wrapper's keys never show up as settings.
            return d ? QVariant(*d) : QVariant();
        }
        QVariantMap m;
        for (auto it = j.begin(); it != j.end(); ++it)
            m.insert(QString::fromStdString(it.key()), decodeDynamic(it.value()));
        return m;
    }
    if (j.is_array()) {
        QVariantList l;
        for (const auto &e : j) l << decodeDynamic(e);
        return l;
    }
    if (j.is_boolean()) return j.get<bool>();
    // Names qlonglong explicitly because int64_t is long on some platforms. That would be another
    // type id, which encodeDynamic has no case for, and the number would be written as text the
    // next time.
    if (j.is_number_integer()) return QVariant::fromValue<qlonglong>(j.get<int64_t>());
    if (j.is_number()) return j.get<double>();
    if (j.is_string()) return QString::fromStdString(j.get<std::string>());
    // Null becomes an invalid variant, which encodeDynamic writes as null again.
    return {};
}

} // namespace

QString draftDateText(const QDateTime &dt) {
    // The "Z" is what makes the text read back as UTC. Other kinds of time are first converted to
    // local time and written without a zone, so they keep their clock time, not their instant, if
    // the system's zone changes before reading.
    if (dt.timeSpec() == Qt::UTC) return dt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    return dt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

std::optional<QDateTime> parseDraftDate(const QString &raw) {
    QString t = raw.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Accepts a space between date and time: "2024-03-05 14:30:00" has it at index 10, right after
    // the ten characters of the date.
    if (t.size() > 10 && t[10] == QLatin1Char(' ')) t[10] = QLatin1Char('T');
    // Microseconds are beyond what a date-time keeps here: cut the fraction to milliseconds.
    static const QRegularExpression fraction(QStringLiteral("(\\.\\d{3})\\d+"));
    // Cuts and does not round: ".123999" becomes ".123". A fraction of three digits or fewer does
    // not match and is left alone.
    t.replace(fraction, QStringLiteral("\\1"));
    QDateTime d = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!d.isValid()) d = QDateTime::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        // The last attempt reads a date alone and takes the start of that day in local time.
        const QDate date = QDate::fromString(t, Qt::ISODate);
        if (date.isValid()) d = date.startOfDay();
    }
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The ordered JSON type keeps keys as they are inserted, so the order of these assignments is the
// order in the stored text.
Json AddTaskData::toPrefsMap() const {
    Json j;
    j["name"] = opt(name);
    j["description"] = opt(description);
    j["parentTask"] = parentTask ? taskJson(*parentTask) : Json(nullptr);
    j["termBegin"] = opt(termBegin);
    j["termEnd"] = opt(termEnd);
    j["isRepeated"] = opt(isRepeated);
    j["repeatInfo"] = repeatInfo ? encodeDynamic(*repeatInfo) : Json(nullptr);
    j["selectedPerson"] = selectedPerson ? personJson(*selectedPerson) : Json(nullptr);
    // None and an empty list stay different: none is written as null, an empty list as []. The
    // files below follow the same rule.
    if (tags) {
        Json a = Json::array();
        for (const auto &t : *tags) a.push_back(tagJson(t));
        j["tags"] = a;
    } else {
        j["tags"] = nullptr;
    }
    j["project"] = project ? projectJson(*project) : Json(nullptr);
    j["marker"] = marker ? markerJson(*marker) : Json(nullptr);
    if (files) {
        Json a = Json::array();
        for (const auto &f : *files) a.push_back(messageJson(f));
        j["files"] = a;
    } else {
        j["files"] = nullptr;
    }
    // The list sits inside an object under "elements", and fromPrefsMap expects that extra level.
    if (notifyDetails) {
        Json elements = Json::array();
        for (const auto &e : *notifyDetails) {
            Json n;
            n["date"] = text(draftDateText(e.date));
            n["urgently"] = e.urgently;
            elements.push_back(n);
        }
        Json o;
        o["elements"] = elements;
        j["notifyDetails"] = o;
    } else {
        j["notifyDetails"] = nullptr;
    }
    return j;
}

std::string AddTaskData::toPrefsJson() const { return toPrefsMap().dump(); }

AddTaskData AddTaskData::fromPrefsMap(const Json &o) {
    if (!o.is_object()) throw FormatError(QStringLiteral("AddTaskData: not an object"));
    AddTaskData d;
    d.name = readText(o, "name");
    d.description = readText(o, "description");
    if (const Json *p = readObject(o, "parentTask")) d.parentTask = taskFrom(*p);
    d.termBegin = readDate(o, "termBegin");
    d.termEnd = readDate(o, "termEnd");
    d.isRepeated = readBool(o, "isRepeated");
    // Stricter than the other nested objects: a list, a number or even a marked date here throws,
    // because the decoded value has to be a map. Absent or null leaves the field none.
    if (const Json *r = field(o, "repeatInfo")) {
        const QVariant v = decodeDynamic(*r);
        if (v.typeId() != QMetaType::QVariantMap) wrongType("repeatInfo");
        d.repeatInfo = v.toMap();
    }
    if (const Json *p = readObject(o, "selectedPerson")) d.selectedPerson = personFrom(*p);
    // The list is created before the entries are read, so [] gives an empty list and null gives
    // none. A value that is not an array still throws in eachObject.
    if (field(o, "tags")) {
        d.tags.emplace();
        eachObject(o, "tags", [&](const Json &t) { d.tags->push_back(tagFrom(t)); });
    }
    if (const Json *p = readObject(o, "project")) d.project = projectFrom(*p);
    if (const Json *m = readObject(o, "marker")) d.marker = markerFrom(*m);
    if (field(o, "files")) {
        d.files.emplace();
        eachObject(o, "files", [&](const Json &f) { d.files->push_back(messageFrom(f)); });
    }
    // An object without "elements" gives an empty list, not none.
    if (const Json *n = readObject(o, "notifyDetails")) {
        d.notifyDetails.emplace();
        eachObject(*n, "elements", [&](const Json &e) {
            const auto date = readDate(e, "date");
            if (!date) return; // an element without a readable date is dropped
            d.notifyDetails->push_back({*date, readBool(e, "urgently").value_or(false)});
        });
    }
    return d;
}

AddTaskData AddTaskData::fromPrefsJson(const std::string &json) {
    Json parsed;
    // Only the parsing is guarded, since fromPrefsMap already reports its own problems as
    // FormatError. Callers thus have one exception type for both bad text and bad values.
    try {
        parsed = Json::parse(json);
    } catch (const Json::exception &e) {
        throw FormatError(QStringLiteral("AddTaskData: not JSON: ") + QString::fromUtf8(e.what()));
    }
    return fromPrefsMap(parsed);
}

} // namespace vel
