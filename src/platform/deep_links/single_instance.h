#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace vel {

// One running program per user and data folder. The first launch listens on a local socket
// that only its user can reach; a later launch hands its links to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role { Primary, Secondary };
    static constexpr qsizetype kMaxMessageBytes = 64 * 1024;

    // key: the socket's name, from instanceKey() in the program.
    explicit SingleInstance(QString key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Secondary when another instance took the links; Primary when this one now listens.
    Role claim(const QStringList &links, int timeoutMs = 2000);

    // A name private to this user and this data folder.
    static QString instanceKey();

Q_SIGNALS:
    // Links forwarded by a later launch, in their order.
    void linksReceived(const QStringList &links);

private:
    bool forward(const QStringList &links, int timeoutMs);
    void onConnection();

    QString _key;
    QLocalServer *_server = nullptr;
};

// The deep links among command-line arguments: those with the "vel" scheme, in their order.
QStringList deepLinksFromArguments(const QStringList &args);

} // namespace vel
