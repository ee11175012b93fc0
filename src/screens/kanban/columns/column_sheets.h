#pragma once

// The small sheets of a board's columns: the name of a new column, and a column's properties
// (name and colour).

#include "domain/models/boards/board_elements.h"
#include "screens/widgets/kit/completer.h"

#include <QVariant>
#include <QWidget>
#include <optional>

class QAbstractButton;
class QLineEdit;

namespace vel::kanban_ui {

// The surface and text colours of the theme in force for a sheet's own background and labels.
void applySheetColours(QWidget *sheet);

// The name sheet: "Save" or Enter closes it with the trimmed name; a blank name keeps it open.
class ColumnNameSheet : public QWidget {
    Q_OBJECT
public:
    explicit ColumnNameSheet(std::function<void(const QString &)> onChange, QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QAbstractButton *saveButton() const { return _save; }
    void submit(const QString &text);

private:
    QLineEdit *_field;
    QAbstractButton *_save;
    bool _submitted = false;
};

// Opens the name sheet; completes with the trimmed, non-empty name, also when the sheet is left
// by a click outside it after a name was typed; none otherwise.
QCoro::Task<std::optional<QString>> askColumnName(QWidget *context);

// The column's properties: its name (sent exactly as typed, but never empty) and its colour
// (six upper-case hexadecimal digits, or empty for none). Save hands the edited column over.
class ColumnPropertiesSheet : public QWidget {
    Q_OBJECT
public:
    ColumnPropertiesSheet(KanbanColumnElement column, std::function<void(const KanbanColumnElement &)> onSave,
                          QWidget *parent = nullptr);
    QLineEdit *nameField() const { return _name; }
    QAbstractButton *saveButton() const { return _save; }
    QAbstractButton *colorRow() const { return _colorRow; }
    QAbstractButton *clearColorButton() const { return _clearColor; }
    bool canSave() const { return !_nameText.isEmpty(); }
    // The colour text that Save sends.
    QString colorText() const;
    void setSelectedColor(std::optional<QColor> color);

private:
    void refresh();
    KanbanColumnElement _column;
    std::function<void(const KanbanColumnElement &)> _onSave;
    std::optional<QColor> _selected;
    QString _nameText;
    QLineEdit *_name;
    QAbstractButton *_colorRow;
    QAbstractButton *_clearColor;
    QAbstractButton *_save;
};

Completer<QVariant> showColumnProperties(QWidget *context, const KanbanColumnElement &column,
                                         std::function<void(const KanbanColumnElement &)> onSave);

} // namespace vel::kanban_ui
