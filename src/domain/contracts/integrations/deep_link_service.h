#pragma once

#include "state/subscription.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace engine {
class BinaryMessenger;
}

namespace vel {

// What a link asks the application to do. The records are immutable values.
struct DeepLinkEvent {
    virtual ~DeepLinkEvent() = default;
    virtual bool equals(const DeepLinkEvent &other) const = 0;
    bool operator==(const DeepLinkEvent &other) const { return equals(other); }
};

template <class Self>
struct DeepLinkEventOf : DeepLinkEvent {
    bool equals(const DeepLinkEvent &other) const override {
        auto *o = dynamic_cast<const Self *>(&other);
        return o && *static_cast<const Self *>(this) == *o;
    }
};

struct DeepLinkCreateVoiceTask : DeepLinkEventOf<DeepLinkCreateVoiceTask> {
    bool operator==(const DeepLinkCreateVoiceTask &) const { return true; }
};
struct DeepLinkCreateTask : DeepLinkEventOf<DeepLinkCreateTask> {
    // 1 without dates, 2 for today, 3 in a project, 4 as the home-screen tile's setting says.
    int type = 1;
    std::optional<QString> name; // the project's name (type 3)
    std::optional<QString> uid;  // the project's uid (type 3)
    DeepLinkCreateTask(int t = 1, std::optional<QString> n = {}, std::optional<QString> u = {})
        : type(t), name(std::move(n)), uid(std::move(u)) {}
    bool operator==(const DeepLinkCreateTask &o) const { return type == o.type && name == o.name && uid == o.uid; }
};
struct DeepLinkOpenTask : DeepLinkEventOf<DeepLinkOpenTask> {
    QString taskUid;
    explicit DeepLinkOpenTask(QString t = {}) : taskUid(std::move(t)) {}
    bool operator==(const DeepLinkOpenTask &o) const { return taskUid == o.taskUid; }
};
struct DeepLinkOpenBoard : DeepLinkEventOf<DeepLinkOpenBoard> {
    QString boardUid;
    QString cardUid; // empty when the link names no card
    DeepLinkOpenBoard(QString b = {}, QString c = {}) : boardUid(std::move(b)), cardUid(std::move(c)) {}
    bool operator==(const DeepLinkOpenBoard &o) const { return boardUid == o.boardUid && cardUid == o.cardUid; }
};
struct DeepLinkOpenProject : DeepLinkEventOf<DeepLinkOpenProject> {
    QString projectUid;
    QString taskUid; // empty when the link names no task
    DeepLinkOpenProject(QString p = {}, QString t = {}) : projectUid(std::move(p)), taskUid(std::move(t)) {}
    bool operator==(const DeepLinkOpenProject &o) const { return projectUid == o.projectUid && taskUid == o.taskUid; }
};
struct DeepLinkOpenStudy : DeepLinkEventOf<DeepLinkOpenStudy> {
    bool operator==(const DeepLinkOpenStudy &) const { return true; }
};

using DeepLinkEventPtr = std::shared_ptr<const DeepLinkEvent>;

// True for the nil and all-f UUIDs and for RFC 4122 texts (letter case ignored).
bool isValidDeepLinkUuid(const QString &text);
// The action a link asks for, from its path segments only; null when it asks for none.
DeepLinkEventPtr mapDeepLink(const QUrl &link);

// Where links come from: the one that launched the program, and those that arrive later.
class DeepLinkSource {
public:
    virtual ~DeepLinkSource() = default;
    virtual QCoro::Task<std::optional<QString>> initialLink() = 0;
    // Called for every later link; set by the service.
    std::function<void(const QString &)> onLink;
};

// Links from the host: "getInitialLink" on "velora/deep_links" asks for the launch link, and the
// host calls "onLink" on "velora/deep_links/stream" for each link a later launch hands over.
class ChannelDeepLinkSource : public DeepLinkSource {
public:
    static constexpr const char *kChannel = "velora/deep_links";
    static constexpr const char *kStreamChannel = "velora/deep_links/stream";
    explicit ChannelDeepLinkSource(engine::BinaryMessenger *messenger);
    ~ChannelDeepLinkSource() override;
    QCoro::Task<std::optional<QString>> initialLink() override;

private:
    engine::BinaryMessenger *_messenger;
};

// Turns the links the program is opened with into action records, on a stream that hands its
// latest action to every new listener.
class DeepLinkService {
public:
    using RawLinkCallback = std::function<QCoro::Task<>(QString link)>;
    using Listener = std::function<void(const DeepLinkEventPtr &)>;

    static DeepLinkService &instance();

    // Once: stores the callback, dispatches the launch link, then follows later links.
    QCoro::Task<> init(std::shared_ptr<DeepLinkSource> source, RawLinkCallback onRawLink);

    // Every action from now on, starting with the latest one (delivered on the main loop).
    [[nodiscard]] state::Subscription listen(Listener listener);
    bool hasPendingLaunchAction() const { return _latest != nullptr; }
    DeepLinkEventPtr latestAction() const { return _latest; }

    // Handles one link (as the source does for each); throws when init has not run.
    QCoro::Task<> dispatch(QString link);

private:
    void publish(DeepLinkEventPtr action);
    void enqueue(const QString &link);
    QCoro::Task<> drain();

    std::shared_ptr<DeepLinkSource> _source;
    RawLinkCallback _onRawLink;
    bool _initialised = false;
    DeepLinkEventPtr _latest;
    struct Entry {
        std::shared_ptr<bool> alive;
        std::shared_ptr<Listener> fn;
    };
    std::vector<Entry> _listeners;
    std::deque<QString> _queue;
    bool _draining = false;

public:
    DeepLinkService() = default; // tests make their own
};

} // namespace vel
