#pragma once

// A virtual X display for one test: Xvfb on a free display number it picks itself (-displayfd),
// so tests running side by side never share a display. name() is empty where Xvfb is missing.

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace vel::test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString &screen = QStringLiteral("1440x900x24")) {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        // Xvfb writes the number it took once it accepts clients.
        _process.start(xvfb,
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                        QStringLiteral("-noreset")});
        if (!_process.waitForStarted(5000)) return;
        QByteArray out;
        while (!out.contains('\n') && _process.waitForReadyRead(10000)) out += _process.readAllStandardOutput();
        if (!out.trimmed().isEmpty()) _name = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
    }
    ~VirtualDisplay() {
        _process.terminate();
        if (!_process.waitForFinished(3000)) _process.kill();
        _process.waitForFinished(3000);
    }
    VirtualDisplay(const VirtualDisplay &) = delete;
    VirtualDisplay &operator=(const VirtualDisplay &) = delete;
    const QString &name() const { return _name; }

private:
    QProcess _process;
    QString _name;
};

} // namespace vel::test
