#pragma once

// The sheets of the account screen: the new name, the new password (current, new, confirmation)
// and the picture chooser with its square cropper. Each closes with its result and stores
// nothing itself; the password sheet hands its change to the account holder and shows how it
// ended.

#include <QCoroTask>
#include <QImage>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QAbstractButton;

namespace vel {
class AccountSettingsBloc;
struct AppScope;
}

namespace vel::settings {

// ---- name -----------------------------------------------------------------------------------

class ChangeNameBottomSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChangeNameBottomSheet(const QString &initialName, QWidget *parent = nullptr);
    QLineEdit *field() const { return _field; }
    QLabel *error() const { return _error; }
    QAbstractButton *saveButton() const { return _save; }
    void submit();
    // "Enter name" for a blank name, "Name must contain more than one character" for one
    // character without the blanks; none when valid.
    static std::optional<QString> validate(const QString &name);

protected:
    void showEvent(QShowEvent *) override;

private:
    QLineEdit *_field;
    QLabel *_error;
    QAbstractButton *_save;
    bool _submitted = false;
};

QCoro::Task<std::optional<QString>> showChangeNameBottomSheet(QWidget *context, QString currentName);

// ---- password -------------------------------------------------------------------------------

// A password field: hidden text with an eye button, no Cyrillic letters and no blanks (also
// when pasted), at most 127 characters.
class PasswordField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 127;
    explicit PasswordField(const QString &hint, QWidget *parent = nullptr);
    QAbstractButton *eyeButton() const { return _eye; }
    bool shown() const { return echoMode() == QLineEdit::Normal; }
    void toggleShown();
    // What the filter leaves of a typed or pasted text.
    static QString filtered(const QString &text);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    QAbstractButton *_eye;
};

class ChangePasswordBottomSheet : public QWidget {
    Q_OBJECT
public:
    ChangePasswordBottomSheet(AccountSettingsBloc &account, QWidget *parent = nullptr);
    PasswordField *current() const { return _fields[0]; }
    PasswordField *fresh() const { return _fields[1]; }
    PasswordField *confirmation() const { return _fields[2]; }
    QLabel *errorOf(int index) const { return _errors[index]; }
    QLabel *statusLine() const { return _status; }
    QAbstractButton *submitButton() const { return _submit; }
    void changePassword();
    // Validates one field (0..2): the message shown, or none.
    std::optional<QString> validateField(int index);

protected:
    void showEvent(QShowEvent *) override;

private:
    void nextField(int index);
    void refresh();
    AccountSettingsBloc &_account;
    PasswordField *_fields[3];
    QLabel *_errors[3];
    QLabel *_status;
    QAbstractButton *_submit;
    bool _closing = false;
};

void showChangePasswordBottomSheet(QWidget *context, AccountSettingsBloc &account);

// ---- picture --------------------------------------------------------------------------------

// The largest picture side read, and the memory a picture may take while it is read.
inline constexpr int kMaxAvatarSide = 4096;
inline constexpr int kAvatarAllocationLimitMb = 128;
// The first frame of a picture file, read under the limits; a null image when the file is not
// a picture, is too large, or cannot be read.
QImage readAvatarPicture(const QString &path);

// The square cropper: the picture fitted into the view, a square selection that moves with the
// mouse and grows or shrinks with the wheel. crop() gives the selected square.
class SquareCropper : public QWidget {
    Q_OBJECT
public:
    explicit SquareCropper(QImage image, QWidget *parent = nullptr);
    QRect selection() const { return _selection; } // in picture pixels
    void setSelection(QRect selection);
    QImage crop() const;
    QSize sizeHint() const override { return {420, 420}; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseMoveEvent(QMouseEvent *) override;
    void wheelEvent(QWheelEvent *) override;

private:
    QRectF imageRect() const;
    QImage _image;
    QRect _selection;
    QPoint _dragFrom;
    QRect _dragStart;
};

// Opens the cropper over the window; the cropped picture written as a PNG file (through a
// temporary file renamed into place) in folder, or nothing when cancelled.
QCoro::Task<std::optional<QString>> cropAvatarPicture(QWidget *context, QImage image, QString folder);

// The picture chooser: "Gallery" opens a picture file and the cropper; the path of the cropped
// picture, or nothing. A cancelled file dialog or cropper leaves the chooser open.
QCoro::Task<std::optional<QString>> showAvatarEditActionSheet(QWidget *context, AppScope &scope,
                                                              QWidget *anchor = nullptr);

} // namespace vel::settings
