#pragma once

#include "domain/models/boards/board_elements.h"
#include "domain/models/elements/search_stage.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace vel {

// The global search: which categories have matches for a text, and the matching board columns.
// The text is matched, lower-cased, against the stored lower-case copies; "%" and "_" in it are
// plain characters. Callers trim the text first.
class SearchService {
public:
    virtual ~SearchService() = default;
    virtual QCoro::Task<bool> searchProjects(QString text) = 0;
    virtual QCoro::Task<bool> searchMarkers(QString text) = 0;
    virtual QCoro::Task<bool> searchTags(QString text) = 0;
    virtual QCoro::Task<bool> hasColumns(QString text) = 0;
    virtual QCoro::Task<bool> searchBoards(QString text) = 0;
    virtual QCoro::Task<bool> hasCards(QString text) = 0;
    // With hideCompleted, only tasks the list visibility block shows count.
    virtual QCoro::Task<bool> searchTasks(bool hideCompleted, QString text, QString login) = 0;
    virtual QCoro::Task<QList<SearchStage>> searchColumns(QString text, QString login) = 0;
    // The matching cards in board order, with their joined names and counts; a card keeps its
    // board creator's e-mail only when the board is someone else's.
    virtual QCoro::Task<QList<CardElement>> searchCards(QString text, QString login) = 0;
    // While the user types: the tasks' copies are made ready for the search that follows the
    // typing, so that it reads no task row. Cheap when they are ready; never fails.
    virtual QCoro::Task<> prepareTaskSearch() { co_return; }
    // The search closed: what prepareTaskSearch made ready is given up.
    virtual void endTaskSearch() {}
};

} // namespace vel
