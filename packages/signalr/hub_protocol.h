#pragma once

// The hub's JSON protocol: every message is one JSON object followed by the record separator
// 0x1E; one WebSocket frame may carry several records, and a record may span frames. The first
// record each way is the handshake ({"protocol":"json","version":1} from the client, {} or
// {"error":...} from the server); every later record has a numeric "type".

#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace signalr {

using Json = nlohmann::ordered_json;

inline constexpr char kRecordSeparator = '\x1e';

enum class MessageType {
    Invocation = 1,
    StreamItem = 2,
    Completion = 3,
    StreamInvocation = 4,
    CancelInvocation = 5,
    Ping = 6,
    Close = 7,
};

// One record as it goes on the wire: the compact JSON text and the separator.
std::string frameRecord(const Json &message);

// Collects the records of a byte stream: feed() appends received text and returns every record
// completed by it (without separators); an unfinished tail waits for the next feed.
class RecordReader {
public:
    std::vector<std::string> feed(std::string_view text);
    bool hasPartial() const { return !_pending.empty(); }

private:
    std::string _pending;
};

// The messages a client sends.
Json handshakeRequest();
Json invocationMessage(const QString &target, const Json &arguments, std::optional<QString> invocationId);
Json pingMessage();
// The answer to a server invocation that carried an invocation id: an error completion.
Json completionMessage(const QString &invocationId, const QString &error);
Json closeMessage(std::optional<QString> error = std::nullopt);

// The negotiation address of a hub: its path with "/negotiate" appended, its query kept, and
// "negotiateVersion=1".
QUrl negotiateUrl(const QUrl &hubUrl);
// The WebSocket address of a hub: ws for http, wss for https, the query kept, and "id" set to the
// connection token when one was negotiated.
QUrl webSocketUrl(const QUrl &hubUrl, const std::optional<QString> &connectionToken);

// What the server answered to a negotiation.
struct NegotiateAnswer {
    std::optional<QString> error;       // the server refused
    std::optional<QUrl> redirectUrl;    // go to another hub address (with the access token)
    std::optional<QString> accessToken; // with a redirect
    QString connectionId;
    std::optional<QString> connectionToken; // negotiateVersion 1 and later
    bool webSocketsAvailable = false;       // WebSockets with the Text format is offered
};
// Throws std::invalid_argument for a body that is not a JSON object.
NegotiateAnswer parseNegotiateAnswer(const std::string &body);

} // namespace signalr
