#pragma once

// The drafts of the reminder pickers: the list of a task's extra reminders being edited, and
// the one-reminder time picker with its validation.

#include "domain/models/elements/task_element.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace vel::pickers {

class ReminderListModel {
public:
    // inline: the popover form, which shows the time picker in place of the list.
    ReminderListModel(NotifyDetails input, bool inlineForm, QDateTime now);

    const NotifyDetails &reminders() const { return _reminders; }
    bool inlineForm() const { return _inline; }
    // The popover form edits in place: the moment and reminder being edited.
    struct Editing {
        std::optional<QDateTime> start;
        std::optional<int> index; // the edited reminder, none for a new one
    };
    const std::optional<Editing> &editing() const { return _editing; }
    bool resetAllVisible() const { return _inline ? !_reminders.isEmpty() : _inputHadReminders; }
    // The reminders other than the edited one (for the duplicate test).
    NotifyDetails otherReminders() const;
    std::optional<bool> editedUrgently() const;

    void openTimePicker(std::optional<QDateTime> start = {});
    void editReminder(int index);
    // Puts the new or changed reminder in (original: the index it replaces), kept by moment.
    void saveReminder(NotifyElement element, std::optional<int> original = {});
    void removeReminder(int index);
    void backToList() { _editing.reset(); }

    NotifyDetails save() const { return _reminders; }
    static NotifyDetails resetAll() { return {}; }

private:
    NotifyDetails _reminders;
    bool _inline;
    bool _inputHadReminders;
    std::optional<Editing> _editing;
};

class ReminderTimeModel {
public:
    ReminderTimeModel(NotifyDetails otherReminders, std::optional<QDateTime> termBeginInit,
                      std::optional<bool> isUrgentlyInit);

    std::optional<QDateTime> termBegin() const { return _termBegin; }
    QString timeText() const { return _timeText; }
    bool isUrgently() const { return _urgently; }
    QString errorText() const { return _error; }
    bool complete() const;
    bool saveEnabled(bool timeInputReady) const { return complete() || timeInputReady; }

    void setTimeText(const QString &text) { _timeText = text; }
    void updateTermBegin(std::optional<QDateTime> value) {
        _termBegin = std::move(value);
        _error.clear();
    }
    void setUrgently(bool on) { _urgently = on; }

    // Save: the reminder to hand back, or nothing with errorText() telling why (empty when
    // there was nothing to save). Moments compare at minute precision.
    std::optional<NotifyElement> choose(const QDateTime &now);

private:
    NotifyDetails _others;
    std::optional<QDateTime> _termBegin;
    QString _timeText;
    bool _urgently = false;
    QString _error;
};

} // namespace vel::pickers
