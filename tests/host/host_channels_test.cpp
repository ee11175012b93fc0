/*
 * Exercises the host's method channels from the application's side, over an in-process messenger
 * instead of a running engine. The helper call() sends one request, waits for the reply and turns
 * it into an Outcome, which the tests compare with the expected value or kind of failure. The
 * fixture joins the host channels to a device name the tests can change and to a real mail
 * composer. Traffic in the other direction, wake notices and deep links, is received by handlers
 * the tests set themselves; there the moment of listening matters, so events are also sent before
 * it.
 */
#include "host_channels.h"
#include "host_plugins.h"

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "platform/sleep_watch/sleep_watch.h"
#include "platform/support_mail/support_mail_composer.h"
#include "support/fake_mail_program.h"
#include "support/private_bus.h"
#include "support/wait.h"

#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

using engine::EncodableList;
using engine::EncodableValue;
using engine::MethodCallError;

namespace {
// What the application side sees of one call.
struct Outcome {
    // After call() returns, exactly one of value and failure is set. A null reply still sets
    // value, which then holds a null EncodableValue.
    std::optional<EncodableValue> value;
    std::optional<MethodCallError::Kind> failure;
    std::string code, message;
};

// Makes one call and waits for its end. Only MethodCallError becomes a failure in the Outcome; any
// other exception passes through and fails the test.
Outcome call(engine::BinaryMessenger &m, const char *channel, const std::string &method, EncodableValue args = {}) {
    engine::MethodChannel ch(&m, QString::fromLatin1(channel));
    Outcome out;
    try {
        auto task = ch.invokeMethod(method, std::move(args));
        out.value = vel::test::waitFor(std::move(task));
    } catch (const MethodCallError &e) {
        out.failure = e.kind;
        out.code = e.code;
        out.message = e.errorMessage;
    }
    return out;
}

// The order of the members matters: root is made from dir, mailer from root, and channels keeps
// pointers to messenger and mailer. They are destroyed in reverse, so channels goes before what it
// points to.
struct HostFixture {
    QTemporaryDir dir;
    QString root = dir.filePath("help-log-exports");
    engine::LocalMessenger messenger;
    vel::SupportMailComposer mailer{root};
    QString device;
    // The lambda reads device at each call, so a test may change it after construction. It
    // captures this, so the fixture has to stay where it was built.
    host::HostChannels channels{&messenger, {[this] { return device; }, &mailer}};
};
} // namespace

TEST(HostChannels, DefaultRecordingDevice) {
    HostFixture h;
    Outcome none = call(h.messenger, host::HostChannels::kAudioInput, "getDefaultRecordingDeviceId");
    ASSERT_TRUE(none.value);
    EXPECT_EQ(*none.value, EncodableValue("")) << "no device is an empty text, not an error";
    h.device = "alsa_input.pci-0000_00_1f.3.analog-stereo";
    // The method takes no argument; the stray 5 checks that one is ignored and not refused.
    Outcome some = call(h.messenger, host::HostChannels::kAudioInput, "getDefaultRecordingDeviceId",
                        EncodableValue(int32_t(5)));
    EXPECT_EQ(*some.value, EncodableValue(h.device.toStdString()));
    EXPECT_EQ(call(h.messenger, host::HostChannels::kAudioInput, "getDevices").failure,
              MethodCallError::Kind::NotImplemented);
}

