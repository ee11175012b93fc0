#include "core/http_client/http_transport.h"

#include "core/async/async.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/config/transport_policy.h"
#include "core/http_client/cancel_scope.h"
#include "core/http_client/gzip.h"
#include "core/http_client/request_diagnostics.h"
#include "core/utils/clock/clock.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <cerrno>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <mutex>
#include <unistd.h>

namespace vel {

QString jsonValueText(const nlohmann::ordered_json &value) {
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    if (value.is_null()) return {};
    return QString::fromStdString(value.dump());
}

QByteArray formEncode(const nlohmann::ordered_json &map) {
    QByteArray out;
    if (!map.is_object()) return out;
    for (const auto &[key, value] : map.items()) {
        if (!out.isEmpty()) out += '&';
        out += QUrl::toPercentEncoding(QString::fromStdString(key));
        out += '=';
        out += QUrl::toPercentEncoding(jsonValueText(value));
    }
    return out;
}

EncodedBody encodeBody(const HttpRequest &request) {
    EncodedBody out;
    if (const auto *bytes = std::get_if<QByteArray>(&request.body)) {
        out.bytes = *bytes;
    } else if (const auto *map = std::get_if<nlohmann::ordered_json>(&request.body)) {
        const QString type = request.headers.value(QStringLiteral("Content-Type"));
        if (type.startsWith(QLatin1StringView("application/x-www-form-urlencoded"), Qt::CaseInsensitive)) {
            out.bytes = formEncode(*map);
        } else {
            out.bytes = QByteArray::fromStdString(map->dump());
            if (type.isEmpty()) out.contentType = "application/json; charset=utf-8";
        }
    } else if (const auto *form = std::get_if<MultipartForm>(&request.body)) {
        auto [bytes, type] = form->encode();
        out.bytes = std::move(bytes);
        out.contentType = std::move(type);
    }
    return out;
}

namespace {

// What Qt may hold of an answer before this side has taken it.
constexpr qint64 kReadBufferBytes = 1 << 20;
// The room a joined answer keeps past its end (the JSON reader's padding is 64 bytes).
constexpr qsizetype kAnswerSlackBytes = 64;
// A compressed piece up to this size is inflated on the loop (a fraction of a millisecond);
// a larger one, and everything that arrives while one is on a worker, is inflated on a worker.
constexpr qsizetype kInflateOnLoopBytes = 16 << 10;
// An answer body up to this size is labelled for the diagnostics on the loop; a larger one on a
// worker (walking the tens of megabytes of a large sync answer holds the loop for a frame).
constexpr qsizetype kShapeOnLoopBytes = 256 << 10;

// An answer of at least this many bytes (as they come: compressed, when they are) is read by the
// request's answer reader while it arrives; a smaller one is read once it is whole.
constexpr qint64 kReadAsItComesBytes = 64 << 10;
// While an answer is read as it arrives, a compressed piece is inflated this much at a time, each
// part handed on at once, so that the reading starts early and follows closely.
constexpr qsizetype kInflateSliceBytes = 64 << 10;
// How far the reading of an answer may fall behind its inflating: a worker that inflates waits
// while this much is handed on and not yet read (what waits is held beside the answer itself).
constexpr qsizetype kReadBacklogBytes = 8 << 20;

// The reading of an answer while it arrives: whoever takes or inflates a piece hands it over, in
// order; the request's reader reads the pieces on a worker of its own, one after the other. Once
// stopped, nothing more is read or kept, and the reader goes with the worker. What the reader
// made of the answer (or its failure) is taken once the worker has returned.
class AnswerReading {
public:
    // `labelled`: the answer is labelled for the diagnostics on the same worker, as it is read.
    AnswerReading(std::shared_ptr<AnswerReader> reader, bool labelled) : _reader(std::move(reader)) {
        if (labelled) _scanner.emplace();
    }
    AnswerReading(const AnswerReading &) = delete;
    AnswerReading &operator=(const AnswerReading &) = delete;

    // The next piece. `mayWait`: the caller is a worker, and waits while the reading is far behind.
    void hand(QByteArray piece, bool mayWait) {
        if (piece.isEmpty()) return;
        std::unique_lock held(_lock);
        if (mayWait)
            _changed.wait(held,
                          [this] { return _waitingBytes < kReadBacklogBytes || _stopped || (_failed && !_scanner); });
        if (_stopped || (_failed && !_scanner)) return; // nothing more is read
        _waitingBytes += piece.size();
        _pieces.push_back(std::move(piece));
        held.unlock();
        _changed.notify_all();
    }
    // Every piece was handed over.
    void end() {
        {
            std::lock_guard held(_lock);
            _ended = true;
        }
        _changed.notify_all();
    }
    void stop() {
        {
            std::lock_guard held(_lock);
            _stopped = true;
        }
        _changed.notify_all();
    }

