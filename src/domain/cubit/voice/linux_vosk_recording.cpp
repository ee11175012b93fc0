/*
 * Runs one recording session as a chain of coroutines on the owner's thread, with only the
 * recogniser calls sent to a worker thread. A start waits for the previously stopped session, then
 * creates recogniser, thread and source; each chunk makes a round trip through the worker; a stop
 * waits for the start and for the open round trips before it releases everything. After a wait the
 * code checks a shared flag that the destructor clears, and the discard and stop flags, since
 * either may have changed meanwhile.
 */
#include "domain/cubit/voice/linux_vosk_recording.h"

#include "core/async/async.h"
#include "platform/voice/offline_recognizer.h"
#include "platform/voice/pcm_source.h"

#include <QThread>
#include <exception>

namespace vel {

namespace {
// The finishing operation of the most recently stopped session.
async::SharedTask<bool> &previousSessionFinish() {
    static async::SharedTask<bool> finish;
    return finish;
}

// Turns an unset task into true and a failed one into false, so that waiting for another operation
// never throws here. The task is taken by value and thus lives in the coroutine frame through the
// wait.
QCoro::Task<bool> awaitDone(async::SharedTask<bool> task) {
    if (!task.isValid()) co_return true;
    try {
        auto r = task.result();
        co_return co_await std::move(r);
    } catch (...) {
        co_return false;
    }
}

QString describe(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception &x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

LinuxVoskRecording::LinuxVoskRecording(RecognizerFactory recognizer, SourceFactory source, PayloadHandler onPayload,
                                       ErrorHandler onError)
    : _makeRecognizer(std::move(recognizer)), _makeSource(std::move(source)), _onPayload(std::move(onPayload)),
      _onError(std::move(onError)) {}

LinuxVoskRecording::~LinuxVoskRecording() {
    *_alive = false;
    // Cut off first, so that no further chunk or end signal reaches an object being destroyed.
    if (_source) _source->disconnect(this);
    if (_thread) {
        // The worker may still hold a chunk: let it end, then free the recogniser here.
        _thread->quit();
        _thread->wait();
        delete _worker;
        delete _thread;
    }
}

QCoro::Task<bool> LinuxVoskRecording::start() {
    if (!_start.isValid()) _start = async::SharedTask<bool>::start(open(shared_from_this(), previousSessionFinish()));
    auto r = awaitDone(_start);
    co_return co_await std::move(r);
}

// The self parameter keeps the session alive while the coroutine is suspended.
QCoro::Task<bool> LinuxVoskRecording::open(std::shared_ptr<LinuxVoskRecording> self, async::SharedTask<bool> previous) {
    const std::shared_ptr<bool> alive = _alive;
    auto wait = awaitDone(previous);
    // The answer is ignored: a previous session that ended badly does not keep this one from
    // opening.
    co_await std::move(wait);
    if (!*alive || _stopRequested) co_return false;
    try {
        auto make = _makeRecognizer();
        std::shared_ptr<OfflineRecognizer> recognizer = co_await std::move(make);
        if (!*alive) co_return false;
        _recognizer = std::move(recognizer);
        // The recogniser is already stored at this point; finish() waits for this start and then
        // releases it.
        if (_stopRequested) co_return false;
        _thread = new QThread;
        _thread->setObjectName(QStringLiteral("voice recognition"));
        // A bare object without behaviour: it only gives queued calls a receiver that lives in the
        // worker thread.
        _worker = new QObject;
        _worker->moveToThread(_thread);
        _thread->start();
        _source = _makeSource();
        // The latch and both connections must exist before the source starts, or an early chunk or
        // end would be lost and finish() could wait for ever.
        _loopDone = std::make_shared<async::Latch>();
        connect(_source.get(), &PcmSource::chunk, this, &LinuxVoskRecording::onChunk);
        connect(_source.get(), &PcmSource::ended, this, &LinuxVoskRecording::onEnded);
        _source->start();
    } catch (...) {
        if (!*alive) co_return {};
        fail(describe(std::current_exception()));
        co_return false;
    }
    co_return !_stopRequested;
}

QCoro::Task<QString> LinuxVoskRecording::onWorker(std::function<QString(OfflineRecognizer &)> fn) {
    auto done = std::make_shared<async::Latch>();
    auto answer = std::make_shared<QString>();
    auto error = std::make_shared<QString>();
    QPointer<LinuxVoskRecording> self(this);
    // The queued job holds its own reference, so the recogniser outlives the call even if the
    // session lets go of it.
    std::shared_ptr<OfflineRecognizer> recognizer = _recognizer;
    QMetaObject::invokeMethod(
            _worker,
            [self, recognizer, fn = std::move(fn), done, answer, error] {
                QString text, failure;
                try {
                    text = fn(*recognizer);
                } catch (...) {
                    failure = describe(std::current_exception());
                }
                if (!self) return;
                // The result is handed over by a second queued call, so the latch is opened on the
                // session's own thread and the waiting coroutine resumes there.
                QMetaObject::invokeMethod(
                        self.data(),
                        [done, answer, error, text, failure] {
                            *answer = text;
                            *error = failure;
                            done->open();
                        },
                        Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    co_await done->wait();
    // A failure caught on the worker is thrown again here, where the caller can handle it.
    if (!error->isEmpty()) throw std::runtime_error(error->toStdString());
    co_return *answer;
}

void LinuxVoskRecording::onChunk(const QByteArray &pcm) {
    if (_discarded || !_recognizer) return;
    ++_inFlight;
    const std::shared_ptr<bool> alive = _alive;
    // Answers come back in the order of the chunks: one worker, one queue each way.
    auto job = [](std::shared_ptr<LinuxVoskRecording> self, std::shared_ptr<bool> alive,
                  QByteArray pcm) -> QCoro::Task<> {
        QString payload;
        bool final = false;
        bool ok = true;
        try {
            auto run = self->onWorker([pcm, &final](OfflineRecognizer &r) {
                final = r.acceptWaveform(pcm);
                return final ? r.result() : r.partialResult();
            });
            payload = co_await std::move(run);
        } catch (...) {
            ok = false;
            if (*alive) self->fail(describe(std::current_exception()));
        }
        if (!*alive) co_return;
        // Counted down after a failure too; otherwise the latch would stay shut and finish() would
        // never get past it.
        --self->_inFlight;
        // Checked again because a discard may have come while the chunk was being recognised.
        if (ok && !self->_discarded) self->_onPayload(payload, final);
        if (self->_inFlight == 0 && self->_streamEnded) self->_loopDone->open();
    };
    // Everything the coroutine needs is passed as a parameter, which its frame keeps; captures
    // would vanish with the lambda object when this method returns.
    async::detach(job(shared_from_this(), alive, pcm), QStringLiteral("voice chunk"));
}

// An end that nobody asked for is an error. With two chunks still unanswered the latch stays shut
// here, and the second answer opens it.
void LinuxVoskRecording::onEnded() {
    _streamEnded = true;
    if (!_stopRequested) fail(QStringLiteral("Linux microphone stream closed"));
    if (_inFlight == 0 && _loopDone) _loopDone->open();
}

QCoro::Task<> LinuxVoskRecording::stop(bool discard) {
    // Discarding cannot be undone: a later stop(false) changes nothing, while a stop(true) during
    // a running finish still suppresses the last answer.
    if (discard) _discarded = true;
    _stopRequested = true;
    if (!_finish.isValid()) {
        _finish = async::SharedTask<bool>::start(finish(shared_from_this()));
        previousSessionFinish() = _finish;
    }
    auto r = awaitDone(_finish);
    co_await std::move(r);
}

QCoro::Task<bool> LinuxVoskRecording::finish(std::shared_ptr<LinuxVoskRecording> self) {
    const std::shared_ptr<bool> alive = _alive;
    if (_start.isValid()) {
        // Once the start has ended, the source and thread are either in place or will not appear,
        // so the release below misses nothing.
        auto started = awaitDone(_start);
        co_await std::move(started);
    }
    if (!*alive) co_return false;
    if (_source && _loopDone) {
        try {
            _source->stop();
            // Opens when the stream has ended and every chunk is answered, so the final result is
            // requested after all the audio.
            co_await _loopDone->wait();
            if (!*alive) co_return false;
            if (!_discarded && _recognizer) {
                auto last = onWorker([](OfflineRecognizer &r) { return r.finalResult(); });
                const QString payload = co_await std::move(last);
                if (!*alive) co_return false;
                if (!_discarded) _onPayload(payload, true);
            }
        } catch (...) {
            if (*alive) fail(describe(std::current_exception()));
        }
    }
    if (!*alive) co_return false;
    if (_source) _source->disconnect(this);
    _source.reset();
    if (_thread) {
        // Nothing is queued any more: the worker ends at once.
        _thread->quit();
        _thread->wait();
        delete _worker;
        delete _thread;
        _worker = nullptr;
        _thread = nullptr;
    }
    _recognizer.reset();
    co_return true;
}

// Reports at most one error per session, and none after a discard.
void LinuxVoskRecording::fail(const QString &error) {
    if (_failed || _discarded) return;
    _failed = true;
    _discarded = true;
    _onError(error);
    // Detached, not awaited: this can run inside finish(), and stop() waits for that same
    // operation, so awaiting it would block both.
    async::detach(stop(true), QStringLiteral("voice stop"));
}

} // namespace vel
