// The global search over a real file: the yes/no check and the list of results find the same
// tasks for texts in any case and alphabet, in the name or the description, with "%" and "_"
// as plain characters; the tasks found are kept for the reading connection only while the file
// stays as it was, and never taken for another opening of it.
#include "data/services/search_service/search_service_impl.h"
#include "data/services/tasks/task_db_fixture.h"
#include "data/services/tasks_service/task_list_query.h"
#include "data/services/tasks_service/task_search_rows.h"

namespace vel::test::search_rows_test {

class GlobalSearch : public TaskServiceFixture {
protected:
    void SetUp() override {
        TaskServiceFixture::SetUp();
        ASSERT_NE(file.db.readingThread(), nullptr) << "the search must read on its own connection here";
    }
    // What the list of results shows, in its order.
    QStringList list(const QString &text, bool hide) {
        LoadTasksRequest r;
        r.argument = TaskArgument(TaskType::search, SearchQuery{text, hide});
        r.login = kMe;
        return uidsOf(vel::test::waitFor(tasks().loadTasks(r)).flat);
    }
    bool check(const QString &text, bool hide) { return vel::test::waitFor(search.searchTasks(hide, text, kMe)); }
    SearchServiceImpl search{file.db};
};

TEST_F(GlobalSearch, CheckAndListFindTheSameTasks) {
    file.insert({{.uid = "meeting", .name = "Budget MEETING", .order = 1},
                 {.uid = "call", .name = "Звонок Ёлке", .comment = "Обсудить БЮДЖЕТ", .order = 2},
                 {.uid = "notes", .name = "Plain", .comment = "see the Budget notes", .order = 3},
                 {.uid = "percent", .name = "50% OFF", .order = 4},
                 {.uid = "underscore", .name = "a_b", .order = 5},
                 {.uid = "lookalike", .name = "axb a-b", .order = 6},
                 {.uid = "done", .name = "done budget", .status = 1, .order = 7},
                 {.uid = "hidden", .name = "hidden budget", .canShow = 0, .order = 8},
                 {.uid = "apples", .name = "ÄPFEL kaufen", .order = 9},
                 {.uid = "tie-b", .name = "tie", .order = 10},
                 {.uid = "tie-a", .name = "Tie", .order = 10}});
    struct Case {
        const char *text;
        bool hide;
        QStringList found;
    };
    const Case cases[] = {
            {"budget", false, {"meeting", "notes", "done", "hidden"}},
            {"BUDGET", true, {"meeting", "notes"}},
            {"бюджет", false, {"call"}}, // in the description only
            {"ЁЛКЕ", false, {"call"}},   // Cyrillic capitals, Ё included
            {"звонок ёлке", true, {"call"}},
            {"äpfel", false, {"apples"}}, // a capital outside ASCII
            {"%", false, {"percent"}},    // no wildcard: only the task that holds it
            {"0% off", false, {"percent"}},
            {"a_b", false, {"underscore"}},
            {"_", false, {"underscore"}},
            {"tie", false, {"tie-b", "tie-a"}}, // one order: the rows' order
            {"meeting notes", false, {}},
            {"done budget", true, {}},
    };
    // Read from the file, then from the copies made ready in memory while the user types.
    for (const bool prepared : {false, true}) {
        if (prepared) vel::test::waitFor(search.prepareTaskSearch());
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.text) + (c.hide ? " hiding closed" : "") + (prepared ? " prepared" : ""));
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(list(text, c.hide), c.found);
            EXPECT_EQ(check(text, c.hide), !c.found.isEmpty());
        }
        // An empty text (spaces trimmed away) finds every task, as a pattern of only "%" did.
        EXPECT_EQ(list(QString(), false).size(), 11);
        EXPECT_TRUE(check(QString(), true));
    }
    search.endTaskSearch();
}

TEST_F(GlobalSearch, FollowsEveryChangeOfTheFile) {
    file.insert({{.uid = "g1", .name = "Garden", .order = 1}});
    // Made ready before the changes: every one of them makes the copies in memory stale.
    vel::test::waitFor(search.prepareTaskSearch());
    EXPECT_TRUE(check(QStringLiteral("garden"), true));
    EXPECT_EQ(list(QStringLiteral("garden"), true), QStringList{"g1"});

    file.insert({{.uid = "g2", .name = "Plan", .comment = "the GARDEN path", .order = 2}});
    EXPECT_EQ(list(QStringLiteral("garden"), true), (QStringList{"g1", "g2"}));

    file.exec(QStringLiteral("UPDATE Tasks SET name = 'Orchard', name_lc = 'orchard' WHERE uid = 'g1'"));
    EXPECT_EQ(list(QStringLiteral("garden"), true), QStringList{"g2"});

    // Completed: the check with closed tasks hidden no longer counts it, the full one does.
    file.exec(QStringLiteral("UPDATE Tasks SET status = 1 WHERE uid = 'g2'"));
    EXPECT_FALSE(check(QStringLiteral("garden"), true));
    EXPECT_TRUE(check(QStringLiteral("garden"), false));

    file.exec(QStringLiteral("DELETE FROM Tasks"));
    EXPECT_FALSE(check(QStringLiteral("garden"), false));
    EXPECT_EQ(list(QStringLiteral("garden"), false), QStringList{});
    search.endTaskSearch();
}

