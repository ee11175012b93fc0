// The protocol client against the loopback server: the 503 rule, rejected answers, the upload
// form and the download answer.

#include "sync_fixture.h"

#include "core/http_client/http_types.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <future>
#include <random>

namespace vel::test {
namespace {

// Runs the protocol client, held as users, against a fake server in the same process and compares
// what comes back with what went over the wire. A test first queues a reply or fault under a
// request's path name, then awaits the client's coroutine, and last reads the value or exception,
// the requests the server recorded and the findings gathered in report. The queueing has to come
// first, since the request is answered as soon as it arrives. Findings and recorded requests pile
// up over a whole test, so later checks count from an earlier size or from the end of the list.
// Tests that meet retries or time limits advance fake timers instead of waiting.
class UserServiceTest : public SyncTest {};

// Hidden entries are listed too, so a leftover part file cannot escape the checks by its name. The
// two dot entries are left out, so an empty folder gives an empty list.
QStringList entriesOf(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

TEST_F(UserServiceTest, UnavailableServerGivesNoAnswerOtherStatusesFailWithTheAnswerText) {
    server.fail("ProcessAll", FakeSyncServer::Fault::Html503);
    // The result is an optional: a 503 whose body does not decode comes back empty instead of as
    // an exception, so callers have to test it before use.
    EXPECT_FALSE(test::waitFor(
            users->processAllRequest(Json::object({{"str_uid_session", sessionId.toStdString()}}), diag())));

    server.http().enqueue("ProcessAll", FakeReply{500, "<html>down</html>", "text/html"});
    try {
        test::waitFor(users->processAllRequest(Json::object({{"str_uid_session", sessionId.toStdString()}}), diag()));
        FAIL() << "no failure";
    } catch (const GeneralError &e) {
        // The message is pinned at both ends only: it opens with the method and service and closes
        // with the raw answer text. What stands between them is free to change.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error with method processAllRequest() [UserService]: ")));
        EXPECT_TRUE(e.message().endsWith(QStringLiteral(" <html>down</html>")));
    }
    // One finding from the decoding, none more under the prepare tag.
    int decodeFindings = 0, prepareFindings = 0;
    // The report spans the whole test, so these counts cover both calls above, the 503 one as well
    // as the 500 one. Each comparison adds 0 or 1.
    for (const auto &f : report->findings) {
        decodeFindings += f.site == QLatin1String("UserService.processAllRequest.decode");
        prepareFindings += f.site == QLatin1String("UserService.processAllRequest.prepare");
    }
    EXPECT_EQ(decodeFindings, 2);
    EXPECT_EQ(prepareFindings, 0);
}

TEST_F(UserServiceTest, A503ThatDecodesIsReturned) {
    // The same status as in the test before, but with a body that decodes. The body wins over the
    // status: 503 turns into "no answer" only where decoding fails.
    server.http().enqueue("ProcessAll", FakeReply::json(emptyProcessAllAnswer().dump(), 503));
    EXPECT_TRUE(test::waitFor(users->processAllRequest(Json::object(), diag())));
}

TEST_F(UserServiceTest, RejectedOrganisationAnswersAreReturnedAndLeaveOneFinding) {
    server.http().enqueue("setadmin", FakeReply::json(R"({"error_code":7,"error_string":"no"})"));
    // A refusal by the API is a normal return value here. The caller sees errorCode 7 and must
    // check it, because no exception is thrown; the refusal is also noted once in the report.
    const auto refused = test::waitFor(users->updateEmpRole(Json::object(), diag()));
    EXPECT_EQ(refused.errorCode, 7);
    ASSERT_EQ(report->findings.size(), 1u);
    EXPECT_EQ(report->findings[0].apiCode, 7);
    EXPECT_EQ(report->findings[0].problem, DiagnosticProblem::apiRejected);

    // This method takes 0.0 as zero. Success adds no finding, so the size stays at the 1 left by
    // the refusal above.
    server.http().enqueue("setadmin", FakeReply::json(R"({"error_code":0.0,"error_string":""})"));
    EXPECT_EQ(test::waitFor(users->updateEmpRole(Json::object(), diag())).errorCode, 0);
    EXPECT_EQ(report->findings.size(), 1u);
    // addemp2 demands a whole number.
    server.http().enqueue("addemp2", FakeReply::json(R"({"error_code":0.0,"error_string":""})"));
    // The body is the very text that setadmin accepted above, so the exception comes from stricter
    // decoding in this method and not from the reply.
    EXPECT_THROW(test::waitFor(users->addEmpToOrg(Json::object(), diag())), DecodeError);
}

TEST_F(UserServiceTest, DelempWrapsEveryFailureAndCountsARefusalAsZero) {
    server.http().enqueue("delemp", FakeReply::json(R"({"error_code":4,"error_string":"no"})"));
    // The code 4 is not passed on: a refused removal reads as 0, without an exception. Only a call
    // that gets no usable answer throws.
    EXPECT_EQ(test::waitFor(users->deleteEmpFromOrg(Json::object(), diag())), 0);
    // The fault is set for three requests so that retries run into it as well; a retry that met an
    // ordinary answer would end the call without the exception expected below.
    server.fail("delemp", FakeSyncServer::Fault::Drop, 3);
    ScopedFakeTime time;
    EXPECT_THROW(waitRetrying(users->deleteEmpFromOrg(Json::object(), diag()), time.timers), GeneralError);
}

TEST_F(UserServiceTest, UploadSendsTheFilePartFirstAndOnlyFieldsWithValues) {
    // A field paired with nullopt is dropped from the form altogether, not sent empty. The missing
    // file, also nullopt, is treated differently: its part is still sent.
    test::waitFor(users->sendFile({{QStringLiteral("str_uid_session"), sessionId},
                                   {QStringLiteral("foto_login"), std::nullopt},
                                   {QStringLiteral("file_usn_entity"), QStringLiteral("12")}},
                                  std::nullopt, diag()));
    const auto sent = server.requestsFor("uploadFile");
    ASSERT_EQ(sent.size(), 1u);
    bool hasFile = false, hasLogin = false;
    for (const auto &p : sent[0].formParts) {
        if (p.name == "file") {
            hasFile = true;
            EXPECT_EQ(p.filename, "empty.txt");
            EXPECT_TRUE(p.content.empty());
        }
        hasLogin = hasLogin || p.name == "foto_login";
    }
    EXPECT_TRUE(hasFile);
    EXPECT_FALSE(hasLogin);
    EXPECT_EQ(sent[0].formField("file_usn_entity"), "12");
}

TEST_F(UserServiceTest, DownloadGivesNothingFor519AndAnyOtherAnswerWithItsBytes) {
    QTemporaryDir folder;
    // No reply is queued for this call, so the fake server's own handling of a uid it does not
    // know answers it. The client gives an empty optional and creates nothing in the folder.
    EXPECT_FALSE(test::waitFor(
            users->downloadFile(Json::object({{"str_uid_session", sessionId.toStdString()}, {"file_uid", "nope"}}),
                                folder.path(), diag())));
    EXPECT_TRUE(entriesOf(folder.path()).isEmpty());
    server.http().enqueue("downloadfile", FakeReply{404, "gone", "text/plain"});
    // Apart from the case above, a failing status is not an error at this level: the 404 comes
    // back as a file whose bytes are the error text. A caller must look at statusCode before
    // taking the body for the wanted content.
    const auto file = test::waitFor(users->downloadFile(Json::object(), folder.path(), diag()));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->statusCode, 404);
    EXPECT_EQ(file->body->readAll(), QByteArray("gone"));
}

TEST_F(UserServiceTest, DownloadCapAPhotoPastItsLimitIsRefusedAndAFileOfTheSameSizeIsNot) {
    QTemporaryDir folder;
    // 16 << 20 is 16,777,216, so this is 16,777,217 bytes, a single byte past 16 MiB.
    const QByteArray big((16 << 20) + 1, 'p');
    // Both rounds send the same body and differ only in the key of the request, which shows that
    // the client picks the limit from that key.
    for (const char *field : {"foto_uid", "file_uid"}) {
        SCOPED_TRACE(field);
        server.http().enqueue("downloadfile", FakeReply{200, big.toStdString(), "application/octet-stream"});
        auto download = users->downloadFile(
                Json::object({{"str_uid_session", sessionId.toStdString()}, {field, "U-1"}}), folder.path(), diag());
        if (std::string(field) == "foto_uid") {
            try {
                test::waitFor(std::move(download));
                ADD_FAILURE() << "a photo past its limit was taken";
            } catch (const HttpRequestError &e) {
                EXPECT_EQ(e.httpKind(), HttpErrorKind::BadResponse);
                EXPECT_TRUE(e.message().contains(QStringLiteral("larger than its limit"))) << e.message().toStdString();
            }
            // The refusal has to remove what was already written, or photos that were turned down
            // would fill the folder.
            EXPECT_TRUE(entriesOf(folder.path()).isEmpty());
        } else {
            const auto file = test::waitFor(std::move(download));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->size(), big.size());
        }
    }
}

// A message file far larger than the read buffer: it is on disk, in a file of its own, while the
// rest of it is still on the way, and in its place whole once moved.
TEST_F(UserServiceTest, DownloadCapALargeFileIsWrittenAsItArrivesAndMovedIntoPlaceWhole) {
    QTemporaryDir folder;
    QByteArray content(40 << 20, '\0');
    // One letter at the start of each 4096-byte block makes most lost or shifted blocks visible in
    // the final comparison. At i = 110592, for example, the block number is 27, and 27 % 26 = 1
    // gives 'b'.
    for (qsizetype i = 0; i < content.size(); i += 4096) content[i] = char('a' + (i / 4096) % 26);
    std::promise<void> release;
    // A FakeReply can be copied, so the callback stored in it must be copyable too. A plain future
    // can only be moved; a shared one can be captured by value.
    auto released = release.get_future().share();
    FakeReply reply{200, content.toStdString(), "application/octet-stream"};
    reply.midwayAt = size_t(content.size() / 2);
    // The server stops in this callback after the first 20 MiB and stays there until release is
    // set, which gives the test a steady moment to look at the disk.
    reply.midway = [released] { released.wait(); };
    server.http().enqueue("downloadfile", reply);
    auto download = users->downloadFile(
            Json::object({{"str_uid_session", sessionId.toStdString()}, {"file_uid", "F-1"}}), folder.path(), diag());
    // The outer optional tells whether the coroutine has finished, the inner one whether the
    // download gave a file. With a single level, "still running" and "finished with nothing" would
    // look the same.
    std::optional<std::optional<DownloadedFile>> result;
    // The lambda is kept in a named variable because its coroutine reaches the captures through
    // the lambda object. Calling a temporary would leave the coroutine with dangling references
    // once it resumed.
    auto run = [&]() -> QCoro::Task<> { result.emplace(co_await std::move(download)); };
    auto running = run();
    // Half of it sits in the download's own file while the server holds the rest back.
    const auto partSize = [&] {
        // Anything but exactly one entry gives -1, which is below half the size, so the wait goes
        // on until the file exists. A failed wait then prints -1 instead of a misleading size.
        const auto names = entriesOf(folder.path());
        return names.size() == 1 ? QFileInfo(folder.filePath(names.front())).size() : qint64(-1);
    };
    // The outcome is only stored here and asserted after release is set, so the server is let go
    // whether or not the wait succeeded. Asserting first could leave the test while the server
    // still waits.
    const bool halfOnDisk = test::waitUntil([&] { return partSize() >= content.size() / 2; }, 30000);
    release.set_value();
    ASSERT_TRUE(halfOnDisk) << partSize();
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }, 60000));
    ASSERT_TRUE(*result);
    const QString target = folder.filePath(QStringLiteral("movie.bin"));
    (*result)->body->moveTo(target);
    // One entry means the download's own file was moved and not copied; a copy would leave the
    // first file beside it.
    EXPECT_EQ(entriesOf(folder.path()), QStringList{QStringLiteral("movie.bin")});
    QFile placed(target);
    ASSERT_TRUE(placed.open(QIODevice::ReadOnly));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 40 MiB arrays on a mismatch.
    EXPECT_TRUE(placed.readAll() == content);
}

