#pragma once

// The arithmetic of the time pickers: the looping number wheels, the clock dial (angles, rings,
// hits) and the rule by which the dial and the wheels report a pick to their owner.

#include <QPointF>
#include <QString>
#include <optional>
#include <utility>

namespace vel::pickers {

struct HourMinute {
    int hour = 0;
    int minute = 0;
    bool operator==(const HourMinute &) const = default;
};

// The hour a time field opens the picker with: the hour of its text, else the hour after now.
HourMinute timeFieldPreset(const QString &text, int nowHour);

// The shortest way round a loop of n rows from row index `current` to the value index target
// (an offset in rows; on a tie forwards).
int nearestCycleOffset(long long current, int target, int n);

// One endless wheel of the numbers first..last (1..max for the interval wheel, 0..max for the
// time wheels). The owner passes the value it holds; the wheel reports what the user turns to.
class NumberWheelModel {
public:
    NumberWheelModel(int first, int last, int value);
    int count() const { return _last - _first + 1; }
    int first() const { return _first; }
    int valueAt(int index) const { return _first + index; }
    int indexOfValue(int value) const;
    int selectedIndex() const { return _selected; }
    int selectedValue() const { return valueAt(_selected); }
    long long position() const { return _position; }
    // The user moved the centre to item index k: the value to report.
    int scrolledTo(long long k);
    // The owner passed a value; the rows to turn (none for an echo of the user's own pick or
    // an unchanged value). An owner that passes back another number than the one reported is
    // followed: the wheel never keeps a stale number.
    std::optional<int> setValue(int value);
    // Mouse-wheel notch: one row, whatever the amount (0 is ignored).
    std::optional<int> wheelNotch(double delta);

private:
    int _first, _last, _value, _selected;
    long long _position;
    bool _changedByScroll = false;
    int _lastReported = 0;
};

// ---- the dial -----------------------------------------------------------------------------

enum class HourDialType { twentyFourHour, twentyFourHourDoubleRing, twelveHour };
enum class HourMinuteMode { hour, minute };

double thetaForTime(HourMinute time, HourMinuteMode mode, HourDialType type);
double ringForTime(HourMinute time, HourMinuteMode mode, HourDialType type);
HourMinute timeForTheta(double theta, bool roundMinutes, double ring, HourMinuteMode mode, HourDialType type,
                        HourMinute selected);

struct DialHit {
    double theta = 0;
    double ring = 1;
};
// A pointer at offset from the dial centre on a dial whose shortest side is `side`.
DialHit dialHit(QPointF offset, double side, bool roundMinutes, HourMinuteMode mode, HourDialType type,
                HourMinute selected);

// Tells the owner of a dial or wheels about a pick only when it differs from what the owner
// holds: the last pick, or the time the owner passed last (so a pick equal to the previous
// field's time is reported after the owner switched fields).
class TimePickReporter {
public:
    explicit TimePickReporter(HourMinute initial) : _selected(initial) {}
    void ownerPassed(HourMinute time) { _selected = time; }
    bool pick(HourMinute time) {
        if (time == _selected) return false;
        _selected = time;
        return true;
    }
    HourMinute selected() const { return _selected; }

private:
    HourMinute _selected;
};

} // namespace vel::pickers
