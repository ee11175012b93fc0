#include "desktop_ui/task_details/open_from_notification.h"

#include "core/async/async.h"
#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/card_properties_service/card_properties_service.h"
#include "data/services/projects_service/projects_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/storages/user_storage/user_storage.h"

#include <map>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace vel::task_details {

namespace {

constexpr qint64 kOfnOpenDelayMs = 500;

QSet<QString> &ofnGuards() {
    static QSet<QString> uids;
    return uids;
}

// A wait for the sync that brings an object: the subscription and the account it was taken for.
struct OfnSyncWait {
    state::Subscription subscription;
    QString login;
};
std::map<QString, OfnSyncWait> &ofnWaits() {
    static std::map<QString, OfnSyncWait> all;
    return all;
}

QString ofnLogin() {
    auto &l = locator();
    return l.isRegistered<UserStorage>() ? l.get<UserStorage>()->readUserLogin().value_or(QString()) : QString();
}

void ofnRelease(const QString &key) {
    ofnGuards().remove(key);
    auto it = ofnWaits().find(key);
    if (it != ofnWaits().end()) {
        it->second.subscription.cancel();
        ofnWaits().erase(it);
    }
}

// Waits for the next syncs until lookup finds the object, then runs open once. The wait ends
// by itself when the account is no longer the one that asked.
void waitForSync(const QString &key, std::function<QCoro::Task<bool>()> lookup, std::function<void()> open) {
    auto &l = locator();
    if (!l.isRegistered<SyncService>()) return;
    const QString login = ofnLogin();
    auto busy = std::make_shared<bool>(false);
    auto listener = [key, login, lookup, open, busy](const SyncEvents &e) {
        if (!std::holds_alternative<UpdateStateMessageEvent>(e) || !ofnWaits().count(key) || *busy) return;
        if (ofnLogin() != login) {
            ofnRelease(key);
            return;
        }
        *busy = true;
        auto check = [](QString key, std::function<QCoro::Task<bool>()> lookup, std::function<void()> open,
                        std::shared_ptr<bool> busy) -> QCoro::Task<> {
            auto find = lookup();
            const bool found = co_await std::move(find);
            *busy = false;
            if (!found || !ofnWaits().count(key)) co_return;
            ofnRelease(key);
            open();
        };
        async::detach(check(key, lookup, open, busy), QStringLiteral("Open a notification's object after a sync"));
    };
    OfnSyncWait w{l.get<SyncService>()->listenSyncEvents(listener), login};
    ofnWaits()[key] = std::move(w);
}

// A failed read is logged and counts as not found; failed (when given) tells the caller.
template <class T, class F>
QCoro::Task<std::optional<T>> ofnLookup(F read, QString what, bool *failed) {
    try {
        auto job = read();
        co_return co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error load %1 [OpenFromNotificationHelper]").arg(what), QString::fromUtf8(e.what()));
        if (failed) *failed = true;
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ProjectElement>> findProject(QString uid, bool *failed) {
    auto &l = locator();
    if (ofnLogin().isEmpty() || uid.isEmpty() || !l.isRegistered<ProjectsService>()) co_return std::nullopt;
    auto projects = l.get<ProjectsService>();
    auto job = ofnLookup<ProjectElement>([projects, uid] { return projects->getProject(uid); },
                                         QStringLiteral("project"), failed);
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<Board>> findBoard(QString uid, bool *failed) {
    auto &l = locator();
    if (!l.isRegistered<BoardsService>()) co_return std::nullopt;
    auto boards = l.get<BoardsService>();
    auto job = ofnLookup<Board>([boards, uid] { return boards->getBoardByUID(uid); }, QStringLiteral("board"), failed);
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<CardElement>> findCard(QString uid) {
    auto &l = locator();
    if (!l.isRegistered<CardPropertiesService>()) co_return std::nullopt;
    auto cards = l.get<CardPropertiesService>();
    auto job = ofnLookup<CardElement>([cards, uid] { return cards->getCardByUid(uid); }, QStringLiteral("card"),
                                      nullptr);
    co_return co_await std::move(job);
}

// Half a second later (the tab shows by then), and only while the context is there.
QCoro::Task<bool> ofnAfterDelay(QPointer<QWidget> context) {
    auto wait = TimerSource::instance().delay(kOfnOpenDelayMs);
    co_await std::move(wait);
    co_return !context.isNull();
}

QCoro::Task<> pushProject(QPointer<QWidget> context, QString uid, OpenFromNotificationHelper::Push push) {
    auto wait = ofnAfterDelay(context);
    const bool still = co_await std::move(wait);
    ofnGuards().remove(uid);
    if (still && push) push(QStringLiteral("/project_tasks"), QVariantMap{{QStringLiteral("project"), uid}});
}

// The kanban page of a board; the guard goes when the page closes.
QCoro::Task<> pushBoard(QPointer<QWidget> context, QString uid, QString name, OpenFromNotificationHelper::Push push) {
    auto wait = ofnAfterDelay(context);
    const bool still = co_await std::move(wait);
    if (!still || !push) {
        ofnGuards().remove(uid);
        co_return;
    }
    Completer<QVariant> closed = push(QStringLiteral("/kanban_screen"),
                                      QVariantMap{{QStringLiteral("board"), uid},
                                                  {QStringLiteral("name"), name},
                                                  {QStringLiteral("tabIndex"), 6}});
    co_await closed;
    ofnGuards().remove(uid);
}

QString boardKey(const QString &uid) { return QStringLiteral("board:") + uid; }
QString cardKey(const QString &uid) { return QStringLiteral("card:") + uid; }
QString projectKey(const QString &uid) { return QStringLiteral("project:") + uid; }

} // namespace

bool OpenFromNotificationHelper::isGuarded(const QString &uid) {
    const QString u = uid.toUpper();
    return ofnGuards().contains(projectKey(u)) || ofnGuards().contains(boardKey(u)) || ofnGuards().contains(cardKey(u));
}

int OpenFromNotificationHelper::waitingCount() { return int(ofnWaits().size()); }

void OpenFromNotificationHelper::releaseAll() {
    for (auto &[k, w] : ofnWaits()) w.subscription.cancel();
    ofnWaits().clear();
    ofnGuards().clear();
}

QCoro::Task<> OpenFromNotificationHelper::openProjectFromNotification(QWidget *context, QString uid, Push push) {
    QPointer<QWidget> ctx(context);
    const QString u = uid.toUpper(), key = projectKey(u);
    if (u.isEmpty() || ofnGuards().contains(key)) co_return;
    ofnGuards().insert(key);
    bool failed = false;
    auto find = findProject(u, &failed);
    const auto project = co_await std::move(find);
    // A store that fails opens nothing, and a later notification may try again.
    if (failed) {
        ofnGuards().remove(key);
        co_return;
    }
    if (project) {
        if (!ctx) {
            ofnGuards().remove(key);
            co_return;
        }
        auto open = [](QPointer<QWidget> ctx, QString u, QString key, Push push) -> QCoro::Task<> {
            auto wait = ofnAfterDelay(ctx);
            const bool still = co_await std::move(wait);
            ofnGuards().remove(key);
            if (still && push) push(QStringLiteral("/project_tasks"), QVariantMap{{QStringLiteral("project"), u}});
        };
        auto job = open(ctx, u, key, push);
        async::detach(std::move(job), QStringLiteral("Open a project from a notification"));
        co_return;
    }
    // Not synced yet (or nobody signed in): the next sync that brings it opens it.
    waitForSync(
            key,
            [u]() -> QCoro::Task<bool> {
                auto find = findProject(u, nullptr);
                const auto p = co_await std::move(find);
                co_return p.has_value();
            },
            [ctx, u, push] {
                if (!ctx) return;
                async::detach(pushProject(ctx, u, push), QStringLiteral("Open a project after a sync"));
            });
}

QCoro::Task<> OpenFromNotificationHelper::openBoardByNotification(QWidget *context, QString uid, Push push) {
    QPointer<QWidget> ctx(context);
    const QString u = uid.toUpper(), key = boardKey(u);
    if (u.isEmpty() || ofnGuards().contains(key)) co_return;
    ofnGuards().insert(key);
    bool failed = false;
    auto find = findBoard(u, &failed);
    const auto board = co_await std::move(find);
    if (failed) {
        ofnGuards().remove(key);
        co_return;
    }
    if (board) {
        if (!ctx) {
            ofnGuards().remove(key);
            co_return;
        }
        auto open = [](QPointer<QWidget> ctx, QString key, QString u, QString name, Push push) -> QCoro::Task<> {
            auto wait = ofnAfterDelay(ctx);
            const bool still = co_await std::move(wait);
            if (!still || !push) {
                ofnGuards().remove(key);
                co_return;
            }
            Completer<QVariant> closed = push(QStringLiteral("/kanban_screen"),
                                              QVariantMap{{QStringLiteral("board"), u},
                                                          {QStringLiteral("name"), name},
                                                          {QStringLiteral("tabIndex"), 6}});
            co_await closed;
            ofnGuards().remove(key);
        };
        auto job = open(ctx, key, u, board->name, push);
        async::detach(std::move(job), QStringLiteral("Open a board from a notification"));
        co_return;
    }
    waitForSync(
            key,
            [u]() -> QCoro::Task<bool> {
                auto find = findBoard(u, nullptr);
                const auto b = co_await std::move(find);
                co_return b.has_value();
            },
            [ctx, u, key, push] {
                if (!ctx) return;
                ofnGuards().insert(key); // shown again until the page closes
                auto job = pushBoard(ctx, u, QString(), push);
                async::detach(std::move(job), QStringLiteral("Open a board after a sync"));
            });
}

QCoro::Task<> OpenFromNotificationHelper::openCardFromNotification(QWidget *context, QString uid, Push push) {
    QPointer<QWidget> ctx(context);
    const QString u = uid.toUpper(), key = cardKey(u);
    if (u.isEmpty() || ofnGuards().contains(key)) co_return;
    ofnGuards().insert(key);
    auto find = findCard(u);
    const auto card = co_await std::move(find);
    if (!ctx || !push) {
        ofnGuards().remove(key);
        co_return;
    }
    QVariantMap args{{QStringLiteral("card"), u}};
    if (card && !card->boardUid.isEmpty()) {
        // The card's board opens behind its window.
        const QString board = card->boardUid.toUpper();
        auto behind = [](QPointer<QWidget> ctx, QString board, QString name, Push push) -> QCoro::Task<> {
            auto wait = ofnAfterDelay(ctx);
            const bool still = co_await std::move(wait);
            if (still)
                push(QStringLiteral("/kanban_screen"),
                     QVariantMap{{QStringLiteral("board"), board},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("tabIndex"), 6}});
        };
        auto job = behind(ctx, board, card->boardName, push);
        async::detach(std::move(job), QStringLiteral("Open a card's board"));
        args.insert(QStringLiteral("board"), board);
    } else {
        // Not synced yet: the card window waits for the sync that brings it.
        args.insert(QStringLiteral("waitForSync"), true);
    }
    Completer<QVariant> closed = push(QStringLiteral("/card_details"), args);
    co_await closed;
    ofnGuards().remove(key);
}

QCoro::Task<> openNotificationTarget(QWidget *context, NotificationType type, QString uid,
                                     OpenFromNotificationHelper::Push push) {
    using H = OpenFromNotificationHelper;
    switch (type) {
    case NotificationType::project: {
        auto job = H::openProjectFromNotification(context, uid, std::move(push));
        co_await std::move(job);
        break;
    }
    case NotificationType::board: {
        auto job = H::openBoardByNotification(context, uid, std::move(push));
        co_await std::move(job);
        break;
    }
    case NotificationType::card: {
        auto job = H::openCardFromNotification(context, uid, std::move(push));
        co_await std::move(job);
        break;
    }
    default: break;
    }
}

} // namespace vel::task_details