// However the answer ends short of whole, the folder is left as it was.
TEST_F(UserServiceTest, DownloadCapACutOrOverLimitAnswerLeavesNothingBehind) {
    QTemporaryDir folder;
    // 3 MiB lies well under the 16 MiB photo size used below, so this body can fail only through
    // the cut, which comes after 1,572,864 bytes.
    const std::string file(3 << 20, 'f');
    struct Case {
        const char *name;
        FakeReply reply;
        HttpErrorKind kind;
    };
    FakeReply cut{200, file, "application/octet-stream"};
    cut.cutAfter = file.size() / 2;
    FakeReply plain{200, std::string((16 << 20) + 1, 'p'), "application/octet-stream"};
    FakeReply zipped = plain;
    // The body is one repeated letter and packs to a tiny part of its 16 MiB. Few bytes travel, so
    // the refusal shows that the limit counts inflated bytes, not received ones.
    zipped.gzip = true;
    const Case cases[] = {
            {"cut connection", cut, HttpErrorKind::ConnectionError},
            {"plain past the photo limit", plain, HttpErrorKind::BadResponse},
            {"gzip inflating past the photo limit", zipped, HttpErrorKind::BadResponse},
    };
    ScopedFakeTime time;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A cut connection is tried three times; each attempt is cut.
        for (int i = 0; i < 3; ++i) server.http().enqueue("downloadfile", c.reply);
        try {
            waitRetrying(users->downloadFile(
                                 Json::object({{"str_uid_session", sessionId.toStdString()}, {"foto_uid", "U-1"}}),
                                 folder.path(), diag()),
                         time.timers);
            ADD_FAILURE() << "an answer that did not arrive whole was taken";
        } catch (const HttpRequestError &e) {
            EXPECT_EQ(e.httpKind(), c.kind) << e.message().toStdString();
        }
        // Checked inside the loop, so a file left by one case is blamed on that case and not on a
        // later one.
        EXPECT_TRUE(entriesOf(folder.path()).isEmpty()) << entriesOf(folder.path()).join(u' ').toStdString();
        // A case that ends before its third attempt leaves replies queued. Without this the next
        // case would be served the previous one's answer.
        server.http().clearScripted();
    }
}

