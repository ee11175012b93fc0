/*
 * Checks the two labels of an HTTP answer: the kind of its body, such as "Map" or "String", and
 * the whole number under a top-level error_code key. One test compares a table of bodies with
 * labels written out by hand, another checks when a label already stored on an answer is used. The
 * last feeds bodies in pieces to AnswerShapeScanner and compares the outcome with
 * scannedAnswerShapeOf over the same bytes. The answers are built in memory, so no server is
 * involved.
 */
#include "core/http_client/request_diagnostics.h"

#include <gtest/gtest.h>

#include <string>

using namespace vel;

namespace answer_shape_test {

// One body and the labels it must get. An empty apiCode means that no code may be reported, which
// differs from a code of 0.
struct ShapeCase {
    const char *name;
    std::string body;
    ResponseType type;
    std::optional<QString> structure;
    std::optional<int> apiCode;
};

// Uses only the body and type of the case; the expected labels play no part. The response type is
// kept on the request, so one must be created although nothing is sent.
HttpResponse answerOf(const ShapeCase &c) {
    HttpResponse r;
    r.statusCode = 200;
    r.body = QByteArray::fromStdString(c.body);
    r.request = std::make_shared<HttpRequest>();
    r.request->responseType = c.type;
    return r;
}

// Gives valid JSON with an exact depth: nested(2) is "[[]]".
std::string nested(int depth) { return std::string(size_t(depth), '[') + std::string(size_t(depth), ']'); }

// The labels of an answer come from one pass over its body; they must be the ones a full read of
// the document gives.
TEST(AnswerShape, LabelsEveryKindOfBodyAsAFullReadWould) {
    const std::optional<QString> none;
    // Text that is not one valid JSON value becomes "String" and loses its code, even if the code
    // came before the fault, as in the object that is never closed. A Plain answer is also a
    // "String" but keeps its code, and a Bytes answer reports none.
    const std::vector<ShapeCase> cases = {
            {"empty", "", ResponseType::Json, QStringLiteral("Null"), std::nullopt},
            {"object with code", R"({"error_code":7,"data":[1,2]})", ResponseType::Json, QStringLiteral("Map"), 7},
            {"code last of repeated keys", R"({"error_code":1,"error_code":3})", ResponseType::Json,
             QStringLiteral("Map"), 3},
            {"code as text", R"({"error_code":"7"})", ResponseType::Json, QStringLiteral("Map"), std::nullopt},
            {"code nested only", R"({"a":{"error_code":5}})", ResponseType::Json, QStringLiteral("Map"), std::nullopt},
            {"array", R"([{"error_code":2}])", ResponseType::Json, QStringLiteral("List"), std::nullopt},
            {"null", "null", ResponseType::Json, QStringLiteral("Null"), std::nullopt},
            {"number", "42", ResponseType::Json, QStringLiteral("String"), std::nullopt},
            {"broken object", R"({"error_code":7)", ResponseType::Json, QStringLiteral("String"), std::nullopt},
            {"html", "<html>busy</html>", ResponseType::Json, QStringLiteral("String"), std::nullopt},
            {"crossed brackets", R"({"a":[1}])", ResponseType::Json, QStringLiteral("String"), std::nullopt},
            {"text after the value", R"({"error_code":1} {})", ResponseType::Json, QStringLiteral("String"),
             std::nullopt},
            {"quote inside a string", R"({"a":"say \"}\"","error_code":4})", ResponseType::Json, QStringLiteral("Map"),
             4},
            {"escaped backslash before the closing quote", R"({"a":"x\\","error_code":4})", ResponseType::Json,
             QStringLiteral("Map"), 4},
            {"escapes then a quote far on", R"({"a":"\n\t\\\"]}","b":"[","error_code":6})", ResponseType::Json,
             QStringLiteral("Map"), 6},
            {"backslash ends the body", "{\"a\":\"x\\", ResponseType::Json, QStringLiteral("String"), std::nullopt},
            {"too deep", nested(600), ResponseType::Json, QStringLiteral("String"), std::nullopt},
            {"deep but allowed", nested(500), ResponseType::Json, QStringLiteral("List"), std::nullopt},
            {"plain with code", R"({"error_code":9})", ResponseType::Plain, QStringLiteral("String"), 9},
            {"bytes", R"({"error_code":9})", ResponseType::Bytes, QStringLiteral("other"), std::nullopt},
    };
    // Each body as it is and padded past the size above which the body is scanned, not parsed.
    for (const auto &c : cases) {
        for (const bool large : {false, true}) {
            ShapeCase body = c;
            // Blanks after a JSON value are legal and mend no broken one, so the expected labels
            // stay the same. The empty body is left alone, since padding would turn it into
            // another case.
            if (large && !body.body.empty()) body.body += std::string(5 * 1024 * 1024, ' ');
            const HttpResponse answer = answerOf(body);
            const HttpAnswerShape shape = httpAnswerShapeOf(&answer);
            EXPECT_EQ(shape.structure, c.structure) << c.name << (large ? " (large)" : "");
            EXPECT_EQ(shape.apiCode, c.apiCode) << c.name << (large ? " (large)" : "");
            // The calls that return a single label must agree with the one that returns both.
            EXPECT_EQ(httpResponseStructure(&answer), c.structure) << c.name;
            EXPECT_EQ(httpApiCodeOf(&answer), c.apiCode) << c.name;
        }
    }
    // Without an answer there is no structure at all, unlike an empty body, which is labelled
    // "Null".
    EXPECT_FALSE(httpAnswerShapeOf(nullptr).structure);
}