    // On the reading's worker: reads the pieces as they come until the answer ends or the
    // reading is stopped.
    void run() {
        for (;;) {
            QByteArray piece;
            {
                std::unique_lock held(_lock);
                _changed.wait(held, [this] { return !_pieces.empty() || _ended || _stopped; });
                if (_stopped || _pieces.empty()) break;
                piece = std::move(_pieces.front());
                _pieces.pop_front();
                _waitingBytes -= piece.size();
            }
            _changed.notify_all();
            if (_scanner) _scanner->feed(piece.constData(), std::size_t(piece.size()));
            if (!_failure) {
                try {
                    _reader->feed(piece.constData(), std::size_t(piece.size()));
                } catch (...) {
                    _failure = std::current_exception();
                    {
                        std::lock_guard held(_lock);
                        _failed = true;
                    }
                    _changed.notify_all();
                }
            }
            giveBack(std::move(piece));
        }
        std::deque<QByteArray> left;
        std::vector<QByteArray> spare;
        bool stopped = false;
        {
            std::lock_guard held(_lock);
            stopped = _stopped;
            left = std::exchange(_pieces, {});
            spare = std::exchange(_spare, {});
        }
        for (QByteArray &piece : left) async::freeGently(piece);
        spare.clear();
        if (stopped) {
            _reader.reset();
            _failure = nullptr;
            return;
        }
        if (!_failure) {
            try {
                _reader->finish();
            } catch (...) {
                _failure = std::current_exception();
            }
        }
    }

    // A buffer for the next piece: one the worker has read, its room kept, or a new one.
    QByteArray buffer() {
        std::lock_guard held(_lock);
        if (_spare.empty()) return {};
        QByteArray b = std::move(_spare.back());
        _spare.pop_back();
        return b;
    }

    // After run() has thrown: nothing of what it made is taken.
    void giveUp() {
        _reader.reset();
        _failure = nullptr;
        _scanner.reset();
    }

    // What the reading made of the answer, once its worker has returned (see run).
    std::shared_ptr<AnswerReader> takeReader() { return std::move(_reader); }
    std::exception_ptr failure() const { return _failure; }
    // The label of every byte handed over, when the answer is labelled.
    const std::optional<AnswerShapeScanner> &scanner() const { return _scanner; }

private:
    // A piece read: kept for the next one when it is of a piece's usual size (the pieces inflated
    // for the reading would otherwise each take fresh pages, on the thread that inflates).
    void giveBack(QByteArray piece) {
        if (piece.isDetached() && piece.capacity() <= kSpareBytes) {
            piece.resize(0);
            std::lock_guard held(_lock);
            if (_spare.size() < kSpares) {
                _spare.push_back(std::move(piece));
                return;
            }
        }
        async::freeGently(piece);
    }
    static constexpr qsizetype kSpareBytes = 4 << 20;
    static constexpr std::size_t kSpares = 8;

    std::shared_ptr<AnswerReader> _reader;
    std::optional<AnswerShapeScanner> _scanner; // the worker's alone while it runs
    std::vector<QByteArray> _spare;
    std::exception_ptr _failure; // the worker's alone while it runs
    std::mutex _lock;
    std::condition_variable _changed;
    std::deque<QByteArray> _pieces;
    qsizetype _waitingBytes = 0;
    bool _ended = false;
    bool _stopped = false;
    bool _failed = false;
};

// The inflating of a compressed answer. While a piece of it is on a worker, only that worker
// touches it; the flight and the worker share it, so whichever lets go last frees it. What it
// inflates of an answer that is held is labelled for the diagnostics as it comes, and handed to
// the answer's reading once one runs.
struct Inflation {
    explicit Inflation(InflateLimits limits) : inflater(limits) {}
    GzipInflater inflater;
    std::optional<AnswerShapeScanner> scanner;
    std::shared_ptr<AnswerReading> reading;
    qsizetype scanned = 0; // output bytes labelled
    qsizetype handed = 0;  // output bytes handed to the reading
};

// Labels and hands on what the inflater put out since the last time.
void passOn(Inflation &work, bool onWorker) {
    const QByteArray &out = work.inflater.output();
    if (work.scanner && out.size() > work.scanned) {
        work.scanner->feed(out.constData() + work.scanned, std::size_t(out.size() - work.scanned));
        work.scanned = out.size();
    }
    if (work.reading && out.size() > work.handed) {
        // A copy: the answer itself grows on in the inflater's buffer, which moves as it grows.
        QByteArray piece = work.reading->buffer();
        piece.append(out.constData() + work.handed, out.size() - work.handed);
        work.reading->hand(std::move(piece), onWorker);
        work.handed = out.size();
    }
}

// What a worker made of one compressed piece.
struct Inflated {
    std::optional<QString> failure; // the stream broke or went past its limits
    bool pastLimit = false;         // the failure is the limits'
    QByteArray taken;               // the output, when it is written on to a file
};

Inflated inflatePiece(Inflation &work, const QByteArray &piece, bool takeOutput, bool onWorker) {
    Inflated out;
    try {
        if (takeOutput || (!work.reading && !work.scanner)) {
            if (!work.inflater.feed(piece)) out.failure = QStringLiteral("The answer is not a valid gzip stream");
            else if (takeOutput) out.taken = work.inflater.take();
            return out;
        }
        // While it is read as it comes, a piece is inflated a slice at a time.
        const qsizetype slice = work.reading ? kInflateSliceBytes : piece.size();
        for (qsizetype at = 0; at < piece.size(); at += slice) {
            if (!work.inflater.feed(piece.constData() + at, std::min(slice, piece.size() - at))) {
                out.failure = QStringLiteral("The answer is not a valid gzip stream");
                return out;
            }
            passOn(work, onWorker);
        }
    } catch (const InflateLimitError &e) {
        out.failure = e.message();
        out.pastLimit = true;
    }
    return out;
}

// The handle the body file's pieces are written through on a worker: a handle of its own, so that
// the file may be closed and removed on the loop while a piece is still being written; whichever
// lets go of it last closes it.
struct SinkHandle {
    explicit SinkHandle(int fd) : fd(fd) {}
    SinkHandle(const SinkHandle &) = delete;
    SinkHandle &operator=(const SinkHandle &) = delete;
    ~SinkHandle() { ::close(fd); }
    const int fd;
};

// What a worker wrote of a run of pieces: the bytes, and the error that stopped it (0: none).
struct Written {
    qint64 bytes = 0;
    int error = 0;
};

Written writePieces(const SinkHandle &handle, const QList<QByteArray> &pieces) {
    Written out;
    for (const QByteArray &piece : pieces) {
        const char *at = piece.constData();
        qsizetype left = piece.size();
        while (left > 0) {
            const ssize_t n = ::write(handle.fd, at, size_t(left));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                out.error = n < 0 ? errno : EIO;
                return out;
            }
            at += n;
            left -= n;
            out.bytes += n;
        }
    }
    return out;
}

// One request in flight: which phase it is in, whether any of it has left, why it was aborted
// when this side aborted it, and the answer's body as it arrives (inflated on the way when the
// server compressed it), held or written on to the request's body file.
struct Flight : std::enable_shared_from_this<Flight> {
    enum class Phase { Connecting, Sending, Receiving };
    QPointer<QNetworkReply> reply;
    Phase phase = Phase::Connecting;
    bool left = false;
    bool uploaded = false;
    std::optional<HttpErrorKind> abortReason;
    std::optional<QString> abortMessage;
    std::shared_ptr<TimerHandle> timer;
    std::shared_ptr<TimerHandle> deadline;
    qint64 armedMs = 0;

