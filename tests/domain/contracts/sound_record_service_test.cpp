/*
 * Runs SoundRecordService against a fake recorder and a fake host. For a recording the service
 * asks the host for the default input device over a method channel, then starts the recorder on a
 * new file in its own folder; stopping gives back the path, which deleteRecording accepts later.
 * The recorder writes real files, so names, permissions and deletion are checked on disk. Without
 * a device the recording has to fail before the recorder starts.
 */
#include "core/errors/errors.h"
#include "domain/contracts/integrations/sound_record_service.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vel;

namespace {
// Writes a small file for each recording, as the real recorder would.
struct FakeRecorder : AudioRecorder {
    // pause acts only while recording and resume only while paused; in other states they change
    // nothing.
    enum { Idle, Recording, Paused } state = Idle;
    QString path, deviceId;
    RecordSettings settings;
    void start(const QString &p, const QString &d, const RecordSettings &s) override {
        QFile f(p);
        // NewOnly makes the open fail if the file exists, so a reused name would throw here
        // instead of overwriting an earlier recording.
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw std::runtime_error("exists");
        f.write("fLaC");
        path = p, deviceId = d, settings = s, state = Recording;
    }
    void pause() override { state = state == Recording ? Paused : state; }
    void resume() override { state = state == Paused ? Recording : state; }
    // Gives the last path even when idle, so the service itself has to notice that nothing is
    // being recorded.
    QString stop() override {
        state = Idle;
        return path;
    }
    bool isRecording() const override { return state == Recording; }
    bool isPaused() const override { return state == Paused; }
    AudioLevel level() const override { return {-12.0, -3.0}; }
};

struct Host {
    engine::LocalMessenger messenger;
    QString deviceId = "alsa_input.usb-mic";
    Host() {
        // The channel object is a temporary, but its handler stays registered with the messenger.
        // It captures this, so a Host must stay where it was built, and it reads deviceId at each
        // call, so a test may change the id after construction.
        engine::MethodChannel(&messenger, QString::fromLatin1(SoundRecordService::kAudioInputChannel))
                .setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> r) {
                    if (call.method != "getDefaultRecordingDeviceId") return r->notImplemented();
                    r->success(engine::EncodableValue(deviceId.toStdString()));
                });
    }
};
} // namespace

TEST(SoundRecordService, EachRecordingGetsItsOwnPrivateFileAndIsDeletedAfterUse) {
    Host host;
    QTemporaryDir dir;
    auto recorder = std::make_shared<FakeRecorder>();
    // Neither cache nor recordings exists yet; the service has to create the whole path.
    SoundRecordService service(&host.messenger, recorder, dir.filePath("cache/recordings"));

    test::waitFor(service.record());
    EXPECT_EQ(recorder->deviceId, host.deviceId);
    EXPECT_EQ(recorder->settings.sampleRate, 48000);
    EXPECT_EQ(recorder->settings.channels, 2);
    const QFileDevice::Permissions perms = QFile::permissions(service.folder());
    // Qt may also set flags for the current user beside the owner's, so the test masks out group
    // and others instead of comparing the whole value.
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(perms & others, QFileDevice::Permissions()) << "the folder is the user's alone (0700)";
    // The owner needs execute permission too, as a folder cannot be entered without it.
    EXPECT_TRUE(perms.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    test::waitFor(service.pauseRecord());
    const std::optional<QString> first = test::waitFor(service.stopRecord());
    ASSERT_TRUE(first) << "a stop while paused gives the file";

    test::waitFor(service.record());
    const std::optional<QString> second = test::waitFor(service.stopRecord());
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second) << "a second recording never overwrites the first";
    EXPECT_TRUE(QFile::exists(*first));
    // The file lies directly in the service's folder, not in a subfolder.
    EXPECT_EQ(QFileInfo(*first).absolutePath(), QFileInfo(service.folder()).absoluteFilePath());
    EXPECT_EQ(test::waitFor(service.stopRecord()), std::nullopt) << "nothing being recorded";

    EXPECT_TRUE(service.deleteRecording(*first));
    EXPECT_FALSE(QFile::exists(*first));
    // An existing file beside the cache folder, so a refusal cannot be put down to the file being
    // absent.
    const QString outside = dir.filePath("other.flac");
    QFile(outside).open(QIODevice::WriteOnly);
    EXPECT_FALSE(service.deleteRecording(outside)) << "only recordings are deleted";
    EXPECT_FALSE(service.deleteRecording(service.folder() + "/../other.flac"));
    EXPECT_TRUE(QFile::exists(outside));
    const AudioLevel level = test::waitFor(service.getNoiseLevel());
    // The fake's fixed levels are -12 and -3, and max has to be the second.
    EXPECT_EQ(level.max, -3.0);
}

TEST(SoundRecordService, NoDefaultDeviceFailsTheRecording) {
    QTemporaryDir dir;
    auto recorder = std::make_shared<FakeRecorder>();
    // Two ways to have no device: a host that answers with an empty id, and a messenger on which
    // nobody answers. Both must end in the same error.
    for (const bool hostAnswers : {true, false}) {
        Host host;
        host.deviceId.clear();
        engine::LocalMessenger silent;
        SoundRecordService service(hostAnswers ? &host.messenger : &silent, recorder, dir.filePath("rec"));
        // A catch instead of EXPECT_THROW, because the message is checked as well. An exception of
        // another type is not caught here and fails the test.
        try {
            test::waitFor(service.record());
            FAIL() << "recorded without a device";
        } catch (const PlatformError &e) {
            EXPECT_EQ(e.message(), QString("Linux has no default recording device")); // the system it runs on
        }
        // Both rounds share the recorder, and it must not have been started in either.
        EXPECT_FALSE(recorder->isRecording());
    }
}