// A label worked out off the loop stands for the very bytes it was worked out from: copies of the
// answer keep it, a body made anew is read again.
TEST(AnswerShape, ALabelWorkedOutBeforeStandsOnlyForTheBodyItWasWorkedOutFrom) {
    HttpResponse answer = answerOf({"object", R"({"error_code":7})", ResponseType::Json, std::nullopt, std::nullopt});
    HttpResponse::Shape known;
    known.shape = HttpAnswerShape{QStringLiteral("List"), 3}; // not what a read gives: only the label tells
    // The stored label is tied to its body by address and length. constData() does not detach the
    // byte array, so this address stays the one that copies of the answer share.
    known.data = answer.body.constData();
    known.size = answer.body.size();
    answer.shape = std::make_shared<const HttpResponse::Shape>(known);
    const HttpResponse copy = answer;
    EXPECT_EQ(httpAnswerShapeOf(&copy).structure, QStringLiteral("List"));
    EXPECT_EQ(httpApiCodeOf(&copy), 3);
    // The copy still carries the stored label, and its new body is as long as the old one, 16
    // bytes, so only the address tells them apart. The old buffer is still held by answer, so its
    // address cannot be reused.
    HttpResponse remade = answer;
    remade.body = QByteArray(R"({"error_code":8})");
    EXPECT_EQ(httpAnswerShapeOf(&remade).structure, QStringLiteral("Map"));
    EXPECT_EQ(httpApiCodeOf(&remade), 8);
}

