/*
 * Turns the navigation column's data into a byte array and back with QDataStream. Overloads of put
 * and get pair up by type, and the list and optional templates call them, so a project writes its
 * users and nested projects by recursion. Both directions must name the fields in the same order,
 * since the stream holds no field names: a change to one side needs the same change to the other
 * and a new kVersion. Reading fills a fresh TasksNavData, which the caller gets only when header,
 * login and content all pass.
 */
#include "desktop_ui/tasks_pane/tasks_nav_figures.h"

#include <QDataStream>
#include <QIODevice>

namespace vel::tasks_pane {

namespace {

constexpr quint32 kMagic = 0x564E4631; // "VNF1"
constexpr quint32 kVersion = 1;
// Bounds for what is read back: a damaged count or a loop of nested projects ends the read
// instead of asking for memory it names.
constexpr quint32 kMostEntries = 200000;
// The top-level lists are read at depth 0. A project in a list at depth 63 reads its children at
// 64, the last depth getList accepts, so 64 levels of projects come back and a deeper file is
// refused.
constexpr int kDeepest = 64;

template <class T>
void putOptional(QDataStream &out, const std::optional<T> &v) {
    out << bool(v.has_value());
    if (v) out << *v;
}
// QDataStream keeps its first error until it is reset, so the one status check at the end also
// covers the reads made before this call.
template <class T>
bool getOptional(QDataStream &in, std::optional<T> &v) {
    bool has = false;
    in >> has;
    if (!has) {
        v.reset();
        return in.status() == QDataStream::Ok;
    }
    T value{};
    in >> value;
    v = value;
    return in.status() == QDataStream::Ok;
}

void put(QDataStream &out, const PriorityElement &e) {
    out << qint32(e.type);
    putOptional(out, e.count);
    out << e.unreadCount;
    putOptional(out, e.notesCount);
}
// The unnamed int is the nesting depth. Only projects use it, but getList passes it to whichever
// overload fits its element type.
bool get(QDataStream &in, PriorityElement &e, int) {
    qint32 type = 0;
    in >> type;
    // Checked before the cast, so that a damaged number does not become an enumerator the switches
    // over PriorityType have no case for.
    if (type < 0 || type > qint32(PriorityType::tagsAndColors)) return false;
    e.type = PriorityType(type);
    if (!getOptional(in, e.count)) return false;
    in >> e.unreadCount;
    return getOptional(in, e.notesCount);
}

void put(QDataStream &out, const EmployeeElement &e) {
    out << e.userUid << e.name << e.email << qint32(e.taskCount) << e.unread;
}
bool get(QDataStream &in, EmployeeElement &e, int) {
    qint32 count = 0;
    in >> e.userUid >> e.name >> e.email >> count >> e.unread;
    e.taskCount = count;
    return in.status() == QDataStream::Ok;
}

void put(QDataStream &out, const Persons &p) {
    out << p.uid << p.name << p.email;
    // Plain int and enum values go out as qint32, which fixes their width in the file; get reads
    // the same type and converts back.
    putOptional(out, p.owner ? std::optional<qint32>(*p.owner) : std::nullopt);
    putOptional(out, p.phone);
    putOptional(out, p.role ? std::optional<qint32>(qint32(*p.role)) : std::nullopt);
    out << p.selected << qint32(p.taskCount);
}
bool get(QDataStream &in, Persons &p, int) {
    in >> p.uid >> p.name >> p.email;
    std::optional<qint32> owner, role;
    if (!getOptional(in, owner) || !getOptional(in, p.phone) || !getOptional(in, role)) return false;
    if (role && (*role < 0 || *role > qint32(BoardRole::reader))) return false;
    p.owner = owner ? std::optional<int>(*owner) : std::nullopt;
    p.role = role ? std::optional<BoardRole>(BoardRole(*role)) : std::nullopt;
    qint32 count = 0;
    in >> p.selected >> count;
    p.taskCount = count;
    return in.status() == QDataStream::Ok;
}

// A project holds projects: the lists below reach these.
void put(QDataStream &out, const ProjectElement &p);
bool get(QDataStream &in, ProjectElement &p, int depth);

template <class T>
void putList(QDataStream &out, const QList<T> &list) {
    out << quint32(list.size());
    for (const T &e : list) put(out, e);
}
template <class T>
bool getList(QDataStream &in, QList<T> &list, int depth) {
    quint32 n = 0;
    in >> n;
    if (in.status() != QDataStream::Ok || n > kMostEntries || depth > kDeepest) return false;
    list.clear();
    for (quint32 i = 0; i < n; ++i) {
        T e{};
        // The first element that fails ends the loop, so a cut-short file does not run through the
        // rest of the count it claims.
        if (!get(in, e, depth)) return false;
        list.push_back(std::move(e));
    }
    return true;
}

void put(QDataStream &out, const ProjectElement &p) {
    out << p.uid << p.name << p.emailCreator;
    putOptional(out, p.parentUid);
    putOptional(out, p.emails);
    out << qint32(p.countElement) << qint32(p.order) << p.favorite << p.sharedProject << p.color << p.favoriteOrder
        << p.collapsed << p.isQuiet << p.selected;
    putList(out, p.users);
    putList(out, p.children);
}
bool get(QDataStream &in, ProjectElement &p, int depth) {
    in >> p.uid >> p.name >> p.emailCreator;
    if (!getOptional(in, p.parentUid) || !getOptional(in, p.emails)) return false;
    qint32 count = 0, order = 0;
    in >> count >> order >> p.favorite >> p.sharedProject >> p.color >> p.favoriteOrder >> p.collapsed >> p.isQuiet >>
            p.selected;
    p.countElement = count;
    p.order = order;
    return in.status() == QDataStream::Ok && getList(in, p.users, depth) && getList(in, p.children, depth + 1);
}

} // namespace

QByteArray encodeNavFigures(const TasksNavData &data, const QString &login) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The same stream version is set in decodeNavFigures; it fixes how Qt types such as QString
    // are laid out, whichever Qt 6 release runs.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << kVersion << login << data.showOverdue;
    putList(out, data.priorities);
    putList(out, data.toMe);
    putList(out, data.byMe);
    putList(out, data.favorites);
    putList(out, data.projects);
    putList(out, data.shared);
    out << quint32(data.projectCounts.size());
    for (auto it = data.projectCounts.cbegin(); it != data.projectCounts.cend(); ++it) out << it.key() << it.value();
    return bytes;
}

