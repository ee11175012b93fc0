#include "engine/standard_codec.h"

#include <cstring>

namespace engine {

namespace {
enum Type : uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kLargeInt = 5,
    kFloat64 = 6,
    kString = 7,
    kUInt8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

class Writer {
public:
    std::string out;

    void byte(uint8_t b) { out.push_back(char(b)); }
    template <class T>
    void raw(T v) {
        char buf[sizeof(T)];
        std::memcpy(buf, &v, sizeof(T)); // the codec is little-endian, as is every host we run on
        out.append(buf, sizeof(T));
    }
    void size(size_t n) {
        if (n < 254) {
            byte(uint8_t(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw(uint16_t(n));
        } else {
            byte(255);
            raw(uint32_t(n));
        }
    }
    void align(size_t a) {
        while (out.size() % a) byte(0);
    }
    template <class T>
    void array(const std::vector<T> &v, size_t alignment) {
        size(v.size());
        align(alignment);
        if (!v.empty()) out.append(reinterpret_cast<const char *>(v.data()), v.size() * sizeof(T));
    }

    void value(const EncodableValue &v) {
        std::visit(
                [this](const auto &x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, std::monostate>) {
                        byte(kNull);
                    } else if constexpr (std::is_same_v<T, bool>) {
                        byte(x ? kTrue : kFalse);
                    } else if constexpr (std::is_same_v<T, int32_t>) {
                        byte(kInt32);
                        raw(x);
                    } else if constexpr (std::is_same_v<T, int64_t>) {
                        if (x >= INT32_MIN && x <= INT32_MAX) {
                            byte(kInt32);
                            raw(int32_t(x));
                        } else {
                            byte(kInt64);
                            raw(x);
                        }
                    } else if constexpr (std::is_same_v<T, double>) {
                        byte(kFloat64);
                        align(8);
                        raw(x);
                    } else if constexpr (std::is_same_v<T, std::string>) {
                        byte(kString);
                        size(x.size());
                        out.append(x);
                    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                        byte(kUInt8List);
                        array(x, 1);
                    } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
                        byte(kInt32List);
                        array(x, 4);
                    } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                        byte(kInt64List);
                        array(x, 8);
                    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                        byte(kFloat64List);
                        array(x, 8);
                    } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                        byte(kFloat32List);
                        array(x, 4);
                    } else if constexpr (std::is_same_v<T, EncodableList>) {
                        byte(kList);
                        size(x.size());
                        for (const auto &e : x) value(e);
                    } else if constexpr (std::is_same_v<T, EncodableMap>) {
                        byte(kMap);
                        size(x.size());
                        for (const auto &[k, e] : x) {
                            value(k);
                            value(e);
                        }
                    }
                },
                static_cast<const EncodableVariant &>(v));
    }
};

class Reader {
public:
    explicit Reader(const std::string &s) : _s(s) {}
    bool atEnd() const { return _pos == _s.size(); }

    uint8_t byte() {
        need(1);
        return uint8_t(_s[_pos++]);
    }
    template <class T>
    T raw() {
        need(sizeof(T));
        T v;
        std::memcpy(&v, _s.data() + _pos, sizeof(T));
        _pos += sizeof(T);
        return v;
    }
    size_t size() {
        const uint8_t b = byte();
        if (b < 254) return b;
        if (b == 254) return raw<uint16_t>();
        return raw<uint32_t>();
    }
    void align(size_t a) {
        const size_t mod = _pos % a;
        if (mod) {
            need(a - mod);
            _pos += a - mod;
        }
    }
    template <class T>
    std::vector<T> array(size_t alignment) {
        const size_t n = size();
        align(alignment);
        if (n > (_s.size() - _pos) / sizeof(T)) throw CodecError("message truncated");
        std::vector<T> v(n);
        if (n) std::memcpy(v.data(), _s.data() + _pos, n * sizeof(T));
        _pos += n * sizeof(T);
        return v;
    }

