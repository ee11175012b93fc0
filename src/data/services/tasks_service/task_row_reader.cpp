/*
 * Runs prepared task queries and turns each result row into a task element. The reader's
 * constructor loads projects, users, employees, markers and tags into hashes, so changes made to
 * those tables later are not seen by that reader. For each step of a statement, eachRow has the
 * row object copy its columns, share repeated texts and join the hashes in, then hands that same
 * object to a callback. The row is overwritten by the following step, so a callback must take what
 * it needs before it returns.
 */
#include "data/services/tasks_service/task_row_reader.h"

#include "core/helpers/safe_path.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <tuple>

namespace vel {

class StatementRow final : public TaskRowSource {
public:
    StatementRow(sqlite::Statement &st, TaskRowReader &reader) : _st(st), _reader(reader) {
        // -1 marks a task column the statement does not select; next() then leaves its value null
        // instead of reading the statement.
        _index.fill(-1);
        for (int i = 0; i < st.columnCount(); ++i) {
            const QString name = st.columnName(i);
            for (int c = 0; c < kTaskColumnCount; ++c)
                if (taskColumnName(TaskColumn(c)) == name) {
                    // When two result columns have the same name, the later one replaces the
                    // earlier position.
                    _index[size_t(c)] = i;
                    break;
                }
            if (name == QLatin1String("tagUidsStr")) _tagListIndex = i;
        }
    }

    // Must follow a step() that gave a row, because it reads the statement's current columns. Each
    // slot is assigned anew, so names joined in for the row before cannot leak into this one.
    void next() {
        for (int c = 0; c < kTaskColumnCount; ++c)
            _values[size_t(c)] = _index[size_t(c)] >= 0 ? _st.column(_index[size_t(c)]) : DbValue();
        // Addresses, lists and uids of projects and markers repeat across the rows: the element
        // keeps one shared copy of each text.
        for (TaskColumn c :
             {TaskColumn::customerEmail, TaskColumn::performerEmail, TaskColumn::emails, TaskColumn::projectUid,
              TaskColumn::markerUid, TaskColumn::userMarkerUid, TaskColumn::checkList})
            intern(c);
        // Comes after the interning: _previous thus holds the marker uids as the statement gave
        // them, before join() replaces or clears them.
        join();
    }

    const DbValue *value(TaskColumn c) const override {
        const DbValue &v = _values[size_t(c)];
        // A column that is not selected and one that is NULL look the same to the caller: both
        // give nullptr.
        return v.isNull() ? nullptr : &v;
    }
    const QList<TagByTaskElement> *tags() const override { return _tags; }
    QString uid() const { return _values[size_t(TaskColumn::uid)].textOr(); }

private:
    DbValue &at(TaskColumn c) { return _values[size_t(c)]; }
    static DbValue orNull(const QString *v) { return v ? DbValue(*v) : DbValue(); }

    void intern(DbValue &v) {
        if (!v.isText()) return;
        const QString &text = std::get<QString>(v.storage());
        if (text.isEmpty()) return;
        QSet<QString> &texts = _reader._interned;
        const auto it = texts.constFind(text);
        // QString shares its buffer between copies, so taking the stored text lets this row's own
        // buffer go.
        if (it != texts.cend()) v = *it;
        else texts.insert(text);
    }
    // Like intern, but a text the column had in the row before is taken from there: the rows
    // of a list mostly repeat their neighbours' addresses, projects and markers.
    void intern(TaskColumn c) {
        DbValue &v = at(c);
        DbValue &before = _previous[size_t(c)];
        if (v.isText() && before.isText() && std::get<QString>(v.storage()) == std::get<QString>(before.storage())) {
            v = before;
            return;
        }
        intern(v);
        // A null is remembered too and ends the run: for "a", null, "a" the third row misses here
        // and finds its copy in the set.
        before = v;
    }

