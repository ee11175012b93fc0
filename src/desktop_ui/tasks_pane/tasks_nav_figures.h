#pragma once

// The side column's figures as a session last showed them, written to a file of the account's
// own, so that the next start shows the whole column at once, with the numbers the person saw
// last time, and the figures read afresh replace them as they come.

#include "desktop_ui/tasks_pane/tasks_navigation.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vel::tasks_pane {

// The figures with the login they were read for.
QByteArray encodeNavFigures(const TasksNavData &data, const QString &login);
// The figures of `bytes` when they were written for `login` by this version of the encoding and
// read back whole; none otherwise (another account's, damaged, cut short, of another version).
std::optional<TasksNavData> decodeNavFigures(const QByteArray &bytes, const QString &login);

} // namespace vel::tasks_pane
