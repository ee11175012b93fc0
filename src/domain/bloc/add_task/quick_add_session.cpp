/*
 * Runs the quick-add form from its default values to the stored task. build() creates the property
 * cubits and the smart date input afresh, watch() turns their select states into draft writes and
 * changed(), and submit() takes a snapshot, resets the form and queues the snapshot. One
 * runQueue() loop sends queued tasks to the store in order and can finish after the session is
 * gone. _generation counts resets and decides whether a refused task may return to the form;
 * _baseline is the fingerprint of the unchanged form.
 */
#include "domain/bloc/add_task/quick_add_session.h"

#include "core/async/async.h"
#include "core/extensions/string_extension.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"

#include <nlohmann/json.hpp>

namespace vel {

namespace {

constexpr int kNameDraftDelayMs = 200;

QDateTime nowWall() { return toWallClock(Clock::instance().now()); }

QString iso(const QDateTime &d) { return d.toString(Qt::ISODate); }

} // namespace

// Copies only the keys repeatSeriesKeys() lists. A listed key missing from the map stays missing
// rather than becoming 0, while a value that is no number is stored as 0, the result of a failed
// toLongLong().
RepeatInfo repeatInfoFromMap(const QVariantMap &map) {
    RepeatInfo info;
    for (const QString &k : repeatSeriesKeys())
        if (map.contains(k)) info.insert(k, map.value(k).toLongLong());
    return info;
}

QuickAddSession::QuickAddSession(QuickAddServices services, TaskArgument argument, QString language, QObject *parent)
    : QObject(parent), _s(services), _argument(std::move(argument)), _language(std::move(language)) {
    _draftTimer.setSingleShot(true);
    connect(&_draftTimer, &QTimer::timeout, this, [this] { writeDraftNow(); });
    // Comes last because it reads the members set above. Nobody can be connected to rebuilt() yet,
    // so the creator has to fetch the first cubits itself.
    build();
}

// runQueue() and restoreDraft() hold copies of this flag and test it after a wait before they
// touch the session again.
QuickAddSession::~QuickAddSession() { *_alive = false; }

void QuickAddSession::setLanguage(const QString &language) {
    _language = language;
    if (_smart) _smart->setLanguage(language);
}

TaskCreationDefaults QuickAddSession::defaultsFor(const TaskArgument &argument) const {
    if (_parent)
        return TaskCreationDefaults::forSubtask(*_parent, argument, _s.user.readUserLogin().value_or(QString()),
                                                nowWall());
    TaskCreationDefaults d = TaskCreationDefaults::fromArgument(argument, nowWall());
    // A date-typed task starts at midnight whatever time of day the defaults gave. A default term
    // set on the session then replaces both ends; for a sub-task neither step is reached.
    if (d.taskType == TaskType::date) d.termBegin.setTime(QTime(0, 0));
    if (_defaultTerm) {
        d.termBegin = _defaultTerm->first;
        d.termEnd = _defaultTerm->second;
    }
    return d;
}

void QuickAddSession::setDefaultTerm(QDateTime begin, QDateTime end) {
    // An invalid or reversed term drops the override instead of keeping the previous one; begin
    // equal to end is accepted. The rebuild below starts name and properties anew but leaves
    // _description alone.
    if (!begin.isValid() || !end.isValid() || end < begin) _defaultTerm.reset();
    else _defaultTerm = std::make_pair(std::move(begin), std::move(end));
    ++_generation;
    build();
    Q_EMIT changed();
}

void QuickAddSession::setParentTask(std::optional<TaskElement> parent) {
    _parent = std::move(parent);
    ++_generation;
    build();
    Q_EMIT changed();
}

void QuickAddSession::build() {
    _subs.clear();
    _defaults = defaultsFor(_argument);
    _assign = std::make_unique<AssignCubit>(_s.employees, _s.user, _defaults.person);
    _date = std::make_unique<DateCubit>(_defaults.termBegin, _defaults.termEnd);
    _repeat = std::make_unique<RepeatCubit>();
    _project = std::make_unique<ProjectCubit>(_defaults.project);
    _tags = std::make_unique<TagsCubit>(_defaults.tags);
    _markers = std::make_unique<MarkersCubit>(_defaults.marker);
    _reminders = std::make_unique<UrgentlyNotificationsCubit>();
    _files = std::make_unique<FilesCubit>();
    const bool smartOn = _s.settings.get<qint64>(SettingsArgument::smartInput) == 1;
    _smart = std::make_unique<SmartDateInput>(_language, smartOn, _defaults.termBegin, _defaults.termEnd);
    // The lambda reaches _date through `this`, so it acts on the cubit in use. Its revertDate()
    // comes back through watch() to dateReported() with the flag false, so the term does not pass
    // for one picked by hand.
    _smart->setTerm = [this](std::optional<QDateTime> b, std::optional<QDateTime> e) { _date->revertDate(b, e); };
    connect(_smart.get(), &SmartDateInput::nameChanged, this, [this] {
        scheduleDraftWrite(kNameDraftDelayMs);
        Q_EMIT changed();
    });
    connect(_smart.get(), &SmartDateInput::recognitionChanged, this, &QuickAddSession::changed);
    watch();
    // Taken once the defaults are in place, so a form with only preset values has no changes.
    // rebuilt() goes out last, when all the new cubits can be fetched.
    _baseline = fingerprint();
    Q_EMIT rebuilt();
}

void QuickAddSession::watch() {
    // The listeners capture this by copy, as it must outlive the call. Their kind tests let only
    // real choices through, so a picker request or its return to initial writes no draft.
    auto property = [this] {
        scheduleDraftWrite(0);
        Q_EMIT changed();
    };
    _subs.push_back(_assign->listen([property](const AssignState &s) {
        if (s.kind == AssignState::personSelect) property();
    }));
    _subs.push_back(_date->listen([this, property](const DateState &s) {
        if (s.kind != DateState::dateSelect) return;
        _smart->dateReported(s.termBegin, s.termEnd, s.needDisableSmartInput);
        property();
    }));
    _subs.push_back(_repeat->listen([property](const RepeatState &s) {
        if (s.kind == RepeatState::repeatSelect) property();
    }));
    _subs.push_back(_project->listen([property](const ProjectState &s) {
        if (s.kind == ProjectState::selectProject) property();
    }));
    _subs.push_back(_tags->listen([property](const TagsPropertyState &s) {
        if (s.kind == TagsPropertyState::tagsSelect) property();
    }));
    _subs.push_back(_markers->listen([property](const MarkersPropertyState &s) {
        if (s.kind == MarkersPropertyState::markerSelect) property();
    }));
    _subs.push_back(_reminders->listen([property](const UrgentlyNotificationsState &s) {
        if (s.kind == UrgentlyNotificationsState::urgentlyNotificationsSelect) property();
    }));
    _subs.push_back(_files->listen([property](const FilesState &s) {
        if (s.kind == FilesState::selectFiles) property();
    }));
}

void QuickAddSession::setDescription(const QString &text) {
    if (text == _description) return;
    _description = text;
    scheduleDraftWrite(0);
    Q_EMIT changed();
}

std::pair<QDateTime, QDateTime> QuickAddSession::term() const {
    return {_date->termBegin().value_or(emptyTaskBegin()), _date->termEnd().value_or(emptyTaskEnd())};
}

bool QuickAddSession::hasDate() const {
    const auto [b, e] = term();
    return b != emptyTaskBegin() && e != emptyTaskEnd();
}

QString QuickAddSession::fingerprint() const {
    // Eight fixed places, with null where nothing is chosen, keep one property's value from
    // passing for another's. A form without presets gives null, begin, end, null, [], null, null,
    // []. Files are checked in hasPropertyChanges(), name and description in hasDraftInput().
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    const auto person = _assign->person();
    a.push_back(person ? nlohmann::ordered_json(person->uid.toStdString()) : nlohmann::ordered_json());
    const auto [b, e] = term();
    a.push_back(iso(b).toStdString());
    a.push_back(iso(e).toStdString());
    a.push_back(_project->project() ? nlohmann::ordered_json(_project->project()->uid.toStdString())
                                    : nlohmann::ordered_json());
    QStringList tagUids;
    for (const TagElement &t : _tags->tags()) tagUids << t.uid;
    // Sorted so that picking a then b equals picking b then a.
    tagUids.sort();
    nlohmann::ordered_json tags = nlohmann::ordered_json::array();
    for (const QString &u : tagUids) tags.push_back(u.toStdString());
    a.push_back(tags);
    a.push_back(_markers->marker() ? nlohmann::ordered_json(_markers->marker()->uid.toStdString())
                                   : nlohmann::ordered_json());
    const QVariantMap &repeat = _repeat->repeatInfo();
    // The map counts only while its flag is on, so switching a repeat on and off again is no
    // change.
    if (repeat.value(QStringLiteral("isRepeated")).toBool()) {
        nlohmann::ordered_json m = nlohmann::ordered_json::object();
        for (auto it = repeat.begin(); it != repeat.end(); ++it)
            m[it.key().toStdString()] = it.value().toString().toStdString();
        a.push_back(m);
    } else {
        a.push_back(nullptr);
    }
    nlohmann::ordered_json reminders = nlohmann::ordered_json::array();
    for (const NotifyElement &n : _reminders->notifyDetails())
        reminders.push_back(nlohmann::ordered_json::array({iso(n.date).toStdString(), n.urgently}));
    a.push_back(reminders);
    return QString::fromStdString(a.dump());
}

bool QuickAddSession::hasPropertyChanges() const { return fingerprint() != _baseline || !_files->files().isEmpty(); }

bool QuickAddSession::hasDraftInput() const {
    return !_smart->visible().isEmpty() || !_description.isEmpty() || hasPropertyChanges();
}

bool QuickAddSession::canSubmit() const { return _smart->hasName(); }

TaskElement QuickAddSession::buildTask() const {
    const auto user = _s.user.readUserData();
    const auto [b, e] = term();
    NewTaskOptions o;
    o.description = _s.cleanDescription ? cleanedText(SmartDateInput::visibleText(_description)) : _description;
    o.isFocused = _defaults.isFocused;
    o.person = _assign->person();
    o.project = _project->project();
    o.tags = _tags->tags();
    const QVariantMap &repeat = _repeat->repeatInfo();
    if (!repeat.isEmpty()) o.repeatInfo = repeatInfoFromMap(repeat);
    o.isRepeated = repeat.value(QStringLiteral("isRepeated")).toBool();
    o.notifyDetails = _reminders->notifyDetails();
    o.files = _files->files();
    o.parentTask = _parent;
    // The task gets taskName(), the name as the date recognition leaves it, whereas draft() keeps
    // visible(), the text the user sees.
    return buildNewTask(_s.user.readUserLogin().value_or(QString()), user ? user->name : QString(),
                        _s.user.readUserUid().value_or(QString()), _markers->marker(), _smart->taskName(), b, e, o,
                        nowWall());
}

AddTaskData QuickAddSession::draft() const {
    AddTaskData d;
    d.name = _smart->visible().trimmed();
    d.description = _s.cleanDescription ? _description.trimmed() : _description;
    d.parentTask = _parent;
    const auto [b, e] = term();
    d.termBegin = b;
    d.termEnd = e;
    d.repeatInfo = _repeat->repeatInfo();
    if (_assign->person()) d.selectedPerson = *_assign->person();
    d.tags = _tags->tags();
    if (_project->project()) d.project = *_project->project();
    if (_markers->marker()) d.marker = *_markers->marker();
    d.files = _files->files();
    d.notifyDetails = _reminders->notifyDetails();
    return d;
}

void QuickAddSession::scheduleDraftWrite(int delayMs) {
    if (!_s.drafts) return;
    // start() restarts a running timer, so the last request decides when the write happens. A
    // delay of 0 still waits for the event loop, so several changes made in one go end in one
    // write.
    _draftTimer.start(delayMs);
}

void QuickAddSession::writeDraftNow() {
    _draftTimer.stop();
    if (!_s.drafts) return;
    async::detach(_s.drafts->writeTask(draft()), QStringLiteral("quick add draft write"));
}

QCoro::Task<QuickAddSession::SubmitResult> QuickAddSession::submit() {
    // The name's date phrase is read as it stands now, before anything else is typed.
    _smart->flush();
    if (!canSubmit()) co_return SubmitResult::ignored;
    Pending p;
    try {
        // Built before the form is reset, so an exception leaves everything typed in place.
        p.task = buildTask();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("quick add: the task could not be sent"), QString::fromUtf8(e.what()));
        co_return SubmitResult::failed;
    }
    p.draft = draft();
    QStringList tagUids;
    for (const TagElement &t : _tags->tags()) tagUids << t.uid;
    p.tagUids = tagUids.join(QStringLiteral(".."));
    p.files = _files->files();
    // The form is the next task's from this key on: keys typed while the store works land in an
    // empty name (with the kept values in continuous creation, the list's defaults otherwise).
    _draftTimer.stop();
    // Continuous creation keeps the generation and the chosen properties and empties name,
    // description and files. Otherwise the form is rebuilt from the defaults, and the description
    // is cleared separately because build() does not touch it.
    if (_s.settings.get<qint64>(SettingsArgument::continuousCreateTasks) == 1) {
        acceptSavedDraft();
    } else {
        ++_generation;
        _description.clear();
        build();
    }
    // Read after the reset, so a refused task can return to the emptied form: 3 becomes 4 and the
    // task carries 4, while a discard() in the meantime makes it 5 and keeps the task out.
    p.generation = _generation;
    const std::shared_ptr<StoreReply> answer = p.answer;
    _line->queue.push_back(std::move(p));
    Q_EMIT changed();
    // A running loop picks up the new entry by itself; a second one would break the order.
    if (!_line->running) {
        auto run = runQueue();
        async::detach(std::move(run), QStringLiteral("quick add store"));
    }
    // Waits for this task's own answer, not for the whole queue. No member is read afterwards, as
    // the session may be gone by then.
    auto wait = answer->wait();
    const bool stored = co_await std::move(wait);
    co_return stored ? SubmitResult::stored : SubmitResult::failed;
}