    bool keepCompressed = false;
    InflateLimits limits;
    QString tooLargeText;    // the request's own text for an answer past its limit
    qint64 progressMark = 0; // the answer bytes at the receive limit's last restart
    bool decided = false;    // whether the body is inflated on the way, decided on its first bytes
    QByteArray pending;      // the first bytes, until there are enough to decide
    std::shared_ptr<Inflation> inflation;
    bool inflating = false;             // a piece is on a worker
    QByteArray queued;                  // compressed bytes that arrived while a piece was on a worker
    bool paused = false;                // bytes left in the reply while the worker is behind
    std::coroutine_handle<> idleWaiter; // the sending work, waiting for the last piece
    CancelScope::Captured idleScope;    // the cancellation scope it waits in
    // The answer's pieces as they came (inflated), joined once it is whole: a buffer that grows
    // to hundreds of megabytes on the loop is copied whole at every doubling.
    QList<QByteArray> pieces;
    qint64 held = 0;
    qint64 rawBytes = 0;
    qint64 taken = 0; // answer bytes held or written, before any inflating

    // The reading of a large answer while it arrives (HttpRequest::answerReader), decided once.
    std::function<std::shared_ptr<AnswerReader>()> makeReader;
    bool labelled = false; // the answer is labelled for the request's diagnostics
    bool readingDecided = false;
    std::shared_ptr<AnswerReading> reading;
    bool readingOn = false;     // its worker has not returned
    bool readingEnding = false; // it was handed the answer's last piece

    // The body file, while it is written. Its pieces are written on a worker, one run at a time and
    // in order: a write waits whenever the system is behind with its dirty pages (a megabyte took
    // up to 7 ms on a busy machine, and takes far longer on a slow disk).
    std::unique_ptr<QFile> sink;
    std::shared_ptr<SinkHandle> sinkHandle;
    QList<QByteArray> toWrite; // pieces that arrived while a run was on a worker
    qint64 toWriteBytes = 0;
    bool writing = false; // a run of pieces is on a worker
    qint64 written = 0;
    std::optional<QString> sinkError;

    ~Flight() { dropSink(); }

    // Removes the body file: an answer that did not arrive whole leaves nothing behind.
    void dropSink() {
        if (!sink) return;
        sinkHandle.reset();
        toWrite.clear();
        toWriteBytes = 0;
        sink->close();
        sink->remove();
        sink.reset();
    }
    // The bytes go to the body file, or are held (and read, when the answer is read as it comes).
    void put(const QByteArray &bytes) {
        if (!sink) {
            if (!bytes.isEmpty()) {
                pieces.append(bytes);
                held += bytes.size();
                if (reading && !inflation) reading->hand(bytes, false);
            }
            return;
        }
        if (bytes.isEmpty() || sinkError) return;
        toWrite.append(bytes);
        toWriteBytes += bytes.size();
        writeQueued();
    }
    void writeQueued() {
        if (writing || !sinkHandle || toWrite.isEmpty()) return;
        writing = true;
        toWriteBytes = 0;
        async::detach(writeOnWorker(weak_from_this(), sinkHandle, std::exchange(toWrite, QList<QByteArray>())),
                      QStringLiteral("Writing an answer to its file"));
    }
    static QCoro::Task<> writeOnWorker(std::weak_ptr<Flight> weak, std::shared_ptr<SinkHandle> handle,
                                       QList<QByteArray> pieces) {
        auto job = async::onWorkerThread(
                [handle = std::move(handle), pieces = std::move(pieces)]() { return writePieces(*handle, pieces); });
        const Written done = co_await std::move(job);
        if (auto self = weak.lock()) self->wroteOnWorker(done);
    }
    void wroteOnWorker(Written done) {
        writing = false;
        if (!sink) return; // the download ended meanwhile
        written += done.bytes;
        if (done.error && !sinkError) {
            sinkError = QStringLiteral("Cannot write the answer to %1: %2")
                                .arg(sink->fileName(), qt_error_string(done.error));
            fail(HttpErrorKind::Unknown, *sinkError);
        }
        if (sinkError) {
            toWrite.clear();
            toWriteBytes = 0;
        }
        resumeReading();
        writeQueued();
        wakeIfSettled();
    }
    // The body file complete on disk (flushed and synced), closed; false when that failed. The
    // sync waits until every page of the file is written: hundreds of milliseconds for a large
    // download, so it runs on a worker, on a handle of its own.
    QCoro::Task<bool> finishSink() {
        if (!sink) co_return true;
        sinkHandle.reset(); // every piece is written by now
        const QString name = sink->fileName();
        const bool flushed = sink->flush();
        const int handle = flushed ? ::dup(sink->handle()) : -1;
        QString reason = !flushed ? sink->errorString() : handle < 0 ? qt_error_string(errno) : QString();
        if (handle >= 0) {
            auto syncing = async::onWorkerThread([handle] {
                const int failure = ::fsync(handle) == 0 ? 0 : errno;
                ::close(handle);
                return failure;
            });
            if (const int failure = co_await std::move(syncing)) reason = qt_error_string(failure);
        }
        if (!reason.isEmpty()) {
            sinkError = QStringLiteral("Cannot write the answer to %1: %2").arg(name, reason);
            co_return false;
        }
        sink->close();
        co_return true;
    }
    // The body file stays where it is: the answer is the caller's now.
    void keepSink() { sink.reset(); }

