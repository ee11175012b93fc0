/*
 * Registers the platform plug-ins by name and gives each a handler on its own channel. Most
 * handlers answer from Qt on the spot and hold no state. Deep links differ: their plug-in object
 * queues incoming links and sends them on a second channel once the launch link has been asked
 * for. The registrar keeps that object, and the context gets a plain pointer through which the
 * host can deliver links.
 */
#include "host_plugins.h"

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

namespace host {

DeepLinksPlugin::DeepLinksPlugin(engine::BinaryMessenger *messenger, QString initialLink)
    : _messenger(messenger), _initialLink(std::move(initialLink)) {
    engine::MethodChannel(_messenger, QString::fromLatin1(kChannel))
            .setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
                if (call.method != "getInitialLink") return result->notImplemented();
                result->success(_initialLink.isEmpty() ? engine::EncodableValue()
                                                       : engine::EncodableValue(_initialLink.toStdString()));
                // Set only after the launch link is answered, so the queued links follow it. A
                // link delivered from now on is sent immediately.
                _appListens = true;
                flush();
            });
}

// The handler captured this object, so it must not stay registered after it.
DeepLinksPlugin::~DeepLinksPlugin() {
    engine::MethodChannel(_messenger, QString::fromLatin1(kChannel)).setMethodCallHandler({});
}

// Each link goes through the queue even when the application listens, which keeps them in order of
// arrival.
void DeepLinksPlugin::deliver(const QString &link) {
    _waiting.push_back(link);
    if (_appListens) flush();
}

void DeepLinksPlugin::flush() {
    engine::MethodChannel channel(_messenger, QString::fromLatin1(kStreamChannel));
    while (!_waiting.empty()) {
        channel.invokeMethodAndForget("onLink", engine::EncodableValue(_waiting.front().toStdString()));
        _waiting.pop_front();
    }
}

// The list is built once and returned by reference. A name added here without a branch in
// registerAllPlugins answers "not implemented".
const QStringList &pluginNames() {
    static const QStringList names{
            QStringLiteral("deep_links"),
            QStringLiteral("audio_playback"),
            QStringLiteral("connectivity"),
            QStringLiteral("file_dialogs"),
            QStringLiteral("firebase_core"),
            QStringLiteral("firebase_remote_config"),
            QStringLiteral("web_view"),
            QStringLiteral("time_zone"),
            QStringLiteral("engine_context"),
            QStringLiteral("permissions"),
            QStringLiteral("audio_recording"),
            QStringLiteral("sharing"),
            QStringLiteral("speech_recognition"),
            QStringLiteral("clipboard"),
            QStringLiteral("url_launcher"),
            QStringLiteral("video_playback"),
            QStringLiteral("offline_speech_recognition"),
    };
    return names;
}

QString pluginChannel(const QString &name) {
    if (name == QLatin1String("deep_links")) return QString::fromLatin1(DeepLinksPlugin::kChannel);
    return QStringLiteral("velora/plugins/") + name;
}

namespace {
using Handler = engine::MethodCallHandler;

// Accepts either a bare string or a string stored under the key; a missing or differently typed
// value gives empty text.
QString textArgument(const engine::MethodCall &call, const char *key) {
    if (call.arguments.is<std::string>()) return QString::fromStdString(call.arguments.as<std::string>());
    const engine::EncodableValue *v = call.arguments.find(key);
    return v && v->is<std::string>() ? QString::fromStdString(v->as<std::string>()) : QString();
}

// Only links a user may safely be sent to leave the application.
bool isLaunchable(const QUrl &url) {
    // A link with another scheme, such as file:, or with none is refused by both canLaunch and
    // launch.
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                                     QStringLiteral("tel"), QStringLiteral("vel")};
    return url.isValid() && schemes.contains(url.scheme().toLower());
}

Handler timeZoneHandler() {
    return [](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method != "getLocalTimezone") return result->notImplemented();
        result->success(engine::EncodableValue(QString::fromUtf8(QTimeZone::systemTimeZoneId()).toStdString()));
    };
}

Handler clipboardHandler() {
    return [](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (call.method == "getText") return result->success(engine::EncodableValue(clipboard->text().toStdString()));
        if (call.method == "setText") {
            // A call without usable text still succeeds and sets the clipboard to empty text.
            clipboard->setText(textArgument(call, "text"));
            return result->success();
        }
        result->notImplemented();
    };
}

Handler urlLauncherHandler() {
    return [](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        // Strict parsing leaves a malformed link invalid instead of correcting it, so the check
        // below turns it down.
        const QUrl url(textArgument(call, "url"), QUrl::StrictMode);
        if (call.method == "canLaunch") return result->success(engine::EncodableValue(isLaunchable(url)));
        // The check is repeated because launch can be called without canLaunch. A refused link
        // never reaches openUrl, and false also covers a system that could not open it.
        if (call.method == "launch")
            return result->success(engine::EncodableValue(isLaunchable(url) && QDesktopServices::openUrl(url)));
        result->notImplemented();
    };
}

Handler permissionsHandler() {
    // A desktop session grants the microphone, files and notifications without asking.
    return [](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method == "checkPermissionStatus" || call.method == "requestPermission")
            return result->success(engine::EncodableValue("granted"));
        result->notImplemented();
    };
}

// The QPointer turns null when the window is destroyed, so a late call gets "not implemented"
// instead of using a dead window.
Handler engineContextHandler(QPointer<QWidget> window) {
    return [window](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method != "getWindowId" || !window) return result->notImplemented();
        // winId() creates the native window if the widget has none yet.
        result->success(engine::EncodableValue(int64_t(window->winId())));
    };
}

Handler notImplementedHandler() {
    return [](const engine::MethodCall &, std::shared_ptr<engine::MethodResult> result) { result->notImplemented(); };
}
} // namespace

// The context is captured by reference and has to live for as long as the registrar may run these
// callbacks; the name is copied into each.
void registerAllPlugins(engine::PluginRegistrar &registrar, PluginContext &context) {
    for (const QString &name : pluginNames()) {
        registrar.registerPlugin(name, [&context, name](engine::PluginRegistrar &r) {
            if (name == QLatin1String("deep_links")) {
                auto plugin = std::make_shared<DeepLinksPlugin>(r.messenger(), context.initialLink);
                // This pointer does not own the plug-in: it holds only while the registrar keeps
                // the shared one handed over on the next line.
                context.deepLinks = plugin.get();
                r.keep(plugin);
                return;
            }
            // Five names get a working handler here. The other eleven still get one that answers
            // "not implemented", so their channels are never left without a reply.
            Handler handler;
            if (name == QLatin1String("time_zone")) handler = timeZoneHandler();
            else if (name == QLatin1String("clipboard")) handler = clipboardHandler();
            else if (name == QLatin1String("url_launcher")) handler = urlLauncherHandler();
            else if (name == QLatin1String("permissions")) handler = permissionsHandler();
            else if (name == QLatin1String("engine_context")) handler = engineContextHandler(context.window);
            else handler = notImplementedHandler();
            engine::MethodChannel(r.messenger(), pluginChannel(name)).setMethodCallHandler(std::move(handler));
        });
    }
}

} // namespace host
