#include "data/services/user_service/user_service_impl.h"

#include "core/async/abandoned.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/config/app_config.h"
#include "core/config/json_reader.h"
#include "core/http_client/app_interceptor.h"
#include "core/http_client/dio_client.h"
#include "core/http_client/gzip.h"
#include "core/utils/clock/clock.h"
#include "data/services/user_service/action_call.h"
#include "platform/file_modes/owner_only_files.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <QDebug>
#include <QFuture>
#include <QPromise>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace vel {

namespace {

const QString kClass = QStringLiteral("UserService");

QString tag(const QString &op, const char *phase) {
    return kClass + QLatin1Char('.') + op + QLatin1Char('.') + QLatin1String(phase);
}

RequestOptions withUserAgent(RequestOptions options = {}) {
    options.headers.set(QStringLiteral("User-Agent"), action::userAgent());
    return options;
}

template <class R>
std::function<R(const HttpResponse &)> jsonDecoder() {
    return [](const HttpResponse &r) { return action::decodeJson<R>(r); };
}

// What a call sends: a request still to be written out and compressed, or a body already packed.
struct ActionBody {
    ActionBody(Json request) : request(std::move(request)) {}
    explicit ActionBody(QByteArray packed) : packed(std::move(packed)) {}
    Json request;
    std::optional<QByteArray> packed;
};

// The common call sequence: prepare (encode, User-Agent), post, decode. A failure is recorded
// under the prepare tag unless something more precise was recorded during the call.
template <class R>
QCoro::Task<R> callAction(DioClient &client, QString actionName, QString op, ActionBody sent, SyncRunDiagnostics diag,
                          std::function<R(const HttpResponse &)> decoder, RequestOptions options = {},
                          bool packOffLoop = false, std::function<R(HttpResponse &)> taking = {}) {
    const size_t before = action::findingCount(diag);
    const QString prepare = tag(op, "prepare");
    action::startStep(diag, prepare, QStringLiteral("Подготовка запроса"), QStringLiteral("prepare"));
    bool prepareOpen = true;
    try {
        QByteArray body;
        Json &request = sent.request;
        if (sent.packed) {
            body = std::move(*sent.packed);
        } else if (packOffLoop) {
            // A whole account's versions (100 000 tasks: tens of megabytes of text) are written
            // out and compressed on a worker, not in the loop.
            // The request is let go there too: freeing it is as long as writing it.
            auto packing = async::onWorkerThread([request = std::move(request)]() mutable {
                QByteArray packed = action::gzipJson(request);
                Json().swap(request);
                return packed;
            });
            body = co_await std::move(packing);
        } else {
            body = action::gzipJson(request);
        }
        PostOptions post;
        post.diagnostic = diag.report;
        post.timingLogger = diag.timing;
        post.diagnosticTag = tag(op, "http");
        if (!options.maxAnswerBytes) options.maxAnswerBytes = UserServiceImpl::answerLimitFor(actionName);
        post.options = withUserAgent(std::move(options));
        action::completeStep(diag, prepare);
        prepareOpen = false;
        auto posting = client.post(actionName, body, post);
        HttpResponse response = co_await std::move(posting);
        const QString decodeTag = tag(op, "decode");
        if (!packOffLoop) co_return action::decodeResponse<R>(response, decoder, diag, decodeTag);
        // A big answer (thousands of records) is read on a worker as well, timed and recorded as
        // the others are.
        action::startStep(diag, decodeTag, QStringLiteral("Разбор ответа"), QStringLiteral("convert"));
        std::exception_ptr failure;
        try {
            action::refuseRedirect(response);
            R record;
            if (taking) {
                // The worker holds the answer alone, so that its reader can let go of the text as
                // soon as it has parsed it; a failure gives it back whole, for the report below.
                auto held = std::make_shared<HttpResponse>(std::exchange(response, HttpResponse()));
                auto decoding = async::onWorkerThread([held, taking] { return taking(*held); });
                std::exception_ptr notDecoded;
                try {
                    record = co_await std::move(decoding);
                } catch (const async::Abandoned &) {
                    throw;
                } catch (...) {
                    notDecoded = std::current_exception();
                }
                response = std::move(*held);
                if (notDecoded) std::rethrow_exception(notDecoded);
            } else {
                auto decoding = async::onWorkerThread([response, decoder] { return decoder(response); });
                record = co_await std::move(decoding);
            }
            // The answer's text (megabytes after a sort) goes on a pool thread as well, its pages
            // given back in steps there.
            async::releaseOnWorker(std::exchange(response.body, QByteArray()));
            async::releaseOnWorker(std::move(response));
            action::completeStep(diag, decodeTag);
            co_return record;
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        if (diag.report) {
            RecordErrorOptions o;
            o.work = DiagnosticWork::responseDecode;
            o.response = diagnosticResponseInfo(response);
            diag.report->recordError(failure, decodeTag, o);
        }
        action::completeStep(diag, decodeTag);
        std::rethrow_exception(failure);
    } catch (...) {
        auto error = std::current_exception();
        if (prepareOpen) action::completeStep(diag, prepare);
        action::recordUnlessRecorded(diag, before, error, prepare);
        throw;
    }
}

// ProcessAll, PutAll and getsessionchanges: an answer that does not decode gives none when its
// status is 503 (the server is unavailable) and a GeneralError otherwise.
template <class R>
QCoro::Task<std::optional<R>> callBigAction(DioClient &client, QString actionName, QString op, ActionBody request,
                                            SyncRunDiagnostics diag, std::function<R(const HttpResponse &)> decoder,
                                            RequestOptions options = {}, std::function<R(HttpResponse &)> taking = {}) {
    struct Undecodable {
        int status;
        QString cause;
        QString answer;
    };
    std::optional<Undecodable> undecodable;
    auto guarded = [decoder, &undecodable](const HttpResponse &r) -> std::optional<R> {
        try {
            return decoder(r);
        } catch (const FormatError &e) {
            undecodable = Undecodable{r.statusCode, e.message(), r.text()};
            throw;
        }
    };
    // The same for a reader that may let go of the body: one that fails leaves it whole.
    std::function<std::optional<R>(HttpResponse &)> guardedTaking;
    if (taking)
        guardedTaking = [taking, &undecodable](HttpResponse &r) -> std::optional<R> {
            try {
                return taking(r);
            } catch (const FormatError &e) {
                undecodable = Undecodable{r.statusCode, e.message(), r.text()};
                throw;
            }
        };
    try {
        auto call = callAction<std::optional<R>>(client, actionName, op, std::move(request), diag, guarded,
                                                 std::move(options), true, std::move(guardedTaking));
        co_return co_await std::move(call);
    } catch (const FormatError &) {
        if (!undecodable) throw;
    }
    if (undecodable->status == 503) co_return std::nullopt;
    throw GeneralError(QStringLiteral("Error with method ") + op + QStringLiteral("() [UserService]: ") +
                       undecodable->cause + QLatin1Char(' ') + undecodable->answer);
}

// setadmin, addemp2 and delemp answers with a non-zero code leave a finding; the answer is still
// returned.
template <class R>
std::function<R(const HttpResponse &)> codedDecoder(SyncRunDiagnostics diag, QString decodeTag) {
    return [diag, decodeTag](const HttpResponse &r) {
        R record = action::decodeJson<R>(r);
        if (record.errorCode != 0) action::recordRejected(diag, decodeTag, r, record.errorCode);
        return record;
    };
}

// The length of UTF-8 text in UTF-16 code units, as QString::size() gives it, without making the
// QString: a lead byte begins a character, and one of four bytes makes a surrogate pair.
qsizetype utf16Length(std::string_view utf8) {
    qsizetype units = 0;
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

} // namespace

namespace {

// The answer as JSON; one whose bytes are not all UTF-8 is read with them marked, and `marked` then
// makes the strings that held them fail to read (their records or entries are left out).
Json readAnswer(const QByteArray &body, std::optional<proto::MarkedText> &marked) {
    const std::string_view text(body.constData(), size_t(body.size()));
    auto json = readJsonOrDiscarded(text);
    if (!json.is_discarded()) return json;
    if (auto m = proto::markNotUtf8(text)) {
        json = readJsonOrDiscarded(*m);
        if (!json.is_discarded()) marked.emplace();
    }
    return json;
}

} // namespace

ResponseProcessAll JsonAnswerDecoder::processAll(const QByteArray &body) const {
    std::optional<proto::MarkedText> marked;
    auto json = readAnswer(body, marked);
    if (json.is_discarded())
        throw DecodeError(QStringLiteral("ResponseProcessAll"), QStringLiteral("JSON"), QStringLiteral("not JSON"));
    proto::SkippedRecords skipped;
    ResponseProcessAll answer = ResponseProcessAll::fromJson(json);
    answer.skipped = skipped.take();
    return answer;
}

PutAllResponse JsonAnswerDecoder::putAll(const QByteArray &body) const {
    std::optional<proto::MarkedText> marked;
    auto json = readAnswer(body, marked);
    if (json.is_discarded())
        throw DecodeError(QStringLiteral("PutAllResponse"), QStringLiteral("JSON"), QStringLiteral("not JSON"));
    proto::SkippedRecords skipped;
    PutAllResponse answer = PutAllResponse::fromJson(json);
    answer.skipped = skipped.take();
    return answer;
}

GetSessionChangesResponse JsonAnswerDecoder::sessionChanges(const QByteArray &body) const {
    std::optional<proto::MarkedText> marked;
    auto json = readAnswer(body, marked);
    if (json.is_discarded())
        throw DecodeError(QStringLiteral("GetSessionChangesResponse"), QStringLiteral("JSON"),
                          QStringLiteral("not JSON"));
    proto::SkippedRecords skipped;
    GetSessionChangesResponse answer = GetSessionChangesResponse::fromJson(json);
    answer.skipped = skipped.take();
    return answer;
}

UserServiceImpl::UserServiceImpl(std::shared_ptr<const SyncAnswerDecoder> decoder)
    : UserServiceImpl(std::make_unique<DioClient>(DioClient::Config{.interceptor = std::make_shared<AppInterceptor>()}),
                      std::move(decoder)) {}

UserServiceImpl::UserServiceImpl(std::unique_ptr<DioClient> client, std::shared_ptr<const SyncAnswerDecoder> decoder)
    : _client(std::move(client)), _decoder(decoder ? std::move(decoder) : std::make_shared<JsonAnswerDecoder>()) {}

UserServiceImpl::~UserServiceImpl() = default;

void UserServiceImpl::followCancelToken(std::function<std::shared_ptr<CancelToken>()> source) {
    _client->setFallbackCancelToken(std::move(source));
}

qint64 UserServiceImpl::answerLimitFor(const QString &action) {
    if (action == QLatin1String("ProcessAll")) return AnswerLimit::kProcessAll;
    if (action == QLatin1String("PutAll")) return AnswerLimit::kPutAll;
    if (action == QLatin1String("getsessionchanges")) return AnswerLimit::kSessionChanges;
    // Every other action of this endpoint answers with a code, a text and a few small lists.
    return AnswerLimit::kSmallAction;
}

std::pair<qint64, qint64> UserServiceImpl::putAllTimeouts(qsizetype gzipBytes) {
    if (gzipBytes <= 5'242'880) return {300'000, 180'000};
    return {600'000, 300'000};
}

qint64 UserServiceImpl::putAllAnswerLimit(qint64 requestBytes) {
    // A record comes back in the server's form (numbers as texts, the fields it keeps), at most
    // about as long as it was sent: twice the request leaves room for that.
    return std::max(AnswerLimit::kPutAll, 2 * requestBytes);
}

QCoro::Task<std::optional<ResponseProcessAll>> UserServiceImpl::processAllRequest(Json request,
                                                                                  SyncRunDiagnostics diag) {
    auto decoder = _decoder;
    auto call = callBigAction<ResponseProcessAll>(
            *_client, QStringLiteral("ProcessAll"), QStringLiteral("processAllRequest"), std::move(request), diag,
            [decoder](const HttpResponse &r) { return decoder->processAll(r.body); });
    co_return co_await std::move(call);
}

namespace {

// A PutAll request as it is sent: compressed, with the size of its text.
struct PackedPutAll {
    qsizetype chars = 0;
    qint64 bytes = 0; // of the JSON text
    QByteArray body;
};

// A PutAll answer read while it arrives (HttpRequest::answerReader), by the decoder's reader.
class PutAllAsItComes final : public AnswerReader {
public:
    explicit PutAllAsItComes(std::unique_ptr<PutAllAnswerReader> reader) : _reader(std::move(reader)) {}
    // The records read so far go where the reading is, also when it fails (they are many after
    // a sort).
    void feed(const char *data, std::size_t size) override {
        try {
            _reader->feed(data, size);
        } catch (...) {
            _reader.reset();
            throw;
        }
    }
    void finish() override {
        try {
            _answer = _reader->finish();
        } catch (...) {
            _reader.reset();
            throw;
        }
        _reader.reset();
    }
    std::optional<PutAllResponse> take() { return std::exchange(_answer, std::nullopt); }

private:
    std::unique_ptr<PutAllAnswerReader> _reader;
    std::optional<PutAllResponse> _answer;
};

std::function<std::shared_ptr<AnswerReader>()> putAllReaderOf(std::shared_ptr<const SyncAnswerDecoder> decoder) {
    return [decoder]() -> std::shared_ptr<AnswerReader> {
        std::unique_ptr<PutAllAnswerReader> reader = decoder->putAllReader();
        if (!reader) return nullptr;
        return std::make_shared<PutAllAsItComes>(std::move(reader));
    };
}

// The PutAll answer, as read while it arrived when it was, else read now; the body is let go of
// once the answer has read, and left whole for the failure's report otherwise.
PutAllResponse takePutAll(const SyncAnswerDecoder &decoder, HttpResponse &response) {
    const auto &read = response.read;
    auto *asItCame =
            read && read->standsFor(response.body) ? dynamic_cast<PutAllAsItComes *>(read->reader.get()) : nullptr;
    if (!asItCame) return decoder.putAllTaking(response.body);
    if (read->failure) std::rethrow_exception(read->failure);
    std::optional<PutAllResponse> answer = asItCame->take();
    if (!answer) return decoder.putAllTaking(response.body);
    async::freeGently(response.body);
    return std::move(*answer);
}

QCoro::Task<std::optional<PutAllResponse>> sendPutAll(DioClient &client,
                                                      std::shared_ptr<const SyncAnswerDecoder> decoder,
                                                      PackedPutAll packed, SyncRunDiagnostics diag) {
    qDebug().noquote() << QStringLiteral("PutAllRequest: JSON size: %1 chars, GZIP size: %2 bytes")
                                  .arg(packed.chars)
                                  .arg(packed.body.size());
    RequestOptions options;
    const auto [send, receive] = UserServiceImpl::putAllTimeouts(packed.body.size());
    options.sendTimeoutMs = send;
    options.receiveTimeoutMs = receive;
    // A sort's sync sends tens of thousands of tasks and gets each back: past the fixed limit.
    options.maxAnswerBytes = UserServiceImpl::putAllAnswerLimit(packed.bytes);
    // A sort's answer (a hundred megabytes of text) is read while it arrives and is inflated.
    options.answerReader = putAllReaderOf(decoder);
    auto call = callBigAction<PutAllResponse>(
            client, QStringLiteral("PutAll"), QStringLiteral("putAllRequest"), ActionBody(std::move(packed.body)), diag,
            [decoder](const HttpResponse &r) { return decoder->putAll(r.body); }, std::move(options),
            [decoder](HttpResponse &r) { return takePutAll(*decoder, r); });
    co_return co_await std::move(call);
}

} // namespace

QCoro::Task<std::optional<PutAllResponse>> UserServiceImpl::putAllRequest(Json request, SyncRunDiagnostics diag) {
    // The text is written out and compressed once, on a worker (thousands of renumbered tasks
    // after a sort would hold the loop), and the request is freed there; the body sent is that one.
    auto packing = async::onWorkerThread([request = std::move(request)]() mutable {
        std::string text = request.dump();
        Json().swap(request);
        PackedPutAll p;
        p.chars = utf16Length(text);
        p.bytes = qint64(text.size());
        // Compressed from the text where it lies (a copy of it would be held beside it), as the
        // request written a slice at a time is.
        GzipDeflater deflater;
        deflater.feed(text.data(), qsizetype(text.size()));
        p.body = deflater.finish();
        return p;
    });
    PackedPutAll packed = co_await std::move(packing);
    auto call = sendPutAll(*_client, _decoder, std::move(packed), std::move(diag));
    co_return co_await std::move(call);
}

namespace {

using TextOut = std::function<void(std::string_view)>;

// The writer was told to stop: what it would write is no longer wanted.
struct WritingStopped {};

constexpr qint64 kLargeText = qint64(16) << 20;

// Compresses into `deflater` the text that `write` hands out, counting it in `p`. The text is
// written on a thread of its own while this one compresses the slices written before: the same
// slices go to the compressor in the same order, so the body is the one the two steps make one
// after the other. With `stop` set (from another thread), both end early and false is returned.
bool deflateWritten(GzipDeflater &deflater, PackedPutAll &p, const std::function<void(const TextOut &)> &write,
                    const std::atomic<bool> *stop = nullptr) {
    constexpr std::size_t kSlice = std::size_t(1) << 20;
    constexpr std::size_t kSlicesAhead = 4;
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    struct Slices {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::string> ready;
        bool written = false; // the writer has handed over its last slice
        bool taken = false;   // the compressor takes no more
        std::exception_ptr failure;
    } slices;
    {
        // Whatever ends the compressing, the writer is not left waiting for room.
        struct StopWriter {
            Slices &s;
            ~StopWriter() {
                {
                    std::lock_guard held(s.lock);
                    s.taken = true;
                }
                s.changed.notify_all();
            }
        };
        std::jthread writer([&slices, &write, &stopped] {
            std::string slice;
            slice.reserve(kSlice + 4096);
            const auto hand = [&] {
                std::unique_lock held(slices.lock);
                slices.changed.wait(held, [&] { return slices.ready.size() < kSlicesAhead || slices.taken; });
                // Nothing more is taken: the rest of the text is not even encoded.
                if (slices.taken) throw WritingStopped{};
                slices.ready.push_back(std::exchange(slice, std::string()));
                held.unlock();
                slices.changed.notify_all();
                slice.reserve(kSlice + 4096);
            };
            try {
                write([&](std::string_view piece) {
                    slice.append(piece);
                    if (slice.size() >= kSlice) {
                        if (stopped()) throw WritingStopped{};
                        hand();
                    }
                });
                hand();
            } catch (const WritingStopped &) {
            } catch (...) {
                std::lock_guard held(slices.lock);
                slices.failure = std::current_exception();
            }
            {
                std::lock_guard held(slices.lock);
                slices.written = true;
            }
            slices.changed.notify_all();
        });
        StopWriter stopWriter{slices};
        for (;;) {
            std::unique_lock held(slices.lock);
            slices.changed.wait(held, [&] { return !slices.ready.empty() || slices.written; });
            if (slices.ready.empty()) break;
            std::string slice = std::move(slices.ready.front());
            slices.ready.pop_front();
            held.unlock();
            slices.changed.notify_all();
            if (stopped()) break;
            p.chars += utf16Length(slice);
            p.bytes += qint64(slice.size());
            deflater.feed(slice.data(), qsizetype(slice.size()));
        }
    }
    if (slices.failure) std::rethrow_exception(slices.failure);
    return !stopped();
}

} // namespace

// The head of a request's text written and compressed on a worker while the rest of the request
// is still being built; the compressor is kept open for the tail.
class PutAllTextAheadImpl final : public PutAllTextAhead {
public:
    struct Shared {
        std::atomic<bool> stop{false};
        std::shared_ptr<const PutAllRequest> head;
        GzipDeflater deflater;
        PackedPutAll packed;
        bool whole = false; // the head was compressed whole
        QPromise<void> ended;
    };
    explicit PutAllTextAheadImpl(std::shared_ptr<const PutAllRequest> head) : _shared(std::make_shared<Shared>()) {
        _shared->head = std::move(head);
        _ended = _shared->ended.future();
        _shared->ended.start();
        // (The pool takes a copyable function: the state is shared with it.)
        async::workerPool().start([shared = _shared] {
            try {
                shared->whole = deflateWritten(
                        shared->deflater, shared->packed,
                        [&](const TextOut &out) { put_all::writeTextHead(*shared->head, out); }, &shared->stop);
            } catch (...) {
                shared->whole = false;
            }
            shared->ended.finish();
        });
    }
    // Whoever lets go of it first, the work it still does stops.
    ~PutAllTextAheadImpl() override { _shared->stop = true; }

    const std::shared_ptr<Shared> &shared() const { return _shared; }
    const QFuture<void> &ended() const { return _ended; }

private:
    std::shared_ptr<Shared> _shared;
    QFuture<void> _ended;
};

std::shared_ptr<PutAllTextAhead> UserServiceImpl::packPutAllAhead(std::shared_ptr<const PutAllRequest> head) {
    if (!head) return nullptr;
    return std::make_shared<PutAllTextAheadImpl>(std::move(head));
}

QCoro::Task<std::optional<PutAllResponse>> UserServiceImpl::putAllRequest(std::shared_ptr<const PutAllRequest> request,
                                                                          std::shared_ptr<PutAllTextAhead> ahead,
                                                                          SyncRunDiagnostics diag) {
    auto *mine = dynamic_cast<PutAllTextAheadImpl *>(ahead.get());
    if (mine && request) {
        QFuture<void> headWritten = mine->ended();
        co_await headWritten;
        // The head written ahead is the one of this request: only its tail is left to compress.
        auto finishing = async::onWorkerThread([shared = mine->shared(), request]() -> std::optional<PackedPutAll> {
            if (!shared->whole || !put_all::sameHead(*shared->head, *request)) return std::nullopt;
            bool whole = false;
            try {
                whole = deflateWritten(shared->deflater, shared->packed,
                                       [&](const TextOut &out) { put_all::writeTextTail(*request, out); });
            } catch (...) {
                return std::nullopt;
            }
            if (!whole) return std::nullopt;
            PackedPutAll p = std::move(shared->packed);
            p.body = shared->deflater.finish();
            if (p.body.isEmpty()) return std::nullopt;
            if (p.bytes >= kLargeText) async::giveFreeMemoryBack();
            return p;
        });
        std::optional<PackedPutAll> packed = co_await std::move(finishing);
        ahead.reset();
        if (packed) {
            auto call = sendPutAll(*_client, _decoder, std::move(*packed), std::move(diag));
            co_return co_await std::move(call);
        }
    }
    ahead.reset();
    auto whole = putAllRequest(std::move(request), std::move(diag));
    co_return co_await std::move(whole);
}

QCoro::Task<std::optional<PutAllResponse>> UserServiceImpl::putAllRequest(std::shared_ptr<const PutAllRequest> request,
                                                                          SyncRunDiagnostics diag) {
    // Written and compressed on a worker, a slice of text at a time: after a sort the text is a
    // hundred megabytes, and its JSON document several times that.
    auto packing = async::onWorkerThread([request = std::move(request)] {
        PackedPutAll p;
        GzipDeflater deflater;
        deflateWritten(deflater, p, [&](const TextOut &out) { put_all::writeText(*request, out); });
        p.body = deflater.finish();
        // The rows the build read to make a large request are freed by now (on other threads): they
        // go back to the system before the answer, as large as the request, is read, so that the
        // two never add up. The loop waits on its own request meanwhile.
        if (p.bytes >= kLargeText) async::giveFreeMemoryBack();
        return p;
    });
    PackedPutAll packed = co_await std::move(packing);
    auto call = sendPutAll(*_client, _decoder, std::move(packed), std::move(diag));
    co_return co_await std::move(call);
}

QCoro::Task<std::optional<GetSessionChangesResponse>> UserServiceImpl::getSessionChanges(QString sessionId,
                                                                                         SyncRunDiagnostics diag) {
    Json request = Json::object();
    request["str_uid_session"] = sessionId.toStdString();
    auto decoder = _decoder;
    auto call = callBigAction<GetSessionChangesResponse>(
            *_client, QStringLiteral("getsessionchanges"), QStringLiteral("getSessionChanges"), std::move(request),
            diag, [decoder](const HttpResponse &r) { return decoder->sessionChanges(r.body); });
    co_return co_await std::move(call);
}

QCoro::Task<> UserServiceImpl::clearSessionChanges(QString sessionId, qint64 order, SyncRunDiagnostics diag) {
    Json request = Json::object();
    request["str_uid_session"] = sessionId.toStdString();
    request["str_order"] = std::int64_t(order);
    auto call = callAction<bool>(*_client, QStringLiteral("clearsessionchanges"), QStringLiteral("clearSessionChanges"),
                                 std::move(request), diag, [](const HttpResponse &) { return true; });
    co_await std::move(call);
}

QCoro::Task<SessionExistResponse> UserServiceImpl::sessionExist(QString sessionId, SyncRunDiagnostics diag) {
    Json request = Json::object();
    request["id_session"] = sessionId.toStdString();
    auto call =
            callAction<SessionExistResponse>(*_client, QStringLiteral("sessionexists"), QStringLiteral("sessionExist"),
                                             std::move(request), diag, jsonDecoder<SessionExistResponse>());
    co_return co_await std::move(call);
}

QCoro::Task<> UserServiceImpl::sendAchievement(QString sessionId, QString awardUid, SyncRunDiagnostics diag) {
    Json request = Json::object();
    request["id_session"] = sessionId.toStdString();
    request["uid_award"] = awardUid.toStdString();
    auto call = callAction<bool>(*_client, QStringLiteral("award"), QStringLiteral("sendAchievement"),
                                 std::move(request), diag, [](const HttpResponse &) { return true; });
    co_await std::move(call);
}

QCoro::Task<UpdateEmpRoleResponse> UserServiceImpl::updateEmpRole(Json request, SyncRunDiagnostics diag) {
    const QString op = QStringLiteral("updateEmpRole");
    auto call = callAction<UpdateEmpRoleResponse>(*_client, QStringLiteral("setadmin"), op, std::move(request), diag,
                                                  codedDecoder<UpdateEmpRoleResponse>(diag, tag(op, "decode")));
    co_return co_await std::move(call);
}

QCoro::Task<ReturnCodeResult> UserServiceImpl::addEmpToOrg(Json request, SyncRunDiagnostics diag) {
    const QString op = QStringLiteral("addEmpToOrg");
    auto call = callAction<ReturnCodeResult>(*_client, QStringLiteral("addemp2"), op, std::move(request), diag,
                                             codedDecoder<ReturnCodeResult>(diag, tag(op, "decode")));
    co_return co_await std::move(call);
}

QCoro::Task<int> UserServiceImpl::deleteEmpFromOrg(Json request, SyncRunDiagnostics diag) {
    const QString op = QStringLiteral("deleteEmpFromOrg");
    std::optional<QString> cause;
    try {
        auto call = callAction<RemoveEmployeeResponse>(*_client, QStringLiteral("delemp"), op, std::move(request), diag,
                                                       codedDecoder<RemoveEmployeeResponse>(diag, tag(op, "decode")));
        const RemoveEmployeeResponse answer = co_await std::move(call);
        co_return answer.errorCode == 0 ? 1 : 0;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        cause = action::errorText(std::current_exception());
    }
    throw GeneralError(*cause);
}

QCoro::Task<UploadPhotoResponse> UserServiceImpl::sendFile(QList<QPair<QString, std::optional<QString>>> fields,
                                                           std::optional<QString> filePath, SyncRunDiagnostics diag) {
    const size_t before = action::findingCount(diag);
    const QString prepare = QStringLiteral("UserService.sendFile.prepare");
    const QString http = QStringLiteral("UserService.sendFile.http");
    action::startStep(diag, prepare, QStringLiteral("Подготовка: Отправка файла"), QStringLiteral("prepare"));
    bool prepareOpen = true;
    try {
        MultipartForm form;
        form.filesFirst = true;
        MultipartForm::File part;
        part.name = QStringLiteral("file");
        part.contentType = QStringLiteral("text/plain");
        if (filePath) {
            QFile file(*filePath);
            if (!file.open(QIODevice::ReadOnly))
                throw NotFoundError(QStringLiteral("Cannot open the file to upload: ") +
                                    QFileInfo(*filePath).fileName());
            part.data = file.readAll();
            part.fileName = QFileInfo(*filePath).fileName();
        } else {
            part.fileName = QStringLiteral("empty.txt");
        }
        form.files.push_back(part);
        for (const auto &[name, value] : fields)
            if (value) form.fields.push_back({name, *value});
        PostOptions post;
        post.diagnostic = diag.report;
        post.diagnosticTag = http;
        post.options = withUserAgent();
        post.options.maxAnswerBytes = answerLimitFor(QStringLiteral("uploadFile"));
        if (diag.report) post.timingLogger = diag.timing;
        action::completeStep(diag, prepare);
        prepareOpen = false;
        if (diag.timing && !diag.report) {
            TimingStepOptions o;
            o.isNetwork = true;
            diag.timing->startStep(http, o);
        }
        HttpResponse response;
        try {
            auto sent = _client->post(QStringLiteral("uploadFile"), std::move(form), post);
            response = co_await std::move(sent);
        } catch (...) {
            if (diag.timing && !diag.report) diag.timing->completeStep(std::optional<QString>(http));
            throw;
        }
        if (diag.timing && !diag.report) diag.timing->completeStep(std::optional<QString>(http));
        co_return action::decodeResponse<UploadPhotoResponse>(response, jsonDecoder<UploadPhotoResponse>(), diag,
                                                              QStringLiteral("UserService.sendFile.decode"));
    } catch (...) {
        auto error = std::current_exception();
        if (prepareOpen) action::completeStep(diag, prepare);
        if (diag.report) action::recordUnlessRecorded(diag, before, error, prepare);
        else qDebug().noquote() << QStringLiteral("Error: ") + action::errorText(error);
        throw;
    }
}

DownloadedBody::~DownloadedBody() {
    if (!_path.isEmpty()) QFile::remove(_path);
}

QByteArray DownloadedBody::readAll() const {
    QFile file(_path);
    if (_path.isEmpty() || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void DownloadedBody::moveTo(const QString &target) {
    if (_path.isEmpty()) throw StateError(QStringLiteral("The downloaded file was moved already"));
    // rename(2) replaces the target in one step.
    if (std::rename(QFile::encodeName(_path).constData(), QFile::encodeName(target).constData()) != 0)
        throw PlatformError(QStringLiteral("Cannot move the downloaded file to %1: %2")
                                    .arg(target, QString::fromLocal8Bit(std::strerror(errno))));
    _path.clear();
}

QCoro::Task<std::optional<DownloadedFile>> UserServiceImpl::downloadFile(Json request, QString folder,
                                                                         SyncRunDiagnostics diag,
                                                                         std::optional<qint64> declaredBytes) {
    const size_t before = action::findingCount(diag);
    const QString prepare = QStringLiteral("UserService.downloadFile.prepare");
    const QString http = QStringLiteral("UserService.downloadFile.http");
    action::startStep(diag, prepare, QStringLiteral("Подготовка: Загрузка файла"), QStringLiteral("prepare"));
    bool prepareOpen = true;
    try {
        const QByteArray body = action::gzipJson(request);
        RequestOptions options = withUserAgent();
        options.headers.set(QStringLiteral("Content-Encoding"), QStringLiteral("gzip"));
        options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
        options.headers.set(QStringLiteral("Accept-Encoding"), QStringLiteral("gzip"));
        options.responseType = ResponseType::Bytes;
        // A photo (an avatar, a board cover) is far smaller than a message's file may be.
        const auto photo = request.find("foto_uid");
        const bool isPhoto = photo != request.end() && photo->is_string() && !photo->get<std::string>().empty();
        options.maxAnswerBytes = isPhoto ? AnswerLimit::kPhoto : AnswerLimit::kFile;
        // A file whose size its record declares is never taken past that size.
        if (declaredBytes && *declaredBytes > 0 && *declaredBytes < *options.maxAnswerBytes) {
            options.maxAnswerBytes = *declaredBytes;
            options.answerTooLarge =
                    QStringLiteral("The file is larger than its declared size of %1 bytes").arg(*declaredBytes);
        }
        options.validateStatus = [](int) { return true; };
        // The body goes to a file of its own beside where the caller will put it, never whole into
        // memory.
        if (folder.isEmpty() || !QDir().mkpath(folder))
            throw PlatformError(QStringLiteral("Cannot make the download folder ") + folder);
        options.bodyFile = QDir(folder).filePath(QLatin1String(kDownloadPartPrefix) +
                                                 QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                 QLatin1String(kDownloadPartSuffix));
        PostOptions post;
        post.diagnostic = diag.report;
        post.diagnosticTag = http;
        post.options = std::move(options);
        if (diag.report) post.timingLogger = diag.timing;
        action::completeStep(diag, prepare);
        prepareOpen = false;
        const bool ownStep = diag.timing && !diag.report;
        if (ownStep) {
            TimingStepOptions o;
            o.isNetwork = true;
            diag.timing->startStep(http, o);
        }
        HttpResponse response;
        try {
            auto sent = _client->post(QStringLiteral("downloadfile"), body, post);
            response = co_await std::move(sent);
        } catch (...) {
            if (ownStep) diag.timing->completeStep(std::optional<QString>(http));
            throw;
        }
        if (ownStep) diag.timing->completeStep(std::optional<QString>(http));
        auto answerBody = std::make_shared<DownloadedBody>(response.bodyFile, response.bodyFileBytes);
        if (response.statusCode == 519) {
            // No such file is an answer, not a failure: the request diagnostics' rejection of the
            // status is taken back, so that a user without a photo never makes a run "partial".
            if (diag.report) {
                auto &f = diag.report->findings;
                f.erase(std::remove_if(
                                f.begin() + qsizetype(std::min(before, f.size())), f.end(),
                                [&](const DiagnosticFinding &x) { return x.site == http && x.httpStatus == 519; }),
                        f.end());
            }
            co_return std::nullopt;
        }
        DownloadedFile file;
        file.statusCode = response.statusCode;
        file.headers = response.headers.fields();
        file.body = std::move(answerBody);
        co_return file;
    } catch (...) {
        auto error = std::current_exception();
        if (prepareOpen) action::completeStep(diag, prepare);
        action::recordUnlessRecorded(diag, before, error, prepare);
        throw;
    }
}

namespace {

// Owner changes: every failure, of transport or decoding, becomes a GeneralError with its cause.
template <class R>
QCoro::Task<R> wrappedAction(DioClient &client, QString actionName, Json request) {
    std::optional<QString> cause;
    try {
        const QByteArray body = action::gzipJson(request);
        PostOptions post;
        post.options = withUserAgent();
        post.options.maxAnswerBytes = UserServiceImpl::answerLimitFor(actionName);
        auto posting = client.post(actionName, body, post);
        HttpResponse response = co_await std::move(posting);
        co_return action::decodeJson<R>(response);
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        cause = action::errorText(std::current_exception());
    }
    throw GeneralError(*cause);
}

} // namespace

QCoro::Task<ChangeBoardOwnerResponse> UserServiceImpl::changeBoardOwner(Json request) {
    auto call =
            wrappedAction<ChangeBoardOwnerResponse>(*_client, QStringLiteral("changeboardowner"), std::move(request));
    co_return co_await std::move(call);
}

QCoro::Task<ReturnCodeResult> UserServiceImpl::changeProjectOwner(Json request) {
    auto call = wrappedAction<ReturnCodeResult>(*_client, QStringLiteral("changeprojectowner"), std::move(request));
    co_return co_await std::move(call);
}

QCoro::Task<ChangeUserPasswordResponse> UserServiceImpl::changePassword(Json request) {
    auto token = CancelToken::create();
    bool timedOut = false;
    auto limit = TimerSource::instance().singleShot(kChangePasswordLimitMs, [token, &timedOut] {
        timedOut = true;
        token->cancel(QStringLiteral("changepassword"));
    });
    std::exception_ptr failure;
    try {
        const QByteArray body = action::gzipJson(request);
        PostOptions post;
        post.options = withUserAgent();
        post.options.extras.insert(QString::fromLatin1(kExtraSkipRetry), true);
        post.options.cancelToken = token;
        post.options.maxAnswerBytes = answerLimitFor(QStringLiteral("changepassword"));
        auto sent = _client->post(QStringLiteral("changepassword"), body, post);
        HttpResponse response = co_await std::move(sent);
        limit->cancel();
        co_return action::decodeJson<ChangeUserPasswordResponse>(response);
    } catch (...) {
        failure = std::current_exception();
    }
    limit->cancel();
    if (timedOut) throw TimeoutError(QStringLiteral("changepassword"), kChangePasswordLimitMs);
    std::rethrow_exception(failure);
}

QCoro::Task<int> UserServiceImpl::deleteAccount(QString sessionId) {
    try {
        Json form = Json::object();
        form["uid_session"] = sessionId.toStdString();
        PostOptions post;
        post.options = withUserAgent();
        // A plain form: not compressed.
        post.options.headers.set(QStringLiteral("Content-Encoding"), QStringLiteral("identity"));
        post.options.headers.set(QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded"));
        // Only a 2xx answer means the server deleted the account: a refusal must keep it here.
        post.options.validateStatus = [](int status) { return status >= 200 && status < 300; };
        post.options.maxAnswerBytes = AnswerLimit::kSmallAction;
        const QString url = AppConfig::current().syncOrigin() + QStringLiteral("/velora/api/deleteaccount.ashx");
        auto sent = _client->post(url, std::move(form), post);
        co_await std::move(sent);
        co_return 1;
    } catch (const async::Abandoned &) {
        throw;
    } catch (...) {
        co_return 0;
    }
}

} // namespace vel