QCoro::Task<> QuickAddSession::runQueue() {
    // The line outlives the form: a task sent just before its row closed is still stored.
    const std::shared_ptr<SubmitLine> line = _line;
    if (line->running) co_return;
    line->running = true;
    const auto alive = _alive;
    const QuickAddServices s = _s;
    while (!line->queue.empty()) {
        const Pending p = line->queue.front();
        bool stored = false;
        try {
            // The typed task stays stored as a draft until the store has it.
            if (s.drafts) {
                auto write = s.drafts->writeTask(p.draft);
                co_await std::move(write);
            }
            auto reply = std::make_shared<StoreReply>();
            s.addTask.add(CreateTaskEvent{reply, p.task, p.tagUids, p.files});
            auto stores = reply->wait();
            stored = co_await std::move(stores);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("quick add: the task could not be sent"), QString::fromUtf8(e.what()));
            stored = false;
        }
        line->queue.pop_front();
        // A refused task comes back into its form, unless the form was reset since.
        if (*alive && !stored && p.generation == _generation) putBack(p);
        // The flag is tested anew on each line because a slot connected to changed() may delete
        // the session.
        if (*alive) Q_EMIT changed();
        if (*alive && stored) Q_EMIT taskStored(p.task);
        // Comes last, so whoever awaits submit() finds a refused task already back in the form. It
        // also runs when the session is gone, or the waiter would not resume.
        p.answer->complete(stored);
    }
    line->running = false;
    // The stored draft now is the form's own (what was typed since), or none.
    if (*alive && hasDraftInput()) {
        writeDraftNow();
    } else if (s.drafts) {
        auto clear = s.drafts->clearData();
        co_await std::move(clear);
    }
}

