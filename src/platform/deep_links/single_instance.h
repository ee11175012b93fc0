#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLockFile;

namespace vel {

// One running program per user and data folder. The first launch holds a lock file and listens
// on a local socket that only its user can reach, both in the user's runtime folder; a later
// launch hands its links to it and ends. Only the holder of the lock ever listens, so a launch
// whose hand-off fails (the running program is busy, refuses the message or has stopped
// reading) ends too, and never becomes a second program on the same data.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this launch runs the program
        Secondary, // the running program took the links: this launch ends
        Refused,   // a program runs but did not take the links: this launch ends all the same
    };
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;
    // No link of the program comes near this; a longer one is dropped where it comes in.
    static constexpr qsizetype kMaxLinkLength = 4096;
    static constexpr qsizetype kMaxLinks = 4; // so that a message of the longest links fits

    // socketPath: the socket's full path, from socketPath() in the program; the lock file lies
    // beside it.
    explicit SingleInstance(QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Primary when this launch now holds the lock and listens; otherwise another one runs.
    Role claim(const QStringList &links, int timeoutMs = 2000);

    // The socket's path in the user's runtime folder, private to this user and data folder.
    static QString socketPath();

    // The links fit to be handed on: at most kMaxLinks, each at most kMaxLinkLength long.
    static QStringList boundedLinks(const QStringList &links);

Q_SIGNALS:
    // Links forwarded by a later launch, in their order.
    void linksReceived(const QStringList &links);

private:
    enum class Forwarded { Taken, Refused, NobodyListens };
    Forwarded forward(const QStringList &links, int timeoutMs);
    bool listen();
    void onConnection();

    QString _path;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer *_server = nullptr;
};

// The deep links among command-line arguments: those with the "vel" scheme, in their order.
QStringList deepLinksFromArguments(const QStringList &args);

} // namespace vel
