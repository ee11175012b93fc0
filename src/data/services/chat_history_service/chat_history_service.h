#pragma once

#include "domain/models/elements/message_element.h"

#include <QCoroTask>
#include <QStringList>
#include <optional>

namespace vel {

enum class ChatHistoryOrder { oldestFirst, newestFirst };
QString chatHistoryOrderName(ChatHistoryOrder order); // "ChatHistoryOrder.<name>"

// Where the next page of a discussion starts.
struct ChatCursor {
    QString sortTime; // "yyyyMMddHH:mm:ss" of the entry's createdDate
    QString uid;
    bool isFile = false;
    bool operator==(const ChatCursor &) const = default;
};

// One page of a discussion, oldest first, and the cursor of the following page.
struct ChatPage {
    QList<MessageElement> items;
    std::optional<ChatCursor> nextCursor;
};

// The merged timeline of a task's or a card's messages and files, a page at a time.
class ChatHistoryService {
public:
    virtual ~ChatHistoryService() = default;
    virtual QCoro::Task<ChatPage> page(bool isCard, QString ownerUid, std::optional<ChatCursor> cursor, bool mediaOnly,
                                       ChatHistoryOrder order) = 0;
    virtual QCoro::Task<QList<MessageElement>> byIds(QStringList uids, bool isCard, QString ownerUid) = 0;
    virtual QCoro::Task<qint64> countMedia(bool isCard, QString ownerUid) = 0;
};

// The two facts a discussion preview shows.
class TaskDiscussionPreviewService {
public:
    virtual ~TaskDiscussionPreviewService() = default;
    virtual QCoro::Task<qint64> count(QString ownerUid, bool isCard) = 0;
    virtual QCoro::Task<std::optional<MessageElement>> latest(QString ownerUid, bool isCard) = 0;
};

} // namespace vel