TEST_F(UserServiceTest, ClearSessionChangesSendsTheOrderAsANumberAndPutAllSizeChoosesTimeouts) {
    test::waitFor(users->clearSessionChanges(sessionId, 42, diag()));
    const auto sent = server.requestsFor("clearsessionchanges");
    ASSERT_EQ(sent.size(), 1u);
    // The order must travel as the JSON number 42, not as the string "42", although its key begins
    // with str.
    EXPECT_TRUE(Json::parse(sent[0].body)["str_order"].is_number_integer());
    EXPECT_EQ(sent[0].header("content-encoding"), "gzip");
    // Searching backwards from position 0 can match only at the start, so a result of 0 means
    // "starts with". The rest of the header is left open.
    EXPECT_EQ(sent[0].header("user-agent").rfind(kClientSystemName, 0), 0u);
    // The border is 5 * 1024 * 1024 = 5,242,880 bytes and still belongs to the shorter pair. One
    // byte more gives the longer one, so a change from "greater" to "greater or equal" would fail
    // here.
    EXPECT_EQ(UserServiceImpl::putAllTimeouts(5'242'880), std::make_pair(qint64(300'000), qint64(180'000)));
    EXPECT_EQ(UserServiceImpl::putAllTimeouts(5'242'881), std::make_pair(qint64(600'000), qint64(300'000)));
}

