// The record kernel: wire types, required/optional/default fields, failures, encoding order,
// equality, hash and the text form.

#include "domain/models/protocol/record.h"
#include "record_samples.h"

#include <gtest/gtest.h>

#include <concepts>
#include <functional>

namespace vel {
namespace {

namespace wire = proto::wire;

// Decodes `input` as wire type W under the key "k" and encodes the result again; "FAIL" when
// the decoding fails.
template <class W>
std::string through(const char *input) {
    // Decoding works on the members of an object, so the bare input is wrapped first: `7.9`
    // becomes `{"k":7.9}`. The parse stands outside the try, so input that is not valid JSON fails
    // the test with its own exception instead of passing as "FAIL".
    const Json object = Json::parse(std::string("{\"k\":") + input + "}");
    size_t cursor = 0;
    try {
        // `get_ref` gives a reference into `object`, which therefore has to stay alive during the
        // call.
        auto value = proto::decodeField<W>(object.get_ref<const Json::object_t &>(), cursor, "k");
        return W::encode(value).dump();
    } catch (const DecodeError &) {
        // Only DecodeError counts as a failed decoding; an exception of another type escapes and
        // fails the test. The marker cannot be mistaken for a decoded text, because `dump` puts
        // texts in quotes.
        return "FAIL";
    }
}

// A row of the wire type table. `type` is only a label for the failure message; the wire type
// itself is fixed inside `run`, and std::function lets different instances of `through` share one
// array.
struct WireCase {
    const char *type;
    std::function<std::string(const char *)> run;
    const char *input;
    const char *encoded; // "FAIL" for a failed decoding
};

TEST(RecordKernel, WireTypeTable) {
    const auto text = through<wire::Text>;
    // Cuts a fraction off towards zero (7.9 gives 7, -7.9 gives -7) and fails for a number out of
    // range, such as 1e30.
    const auto integer = through<wire::Int>;
    // Goes by how the number is written, not by its value: `0.0` and `1e2` have integral values,
    // but the JSON parser stores them as floating point, so both fail.
    const auto whole = through<wire::WholeInt>;
    // The whole string must be a signed 64-bit decimal number. A leading plus is accepted and lost
    // on encoding, a leading blank is not accepted. 9223372036854775807 is the largest value that
    // fits, and one more fails instead of wrapping round.
    const auto intText = through<wire::IntText>;
    // Encoding gives a JSON number that still looks like a real, so the text "2" comes back as
    // 2.0.
    const auto realText = through<wire::RealText>;
    const auto boolean = through<wire::Bool>;
    const auto textList = through<wire::TextList>;
    // Null and the empty text stay two different values here, and both survive the way back.
    const auto optText = through<wire::OptText>;
    const auto optList = through<wire::OptTextList>;
    // Unlike the optional text, this one does not keep null: it becomes the empty text and is
    // encoded as "".
    const auto textOrEmpty = through<wire::TextOrEmpty>;
    const auto intOrOne = through<wire::IntOrOne>;
    // Wraps another wire type: a null fails, while "3" is read by the inner type and encoded as 3.
    const auto demanded = through<wire::Demanded<wire::IntText>>;
    const auto textMaps = through<wire::TextMapList>;
    const auto jsonMaps = through<wire::JsonMapList>;

    // Expected values are the exact compact dump, so quotes, the order of list entries and a
    // trailing ".0" all count. A new wire type needs an alias above and rows for both good and
    // failing input.
    const WireCase cases[] = {
            {"text", text, R"("abc")", R"("abc")"},
            {"text", text, R"("")", R"("")"},
            {"text", text, "5", "FAIL"},
            {"text", text, "null", "FAIL"},
            {"integer", integer, "7", "7"},
            {"integer", integer, "7.9", "7"},
            {"integer", integer, "-7.9", "-7"},
            {"integer", integer, "1.0", "1"},
            {"integer", integer, R"("7")", "FAIL"},
            {"integer", integer, "1e30", "FAIL"},
            {"whole integer", whole, "0", "0"},
            {"whole integer", whole, "0.0", "FAIL"},
            {"whole integer", whole, "1e2", "FAIL"},
            {"integer as text", intText, R"("12")", "12"},
            {"integer as text", intText, R"("-12")", "-12"},
            {"integer as text", intText, R"("+12")", "12"},
            {"integer as text", intText, "12", "FAIL"},
            {"integer as text", intText, R"("1.5")", "FAIL"},
            {"integer as text", intText, R"(" 12")", "FAIL"},
            {"integer as text", intText, R"("")", "FAIL"},
            {"integer as text", intText, R"("9223372036854775807")", "9223372036854775807"},
            {"integer as text", intText, R"("9223372036854775808")", "FAIL"},
            {"real as text", realText, R"("3.5")", "3.5"},
            {"real as text", realText, R"("2")", "2.0"},
            {"real as text", realText, R"("-0.25")", "-0.25"},
            {"real as text", realText, "3.5", "FAIL"},
            {"real as text", realText, R"("nan")", "FAIL"},
            {"real as text", realText, R"("1,5")", "FAIL"},
            {"boolean", boolean, "true", "true"},
            {"boolean", boolean, "false", "false"},
            {"boolean", boolean, R"("true")", "FAIL"},
            {"boolean", boolean, "1", "FAIL"},
            {"list of text", textList, R"(["b","a","b"])", R"(["b","a","b"])"},
            {"list of text", textList, "[]", "[]"},
            {"list of text", textList, "[1]", "FAIL"},
            {"list of text", textList, R"("a")", "FAIL"},
            {"optional text", optText, "null", "null"},
            {"optional text", optText, R"("")", R"("")"},
            {"optional list", optList, "null", "null"},
            {"optional list", optList, "[]", "[]"},
            {"text, default empty", textOrEmpty, "null", R"("")"},
            {"integer, default 1", intOrOne, "null", "1"},
            {"integer, default 1", intOrOne, "4", "4"},
            {"optional in the record, demanded on the wire", demanded, "null", "FAIL"},
            {"optional in the record, demanded on the wire", demanded, R"("3")", "3"},
            {"list of text maps", textMaps, R"([{"usn":"5"}])", R"([{"usn":"5"}])"},
            {"list of text maps", textMaps, R"([{"usn":5}])", "FAIL"},
            {"list of JSON maps", jsonMaps, R"([{"a":1,"b":[true]}])", R"([{"a":1,"b":[true]}])"},
            {"list of JSON maps", jsonMaps, R"(["a"])", "FAIL"},
    };
    for (const auto &c : cases) EXPECT_EQ(c.run(c.input), c.encoded) << c.type << " given " << c.input;
}

// A missing key has the same outcome as a null has in the table above: required types throw, the
// others give no value or their default.
TEST(RecordKernel, MissingKeysFollowTheFieldsPresence) {
    const Json empty = Json::object();
    const auto &obj = empty.get_ref<const Json::object_t &>();
    size_t cursor = 0;
    EXPECT_THROW(proto::decodeField<wire::Text>(obj, cursor, "k"), DecodeError);
    EXPECT_THROW(proto::decodeField<wire::Demanded<wire::IntText>>(obj, cursor, "k"), DecodeError);
    EXPECT_EQ(proto::decodeField<wire::OptText>(obj, cursor, "k"), std::nullopt);
    // In Qt a null QString equals an empty one, so this check accepts either as the default.
    EXPECT_EQ(proto::decodeField<wire::TextOrEmpty>(obj, cursor, "k"), QString());
    EXPECT_EQ(proto::decodeField<wire::IntOrOne>(obj, cursor, "k"), 1);
}

// Whole values keep ".0", so they still read as reals. Plain notation is expected up to 1e20 and
// down to 0.000001; 1e21 and 1e-7 switch to an exponent.
TEST(RecordKernel, RealsPrintInShortestRoundTripForm) {
    struct Case {
        double value;
        const char *text;
    };
    // Texts are compared because the numbers would not tell all cases apart: -0.0 == 0.0 holds,
    // yet their forms differ.
    const Case cases[] = {{1.0, "1.0"},
                          {2.5, "2.5"},
                          {0.1, "0.1"},
                          {-0.0, "-0.0"},
                          {0.0, "0.0"},
                          {123456.5, "123456.5"},
                          {1e20, "100000000000000000000.0"},
                          {1e21, "1e+21"},
                          {1e-7, "1e-7"},
                          {0.000001, "0.000001"},
                          {1.0 / 3, "0.3333333333333333"}};
    for (const auto &c : cases) EXPECT_EQ(proto::formatReal(c.value), QString::fromLatin1(c.text)) << c.text;
}

// Two small records of different types with the same fields.
#define TEST_FIELDS_PAIR(F)            \
    F(uid, "uid", wire::Text)          \
    F(count, "count", wire::IntText)   \
    F(ratio, "ratio", wire::RealText)  \
    F(tags, "tags", wire::OptTextList) \
    F(token, "token", wire::SecretOptText)

// The order of the field list shows in the expected JSON and text forms, and designated
// initialisers must follow it too. A field added to the list changes those expectations.
struct SampleA {
    VEL_RECORD(SampleA, TEST_FIELDS_PAIR)
};
struct SampleB {
    VEL_RECORD(SampleB, TEST_FIELDS_PAIR)
};

#define TEST_FIELDS_OUTER(F)              \
    F(inner, "inner", wire::Rec<SampleA>) \
    F(items, "items", wire::List<SampleA>)
// Holds SampleA both directly and in a list, so that a failure path can contain a field step as
// well as an index step.
struct SampleOuter {
    VEL_RECORD(SampleOuter, TEST_FIELDS_OUTER)
};

TEST(RecordKernel, EncodesEveryKeyInDeclaredOrderWithNulls) {
    // `tags` and `token` are left unset on purpose: an absent optional is still written, as null,
    // and its key is not dropped.
    const SampleA a{.uid = "u", .count = 3, .ratio = 2.0};
    EXPECT_EQ(a.toJson().dump(), R"({"uid":"u","count":3,"ratio":2.0,"tags":null,"token":null})");
    // The encoder writes numbers where the decoder wants texts: no round trip through itself.
    EXPECT_THROW(SampleA::fromJson(a.toJson()), DecodeError);
}

TEST(RecordKernel, DecodesInAnyKeyOrderAndIgnoresUnknownKeys) {
    // "UID" differs from "uid" only in case and has to be ignored like "extra"; if keys matched
    // without regard to case, `uid` could become "no". The absent `tags` and `token` are optional
    // and do not fail the decoding.
    const auto a = SampleA::fromJson(Json::parse(R"({"extra":1,"ratio":"0.5","count":"2","uid":"x","UID":"no"})"));
    EXPECT_EQ(a.uid, "x");
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(a.ratio, 0.5);
    EXPECT_FALSE(a.tags.has_value());
}

TEST(RecordKernel, FailureNamesThePathAndTheExpectedType) {
    try {
        // Everything is valid except the second item's `count`, a number where a text is wanted.
        // The decoder must get through `inner` and items[0] first, so the index 1 in the path
        // shows that the position is tracked.
        SampleOuter::fromJson(Json::parse(
                R"({"inner":{"uid":"a","count":"1","ratio":"1"},"items":[{"uid":"a","count":"1","ratio":"1"},{"uid":"b","count":7,"ratio":"1"}]})"));
        FAIL() << "decoded";
    } catch (const DecodeError &e) {
        EXPECT_EQ(e.path(), "SampleOuter.items[1].SampleA.count");
        EXPECT_EQ(e.expected(), "a string holding an integer");
        EXPECT_TRUE(e.message().contains("got an integer number")) << e.message().toStdString();
    }
    // A wrong shape, inside a field or at the root, must also surface as DecodeError and not as
    // the JSON library's own type error.
    EXPECT_THROW(SampleOuter::fromJson(Json::parse(R"({"inner":[],"items":[]})")), DecodeError);
    EXPECT_THROW(SampleOuter::fromJson(Json::parse(R"([1])")), DecodeError);
}

TEST(RecordKernel, EqualityAndHashFollowTheFieldsInOrder) {
    const SampleA a{.uid = "u", .count = 1, .ratio = 1.5, .tags = QStringList{"a", "b"}};
    const SampleA same{.uid = "u", .count = 1, .ratio = 1.5, .tags = QStringList{"a", "b"}};
    const SampleA reordered{.uid = "u", .count = 1, .ratio = 1.5, .tags = QStringList{"b", "a"}};
    const SampleA absent{.uid = "u", .count = 1, .ratio = 1.5};
    EXPECT_EQ(a, same);
    EXPECT_EQ(a.hash(), same.hash());
    EXPECT_NE(a, reordered);
    EXPECT_NE(a, absent);
    // An absent list and an empty list are different values.
    EXPECT_NE(absent, (SampleA{.uid = "u", .count = 1, .ratio = 1.5, .tags = QStringList{}}));
    // A record never equals one of another type, even with the same fields.
    static_assert(!std::equality_comparable_with<SampleA, SampleB>);
    // The field values are identical here, so the hash must also take in something that differs
    // between the two record types.
    EXPECT_NE(a.hash(), (SampleB{.uid = "u", .count = 1, .ratio = 1.5, .tags = QStringList{"a", "b"}}).hash());
    // A record equals itself, also when it holds a real that is not a number.
    const SampleA nan{.uid = "u", .ratio = std::nan("")};
    // By IEEE rules a NaN is unequal to itself, so comparing the fields alone would give false.
    // The same object stands on both sides; two separate records holding NaN are not covered.
    EXPECT_TRUE(nan == nan);
}

TEST(RecordKernel, TextFormShowsFieldsNullsListsAndMasksSecrets) {
    const SampleA a{.uid = "u", .count = 3, .ratio = 2.0, .tags = QStringList{"x", "y"}, .token = QString("tok")};
    EXPECT_EQ(a.toString(), "SampleA(uid: u, count: 3, ratio: 2.0, tags: [x, y], token: *****)");
    const SampleA b{.uid = "", .count = -1, .ratio = 0.25};
    // An unset token is masked just like a set one, so the text does not tell whether there is a
    // secret. An unset list, in contrast, prints as null.
    EXPECT_EQ(b.toString(), "SampleA(uid: , count: -1, ratio: 0.25, tags: null, token: *****)");
    const SampleOuter o{.inner = b, .items = {b}};
    EXPECT_EQ(o.toString(), "SampleOuter(inner: " + b.toString() + ", items: [" + b.toString() + "])");
}

TEST(RecordKernel, TextMapsCompareWithoutRegardToOrder) {
    const TextMap a{{"usn", "5"}, {"name", "x"}};
    const TextMap b{{"name", "x"}, {"usn", "5"}};
    EXPECT_EQ(a, b);
    // Values that compare equal must have equal hashes, or hash containers would miss them; the
    // hash therefore cannot depend on the order of the entries.
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, (TextMap{{"name", "x"}, {"usn", "6"}}));
    EXPECT_EQ(JsonMap(Json::parse(R"({"a":1,"b":2})")), JsonMap(Json::parse(R"({"b":2,"a":1})")));
}

} // namespace
} // namespace vel