// A large answer is labelled piece by piece while it is inflated: wherever its body is cut, and
// however finely, the label is the one a pass over the whole body gives.
TEST(AnswerShape, ALabelWorkedOutPieceByPieceIsTheWholeBodysWhereverTheBodyIsCut) {
    struct Body {
        std::string text;
        ResponseType type = ResponseType::Json;
    };
    const std::vector<Body> bodies = {
            {""},
            {"   \n\t "},
            {R"({"error_code":7,"data":[1,2]})"},
            {R"(  {"error_code" :  -12 , "x":1}  )"},
            {R"({"error_code":0007})"},
            {R"({"error_code":-0})"},
            {R"({"error_code":99999999999999999999999})"},
            {R"({"error_code":-99999999999999999999999})"},
            {R"({"error_code":4294967297})"},
            {R"({"error_code":1.5})"},
            {R"({"error_code":2e3})"},
            {R"({"error_code":- 3})"},
            {R"({"error_code":"7"})"},
            {R"({"error_code":7]})"},
            {R"({"error_code":1,"error_code":3})"},
            {R"({"error_code":1,"error_code":"x"})"},
            {R"({"a":{"error_code":5},"b":[{"error_code":6}]})"},
            {R"({"a":{"b":1},"error_code":8})"},
            {R"({"error\u005fcode":9})"},
            {R"({"error_codes":9,"error_cod":9})"},
            {R"({"a":"\"error_code\":3","error_code":4})"},
            {R"({"a":"x\\","error_code":4})"},
            {R"({"a":"\n\t\\\"]}","b":"[","error_code":6})"},
            {"{\"a\":\"x\\"},
            {R"({"error_code":7)"},
            {R"({"a":[1}])"},
            {R"({"error_code":1} {})"},
            {R"({"error_code":1}   )"},
            {R"({"error_code":1} x)"},
            {R"([{"error_code":2}])"},
            {R"([1,2,[3,[4]]] )"},
            {"null"},
            {" null  "},
            {"nul"},
            {"nulll"},
            {"nu ll"},
            {"true"},
            {"false"},
            {"falsey"},
            {"tru"},
            {"42"},
            {"-"},
            {R"("a string)"},
            {"<html>busy</html>"},
            {nested(511)},
            {nested(512)},
            {nested(513)},
            {R"({"error_code":9})", ResponseType::Plain},
            {"not json", ResponseType::Plain},
            {R"({"error_code":9})", ResponseType::Bytes},
    };
    for (const Body &b : bodies) {
        // Names the body in a failure message, shortened because the nested ones run past a
        // thousand characters.
        SCOPED_TRACE(b.text.substr(0, 60));
        const QByteArray body = QByteArray::fromStdString(b.text);
        const HttpAnswerShape whole = scannedAnswerShapeOf(body, b.type);
        // The count of fed bytes must match too, even for a body that turns out to be broken long
        // before its end.
        auto expectSame = [&](const AnswerShapeScanner &scanner, const std::string &how) {
            const HttpAnswerShape pieces = scanner.shape(b.type);
            EXPECT_EQ(pieces.structure, whole.structure) << how;
            EXPECT_EQ(pieces.apiCode, whole.apiCode) << how;
            EXPECT_EQ(scanner.fed(), body.size()) << how;
        };
        // Both ends are included, so the first or the second piece is empty once, and the empty
        // body gets two empty pieces. Each cut needs a new scanner, as a scanner carries its state
        // from one feed to the next.
        for (qsizetype cut = 0; cut <= body.size(); ++cut) {
            AnswerShapeScanner scanner;
            scanner.feed(body.constData(), std::size_t(cut));
            scanner.feed(body.constData() + cut, std::size_t(body.size() - cut));
            expectSame(scanner, "cut at " + std::to_string(cut));
        }
        // Here every token is split at once: "false" arrives in five feeds. For the empty body
        // nothing is fed, so an untouched scanner must give the label of an empty answer.
        AnswerShapeScanner byteByByte;
        for (const char c : b.text) byteByByte.feed(&c, 1);
        expectSame(byteByByte, "byte by byte");
    }
    // Past the size up to which a body is read whole, that is the label every answer gets.
    const std::string large = R"({"list":[)" + std::string(100 << 10, ' ') + R"(],"error_code":5})";
    AnswerShapeScanner scanner;
    // The body has 102426 bytes, which makes 25 pieces of 4093 and a last one of 101; the min
    // keeps that last feed inside the buffer. The code stands after the long run of blanks, so it
    // is found only if the state lasts through all the pieces.
    for (std::size_t at = 0; at < large.size(); at += 4093)
        scanner.feed(large.data() + at, std::min<std::size_t>(4093, large.size() - at));
    const HttpAnswerShape read = httpAnswerShapeOf(QByteArray::fromStdString(large), ResponseType::Json);
    EXPECT_EQ(scanner.shape(ResponseType::Json).structure, read.structure);
    EXPECT_EQ(scanner.shape(ResponseType::Json).apiCode, 5);
}

} // namespace answer_shape_test
