#pragma once

// Runs the process in another time zone for the lifetime of the object (TZ and tzset), so a
// test can show that a value does or does not pass through the local zone.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace vel::test {

class ScopedTz {
public:
    explicit ScopedTz(const char *tz) : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", tz);
        tzset();
    }
    ~ScopedTz() {
        if (_had) qputenv("TZ", _old);
        else qunsetenv("TZ");
        tzset();
    }
    ScopedTz(const ScopedTz &) = delete;
    ScopedTz &operator=(const ScopedTz &) = delete;

private:
    QByteArray _old;
    bool _had;
};

} // namespace vel::test
