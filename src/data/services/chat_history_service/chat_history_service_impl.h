/*
 * Two readers over one database service: the first serves chat history in pages, by uid or as a
 * media count, the second gives the count and latest message of a discussion and also holds a
 * history service.
 */
#pragma once

#include "data/services/chat_history_service/chat_history_service.h"

namespace vel {

class SqfliteService;

class ChatHistoryServiceImpl final : public ChatHistoryService {
public:
    // Reads through the shared connection of the database service.
    explicit ChatHistoryServiceImpl(SqfliteService &database);

    static constexpr int kPageSize = 30;
    static constexpr int kChunk = 100;

    QCoro::Task<ChatPage> page(bool isCard, QString ownerUid, std::optional<ChatCursor> cursor, bool mediaOnly,
                               ChatHistoryOrder order) override;
    QCoro::Task<QList<MessageElement>> byIds(QStringList uids, bool isCard, QString ownerUid) override;
    QCoro::Task<qint64> countMedia(bool isCard, QString ownerUid) override;

private:
    // Held by reference and not owned, so the database service must outlive this object.
    SqfliteService &_db;
};

class TaskDiscussionPreviewServiceImpl final : public TaskDiscussionPreviewService {
public:
    TaskDiscussionPreviewServiceImpl(SqfliteService &database, ChatHistoryService &history);
    QCoro::Task<qint64> count(QString ownerUid, bool isCard) override;
    QCoro::Task<std::optional<MessageElement>> latest(QString ownerUid, bool isCard) override;

private:
    SqfliteService &_db;
    // Also not owned; the history service must outlive the preview.
    ChatHistoryService &_history;
};

} // namespace vel