void QuickAddSession::putBack(const Pending &p) {
    // Name and description are read before the draft overwrites them. With "Buy milk" refused and
    // "Pay rent" typed since, the name becomes two lines, "Buy milk" first. Properties in the
    // draft replace those chosen since, while its files join those picked since, up to the limit.
    const QString typedSince = _smart->visible();
    QString text = p.draft.name.value_or(QString());
    if (!typedSince.trimmed().isEmpty()) text += QLatin1Char('\n') + typedSince;
    const QString description = _description;
    applyDraft(p.draft);
    if (!description.trimmed().isEmpty())
        _description = p.draft.description.value_or(QString()) + QLatin1Char('\n') + description;
    _smart->setInitialText(text);
    // The name's phrase is recognised again, so the retry cuts it out of the name as before.
    if (_smart->isEnabled()) _smart->process();
    scheduleDraftWrite(0);
}

void QuickAddSession::acceptSavedDraft() {
    const bool smartOn = _s.settings.get<qint64>(SettingsArgument::smartInput) == 1;
    _smart->clear(smartOn, true);
    _description.clear();
    _files->clearFile();
    // The kept performer, project, tags and other values become the new baseline, so on their own
    // they do not count as changes for the next task.
    _baseline = fingerprint();
}

void QuickAddSession::applyDraft(const AddTaskData &d) {
    // Overwritten even when the draft has none, which is why both callers save the typed
    // description first. The name is left to them as well.
    _description = d.description.value_or(QString());
    // revertDate() rather than selectDate(), so the restored term is not reported as picked by
    // hand, which would stop the smart date input.
    if (d.termBegin || d.termEnd) _date->revertDate(d.termBegin, d.termEnd);
    if (d.selectedPerson) _assign->selectPerson(*d.selectedPerson);
    if (d.project) _project->selectProject(*d.project);
    if (d.tags && !d.tags->isEmpty()) _tags->selectTags(*d.tags);
    if (d.marker) _markers->selectMarker(*d.marker);
    if (d.repeatInfo && !d.repeatInfo->isEmpty()) _repeat->selectRepeat(*d.repeatInfo);
    if (d.notifyDetails && !d.notifyDetails->isEmpty()) _reminders->selectNotifications(*d.notifyDetails);
    if (d.files && !d.files->isEmpty()) _files->addFiles(*d.files);
}

