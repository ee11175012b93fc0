#pragma once

// One microphone-to-recogniser session: opens the audio source, feeds every chunk to the
// recogniser on a worker thread of its own (the window never waits for recognition), and hands
// every answer back on the owner's thread in the order the chunks came. start() and stop() are
// single operations: later calls share the first one. A new session opens its source only after
// the previous session has released its own.

#include "core/async/shared_task.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QThread;

namespace vel {

class OfflineRecognizer;
class PcmSource;

class LinuxVoskRecording : public QObject, public std::enable_shared_from_this<LinuxVoskRecording> {
    Q_OBJECT
public:
    using RecognizerFactory = std::function<QCoro::Task<std::shared_ptr<OfflineRecognizer>>()>;
    using SourceFactory = std::function<std::unique_ptr<PcmSource>()>;
    using PayloadHandler = std::function<void(const QString &payload, bool finalResult)>;
    using ErrorHandler = std::function<void(const QString &error)>;

    // Made with std::make_shared: a running start or stop keeps the session alive to its end.
    LinuxVoskRecording(RecognizerFactory recognizer, SourceFactory source, PayloadHandler onPayload,
                       ErrorHandler onError);
    ~LinuxVoskRecording() override;

    // True when the session is recording.
    QCoro::Task<bool> start();
    // Ends the session; without discard the last words arrive as a final answer first.
    QCoro::Task<> stop(bool discard);
    bool discarded() const { return _discarded; }

private:
    QCoro::Task<bool> open(std::shared_ptr<LinuxVoskRecording> self, async::SharedTask<bool> previous);
    QCoro::Task<bool> finish(std::shared_ptr<LinuxVoskRecording> self);
    void fail(const QString &error);
    void onChunk(const QByteArray &pcm);
    void onEnded();
    // Runs fn on the worker and completes with its answer on this thread.
    QCoro::Task<QString> onWorker(std::function<QString(OfflineRecognizer &)> fn);

    RecognizerFactory _makeRecognizer;
    SourceFactory _makeSource;
    PayloadHandler _onPayload;
    ErrorHandler _onError;
    std::shared_ptr<OfflineRecognizer> _recognizer;
    std::unique_ptr<PcmSource> _source;
    QThread *_thread = nullptr;
    QObject *_worker = nullptr;
    async::SharedTask<bool> _start, _finish;
    std::shared_ptr<async::Latch> _loopDone;
    int _inFlight = 0; // chunks handed to the worker and not answered yet
    bool _stopRequested = false;
    bool _discarded = false;
    bool _failed = false;
    bool _streamEnded = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel
