#include "core/http_client/app_interceptor.h"
#include "core/http_client/http_types.h"
#include "core/config/json_reader.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {
std::string nested(std::size_t depth, const std::string &inner = "1") {
    std::string s;
    s.reserve(depth * 6 + inner.size());
    for (std::size_t i = 0; i < depth; ++i) s += i % 2 ? "[" : "{\"a\":";
    s += inner;
    for (std::size_t i = depth; i-- > 0;) s += i % 2 ? "]" : "}";
    return s;
}
} // namespace

TEST(JsonReader, NestingIsBoundedForParsingCopyingAndLogging) {
    // At the limit the value reads; one level deeper (and far deeper) it is refused, not a crash.
    ASSERT_TRUE(readJson(nested(kMaxJsonDepth)));
    JsonReadError error;
    EXPECT_FALSE(readJson(nested(kMaxJsonDepth + 1), &error));
    EXPECT_NE(error.message.find("nesting deeper than 512"), std::string::npos) << error.message;
    const std::string deep = nested(200'000);
    EXPECT_FALSE(readJson(deep));
    // An object member after a deep value was where the copy recursed.
    HttpResponse response;
    response.statusCode = 200;
    response.body = QByteArray::fromStdString("{\"deep\":" + nested(100'000) + ",\"after\":1}");
    EXPECT_FALSE(response.json());
    EXPECT_TRUE(responseLogText(response).contains(QStringLiteral("STATUS CODE: 200")));
    // Syntax errors stay errors.
    EXPECT_FALSE(readJson("{\"a\":", &error));
    EXPECT_FALSE(error.message.empty());
}

TEST(JsonReader, KeepsKeyOrderAndTheLastValueOfARepeatedKey) {
    struct Case {
        const char *text;
        const char *dumped;
    };
    const Case cases[] = {
            {R"({"b":1,"a":2,"b":3})", R"({"b":3,"a":2})"},
            {R"({"k":{"z":1,"y":[1,2.5,"x",null,true]},"e":{}})", R"({"k":{"z":1,"y":[1,2.5,"x",null,true]},"e":{}})"},
            {R"([18446744073709551615,-9223372036854775808,0.5])",
             R"([18446744073709551615,-9223372036854775808,0.5])"},
    };
    for (const auto &c : cases) {
        const auto v = readJson(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(v->dump(), c.dumped) << c.text;
        const auto plain = nlohmann::ordered_json::parse(c.text, nullptr, false);
        if (!plain.is_discarded()) {
            EXPECT_EQ(*v, plain) << "the same value as the plain parser: " << c.text;
        }
    }
    // Past the size where the hash index takes over, a repeated key still keeps its first place.
    std::string many = "{";
    for (int i = 0; i < 100'000; ++i) many += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    many += "\"k5\":\"last\"}";
    const auto v = readJson(many);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 100'000u);
    EXPECT_EQ(v->begin().key(), "k0");
    EXPECT_EQ((std::next(v->begin(), 5)).key(), "k5");
    EXPECT_EQ((*v)["k5"], "last");
    EXPECT_EQ((std::prev(v->end())).key(), "k99999");
}