// The PutAll's debug line counts the JSON text's characters as the text's QString does, also past
// the basic plane (a pair of units each), without the QString being made.
TEST_F(UserServiceTest, PutAllSizeLineCountsTheTextsCharacters) {
    // Qt takes the message handler as a plain function pointer, so the lambda may capture nothing
    // and can reach only static storage. Being static, the list outlives the test and has to be
    // cleared before use.
    static QStringList said;
    said.clear();
    const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { said << text; });
    // The text separates the possible ways of counting. "Задача 😀 ü" has 20 bytes in UTF-8 and 10
    // code points, but 11 UTF-16 units, as the emoji takes two. Only the last count matches
    // QString::size().
    const Json request{{"str_uid_session", sessionId.toStdString()}, {"settings", "Задача 😀 ü"}};
    auto answer = test::waitFor(users->putAllRequest(request, diag()));
    qInstallMessageHandler(previous);
    EXPECT_TRUE(answer);
    const qsizetype chars = QString::fromStdString(request.dump()).size();
    // The expected line stops before the compressed size, which this test does not pin.
    const QString line = QStringLiteral("PutAllRequest: JSON size: %1 chars, GZIP size: ").arg(chars);
    EXPECT_TRUE(std::any_of(said.cbegin(), said.cend(), [&](const QString &s) { return s.startsWith(line); }))
            << said.join(u'\n').toStdString();
}

