#pragma once

#include "domain/models/elements/priority_element.h"

#include <QCoroTask>
#include <QList>

namespace vel {

// The figures of the main page's tiles for the signed-in user.
class MainTasksService {
public:
    virtual ~MainTasksService() = default;
    // Eight tiles (progress, paused, overdue, unread, inbox, in focus, ready for approval,
    // shared with me), counted in one read of the tasks; empty when nobody is signed in or there are no
    // tasks at all. Throws on a database error.
    virtual QCoro::Task<QList<PriorityElement>> getPriorityElements() = 0;
};

} // namespace vel
