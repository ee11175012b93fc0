/*
 * Builds and reads the texts a hub client exchanges, without doing any I/O. The two address
 * functions and the negotiation parser serve the steps before the socket opens; after that,
 * message builders make JSON objects, frameRecord() turns them into wire text, and RecordReader
 * cuts received text back into records. The reader's unfinished tail is the only state kept
 * between calls.
 */
#include "signalr/hub_protocol.h"

#include "core/config/json_reader.h"
#include <QUrlQuery>
#include <stdexcept>

namespace signalr {

std::string frameRecord(const Json &message) {
    std::string text = message.dump();
    text.push_back(kRecordSeparator);
    return text;
}

std::vector<std::string> RecordReader::feed(std::string_view text) {
    std::vector<std::string> records;
    // A record cut as {"a" and :1} plus separator gives nothing on the first feed and {"a":1} on
    // the second. Two separators in a row give an empty record.
    _pending.append(text);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = _pending.find(kRecordSeparator, start);
        if (end == std::string::npos) break;
        records.emplace_back(_pending, start, end - start);
        start = end + 1;
    }
    _pending.erase(0, start);
    return records;
}

Json handshakeRequest() { return Json{{"protocol", "json"}, {"version", 1}}; }

Json invocationMessage(const QString &target, const Json &arguments, std::optional<QString> invocationId) {
    Json m = Json::object();
    m["type"] = int(MessageType::Invocation);
    if (invocationId) m["invocationId"] = invocationId->toStdString();
    m["target"] = target.toStdString();
    // A value that is not an array is replaced, not wrapped: passing 5 sends [].
    m["arguments"] = arguments.is_array() ? arguments : Json::array();
    return m;
}

Json pingMessage() { return Json{{"type", int(MessageType::Ping)}}; }

Json completionMessage(const QString &invocationId, const QString &error) {
    return Json{{"type", int(MessageType::Completion)},
                {"invocationId", invocationId.toStdString()},
                {"error", error.toStdString()}};
}

Json closeMessage(std::optional<QString> error) {
    Json m{{"type", int(MessageType::Close)}};
    if (error) m["error"] = error->toStdString();
    return m;
}

QUrl negotiateUrl(const QUrl &hubUrl) {
    QUrl url = hubUrl;
    // Both /hub and /hub// lead to /hub/negotiate.
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/negotiate"));
    QUrlQuery query(url);
    // A version already in the hub's query would otherwise appear twice.
    query.removeAllQueryItems(QStringLiteral("negotiateVersion"));
    query.addQueryItem(QStringLiteral("negotiateVersion"), QStringLiteral("1"));
    url.setQuery(query);
    return url;
}

QUrl webSocketUrl(const QUrl &hubUrl, const std::optional<QString> &connectionToken) {
    QUrl url = hubUrl;
    if (url.scheme() == QLatin1String("https")) url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http")) url.setScheme(QStringLiteral("ws"));
    if (connectionToken) {
        QUrlQuery query(url);
        query.removeAllQueryItems(QStringLiteral("id"));
        // Encoded first because QUrlQuery leaves a plus sign as it is, and servers commonly read
        // that as a space; a+b goes out as a%2Bb.
        query.addQueryItem(QStringLiteral("id"), QString::fromUtf8(QUrl::toPercentEncoding(*connectionToken)));
        url.setQuery(query);
    }
    return url;
}

NegotiateAnswer parseNegotiateAnswer(const std::string &body) {
    const Json j = vel::readJsonOrDiscarded(body);
    if (!j.is_object()) throw std::invalid_argument("the negotiation answer is not a JSON object");
    NegotiateAnswer a;
    // An absent field and one that is not a string both read as none, so neither fails the parse.
    auto text = [&j](const char *key) -> std::optional<QString> {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    a.error = text("error");
    if (auto url = text("url")) a.redirectUrl = QUrl(*url);
    a.accessToken = text("accessToken");
    a.connectionId = text("connectionId").value_or(QString());
    const auto version = j.find("negotiateVersion");
    if (version != j.end() && version->is_number_integer() && version->get<int>() >= 1)
        a.connectionToken = text("connectionToken");
    if (auto transports = j.find("availableTransports"); transports != j.end() && transports->is_array())
        for (const auto &t : *transports) {
            // The object test has to come first, since value() throws on other JSON types.
            if (!t.is_object() || t.value("transport", std::string()) != "WebSockets") continue;
            const auto formats = t.find("transferFormats");
            if (formats == t.end() || !formats->is_array()) continue;
            for (const auto &f : *formats)
                if (f.is_string() && f.get<std::string>() == "Text") a.webSocketsAvailable = true;
        }
    return a;
}

} // namespace signalr
