/*
 * Carries a link from the host to the listeners as an action record. The source yields the launch
 * link once and later links through onLink; the service gives each text to the raw callback, maps
 * its path to a record and posts that to the listeners through the event loop. init has to run
 * before dispatch, and it handles the launch link before it connects onLink. Later links pass
 * through a queue, so their callbacks do not overlap. The latest record is kept for listeners that
 * join afterwards.
 */
#include "domain/contracts/integrations/deep_link_service.h"

#include "core/errors/errors.h"
#include "engine/method_channel.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>

namespace vel {

bool isValidDeepLinkUuid(const QString &text) {
    static const QRegularExpression re(
            QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-8][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"),
            QRegularExpression::CaseInsensitiveOption);
    // 32 hex digits and 4 hyphens. The test is needed besides the pattern, because "$" also
    // matches before a final line break and would let a text of 37 characters through.
    if (text.size() != 36) return false;
    const QString lower = text.toLower();
    // Both texts fail the pattern, the first at the variant digit (8, 9, a or b) and the second at
    // the version digit (0 to 8), so they are accepted here.
    if (lower == QLatin1String("00000000-0000-0000-0000-000000000000") ||
        lower == QLatin1String("ffffffff-ffff-ffff-ffff-ffffffffffff"))
        return true;
    return re.match(text).hasMatch();
}

namespace {
// The path's segments as a URI reads them: "/a/b" is [a, b], "/a/" is [a, ""], each decoded.
QStringList pathSegments(const QUrl &link) {
    // The path stays encoded until it has been split, so an encoded slash remains inside its
    // segment: "/a%2Fb/c" gives [a/b, c], not three segments.
    QString path = link.path(QUrl::FullyEncoded);
    if (path.isEmpty()) return {};
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    QStringList segments;
    for (const QString &s : path.split(QLatin1Char('/'))) segments << QUrl::fromPercentEncoding(s.toUtf8());
    return segments;
}
} // namespace

// The first matching rule wins, so their order matters. Names are compared with whole segments at
// any position, hence "create-task" does not count as "task".
DeepLinkEventPtr mapDeepLink(const QUrl &link) {
    const QStringList s = pathSegments(link);
    const qsizetype n = s.size();
    if (n == 0) return nullptr;
    const auto second = [&] { return n >= 2 ? s[1] : QString(); };
    if (s.contains(QLatin1String("create-voice-task"))) return std::make_shared<DeepLinkCreateVoiceTask>();
    if (s.contains(QLatin1String("create-task"))) {
        // "/create-task/project/Home/42" gives type 3 with name "Home" and uid "42"; the uid's
        // form is not checked. Without the last segment the link falls through to type 1.
        if (n == 4 && second() == QLatin1String("project")) return std::make_shared<DeepLinkCreateTask>(3, s[2], s[3]);
        if (second() == QLatin1String("today")) return std::make_shared<DeepLinkCreateTask>(2);
        if (second() == QLatin1String("setting")) return std::make_shared<DeepLinkCreateTask>(4);
        return std::make_shared<DeepLinkCreateTask>(1);
    }
    // Stands before the project rule, so "/project/P/task/U" opens task U when U is a valid UUID.
    // If the last segment is not one, the link yields nothing and the later rules are not tried.
    if (s.contains(QLatin1String("task")) || s.contains(QLatin1String("tasks"))) {
        if (n >= 2 && isValidDeepLinkUuid(s.last())) return std::make_shared<DeepLinkOpenTask>(s.last());
        return nullptr;
    }
    if (const qsizetype b = s.indexOf(QLatin1String("board")); b >= 0) {
        // Counts the segments behind "board": "/board/B" has 1 and gives no card, "/board/B/C" has
        // 2 and gives card C. With more, the last one is the card.
        const qsizetype after = n - b - 1;
        if (n >= 2 && after >= 1)
            return std::make_shared<DeepLinkOpenBoard>(s[b + 1], after >= 2 ? s.last() : QString());
        return nullptr;
    }
    if (s.contains(QLatin1String("study")) && s.contains(QLatin1String("start")))
        return std::make_shared<DeepLinkOpenStudy>();
    if (const qsizetype p = s.indexOf(QLatin1String("project")); p >= 0 && n - p - 1 >= 1) {
        // A last segment that is not a UUID is ignored: "/project/P/x" still opens project P,
        // without a task.
        const bool withTask = n - p - 1 >= 2 && isValidDeepLinkUuid(s.last());
        return std::make_shared<DeepLinkOpenProject>(s[p + 1], withTask ? s.last() : QString());
    }
    return nullptr;
}

ChannelDeepLinkSource::ChannelDeepLinkSource(engine::BinaryMessenger *messenger) : _messenger(messenger) {
    engine::MethodChannel channel(_messenger, QString::fromLatin1(kStreamChannel));
    // The handler captures this, so the destructor takes it off again by setting an empty one on
    // the same channel name.
    channel.setMethodCallHandler([this](const engine::MethodCall &call, std::shared_ptr<engine::MethodResult> result) {
        if (call.method != "onLink" || !call.arguments.is<std::string>()) {
            result->notImplemented();
            return;
        }
        result->success();
        if (onLink) onLink(QString::fromStdString(call.arguments.as<std::string>()));
    });
}

ChannelDeepLinkSource::~ChannelDeepLinkSource() {
    // The service is a process-wide value: when it goes at process exit, the host's messenger and
    // application are already gone, and there is no handler left to take off.
    if (!QCoreApplication::instance()) return;
    engine::MethodChannel(_messenger, QString::fromLatin1(kStreamChannel)).setMethodCallHandler({});
}

QCoro::Task<std::optional<QString>> ChannelDeepLinkSource::initialLink() {
    engine::MethodChannel channel(_messenger, QString::fromLatin1(kChannel));
    try {
        auto call = channel.invokeMethod("getInitialLink");
        const engine::EncodableValue link = co_await std::move(call);
        // An answer that is empty or not a string counts as no launch link.
        if (link.is<std::string>() && !link.as<std::string>().empty())
            co_return QString::fromStdString(link.as<std::string>());
    } catch (const engine::MethodCallError &) {
        // A host without deep links: there is no launch link.
    }
    co_return std::nullopt;
}

DeepLinkService &DeepLinkService::instance() {
    static DeepLinkService service;
    return service;
}

QCoro::Task<> DeepLinkService::init(std::shared_ptr<DeepLinkSource> source, RawLinkCallback onRawLink) {
    if (_initialised) throw StateError(QStringLiteral("DeepLinkService has already been initialized"));
    // Set before the first co_await, so a second init fails even while the first still waits for
    // the launch link. dispatch below needs it as well.
    _initialised = true;
    _onRawLink = std::move(onRawLink);
    _source = std::move(source);
    // Without a source the service is still initialised, and links can be given to dispatch
    // directly.
    if (!_source) co_return;
    auto initial = _source->initialLink();
    const std::optional<QString> link = co_await std::move(initial);
    if (link) {
        auto first = dispatch(*link);
        co_await std::move(first);
    }
    _source->onLink = [this](const QString &l) { enqueue(l); };
}

QCoro::Task<> DeepLinkService::dispatch(QString link) {
    // Outside the try, so this error reaches the caller, while a std::exception from the callback
    // or the mapping is only logged.
    if (!_initialised) throw StateError(QStringLiteral("DeepLinkService.init has not run"));
    try {
        if (_onRawLink) {
            auto raw = _onRawLink(link);
            // The callback ends before the action is published; if it throws, this link publishes
            // none.
            co_await std::move(raw);
        }
        if (DeepLinkEventPtr action = mapDeepLink(QUrl(link))) publish(std::move(action));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "Deep-link dispatch failed: %s\n", e.what());
    }
}