// A request sent from its records, written and compressed a record at a time, reaches the server
// as the same text as the one written out whole, compressed to as many bytes, and its size line
// counts the same text. (The text is long enough for the writer to run ahead of the compressor and
// wait for it.)
TEST_F(UserServiceTest, PutAllFromRecordsSendsTheBytesOfTheWholeText) {
    PutAllRequest request{.sessionUid = sessionId};
    // The name mixes Cyrillic, an emoji and quotation marks that JSON has to escape, so a record
    // written on its own must encode and escape exactly as the whole text does. The running number
    // keeps the records distinct.
    for (int i = 0; i < 9000; ++i)
        request.tasks.push_back(TaskResponse::fromJson(serverRecord<TaskResponse>(
                QStringLiteral("task-%1").arg(i),
                {{"Name", "Задача 😀 \"" + std::to_string(i) + "\""}, {"OrderNew", std::to_string(i) + ".5"}})));
    request.tasksRem = {{.uid = "gone"}};
    server.http().keepRequestBodies(true);
    static QStringList said;
    said.clear();
    const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) { said << text; });
    // The order of these two sends matters below: request 0 is the one written out whole, request
    // 1 the one written from records.
    auto whole = test::waitFor(users->putAllRequest(request.toJson(), diag()));
    auto sliced = test::waitFor(users->putAllRequest(std::make_shared<const PutAllRequest>(request), diag()));
    qInstallMessageHandler(previous);
    ASSERT_TRUE(whole && sliced);
    const auto sent = server.requestsFor("PutAll");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].rawBody, sent[0].rawBody);
    EXPECT_EQ(sent[1].body, request.toJson().dump());
    // 6 << 20 is 6,291,456 bytes, about 700 for each of the 9000 tasks. If the records ever got
    // much shorter, this check would fail instead of letting the test pass without the writer
    // having to wait.
    EXPECT_GT(sent[1].body.size(), std::size_t(6) << 20); // past the slices the writer may have ready
    // (The server's HTTP layer inflates what it receives: the compressed sizes are compared here.)
    const QString line =
            QStringLiteral("PutAllRequest: JSON size: %1 chars").arg(QString::fromStdString(sent[0].body).size());
    QStringList lines;
    for (const QString &s : said)
        if (s.startsWith(line)) lines << s;
    ASSERT_EQ(lines.size(), 2) << said.join(u'\n').toStdString();
    // The lines are compared to their end, compressed size included. The search above matched only
    // the part with the character count.
    EXPECT_EQ(lines[1], lines[0]);
    EXPECT_EQ(sliced->tasksResponse.listChangeObjects.size(), whole->tasksResponse.listChangeObjects.size());
}