// A connection that only reads, as the interactive reads' one is opened.
sqlite::Connection readingConnection(const QString &path) {
    sqlite::OpenOptions options;
    options.create = false;
    sqlite::Connection db(path, options);
    db.exec(QStringLiteral("PRAGMA query_only = 1"));
    return db;
}

TEST(SearchedTaskRows, AreKeptForAReadingConnectionUntilTheFileChanges) {
    TaskDb file;
    file.open();
    file.insert({{.uid = "a", .name = "Garden"}, {.uid = "b", .name = "Walk", .comment = "garden"}});
    sqlite::Connection &writer = file.db.database();
    const QString path = writer.path();
    sqlite::Connection reader = readingConnection(path);

    const auto first = findSearchedTasks(reader, QStringLiteral("GARDEN"));
    EXPECT_EQ(first->size(), 2u);
    EXPECT_EQ(findSearchedTasks(reader, QStringLiteral("garden")), first); // the same rows, not read again
    EXPECT_EQ(rowidsJson(*first), QStringLiteral("[%1,%2]").arg((*first)[0]).arg((*first)[1]));
    EXPECT_EQ(rowidsJson(*first, 1, 5), QStringLiteral("[%1]").arg((*first)[1]));
    EXPECT_EQ(rowidsJson(*first, 2), QStringLiteral("[]"));

    file.insert({{.uid = "c", .name = "garden party"}});
    const auto second = findSearchedTasks(reader, QStringLiteral("garden"));
    EXPECT_NE(second, first);
    EXPECT_EQ(second->size(), 3u);

    // The connection that writes reads them again each time and sees its own open changes.
    writer.begin();
    writer.execute(QStringLiteral("DELETE FROM Tasks WHERE uid = 'c'"));
    EXPECT_EQ(findSearchedTasks(writer, QStringLiteral("garden"))->size(), 2u);
    writer.rollback();
    EXPECT_EQ(findSearchedTasks(writer, QStringLiteral("garden"))->size(), 3u);

    // The same object opened again is another opening: nothing kept for the first is taken,
    // though the file changed while no connection of it read.
    reader.close();
    file.exec(QStringLiteral("DELETE FROM Tasks WHERE uid = 'a'"));
    reader.open(path, sqlite::OpenOptions{.create = false});
    reader.exec(QStringLiteral("PRAGMA query_only = 1"));
    EXPECT_EQ(findSearchedTasks(reader, QStringLiteral("garden"))->size(), 2u);
}

TEST(SearchedTaskRows, InMemoryFindTheTasksTheFileFinds) {
    TaskDb file;
    file.open();
    file.insert({{.uid = "split", .name = "abc", .comment = "def"},
                 {.uid = "long", .name = "Notes", .comment = "x"},
                 {.uid = "cyr", .name = "Ёлка", .comment = "праздник"},
                 {.uid = "empty", .name = "", .comment = ""}});
    file.exec(QStringLiteral("UPDATE Tasks SET comment = ?, comment_lc = ? WHERE uid = 'long'"),
              {QStringLiteral("line\n").repeated(20000) + QStringLiteral("Tail word"),
               QStringLiteral("line\n").repeated(20000) + QStringLiteral("tail word")});
    file.exec(QStringLiteral("INSERT INTO Tasks (uid, name, name_lc, comment, comment_lc) VALUES "
                             "('nulls', 'x', NULL, 'y', NULL)"));
    sqlite::Connection reader = readingConnection(file.db.database().path());
    EXPECT_FALSE(prepareSearchedTasks(file.db.database())) << "only a connection that never writes keeps them";

    const char *needles[] = {"abc",  "def",      "cd", "c", "tail word", "line\nline",
                             "ёлка", "праздник", "а",  "x", "",          "nothing"};
    auto fromFile = [&](const char *needle) {
        const QString p = searchPattern(QString::fromUtf8(needle));
        TaskRowids rows;
        for (const DbRow &r :
             reader.query(QStringLiteral("SELECT rowid FROM Tasks NOT INDEXED WHERE name_lc LIKE ? "
                                         "ESCAPE '\\' OR comment_lc LIKE ? ESCAPE '\\' ORDER BY rowid"),
                          {p, p}))
            rows.push_back(r.value(QStringLiteral("rowid")).intOr());
        return rows;
    };
    ASSERT_TRUE(prepareSearchedTasks(reader));
    for (const char *needle : needles) {
        SCOPED_TRACE(needle);
        EXPECT_EQ(*findSearchedTasks(reader, QString::fromUtf8(needle)), fromFile(needle));
    }
    EXPECT_TRUE(findSearchedTasks(reader, QStringLiteral("cd"))->empty()) << "a name and its description are apart";
    EXPECT_EQ(findSearchedTasks(reader, QString())->size(), 4u) << "a task without copies has none to hold a text";

    // Stale after a change: the file is read again, until the copies are made ready again.
    file.insert({{.uid = "new", .name = "ABC again"}});
    EXPECT_EQ(findSearchedTasks(reader, QStringLiteral("abc"))->size(), 2u);
    ASSERT_TRUE(prepareSearchedTasks(reader));
    EXPECT_EQ(*findSearchedTasks(reader, QStringLiteral("abc")), fromFile("abc"));
    releaseSearchedTasks();
    EXPECT_EQ(findSearchedTasks(reader, QStringLiteral("again"))->size(), 1u);
}

} // namespace vel::test::search_rows_test
