#pragma once

#include "core/errors/errors.h"

namespace vel {

// The computer has no recording device (no microphone plugged in, or none the system offers).
class NoRecordingDeviceError : public PlatformError {
public:
    using PlatformError::PlatformError;
};

} // namespace vel