// A request whose head (up to its tasks) was written ahead goes as the same bytes as one written
// whole: with the head guessed right (the lists after the tasks filled in later), with it guessed
// wrong (a list before the tasks filled in later), and after another head was dropped unsent.
TEST_F(UserServiceTest, PutAllWithItsHeadWrittenAheadSendsTheBytesOfTheWholeText) {
    PutAllRequest request{.sessionUid = sessionId};
    for (int i = 0; i < 9000; ++i)
        request.tasks.push_back(TaskResponse::fromJson(serverRecord<TaskResponse>(
                QStringLiteral("task-%1").arg(i),
                {{"Name", "Задача 😀 \"" + std::to_string(i) + "\""}, {"OrderNew", std::to_string(i) + ".5"}})));
    // Copied before boardsRem is set, so the guess lacks a list that both sent requests carry. For
    // request that list comes after the tasks, and the head written from the guess still fits.
    PutAllRequest guessed = request;
    request.boardsRem = {{.uid = "board-gone"}};
    // Copied after boardsRem was set, so this request differs from the guess on both sides of the
    // tasks. A head written from the guess would lose lists if it were used for it.
    PutAllRequest tagged = request;
    tagged.tagsRem = {{.uid = "tag-gone"}};
    tagged.markersRem = {{.uid = "marker-gone"}};
    server.http().keepRequestBodies(true);
    { auto dropped = users->packPutAllAhead(std::make_shared<const PutAllRequest>(guessed)); }
    for (const PutAllRequest &sent : {request, tagged}) {
        auto whole = test::waitFor(users->putAllRequest(sent.toJson(), diag()));
        // Both rounds pack the head from guessed but send another request. The client therefore
        // has to notice by itself whether the head fits, and start over where it does not.
        auto ahead = users->packPutAllAhead(std::make_shared<const PutAllRequest>(guessed));
        ASSERT_TRUE(ahead);
        // The packed head is moved in and used up by this one request, so the next round has to
        // pack a new one.
        auto written = test::waitFor(
                users->putAllRequest(std::make_shared<const PutAllRequest>(sent), std::move(ahead), diag()));
        ASSERT_TRUE(whole && written);
        const auto bodies = server.requestsFor("PutAll");
        ASSERT_GE(bodies.size(), 2u);
        // requestsFor returns all requests so far, two after the first round and four after the
        // second. Counting from the end picks this round's pair: the whole text first, the one
        // written ahead last.
        const auto &last = bodies[bodies.size() - 1];
        EXPECT_EQ(last.rawBody, bodies[bodies.size() - 2].rawBody);
        EXPECT_EQ(last.body, sent.toJson().dump());
    }
}

// The fast reader, counting how each PutAll answer was read: while it arrived, or once whole.
class CountingDecoder final : public SyncAnswerDecoder {
public:
    explicit CountingDecoder(bool readsAsItComes) : _asItComes(readsAsItComes) {}
    ResponseProcessAll processAll(const QByteArray &body) const override { return _fast.processAll(body); }
    PutAllResponse putAll(const QByteArray &body) const override { return _fast.putAll(body); }
    GetSessionChangesResponse sessionChanges(const QByteArray &body) const override {
        return _fast.sessionChanges(body);
    }
    PutAllResponse putAllTaking(QByteArray &body) const override {
        // Counts reads of a complete body. The body comes as a non-const reference, so the decoder
        // may use it up, and callers must not rely on its content afterwards.
        ++wholeReads;
        return _fast.putAllTaking(body);
    }
    std::unique_ptr<PutAllAnswerReader> putAllReader() const override {
        // A null reader tells the client to collect the answer and decode it once whole. It
        // returns before the count, so readers stays 0 in that mode.
        if (!_asItComes) return nullptr;
        ++readers;
        return _fast.putAllReader();
    }
    // Mutable because the decoder's methods are const, and atomic so that the counts hold
    // whichever thread the client decodes on.
    mutable std::atomic<int> wholeReads{0};
    mutable std::atomic<int> readers{0};

private:
    FastAnswerDecoder _fast;
    bool _asItComes;
};

