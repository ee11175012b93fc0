#include "screens/home/outside_task.h"

#include "data/storages/add_task_storage/add_task_storage.h"
#include "date_parser/date_parser.h"

namespace vel {

OutsideTask outsideTaskFromText(const QString &text, int creationType, bool smartInput, const QString &language,
                                const QDateTime &now) {
    OutsideTask task;
    task.name = text;
    const QDate today = now.date();
    if (creationType == 0) {
        task.start = QDateTime(today, QTime(0, 0));
        task.end = QDateTime(today, QTime(23, 59, 59));
    }
    if (!smartInput) return task;
    const auto matches = date_parser::parse(text, date_parser::ReferenceWithTimezone(now),
                                            date_parser::ParseOptions{language, true});
    if (matches.empty()) return task;
    const date_parser::ParsingResult &last = matches.back();
    const std::optional<QDate> date = last.date();
    const std::optional<QTime> time = last.time();
    if (!date && !time) return task;
    if (date && time) {
        task.start = task.end = QDateTime(*date, QTime(time->hour(), time->minute()));
    } else if (date) {
        task.start = QDateTime(*date, QTime(0, 0));
        task.end = QDateTime(*date, QTime(23, 59, 59));
    } else {
        task.start = task.end = QDateTime(today, QTime(time->hour(), time->minute()));
    }
    QString name = text;
    name.remove(last.text);
    // Only the date phrase: the text stays the name.
    if (!name.trimmed().isEmpty()) task.name = name;
    return task;
}

bool isEmptyDraft(const AddTaskData &draft) {
    const bool noName = !draft.name || draft.name->trimmed().isEmpty();
    const bool noDescription = !draft.description || draft.description->trimmed().isEmpty();
    const bool noFiles = !draft.files || draft.files->isEmpty();
    return noName && noDescription && noFiles;
}

} // namespace vel
