#pragma once

// Reading JSON that came from outside (server answers and frames, request bodies kept for the log,
// texts a server sent that were stored as they came) into
// nlohmann::ordered_json with two guarantees the plain parser lacks:
// - the nesting depth is bounded (kMaxJsonDepth): a deeper text is refused as malformed, so that
//   parsing, copying, dumping and logging the value never recurse deeper than that;
// - the cost does not grow quadratically with the number of keys of one object: key order is
//   kept, and a repeated key keeps its first position and takes its last value, as the plain
//   parser does, but duplicates are found through a hash index instead of a linear search.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vel {

// Arrays and objects nested deeper than this are refused.
inline constexpr std::size_t kMaxJsonDepth = 512;

struct JsonReadError {
    std::size_t position = 0; // byte offset where reading stopped
    std::string message;      // what was wrong ("nesting deeper than 512 levels", a syntax error)
};

// The value of `text`, or none with `error` filled in (when given) for malformed JSON or a value
// nested deeper than `maxDepth`.
std::optional<nlohmann::ordered_json> readJson(std::string_view text, JsonReadError *error = nullptr,
                                               std::size_t maxDepth = kMaxJsonDepth);

// The same, as the plain parser's non-throwing form gives it: a discarded value when the text is
// malformed or too deep.
nlohmann::ordered_json readJsonOrDiscarded(std::string_view text);

} // namespace vel
