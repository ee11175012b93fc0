#pragma once

#include "core/helpers/clipboard_text.h"
#include "core/helpers/enums.h"
#include "core/helpers/task_element_traits.h"

#include <QList>
#include <QStringList>

namespace vel {

// The process-wide buffer of copied or cut task elements that the task lists paste from. At most
// one of the two lists is non-empty after any operation. Copied tasks paste again and again;
// cut tasks paste once. Moving the subtrees in the database is the task services' work.
template <class Task>
class TaskBufferOf {
public:
    static TaskBufferOf &instance() {
        static TaskBufferOf buffer;
        return buffer;
    }

    void setCopiedTasksUids(QList<Task> tasks) {
        clearBuffer();
        _copied = std::move(tasks);
    }

    void setCutTasksUids(QList<Task> tasks) {
        clearBuffer();
        _cut = std::move(tasks);
    }

    // Puts a text (one line per task) on the clipboard; the buffer does not change.
    void setCopiedTasksText(const QString &text) const { ClipboardText::set(text); }

    QList<Task> getTasksInBuffer() {
        if (!_copied.isEmpty()) return _copied;
        if (!_cut.isEmpty()) {
            QList<Task> cut = std::move(_cut);
            clearBuffer();
            return cut;
        }
        return {};
    }

    QStringList getCuttedTasksUid() const {
        QStringList uids;
        if (_copied.isEmpty()) {
            for (const Task &t : _cut) uids.push_back(TaskElementTraits<Task>::uid(t));
        }
        return uids;
    }

    // The number of copied tasks, minus the number of cut tasks, or 0.
    int getTaskCountInBuffer() const {
        if (!_copied.isEmpty()) return static_cast<int>(_copied.size());
        if (!_cut.isEmpty()) return -static_cast<int>(_cut.size());
        return 0;
    }

    TaskBufferStatus bufferStatus() const {
        if (!_copied.isEmpty()) return TaskBufferStatus::copy;
        if (!_cut.isEmpty()) return TaskBufferStatus::cut;
        return TaskBufferStatus::empty;
    }

    void clearBuffer() {
        _copied.clear();
        _cut.clear();
    }

private:
    TaskBufferOf() = default;
    QList<Task> _copied;
    QList<Task> _cut;
};

} // namespace vel