// A large PutAll answer is read while it arrives: the same answer as one read once it is whole,
// and where it does not read, the same failure with the same findings.
TEST_F(UserServiceTest, ALargePutAllAnswerReadWhileItArrivesReadsAndFailsAsOneReadWhole) {
    // Builds all 12 sections with 4 empty lists each, because a missing section makes the answer
    // fail to read; one of the cases below relies on exactly that.
    FakeSyncServer::Json answer = FakeSyncServer::Json::object();
    for (const char *part : {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards",
                             "card_files", "card_msgs", "users_groups"})
        for (const char *list :
             {"list_delete_objects", "list_process_deleted", "list_failed_objects", "list_change_objects"})
            answer[part][list] = FakeSyncServer::Json::array();
    const int n = 8000; // hundreds of kilobytes compressed
    for (int i = 0; i < n; ++i)
        answer["tasks"]["list_change_objects"].push_back(
                serverRecord<TaskResponse>(QStringLiteral("0B8C7D1E-6666-4A2B-9C3D-%1").arg(i, 12, 10, QChar('0')),
                                           {{"Name", "Task " + std::to_string(i)}, {"usn", std::to_string(i)}}));
    // The bad record is number 7998 of 8000, so a reader has thousands of good ones behind it when
    // it must skip this one and go on. That leaves n - 1 = 7999 tasks.
    answer["tasks"]["list_change_objects"][n - 2]["Order"] = "1x"; // left out, and noted
    answer["tasks"]["list_process_deleted"].push_back("0B8C7D1E-6666-4A2B-9C3D-FFFFFFFFFFFF");
    const std::string good = answer.dump();
    // A fixed seed gives the same page on each run. Random letters hardly compress: at about 4.7
    // bits each, the 307,200 letters still take some 180,000 bytes, so the page stays large on the
    // wire.
    std::mt19937 random(5);
    std::string page = "<html>";
    for (int i = 0; i < (300 << 10); ++i) page.push_back(char('a' + random() % 26));
    page += "</html>";
    const std::string corruptGzip = [&] {
        std::string packed = FakeHttpServer::gzip(good);
        // Inverts 64 bytes in the middle and leaves the gzip header and the first half intact. The
        // stream thus breaks only after a reader has already taken in part of the answer.
        for (std::size_t at = packed.size() / 2; at < packed.size() / 2 + 64; ++at) packed[at] = char(~packed[at]);
        return packed;
    }();
    struct Case {
        const char *what;
        FakeReply reply;
    };
    auto gzipped = [](std::string body, int status = 200) {
        FakeReply r = FakeReply::json(std::move(body), status);
        r.gzip = true;
        return r;
    };
    FakeReply corrupt = gzipped(good);
    corrupt.gzipped = corruptGzip;
    // The cuts are made in the text before packing, so those streams inflate cleanly and only the
    // JSON is wrong. users_groups is last both in insertion and in alphabetical order, so cutting
    // at its comma and adding one brace leaves valid JSON that lacks just that section.
    const Case cases[] = {
            {"an answer that reads", gzipped(good)},
            {"an answer cut in the middle of a record", gzipped(good.substr(0, good.size() / 2) + "}]}}")},
            {"an answer with a section missing", gzipped(good.substr(0, good.rfind(",\"users_groups\"")) + "}")},
            {"a page that is no JSON", gzipped(page)},
            {"a page that is no JSON, with 503", gzipped(page, 503)},
            {"a stream broken in the middle", corrupt},
    };
    // Keeps three endings apart: an answer, a return without one (none), and an exception, whose
    // message goes into failure. The findings are kept next to whichever of them happened.
    struct Outcome {
        std::optional<PutAllResponse> answer;
        bool none = false;
        QString failure;
        QStringList findings;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<Outcome> whole;
        // The whole read must run first, as its outcome is the yardstick for the second round.
        for (const bool asItComes : {false, true}) {
            SCOPED_TRACE(asItComes);
            auto decoder = std::make_shared<CountingDecoder>(asItComes);
            UserServiceImpl service(decoder);
            server.http().enqueue("PutAll", c.reply);
            // The report is shared by all cases, so the sizes before the call mark where this
            // call's own entries begin.
            const std::size_t before = report->findings.size();
            const std::size_t attemptsBefore = report->httpAttempts.size();
            Outcome outcome;
            try {
                auto got = test::waitFor(service.putAllRequest(PutAllRequest{.sessionUid = sessionId}.toJson(), diag()),
                                         60000);
                outcome.none = !got;
                outcome.answer = std::move(got);
            } catch (const AppError &e) {
                outcome.failure = e.message();
            }
            for (std::size_t i = before; i < report->findings.size(); ++i) {
                const DiagnosticFinding &f = report->findings[i];
                // Each finding becomes one line of text, with "-" or -1 for a value that is
                // absent. Comparing the lists then covers number, order and content at once and
                // gives readable output on a mismatch.
                outcome.findings << QStringLiteral("%1 %2 %3 %4 %5")
                                            .arg(f.site, diagnosticName(f.problem),
                                                 f.responseType.value_or(QStringLiteral("-")))
                                            .arg(f.httpStatus.value_or(-1))
                                            .arg(f.apiCode.value_or(-1));
            }
            // The attempt's label for the diagnostics.
            for (std::size_t i = attemptsBefore; i < report->httpAttempts.size(); ++i) {
                const DiagnosticHttpAttempt &a = report->httpAttempts[i];
                outcome.findings << QStringLiteral("attempt %1 %2 %3")
                                            .arg(a.responseType.value_or(QStringLiteral("-")))
                                            .arg(a.statusCode.value_or(-1))
                                            .arg(a.apiCode.value_or(-1));
            }
            if (!whole) {
                whole = std::move(outcome);
                EXPECT_EQ(decoder->readers, 0);
                continue;
            }
            EXPECT_EQ(outcome.none, whole->none);
            EXPECT_EQ(outcome.failure, whole->failure);
            EXPECT_EQ(outcome.findings, whole->findings);
            // Has to be an ASSERT: the block below dereferences both optionals after testing only
            // one of them.
            ASSERT_EQ(bool(outcome.answer), bool(whole->answer));
            if (outcome.answer) {
                EXPECT_EQ(*outcome.answer, *whole->answer);
                EXPECT_EQ(outcome.answer->skipped, whole->answer->skipped);
                EXPECT_EQ(outcome.answer->tasksResponse.listChangeObjects.size(), n - 1);
            }
            // A success is read while it arrives, and never again once it is whole, also where it
            // does not read; any other status is read once it is whole.
            const bool success = c.reply.status == 200;
            // The client asks for a reader only on status 200. The 503 page therefore gives 0
            // readers in this round too, although the decoder offers one.
            EXPECT_EQ(decoder->readers, success ? 1 : 0);
            if (success) EXPECT_EQ(decoder->wholeReads, 0);
        }
        if (whole) {
            // Guards the cases themselves: two equal successes would satisfy the comparisons above
            // even if a reply meant to be broken had become readable.
            EXPECT_EQ(whole->answer.has_value(), std::string(c.what) == "an answer that reads")
                    << whole->failure.toStdString();
        }
    }
}

