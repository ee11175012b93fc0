#pragma once

// The threads that run their own event loop for an owner in the program: a network manager's
// ("QNetworkAccessM…") and a database connection's ("velora-db…"), found by their names.

#include <QLatin1StringView>
#include <QStringList>

namespace vel::test {

// The names of the running threads whose name starts with one of the prefixes.
QStringList threadsNamed(std::initializer_list<QLatin1StringView> prefixes);

inline QStringList networkThreadsRunning() { return threadsNamed({QLatin1StringView("QNetworkAccessM")}); }
inline QStringList loopThreadsRunning() {
    return threadsNamed({QLatin1StringView("QNetworkAccessM"), QLatin1StringView("velora-db")});
}

} // namespace vel::test
