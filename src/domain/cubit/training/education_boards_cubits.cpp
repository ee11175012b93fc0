/*
 * Two cubits drive course steps that turn typed goals or a ready-made template into kanban boards.
 * State changes by copying state(), editing the copy and emitting it, and the copy is taken afresh
 * after a suspension so that changes made meanwhile survive. In the goals cubit, init() must reach
 * ready before createCardsAndContinue() can act, since canCreate() needs the status and a matching
 * column. Columns and cards get their uids here and go to TrainingService in a single batch,
 * followed by a sync whose failure is only logged. Coroutines take the lifetime flag first and
 * test it after a wait before touching members.
 */
#include "domain/cubit/training/education_boards_cubits.h"

#include "core/errors/error_text.h"
#include "core/helpers/uuid_helper.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/repository/database/models/board_model.h"
#include "data/repository/database/models/message_file_models.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/kanban_service/kanban_service.h"
#include "data/services/sync_service/sync_service.h"
#include "data/services/training_service/training_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "domain/models/elements/task_element.h"
#include "domain/stream/event_buses.h"
#include "platform/preferences/preferences_store.h"

#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

namespace vel {

namespace {

// A sync after a commit: its failure is logged, never reported as a failure of what was stored.
QCoro::Task<> syncAfterEducationCommit(SyncService &sync, QString what) {
    // The text is held by value, so the coroutine frame owns it across the wait, while the service
    // is held by reference and must outlive the run. Because std::exception stops here, a caller
    // that awaits this inside its own try block does not mistake a sync failure for a store
    // failure.
    try {
        SyncRequest request;
        auto job = sync.sync(request);
        co_await std::move(job);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[Education] sync after %1 failed").arg(what), errorText(e));
    }
}

Card educationCard(const QString &board, const QString &stage, const QString &creator, const QString &name,
                   const QString &comment, double order) {
    Card c;
    // The uid is made here rather than by the store, so a whole batch can be built before anything
    // is written.
    c.uid = Uuids::randomUpper();
    c.board = board;
    c.stage = stage;
    c.name = name;
    c.comment = comment;
    c.creatorEmail = creator;
    // Both dates take one clock reading, so a new card has equal creation and move times.
    c.createdDate = c.dateMove = Clock::instance().nowUtc();
    c.termBegin = emptyTaskBegin();
    c.termEnd = emptyTaskEnd();
    c.orderNew = order;
    return c;
}

QString educationStatusName(EducationStepStatus s) {
    switch (s) {
    case EducationStepStatus::initial: return QStringLiteral("initial");
    case EducationStepStatus::loading: return QStringLiteral("loading");
    case EducationStepStatus::ready: return QStringLiteral("ready");
    case EducationStepStatus::error: return QStringLiteral("error");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new status is not handled.
    return {};
}

} // namespace

QStringList parseTrainingLines(const QString &text) {
    // A Windows line end counts as one break, not two. The expression is static, so it is built
    // once and shared by later calls.
    static const QRegularExpression breaks(QStringLiteral("\r?\n"));
    QStringList out;
    for (const QString &piece : text.split(breaks)) {
        // Trimming comes before the empty test, so a line of spaces is dropped too: " a ", "  "
        // and "b" on three lines give the list a, b.
        const QString t = piece.trimmed();
        if (!t.isEmpty()) out << t;
    }
    return out;
}

// Both texts pass through the parser, so blank lines in the current text disappear as well: adding
// "c" to "a", blank, "b" gives c, a, b on three lines. An empty result tells addGoalInput() to
// leave the state alone.
std::optional<QString> prependTrainingLines(const QString &current, const QString &add) {
    const QStringList lines = parseTrainingLines(add);
    if (lines.isEmpty()) return std::nullopt;
    return (lines + parseTrainingLines(current)).join(QLatin1Char('\n'));
}

// ---- Goals board ----

const KanbanColumnElement *EducationGoalsState::currentColumn() const {
    // The index picks a config, and the config's name picks the column, so positions in columns
    // need not match those in configs. The result is null for an index out of range or while no
    // column has that name, as before init() has filled the list. The pointer refers into this
    // state's own list and is good only while that state lives unchanged.
    if (currentSubstepIndex < 0 || currentSubstepIndex >= configs.size()) return nullptr;
    const QString &name = configs.at(currentSubstepIndex).columnName;
    for (const KanbanColumnElement &c : columns)
        if (c.name == name) return &c;
    return nullptr;
}

QString EducationGoalsState::toString() const {
    return QStringLiteral("EducationGoalsState(configs: %1, goalInputs: %2, columns: %3, status: %4, "
                          "currentSubstepIndex: %5, boardUid: %6, isCreating: %7)")
            .arg(configs.size())
            .arg(goalInputs.join(QLatin1Char('|')))
            .arg(columns.size())
            .arg(educationStatusName(status))
            .arg(currentSubstepIndex)
            .arg(boardUid.value_or(QStringLiteral("null")))
            .arg(isCreating ? QStringLiteral("true") : QStringLiteral("false"));
}

namespace {
// Builds the first state from the stored area index, without a board or columns; those come with
// init().
EducationGoalsState initialGoals(const PreferencesStore &prefs) {
    EducationGoalsState s;
    s.configs = localizedEducationGoalColumnConfigs();
    // goalInputs runs parallel to configs, one text per area, and the edit methods index it by
    // currentSubstepIndex.
    for (int i = 0; i < s.configs.size(); ++i) s.goalInputs << QString();
    const qint64 stored = prefs.getInt(EducationGoalsCubit::kSubstepKey).value_or(0);
    // Clamping happens on the 64-bit value, before it is narrowed to int: with five areas a stored
    // 9 becomes 4 and a stored -2 becomes 0. Empty configs need their own branch, because
    // std::clamp is undefined when the upper bound (-1) lies below the lower one (0).
    s.currentSubstepIndex = s.configs.isEmpty() ? 0 : int(std::clamp<qint64>(stored, 0, s.configs.size() - 1));
    return s;
}
} // namespace

// The base class is initialised before the members, so initialGoals() reads prefs before it is
// moved into _prefs. The pointer must not be null.
EducationGoalsCubit::EducationGoalsCubit(BoardsService &boards, KanbanService &kanban, TrainingService &batch,
                                         std::shared_ptr<PreferencesStore> prefs, SyncService &sync, UserStorage &users)
    : state::Cubit<EducationGoalsState>(initialGoals(*prefs)), _boards(boards), _kanban(kanban), _batch(batch),
      _prefs(std::move(prefs)), _sync(sync), _users(users) {}

// Looks for a board with exactly this name and adds one only when there is none; the first match
// wins if several share it. An empty uid is returned when the cubit went away during a wait, so
// the caller has to test its own lifetime flag before using the result.
QCoro::Task<QString> EducationGoalsCubit::getOrCreateBoardUid(QString name) {
    const auto alive = lifetime();
    auto read = _boards.getOwnBoards(true);
    const QList<BoardElement> own = co_await std::move(read);
    if (!*alive) co_return {};
    for (const BoardElement &b : own)
        if (b.name == name) co_return b.uid;
    auto add = _boards.addBoard({}, {}, {}, name, QString(), false, std::nullopt, QString(), 0);
    const std::optional<QString> uid = co_await std::move(add);
    if (!*alive) co_return {};
    // The exception ends up in init(), which turns it into the error status.
    if (!uid) throw std::runtime_error("Education goals board was not created");
    // Fired before the sync, so listeners hear of the board even when the sync is slow or fails.
    BoardsEventBus::instance().fire<BoardCreatedEvent>();
    auto sync = syncAfterEducationCommit(_sync, QStringLiteral("the goals board"));
    co_await std::move(sync);
    co_return *uid;
}

// Returns the board's columns sorted by order, after adding those the configs name and the board
// lacks. Columns that match no config stay in the list. Running it again adds nothing once the
// names exist.
QCoro::Task<QList<KanbanColumnElement>> EducationGoalsCubit::getOrCreateColumns(QString boardUid) {
    const auto alive = lifetime();
    auto read = _kanban.getKanbanColumn(boardUid);
    QList<KanbanColumnElement> columns = co_await std::move(read);
    if (!*alive) co_return {};
    QSet<QString> names;
    double next = 1.0;
    bool any = false;
    for (const KanbanColumnElement &c : columns) {
        names.insert(c.name);
        // Finds one past the highest order. The first column sets the value outright, so negative
        // orders work too: orders 2 and 5 give 3, then 6, while -3 and -1 give -2, then 0.
        next = any ? std::max(next, c.order + 1.0) : c.order + 1.0;
        any = true;
    }
    if (!any) next = 1.0;
    QList<Stage> added;
    for (const EducationGoalColumnConfig &config : state().configs) {
        if (names.contains(config.columnName)) continue;
        Stage s;
        s.uid = Uuids::randomUpper();
        s.name = config.columnName;
        s.boardUid = boardUid;
        s.orderNew = next;
        added.push_back(s);
        // The returned list gets the same uid and order that are about to be written, so the
        // columns need not be read again.
        columns.push_back(KanbanColumnElement{s.uid, s.name, QString(), boardUid, s.orderNew, {}});
        // Recording the name keeps two configs with the same column name from making two columns.
        names.insert(s.name);
        next += 1.0;
    }
    if (!added.isEmpty()) {
        auto write = _batch.addColumnsAndCards(boardUid, added, {});
        co_await std::move(write);
        if (!*alive) co_return {};
        auto sync = syncAfterEducationCommit(_sync, QStringLiteral("the goals columns"));
        co_await std::move(sync);
    }
    // The list as read is not assumed to be sorted. Columns with equal orders keep their relative
    // places.
    std::stable_sort(columns.begin(), columns.end(),
                     [](const KanbanColumnElement &a, const KanbanColumnElement &b) { return a.order < b.order; });
    co_return columns;
}

QCoro::Task<> EducationGoalsCubit::init() {
    const auto alive = lifetime();
    // Only initial and error go on, so a failed start can be tried again. Loading is emitted
    // before the first wait, which makes a second call during the run return here.
    if (state().status == EducationStepStatus::loading || state().status == EducationStepStatus::ready) co_return;
    EducationGoalsState s = state();
    s.status = EducationStepStatus::loading;
    emit(s);
    try {
        // The year is part of the name by which the board is found, so the first run in a new year
        // looks for, and if needed makes, another board.
        auto board = getOrCreateBoardUid(educationGoalsBoardName(Clock::instance().now().date().year()));
        const QString uid = co_await std::move(board);
        if (!*alive) co_return;
        auto cols = getOrCreateColumns(uid);
        QList<KanbanColumnElement> columns = co_await std::move(cols);
        if (!*alive) co_return;
        // Text may be typed while the board is loading, since updateText() is blocked only by
        // isCreating. Emitting the copy taken before the waits would lose it.
        s = state();
        s.status = EducationStepStatus::ready;
        s.columns = columns;
        s.boardUid = uid;
        emit(s);
    } catch (const std::exception &) {
        if (!*alive) co_return;
        s = state();
        s.status = EducationStepStatus::error;
        emit(s);
    }
}

// Takes effect on the board only while this cubit is still in its initial status, so it has to run
// before init(). Once ready is taken over, init() returns at once.
void EducationGoalsCubit::carryOver(const EducationGoalsState &from) {
    // With a different number of areas the texts and the index would no longer fit this cubit's
    // configs.
    if (from.configs.size() != state().configs.size()) return;
    EducationGoalsState s = state();
    s.goalInputs = from.goalInputs;
    s.currentSubstepIndex = from.currentSubstepIndex;
    // The board found or made already, when it is the one of this language (a board and its
    // columns are named in the interface language): the step shows at once.
    if (from.status == EducationStepStatus::ready && s.status == EducationStepStatus::initial &&
        from.configs == s.configs) {
        s.status = from.status;
        s.columns = from.columns;
        s.boardUid = from.boardUid;
    }
    emit(s);
}

void EducationGoalsCubit::updateText(const QString &text) {
    if (state().isCreating) return;
    EducationGoalsState s = state();
    // Assigning through the index needs an existing element, unlike value(), which yields an empty
    // string when out of range.
    if (s.currentSubstepIndex < 0 || s.currentSubstepIndex >= s.goalInputs.size()) return;
    s.goalInputs[s.currentSubstepIndex] = text;
    emit(s);
}

void EducationGoalsCubit::addGoalInput(const QString &text) {
    if (state().isCreating) return;
    if (const auto joined = prependTrainingLines(state().goalInputs.value(state().currentSubstepIndex), text))
        updateText(*joined);
}

// The index counts parsed lines, not raw rows. For the text "a", blank, "b", index 1 means "b";
// replacing it with " c " leaves "a" and "c" without the blank row. A replacement that is empty
// after trimming removes the line.
void EducationGoalsCubit::updateGoalLine(int index, const QString &text) {
    if (state().isCreating) return;
    QStringList lines = state().currentGoalLines();
    if (index < 0 || index >= lines.size()) return;
    const QString t = text.trimmed();
    if (t.isEmpty()) lines.removeAt(index);
    else lines[index] = t;
    updateText(lines.join(QLatin1Char('\n')));
}

void EducationGoalsCubit::removeGoalLine(int index) {
    if (state().isCreating) return;
    QStringList lines = state().currentGoalLines();
    if (index < 0 || index >= lines.size()) return;
    lines.removeAt(index);
    updateText(lines.join(QLatin1Char('\n')));
}

QCoro::Task<> EducationGoalsCubit::nextSubstep() {
    const auto alive = lifetime();
    const EducationGoalsState &now = state();
    // This reference is read only before the wait below; afterwards the state is fetched anew.
    if (now.configs.isEmpty() || now.isLastSubstep()) co_return;
    const int target = std::clamp(now.currentSubstepIndex + 1, 0, int(now.configs.size()) - 1);
    if (target == now.currentSubstepIndex) co_return;
    // The index is stored before it is shown. If storing fails, the exception goes to the caller
    // and the current area stays on screen.
    auto write = _prefs->setInt(kSubstepKey, target);
    if (!co_await std::move(write)) throw std::runtime_error("the goals question was not stored");
    if (!*alive) co_return;
    EducationGoalsState s = state();
    s.currentSubstepIndex = target;
    emit(s);
}

// Writes one card per typed line of the current area. Despite the name it does not move to the
// next area; nextSubstep() does that.
QCoro::Task<bool> EducationGoalsCubit::createCardsAndContinue() {
    const auto alive = lifetime();
    // A full copy, so the lines and column written are those at the moment of the press, even if
    // the area changes during a wait. The column pointer below points into this copy.
    const EducationGoalsState start = state();
    if (!start.canCreate()) co_return false;
    const KanbanColumnElement *column = start.currentColumn();
    const QString login = _users.readUserLogin().value_or(QString());
    if (!start.boardUid || !column || login.isEmpty()) co_return false;
    const QString boardUid = *start.boardUid;
    const QString columnUid = column->uid;
    EducationGoalsState s = state();
    // Emitted before the first wait: canCreate() then refuses a second press, and the text edits
    // are ignored until the flag is cleared at the end.
    s.isCreating = true;
    emit(s);
    bool ok = true;
    try {
        auto order = _kanban.getOrderForNewCard(boardUid, columnUid);
        const double base = co_await std::move(order);
        if (!*alive) co_return {};
        const QStringList lines = start.currentGoalLines();
        const int n = int(lines.size());
        QList<Card> cards;
        // The last line takes the order offered for a single new card and earlier lines take lower
        // ones, so the typed sequence is kept. With base 1 and three lines the orders are -1, 0
        // and 1.
        for (int i = 0; i < n; ++i)
            cards.push_back(educationCard(boardUid, columnUid, login, lines[i], QString(), base - (n - 1 - i)));
        // The goal cards belong to the account whose order they were given: a sign-out meanwhile
        // refuses them.
        auto write = _batch.addColumnsAndCards(boardUid, {}, cards, login);
        co_await std::move(write);
        if (!*alive) co_return {};
    } catch (const std::exception &e) {
        // A failure becomes a false result instead of an exception, and the flow still reaches the
        // place where isCreating is cleared.
        logger().error(QStringLiteral("[EducationGoalsCubit] the goal cards were not stored"), errorText(e));
        ok = false;
    }
    if (!*alive) co_return {};
    if (ok) {
        auto sync = syncAfterEducationCommit(_sync, QStringLiteral("the goal cards"));
        co_await std::move(sync);
        if (!*alive) co_return {};
    }
    if (!*alive) co_return {};
    s = state();
    s.isCreating = false;
    emit(s);
    co_return ok;
}

// ---- Board templates ----

QString EducationTemplatesState::toString() const {
    return QStringLiteral("EducationTemplatesState(templates: %1, createdBoardUidsByTemplateId: %2, "
                          "creatingTemplateId: %3, createdBoardResult: %4, status: %5)")
            .arg(templates.size())
            .arg(QStringList(createdBoardUidsByTemplateId.keys()).join(QLatin1Char(',')))
            .arg(creatingTemplateId.value_or(QStringLiteral("null")))
            .arg(createdBoardResult ? createdBoardResult->boardName : QStringLiteral("null"))
            .arg(educationStatusName(status));
}

// The initial values follow the field order of the state struct. Template texts are fixed here, so
// another locale needs a new cubit.
EducationTemplatesCubit::EducationTemplatesCubit(BoardsService &boards, TrainingService &batch, SyncService &sync,
                                                 UserStorage &users, const QString &localeName)
    : state::Cubit<EducationTemplatesState>(EducationTemplatesState{
              localizedEducationBoardTemplates(localeName), {}, {}, {}, EducationStepStatus::initial}),
      _boards(boards), _batch(batch), _sync(sync), _users(users) {}

// Only recognises existing boards and creates none. A failed read gives the error status, from
// which init() can be called again.
QCoro::Task<> EducationTemplatesCubit::init() {
    const auto alive = lifetime();
    if (state().status == EducationStepStatus::loading || state().status == EducationStepStatus::ready) co_return;
    EducationTemplatesState s = state();
    s.status = EducationStepStatus::loading;
    emit(s);
    try {
        auto read = _boards.getOwnBoards(true);
        const QList<BoardElement> own = co_await std::move(read);
        if (!*alive) co_return;
        QHash<QString, QString> found;
        for (const EducationDemoBoardTemplate &t : state().templates)
            for (const BoardElement &b : own)
                if (t.knownTitles.contains(b.name)) {
                    found.insert(t.id, b.uid);
                    break;
                }
        s = state();
        s.createdBoardUidsByTemplateId = found;
        s.status = EducationStepStatus::ready;
        emit(s);
    } catch (const std::exception &) {
        if (!*alive) co_return;
        s = state();
        s.status = EducationStepStatus::error;
        emit(s);
    }
}

// Adds the board first, because its columns and cards need its uid, then writes the content as one
// batch. The template is taken by value, so it stays intact across the waits.
QCoro::Task<std::optional<EducationCreatedBoard>>
EducationTemplatesCubit::createBoardFromTemplate(EducationDemoBoardTemplate tpl) {
    const auto alive = lifetime();
    // One creation at a time, whichever template it is for. A failed attempt records no board for
    // the template, so it can be tried again.
    if (state().createdBoardUidsByTemplateId.contains(tpl.id) || state().creatingTemplateId) co_return std::nullopt;
    const QString login = _users.readUserLogin().value_or(QString());
    if (login.isEmpty()) co_return std::nullopt;
    EducationTemplatesState s = state();
    s.creatingTemplateId = tpl.id;
    s.createdBoardResult.reset();
    emit(s);
    // Both variables live outside the try block, because the clean-up needs them. The flag starts
    // as true and is cleared only after the batch is written, so an exception at an earlier point
    // leaves it set.
    std::optional<QString> boardUid;
    bool failed = true;
    try {
        auto add = _boards.addBoard({}, {}, {}, tpl.title, tpl.subtitle, false, std::nullopt, QString(), 0);
        boardUid = co_await std::move(add);
        if (!*alive) co_return {};
        if (!boardUid) throw std::runtime_error("Education demo board was not created");
        BoardsEventBus::instance().fire<BoardCreatedEvent>();
        QList<Stage> stages;
        QList<Card> cards;
        for (int i = 0; i < tpl.columns.size(); ++i) {
            const EducationDemoBoardColumn &column = tpl.columns[i];
            Stage st;
            st.uid = Uuids::randomUpper();
            st.name = column.name;
            st.boardUid = *boardUid;
            // Columns count from 1 and the cards in each from 0, so the first column has order 1
            // and its first card order 0.
            st.orderNew = i + 1;
            stages.push_back(st);
            for (int j = 0; j < column.cards.size(); ++j) {
                cards.push_back(
                        educationCard(*boardUid, st.uid, login, column.cards[j].title, column.cards[j].description, j));
                cards.back().performerName = column.cards[j].performerName;
            }
        }
        auto write = _batch.addColumnsAndCards(*boardUid, stages, cards, login);
        co_await std::move(write);
        if (!*alive) co_return {};
        failed = false;
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[EducationTemplatesCubit] the demo board was not stored"), errorText(e));
    }
    if (!*alive) co_return {};
    // The clean-up follows the try block instead of sitting in the handler, since C++ does not
    // allow co_await inside a catch handler.
    if (failed) {
        // Nothing of its content was stored: the empty board goes, so the template stays offered.
        if (boardUid) {
            // A failing delete is swallowed here, so the error status is still emitted and
            // creatingTemplateId is still cleared.
            try {
                auto drop = _boards.deleteBoard(*boardUid);
                co_await std::move(drop);
                if (!*alive) co_return {};
            } catch (const std::exception &) {}
        }
        if (!*alive) co_return {};
        s = state();
        s.status = EducationStepStatus::error;
        s.creatingTemplateId.reset();
        emit(s);
        co_return std::nullopt;
    }
    if (!*alive) co_return {};
    auto sync = syncAfterEducationCommit(_sync, QStringLiteral("the demo board"));
    co_await std::move(sync);
    if (!*alive) co_return {};
    // The serial grows only on success, so two results never compare equal, even with the same
    // name.
    const EducationCreatedBoard result{*boardUid, tpl.title, ++_serial};
    s = state();
    s.createdBoardUidsByTemplateId.insert(tpl.id, *boardUid);
    s.createdBoardResult = result;
    s.status = EducationStepStatus::ready;
    s.creatingTemplateId.reset();
    emit(s);
    co_return result;
}

// Drops the announcement only; the template still counts as made, because its board uid stays in
// the map. Nothing is emitted when there is no result.
void EducationTemplatesCubit::clearCreatedBoardResult() {
    if (!state().createdBoardResult) return;
    EducationTemplatesState s = state();
    s.createdBoardResult.reset();
    emit(s);
}

} // namespace vel
