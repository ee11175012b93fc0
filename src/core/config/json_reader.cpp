/*
 * Turns JSON text into an ordered_json through nlohmann's SAX interface, with a handler that keeps
 * its own stack of open containers. The parser's events reach open() at an opening bracket, put()
 * for a scalar and close() at a closing bracket; close() hands the finished container to put(),
 * which places it in its parent or, when the stack is empty, makes it the root. A handler
 * returning false stops the parse, and readJson() then passes on the recorded error.
 */
#include "core/config/json_reader.h"

#include <unordered_map>
#include <vector>

namespace vel {

namespace {

using Json = nlohmann::ordered_json;

// Builds the value bottom-up: every open array or object sits on the stack with, for objects,
// the pending key and an index from key to position (made once the object has a few keys).
class BoundedBuilder final : public nlohmann::json_sax<Json> {
public:
    explicit BoundedBuilder(std::size_t maxDepth) : _maxDepth(maxDepth) {}

    bool null() override { return put(Json(nullptr)); }
    bool boolean(bool v) override { return put(Json(v)); }
    bool number_integer(number_integer_t v) override { return put(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
    bool number_float(number_float_t v, const string_t &) override { return put(Json(v)); }
    bool string(string_t &v) override { return put(Json(std::move(v))); }
    bool binary(binary_t &v) override { return put(Json::binary(std::move(v))); }

    bool start_object(std::size_t) override { return open(Json::object()); }
    // The name waits in its own frame until put() stores the value that follows. That value may be
    // a whole nested object, whose keys go to a frame of their own and leave this one intact.
    bool key(string_t &k) override {
        _stack.back().key = std::move(k);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &e) override {
        _error = {position, e.what()};
        return false;
    }

    // _done tells a text that parsed to null from no result at all, since _root is null in both
    // cases. The root is moved out, so take it once.
    std::optional<Json> take() { return _done ? std::optional<Json>(std::move(_root)) : std::nullopt; }
    const JsonReadError &error() const { return _error; }

private:
    struct Frame {
        Json value;
        std::string key;
        std::unordered_map<std::string, std::size_t> index; // key -> position, for large objects
    };
    // Objects up to this size find a repeated key by a linear search.
    static constexpr std::size_t kIndexFrom = 16;

    bool open(Json container) {
        // Checked before the push, so exactly _maxDepth containers may be open: with a limit of
        // 512 the 513th nested one fails. This callback is given no byte offset, hence position 0.
        if (_stack.size() >= _maxDepth) {
            _error = {0, "nesting deeper than " + std::to_string(_maxDepth) + " levels"};
            return false;
        }
        _stack.push_back(Frame{std::move(container), {}, {}});
        return true;
    }
    bool close() {
        // The frame has to leave the stack before put() runs, because put() takes the top of the
        // stack as the parent.
        Frame frame = std::move(_stack.back());
        _stack.pop_back();
        return put(std::move(frame.value));
    }
    bool put(Json value) {
        if (_stack.empty()) {
            _root = std::move(value);
            _done = true;
            return true;
        }
        Frame &top = _stack.back();
        if (top.value.is_array()) {
            top.value.get_ref<Json::array_t &>().push_back(std::move(value));
            return true;
        }
        auto &object = top.value.get_ref<Json::object_t &>();
        // ordered_map is a vector of pairs: positions and appends go to the vector itself, which
        // skips the map's linear search for the key.
        auto &members = static_cast<Json::object_t::Container &>(object);
        if (members.size() < kIndexFrom) {
            for (auto &m : members) {
                if (m.first == top.key) {
                    // Overwriting in place keeps the first position: {"a":1,"b":2,"a":3} becomes
                    // a=3, b=2.
                    m.second = std::move(value);
                    return true;
                }
            }
        } else {
            // Empty only when a key arrives with 16 members already stored. The index is then
            // built from those 16 and extended at each append; members are never removed, so the
            // positions stay valid.
            if (top.index.empty())
                for (std::size_t i = 0; i < members.size(); ++i) top.index.emplace(members[i].first, i);
            if (auto it = top.index.find(top.key); it != top.index.end()) {
                members[it->second].second = std::move(value);
                return true;
            }
            // Must precede the append: size() is still the position the new member will get, and
            // the key is moved away below.
            top.index.emplace(top.key, members.size());
        }
        members.emplace_back(std::move(top.key), std::move(value));
        return true;
    }

    std::size_t _maxDepth;
    std::vector<Frame> _stack;
    Json _root;
    bool _done = false;
    JsonReadError _error;
};

} // namespace

std::optional<nlohmann::ordered_json> readJson(std::string_view text, JsonReadError *error, std::size_t maxDepth) {
    BoundedBuilder builder(maxDepth);
    // The final true asks for strict parsing, so anything other than whitespace after the value is
    // an error.
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::detail::input_format_t::json, true);
    if (!ok) {
        if (error) *error = builder.error();
        return std::nullopt;
    }
    return builder.take();
}

nlohmann::ordered_json readJsonOrDiscarded(std::string_view text) {
    if (auto value = readJson(text)) return std::move(*value);
    // is_discarded() tells this value from the one the valid text "null" gives.
    return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
}

} // namespace vel
