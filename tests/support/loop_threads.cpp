/*
 * Reads the thread names of this process from Linux procfs; on other systems the list is always
 * empty.
 */
#include "support/loop_threads.h"

#include <QDir>
#include <QFile>

namespace vel::test {

QStringList threadsNamed(std::initializer_list<QLatin1StringView> prefixes) {
    QStringList found;
#ifdef Q_OS_LINUX
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // A thread may exit between the listing and this open; it is skipped.
        if (!comm.open(QIODevice::ReadOnly)) continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        for (QLatin1StringView prefix : prefixes)
            if (name.startsWith(prefix)) {
                found.append(name);
                // One match is enough, so a thread is listed once.
                break;
            }
    }
#else
    Q_UNUSED(prefixes);
#endif
    return found;
}

} // namespace vel::test