QCoro::Task<bool> QuickAddSession::restoreDraft() {
    if (!_s.drafts) co_return false;
    const auto alive = _alive;
    auto read = _s.drafts->readTask();
    const std::optional<AddTaskData> d = co_await std::move(read);
    // The session may have gone during the read. A draft with a blank name is not restored, even
    // if it has a description or files.
    if (!*alive || !d || !d->name || d->name->trimmed().isEmpty()) co_return false;
    // A sub-task's draft reopens under its parent, with the sub-task's defaults.
    if (d->parentTask && !_smart->hasName()) setParentTask(d->parentTask);
    // What was typed while the draft was read wins: the stored name is put in only into an
    // empty field (the stored values join what was typed).
    const QString typedDescription = _description;
    if (!_smart->hasName()) _smart->setInitialText(*d->name);
    applyDraft(*d);
    if (!typedDescription.isEmpty()) _description = typedDescription;
    Q_EMIT changed();
    co_return true;
}

void QuickAddSession::moveTo(TaskArgument argument) {
    // This and the term test need the old defaults, so they run before _defaults changes. Only an
    // untouched term follows the list: with a default of 5 May, a term still on 5 May moves to the
    // new default, while one set to 8 May stays.
    const bool hadChanges = hasPropertyChanges();
    const auto [oldBegin, oldEnd] = term();
    const bool termUntouched = oldBegin == _defaults.termBegin && oldEnd == _defaults.termEnd;
    _argument = std::move(argument);
    const TaskCreationDefaults next = defaultsFor(_argument);
    _defaults = next;
    if (termUntouched) {
        _smart->moveInitialTerm(next.termBegin, next.termEnd);
        const auto [b, e] = term();
        if (b != next.termBegin || e != next.termEnd) _date->revertDate(next.termBegin, next.termEnd);
    }
    // After earlier changes the old baseline stays, or they would stop counting as changes.
    if (!hadChanges) _baseline = fingerprint();
    scheduleDraftWrite(0);
    Q_EMIT changed();
}

void QuickAddSession::discard() {
    // Keeps a task sent earlier and refused later out of the emptied form. Tasks already queued
    // are still sent, as the queue is not touched.
    ++_generation;
    // Otherwise a pending write could store a draft again after the removal below.
    _draftTimer.stop();
    _description.clear();
    build();
    if (_s.drafts) async::detach(_s.drafts->clearData(), QStringLiteral("quick add draft removal"));
    Q_EMIT changed();
}

} // namespace vel
