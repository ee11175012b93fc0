// The fast reader decodes the big answers exactly as the records' own JSON decoding does.

#include "sync_fixture.h"

namespace vel::test {
namespace {

// A ProcessAll answer with every section, a task and a board.
FakeSyncServer::Json wholeAnswer() {
    FakeSyncServer::Json answer = FakeSyncServer::Json::object();
    const FakeSyncServer::Json empty{{"list_delete_objects", FakeSyncServer::Json::array()},
                                     {"list_send_objects", FakeSyncServer::Json::array()},
                                     {"list_process_deleted", FakeSyncServer::Json::array()},
                                     {"list_add_objects", FakeSyncServer::Json::array()}};
    for (const auto &s : FakeSyncServer::sections()) answer[s] = empty;
    answer["tasks"]["list_add_objects"].push_back(
            serverRecord<TaskResponse>(QStringLiteral("A"), {{"Name", "Привет \"q\""}, {"Order", "-7"}}));
    answer["boards"]["list_add_objects"].push_back(serverRecord<BoardResponse>(
            QStringLiteral("B"),
            {{"Stages", FakeSyncServer::Json::array({{{"UID", "S"}, {"Name", "To do"}, {"Color", "#fff"}}})}}));
    answer["prjs"].erase("list_send_objects"); // optional there
    const FakeSyncServer::Json photos{{"list_send_objects", FakeSyncServer::Json::array()},
                                      {"list_need_download_objects", FakeSyncServer::Json::array({"x"})},
                                      {"list_new_objects", FakeSyncServer::Json::array()}};
    answer["boards_fotos"] = photos;
    answer["emps_fotos"] = photos;
    answer["users_fotos"] = photos;
    answer["files"] = {{"list_send_objects", FakeSyncServer::Json::array()},
                       {"list_delete_objects", FakeSyncServer::Json::array()},
                       {"list_process_deleted", FakeSyncServer::Json::array()}};
    return answer;
}

// The failure text of a decode, or empty when it succeeds.
QString decodeFailure(const std::function<void()> &decode) {
    try {
        decode();
    } catch (const DecodeError &e) {
        return e.message();
    }
    return {};
}

// Keeps what a streamed decoding hands over, in the order it came.
struct CollectingSink final : ProcessAllRecordSink {
    QList<TaskResponse> tasks;
    QList<BoardResponse> boards;
    QStringList order;
    void add(const ProjectResponse &) override { order << QStringLiteral("project"); }
    void add(const TaskResponse &r) override {
        tasks << r;
        order << QStringLiteral("task");
    }
    void add(const TagResponse &) override { order << QStringLiteral("tag"); }
    void add(const MarkerResponse &) override { order << QStringLiteral("marker"); }
    void add(const TaskMessageResponse &) override { order << QStringLiteral("task message"); }
    void add(const TaskFileResponse &) override { order << QStringLiteral("task file"); }
    void add(const UserResponse &) override { order << QStringLiteral("user"); }
    void add(const BoardResponse &r) override {
        boards << r;
        order << QStringLiteral("board");
    }
    void add(const CardResponse &) override { order << QStringLiteral("card"); }
    void add(const CardFileResponse &) override { order << QStringLiteral("card file"); }
    void add(const CardMessageResponse &) override { order << QStringLiteral("card message"); }
};

TEST(FastAnswerDecoder, AgreesWithTheJsonDecoderOnAnswersAndOnFailures) {
    const FakeSyncServer::Json answer = wholeAnswer();
    const QByteArray body = QByteArray::fromStdString(answer.dump());
    FastAnswerDecoder fast;
    JsonAnswerDecoder plain;
    EXPECT_EQ(fast.processAll(body), plain.processAll(body));

    // The same failure path and texts for bad values; a bad record of an add list is left out by
    // both, with the same note.
    struct Bad {
        const char *what;
        std::function<void(FakeSyncServer::Json &)> spoil;
        bool recordLeftOut;
    };
    const Bad bads[] = {
            {"number where text", [](auto &j) { j["tasks"]["list_add_objects"][0]["Name"] = 5; }, true},
            {"text that is no integer", [](auto &j) { j["tasks"]["list_add_objects"][0]["Order"] = "1x"; }, true},
            {"missing section", [](auto &j) { j.erase("cards"); }, false},
            {"null element", [](auto &j) { j["tags"]["list_add_objects"].push_back(nullptr); }, true},
            // A part that does not read is left out on its own, the same way by both.
            {"null section", [](auto &j) { j["tags"] = nullptr; }, true},
            {"section sent as a list", [](auto &j) { j["markers"] = FakeSyncServer::Json::array(); }, true},
            {"removal that is a number", [](auto &j) { j["tasks"]["list_delete_objects"].push_back(5); }, true},
            {"add list sent as an object",
             [](auto &j) {
                 j["cards"]["list_add_objects"] = {{"x", 1}};
             },
             true},
            {"section without a required list", [](auto &j) { j["task_files"].erase("list_send_objects"); }, true},
    };
    for (const auto &b : bads) {
        auto j = answer;
        b.spoil(j);
        const QByteArray spoilt = QByteArray::fromStdString(j.dump());
        if (b.recordLeftOut) {
            const ResponseProcessAll f = fast.processAll(spoilt), p = plain.processAll(spoilt);
            EXPECT_EQ(f, p) << b.what;
            ASSERT_EQ(f.skipped.size(), 1) << b.what;
            EXPECT_EQ(f.skipped, p.skipped) << b.what;
            EXPECT_FALSE(f.skipped.front().reason.isEmpty()) << b.what;
            continue;
        }
        QString fastText, plainText;
        try {
            fast.processAll(spoilt);
        } catch (const DecodeError &e) {
            fastText = e.message();
        }
        try {
            plain.processAll(spoilt);
        } catch (const DecodeError &e) {
            plainText = e.message();
        }
        EXPECT_FALSE(fastText.isEmpty()) << b.what;
        EXPECT_EQ(fastText, plainText) << b.what;
        QByteArray streamed = spoilt;
        CollectingSink sink;
        EXPECT_EQ(decodeFailure([&] { fast.processAllStreamed(streamed, sink); }), plainText) << b.what;
    }

    // Bytes that are not UTF-8 in one record's text and in one removal: both decoders leave out
    // that record and that entry, and keep the rest.
    auto j = answer;
    j["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(QStringLiteral("C"), {{"Name", "@BAD@"}}));
    j["tasks"]["list_delete_objects"] = FakeSyncServer::Json::array({"D", "E@BAD@"});
    std::string text = j.dump();
    for (auto at = text.find("@BAD@"); at != std::string::npos; at = text.find("@BAD@"))
        text.replace(at, 5, "\xC3\x28\xFF");
    const QByteArray notUtf8 = QByteArray::fromStdString(text);
    const ResponseProcessAll f = fast.processAll(notUtf8), p = plain.processAll(notUtf8);
    EXPECT_EQ(f, p);
    EXPECT_EQ(f.skipped, p.skipped);
    EXPECT_EQ(f.skipped.size(), 2);
    ASSERT_TRUE(f.tasksResponse.listAddObjects.has_value());
    ASSERT_EQ(f.tasksResponse.listAddObjects->size(), 1);
    EXPECT_EQ(f.tasksResponse.listAddObjects->front().uid, QStringLiteral("A"));
    EXPECT_EQ(f.tasksResponse.listDeleteObjects, std::optional<QStringList>(QStringList{QStringLiteral("D")}));
}

TEST(FastAnswerDecoder, AStreamedAnswerHandsItsRecordsOverOneByOneAndKeepsTheRest) {
    FakeSyncServer::Json answer = wholeAnswer();
    answer["tasks"]["list_add_objects"].push_back(serverRecord<TaskResponse>(QStringLiteral("A2")));
    answer["tags"]["list_add_objects"].push_back(serverRecord<TagResponse>(QStringLiteral("T")));
    answer["tasks"]["list_delete_objects"].push_back("GONE");
    QByteArray body = QByteArray::fromStdString(answer.dump());
    const ResponseProcessAll whole = FastAnswerDecoder().processAll(body);

    CollectingSink sink;
    const ResponseProcessAll rest = FastAnswerDecoder().processAllStreamed(body, sink);
    EXPECT_TRUE(body.isEmpty()) << "the body is let go once parsed";
    EXPECT_EQ(sink.tasks, *whole.tasksResponse.listAddObjects);
    EXPECT_EQ(sink.boards, whole.boardsResponse.listAddObjects);
    ASSERT_EQ(sink.boards.size(), 1);
    EXPECT_EQ(sink.boards.front().stages.size(), 1) << "a board keeps its stages";
    EXPECT_EQ(sink.order.count(QStringLiteral("tag")), 1);
    // The add lists are empty in what is returned; everything else is as decoded whole.
    EXPECT_TRUE(rest.tasksResponse.listAddObjects && rest.tasksResponse.listAddObjects->isEmpty());
    EXPECT_TRUE(rest.boardsResponse.listAddObjects.isEmpty());
    EXPECT_EQ(rest.tasksResponse.listDeleteObjects, whole.tasksResponse.listDeleteObjects);
    EXPECT_EQ(rest.boardPhotosResponse, whole.boardPhotosResponse);

    // A failure of the sink ends the decoding and reaches the caller as it is.
    struct Refusing final : ProcessAllRecordSink {
        void add(const ProjectResponse &) override {}
        void add(const TaskResponse &) override { throw StateError(QStringLiteral("full")); }
        void add(const TagResponse &) override {}
        void add(const MarkerResponse &) override {}
        void add(const TaskMessageResponse &) override {}
        void add(const TaskFileResponse &) override {}
        void add(const UserResponse &) override {}
        void add(const BoardResponse &) override {}
        void add(const CardResponse &) override {}
        void add(const CardFileResponse &) override {}
        void add(const CardMessageResponse &) override {}
    } refusing;
    QByteArray again = QByteArray::fromStdString(answer.dump());
    EXPECT_THROW(FastAnswerDecoder().processAllStreamed(again, refusing), StateError);
}

// An answer of every part with each of its lists empty.
FakeSyncServer::Json emptyLists() {
    FakeSyncServer::Json answer = FakeSyncServer::Json::object();
    for (const char *s : {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards",
                          "card_files", "card_msgs", "users_groups"})
        for (const char *list :
             {"list_delete_objects", "list_process_deleted", "list_failed_objects", "list_change_objects"})
            answer[s][list] = FakeSyncServer::Json::array();
    return answer;
}

// A large answer's token positions go back to the system once its tape is built: the records
// are read off the tape alone, and the parser that keeps the buffer reads the next answer as well.
TEST(FastAnswerDecoder, AnAnswerOfThousandsOfRecordsReadsAsTheJsonDecoderReadsIt) {
    FakeSyncServer::Json answer = emptyLists();
    const int n = 4000; // positions of several megabytes
    for (int i = 0; i < n; ++i)
        answer["tasks"]["list_change_objects"].push_back(
                serverRecord<TaskResponse>(QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-%1").arg(i, 12, 10, QChar('0')),
                                           {{"Name", "Task " + std::to_string(i)}, {"usn", std::to_string(i)}}));
    // A bad record near the end is left out with its text as the answer holds it.
    answer["tasks"]["list_change_objects"][n - 2]["Order"] = "1x";
    const QByteArray body = QByteArray::fromStdString(answer.dump());
    const PutAllResponse plain = JsonAnswerDecoder().putAll(body);
    ASSERT_EQ(plain.tasksResponse.listChangeObjects.size(), n - 1);
    ASSERT_EQ(plain.skipped.size(), 1);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const PutAllResponse fast = FastAnswerDecoder().putAll(body);
        EXPECT_EQ(fast, plain);
        EXPECT_EQ(fast.skipped, plain.skipped);
    }
    // Read from a body held alone, the same answer, and the body is let go of.
    QByteArray taken = body;
    taken.detach();
    taken.reserve(taken.size() + 64); // the room the in-place parse wants
    const PutAllResponse fromTaken = FastAnswerDecoder().putAllTaking(taken);
    EXPECT_EQ(fromTaken, plain);
    EXPECT_EQ(fromTaken.skipped, plain.skipped);
    EXPECT_TRUE(taken.isEmpty());
}

// An answer whose envelope fails (a section missing, or no object at all) leaves the body
// whole, for the failure's report: only one that can no longer fail is let go of early.
TEST(FastAnswerDecoder, AnAnswerThatFailsKeepsTheBodyItWasTakenFrom) {
    FakeSyncServer::Json whole = FakeSyncServer::Json::object();
    for (const char *s : {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards",
                          "card_files", "card_msgs", "users_groups"})
        whole[s]["list_change_objects"] = FakeSyncServer::Json::array();
    FakeSyncServer::Json missing = whole;
    missing.erase("cards");
    for (const std::string &text : {missing.dump(), std::string("[1, 2]")}) {
        SCOPED_TRACE(text);
        const QByteArray original = QByteArray::fromStdString(text);
        QByteArray body = original;
        body.detach();
        EXPECT_THROW(FastAnswerDecoder().putAllTaking(body), DecodeError);
        EXPECT_EQ(body, original);
        EXPECT_THROW(FastAnswerDecoder().putAll(original), DecodeError);
    }
}

TEST(FastAnswerDecoder, RefusesNestingBeyondItsBoundAndTextThatIsNoJson) {
    FastAnswerDecoder fast;
    const QByteArray deep = QByteArray("{\"prjs\":") + QByteArray(200, '[') + QByteArray(200, ']') + "}";
    EXPECT_THROW(fast.processAll(deep), DecodeError);
    EXPECT_THROW(fast.putAll("<html>503</html>"), DecodeError);
    EXPECT_THROW(fast.sessionChanges("[]"), DecodeError);
    // The plain decoder reads through the bounded reader too: a valid answer nested past its
    // bound is a decode error, not a recursion as deep as the server likes.
    JsonAnswerDecoder plain;
    const QByteArray deeper = QByteArray("{\"prjs\":[],\"x\":") + QByteArray(600, '[') + QByteArray(600, ']') + "}";
    EXPECT_THROW(plain.processAll(deeper), DecodeError);
    EXPECT_THROW(plain.putAll(deeper), DecodeError);
    EXPECT_THROW(plain.sessionChanges(deeper), DecodeError);
}

TEST(FastAnswerDecoder, ReadsIntegersBeyondSixtyFourBitsAsTheJsonDecoderDoes) {
    // Written by hand: the test's own JSON writer cannot hold such numbers.
    const std::string base = wholeAnswer().dump();
    const auto withTask = [&](const std::string &fields) {
        std::string text = base;
        const std::string anchor = "\"list_add_objects\":[{";
        const auto at = text.find(anchor, text.find("\"tasks\""));
        text.insert(at + anchor.size(), fields + ",");
        return QByteArray::fromStdString(text);
    };
    FastAnswerDecoder fast;
    JsonAnswerDecoder plain;
    // In a field that nobody reads, such a number changes nothing; the largest unsigned 64-bit
    // number and a huge real stay as they are.
    for (const char *fields : {"\"Extra\":18446744073709551616", "\"Extra\":-9223372036854775809",
                               "\"Extra\":[1,123456789012345678901234567890,{\"x\":\"\\\"99999999999999999999\"}]",
                               "\"Extra\":18446744073709551615,\"More\":1e300"}) {
        const QByteArray body = withTask(fields);
        EXPECT_EQ(decodeFailure([&] { fast.processAll(body); }), QString()) << fields;
        EXPECT_EQ(fast.processAll(body), plain.processAll(body)) << fields;
    }
    // In a field that holds an integer, both refuse it with the same text.
    const QByteArray inField = QByteArray::fromStdString("{\"str_order\":99999999999999999999," + base.substr(1));
    const QString fastText = decodeFailure([&] { fast.sessionChanges(inField); });
    EXPECT_TRUE(fastText.contains(QStringLiteral("str_order"))) << fastText.toStdString();
    EXPECT_EQ(fastText, decodeFailure([&] { plain.sessionChanges(inField); }));
    // A number that is no number at all is still refused.
    EXPECT_FALSE(decodeFailure([&] { fast.processAll(withTask("\"Extra\":1e999")); }).isEmpty());
}

// The answer as the streamed reader meets it in a real download: any cut between two pieces
// (inside a string, an escape, a number, a key) reads as the whole answer does.
TEST(FastAnswerDecoder, AnAnswerFedInPiecesOfAnySizeReadsAsTheWholeAnswer) {
    FakeSyncServer::Json answer = wholeAnswer();
    auto &tasks = answer["tasks"]["list_add_objects"];
    tasks.push_back(serverRecord<TaskResponse>(QStringLiteral("B"), {{"Name", "a \"]}, [{\" b \\\"}, \\"}}));
    tasks.push_back(serverRecord<TaskResponse>(QStringLiteral("C"), {{"Name", "@BAD@"}}));
    tasks.push_back(serverRecord<TaskResponse>(QStringLiteral("D"), {{"Order", "1x"}}));
    answer["tags"]["list_add_objects"].push_back(serverRecord<TagResponse>(QStringLiteral("T")));
    answer["tags"]["list_add_objects"].push_back(nullptr);
    answer["tasks"]["list_delete_objects"].push_back("GONE");
    answer["emps"]["list_add_objects"].push_back(serverRecord<UserResponse>(QStringLiteral("U")));
    std::string text = answer.dump(2); // with the blanks and line breaks a server may send
    text.replace(text.find("@BAD@"), 5, "\xC3\x28\xFF");
    // A number past 64 bits in a field nobody reads.
    const std::string anchor = "\"list_add_objects\": [\n      {";
    text.insert(text.find(anchor, text.find("\"tasks\"")) + anchor.size(), "\"Extra\": 18446744073709551616,");
    const QByteArray body = QByteArray::fromStdString(text);

    FastAnswerDecoder fast;
    CollectingSink whole;
    QByteArray copy = body;
    const ResponseProcessAll expected = fast.processAllStreamed(copy, whole);
    ResponseProcessAll plain = JsonAnswerDecoder().processAll(body);
    ASSERT_TRUE(plain.tasksResponse.listAddObjects.has_value());
    EXPECT_EQ(whole.tasks, *plain.tasksResponse.listAddObjects);
    EXPECT_EQ(whole.tasks.size(), 2) << "the task that is not UTF-8 and the one that is no integer are left out";
    EXPECT_EQ(whole.boards, plain.boardsResponse.listAddObjects);
    EXPECT_EQ(expected.tasksResponse.listDeleteObjects, plain.tasksResponse.listDeleteObjects);
    const auto reasons = [](const QList<SkippedRecord> &s) {
        QStringList out;
        for (const auto &r : s) out << r.record + QLatin1Char(' ') + r.uid + QLatin1Char(' ') + r.reason;
        out.sort();
        return out;
    };
    EXPECT_EQ(reasons(expected.skipped), reasons(plain.skipped));
    EXPECT_EQ(expected.skipped.size(), 3);

    for (std::size_t slice : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(64)}) {
        CollectingSink sink;
        ProcessAllStreamDecoder stream(sink);
        for (std::size_t at = 0; at < std::size_t(body.size()); at += slice)
            stream.feed(body.constData() + at, std::min(slice, std::size_t(body.size()) - at));
        const ResponseProcessAll rest = stream.finish();
        EXPECT_EQ(sink.tasks, whole.tasks) << slice;
        EXPECT_EQ(sink.boards, whole.boards) << slice;
        EXPECT_EQ(sink.order, whole.order) << slice;
        EXPECT_EQ(rest, expected) << slice;
        EXPECT_EQ(reasons(rest.skipped), reasons(expected.skipped)) << slice;
    }
}

TEST(FastAnswerDecoder, AStreamThatIsNoJsonFailsWhereverItBreaks) {
    const std::string good = wholeAnswer().dump();
    const auto at = good.find("\"list_add_objects\":[{", good.find("\"tasks\"")) + 20;
    struct Case {
        const char *what;
        std::string text;
    };
    const Case cases[] = {
            {"cut inside a record", good.substr(0, at + 30)},
            {"cut after a record", good.substr(0, good.find("}", at) + 1)},
            {"comma before the end of a list",
             good.substr(0, at) + "{\"x\":1},]" + good.substr(good.find("]", at) + 1)},
            {"empty element", good.substr(0, at) + ",{\"x\":1}]" + good.substr(good.find("]", at) + 1)},
            {"two records without a comma",
             good.substr(0, at) + "{\"x\":1} {\"y\":2}]" + good.substr(good.find("]", at) + 1)},
            {"bracket closing a brace", good.substr(0, at) + "{\"x\":1]]" + good.substr(good.find("]", at) + 1)},
            {"text after the answer", good + "{}"},
            {"nested past the bound",
             good.substr(0, at) + std::string(100, '[') + std::string(100, ']') + "]" +
                     good.substr(good.find("]", at) + 1)},
    };
    for (const auto &c : cases) {
        CollectingSink sink;
        QString failure = decodeFailure([&] {
            ProcessAllStreamDecoder stream(sink);
            stream.feed(c.text.data(), c.text.size());
            stream.finish();
        });
        EXPECT_FALSE(failure.isEmpty()) << c.what;
    }
}

// A PutAll answer with every part: changed records (a board with its columns, the user sent as
// "current_user"), removals, processed removals and refusals.
FakeSyncServer::Json putAllAnswer() {
    FakeSyncServer::Json answer = emptyLists();
    auto &tasks = answer["tasks"];
    for (int i = 0; i < 3; ++i)
        tasks["list_change_objects"].push_back(
                serverRecord<TaskResponse>(QStringLiteral("T%1").arg(i),
                                           {{"Name", "Task " + std::to_string(i)}, {"usn", std::to_string(10 + i)}}));
    tasks["list_delete_objects"] = {"GONE"};
    tasks["list_process_deleted"] = {{{"uid", "DEL"}, {"error_string", ""}}};
    tasks["list_failed_objects"] = {{{"uid", "REFUSED"}, {"error_string", " Access Denied "}}};
    answer["prjs"]["list_change_objects"].push_back(serverRecord<ProjectResponse>(QStringLiteral("P")));
    answer["emps"]["list_change_objects"].push_back(serverRecord<UserResponse>(QStringLiteral("current_user")));
    answer["boards"]["list_change_objects"].push_back(serverRecord<BoardResponse>(
            QStringLiteral("B"),
            {{"Stages", FakeSyncServer::Json::array({{{"UID", "S"}, {"Name", "To do"}, {"Color", "#fff"}}})}}));
    answer["users_groups"]["list_change_objects"].push_back(serverRecord<UserGroupResponse>(QStringLiteral("G")));
    return answer;
}

// The streamed reading of a PutAll answer gives what the reading of the whole document gives: the
// same answer, the same records left out in the same order with the same notes, and a failure
// where that one fails (with its text where the failure is the envelope's, not the text's).
TEST(PutAllStreamDecoder, ReadsEveryAnswerAsTheWholeDocumentReadsIt) {
    const FakeSyncServer::Json base = putAllAnswer();
    const std::string good = base.dump();
    const auto with = [&](const std::function<void(FakeSyncServer::Json &)> &change) {
        FakeSyncServer::Json a = base;
        change(a);
        return a.dump();
    };
    // Where the tasks' first changed record begins in the compact text.
    const std::size_t taskList = good.find("\"list_change_objects\":[{", good.find("\"tasks\"")) + 23;
    struct Case {
        const char *what;
        std::string text;
        bool fails = false;
        bool sameFailure = false; // the failure is the envelope's: the same text
    };
    std::string escapes = with([](auto &a) {
        a["tasks"]["list_change_objects"][0]["Name"] = "a \"]}, [{\" b \\\"}, \\ \t Привет ☃";
        a["tasks"]["list_change_objects"][1]["Comment"] = "\\u005b not an escape";
    });
    {
        // Keys spelt with escapes are the same keys to the reader.
        std::string &t = escapes;
        t.replace(t.find("\"tasks\""), 7, "\"ta\\u0073ks\"");
        t.replace(t.find("\"list_change_objects\"", t.find("\"boards\"")), 21, "\"list\\u005fchange_objects\"");
    }
    std::string notUtf8 = with([](auto &a) { a["tasks"]["list_change_objects"][1]["Name"] = "@BAD@"; });
    notUtf8.replace(notUtf8.find("@BAD@"), 5, "\xC3\x28\xFF");
    std::string hugeNumber = good;
    hugeNumber.insert(taskList + 1, "\"Extra\":18446744073709551616,");
    std::string twiceInAPart = good;
    twiceInAPart.insert(twiceInAPart.find("\"list_delete_objects\"", twiceInAPart.find("\"tasks\"")),
                        "\"list_change_objects\":[{\"UID\":\"EARLY\"}],");
    // Hundreds of records (read in batches beside the walk), one of which does not parse, followed
    // by a bracket that does not match: the record fails first, as it comes first.
    const std::string many = with([](auto &a) {
        auto &list = a["tasks"]["list_change_objects"];
        const auto first = list[0];
        for (int i = 0; i < 1000; ++i) {
            auto r = first;
            r["UID"] = "U" + std::to_string(i);
            list.push_back(r);
        }
    });
    std::string badThenCrossed = many;
    badThenCrossed.replace(badThenCrossed.find("\"U600\""), 6, "\"U600\",\"x\":tru");
    badThenCrossed.replace(badThenCrossed.find("\"U900\""), 6, "\"U900\",\"y\":[1}");
    std::string crossedOnly = many;
    crossedOnly.replace(crossedOnly.find("\"U900\""), 6, "\"U900\",\"y\":[1}");
    {
        // The record's own failure, not the bracket's after it.
        const auto failureOf = [](const std::string &text) {
            return decodeFailure([&] { (void)FastAnswerDecoder().putAll(QByteArray::fromStdString(text)); });
        };
        const auto streamedFailureOf = [](const std::string &text) {
            return decodeFailure([&] {
                PutAllStreamDecoder stream;
                stream.feed(text.data(), text.size());
                (void)stream.finish();
            });
        };
        EXPECT_NE(streamedFailureOf(badThenCrossed), streamedFailureOf(crossedOnly));
        EXPECT_EQ(streamedFailureOf(badThenCrossed), failureOf(badThenCrossed));
    }
    const Case cases[] = {
            {"a realistic answer", good},
            {"hundreds of records", many},
            {"a record that does not parse before a bracket that does not match", badThenCrossed, true},
            {"a bracket that does not match far into the records", crossedOnly, true},
            {"pretty-printed", base.dump(2)},
            {"escapes in texts and keys", escapes},
            {"unknown keys in the envelope, a part and a record", with([](auto &a) {
                 a["extra"] = {{"list_change_objects", FakeSyncServer::Json::array({{{"UID", "X"}}})}};
                 a["tasks"]["unknown"] = {1, 2};
                 a["tasks"]["list_change_objects"][2]["Unknown"] = {{"deep", {1, {{"x", "]"}}}}};
             })},
            {"empty lists and an empty projects part", with([](auto &a) {
                 for (auto &part : a) part["list_change_objects"] = FakeSyncServer::Json::array();
                 a["prjs"] = FakeSyncServer::Json::object();
             })},
            {"records left out: bad, null, not an object", with([](auto &a) {
                 auto &list = a["tasks"]["list_change_objects"];
                 list[0]["Order"] = "1x";
                 list.push_back(nullptr);
                 list.push_back(7);
                 list.push_back(FakeSyncServer::Json::array({1}));
                 a["tags"]["list_change_objects"].push_back({{"UID", "T"}, {"usn", "4"}});
             })},
            {"bytes that are not UTF-8", notUtf8},
            {"a number past 64 bits in a field nobody reads", hugeNumber},
            {"a part that fails drops its records and their notes", with([](auto &a) {
                 a["tasks"].erase("list_failed_objects");
                 a["tasks"]["list_change_objects"][0]["Order"] = "1x";
             })},
            {"changed records that are no list", with([](auto &a) {
                 a["tasks"]["list_change_objects"] = FakeSyncServer::Json::object();
                 a["prjs"]["list_change_objects"] = nullptr;
                 a["tags"]["list_change_objects"] = "[]";
             })},
            {"a list met twice in a part", twiceInAPart},
            {"a part met twice", good.substr(0, good.size() - 1) + ",\"tasks\":" + base["tags"].dump() + "}"},
            {"a failure answer", R"({"error_code":5,"error_string":"Session not found"})", true, true},
            {"parts missing",
             R"({"tasks":{"list_delete_objects":["x"],"list_process_deleted":[{"uid":"y"}],"list_failed_objects":)"
             R"([{"uid":"z","error_string":"no"}],"list_change_objects":[]},"emps":{},)"
             R"("boards":{"list_change_objects":[{}]}})",
             true, true},
            {"a part missing", with([](auto &a) { a.erase("cards"); }), true, true},
            {"no object", "[1, 2]", true, true},
            {"no JSON", "<html>503</html>", true},
            {"cut off inside a record", good.substr(0, taskList + 40), true},
            {"cut off after the changed records", good.substr(0, good.find("]", taskList) + 1), true},
            {"two records without a comma", good.substr(0, taskList) + "{\"x\":1} {\"y\":2}," + good.substr(taskList),
             true},
            {"a comma before the end of the list",
             good.substr(0, good.find("}]", taskList) + 1) + ",]" + good.substr(good.find("}]", taskList) + 2), true},
            {"text after the answer", good + "{}", true},
    };
    FastAnswerDecoder fast;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray body = QByteArray::fromStdString(c.text);
        std::optional<PutAllResponse> whole;
        const QString wholeFailure = decodeFailure([&] { whole = fast.putAll(body); });
        ASSERT_EQ(!wholeFailure.isEmpty(), c.fails) << wholeFailure.toStdString();
        // Fed at once, as a body taken whole is.
        const QString atOnceFailure = decodeFailure([&] {
            PutAllStreamDecoder stream;
            stream.feed(body.constData(), std::size_t(body.size()));
            (void)stream.finish();
        });
        for (std::size_t slice : {std::size_t(1), std::size_t(7), std::size_t(4096), std::size_t(body.size())}) {
            SCOPED_TRACE(slice);
            std::optional<PutAllResponse> streamed;
            const QString failure = decodeFailure([&] {
                PutAllStreamDecoder stream;
                for (std::size_t at = 0; at < std::size_t(body.size()); at += slice)
                    stream.feed(body.constData() + at, std::min(slice, std::size_t(body.size()) - at));
                streamed = stream.finish();
            });
            if (c.fails) {
                EXPECT_FALSE(failure.isEmpty());
                // Wherever the text is cut, the failure of the text fed at once.
                EXPECT_EQ(failure, atOnceFailure);
                if (c.sameFailure) {
                    EXPECT_EQ(failure, wholeFailure);
                }
                continue;
            }
            ASSERT_TRUE(streamed) << failure.toStdString();
            EXPECT_EQ(*streamed, *whole);
            EXPECT_EQ(streamed->skipped, whole->skipped);
        }
        // Taken from the caller, the body is let go of once the answer has read, and left whole
        // for the failure's report otherwise.
        QByteArray taken = body;
        taken.detach();
        std::optional<PutAllResponse> fromTaken;
        const QString takenFailure = decodeFailure([&] { fromTaken = fast.putAllTaking(taken); });
        EXPECT_EQ(takenFailure.isEmpty(), !c.fails);
        if (c.fails) {
            EXPECT_EQ(taken, body);
        } else {
            EXPECT_TRUE(taken.isEmpty());
            ASSERT_TRUE(fromTaken);
            EXPECT_EQ(*fromTaken, *whole);
        }
    }
}

} // namespace
} // namespace vel::test
