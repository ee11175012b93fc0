/*
 * Keeps the cumulative time of each start-up step and turns the list into one line of report text.
 */
#include "app/startup/startup_marks.h"

#include <QStringList>

namespace app {

void StartupMarks::mark(const QString &step, qint64 elapsedMs) {
    for (const auto &m : _marks)
        if (m.first == step) return; // each name is written once
    _marks.append({step, elapsedMs});
}

QString StartupMarks::reportText(qint64 totalMs) const {
    QStringList entries;
    // A step's own time is its mark minus the one before; the first counts from zero.
    qint64 previous = 0;
    for (const auto &[name, mark] : _marks) {
        entries << QStringLiteral("- %1: %2ms (total: %3ms)").arg(name).arg(mark - previous).arg(mark);
        previous = mark;
    }
    return QStringLiteral(" Initialization times:") + entries.join(QLatin1Char(' ')) +
            QStringLiteral(" Total time: %1ms").arg(totalMs);
}

} // namespace app
