#pragma once

#include "data/repository/database/sqflite_service.h"

#include <QCoroTask>

namespace vel::UnreadCounter {

// Counts the unread open tasks matching `condition` (a fixed SQL condition with one bound
// parameter, `value`) that the user sees through all their ancestors. A hidden task drops its
// siblings without walking them again.
QCoro::Task<int> count(SqfliteService &db, QString condition, QString value, QString login);

} // namespace vel::UnreadCounter
