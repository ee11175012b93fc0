#include "support/fake_http_server.h"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>

namespace vel::test {

std::string FakeRequest::header(const std::string &name) const {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), ::tolower);
    auto it = headers.find(key);
    return it == headers.end() ? std::string() : it->second;
}

std::string FakeRequest::formField(const std::string &name) const {
    for (const auto &p : formParts)
        if (p.name == name) return p.content;
    return {};
}

struct FakeHttpServer::Impl {
    httplib::Server server;
    std::thread thread;
    mutable std::mutex mutex;
    std::map<std::string, Handler> routes;
    std::map<std::string, Handler> actions;
    std::map<std::string, std::deque<FakeReply>> scripted;
    std::map<std::string, int> handleFirst;
    std::map<std::string, std::deque<std::function<void(FakeReply &)>>> alterations;
    Handler fallback;
    std::vector<FakeRequest> recorded;
    bool keepBodies = true;
    std::shared_ptr<std::atomic_bool> stopping = std::make_shared<std::atomic_bool>(false);

    // The request with its body taken out of it (a sync request's body is up to some 100 MB).
    void handle(const httplib::Request &req, std::string received, httplib::Response &res) {
        FakeRequest r;
        r.method = req.method;
        r.path = req.path;
        for (const auto &[k, v] : req.params) r.query.emplace(k, v);
        auto a = req.params.find("action");
        if (a != req.params.end()) r.action = a->second;
        for (const auto &[k, v] : req.headers) {
            std::string key = k;
            std::transform(key.begin(), key.end(), key.begin(), ::tolower);
            r.headers.emplace(key, v);
        }
        r.gzipped = r.header("content-encoding") == "gzip";
        {
            std::lock_guard lock(mutex);
            // Only a request kept with its body is read again for what it was sent as.
            if (keepBodies) r.rawBody = received;
        }
        // The HTTP layer inflates a gzip body itself: a body with neither a gzip nor a zlib header
        // would not inflate and is kept as it came, without trying (or copying it).
        const auto inflatable = [](const std::string &b) {
            if (b.size() < 2) return !b.empty();
            const auto b0 = static_cast<unsigned char>(b[0]), b1 = static_cast<unsigned char>(b[1]);
            return (b0 == 0x1f && b1 == 0x8b) || ((b0 & 0x0f) == 8 && ((b0 << 8) | b1) % 31 == 0);
        };
        r.body = r.gzipped && inflatable(received) ? FakeHttpServer::gunzip(received) : std::move(received);
        for (const auto &[name, part] : req.files)
            r.formParts.push_back({part.name, part.content, part.filename, part.content_type});

        Handler handler;
        std::optional<FakeReply> reply;
        std::string handled; // the key whose handler runs before its scripted reply
        {
            std::lock_guard lock(mutex);
            if (keepBodies) {
                recorded.push_back(r);
            } else {
                // What a request was, without what it carried.
                FakeRequest kept;
                kept.method = r.method;
                kept.path = r.path;
                kept.action = r.action;
                kept.gzipped = r.gzipped;
                recorded.push_back(std::move(kept));
            }
            for (const std::string &key : {r.action, r.path}) {
                if (key.empty()) continue;
                auto s = scripted.find(key);
                if (s != scripted.end() && !s->second.empty()) {
                    reply = s->second.front();
                    s->second.pop_front();
                    if (auto h = handleFirst.find(key); h != handleFirst.end() && h->second > 0) {
                        --h->second;
                        handled = key;
                    }
                    break;
                }
            }
            if (!reply || !handled.empty()) {
                if (!r.action.empty() && actions.count(r.action)) handler = actions[r.action];
                else if (routes.count(r.path)) handler = routes[r.path];
                else handler = fallback;
            }
        }
        if (!handled.empty() && handler) handler(r);
        if (!reply) reply = handler ? handler(r) : FakeReply{404, "not found", "text/plain"};
        std::function<void(FakeReply &)> alter;
        {
            std::lock_guard lock(mutex);
            for (const std::string &key : {r.action, r.path}) {
                auto a = key.empty() ? alterations.end() : alterations.find(key);
                if (a != alterations.end() && !a->second.empty()) {
                    alter = std::move(a->second.front());
                    a->second.pop_front();
                    break;
                }
            }
        }
        if (alter) {
            if (reply->gzip && !reply->gzipped.empty())
                reply->body = FakeHttpServer::gunzip(std::exchange(reply->gzipped, {}));
            alter(*reply);
        }
        if (reply->delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply->delayMs));
        if (reply->drop) {
            // Promise a body and then abort it: the client sees the connection go away.
            res.set_content_provider(1 << 20, "application/octet-stream",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        res.status = reply->status;
        for (const auto &[k, v] : reply->headers) res.set_header(k, v);
        std::string content = !reply->gzip ? std::move(reply->body)
                : !reply->gzipped.empty()  ? std::move(reply->gzipped)
                                           : FakeHttpServer::gzip(reply->body);
        if (reply->gzip) res.set_header("Content-Encoding", "gzip");
        if (reply->endless || reply->trickleMs > 0) {
            auto body = std::make_shared<std::string>(content.empty() ? std::string(" ") : std::move(content));
            auto at = std::make_shared<size_t>(0);
            const int trickleMs = reply->trickleMs;
            auto sent = reply->sent;
            auto stopping = this->stopping;
            res.set_chunked_content_provider(
                    reply->contentType, [body, at, trickleMs, sent, stopping](size_t, httplib::DataSink &sink) {
                        if (*stopping) return false;
                        const size_t piece = trickleMs > 0 ? 1 : std::min(body->size() - *at, size_t(256) << 10);
                        if (!sink.write(body->data() + *at, piece)) return false;
                        if (sent) *sent += (long long)piece;
                        *at = (*at + piece) % body->size();
                        std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs > 0 ? trickleMs : 1));
                        return true;
                    });
            return;
        }
        if (!reply->cutAfter && !reply->midway) {
            res.set_content(std::move(content), reply->contentType);
            return;
        }
        // Sent piece by piece, so that it can stop or wait part way.
        auto body = std::make_shared<std::string>(std::move(content));
        const size_t end = std::min(body->size(), reply->cutAfter.value_or(body->size()));
        const size_t midwayAt = reply->midwayAt;
        auto midway = reply->midway;
        res.set_content_provider(body->size(), reply->contentType,
                                 [body, end, midwayAt, midway](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset >= end) return false; // the cut: the connection closes
                                     size_t upTo = std::min(end, offset + (size_t(64) << 10));
                                     if (midway && offset < midwayAt) upTo = std::min(upTo, midwayAt);
                                     if (!sink.write(body->data() + offset, upTo - offset)) return false;
                                     if (midway && upTo == midwayAt) midway();
                                     return true;
                                 });
    }
};