std::optional<TasksNavData> decodeNavFigures(const QByteArray &bytes, const QString &login) {
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0;
    in >> magic >> version;
    if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion) return std::nullopt;
    QString owner;
    TasksNavData d;
    in >> owner >> d.showOverdue;
    // The login is compared before any list is read. An empty one is refused even when both sides
    // are empty.
    if (in.status() != QDataStream::Ok || owner.isEmpty() || owner != login) return std::nullopt;
    if (!getList(in, d.priorities, 0) || !getList(in, d.toMe, 0) || !getList(in, d.byMe, 0) ||
        !getList(in, d.favorites, 0) || !getList(in, d.projects, 0) || !getList(in, d.shared, 0))
        return std::nullopt;
    quint32 counts = 0;
    in >> counts;
    if (in.status() != QDataStream::Ok || counts > kMostEntries) return std::nullopt;
    for (quint32 i = 0; i < counts; ++i) {
        QString uid;
        qint64 n = 0;
        in >> uid >> n;
        if (in.status() != QDataStream::Ok) return std::nullopt;
        d.projectCounts.insert(uid, n);
    }
    // Nothing may follow: a file that holds more is not one this encoding wrote.
    if (!in.atEnd()) return std::nullopt;
    // This flag is not part of the stream: figures that came back whole count as loaded.
    d.loaded = true;
    return d;
}

} // namespace vel::tasks_pane