    EncodableValue value(int depth = 0) {
        if (depth > 512) throw CodecError("message nested too deeply");
        const uint8_t type = byte();
        switch (type) {
        case kNull: return EncodableValue();
        case kTrue: return EncodableValue(true);
        case kFalse: return EncodableValue(false);
        case kInt32: return EncodableValue(raw<int32_t>());
        case kInt64: return EncodableValue(raw<int64_t>());
        case kFloat64: align(8); return EncodableValue(raw<double>());
        case kLargeInt:
        case kString: {
            const size_t n = size();
            need(n);
            std::string text = _s.substr(_pos, n);
            _pos += n;
            return EncodableValue(std::move(text));
        }
        case kUInt8List: return EncodableValue(array<uint8_t>(1));
        case kInt32List: return EncodableValue(array<int32_t>(4));
        case kInt64List: return EncodableValue(array<int64_t>(8));
        case kFloat64List: return EncodableValue(array<double>(8));
        case kFloat32List: return EncodableValue(array<float>(4));
        case kList: {
            const size_t n = size();
            if (n > _s.size() - _pos) throw CodecError("message truncated");
            EncodableList list;
            list.reserve(n);
            for (size_t i = 0; i < n; ++i) list.push_back(value(depth + 1));
            return EncodableValue(std::move(list));
        }
        case kMap: {
            const size_t n = size();
            if (n > (_s.size() - _pos) / 2) throw CodecError("message truncated");
            EncodableMap map;
            map.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                EncodableValue k = value(depth + 1);
                EncodableValue v = value(depth + 1);
                map.emplace_back(std::move(k), std::move(v));
            }
            return EncodableValue(std::move(map));
        }
        default: throw CodecError("unknown type byte " + std::to_string(type));
        }
    }

private:
    void need(size_t n) const {
        if (n > _s.size() - _pos) throw CodecError("message truncated");
    }
    const std::string &_s;
    size_t _pos = 0;
};
} // namespace

const EncodableValue *EncodableValue::find(const std::string &key) const {
    if (!is<EncodableMap>()) return nullptr;
    for (const auto &[k, v] : as<EncodableMap>())
        if (k.is<std::string>() && k.as<std::string>() == key) return &v;
    return nullptr;
}

bool operator==(const EncodableValue &a, const EncodableValue &b) {
    return static_cast<const EncodableVariant &>(a) == static_cast<const EncodableVariant &>(b);
}

std::string StandardMessageCodec::encode(const EncodableValue &value) {
    Writer w;
    w.value(value);
    return std::move(w.out);
}

EncodableValue StandardMessageCodec::decode(const std::string &bytes) {
    Reader r(bytes);
    EncodableValue v = r.value();
    if (!r.atEnd()) throw CodecError("trailing bytes after message");
    return v;
}

std::string StandardMethodCodec::encodeMethodCall(const MethodCall &call) {
    Writer w;
    w.value(EncodableValue(call.method));
    w.value(call.arguments);
    return std::move(w.out);
}

MethodCall StandardMethodCodec::decodeMethodCall(const std::string &bytes) {
    Reader r(bytes);
    EncodableValue name = r.value();
    if (!name.is<std::string>()) throw CodecError("method name is not text");
    MethodCall call{name.as<std::string>(), r.atEnd() ? EncodableValue() : r.value()};
    if (!r.atEnd()) throw CodecError("trailing bytes after method call");
    return call;
}

std::string StandardMethodCodec::encodeSuccess(const EncodableValue &result) {
    Writer w;
    w.byte(0);
    w.value(result);
    return std::move(w.out);
}

std::string StandardMethodCodec::encodeError(const std::string &code, const EncodableValue &message,
                                             const EncodableValue &details) {
    Writer w;
    w.byte(1);
    w.value(EncodableValue(code));
    w.value(message);
    w.value(details);
    return std::move(w.out);
}

MethodEnvelope StandardMethodCodec::decodeEnvelope(const std::string &bytes) {
    Reader r(bytes);
    MethodEnvelope env;
    const uint8_t flag = r.byte();
    if (flag == 0) {
        env.result = r.value();
    } else if (flag == 1) {
        env.success = false;
        EncodableValue code = r.value();
        if (!code.is<std::string>()) throw CodecError("error code is not text");
        env.errorCode = code.as<std::string>();
        env.errorMessage = r.value();
        env.errorDetails = r.value();
        if (!r.atEnd()) r.value(); // an optional stack trace
    } else {
        throw CodecError("corrupted envelope");
    }
    if (!r.atEnd()) throw CodecError("trailing bytes after envelope");
    return env;
}

} // namespace engine