FakeHttpServer::FakeHttpServer(int port, int keepAliveSeconds) : _impl(std::make_unique<Impl>()) {
    auto h = [this](const httplib::Request &req, httplib::Response &res) { _impl->handle(req, req.body, res); };
    _impl->server.Get(".*", h);
    // Bodies are read through a content reader: the server's own reading turns away a body under
    // the form content type past 8 KiB (413), and the sync client sends its gzip JSON under it.
    auto withBody = [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &read) {
        httplib::Request full = req;
        if (req.is_multipart_form_data()) {
            std::vector<httplib::MultipartFormData> parts;
            read(
                    [&](const httplib::MultipartFormData &part) {
                        parts.push_back(part);
                        return true;
                    },
                    [&](const char *data, size_t size) {
                        parts.back().content.append(data, size);
                        return true;
                    });
            for (auto &part : parts) full.files.emplace(part.name, std::move(part));
        } else {
            read([&](const char *data, size_t size) {
                full.body.append(data, size);
                return true;
            });
        }
        std::string body = std::move(full.body);
        _impl->handle(full, std::move(body), res);
    };
    _impl->server.Post(".*", withBody);
    _impl->server.Put(".*", withBody);
    _impl->server.Delete(".*", h);
    _impl->server.Patch(".*", h);
    // The head and the body of an answer go out as two writes; with Nagle's rule the body waited
    // for the client's delayed acknowledgement, some 40 ms per request.
    _impl->server.set_tcp_nodelay(true);
    if (keepAliveSeconds > 0) {
        _impl->server.set_keep_alive_max_count(100);
        _impl->server.set_keep_alive_timeout(keepAliveSeconds);
    } else {
        // No idle connections: one request per connection, answered with "Connection: close".
        // The wait for a new connection's first request still lasts a second: with none, a
        // request written a few milliseconds after its connect was dropped unread.
        _impl->server.set_keep_alive_max_count(1);
        _impl->server.set_keep_alive_timeout(1);
    }
    if (port > 0) _port = _impl->server.bind_to_port("127.0.0.1", port) ? port : -1;
    else _port = _impl->server.bind_to_any_port("127.0.0.1");
    if (_port <= 0) throw std::runtime_error("FakeHttpServer: cannot bind");
    _impl->thread = std::thread([this]() { _impl->server.listen_after_bind(); });
    while (!_impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeHttpServer::~FakeHttpServer() {
    *_impl->stopping = true;
    _impl->server.stop();
    if (_impl->thread.joinable()) _impl->thread.join();
}

QString FakeHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

void FakeHttpServer::route(const std::string &path, Handler handler) {
    std::lock_guard lock(_impl->mutex);
    _impl->routes[path] = std::move(handler);
}

void FakeHttpServer::routeAction(const std::string &action, Handler handler) {
    std::lock_guard lock(_impl->mutex);
    _impl->actions[action] = std::move(handler);
}

void FakeHttpServer::enqueue(const std::string &pathOrAction, FakeReply reply) {
    std::lock_guard lock(_impl->mutex);
    _impl->scripted[pathOrAction].push_back(std::move(reply));
}

void FakeHttpServer::handleBeforeScripted(const std::string &pathOrAction, int times) {
    std::lock_guard lock(_impl->mutex);
    _impl->handleFirst[pathOrAction] += times;
}

void FakeHttpServer::alterNext(const std::string &pathOrAction, std::function<void(FakeReply &)> alter, int times) {
    std::lock_guard lock(_impl->mutex);
    for (int i = 0; i < times; ++i) _impl->alterations[pathOrAction].push_back(alter);
}

void FakeHttpServer::clearScripted() {
    std::lock_guard lock(_impl->mutex);
    _impl->scripted.clear();
    _impl->alterations.clear();
    _impl->handleFirst.clear();
}

void FakeHttpServer::setFallback(Handler handler) {
    std::lock_guard lock(_impl->mutex);
    _impl->fallback = std::move(handler);
}

std::vector<FakeRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->recorded;
}

std::size_t FakeHttpServer::requestCount() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->recorded.size();
}