    void join() {
        using C = TaskColumn;
        TaskRowReader &r = _reader;
        // Neighbouring rows mostly name the same project, people and markers: the lookups of
        // the row before are kept and used again while the key is the same.
        const QString project = at(C::projectUid).textOr();
        // An empty project uid is not looked up and gives a null name, as does a uid that names no
        // project.
        if (!_project.known || _project.key != project)
            _project = {project, orNull(project.isEmpty() ? nullptr : find(r._projectNames, project)), {}, true};
        at(C::projectName) = _project.first;
        const auto &names = r._options.namesFromUserTitles ? r._userTitles : r._employeeNames;
        // The email is the key for both lookups, which can miss independently: a person with an
        // employee record but no user record gets a name and a null uid.
        for (auto [person, email, name, uid] :
             {std::tuple{&_customer, C::customerEmail, C::customerName, C::customerUid},
              std::tuple{&_performer, C::performerEmail, C::performerName, C::performerUid}}) {
            const QString key = at(email).textOr();
            if (!person->known || person->key != key)
                *person = {key, orNull(find(names, key)), orNull(find(r._userUids, key)), true};
            at(name) = person->first;
            at(uid) = person->second;
        }

        const QString markerKey = at(C::markerUid).textOr();
        // The kept iterator stays valid because the marker hash is filled in the reader's
        // constructor, before a row object exists, and is not changed afterwards.
        if (!_marker.known || _marker.key != markerKey) _marker = {markerKey, r._markers.constFind(markerKey), true};
        const auto marker = _marker.found;
        if (marker != r._markers.cend()) {
            at(C::markerUid) = marker->uid;
            at(C::colorName) = marker->name;
            at(C::backgroundColor) = marker->backColor;
            at(C::foregroundColor) = marker->textColor;
            at(C::uppercasedName) = marker->isUpperCase;
            at(C::markerOrder) = marker->orderInt;
        } else {
            for (C c : {C::markerUid, C::colorName, C::backgroundColor, C::foregroundColor, C::uppercasedName,
                        C::markerOrder})
                at(c) = DbValue();
        }
        // The end iterator stands for "no marker", so a switched-off option and a failed lookup
        // take the same clearing branch below. With the option off, even a uid the statement
        // selected is set to null.
        auto user = r._markers.cend();
        if (r._options.withUserMarker) {
            const QString userKey = at(C::userMarkerUid).textOr();
            if (!_userMarker.known || _userMarker.key != userKey)
                _userMarker = {userKey, r._markers.constFind(userKey), true};
            user = _userMarker.found;
        }
        if (user != r._markers.cend()) {
            at(C::userMarkerUid) = user->uid;
            at(C::userColorName) = user->name;
            at(C::userBackgroundColor) = user->backColor;
            at(C::userForegroundColor) = user->textColor;
            at(C::userUppercasedName) = user->isUpperCase;
            at(C::userMarkerOrder) = user->orderInt;
        } else {
            for (C c : {C::userMarkerUid, C::userColorName, C::userBackgroundColor, C::userForegroundColor,
                        C::userUppercasedName, C::userMarkerOrder})
                at(c) = DbValue();
        }

        // Cleared before the early return below, so a task with an empty list keeps no tag values
        // and no pointer to the tags of the row before.
        at(C::tagsName) = DbValue();
        at(C::tagsColor) = DbValue();
        at(C::tagsUid) = DbValue();
        _tags = nullptr;
        if (_tagListIndex >= 0 && !r._tags.isEmpty()) {
            const QString list = _st.column(_tagListIndex).textOr();
            if (list.isEmpty()) return;
            // Rows share few tag lists: each is joined and read once per reader.
            auto known = r._tagLists.find(list);
            if (known == r._tagLists.end()) {
                QStringList names, colors, uids;
                // With one tag "A-1" loaded, the list "a-1..A-1..zz" gives one entry: "a-1" is
                // found by its upper-case form, the second piece repeats its uid and "zz" names no
                // tag.
                for (const QString &piece : list.split(QStringLiteral(".."), Qt::SkipEmptyParts)) {
                    const auto tag = r._tags.constFind(piece.toUpper());
                    if (tag == r._tags.cend() || uids.contains(tag->uid)) continue;
                    names << tag->name;
                    colors << tag->backColor;
                    uids << tag->uid;
                }
                if (!uids.isEmpty()) {
                    at(C::tagsName) = names.join(QStringLiteral(".."));
                    at(C::tagsColor) = colors.join(QLatin1Char(','));
                    at(C::tagsUid) = uids.join(QLatin1Char(','));
                }
                // readTags is handed this row, so the three columns have to be filled by now. A
                // list without a known tag is stored as well, with null columns, and is not split
                // again. The key is the text as it stands: "A..B" and "B..A" are two entries.
                TaskRowReader::TagList joined{at(C::tagsName), at(C::tagsColor), at(C::tagsUid),
                                              TaskElement::readTags(*this)};
                known = r._tagLists.insert(list, std::move(joined));
            }
            at(C::tagsName) = known->names;
            at(C::tagsColor) = known->colors;
            at(C::tagsUid) = known->uids;
            // Points into the reader's hash, where a later insert may move the values. It is
            // therefore taken after the insert and set again for each row.
            _tags = &known->tags;
        }
    }