    void arm(qint64 ms, HttpErrorKind kind) {
        if (timer) timer->cancel();
        timer.reset();
        armedMs = ms;
        if (ms <= 0) return;
        std::weak_ptr<Flight> weak = shared_from_this();
        timer = TimerSource::instance().singleShot(ms, [weak, kind]() {
            if (auto self = weak.lock()) self->abort(kind);
        });
    }
    // The whole request, answer included, ends within `ms` however the pieces trickle in.
    void armDeadline(qint64 ms) {
        if (ms <= 0) return;
        std::weak_ptr<Flight> weak = shared_from_this();
        deadline = TimerSource::instance().singleShot(ms, [weak, ms]() {
            auto self = weak.lock();
            if (!self) return;
            const HttpErrorKind kind = self->phase == Phase::Connecting ? HttpErrorKind::ConnectionTimeout
                    : self->phase == Phase::Sending                     ? HttpErrorKind::SendTimeout
                                                                        : HttpErrorKind::ReceiveTimeout;
            self->abort(kind, QStringLiteral("The request did not complete within %1 ms").arg(ms));
        });
    }
    void abort(HttpErrorKind kind) {
        if (abortReason || !reply || reply->isFinished()) return;
        abortReason = kind;
        abortMessage.reset();
        reply->abort();
    }
    void abort(HttpErrorKind kind, const QString &message) {
        if (abortReason || !reply || reply->isFinished()) return;
        abortReason = kind;
        abortMessage = message;
        reply->abort();
    }
    // A failure found in the answer's bytes, also in the last ones (after the reply finished).
    void fail(HttpErrorKind kind, const QString &message) {
        if (abortReason) return;
        abortReason = kind;
        abortMessage = message;
        if (reply && !reply->isFinished()) reply->abort();
    }
    void disarm() {
        if (timer) timer->cancel();
        timer.reset();
        if (deadline) deadline->cancel();
        deadline.reset();
    }

    QString tooLarge() const {
        if (!tooLargeText.isEmpty()) return tooLargeText;
        return QStringLiteral("The answer is larger than its limit of %1 bytes").arg(limits.maxBytes);
    }
    // An answer that announces more bytes than its limit allows is refused before it is read.
    void checkAnnounced() {
        if (abortReason || !reply) return;
        bool ok = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && length > limits.maxBytes) fail(HttpErrorKind::BadResponse, tooLarge());
    }

