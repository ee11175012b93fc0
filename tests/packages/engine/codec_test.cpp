#include "engine/standard_codec.h"

#include <gtest/gtest.h>
#include <limits>

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::StandardMessageCodec;
using engine::StandardMethodCodec;

namespace {
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s.push_back(char(x));
    return s;
}
} // namespace

// The byte layout of the standard codec, value by value.
TEST(StandardMessageCodec, GoldenBytes) {
    struct Case {
        const char *name;
        EncodableValue value;
        std::string encoded;
    };
    const std::vector<Case> cases{
            {"null", EncodableValue(), bytes({0})},
            {"true", EncodableValue(true), bytes({1})},
            {"false", EncodableValue(false), bytes({2})},
            {"int32", EncodableValue(int32_t(-2)), bytes({3, 0xfe, 0xff, 0xff, 0xff})},
            {"small int64 narrows", EncodableValue(int64_t(1)), bytes({3, 1, 0, 0, 0})},
            {"int64", EncodableValue(int64_t(1) << 32), bytes({4, 0, 0, 0, 0, 1, 0, 0, 0})},
            {"double aligned to 8", EncodableValue(1.0), bytes({6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
            {"string", EncodableValue(std::string("hé")), bytes({7, 3, 'h', 0xc3, 0xa9})},
            {"bytes", EncodableValue(std::vector<uint8_t>{1, 2}), bytes({8, 2, 1, 2})},
            {"int32 list aligned to 4", EncodableValue(std::vector<int32_t>{1}), bytes({9, 1, 0, 0, 1, 0, 0, 0})},
            {"int64 list aligned to 8", EncodableValue(std::vector<int64_t>{1}),
             bytes({10, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
            {"float64 list", EncodableValue(std::vector<double>{}), bytes({11, 0, 0, 0, 0, 0, 0, 0})},
            {"float32 list", EncodableValue(std::vector<float>{1.0f}), bytes({14, 1, 0, 0, 0, 0, 0x80, 0x3f})},
            {"list", EncodableValue(EncodableList{EncodableValue(true), EncodableValue()}), bytes({12, 2, 1, 0})},
            {"map keeps order",
             EncodableValue(EncodableMap{{EncodableValue("b"), EncodableValue(true)},
                                         {EncodableValue("a"), EncodableValue()}}),
             bytes({13, 2, 7, 1, 'b', 1, 7, 1, 'a', 0})},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(StandardMessageCodec::encode(c.value), c.encoded) << c.name;
        const EncodableValue expected = c.value.is<int64_t>() && c.value.longValue() == int32_t(c.value.longValue())
                ? EncodableValue(int32_t(c.value.longValue())) // narrowed on the wire
                : c.value;
        EXPECT_EQ(StandardMessageCodec::decode(c.encoded), expected) << c.name;
    }
}

TEST(StandardMessageCodec, SizesUseOneThreeOrFiveBytes) {
    const std::string s253(253, 'x'), s254(254, 'x'), s70000(70000, 'x');
    EXPECT_EQ(StandardMessageCodec::encode(EncodableValue(s253)).substr(0, 2), bytes({7, 253}));
    EXPECT_EQ(StandardMessageCodec::encode(EncodableValue(s254)).substr(0, 4), bytes({7, 254, 254, 0}));
    EXPECT_EQ(StandardMessageCodec::encode(EncodableValue(s70000)).substr(0, 6), bytes({7, 255, 0x70, 0x11, 0x01, 0}));
    for (const auto &s : {s253, s254, s70000})
        EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(EncodableValue(s))), EncodableValue(s));
}

TEST(StandardMessageCodec, RejectsMalformedMessages) {
    for (const std::string &bad : {bytes({}), bytes({3, 1}), bytes({7, 5, 'a'}), bytes({99}), bytes({0, 0}),
                                   bytes({12, 200}), bytes({13, 255, 255, 255, 255, 127})}) {
        EXPECT_THROW(StandardMessageCodec::decode(bad), engine::CodecError);
    }
}

TEST(StandardMethodCodec, CallsAndEnvelopes) {
    const std::string call = StandardMethodCodec::encodeMethodCall({"compose", EncodableValue(int32_t(5))});
    EXPECT_EQ(call, bytes({7, 7, 'c', 'o', 'm', 'p', 'o', 's', 'e', 3, 5, 0, 0, 0}));
    const auto decoded = StandardMethodCodec::decodeMethodCall(call);
    EXPECT_EQ(decoded.method, "compose");
    EXPECT_EQ(decoded.arguments, EncodableValue(int32_t(5)));

    EXPECT_EQ(StandardMethodCodec::encodeSuccess(EncodableValue(true)), bytes({0, 1}));
    EXPECT_EQ(StandardMethodCodec::encodeError("E", EncodableValue("m")), bytes({1, 7, 1, 'E', 7, 1, 'm', 0}));
    const auto env = StandardMethodCodec::decodeEnvelope(bytes({1, 7, 1, 'E', 7, 1, 'm', 0}));
    EXPECT_FALSE(env.success);
    EXPECT_EQ(env.errorCode, "E");
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(bytes({2})), engine::CodecError);
}
