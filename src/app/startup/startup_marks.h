#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace app {

// The start-up's step marks: each step's name with the stopwatch's cumulative milliseconds at
// its end, in the order the steps ran.
class StartupMarks {
public:
    void mark(const QString &step, qint64 elapsedMs);
    const QList<QPair<QString, qint64>> &marks() const { return _marks; }
    // " Initialization times:- A: 5ms (total: 5ms) - B: 7ms (total: 12ms) Total time: 12ms"
    QString reportText(qint64 totalMs) const;

private:
    QList<QPair<QString, qint64>> _marks;
};

// Start-ups slower than this are reported to the diagnostics server.
constexpr qint64 kLongInitializationMs = 3000;

} // namespace app
