#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
// Maps keep their insertion order, as the codec writes and reads them.
using EncodableMap = std::vector<std::pair<EncodableValue, EncodableValue>>;

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                                      std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                                      EncodableMap, std::vector<float>>;

// A value of the standard message codec: null, booleans, 32/64-bit integers, reals, text, byte
// and number arrays, lists and maps.
class EncodableValue : public EncodableVariant {
public:
    using EncodableVariant::EncodableVariant;
    EncodableValue() = default;
    EncodableValue(const char *text) : EncodableVariant(std::string(text)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(*this);
    }
    template <class T>
    const T &as() const {
        return std::get<T>(*this);
    }
    // An integer of either width, widened.
    int64_t longValue() const { return is<int32_t>() ? as<int32_t>() : as<int64_t>(); }
    // Looks a text key up in a map value; null when this is no map or the key is absent.
    const EncodableValue *find(const std::string &key) const;
};

bool operator==(const EncodableValue &a, const EncodableValue &b);

} // namespace engine
