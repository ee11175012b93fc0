/*
 * Exchanges small messages with the host's entry points over method channels. For incoming calls,
 * init sets a handler that answers first, then checks the arguments and adds usable ones to a
 * stream. Outgoing widget calls turn a failure into an empty result, so callers need no error
 * handling for a host without the channel. A shared payload is held until it is fetched, and it is
 * handed out once.
 */
#include "domain/contracts/integrations/entry_channels.h"

#include "core/utils/logger/logger.h"
#include "engine/method_channel.h"

#include <atomic>

namespace vel {

namespace {
// A null pointer and a value of another type both give an empty text, so one isEmpty() test at the
// caller covers missing, wrong and empty.
QString textOf(const engine::EncodableValue *v) {
    return v && v->is<std::string>() ? QString::fromStdString(v->as<std::string>()) : QString();
}

// Unlike textOf, keeps an empty string apart from no string: the first is a present value, the
// second nullopt.
std::optional<QString> optionalText(const engine::EncodableValue &v) {
    if (v.is<std::string>()) return QString::fromStdString(v.as<std::string>());
    return std::nullopt;
}

// A host without the tile channel fails every call the same way: that is said once, not per call.
std::atomic<bool> g_noTileHostLogged{false};

void logSetValueError(const engine::MethodCallError &e) {
    if (e.kind == engine::MethodCallError::Kind::NoHandler) {
        // exchange returns the previous value, so the first such failure is logged and later ones
        // return here, even when two threads fail together. Other kinds of error are logged each
        // time.
        if (g_noTileHostLogged.exchange(true)) return;
    }
    logger().error(QStringLiteral("Error with method setValue() ") + QString::fromUtf8(e.what()));
}
} // namespace

ShortcutsService &ShortcutsService::instance() {
    static ShortcutsService service;
    return service;
}

void ShortcutsService::init(engine::BinaryMessenger *messenger) {
    if (!messenger) return;
    engine::MethodChannel(messenger, QString::fromLatin1(kChannel))
            .setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
                result->success(); // the caller is always answered with nothing
                if (call.method != "addTaskFromShortcut" || call.arguments.isNull()) return;
                const QString name = textOf(call.arguments.find("taskName"));
                const engine::EncodableValue *list = call.arguments.find("listType");
                if (name.isEmpty()) return;
                // A listType that is absent or not a string becomes "unassembled", so {"taskName":
                // "Milk"} adds ("Milk", "unassembled"). An empty string is passed on as it is.
                _stream.add({name, list && list->is<std::string>() ? textOf(list) : QStringLiteral("unassembled")});
            });
}

WidgetCompleteService &WidgetCompleteService::instance() {
    static WidgetCompleteService service;
    return service;
}

void WidgetCompleteService::init(engine::BinaryMessenger *messenger) {
    if (!messenger) return;
    engine::MethodChannel(messenger, QString::fromLatin1(kChannel))
            .setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
                result->success();
                // The argument is the bare string, not a map as for shortcuts. Other shapes have
                // been answered by now and are dropped.
                if (call.method != "completeTaskFromWidget" || !call.arguments.is<std::string>()) return;
                _stream.add(QString::fromStdString(call.arguments.as<std::string>()));
            });
}

ShareExtensionService &ShareExtensionService::instance() {
    static ShareExtensionService service;
    return service;
}

std::optional<SharePayload> ShareExtensionService::consumePendingPayload() {
    std::optional<SharePayload> payload = std::move(_pending);
    // Needed after the move: a moved-from optional still counts as holding a value, and without
    // the reset a second call would return an emptied payload instead of nullopt.
    _pending.reset();
    logger().debug(QStringLiteral("[ShareExtensionService.consumePendingPayload] consumed=%1")
                           .arg(payload ? QStringLiteral("true") : QStringLiteral("false")));
    return payload;
}

// nullopt stands both for a failed call and for an answer that is not a string; only the log tells
// them apart.
QCoro::Task<std::optional<QString>> WidgetService::setValue(QString key, QString value) {
    engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    try {
        engine::EncodableMap args{{engine::EncodableValue("key"), engine::EncodableValue(key.toStdString())},
                                  {engine::EncodableValue("value"), engine::EncodableValue(value.toStdString())}};
        auto call = channel.invokeMethod("setValue", engine::EncodableValue(std::move(args)));
        const engine::EncodableValue answer = co_await std::move(call);
        co_return optionalText(answer);
    } catch (const engine::MethodCallError &e) {
        logSetValueError(e);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error with method setValue() ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> WidgetService::clearTaskListWidgetData() {
    engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    // Carries the decision out of the handler, since C++ does not allow co_await inside a catch
    // block.
    bool fallBack = false;
    try {
        auto call = channel.invokeMethod("clearTaskListWidgetData");
        const engine::EncodableValue answer = co_await std::move(call);
        co_return optionalText(answer);
    } catch (const engine::MethodCallError &e) {
        // Kind Failed ends without a fallback. For other kinds, such as NoHandler, the empty state
        // is written value by value below.
        fallBack = e.kind != engine::MethodCallError::Kind::Failed;
    } catch (const std::exception &) {}
    if (!fallBack) co_return std::nullopt;
    // The list is emptied before its type is written. setValue reports its failures as nullopt, so
    // the second write runs even if this one fails, and only the second answer is returned.
    auto tasks = setValue(QStringLiteral("widget_tasks"), QStringLiteral("[]"));
    co_await std::move(tasks);
    auto type =
            setValue(QStringLiteral("widget_tasks_type"), QStringLiteral(R"({"type":0,"uid":null,"name":"empty"})"));
    co_return co_await std::move(type);
}

BackgroundWidgetValueWriter::Writer BackgroundWidgetValueWriter::forPlatform(engine::BinaryMessenger *messenger) {
    logger().debug(QStringLiteral("[BackgroundWidgetValueWriter] Канал: widgets"));
    auto service = std::make_shared<WidgetService>(messenger);
    // The lambda shares ownership of the service and so keeps it alive as long as a copy of the
    // writer exists. The messenger is passed as a plain pointer and has to outlive the writer.
    return [service](QString key, QString value) { return service->setValue(std::move(key), std::move(value)); };
}

} // namespace vel
