/*
 * Computes what the time pickers show and report: rows on endless number wheels, and angles and
 * rings on a clock dial. A wheel keeps an unbounded position for smooth turning beside a wrapped
 * index for the value. On the dial, thetaForTime and timeForTheta are inverses up to rounding, and
 * dialHit turns a pointer offset into the angle and ring that timeForTheta reads.
 */
#include "screens/pickers/time_models.h"

#include "screens/pickers/term_picker_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vel::pickers {

namespace {
constexpr double kTwoPi = 2 * std::numbers::pi;
double modAngle(double a) {
    // fmod keeps the sign of its input, so a negative remainder is lifted by one turn.
    double r = std::fmod(a, kTwoPi);
    return r < 0 ? r + kTwoPi : r;
}
long long posMod(long long a, long long n) { return ((a % n) + n) % n; }
} // namespace

HourMinute timeFieldPreset(const QString &text, int nowHour) {
    if (const auto t = parseTimeText(text)) return {t->first, t->second};
    // The modulo wraps the last hour: at 23 the preset is 0:00.
    return {(nowHour + 1) % 24, 0};
}

int nearestCycleOffset(long long current, int target, int n) {
    // Example with 60 rows: from 58 to 2 the direct way is -56, but adding 60 gives 4, which is
    // shorter.
    const int d = target - static_cast<int>(posMod(current, n));
    int best = d;
    for (int candidate : {d + n, d - n})
        if (std::abs(candidate) < std::abs(best)) best = candidate;
    return best;
}

NumberWheelModel::NumberWheelModel(int first, int last, int value)
    : _first(first), _last(std::max(first, last)), _value(value) {
    _selected = indexOfValue(value);
    _position = _selected;
}

int NumberWheelModel::indexOfValue(int value) const { return std::clamp(value - _first, 0, count() - 1); }

int NumberWheelModel::scrolledTo(long long k) {
    _position = k;
    // k may be negative or beyond the last row: on a wheel 0..59, -1 selects 59.
    _selected = static_cast<int>(posMod(k, count()));
    _changedByScroll = true;
    _lastReported = valueAt(_selected);
    return _lastReported;
}

std::optional<int> NumberWheelModel::setValue(int value) {
    if (value == _value) return std::nullopt;
    _value = value;
    const int t = indexOfValue(value);
    // The owner is echoing the number just reported, so the wheel already stands there. The flag
    // is used up by this call.
    if (_changedByScroll && valueAt(t) == _lastReported) {
        _changedByScroll = false;
        _selected = t;
        return std::nullopt;
    }
    _changedByScroll = false;
    const int offset = nearestCycleOffset(_position, t, count());
    _position += offset;
    _selected = t;
    return offset;
}

std::optional<int> NumberWheelModel::wheelNotch(double delta) {
    if (delta == 0) return std::nullopt;
    return scrolledTo(_position + (delta > 0 ? 1 : -1));
}

double thetaForTime(HourMinute time, HourMinuteMode mode, HourDialType type) {
    const double n = type == HourDialType::twentyFourHour ? 24 : 12;
    const double f = mode == HourMinuteMode::hour ? std::fmod(time.hour / n, n) : std::fmod(time.minute / 60.0, 60.0);
    // Angles run counterclockwise from three o'clock, with twelve at a quarter turn. On a dial of
    // 12, hours 3 and 15 both give 0.
    return modAngle(std::numbers::pi / 2 - f * kTwoPi);
}

double ringForTime(HourMinute time, HourMinuteMode mode, HourDialType type) {
    if (mode == HourMinuteMode::minute) return 1;
    // Hours 0 to 11 lie on the outer ring (1) and 12 to 23 on the inner (0), matching the split in
    // timeForTheta.
    if (type == HourDialType::twentyFourHourDoubleRing) return time.hour < 12 ? 1 : 0;
    return 1;
}

HourMinute timeForTheta(double theta, bool roundMinutes, double ring, HourMinuteMode mode, HourDialType type,
                        HourMinute selected) {
    double f = std::fmod(0.25 - modAngle(theta) / kTwoPi, 1.0);
    if (f < 0) f += 1;
    if (mode == HourMinuteMode::hour) {
        int hour = selected.hour;
        switch (type) {
        case HourDialType::twentyFourHour: hour = static_cast<int>(posMod(std::lround(f * 24), 24)); break;
        case HourDialType::twentyFourHourDoubleRing:
            hour = static_cast<int>(posMod(std::lround(f * 12), 12)) + (ring < 0.5 ? 12 : 0);
            break;
        case HourDialType::twelveHour:
            // The angle gives just 0 to 11, so the half of the day comes from the selected hour.
            hour = static_cast<int>(posMod(std::lround(f * 12), 12)) + (selected.hour >= 12 ? 12 : 0);
            break;
        }
        return {hour, selected.minute};
    }
    int m = static_cast<int>(posMod(std::lround(f * 60), 60));
    // Rounds to the nearest five: 57 becomes 55, and 58 becomes 60, which wraps to 0.
    if (roundMinutes) m = ((m + 2) / 5) * 5 % 60;
    return {selected.hour, m};
}

DialHit dialHit(QPointF o, double side, bool roundMinutes, HourMinuteMode mode, HourDialType type,
                HourMinute selected) {
    DialHit hit;
    // Screen y grows downwards, so the arguments are swapped and a quarter turn is taken off: a
    // point straight above the centre gives a quarter turn, one to the right gives 0.
    hit.theta = modAngle(std::atan2(o.x(), o.y()) - std::numbers::pi / 2);
    const double labelRadius = side / 2 - 28;
    const double innerRadius = labelRadius - 28;
    // With a side of 280 the inner radius is 84, so a pointer 98 from the centre gives 0.5, which
    // timeForTheta reads as the outer ring.
    hit.ring = std::clamp((std::hypot(o.x(), o.y()) - innerRadius) / 28.0, 0.0, 1.0);
    if (roundMinutes)
        hit.theta = thetaForTime(timeForTheta(hit.theta, true, hit.ring, mode, type, selected), mode, type);
    return hit;
}

} // namespace vel::pickers