    // A held answer with a status from 200 to 299 is read while it arrives once it is large enough.
    void decideReading() {
        if (readingDecided || rawBytes < kReadAsItComesBytes) return;
        readingDecided = true;
        if (!makeReader || sink || keepCompressed || !reply) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status > 299) return;
        std::shared_ptr<AnswerReader> reader = makeReader();
        if (!reader) return;
        reading = std::make_shared<AnswerReading>(std::move(reader), labelled);
        readingOn = true;
        async::detach(readOnWorker(weak_from_this(), reading), QStringLiteral("Reading an answer as it arrives"));
        // What came before (an answer inflated on the way gets its reading with its next piece).
        if (!inflation)
            for (const QByteArray &piece : pieces) reading->hand(piece, false);
    }
    static QCoro::Task<> readOnWorker(std::weak_ptr<Flight> weak, std::shared_ptr<AnswerReading> reading) {
        // Only the worker holds the reading here: one that is stopped goes with the worker.
        std::weak_ptr<AnswerReading> watched = reading;
        auto job = async::onWorkerThread([reading = std::move(reading)] { reading->run(); });
        try {
            co_await std::move(job);
        } catch (const async::Abandoned &) {
            throw;
        } catch (...) {
            // A reading that could not go on (out of memory) leaves no reader and no label: the
            // answer is then read and labelled whole, as one that came without a reading, and the
            // request still ends.
            if (auto left = watched.lock()) left->giveUp();
        }
        if (auto self = weak.lock()) self->readOnWorkerEnded();
    }
    void readOnWorkerEnded() {
        readingOn = false;
        wakeIfSettled();
    }
    // The reading ends with nothing taken from it; the reader goes on a worker.
    void dropReading() {
        if (!reading) return;
        reading->stop();
        async::releaseOnWorker(std::move(reading));
    }

    // Takes the next piece of the answer (`last`: nothing follows it).
    void absorb(QByteArray chunk, bool last) {
        if (abortReason) return;
        rawBytes += chunk.size();
        if (!decided) {
            pending += chunk;
            if (pending.size() < 2 && !last) return;
            decided = true;
            const bool announced = reply && reply->rawHeader("Content-Encoding").contains("gzip");
            if (!keepCompressed && announced && looksGzipped(pending)) {
                inflation = std::make_shared<Inflation>(limits);
                if (labelled && !sink) inflation->scanner.emplace();
            }
            chunk = std::move(pending);
            pending.clear();
        }
        decideReading();
        if (!inflation) {
            if (taken + chunk.size() > limits.maxBytes) {
                fail(HttpErrorKind::BadResponse, tooLarge());
                return;
            }
            taken += chunk.size();
            put(chunk);
            return;
        }
        if (queued.isEmpty()) queued = std::move(chunk);
        else queued += chunk;
        inflateQueued();
    }

    // Whether the answer is still being inflated (a piece on a worker, or waiting for one).
    bool inflatingOn() const { return inflating || (!queued.isEmpty() && !abortReason); }
    // Whether any of the answer is still on a worker: being inflated, written to its file, or read
    // after its last piece.
    bool busy() const { return inflatingOn() || writing || (readingEnding && readingOn); }
    // The sending work goes on once nothing of the answer is on a worker.
    void wakeIfSettled() {
        if (busy()) return;
        if (auto waiter = std::exchange(idleWaiter, nullptr)) std::exchange(idleScope, {}).resume(waiter);
    }
    // What Qt held back while a worker was behind comes next.
    void resumeReading() {
        if (!paused || !reply || abortReason || holdsBack()) return;
        paused = false;
        if (reply->bytesAvailable() > 0) absorb(reply->readAll(), false);
    }

    // Inflates what has arrived: a small piece at once, a larger one on a worker; one piece at a
    // time, in order.
    void inflateQueued() {
        if (inflating || !inflation) return;
        // What follows the end of a compressed stream is ignored, but never read without end.
        // (No worker holds the inflater here.)
        if (inflation->inflater.finished() && rawBytes > limits.maxBytes) {
            queued.clear();
            fail(HttpErrorKind::BadResponse, tooLarge());
            return;
        }
        if (abortReason) {
            queued.clear();
            return;
        }
        if (queued.isEmpty()) return;
        // (Handed over here, where no worker holds the inflation.) The reading labels the answer
        // from its first byte on, on its own worker.
        if (reading && !inflation->reading) {
            inflation->reading = reading;
            inflation->scanner.reset();
        }
        const QByteArray piece = std::exchange(queued, QByteArray());
        // An answer that is held grows in the inflater's own buffer, whole when the stream ends
        // (nothing to join on its way to the reader); one written to its file goes on piece by piece.
        const bool takeOutput = sink != nullptr;
        if (piece.size() <= kInflateOnLoopBytes) {
            took(inflatePiece(*inflation, piece, takeOutput, false));
            return;
        }
        inflating = true;
        async::detach(inflateOnWorker(weak_from_this(), inflation, piece, takeOutput),
                      QStringLiteral("Inflating an answer"));
    }

    static QCoro::Task<> inflateOnWorker(std::weak_ptr<Flight> weak, std::shared_ptr<Inflation> work, QByteArray piece,
                                         bool takeOutput) {
        auto job = async::onWorkerThread([work = std::move(work), piece = std::move(piece), takeOutput]() {
            return inflatePiece(*work, piece, takeOutput, true);
        });
        Inflated done = co_await std::move(job);
        // A flight that went meanwhile leaves the inflation to the worker, which let go of it last.
        if (auto self = weak.lock()) self->inflatedOnWorker(std::move(done));
    }

    void inflatedOnWorker(Inflated done) {
        inflating = false;
        took(std::move(done));
        resumeReading();
        inflateQueued();
        wakeIfSettled();
    }

    void took(Inflated done) {
        if (done.failure)
            fail(HttpErrorKind::BadResponse, done.pastLimit && !tooLargeText.isEmpty() ? tooLargeText : *done.failure);
        else put(done.taken);
    }

    // Whether a piece that arrives now waits in the reply: a worker is a whole buffer behind.
    bool holdsBack() const {
        return (inflating && queued.size() >= kReadBufferBytes) || (writing && toWriteBytes >= kReadBufferBytes);
    }
};

// Resumes the sending work once the answer is inflated and written up to its last piece.
struct AnswerSettled {
    Flight *flight;
    bool await_ready() const { return !flight->busy(); }
    void await_suspend(std::coroutine_handle<> h) const {
        flight->idleWaiter = h;
        flight->idleScope = CancelScope::capture();
    }
    void await_resume() const {}
};

