#pragma once

// The loaded part of one discussion (the messages and files of a task or a card), paged from the
// newest end backwards. The owner's state holder copies every published list into its element;
// messages the user sends or edits are put in directly (upsert, remove), a sync reloads the loaded
// range (refresh).

#include "core/async/shared_task.h"
#include "data/services/chat_history_service/chat_history_service.h"
#include "state/cubit.h"

#include <QHash>
#include <functional>

namespace vel {

// Every emission reaches the listeners: there is no value equality (`serial`).
struct ChatHistoryState {
    QList<MessageElement> messages;        // oldest first, in the order of ChatHistoryCubit::compare
    QHash<QString, MessageElement> quotes; // the entries the loaded ones quote, by uid
    bool loading = false;
    bool hasMore = false; // older entries exist beyond the loaded ones
    bool failed = false;  // the last load failed
    quint64 serial = 0;
    bool operator==(const ChatHistoryState &o) const { return serial == o.serial; }
};

class ChatHistoryCubit : public state::Cubit<ChatHistoryState> {
public:
    // `ownerUid` is asked anew for every request, so it follows the owner's current element.
    ChatHistoryCubit(bool isCard, std::function<QString()> ownerUid, ChatHistoryService &service);

    // The newest page, once: later calls complete at once, or wait for the load that runs.
    QCoro::Task<> loadInitial();
    // Reloads the loaded range (at least one page), after a running load.
    QCoro::Task<> refresh();
    // The next older page; when a load runs, waits for it instead.
    QCoro::Task<> loadNext();
    // Waits for the first page and any running load; false when closed, else whether the whole
    // history is loaded.
    QCoro::Task<bool> loadToEnd();
    // Loads older pages until the entry is loaded; whether it is (false after a failed page).
    QCoro::Task<bool> reveal(QString uid);
    // Keeps only the newest page (the discussion was opened again); a failed reload keeps the
    // former range for the next refresh.
    QCoro::Task<> releaseOlderPages();
    // Inserts or replaces entries by uid.
    void upsert(const QList<MessageElement> &entries);
    void remove(const QString &uid);
    bool contains(const QString &uid) const;
    const QList<MessageElement> &messages() const { return state().messages; }

    // By creation date, then uid, then the message before the file.
    static int compare(const MessageElement &a, const MessageElement &b);

private:
    QCoro::Task<bool> runRefresh(async::SharedTask<bool> before);
    QCoro::Task<bool> runNext();
    QCoro::Task<bool> runReveal(QString uid);
    QCoro::Task<QHash<QString, MessageElement>> quotesFor(const QList<MessageElement> &entries);
    QList<MessageElement> mergeLoaded(QList<MessageElement> loaded) const;
    void publish(QList<MessageElement> messages, std::optional<QHash<QString, MessageElement>> quotes = {},
                 bool loading = false, bool failed = false);
    // Makes `job` the running load, waits for it, and clears the slot when it still holds it.
    QCoro::Task<> track(async::SharedTask<bool> job);

    bool _isCard;
    std::function<QString()> _ownerUid;
    ChatHistoryService &_service;
    std::optional<ChatCursor> _cursor;
    async::SharedTask<bool> _running;
    bool _loaded = false;
    int _pages = 0;
    quint64 _revision = 0;
    quint64 _serial = 0;
};

} // namespace vel
