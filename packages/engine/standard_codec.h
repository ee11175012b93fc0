#pragma once

#include "engine/encodable_value.h"

#include <stdexcept>
#include <string>

namespace engine {

class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The standard binary message codec: one type byte per value, sizes in one, three or five bytes,
// little-endian numbers, reals and typed arrays aligned to their element size.
class StandardMessageCodec {
public:
    static std::string encode(const EncodableValue &value);
    // Decodes one whole message; trailing bytes are an error.
    static EncodableValue decode(const std::string &bytes);
};

struct MethodCall {
    std::string method;
    EncodableValue arguments;
};

// A method call's outcome as it travels back.
struct MethodEnvelope {
    bool success = true;
    EncodableValue result;       // success
    std::string errorCode;       // error
    EncodableValue errorMessage; // error: text or null
    EncodableValue errorDetails; // error
};

// Method calls and their envelopes over the standard codec.
class StandardMethodCodec {
public:
    static std::string encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(const std::string &bytes);
    static std::string encodeSuccess(const EncodableValue &result);
    static std::string encodeError(const std::string &code, const EncodableValue &message = {},
                                   const EncodableValue &details = {});
    static MethodEnvelope decodeEnvelope(const std::string &bytes);
};

} // namespace engine
