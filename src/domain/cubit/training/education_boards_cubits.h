#pragma once

// Two steps of the education course that make kanban boards of the signed-in user:
// - the goals step finds or creates the board "Goals for <year>" with one column per area of
//   life, then turns the goals typed for an area into cards at the top of its column;
// - the templates step creates a board with columns and example cards from one of eight
//   ready-made templates, and recognises the boards already made from them by name.
// Each batch of columns and cards is written in one transaction. A sync failure after that
// commit is only logged, so the step reports what was made and a second press never makes it
// again.

#include "core/theme/app_color_role.h"
#include "domain/cubit/training/training_text.h"
#include "domain/models/boards/board_elements.h"
#include "state/cubit.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace vel {

class BoardsService;
class KanbanService;
class PreferencesStore;
class SyncService;
class TrainingService;
class UserStorage;
struct Card;

// Splits typed text at line breaks, trims and drops the empty lines (order and repeats stay).
QStringList parseTrainingLines(const QString &text);
// The lines of add in front of those of current, joined by a line feed; none when add has no line.
std::optional<QString> prependTrainingLines(const QString &current, const QString &add);

// ---- Goals board ----

struct EducationGoalColumnConfig {
    int index = 0;
    QString columnName; // with its emoji: the column is found by this exact text
    QString title;
    QString question;
    QStringList templates;
    bool operator==(const EducationGoalColumnConfig &) const = default;
};
QList<EducationGoalColumnConfig> localizedEducationGoalColumnConfigs();
// "Goals for <year>" in the interface language.
QString educationGoalsBoardName(int year);

enum class EducationStepStatus { initial, loading, ready, error };

struct EducationGoalsState {
    QList<EducationGoalColumnConfig> configs;
    QStringList goalInputs;
    QList<KanbanColumnElement> columns;
    EducationStepStatus status = EducationStepStatus::initial;
    int currentSubstepIndex = 0;
    std::optional<QString> boardUid;
    bool isCreating = false;

    const EducationGoalColumnConfig &currentConfig() const { return configs.at(currentSubstepIndex); }
    QStringList currentGoalLines() const { return parseTrainingLines(goalInputs.value(currentSubstepIndex)); }
    const KanbanColumnElement *currentColumn() const;
    bool isLastSubstep() const { return currentSubstepIndex + 1 == configs.size(); }
    bool canCreate() const {
        return status == EducationStepStatus::ready && !isCreating && currentColumn() && !currentGoalLines().isEmpty();
    }
    bool operator==(const EducationGoalsState &) const = default;
    QString toString() const;
};

class EducationGoalsCubit : public state::Cubit<EducationGoalsState> {
public:
    static inline const QString kSubstepKey = QStringLiteral("education_step_fifth_substep_index");
    EducationGoalsCubit(BoardsService &boards, KanbanService &kanban, TrainingService &batch,
                        std::shared_ptr<PreferencesStore> prefs, SyncService &sync, UserStorage &users);
    QCoro::Task<> init();
    // Goes on with what was written in another holder of the same step (its page built again in
    // a new look or language): the lines of every area, the area shown and the board once found.
    void carryOver(const EducationGoalsState &from);
    void updateText(const QString &text);
    void addGoalInput(const QString &text);
    void addTemplate(const QString &text) { addGoalInput(text); }
    void updateGoalLine(int index, const QString &text);
    void removeGoalLine(int index);
    QCoro::Task<> nextSubstep();
    // True when the cards of the current area were written.
    QCoro::Task<bool> createCardsAndContinue();

private:
    QCoro::Task<QString> getOrCreateBoardUid(QString name);
    QCoro::Task<QList<KanbanColumnElement>> getOrCreateColumns(QString boardUid);
    BoardsService &_boards;
    KanbanService &_kanban;
    TrainingService &_batch;
    std::shared_ptr<PreferencesStore> _prefs;
    SyncService &_sync;
    UserStorage &_users;
};

// ---- Board templates ----

struct EducationDemoBoardCard {
    QString title;
    QString description;
    QString performerName; // a sample assignee shown on the card, empty for most cards
};
struct EducationDemoBoardColumn {
    QString name;
    QList<EducationDemoBoardCard> cards;
};
struct EducationDemoBoardTemplate {
    QString id;
    QString title;
    QString subtitle;
    AppColorRole badgeBackgroundRole = AppColorRole::educationPersonalBadgeBackground; // the badge on the page
    AppColorRole badgeTextRole = AppColorRole::educationPersonalBadgeText;
    QList<EducationDemoBoardColumn> columns;
    QStringList knownTitles;
};
// The eight templates in the interface language; the columns follow the language code of
// localeName ("en_US" and "en" take the English set; an unknown code the Russian one).
QList<EducationDemoBoardTemplate> localizedEducationBoardTemplates(const QString &localeName);

struct EducationCreatedBoard {
    QString boardUid;
    QString boardName;
    quint64 serial = 0; // tells two results apart
    bool operator==(const EducationCreatedBoard &) const = default;
};

struct EducationTemplatesState {
    QList<EducationDemoBoardTemplate> templates;
    QHash<QString, QString> createdBoardUidsByTemplateId;
    std::optional<QString> creatingTemplateId;
    std::optional<EducationCreatedBoard> createdBoardResult;
    EducationStepStatus status = EducationStepStatus::initial;

    bool operator==(const EducationTemplatesState &o) const {
        return createdBoardUidsByTemplateId == o.createdBoardUidsByTemplateId &&
                creatingTemplateId == o.creatingTemplateId && createdBoardResult == o.createdBoardResult &&
                status == o.status && templates.size() == o.templates.size();
    }
    QString toString() const;
};

class EducationTemplatesCubit : public state::Cubit<EducationTemplatesState> {
public:
    EducationTemplatesCubit(BoardsService &boards, TrainingService &batch, SyncService &sync, UserStorage &users,
                            const QString &localeName);
    QCoro::Task<> init();
    // The new board, or none when nothing was made (already made, another creation runs, nobody
    // signed in, or the store failed).
    QCoro::Task<std::optional<EducationCreatedBoard>> createBoardFromTemplate(EducationDemoBoardTemplate tpl);
    void clearCreatedBoardResult();

private:
    BoardsService &_boards;
    TrainingService &_batch;
    SyncService &_sync;
    UserStorage &_users;
    quint64 _serial = 0;
};

} // namespace vel
