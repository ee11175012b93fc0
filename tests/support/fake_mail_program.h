#pragma once

// A fake "xdg-email" put first on PATH while the object lives: it records its arguments, one a
// line, and exits with the code in FAKE_MAIL_EXIT (0 when unset).

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

namespace vel::test {

class FakeMailProgram {
public:
    FakeMailProgram() : _oldPath(qgetenv("PATH")) {
        QDir(_dir.path()).mkpath(QStringLiteral("bin"));
        QFile script(_dir.filePath(QStringLiteral("bin/xdg-email")));
        if (script.open(QIODevice::WriteOnly)) {
            script.write("#!/bin/sh\n"
                         "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$(dirname \"$0\")/args.txt\"\n"
                         "exit ${FAKE_MAIL_EXIT:-0}\n");
            script.close();
        }
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("PATH", _dir.filePath(QStringLiteral("bin")).toUtf8() + ":" + _oldPath);
    }
    ~FakeMailProgram() {
        qputenv("PATH", _oldPath);
        qunsetenv("FAKE_MAIL_EXIT");
    }
    FakeMailProgram(const FakeMailProgram &) = delete;
    FakeMailProgram &operator=(const FakeMailProgram &) = delete;

    void clear() { QFile::remove(_dir.filePath(QStringLiteral("bin/args.txt"))); }
    // The arguments of the last run; empty when it never ran.
    QStringList arguments() const {
        QFile f(_dir.filePath(QStringLiteral("bin/args.txt")));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir _dir;
    QByteArray _oldPath;
};

} // namespace vel::test
