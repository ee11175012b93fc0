#pragma once

// Sample objects built from a record's own field table: the server's form of a record (every
// number as a text) with recognisable values, and small helpers over JSON objects.

#include "domain/models/protocol/record.h"

#include <gtest/gtest.h>

#include <set>

#include <string>
#include <vector>

namespace vel::test {

// The server's JSON for record R: texts "<key>-v", integers "<position>", reals "<position>.5",
// lists empty, optional values present.
template <class R>
Json serverSample() {
    Json j = Json::object();
    for (int i = 0; i < R::fieldCount; ++i) {
        const auto &f = R::fields()[i];
        switch (f.kind) {
        case proto::WireKind::Text: j[f.key] = std::string(f.key) + "-v"; break;
        case proto::WireKind::IntText: j[f.key] = std::to_string(i + 1); break;
        case proto::WireKind::RealText: j[f.key] = std::to_string(i + 1) + ".5"; break;
        case proto::WireKind::Int:
        case proto::WireKind::WholeInt: j[f.key] = i + 1; break;
        case proto::WireKind::Bool: j[f.key] = true; break;
        case proto::WireKind::List: j[f.key] = Json::array(); break;
        default: j[f.key] = Json::object(); break;
        }
    }
    return j;
}

inline std::vector<std::string> keysOf(const Json &object) {
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) keys.push_back(it.key());
    return keys;
}

template <class R>
std::vector<std::string> declaredKeys() {
    std::vector<std::string> keys;
    for (int i = 0; i < R::fieldCount; ++i) keys.emplace_back(R::fields()[i].key);
    return keys;
}

inline Json without(Json object, const std::string &key) {
    object.erase(key);
    return object;
}

inline Json with(Json object, const std::string &key, Json value) {
    object[key] = std::move(value);
    return object;
}

} // namespace vel::test

namespace vel::test {

// Every key of a realistic answer left out in turn: a required key fails the whole decoding, an
// optional one decodes (absent or defaulted). A null in place of the value behaves the same.
// The optional keys are stated by the caller, from the protocol, not read from the record's own
// field table: a field wrongly declared optional (or required) fails here.
template <class R>
void checkEveryKey(const Json &sample, const std::set<std::string> &optionalKeys = {}) {
    SCOPED_TRACE(R::recordName);
    ASSERT_NO_THROW(R::fromJson(sample));
    for (const auto &key : optionalKeys) {
        bool declared = false;
        for (int i = 0; i < R::fieldCount; ++i) declared = declared || key == R::fields()[i].key;
        EXPECT_TRUE(declared) << "no field has the optional key " << key;
    }
    for (int i = 0; i < R::fieldCount; ++i) {
        const auto &f = R::fields()[i];
        const bool optional = optionalKeys.count(f.key) > 0;
        EXPECT_EQ(f.optional, optional) << f.key << " is declared " << (f.optional ? "optional" : "required");
        if (optional) {
            EXPECT_NO_THROW(R::fromJson(without(sample, f.key))) << f.key;
            EXPECT_NO_THROW(R::fromJson(with(sample, f.key, nullptr))) << f.key;
        } else if (f.nullLeftOut) {
            // A section of an answer: it must be there, but one that does not read is left out.
            EXPECT_THROW(R::fromJson(without(sample, f.key)), DecodeError) << f.key;
            proto::SkippedRecords skipped;
            EXPECT_NO_THROW(R::fromJson(with(sample, f.key, nullptr))) << f.key;
            EXPECT_EQ(skipped.take().size(), 1) << f.key;
        } else {
            EXPECT_THROW(R::fromJson(without(sample, f.key)), DecodeError) << f.key;
            EXPECT_THROW(R::fromJson(with(sample, f.key, nullptr)), DecodeError) << f.key;
        }
    }
}

} // namespace vel::test