// Resumes the sending coroutine from the event loop once the reply has finished, never from
// inside the reply's own call (an abort() emits "finished" before it returns).
struct ReplyFinished {
    QNetworkReply *reply;
    bool await_ready() const { return reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> h) {
        // The sending work goes on in the cancellation scope it was in.
        QObject::connect(
                reply, &QNetworkReply::finished, reply, [h, scope = CancelScope::capture()]() { scope.resume(h); },
                static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    void await_resume() const {}
};

HttpErrorKind kindOf(QNetworkReply::NetworkError error, bool left) {
    switch (error) {
    case QNetworkReply::TimeoutError: return left ? HttpErrorKind::ReceiveTimeout : HttpErrorKind::ConnectionTimeout;
    case QNetworkReply::OperationCanceledError: return HttpErrorKind::Cancel;
    case QNetworkReply::SslHandshakeFailedError: return HttpErrorKind::BadCertificate;
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError: return HttpErrorKind::Unknown;
    default: break;
    }
    if (error >= QNetworkReply::ConnectionRefusedError && error < QNetworkReply::ContentAccessDenied)
        return HttpErrorKind::ConnectionError; // network layer and proxy failures
    return HttpErrorKind::Unknown;
}

QString timeoutMessage(HttpErrorKind kind, qint64 ms) {
    switch (kind) {
    case HttpErrorKind::ConnectionTimeout:
        return QStringLiteral("The connection was not established within %1 ms").arg(ms);
    case HttpErrorKind::SendTimeout: return QStringLiteral("The request was not sent within %1 ms").arg(ms);
    case HttpErrorKind::ReceiveTimeout: return QStringLiteral("No answer data arrived within %1 ms").arg(ms);
    default: return {};
    }
}

} // namespace

std::shared_ptr<HttpTransport> HttpTransport::create() { return std::shared_ptr<HttpTransport>(new HttpTransport()); }

HttpTransport::HttpTransport() : _nam(std::make_unique<QNetworkAccessManager>()) { _nam->setCookieJar(nullptr); }

HttpTransport::~HttpTransport() {
    // The last owner may let go inside a reply's own signal (the awaiting coroutine resumes from
    // "finished"), so the manager and its replies go on the next turn of the loop.
    if (_nam) _nam.release()->deleteLater();
}

QCoro::Task<HttpResponse> HttpTransport::send(std::shared_ptr<HttpRequest> request) {
    auto keepAlive = shared_from_this();
    if (request->cancelToken && request->cancelToken->isCancelled()) throw cancellationError(request, false);

    const QUrl url(request->url);
    if (!url.isValid() || (url.scheme() != QLatin1StringView("http") && url.scheme() != QLatin1StringView("https")))
        throw HttpRequestError(HttpErrorKind::Unknown, QStringLiteral("Invalid request URL: ") + request->url, request,
                               std::nullopt, false);
    // Before any connection: a request to a host elsewhere over plain http would carry its body
    // (a login, a password, a session id) in the clear. Not a transport fault, so never retried.
    if (!isTransportAllowed(url))
        throw HttpRequestError(HttpErrorKind::BadCertificate, refusedTransportMessage(url), request, std::nullopt,
                               false);

    QNetworkRequest qreq(url);
    qreq.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    qreq.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // A redirect is an answer like any other: following it would send the body (a password, a
    // session id) to whatever host the answer names, or turn the request into another one.
    qreq.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const EncodedBody body = encodeBody(*request);
    for (const auto &[name, value] : request->headers.fields()) {
        if (!body.contentType.isEmpty() && name.compare(QLatin1StringView("Content-Type"), Qt::CaseInsensitive) == 0)
            continue;
        // Only a body that is gzip is announced as gzip (maps and forms go out as they are).
        if (name.compare(QLatin1StringView("Content-Encoding"), Qt::CaseInsensitive) == 0 &&
            value.contains(QLatin1StringView("gzip"), Qt::CaseInsensitive) && !looksGzipped(body.bytes))
            continue;
        qreq.setRawHeader(name.toUtf8(), value.toUtf8());
    }
    if (!body.contentType.isEmpty()) qreq.setRawHeader("Content-Type", body.contentType);
    // Naming the encoding ourselves keeps Qt from inflating the answer without limits: it is
    // inflated below as it arrives, within the request's limits (or left to the caller).
    const bool keepCompressed = request->extras.value(QString::fromLatin1(kExtraKeepCompressed)).toBool();
    if (!qreq.hasRawHeader("Accept-Encoding")) qreq.setRawHeader("Accept-Encoding", "gzip");

    auto flight = std::make_shared<Flight>();
    flight->keepCompressed = keepCompressed;
    flight->limits = request->inflateLimits;
    flight->tooLargeText = request->answerTooLarge;
    flight->makeReader = request->answerReader;
    flight->labelled = request->diagnostic && request->responseType != ResponseType::Bytes;
    if (!request->bodyFile.isEmpty()) {
        flight->sink = std::make_unique<QFile>(request->bodyFile);
        // Made here, so that a file that cannot be made fails the request before it is sent. Nothing
        // is written through this handle: the pieces go through one of its own, on a worker.
        if (!flight->sink->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            const QString why = flight->sink->errorString();
            flight->sink.reset();
            throw PlatformError(QStringLiteral("Cannot write the answer to %1: %2").arg(request->bodyFile, why));
        }
        const int handle = ::dup(flight->sink->handle());
        if (handle < 0) {
            const QString why = qt_error_string(errno);
            flight->dropSink();
            throw PlatformError(QStringLiteral("Cannot write the answer to %1: %2").arg(request->bodyFile, why));
        }
        flight->sinkHandle = std::make_shared<SinkHandle>(handle);
    }
    // Whatever way this ends short of an answer (a failure, or the awaiting work dropped), the
    // body file goes with it, and a piece still on a worker finds no one waiting for it.
    // What was held of an answer that is not taken (hundreds of megabytes of one cut off at its
    // limit) is let go on a worker: unmapping it would hold the loop.
    struct SinkGuard {
        std::shared_ptr<Flight> flight;
        ~SinkGuard() {
            flight->idleWaiter = nullptr;
            flight->dropSink();
            flight->dropReading();
            if (flight->held >= qint64(async::kGentleFreeFrom))
                async::releaseOnWorker(std::exchange(flight->pieces, QList<QByteArray>()));
            if (flight->inflation) async::releaseOnWorker(std::move(flight->inflation));
        }
    } sinkGuard{flight};
    QNetworkReply *reply = _nam->sendCustomRequest(qreq, request->method.toUtf8(), body.bytes);
    flight->reply = reply;
    // Qt's network thread reads on without bound while this thread is busy; a bounded buffer
    // keeps the socket from being drained past what the limits will ever take. The reply starts
    // its work on the next turn of the loop and a size set before then never reaches the network
    // thread, so it is set again once the work has started.
    reply->setReadBufferSize(kReadBufferBytes);
    QMetaObject::invokeMethod(
            reply, [reply]() { reply->setReadBufferSize(kReadBufferBytes); }, Qt::QueuedConnection);
    const bool hasBody = !body.bytes.isEmpty();
    const qint64 sendMs = request->sendTimeoutMs;
    const qint64 receiveMs = request->receiveTimeoutMs;

    // Qt reports "requestSent" once the head is out, while a large body may still be going; the
    // send limit covers the body, the receive limit starts when all of it is out (or an answer
    // arrives) and restarts with every piece of the answer.
    auto toReceiving = [flight, receiveMs]() {
        flight->left = true;
        flight->phase = Flight::Phase::Receiving;
        flight->arm(receiveMs, HttpErrorKind::ReceiveTimeout);
    };
    auto toSending = [flight, sendMs]() {
        flight->left = true;
        if (flight->phase != Flight::Phase::Connecting) return;
        flight->phase = Flight::Phase::Sending;
        flight->arm(sendMs, HttpErrorKind::SendTimeout);
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                     [flight, toReceiving, toSending](qint64 sent, qint64 total) {
                         if (sent <= 0 || flight->phase == Flight::Phase::Receiving) return;
                         if (total > 0 && sent >= total) {
                             flight->uploaded = true;
                             toReceiving();
                         } else {
                             toSending();
                         }
                     });
    QObject::connect(reply, &QNetworkReply::requestSent, reply, [flight, hasBody, toReceiving, toSending]() {
        if (flight->phase == Flight::Phase::Receiving) return;
        if (!hasBody || flight->uploaded) toReceiving();
        else toSending();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [flight, toReceiving]() {
        toReceiving();
        flight->checkAnnounced();
    });
    // The receive limit restarts with real progress only: a byte now and then is a stall.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [flight, toReceiving](qint64 received, qint64) {
        if (received <= 0) return;
        if (flight->phase != Flight::Phase::Receiving) {
            flight->progressMark = received;
            toReceiving();
        } else if (received - flight->progressMark >= kAnswerProgressBytes) {
            flight->progressMark = received;
            toReceiving();
        }
    });
    QObject::connect(reply, &QIODevice::readyRead, reply, [flight]() {
        if (!flight->reply) return;
        // Qt's bounded buffer holds the rest until the worker has caught up.
        if (flight->holdsBack()) {
            flight->paused = true;
            return;
        }
        flight->absorb(flight->reply->readAll(), false);
    });
    QMetaObject::Connection cancelConnection;
    if (request->cancelToken) {
        cancelConnection = QObject::connect(request->cancelToken.get(), &CancelToken::cancelled, reply,
                                            [flight]() { flight->abort(HttpErrorKind::Cancel); });
    }
    flight->arm(request->connectTimeoutMs, HttpErrorKind::ConnectionTimeout);
    // Each limit restarts with progress; together they bound the whole request.
    if (request->connectTimeoutMs > 0 && request->sendTimeoutMs > 0 && request->receiveTimeoutMs > 0)
        flight->armDeadline(request->connectTimeoutMs + request->sendTimeoutMs + request->receiveTimeoutMs);