    // The pointer leads into the hash itself; callers copy the text at once through orNull.
    static const QString *find(const QHash<QString, QString> &map, const QString &key) {
        const auto it = map.constFind(key);
        return it == map.cend() ? nullptr : &*it;
    }

    sqlite::Statement &_st;
    TaskRowReader &_reader;
    std::array<int, kTaskColumnCount> _index{};
    std::array<DbValue, kTaskColumnCount> _values;
    std::array<DbValue, kTaskColumnCount> _previous; // the interned texts of the row before
    // The lookups of the row before, by key.
    struct Looked {
        QString key;
        DbValue first, second;
        // Tells an unused entry from one looked up with an empty key, since the default key is
        // empty as well.
        bool known = false;
    };
    struct MarkerLooked {
        QString key;
        QHash<QString, TaskRowReader::Marker>::const_iterator found;
        // Without this flag a first row with an empty marker uid would match the default key and
        // use an iterator that was never set.
        bool known = false;
    };
    Looked _project, _customer, _performer;
    MarkerLooked _marker, _userMarker;
    int _tagListIndex = -1;
    const QList<TagByTaskElement> *_tags = nullptr;
};

// Keeps a statement and its row object together. The row refers to the statement beside it, so the
// pair must stay at one address; the reader holds it through a shared_ptr for that.
struct TaskRowReader::Prepared {
    Prepared(sqlite::Connection &db, const QString &sql, TaskRowReader &reader)
        : statement(db.prepare(sql)), row(statement, reader) {}
    // Declared before the row, as members are built in this order and the row's constructor
    // already asks the statement for its columns.
    sqlite::Statement statement;
    StatementRow row;
};

TaskRowReader::TaskRowReader(sqlite::Connection &db, Options options) : _db(db), _options(options) { load(); }
TaskRowReader::~TaskRowReader() = default;

// One statement and one row object exist per SQL text. A callback must therefore not start another
// read with the same text on this reader: it would reset the statement still being stepped. Reads
// with a different text can be nested, because adding to the hash does not move the pairs.
TaskRowReader::Prepared &TaskRowReader::prepared(const QString &sql) {
    auto it = _statements.find(sql);
    if (it == _statements.end()) it = _statements.insert(sql, std::make_shared<Prepared>(_db, sql, *this));
    return **it;
}

void TaskRowReader::load() {
    for (const DbRow &row : _db.query(QStringLiteral("SELECT uid, name FROM Projects")))
        _projectNames.insert(row.value(QStringLiteral("uid")).textOr(), row.value(QStringLiteral("name")).textOr());
    for (const DbRow &row : _db.query(QStringLiteral("SELECT login, uid, title FROM Users"))) {
        const QString login = row.value(QStringLiteral("login")).textOr();
        // The first record of a login wins, for both uid and title. If that record's title is
        // NULL, a later record of the same login does not supply one.
        if (!_userUids.contains(login)) {
            _userUids.insert(login, row.value(QStringLiteral("uid")).textOr());
            if (!row.value(QStringLiteral("title")).isNull())
                _userTitles.insert(login, row.value(QStringLiteral("title")).textOr());
        }
    }
    for (const DbRow &row : _db.query(QStringLiteral("SELECT email, name FROM Employees"))) {
        const QString email = row.value(QStringLiteral("email")).textOr();
        // Unlike the users above, a record without a name does not block later ones: the first
        // name that is not NULL is taken.
        if (!_employeeNames.contains(email) && !row.value(QStringLiteral("name")).isNull())
            _employeeNames.insert(email, row.value(QStringLiteral("name")).textOr());
    }
    for (const DbRow &row :
         _db.query(QStringLiteral("SELECT uid, name, backColor, textColor, isUpperCase, orderInt FROM Markers"))) {
        Marker m{row.value(QStringLiteral("uid")).textOr(),        row.value(QStringLiteral("name")).textOr(),
                 row.value(QStringLiteral("backColor")).textOr(),  row.value(QStringLiteral("textColor")).textOr(),
                 row.value(QStringLiteral("isUpperCase")).intOr(), row.value(QStringLiteral("orderInt"))};
        _markers.insert(m.uid, m);
    }
    for (const DbRow &row : _db.query(QStringLiteral("SELECT uid, name, backColor FROM Tags ORDER BY rowid"))) {
        Tag t{row.value(QStringLiteral("uid")).textOr(), row.value(QStringLiteral("name")).textOr(),
              row.value(QStringLiteral("backColor")).textOr()};
        // Keyed in upper case to match the lookup in join(). insert() replaces, so of uids
        // differing only in case the one with the highest rowid stays, which is what the ORDER BY
        // settles.
        _tags.insert(t.uid.toUpper(), t);
    }
}

void TaskRowReader::eachRow(const SqlQuery &query, const std::function<void(const StatementRow &)> &onRow) {
    Prepared &p = prepared(query.sql);
    sqlite::Statement &st = p.statement;
    // SQLite refuses to bind while a statement is in the middle of a run, and a reset alone keeps
    // the old bindings; hence reset, clear, bind, in this order.
    st.reset();
    st.clearBindings();
    st.bindAll(query.params);
    try {
        while (st.step()) {
            p.row.next();
            onRow(p.row);
        }
    } catch (...) {
        // A SELECT left halfway would hold its read transaction open for as long as the reader
        // keeps the statement.
        st.reset();
        throw;
    }
    st.reset();
}

QList<TaskElement> TaskRowReader::read(const SqlQuery &query, const QString &login, const QDateTime &now,
                                       const MessagesFor &messages) {
    QList<TaskElement> out;
    eachRow(query, [&](const StatementRow &row) {
        out.push_back(TaskElement::fromRow(row, messages ? messages(row.uid()) : QList<MessageElement>{}, login, now));
    });
    return out;
}

void TaskRowReader::forEach(const SqlQuery &query, const QString &login, const QDateTime &now,
                            const std::function<void(TaskElement &&)> &sink) {
    eachRow(query, [&](const StatementRow &row) { sink(TaskElement::fromRow(row, {}, login, now)); });
}

void TaskRowReader::readEach(const SqlQuery &query, const QString &login, const QDateTime &now,
                             const std::function<void(RowResult &&)> &sink) {
    eachRow(query, [&](const StatementRow &row) {
        RowResult r;
        // Taken before the element is built, so that a failed row still tells its parent.
        if (const DbValue *parent = row.value(TaskColumn::parentUid)) r.parentUid = parent->textOr();
        try {
            r.element = TaskElement::fromRow(row, {}, login, now);
        } catch (...) {
            r.error = std::current_exception();
        }
        // Outside the try block: an exception from the sink itself is not recorded as a row error
        // but ends the read.
        sink(std::move(r));
    });
}

QList<MessageElement> readTaskDiscussion(sqlite::Connection &db, const QString &taskUid, const QString &filesRoot) {
    QList<MessageElement> out;
    const DbRows messages =
            db.query(QStringLiteral("SELECT m.*, u.title AS authorName FROM Task_messages m "
                                    "LEFT JOIN Users u ON u.login = m.creatorEmail WHERE m.taskUid = ?"),
                     {taskUid});
    for (const DbRow &row : messages) out.push_back(MessageElement::fromMap(false, row));
    const DbRows files = db.query(QStringLiteral("SELECT f.*, u.title AS authorName FROM Task_files f "
                                                 "LEFT JOIN Users u ON u.login = f.creatorEmail WHERE f.taskUid = ?"),
                                  {taskUid});
    for (const DbRow &row : files) {
        const auto path =
                safe_path::join(filesRoot, row.value(QStringLiteral("fileUid")).textOr(), safe_path::Kind::Uid,
                                row.value(QStringLiteral("fileName")).textOr(), safe_path::Kind::Name);
        // Without a path the disk is not asked, and the file counts as not existing.
        const bool exists = path && QFileInfo(*path).isFile();
        out.push_back(MessageElement::fromMap(true, row, exists, path ? std::optional<QString>(*path) : std::nullopt));
    }
    // Messages were added before files and the sort is stable, so at equal times a message comes
    // before a file.
    std::stable_sort(out.begin(), out.end(),
                     [](const MessageElement &a, const MessageElement &b) { return a.createTime < b.createTime; });
    return out;
}

} // namespace vel