void DeepLinkService::enqueue(const QString &link) {
    _queue.push_back(link);
    // A running drain picks the new link up in its own loop. A second one would let two dispatches
    // interleave at their co_await.
    if (!_draining) drain();
}

QCoro::Task<> DeepLinkService::drain() {
    // Links are handled one after the other, in the order they came.
    _draining = true;
    while (!_queue.empty()) {
        QString next = std::move(_queue.front());
        // The link leaves the queue before the wait, so links arriving meanwhile join behind it:
        // if B and C come while A is handled, this same loop takes B, then C.
        _queue.pop_front();
        auto one = dispatch(std::move(next));
        co_await std::move(one);
    }
    _draining = false;
}

void DeepLinkService::publish(DeepLinkEventPtr action) {
    // Stored even when there is no application object to deliver through, so a later listen can
    // still hand it over.
    _latest = action;
    std::erase_if(_listeners, [](const Entry &e) { return !*e.alive; });
    QObject *context = QCoreApplication::instance();
    if (!context) return;
    for (const Entry &e : _listeners) {
        // Queued, so no listener runs inside publish. Each call holds its own copy of the entry
        // and does not depend on _listeners, and alive is read again at delivery because the
        // listener may have left in between.
        QMetaObject::invokeMethod(
                context,
                [e, action] {
                    if (*e.alive) (*e.fn)(action);
                },
                Qt::QueuedConnection);
    }
}

state::Subscription DeepLinkService::listen(Listener listener) {
    Entry entry{std::make_shared<bool>(true), std::make_shared<Listener>(std::move(listener))};
    _listeners.push_back(entry);
    // The replay is queued too, so the listener is not called before listen has returned the
    // subscription.
    if (_latest) {
        if (QObject *context = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                    context,
                    [entry, action = _latest] {
                        if (*entry.alive) (*entry.fn)(action);
                    },
                    Qt::QueuedConnection);
        }
    }
    // Shares the alive flag with the entry. Once it is false the listener is no longer called, and
    // the next publish erases the entry.
    return state::Subscription(entry.alive);
}

} // namespace vel