    if (!reply->isFinished()) {
        ReplyFinished finished{reply};
        co_await finished;
    }

    flight->disarm();
    QObject::disconnect(cancelConnection);
    reply->deleteLater();

    if (flight->sinkError) throw PlatformError(*flight->sinkError);
    if (flight->abortReason) {
        if (*flight->abortReason == HttpErrorKind::Cancel) throw cancellationError(request, flight->left);
        const bool left = flight->left || *flight->abortReason != HttpErrorKind::ConnectionTimeout;
        QString message = flight->abortMessage.value_or(timeoutMessage(*flight->abortReason, flight->armedMs));
        if (!flight->abortMessage && *flight->abortReason == HttpErrorKind::ReceiveTimeout && flight->rawBytes > 0)
            message = QStringLiteral("The answer stalled: fewer than %1 bytes arrived within %2 ms")
                              .arg(kAnswerProgressBytes)
                              .arg(flight->armedMs);
        throw HttpRequestError(*flight->abortReason, message, request, std::nullopt, left);
    }

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    const bool answered = statusAttr.isValid();
    const bool transportFailed = error != QNetworkReply::NoError &&
            (!answered || error < QNetworkReply::ContentAccessDenied || error == QNetworkReply::ProtocolFailure ||
             error == QNetworkReply::ProtocolUnknownError);
    if (transportFailed) {
        const bool left = flight->left || answered;
        throw HttpRequestError(kindOf(error, left), reply->errorString(), request, std::nullopt, left);
    }