TEST(HostChannels, SupportEmailArgumentsAndAnswers) {
    vel::test::FakeMailProgram program;
    HostFixture h;
    // Each row breaks the expected list of two texts in one way: its length, its container, its
    // absence, or the type of an element.
    const struct {
        const char *what;
        EncodableValue args;
    } bad[] = {
            {"one element", EncodableValue(EncodableList{EncodableValue("/a.zip")})},
            {"three elements",
             EncodableValue(EncodableList{EncodableValue("/a.zip"), EncodableValue("s@x.com"), EncodableValue("x")})},
            {"a map", EncodableValue(engine::EncodableMap{{EncodableValue("path"), EncodableValue("/a.zip")}})},
            {"null", EncodableValue()},
            {"a number second", EncodableValue(EncodableList{EncodableValue("/a.zip"), EncodableValue(int32_t(1))})},
    };
    // All the malformed shapes must give the same code and message, so the caller has one error to
    // handle.
    for (const auto &b : bad) {
        Outcome o = call(h.messenger, host::HostChannels::kSupportEmail, "compose", b.args);
        EXPECT_EQ(o.failure, MethodCallError::Kind::Failed) << b.what;
        EXPECT_EQ(o.code, "invalid_argument") << b.what;
        EXPECT_EQ(o.message, "Expected archive path and recipient") << b.what;
    }
    EXPECT_TRUE(program.arguments().isEmpty()) << "no mail program for malformed calls";
    // Method names are matched by case: "Compose" is unknown although "compose" exists.
    EXPECT_EQ(call(h.messenger, host::HostChannels::kSupportEmail, "Compose").failure,
              MethodCallError::Kind::NotImplemented);

    // The archive lies under the root the composer was given, and the Cyrillic letter in the
    // folder name checks that the path survives the trip through UTF-8.
    const QString archive = h.root + "/export-Ж1/logs_archive.zip";
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QFile(archive).open(QIODevice::WriteOnly);
    const EncodableValue good(
            EncodableList{EncodableValue(archive.toStdString()), EncodableValue("support@velora.example")});
    EXPECT_EQ(*call(h.messenger, host::HostChannels::kSupportEmail, "compose", good).value, EncodableValue(true));
    EXPECT_EQ(program.arguments(), (QStringList{"--attach", archive, "support@velora.example"}));

    // With valid arguments a missing program is an ordinary answer, a value of false, and not a
    // failed call.
    h.mailer.setProgram("velora-no-such-mail-program");
    EXPECT_EQ(*call(h.messenger, host::HostChannels::kSupportEmail, "compose", good).value, EncodableValue(false))
            << "no mail program answers false";
}

TEST(HostChannels, OneResumeFromSleepGivesExactlyOneWake) {
    vel::test::PrivateBus bus;
    if (!bus.available()) GTEST_SKIP() << "dbus-daemon is not installed";
    HostFixture h;
    // Plays the login service on a connection of its own and owns the service name there, while
    // the watcher listens on another connection to the same private bus.
    QDBusConnection logind = bus.connect();
    ASSERT_TRUE(logind.registerService(QString::fromLatin1(vel::SleepWatch::kService)));
    vel::SleepWatch sleep(bus.connect());
    QObject::connect(&sleep, &vel::SleepWatch::resumed, [&] { h.channels.sendWake(); });
    auto resume = [&] {
        // PrepareForSleep carries true before the sleep and false after it. Both are sent, in that
        // order, and only the second may lead to a wake.
        for (bool start : {true, false}) {
            QDBusMessage s =
                    QDBusMessage::createSignal(QString::fromLatin1(vel::SleepWatch::kPath),
                                               QString::fromLatin1(vel::SleepWatch::kInterface), "PrepareForSleep");
            s << start;
            logind.send(s);
        }
    };

    resume(); // nobody listens yet: dropped without effect
    // Gives the early signal time to arrive while there is no handler. Without this it could be
    // delivered after the handler is set and be counted as a wake.
    vel::test::pump(50);

    int wakes = 0;
    engine::MethodChannel power(&h.messenger, QString::fromLatin1(host::HostChannels::kDesktopPower));
    power.setMethodCallHandler([&](const engine::MethodCall &c, std::shared_ptr<engine::MethodResult> r) {
        EXPECT_EQ(c.method, "wake");
        EXPECT_TRUE(c.arguments.isNull());
        ++wakes;
        r->success();
    });
    resume();
    ASSERT_TRUE(vel::test::waitUntil([&] { return wakes == 1; }));
    resume();
    ASSERT_TRUE(vel::test::waitUntil([&] { return wakes == 2; }));
    // waitUntil stops as soon as the count is reached, so a surplus wake would show only if events
    // keep running a little longer.
    vel::test::pump(50);
    EXPECT_EQ(wakes, 2);
}

