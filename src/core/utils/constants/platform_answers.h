#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace vel {

// Answers to platform questions that are fixed on the desktop.
namespace DeviceDetectHelper {
inline QCoro::Task<bool> isHuaweiDevice() { co_return false; }
inline QCoro::Task<bool> hasGms() { co_return true; }
inline QCoro::Task<bool> isHuaweiWithoutGms() {
    const bool huawei = co_await isHuaweiDevice();
    const bool gms = co_await hasGms();
    co_return huawei && !gms;
}
} // namespace DeviceDetectHelper

// There is no push-token provider on the desktop.
inline QCoro::Task<std::optional<QString>> getPlatformPushToken(bool /*isHuaweiWithoutGms*/) { co_return std::nullopt; }
inline QCoro::Task<bool> isAlarmKitSupported() { co_return false; }
// Paged views never change page by dragging on the desktop.
inline bool pageSwipeScrollable(bool /*callerWouldScroll*/ = true) { return false; }
// Haptic feedback does nothing on the desktop, and so cannot fail.
inline void performHapticFeedbackMedium() {}

} // namespace vel