std::vector<FakeRequest> FakeHttpServer::requestsFor(const std::string &key) const {
    std::lock_guard lock(_impl->mutex);
    std::vector<FakeRequest> out;
    for (const auto &r : _impl->recorded)
        if (r.action == key || r.path == key) out.push_back(r);
    return out;
}

std::size_t FakeHttpServer::requestCountFor(const std::string &key) const {
    std::lock_guard lock(_impl->mutex);
    return std::size_t(std::count_if(_impl->recorded.begin(), _impl->recorded.end(),
                                     [&](const FakeRequest &r) { return r.action == key || r.path == key; }));
}

void FakeHttpServer::keepRequestBodies(bool keep) {
    std::lock_guard lock(_impl->mutex);
    _impl->keepBodies = keep;
}

void FakeHttpServer::clearRequests() {
    std::lock_guard lock(_impl->mutex);
    _impl->recorded.clear();
}

std::string FakeHttpServer::gzip(const std::string &data) {
    // The fastest level: the client reads the same text whatever the level, and a sort's answer of
    // a hundred megabytes took the default level seconds to compress, seconds the client waited.
    z_stream zs{};
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: init failed");
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[16384];
    int ret;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        ret = deflate(&zs, Z_FINISH);
        out.append(buf, sizeof buf - zs.avail_out);
    } while (ret == Z_OK);
    deflateEnd(&zs);
    return out;
}

