/*
 * Adapts the inline editor's TaskPropertyWriter interface to TaskPropertyEdits, with one
 * asynchronous setter per property that takes a uid and the new value and yields a bool.
 */
#pragma once

// The inline editor's writes, stored through the task property edits.

#include "desktop_ui/pickers/inline_property_editor.h"

#include <memory>

namespace vel {
class TaskPropertyEdits;
}

namespace vel::pickers {

class TaskPropertyEditsWriter final : public TaskPropertyWriter {
public:
    explicit TaskPropertyEditsWriter(std::shared_ptr<TaskPropertyEdits> edits);

    QCoro::Task<bool> setTerm(QString uid, TermResult term) override;
    QCoro::Task<bool> setRepeat(QString uid, RepeatMap repeat) override;
    QCoro::Task<bool> setReminders(QString uid, NotifyDetails reminders) override;
    QCoro::Task<bool> setProject(QString uid, std::optional<ProjectElement> project) override;
    QCoro::Task<bool> setTags(QString uid, QList<TagElement> tags) override;
    QCoro::Task<bool> setMarker(QString uid, std::optional<MarkerElement> marker) override;
    QCoro::Task<bool> setPerformer(QString uid, std::optional<Persons> performer) override;

private:
    // Shared ownership: the edits object lives at least as long as this writer does.
    std::shared_ptr<TaskPropertyEdits> _edits;
};

} // namespace vel::pickers
