#pragma once

// The small services behind the shell's entry points: application shortcuts that ask for a new
// task, a home-screen tile that completes a task, content shared from another program, and the
// data of the home-screen task-list tile. The host of this platform serves none of their
// channels: the incoming ones stay silent and the tile writes fall back as described below.

#include "state/broadcast_stream.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace engine {
class BinaryMessenger;
}

namespace vel {

struct ShortcutTaskData {
    QString taskName; // never empty
    QString listType; // "unassembled" when the caller gave none
    bool operator==(const ShortcutTaskData &) const = default;
};

// One piece of content shared into the application.
struct SharePayload {
    QString text;
    QStringList filePaths;
    bool operator==(const SharePayload &) const = default;
};

// "addTaskFromShortcut" on "shortcuts".
class ShortcutsService {
public:
    static constexpr const char *kChannel = "shortcuts";
    static ShortcutsService &instance();
    void init(engine::BinaryMessenger *messenger);
    state::BroadcastStream<ShortcutTaskData> &taskDataStream() { return _stream; }

private:
    state::BroadcastStream<ShortcutTaskData> _stream;
};

// "completeTaskFromWidget" on "complete_task.channel": task uids to complete.
class WidgetCompleteService {
public:
    static constexpr const char *kChannel = "complete_task.channel";
    static WidgetCompleteService &instance();
    void init(engine::BinaryMessenger *messenger);
    state::BroadcastStream<QString> &taskDataStream() { return _stream; }

private:
    state::BroadcastStream<QString> _stream;
};

// No program shares content into the application on this platform; the slot stays empty.
class ShareExtensionService {
public:
    static ShareExtensionService &instance();
    void init() {}
    state::BroadcastStream<SharePayload> &shareNativeStream() { return _stream; }
    std::optional<SharePayload> consumePendingPayload();
    void requeuePayload(SharePayload payload) { _pending = std::move(payload); }

private:
    state::BroadcastStream<SharePayload> _stream;
    std::optional<SharePayload> _pending;
};

// The home-screen tile's data, written through "widgets".
class WidgetService {
public:
    static constexpr const char *kChannel = "widgets";
    explicit WidgetService(engine::BinaryMessenger *messenger) : _messenger(messenger) {}

    QCoro::Task<std::optional<QString>> setValue(QString key, QString value);
    // Without a host handler: writes "widget_tasks" = "[]" and then the empty list type.
    QCoro::Task<std::optional<QString>> clearTaskListWidgetData();

private:
    engine::BinaryMessenger *_messenger;
};

// The writer of the tile's values on this platform.
struct BackgroundWidgetValueWriter {
    using Writer = std::function<QCoro::Task<std::optional<QString>>(QString key, QString value)>;
    static Writer forPlatform(engine::BinaryMessenger *messenger);
};

} // namespace vel