// The same bytes as gzip()'s: deflate's choices do not depend on how its input is cut into chunks
// as long as none is flushed, only the last chunk finishing the stream. The stream is deflate's
// raw one between the gzip head and tail that zlib writes, so that the check sum of a chunk can
// come with it (worked out by whoever wrote the chunk) and be joined to the sum so far.
struct FakeHttpServer::GzipWriter::State {
    z_stream zs{};
    std::string out;
    size_t used = 0;
    uLong crc = crc32(0, nullptr, 0);
    unsigned long long size = 0;

    void deflateAll(int flush) {
        int ret;
        do {
            if (out.size() - used < (size_t(64) << 10))
                out.resize(std::max(out.size() * 2, used + (size_t(256) << 10)));
            zs.next_out = reinterpret_cast<Bytef *>(out.data() + used);
            zs.avail_out = static_cast<uInt>(out.size() - used);
            const uInt room = zs.avail_out;
            ret = deflate(&zs, flush);
            used += room - zs.avail_out;
            if (ret == Z_STREAM_ERROR) throw std::runtime_error("gzip: deflate failed");
        } while (flush == Z_FINISH ? ret != Z_STREAM_END : zs.avail_in > 0 || zs.avail_out == 0);
    }
    void deflateChunk(std::string_view chunk) {
        size += chunk.size();
        // (a chunk past the counter's width goes in parts)
        while (!chunk.empty()) {
            const size_t n = std::min(chunk.size(), size_t(1) << 30);
            zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(chunk.data()));
            zs.avail_in = static_cast<uInt>(n);
            deflateAll(Z_NO_FLUSH);
            chunk.remove_prefix(n);
        }
    }
};

FakeHttpServer::GzipWriter::GzipWriter() : _state(std::make_unique<State>()) {
    // The head zlib writes for gzip() (the first ten bytes of any of its streams).
    static const std::string head = gzip(std::string()).substr(0, 10);
    if (deflateInit2(&_state->zs, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("gzip: init failed");
    _state->out = head;
    _state->used = head.size();
}

FakeHttpServer::GzipWriter::~GzipWriter() { deflateEnd(&_state->zs); }

void FakeHttpServer::GzipWriter::add(std::string_view chunk) {
    _state->crc = crc32_z(_state->crc, reinterpret_cast<const Bytef *>(chunk.data()), chunk.size());
    _state->deflateChunk(chunk);
}

void FakeHttpServer::GzipWriter::add(std::string_view chunk, unsigned long chunkCrc) {
    _state->crc = crc32_combine(_state->crc, chunkCrc, z_off_t(chunk.size()));
    _state->deflateChunk(chunk);
}

unsigned long FakeHttpServer::GzipWriter::crcOf(std::string_view chunk) {
    return crc32_z(crc32(0, nullptr, 0), reinterpret_cast<const Bytef *>(chunk.data()), chunk.size());
}

std::string FakeHttpServer::GzipWriter::finish() {
    _state->zs.next_in = nullptr;
    _state->zs.avail_in = 0;
    _state->deflateAll(Z_FINISH);
    std::string &out = _state->out;
    out.resize(_state->used);
    // The tail: the check sum and the length (modulo 2^32), each in four bytes, lowest first.
    for (const unsigned long long v : {(unsigned long long)_state->crc, _state->size})
        for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xff);
    return std::move(out);
}

std::string FakeHttpServer::gunzip(const std::string &data) {
    if (data.empty()) return {};
    z_stream zs{};
    if (inflateInit2(&zs, 15 + 32) != Z_OK) throw std::runtime_error("gunzip: init failed");
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buf[16384];
    int ret;
    do {
        zs.next_out = reinterpret_cast<Bytef *>(buf);
        zs.avail_out = sizeof buf;
        ret = inflate(&zs, Z_NO_FLUSH);
        if (ret != Z_OK && ret != Z_STREAM_END) {
            inflateEnd(&zs);
            return data; // not gzip after all: keep what came
        }
        out.append(buf, sizeof buf - zs.avail_out);
    } while (ret != Z_STREAM_END);
    inflateEnd(&zs);
    return out;
}

} // namespace vel::test
