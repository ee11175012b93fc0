#pragma once

// The small pickers of the card window: the archive picker under the archive button, the
// restore question, the budget picker, the cover actions and colours, the move picker, and the
// openers of the shared performer, term and board pickers. Each answers with what to apply, or
// nothing when dismissed.

#include "data/services/boards_service/boards_service.h"
#include "domain/models/boards/board_elements.h"
#include "domain/models/elements/elements.h"

#include <QCoroTask>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QLabel>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;

namespace vel::card_details {

// The archive picker's place in a layer of `available` size with `padding` kept free: 240 wide
// (less in a narrow layer), its right edge under the archive button's right edge and 8 px below
// it, at least 8 px inside the padded layer, no taller than the layer allows.
inline constexpr double kArchiveMenuWidth = 240;
QRectF archiveMenuPlace(QRectF anchor, QSizeF available, QMarginsF padding, double contentHeight);

// "SuccessStage" or "FailStage"; only the first click counts.
class CardArchivePickerView : public QWidget {
public:
    explicit CardArchivePickerView(QWidget *parent = nullptr);
    void select(const QString &stage);
    // The height its entries ask for, border included.
    int naturalHeight() const;

protected:
    // The panel: rounded by 20, the surface colour inside a border; its rows draw no
    // background of their own, so nothing shows past the corners.
    void paintEvent(QPaintEvent *) override;

private:
    QWidget *_entries = nullptr;
    bool _selected = false;
};
QCoro::Task<std::optional<QString>> showCardArchivePicker(QWidget *anchor);
QCoro::Task<bool> askRestoreCard(QWidget *context);

// Digits only, at most 10; "Save" answers the number (0 for an empty field).
class CardBudgetPickerView : public QWidget {
public:
    CardBudgetPickerView(qint64 budget, QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QPushButton *saveButton() const { return _save; }
    QLabel *counter() const { return _counter; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLineEdit *_field;
    QPushButton *_save;
    QLabel *_counter = nullptr;
    bool _focusedOnce = false;
};
QCoro::Task<std::optional<qint64>> showCardBudgetPicker(QWidget *context, qint64 budget);

// "color" or "reset" (with a cover).
QCoro::Task<std::optional<QString>> showCardCoverActions(QWidget *anchor, bool hasCover);
// "#RRGGBB", or "" to remove the colour.
QCoro::Task<std::optional<QString>> showCardColorPicker(QWidget *context, QString current);

// Rows of (column uid, label); the current column is ticked; a click selects, "Save" answers
// the selected uid, "Move to another board" (not for an archived card) answers "".
class CardMovePickerView : public QWidget {
public:
    CardMovePickerView(QList<std::pair<QString, QString>> rows, QString current, bool archived,
                       QWidget *parent = nullptr);
    QString selected() const { return _selected; }
    void select(const QString &uid);
    QList<QWidget *> rows() const { return _rows; }
    QWidget *otherBoardRow() const { return _other; }
    QPushButton *saveButton() const { return _save; }

private:
    void restyle();
    QList<std::pair<QString, QString>> _entries;
    QList<QWidget *> _rows;
    QWidget *_other = nullptr;
    QPushButton *_save;
    QString _selected;
};
QCoro::Task<std::optional<QString>> showCardMovePicker(QWidget *context, QList<std::pair<QString, QString>> rows,
                                                       QString current, bool archived);
QCoro::Task<std::optional<Stage>> showCardOtherBoardPicker(QWidget *context, QString boardUid, QString stage);

QCoro::Task<std::optional<QList<Persons>>> showCardPeoplePicker(QWidget *anchor, QString login, QList<Persons> people);
// The term to store (the empty pair clears it), or nothing.
QCoro::Task<std::optional<std::pair<QDateTime, QDateTime>>> showCardTermPicker(QWidget *context,
                                                                               const CardElement &card);

} // namespace vel::card_details
