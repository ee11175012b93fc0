/*
 * Builds message values with fixed defaults and serves them from a list in memory, so a history
 * cubit can fetch pages and quoted messages with no database behind it. MemoryOwner joins that
 * cubit to the service it is given and writes most of the user's actions into a string log instead
 * of carrying them out. The service belongs to the caller and has to outlive the owner, and its
 * list is filled before the views ask for a page.
 */
#pragma once

// Messages and an in-memory discussion for the discussion's view tests and pictures.

#include "data/services/chat_history_service/chat_history_service.h"
#include "domain/cubit/chat_history/chat_history_cubit.h"
#include "screens/discussion/chat_sheet.h"

namespace vel::discussion_fakes {

using namespace vel;
using namespace vel::discussion;

inline const QString kMe = QStringLiteral("me@x.ru");
inline const QString kAnn = QStringLiteral("ann@x.ru");

inline MessageElement text(const QString &uid, const QString &author, const QString &msg, QDateTime at = {}) {
    MessageElement m;
    m.isFile = false;
    m.uid = uid;
    m.emailCreator = author;
    m.msg = msg;
    // Without a valid time the entry gets 5 March 2024, 09:05.
    m.createTime = at.isValid() ? at : QDateTime(QDate(2024, 3, 5), QTime(9, 5));
    return m;
}

inline MessageElement file(const QString &uid, const QString &author, const QString &name, const QString &path = {}) {
    MessageElement m = text(uid, author, QString());
    // text() left an empty string here; a file entry carries no text at all.
    m.msg.reset();
    m.isFile = true;
    m.fileName = name;
    m.fileUid = QStringLiteral("0b6c7f3e-1111-4a5b-9c1d-000000000001");
    m.isLoaded = true;
    if (!path.isEmpty()) {
        m.path = path;
        m.downloaded = true;
    }
    return m;
}

class MemoryHistory final : public ChatHistoryService {
public:
    QList<MessageElement> all; // oldest first
    QCoro::Task<ChatPage> page(bool, QString, std::optional<ChatCursor> cursor, bool, ChatHistoryOrder) override {
        int end = int(all.size());
        // The cursor's uid holds a list index, not a message uid. With 100 entries the first page
        // is 70 to 99 and hands out "70", the next is 40 to 69 with "40", then 10 to 39 with "10",
        // and the last is 0 to 9 without a cursor.
        if (cursor) end = cursor->uid.toInt();
        const int begin = std::max(0, end - 30);
        ChatPage p;
        p.items = all.mid(begin, end - begin);
        if (begin > 0) p.nextCursor = ChatCursor{QString(), QString::number(begin), false};
        co_return p;
    }
    QCoro::Task<QList<MessageElement>> byIds(QStringList uids, bool, QString) override {
        QList<MessageElement> out;
        // The result follows the list's order, not that of uids, and an unknown uid is left out.
        for (const auto &m : all)
            if (uids.contains(m.uid)) out << m;
        co_return out;
    }
    QCoro::Task<qint64> countMedia(bool, QString) override { co_return 0; }
};

class MemoryOwner final : public ThreadOwner {
public:
    explicit MemoryOwner(ChatHistoryService &s)
        : cubit(
                  false, [] { return QStringLiteral("T1"); }, s) {}
    ChatHistoryCubit cubit;
    QStringList log;
    ChatHistoryCubit &history() override { return cubit; }
    bool isCard() const override { return false; }
    QString ownerUid() const override { return QStringLiteral("T1"); }
    QString ownerName() const override { return QStringLiteral("Task"); }
    void tickCheckbox(const MessageElement &m, int, bool) override { log << QStringLiteral("tick ") + m.uid; }
    void setEmoji(const MessageElement &m, const QString &e) override { log << QStringLiteral("set ") + m.uid + e; }
    void toggleEmoji(const MessageElement &m, const QString &e) override {
        log << QStringLiteral("toggle ") + m.uid + e;
    }
    void transcribe(const MessageElement &m) override { log << QStringLiteral("transcribe ") + m.uid; }
    void showTranscript(const MessageElement &, bool) override {}
    void deleteEntry(const MessageElement &m) override { log << QStringLiteral("delete ") + m.uid; }
    void onChanged(QObject *, std::function<void()>) override {}
};

} // namespace vel::discussion_fakes