TEST(HostPlugins, SeventeenInOrderEachAnswering) {
    engine::LocalMessenger messenger;
    engine::PluginRegistrar registrar(&messenger);
    QWidget window;
    host::PluginContext context{&window, "vel://app/study/start", nullptr};
    host::registerAllPlugins(registrar, context);
    // Compares whole lists, so a plugin that is missing, added or registered out of order fails
    // here.
    ASSERT_EQ(registrar.registered(), host::pluginNames());
    ASSERT_EQ(host::pluginNames().size(), 17);
    EXPECT_EQ(host::pluginNames().front(), "deep_links");
    EXPECT_EQ(host::pluginNames().back(), "offline_speech_recognition");
    for (const QString &name : host::pluginNames()) {
        // Kept in a named variable because constData() points into it and must stay valid during
        // the call.
        const QByteArray channel = host::pluginChannel(name).toUtf8();
        EXPECT_EQ(call(messenger, channel.constData(), "noSuchMethod").failure, MethodCallError::Kind::NotImplemented)
                << name.toStdString() << " answers, and only what it knows";
    }
    const QByteArray tz = host::pluginChannel("time_zone").toUtf8();
    EXPECT_FALSE(call(messenger, tz.constData(), "getLocalTimezone").value->as<std::string>().empty());
    // canLaunch answers by scheme: web, mail, phone and the application's own links give true,
    // while script, local file and empty addresses give false as a value, not as an error.
    const QByteArray urls = host::pluginChannel("url_launcher").toUtf8();
    for (const auto &[url, ok] : std::vector<std::pair<const char *, bool>>{{"https://velora.example/help", true},
                                                                            {"mailto:support@velora.example", true},
                                                                            {"tel:+100", true},
                                                                            {"vel://app/board/B1", true},
                                                                            {"javascript:alert(1)", false},
                                                                            {"file:///etc/passwd", false},
                                                                            {"", false}}) {
        EXPECT_EQ(*call(messenger, urls.constData(), "canLaunch", EncodableValue(url)).value, EncodableValue(ok))
                << url;
    }
}

// Links delivered before the application calls getInitialLink are held back; that call answers
// with the launch link and releases them to the stream in their order of arrival.
TEST(DeepLinksPlugin, LinksWaitUntilTheApplicationAsksForItsLaunchLink) {
    engine::LocalMessenger messenger;
    host::DeepLinksPlugin plugin(&messenger, "vel://app/board/B1");
    QStringList heard;
    engine::MethodChannel stream(&messenger, QString::fromLatin1(host::DeepLinksPlugin::kStreamChannel));
    stream.setMethodCallHandler([&](const engine::MethodCall &c, std::shared_ptr<engine::MethodResult> r) {
        heard << QString::fromStdString(c.arguments.as<std::string>());
        r->success();
    });
    plugin.deliver("vel://app/study/start"); // the application has not started listening yet
    // Lets events run, so a link sent too early would reach the handler and be seen by the next
    // check.
    vel::test::pump(20);
    EXPECT_TRUE(heard.isEmpty());
    EXPECT_EQ(*call(messenger, host::DeepLinksPlugin::kChannel, "getInitialLink").value,
              EncodableValue("vel://app/board/B1"));
    plugin.deliver("vel://app/project/P1");
    ASSERT_TRUE(vel::test::waitUntil([&] { return heard.size() == 2; }));
    // The held link comes before the later one. The launch link is not among them: it is given
    // only as the answer to getInitialLink.
    EXPECT_EQ(heard, (QStringList{"vel://app/study/start", "vel://app/project/P1"}));

    // Started without a link, the plugin answers null and not an empty text.
    host::DeepLinksPlugin none(&messenger, QString());
    EXPECT_TRUE(call(messenger, host::DeepLinksPlugin::kChannel, "getInitialLink").value->isNull());
}
