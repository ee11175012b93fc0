/*
 * Turns picker results into calls on the shared TaskPropertyEdits and passes its bool answer back
 * unchanged. Projects, tags, markers and performers are reduced to the identifiers the edits take,
 * and arguments come by value so they live in the coroutine across the await.
 */
#include "desktop_ui/pickers/task_property_edits_writer.h"

#include "domain/bloc/task_properties/task_property_edits.h"

namespace vel::pickers {

TaskPropertyEditsWriter::TaskPropertyEditsWriter(std::shared_ptr<TaskPropertyEdits> edits) : _edits(std::move(edits)) {}

QCoro::Task<bool> TaskPropertyEditsWriter::setTerm(QString uid, TermResult term) {
    auto job = _edits->setTerm(uid, term.termBegin, term.termEnd);
    co_return co_await std::move(job);
}

QCoro::Task<bool> TaskPropertyEditsWriter::setRepeat(QString uid, RepeatMap repeat) {
    auto job = _edits->setRepeat(uid, repeat.toRepeatInfo());
    co_return co_await std::move(job);
}

QCoro::Task<bool> TaskPropertyEditsWriter::setReminders(QString uid, NotifyDetails reminders) {
    auto job = _edits->setReminders(uid, std::move(reminders));
    co_return co_await std::move(job);
}

// An absent project goes on as nullopt, not as an empty string.
QCoro::Task<bool> TaskPropertyEditsWriter::setProject(QString uid, std::optional<ProjectElement> project) {
    auto job = _edits->setProject(uid, project ? std::optional<QString>(project->uid) : std::nullopt);
    co_return co_await std::move(job);
}

// Keeps the order and any duplicates; an empty list is passed on as an empty list of uids.
QCoro::Task<bool> TaskPropertyEditsWriter::setTags(QString uid, QList<TagElement> tags) {
    QStringList uids;
    for (const TagElement &t : tags) uids << t.uid;
    auto job = _edits->setTags(uid, uids);
    co_return co_await std::move(job);
}

QCoro::Task<bool> TaskPropertyEditsWriter::setMarker(QString uid, std::optional<MarkerElement> marker) {
    auto job = _edits->setMarker(uid, marker ? std::optional<QString>(marker->uid) : std::nullopt);
    co_return co_await std::move(job);
}

// A performer is identified by email, where projects, tags and markers go by uid.
QCoro::Task<bool> TaskPropertyEditsWriter::setPerformer(QString uid, std::optional<Persons> performer) {
    auto job = _edits->setPerformer(uid, performer ? std::optional<QString>(performer->email) : std::nullopt);
    co_return co_await std::move(job);
}

} // namespace vel::pickers
