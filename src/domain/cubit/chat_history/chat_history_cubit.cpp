/*
 * Keeps a paged discussion list in memory, and runs its loads one at a time through a single slot,
 * `_running`, which track() fills and clears. A load reads pages, merges them with the entries on
 * show, fetches the quoted entries, and only then writes the cursor, the page count and the new
 * state together. Direct changes by upsert() and remove() do not wait for a load; they raise
 * `_revision`, and a load that sees another number than it started with reads again. Each
 * coroutine holds a QPointer to the cubit and checks it after a wait, since the cubit may be gone
 * or closed by then.
 */
#include "domain/cubit/chat_history/chat_history_cubit.h"

#include "core/errors/error_text.h"
#include "core/utils/logger/logger.h"

#include <QPointer>
#include <QSet>
#include <algorithm>

namespace vel {

namespace {
// The histories releasing their older pages now: their reload keeps no older entry.
QSet<const ChatHistoryCubit *> &releasing() {
    // One set shared by the histories. It holds bare addresses used as keys and never
    // dereferenced, so releaseOlderPages() has to take its own entry out again.
    static QSet<const ChatHistoryCubit *> set;
    return set;
}
} // namespace

ChatHistoryCubit::ChatHistoryCubit(bool isCard, std::function<QString()> ownerUid, ChatHistoryService &service)
    : Cubit(ChatHistoryState{}), _isCard(isCard), _ownerUid(std::move(ownerUid)), _service(service) {}

// Gives 0 only when date, uid and kind all match. The uid decides between entries of the same
// moment, so their order does not change from one reload to the next.
int ChatHistoryCubit::compare(const MessageElement &a, const MessageElement &b) {
    if (a.createTime != b.createTime) return a.createTime < b.createTime ? -1 : 1;
    if (const int byUid = a.uid.compare(b.uid); byUid != 0) return byUid < 0 ? -1 : 1;
    if (a.isFile != b.isFile) return a.isFile ? 1 : -1;
    return 0;
}

bool ChatHistoryCubit::contains(const QString &uid) const {
    return std::any_of(messages().begin(), messages().end(), [&](const MessageElement &m) { return m.uid == uid; });
}

// The single way to a new state. Without `quotes` the quotes already shown stay. `hasMore` is
// taken from `_cursor`, so a load has to set the cursor before it publishes. The serial grows with
// each call, which makes two states differ even when their lists are the same.
void ChatHistoryCubit::publish(QList<MessageElement> list, std::optional<QHash<QString, MessageElement>> quotes,
                               bool loading, bool failed) {
    if (isClosed()) return;
    ChatHistoryState next;
    next.messages = std::move(list);
    next.quotes = quotes ? std::move(*quotes) : state().quotes;
    next.loading = loading;
    next.hasMore = _cursor.has_value();
    next.failed = failed;
    next.serial = ++_serial;
    emit(std::move(next));
}

// Adds to `loaded` the shown entries that are not stored yet, and sorts the result. A stored entry
// missing from `loaded` is dropped, which is how a refresh lets deleted entries go; runNext() and
// runReveal() therefore add the shown messages to their list before they call this.
QList<MessageElement> ChatHistoryCubit::mergeLoaded(QList<MessageElement> loaded) const {
    // Entries that are not stored yet (being uploaded) survive any reload.
    QSet<QString> uids;
    for (const MessageElement &m : loaded) uids.insert(m.uid);
    // Releasing older pages keeps only the not-stored entries newer than the page's oldest one.
    const auto oldest =
            std::min_element(loaded.begin(), loaded.end(),
                             [](const MessageElement &a, const MessageElement &b) { return compare(a, b) < 0; });
    // A copy, not the iterator: the loop below appends to `loaded`, which may move its elements.
    // With an oldest page entry of 10:00, an upload of 09:00 is dropped and one of 10:05 stays. An
    // empty page sets no floor, so the uploads all stay.
    const std::optional<MessageElement> floor = releasing().contains(this) && oldest != loaded.end()
            ? std::optional<MessageElement>(*oldest)
            : std::nullopt;
    for (const MessageElement &m : messages())
        if (m.isLoaded == false && !uids.contains(m.uid) && (!floor || compare(m, *floor) > 0)) loaded.push_back(m);
    std::stable_sort(loaded.begin(), loaded.end(),
                     [](const MessageElement &a, const MessageElement &b) { return compare(a, b) < 0; });
    return loaded;
}

// Asks for each quoted uid once, and not at all when nothing is quoted. A quoted entry the service
// does not return simply has no key in the result. `entries` is a reference and is read completely
// before the first wait.
QCoro::Task<QHash<QString, MessageElement>> ChatHistoryCubit::quotesFor(const QList<MessageElement> &entries) {
    QStringList uids;
    QSet<QString> seen;
    for (const MessageElement &m : entries)
        if (m.quoteUid && !m.quoteUid->isEmpty() && !seen.contains(*m.quoteUid)) {
            seen.insert(*m.quoteUid);
            uids << *m.quoteUid;
        }
    QHash<QString, MessageElement> out;
    if (uids.isEmpty()) co_return out;
    auto read = _service.byIds(uids, _isCard, _ownerUid());
    for (const MessageElement &m : co_await std::move(read)) out.insert(m.uid, m);
    co_return out;
}

QCoro::Task<> ChatHistoryCubit::track(async::SharedTask<bool> job) {
    QPointer<ChatHistoryCubit> guard(this);
    _running = job;
    auto done = job.result();
    co_await std::move(done);
    // A later refresh() may have put its own job into the slot during the wait. Clearing it
    // regardless would hide that running load from the other methods.
    if (guard && _running == job) _running = {};
}

QCoro::Task<> ChatHistoryCubit::loadInitial() {
    // `_loaded` is set by a successful refresh only, so after a failed first load the next call
    // tries again.
    if (_loaded || isClosed()) co_return;
    if (_running.isValid() && !_running.isDone()) {
        auto running = _running.result();
        co_await std::move(running);
        co_return;
    }
    auto job = refresh();
    co_await std::move(job);
}

QCoro::Task<> ChatHistoryCubit::refresh() {
    if (isClosed()) co_return;
    // Taken before track() puts the new job into the slot. Refreshes thus form a chain: with one
    // load running, a second refresh waits for it and a third waits for the second.
    const async::SharedTask<bool> before =
            _running.isValid() && !_running.isDone() ? _running : async::SharedTask<bool>();
    auto job = track(async::SharedTask<bool>::start(runRefresh(before)));
    co_await std::move(job);
}

// Reads as many pages as were loaded before, from the newest end, and replaces the list by them.
// The cursor, the page count and `_loaded` change only after the last check, with no wait in
// between, so a failed or repeated run leaves the former range as it was.
QCoro::Task<bool> ChatHistoryCubit::runRefresh(async::SharedTask<bool> before) {
    QPointer<ChatHistoryCubit> guard(this);
    if (before.isValid()) {
        auto wait = before.result();
        co_await std::move(wait);
        if (!guard || isClosed()) co_return false;
    }
    try {
        while (true) {
            const quint64 revision = _revision;
            const int target = std::max(1, _pages);
            publish(messages(), std::nullopt, true);
            QList<MessageElement> gathered;
            std::optional<ChatCursor> cursor;
            int read = 0;
            // Stops early when the history has become shorter: with a target of 3 and no cursor
            // after the second page, `read` is 2 and `_pages` becomes 2.
            do {
                auto page = _service.page(_isCard, _ownerUid(), cursor, false, ChatHistoryOrder::newestFirst);
                ChatPage got = co_await std::move(page);
                if (!guard || isClosed()) co_return false;
                got.items.append(gathered);
                gathered = std::move(got.items);
                cursor = got.nextCursor;
                ++read;
            } while (cursor && read < target);
            // An upsert or a removal came during the reading, so the pages may hold an older
            // version of it. The current list stays and the whole range is read anew.
            if (revision != _revision) {
                publish(messages());
                continue;
            }
            QList<MessageElement> merged = mergeLoaded(std::move(gathered));
            auto quoting = quotesFor(merged);
            auto quotes = co_await std::move(quoting);
            if (!guard || isClosed()) co_return false;
            // The quotes were another wait, and `merged` was built before it. Publishing it after
            // a change would undo that change.
            if (revision != _revision) continue;
            _cursor = cursor;
            _pages = read;
            _loaded = true;
            publish(std::move(merged), std::move(quotes));
            co_return true;
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to refresh chat history"), errorText(e));
        // The list stays as it is and only the flags change. The exception may arrive after the
        // cubit is gone, hence the guard.
        if (guard) publish(messages(), std::nullopt, false, true);
    }
    co_return false;
}

QCoro::Task<> ChatHistoryCubit::loadNext() {
    if (_running.isValid() && !_running.isDone()) {
        auto running = _running.result();
        co_await std::move(running);
        co_return;
    }
    if (!_cursor || isClosed()) co_return;
    auto job = track(async::SharedTask<bool>::start(runNext()));
    co_await std::move(job);
}

// Reads one page from `_cursor` and puts it together with the shown messages. The cursor moves on
// only after success, so after a failure or a change in between the same page is read again and
// none is skipped.
QCoro::Task<bool> ChatHistoryCubit::runNext() {
    QPointer<ChatHistoryCubit> guard(this);
    try {
        while (true) {
            const quint64 revision = _revision;
            publish(messages(), std::nullopt, true);
            auto page = _service.page(_isCard, _ownerUid(), _cursor, false, ChatHistoryOrder::newestFirst);
            ChatPage got = co_await std::move(page);
            if (!guard || isClosed()) co_return false;
            // The page's version of an entry wins.
            QSet<QString> fresh;
            for (const MessageElement &m : got.items) fresh.insert(m.uid);
            QList<MessageElement> combined = got.items;
            for (const MessageElement &m : messages())
                if (!fresh.contains(m.uid)) combined.push_back(m);
            QList<MessageElement> merged = mergeLoaded(std::move(combined));
            auto quoting = quotesFor(merged);
            auto quotes = co_await std::move(quoting);
            if (!guard || isClosed()) co_return false;
            if (revision != _revision) continue;
            _cursor = got.nextCursor;
            ++_pages;
            publish(std::move(merged), std::move(quotes));
            co_return true;
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to load next chat messages"), errorText(e));
        if (guard) publish(messages(), std::nullopt, false, true);
    }
    co_return false;
}

QCoro::Task<bool> ChatHistoryCubit::loadToEnd() {
    QPointer<ChatHistoryCubit> guard(this);
    auto initial = loadInitial();
    co_await std::move(initial);
    if (!guard || isClosed()) co_return false;
    // Another load may have taken the slot while this one waited, so the slot is looked at again
    // after each wait until it is free.
    while (_running.isValid() && !_running.isDone()) {
        auto running = _running.result();
        co_await std::move(running);
        if (!guard || isClosed()) co_return false;
    }
    co_return !state().hasMore;
}

QCoro::Task<bool> ChatHistoryCubit::reveal(QString uid) {
    QPointer<ChatHistoryCubit> guard(this);
    if (_running.isValid() && !_running.isDone()) {
        auto running = _running.result();
        co_await std::move(running);
        if (!guard) co_return false;
    }
    if (isClosed()) co_return false;
    // Either the entry is already shown, or there is no older page left to look in. Both cases are
    // answered without a load.
    if (contains(uid) || !_cursor) co_return contains(uid);
    auto job = track(async::SharedTask<bool>::start(runReveal(uid)));
    co_await std::move(job);
    if (!guard || isClosed() || state().failed) co_return false;
    co_return contains(uid);
}

// Reads the older pages one after the other until one holds the entry (or none is left), then
// shows them all at once: one merge for the whole way back, not one per page.
QCoro::Task<bool> ChatHistoryCubit::runReveal(QString uid) {
    QPointer<ChatHistoryCubit> guard(this);
    try {
        while (true) {
            const quint64 revision = _revision;
            publish(messages(), std::nullopt, true);
            std::optional<ChatCursor> cursor = _cursor;
            QList<MessageElement> older;
            QSet<QString> fresh;
            int pages = 0;
            // With page 1 loaded and the entry on page 4, this reads pages 2, 3 and 4 and `_pages`
            // goes from 1 to 4. The cursor is a local copy, so a repeated run starts again from
            // the old position.
            while (cursor && !fresh.contains(uid)) {
                auto page = _service.page(_isCard, _ownerUid(), cursor, false, ChatHistoryOrder::newestFirst);
                ChatPage got = co_await std::move(page);
                if (!guard || isClosed()) co_return false;
                for (const MessageElement &m : got.items) {
                    fresh.insert(m.uid);
                    older.push_back(m);
                }
                cursor = got.nextCursor;
                ++pages;
            }
            // The pages' version of an entry wins.
            for (const MessageElement &m : messages())
                if (!fresh.contains(m.uid)) older.push_back(m);
            QList<MessageElement> merged = mergeLoaded(std::move(older));
            auto quoting = quotesFor(merged);
            auto quotes = co_await std::move(quoting);
            if (!guard || isClosed()) co_return false;
            if (revision != _revision) continue;
            _cursor = cursor;
            _pages += pages;
            publish(std::move(merged), std::move(quotes));
            co_return true;
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Unable to load chat messages up to an entry"), errorText(e));
        if (guard) publish(messages(), std::nullopt, false, true);
    }
    co_return false;
}

// runRefresh() takes its target from `_pages`, so the count is lowered before the reload starts.
// The mark in releasing() lets mergeLoaded() also drop uploads older than the new page.
QCoro::Task<> ChatHistoryCubit::releaseOlderPages() {
    if (_pages <= 1 || isClosed()) co_return;
    QPointer<ChatHistoryCubit> guard(this);
    const int before = _pages;
    _pages = 1;
    releasing().insert(this);
    auto reload = refresh();
    co_await std::move(reload);
    // Done before the guard is checked, and needs the address only. If it stayed in the set, a
    // later history created at the same address would count as releasing.
    releasing().remove(this);
    if (!guard) co_return;
    if (state().failed) _pages = before;
}

// When a uid occurs twice in `entries`, the last one wins, because the search also covers what was
// just appended. The raised revision makes a running load read again, so its older page cannot
// overwrite these entries.
void ChatHistoryCubit::upsert(const QList<MessageElement> &entries) {
    if (entries.isEmpty() || isClosed()) return;
    ++_revision;
    QList<MessageElement> list = messages();
    for (const MessageElement &m : entries) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const MessageElement &o) { return o.uid == m.uid; });
        if (it != list.end()) *it = m;
        else list.push_back(m);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const MessageElement &a, const MessageElement &b) { return compare(a, b) < 0; });
    publish(std::move(list));
}

void ChatHistoryCubit::remove(const QString &uid) {
    if (isClosed()) return;
    // Raised even when the uid is not in the list: a running load may already have read the entry,
    // and would bring it back.
    ++_revision;
    QList<MessageElement> list = messages();
    list.removeIf([&](const MessageElement &m) { return m.uid == uid; });
    publish(std::move(list));
}

} // namespace vel
