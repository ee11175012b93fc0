#pragma once

// The sheet that edits the signed-in user's phone number: the field holds an optional leading
// "+" and digits only (20 characters at most, with a counter), "Save" refuses a number that does
// not start with "+", and the sheet closes with the number (empty when only "+" is left), or
// with nothing when dismissed. It stores nothing itself.

#include "screens/widgets/kit/completer.h"

#include <QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;

namespace vel {

class ChangePhoneBottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChangePhoneBottomSheet(const QString &initialPhone, QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QLabel *error() const { return _error; }
    QLabel *counter() const { return _counter; }
    QWidget *saveButton() const { return _save; }
    // Validates and closes with the result; a second call after a success does nothing.
    void submit();
    // The validation message of a text, or none when it is valid.
    static std::optional<QString> validate(const QString &phone);
    // The result a valid text closes the sheet with.
    static QString result(const QString &phone);
    // Whether the field accepts an edit that leads to this text.
    static bool accepts(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setPhone(const QString &phone);
    void refresh();

    QLineEdit *_field;
    QLabel *_error;
    QLabel *_counter;
    QWidget *_save;
    QString _last;
    bool _submitted = false;
};

// Opens the sheet titled "Phone number"; the entered phone, or nothing when dismissed.
QCoro::Task<std::optional<QString>> showChangePhoneBottomSheet(QWidget *context, QString currentPhone);

} // namespace vel
