/*
 * Checks that unencrypted requests go to loopback hosts only, first as a rule and then in
 * practice. A table of URLs is put to isTransportAllowed, which needs no network. Then a real
 * listener is opened on an outward address of this machine, and a client and an internet checker
 * are pointed at it. The listener counts connections through the Qt event loop, so events must be
 * processed before its count means anything.
 */
#include "core/config/transport_policy.h"
#include "core/http_client/app_interceptor.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/internet_checker.h"
#include "http_test_support.h"
#include "support/wait.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace vel;

namespace plain_http_test {

// A listener on an address of this machine that is not a loopback one: a client that tried to
// connect to it would be seen here.
std::optional<QHostAddress> outwardAddress() {
    // IPv4 alone is taken because Listener::origin writes the address into the URL without the
    // brackets an IPv6 one needs. With no match the caller skips its test.
    for (const QHostAddress &a : QNetworkInterface::allAddresses())
        if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal()) return a;
    return std::nullopt;
}

struct Listener {
    QTcpServer server;
    int connections = 0;
    explicit Listener(const QHostAddress &at) {
        // The handler holds `this`, so a Listener must stay where it was built. The connection
        // ends with `server`, which is a member.
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Takes everything that is pending, so `connections` counts sockets and not signals.
            while (QTcpSocket *s = server.nextPendingConnection()) {
                ++connections;
                s->deleteLater();
            }
        });
        // Without a port the system picks a free one. The result is not looked at here, so the
        // test asserts isListening() itself.
        server.listen(at);
    }
    QString origin(const QString &scheme) const {
        return QStringLiteral("%1://%2:%3").arg(scheme, server.serverAddress().toString()).arg(server.serverPort());
    }
};

} // namespace plain_http_test

using namespace plain_http_test;

TEST(PlainHttpOnlyToLoopback, OnlyHostsOfThisComputerAreReachedInTheClear) {
    struct Case {
        const char *url;
        bool allowed;
    };
    const Case cases[] = {
            {"https://sync.example.com/ver2/api.ashx?action=checkLogin", true},
            {"wss://hub.example.com/", true},
            {"http://127.0.0.1:18765/", true},
            {"http://127.10.20.30/", true},
            {"http://localhost:1/", true},
            {"http://LOCALHOST./", true},
            {"ws://[::1]:8080/", true},
            {"http://[0:0:0:0:0:0:0:1]/", true},
            {"http://[::ffff:127.0.0.1]/", true},
            {"http://sync.example.com/ver2/api.ashx?action=checkLogin", false},
            {"ws://hub.example.com/", false},
            {"http://192.0.2.2/", false},
            {"http://128.0.0.1/", false},
            {"http://127.0.0.1.example.com/", false},
            {"http://localhost.example.com/", false},
            {"http://[::2]/", false},
            {"http://[::ffff:10.0.0.1]/", false},
            {"http://[fe80::1%25eth0]/", false},
            {"ftp://127.0.0.1/", false},
            {"http:///nohost", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isTransportAllowed(QUrl(QString::fromLatin1(c.url))), c.allowed) << c.url;
}

TEST(PlainHttpOnlyToLoopback, ARequestToAnotherHostIsRefusedBeforeItConnects) {
    const std::optional<QHostAddress> outward = outwardAddress();
    if (!outward) GTEST_SKIP() << "this machine has no address besides loopback";
    Listener listener(*outward);
    ASSERT_TRUE(listener.server.isListening());
    test::FlushDeferredDeletes flush;
    test::LogRecorder log;

    // AppInterceptor is the part that logs requests; with it in place the search for the password
    // in the log at the end has something to search.
    DioClient client({.baseUrl = listener.origin(QStringLiteral("http")),
                      .interceptor = std::make_shared<AppInterceptor>()});
    // The sign-in check: a login and a password in its body.
    try {
        test::waitFor(client.post(QStringLiteral("/ver2/api.ashx?action=checkLogin"),
                                  QByteArray(R"({"login":"me@example.com","password":"secret"})")));
        FAIL() << "a plain request left for another host";
    } catch (const HttpRequestError &e) {
        EXPECT_EQ(e.httpKind(), HttpErrorKind::BadCertificate) << "refused as insecure, never retried";
        EXPECT_FALSE(e.requestLeft());
        EXPECT_TRUE(e.message().contains(outward->toString())) << e.message().toStdString();
    }
    // The checker must come under the same rule: both of its origins would answer a connection,
    // yet it has to report none.
    InternetChecker checker(listener.origin(QStringLiteral("http")), listener.origin(QStringLiteral("http")));
    EXPECT_FALSE(test::waitFor(checker.hasConnection()));

    // An accepted connection is counted only when the event loop delivers newConnection, so
    // without this call the zero below could just mean "not yet noticed".
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.connections, 0);
    EXPECT_FALSE(log.all().contains(QStringLiteral("secret")));

}