    HttpResponse response;
    response.request = request;
    response.statusCode = statusAttr.toInt();
    response.statusMessage = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    for (const auto &[name, value] : reply->rawHeaderPairs())
        response.headers.set(QString::fromUtf8(name), QString::fromUtf8(value));
    flight->absorb(reply->readAll(), true);
    // What is still on a worker is inflated and written before the answer is looked at.
    if (flight->busy()) {
        AnswerSettled settled{flight.get()};
        co_await settled;
    }
    if (flight->sinkError) throw PlatformError(*flight->sinkError);
    if (flight->abortReason) // the rest of the answer broke the limits or the stream
        throw HttpRequestError(*flight->abortReason, flight->abortMessage.value_or(QString()), request, std::nullopt,
                               true);
    // A connection that closed before the promised length arrived is a failure, not an answer.
    const QString length = response.header(QStringLiteral("Content-Length"));
    bool lengthOk = false;
    const qint64 promised = length.toLongLong(&lengthOk);
    if (lengthOk && request->method.compare(QLatin1StringView("HEAD"), Qt::CaseInsensitive) != 0 &&
        response.statusCode != 204 && response.statusCode != 304 && flight->rawBytes < promised) {
        throw HttpRequestError(
                HttpErrorKind::ConnectionError,
                QStringLiteral("The connection closed after %1 of %2 answer bytes").arg(flight->rawBytes).arg(promised),
                request, std::nullopt, true);
    }
    if (flight->inflation) {
        GzipInflater &inflater = flight->inflation->inflater;
        if (!inflater.finished())
            throw HttpRequestError(HttpErrorKind::BadResponse,
                                   QStringLiteral("The answer ends before its gzip stream does"), request, std::nullopt,
                                   true);
        if (!flight->sink) flight->put(inflater.take());
    }
    // The label worked out while the answer was inflated (it stands for every byte of it).
    std::optional<HttpAnswerShape> scannedShape;
    qint64 scannedBytes = -1;
    if (flight->inflation && flight->inflation->scanner) {
        scannedShape = flight->inflation->scanner->shape(request->responseType);
        scannedBytes = flight->inflation->scanner->fed();
    }
    if (flight->reading) flight->reading->end();
    if (!flight->sink) {
        QList<QByteArray> pieces = std::exchange(flight->pieces, QList<QByteArray>());
        const qint64 held = std::exchange(flight->held, 0);
        if (pieces.size() == 1) {
            response.body = std::move(pieces.front());
            // The room the JSON reader reads past the end in (growing a large buffer in place
            // moves no bytes).
            if (response.body.capacity() - response.body.size() < kAnswerSlackBytes)
                response.body.reserve(response.body.size() + kAnswerSlackBytes);
        } else if (held < kReadBufferBytes) {
            response.body.reserve(held);
            for (const QByteArray &p : pieces) response.body += p;
        } else if (!pieces.isEmpty()) {
            // A large answer is put together on a worker.
            auto joining = async::onWorkerThread([pieces = std::move(pieces)]() mutable {
                qsizetype total = 0;
                for (const QByteArray &p : pieces) total += p.size();
                QByteArray whole;
                // With room past its end for the JSON reader's padding, so that a large answer is
                // read where it lies instead of in a copy of it.
                whole.reserve(total + kAnswerSlackBytes);
                for (QByteArray &p : pieces) {
                    whole += p;
                    async::freeGently(p, 0); // see freePiecesGently
                }
                return whole;
            });
            response.body = co_await std::move(joining);
        }
    }
    if (!request->bodyFile.isEmpty()) {
        auto finishing = flight->finishSink();
        if (!co_await std::move(finishing)) throw PlatformError(*flight->sinkError);
        response.bodyFile = request->bodyFile;
        response.bodyFileBytes = flight->written;
    }

    const bool valid =
            request->validateStatus ? request->validateStatus(response.statusCode) : response.statusCode < 600;
    // The reading of the answer ends with its last piece; what it made of the answer goes with it.
    std::shared_ptr<HttpResponse::Read> read;
    if (flight->reading && valid) {
        flight->readingEnding = true;
        if (flight->busy()) {
            AnswerSettled settled{flight.get()};
            co_await settled;
        }
        read = std::make_shared<HttpResponse::Read>();
        read->reader = flight->reading->takeReader();
        read->failure = flight->reading->failure();
        if (const auto &scanner = flight->reading->scanner()) {
            scannedShape = scanner->shape(request->responseType);
            scannedBytes = scanner->fed();
        }
        flight->reading.reset();
    }

    // A large answer is labelled for the request's diagnostics as it came, or else on a worker.
    if (request->diagnostic && response.body.size() > kShapeOnLoopBytes) {
        HttpResponse::Shape shape;
        if (scannedShape && scannedBytes == response.body.size()) {
            shape.shape = *scannedShape;
        } else {
            auto shaping = async::onWorkerThread(
                    [body = response.body, type = request->responseType] { return httpAnswerShapeOf(body, type); });
            shape.shape = co_await std::move(shaping);
        }
        shape.data = response.body.constData();
        shape.size = response.body.size();
        response.shape = std::make_shared<const HttpResponse::Shape>(std::move(shape));
    }

    if (read) {
        read->data = response.body.constData();
        read->size = response.body.size();
        response.read = std::move(read);
    }
    if (!valid) {
        const QString message =
                QStringLiteral("The request was answered with the invalid status %1").arg(response.statusCode);
        throw HttpRequestError(HttpErrorKind::BadResponse, message, request, response, true);
    }
    flight->keepSink();
    co_return response;
}

} // namespace vel