TEST_F(UserServiceTest, PasswordChangeEndsAfterTwentySecondsWithoutRetry) {
    ScopedFakeTime time;
    server.fail("changepassword", FakeSyncServer::Fault::Stall, 1, 1500);
    bool done = false;
    std::exception_ptr error;
    // As with the large download, the coroutine's lambda stays in a named variable for as long as
    // it runs. The exception is caught inside and stored, since one left in the task would not
    // reach the test.
    auto call = [&]() -> QCoro::Task<> {
        try {
            auto c = users->changePassword(Json::object({{"name", kLogin}}));
            co_await std::move(c);
        } catch (...) {
            error = std::current_exception();
        }
        // Set on success and on failure alike, so the wait below ends either way and the missing
        // exception is then reported by the assertion.
        done = true;
    };
    auto running = call();
    // The request must have reached the server before the clock moves. Otherwise the limit could
    // run out before anything was sent, and the count of 1 at the end would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return server.requestsFor("changepassword").size() == 1; }));
    time.timers.advance(UserServiceImpl::kChangePasswordLimitMs);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const TimeoutError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("changepassword"));
    } catch (...) {
        FAIL() << "not a time-out";
    }
    // Still one request after the time-out, so the client did not send the password change a
    // second time.
    EXPECT_EQ(server.requestsFor("changepassword").size(), 1u);
}

} // namespace
} // namespace vel::test
