#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace vel {

// Opens a new e-mail in the user's mail program with the support log archive attached, through
// the desktop's "xdg-email" (started with an argument list, never through a shell). The call
// returns at once; the answer comes when the program has exited.
class SupportMailComposer : public QObject {
    Q_OBJECT
public:
    // root: the only folder whose archives may be attached (default: the application's log exports).
    explicit SupportMailComposer(QString root = defaultArchiveRoot(), QObject *parent = nullptr);

    // "<cache>/velora/help-log-exports", where the help page builds its log archives.
    static QString defaultArchiveRoot();
    static bool isPlainAddress(const QString &recipient);
    // An existing regular file inside the archive root (after resolving links and "..").
    bool isAcceptedArchive(const QString &path) const;

    // done(true) when the mail program ran and reported success; false when the archive or the
    // address is refused, the program is missing, or it failed.
    void compose(const QString &archivePath, const QString &recipient, std::function<void(bool)> done);

    void setProgram(const QString &program) { _program = program; }

private:
    QString _root;
    QString _program = QStringLiteral("xdg-email");
};

} // namespace vel
