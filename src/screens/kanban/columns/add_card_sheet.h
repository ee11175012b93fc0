#pragma once

// The add-card sheet: one card, or several in a row, in a column of a board. It keeps the name,
// the description and the budget row itself and leaves the draft and the writing to the
// card-creation holder. A card is written when the user submits (with continuous creation on) or
// when the sheet closes with a name typed and the user did not cancel; a write that fails keeps
// the sheet open and says so, so the next close tries again.

#include "data/services/boards_service/boards_service.h"
#include "screens/widgets/kit/completer.h"

#include <QVariant>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace vel {
class AddCardCubit;
class SettingsService;
} // namespace vel

namespace vel::kanban_ui {

class AddCardSheet : public QWidget {
    Q_OBJECT
public:
    AddCardSheet(Board board, QString columnName, std::shared_ptr<AddCardCubit> cubit, SettingsService *settings,
                 QWidget *parent = nullptr);
    ~AddCardSheet() override;

    QPlainTextEdit *nameField() const { return _name; }
    QPlainTextEdit *descriptionField() const { return _description; }
    QAbstractButton *createButton() const { return _create; }
    QAbstractButton *cancelButton() const { return _cancel; }
    QAbstractButton *budgetChip() const { return _budgetChip; }
    QLabel *budgetRow() const { return _budgetRow; }
    QLabel *errorLine() const { return _error; }

    // Enter in the name field, or the create button.
    QCoro::Task<> submitCard();
    // The close guard: writes the card when a name is typed and the user did not cancel; false
    // keeps the sheet open (the write failed).
    QCoro::Task<bool> saveOnClose();
    void cancel();
    void setBudget(qint64 budget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool hasName() const;
    bool continuous() const;
    void refresh();

    Board _board;
    std::shared_ptr<AddCardCubit> _cubit;
    SettingsService *_settings;
    QPlainTextEdit *_name;
    QPlainTextEdit *_description;
    QAbstractButton *_create;
    QAbstractButton *_cancel;
    QAbstractButton *_budgetChip;
    QLabel *_budgetRow;
    QLabel *_error;
    bool _submitting = false, _creating = false, _cancelled = false, _closing = false;
    bool _focusedOnce = false;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Opens the sheet for a column whose draft the holder was prepared with (AddCardCubit::initial);
// completes when it has closed.
Completer<QVariant> showAddCardSheet(QWidget *context, const Board &board, const QString &columnName,
                                     std::shared_ptr<AddCardCubit> cubit, SettingsService *settings);

} // namespace vel::kanban_ui
