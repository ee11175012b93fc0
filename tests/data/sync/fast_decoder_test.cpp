// The fast reader decodes the big answers exactly as the records' own JSON decoding does.

#include "sync_fixture.h"

namespace vel::test {
namespace {

TEST(FastAnswerDecoder, AgreesWithTheJsonDecoderOnAnswersAndOnFailures) {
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
    const QByteArray body = QByteArray::fromStdString(answer.dump());
    FastAnswerDecoder fast;
    JsonAnswerDecoder plain;
    EXPECT_EQ(fast.processAll(body), plain.processAll(body));

    // The same failure path and texts for bad values.
    struct Bad {
        const char *what;
        std::function<void(FakeSyncServer::Json &)> spoil;
    };
    const Bad bads[] = {
            {"number where text", [](auto &j) { j["tasks"]["list_add_objects"][0]["Name"] = 5; }},
            {"text that is no integer", [](auto &j) { j["tasks"]["list_add_objects"][0]["Order"] = "1x"; }},
            {"missing section", [](auto &j) { j.erase("cards"); }},
            {"null element", [](auto &j) { j["tags"]["list_add_objects"].push_back(nullptr); }},
    };
    for (const auto &b : bads) {
        auto j = answer;
        b.spoil(j);
        const QByteArray spoilt = QByteArray::fromStdString(j.dump());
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

} // namespace
} // namespace vel::test
