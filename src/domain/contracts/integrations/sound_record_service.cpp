/*
 * Records voice messages into FLAC files and plays the completion sound. A recording starts by
 * preparing the folder, naming a new file in it and asking the host for its default input device;
 * only then does the shared recorder start, so a failure in any of these steps leaves it
 * untouched. Stopping hands back the path the recorder reports, and deletion accepts only files
 * lying directly in the recordings folder. The sound player is separate: one process-wide object
 * that restarts a single sound.
 */
#include "domain/contracts/integrations/sound_record_service.h"

#include "core/errors/device_errors.h"
#include "core/utils/logger/logger.h"
#include "engine/method_channel.h"
#include "platform/audio/completion_sound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

namespace vel {

namespace {
// The name of the system the program runs on, as the user knows it.
QString hostSystemName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}
} // namespace

SoundRecordService::SoundRecordService(engine::BinaryMessenger *messenger, std::shared_ptr<AudioRecorder> recorder,
                                       QString folder)
    : _messenger(messenger), _recorder(std::move(recorder)), _folder(std::move(folder)) {}

QString SoundRecordService::defaultRecordingsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
            QStringLiteral("/velora/recordings");
}

QCoro::Task<InputDevice> SoundRecordService::defaultWindowsInput(engine::BinaryMessenger *messenger) {
    QString id;
    // Without a messenger the host is not asked; a null messenger, a failed call and an answer
    // that is not a string all leave the id empty and end in the same error below.
    if (messenger) {
        engine::MethodChannel channel(messenger, QString::fromLatin1(kAudioInputChannel));
        try {
            auto call = channel.invokeMethod("getDefaultRecordingDeviceId");
            const engine::EncodableValue answer = co_await std::move(call);
            if (answer.is<std::string>()) id = QString::fromStdString(answer.as<std::string>());
        } catch (const engine::MethodCallError &) {
            // a host that cannot tell has no default device either
        }
    }
    if (id.isEmpty())
        throw NoRecordingDeviceError(hostSystemName() + QStringLiteral(" has no default recording device"));
    co_return InputDevice{id, QString()};
}

QString SoundRecordService::preparedFolder() const {
    const QFileInfo info(_folder);
    // Checked before mkpath, which succeeds on an existing directory and so would accept a link to
    // one.
    if (info.isSymLink()) throw PlatformError(QStringLiteral("The recordings folder is a link"));
    if (!QDir().mkpath(_folder)) throw PlatformError(QStringLiteral("The recordings folder cannot be created"));
    // Set on every call, not only after creation, so a folder that already existed with wider
    // rights is covered too.
    QFile::setPermissions(_folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return _folder;
}

QCoro::Task<QString> SoundRecordService::getPathForRecording() {
    // Only the name is made here, such as "<folder>/record-<uuid>.flac"; the random UUID keeps
    // recordings apart without looking at the files already there.
    co_return preparedFolder() + QStringLiteral("/record-") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
            QStringLiteral(".flac");
}

QCoro::Task<> SoundRecordService::record() {
    try {
        auto pathTask = getPathForRecording();
        const QString path = co_await std::move(pathTask);
        auto inputTask = defaultWindowsInput(_messenger);
        const InputDevice input = co_await std::move(inputTask);
        _recorder->start(path, input.id, RecordSettings{});
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method record() [SoundRecordService]"), QString::fromUtf8(e.what()));
        // Rethrown unchanged, so the caller can still tell a missing device from a folder error.
        throw;
    }
}

QCoro::Task<std::optional<QString>> SoundRecordService::stopRecord() {
    try {
        // A paused recording still counts as one to stop.
        if (!_recorder->isRecording() && !_recorder->isPaused()) co_return std::nullopt;
        const QString path = _recorder->stop();
        if (path.isEmpty()) co_return std::nullopt;
        co_return path;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method stopRecord() [SoundRecordService]"),
                       QString::fromUtf8(e.what()));
        // Unlike in record(), the caller sees one error type here; the original text goes only to
        // the log.
        throw PlatformError(QStringLiteral("The recording could not be stopped"));
    }
}

QCoro::Task<> SoundRecordService::pauseRecord() {
    _recorder->pause();
    co_return;
}

QCoro::Task<> SoundRecordService::resumeRecord() {
    _recorder->resume();
    co_return;
}

QCoro::Task<AudioLevel> SoundRecordService::getNoiseLevel() { co_return _recorder->level(); }

bool SoundRecordService::deleteRecording(const QString &path) const {
    const QFileInfo file(path);
    const QString root = QFileInfo(_folder).canonicalFilePath();
    // Both sides have links and ".." resolved, and they must be equal: "<folder>/../a.flac"
    // resolves to the parent and is refused, as is a file in a subfolder. A missing folder gives
    // an empty root and nothing is removed.
    if (root.isEmpty() || !file.isFile() || file.canonicalPath() != root) return false;
    return QFile::remove(file.canonicalFilePath());
}

struct AudioPlayerService::Player {
    CompletionSound sound;
};

AudioPlayerService::AudioPlayerService() : _player(std::make_shared<Player>()) {}

AudioPlayerService &AudioPlayerService::instance() {
    static AudioPlayerService service;
    return service;
}

QCoro::Task<> AudioPlayerService::playCompleteSound() {
    // Counts requests to play, before the sound is touched.
    ++_started;
    _player->sound.restart();
    co_return;
}

} // namespace vel
