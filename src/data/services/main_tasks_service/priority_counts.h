#pragma once

// The main page's figures counted in one read of the task columns they look at: the statement of
// MainTasksServiceImpl::buildPriorityCountsQuery weighs about twenty conditions per row inside
// SQLite, which costs ten times the read itself at 100 000 tasks; here each row is read once and
// weighed in C++ with SQLite's own rules for NULL and mixed storage classes, so that every figure
// equals the statement's.

#include "data/repository/database/helpers/kept_answer_codec.h"

#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace vel {

namespace sqlite {
class Connection;
}

struct PriorityCounts {
    qint64 taskCount = 0;
    qint64 inWorkTotal = 0, inWorkUnread = 0, pausedTotal = 0, pausedUnread = 0;
    qint64 inFocusTotal = 0, inFocusUnread = 0, inFocusTotalNotes = 0;
    qint64 overdueTotal = 0, overdueUnread = 0, unreadTotal = 0, unreadNotes = 0;
    qint64 unassembledTasks = 0, unassembledUnread = 0, unassembledNotes = 0;
    qint64 readyToReviewTotal = 0, readyToReviewUnread = 0;
    qint64 sharedToMeTotal = 0, sharedToMeNotes = 0, sharedToMeUnread = 0;

    // Each figure by the name the statement gives its column.
    static const std::array<std::pair<const char *, qint64 PriorityCounts::*>, 20> &fields();
};

// Kept across runs with every figure.
template <>
struct KeptAnswerCodec<PriorityCounts> {
    static_assert(sizeof(PriorityCounts) == 20 * sizeof(qint64), "every figure is written");
    static constexpr bool kKept = true;
    static void write(QDataStream &out, const PriorityCounts &c) {
        for (const auto &field : PriorityCounts::fields()) out << c.*field.second;
    }
    static bool read(QDataStream &in, PriorityCounts &c) {
        for (const auto &field : PriorityCounts::fields()) in >> c.*field.second;
        return in.status() == QDataStream::Ok;
    }
};

// Nothing when there are no tasks at all. `canShow` 1 counts only the tasks the visibility pass
// shows; `now` is the local wall clock of the overdue rule.
std::optional<PriorityCounts> countPriorities(sqlite::Connection &db, qint64 canShow, const QString &login,
                                              const QDateTime &now);

} // namespace vel
