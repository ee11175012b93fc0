/*
 * Declares the search service over a SqfliteService that it holds by reference, so the database
 * service must outlive this object and the tasks it has started. Its searches are coroutines that
 * take each QString by value: the text then lives in the coroutine frame and stays valid after a
 * suspension, even when the caller's own string is gone.
 */
#pragma once

#include "data/services/search_service/search_service.h"

#include <memory>

namespace vel {

class SqfliteService;

class SearchServiceImpl final : public SearchService {
public:
    explicit SearchServiceImpl(SqfliteService &database) : _db(database) {}

    QCoro::Task<bool> searchProjects(QString text) override;
    QCoro::Task<bool> searchMarkers(QString text) override;
    QCoro::Task<bool> searchTags(QString text) override;
    QCoro::Task<bool> hasColumns(QString text) override;
    QCoro::Task<bool> searchBoards(QString text) override;
    QCoro::Task<bool> hasCards(QString text) override;
    QCoro::Task<bool> searchTasks(bool hideCompleted, QString text, QString login) override;
    QCoro::Task<QList<SearchStage>> searchColumns(QString text, QString login) override;
    QCoro::Task<QList<CardElement>> searchCards(QString text, QString login) override;
    QCoro::Task<> prepareTaskSearch() override;
    void endTaskSearch() override;

private:
    QCoro::Task<bool> anyMatch(QString table, bool withComment, QString text);

    SqfliteService &_db;
    // A preparation is running: the keys typed meanwhile ask for none.
    std::shared_ptr<bool> _preparing = std::make_shared<bool>(false);
};

} // namespace vel
