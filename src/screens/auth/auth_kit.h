#pragma once

// The pieces the sign-in pages share: the page frame (one column at most 520 wide, centred at the
// top, with a back button, a title and an explanation), the text field with its prefix icon,
// suffix and message, the primary button, the progress cover shown while the authentication
// holder works, and the Cyrillic-keyboard warning.

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace vel::auth {

// A field of the sign-in pages: a rounded box with a prefix icon, the line edit and a suffix
// (a clear button or the password visibility toggle), and a message under it.
// The program's window carries a style sheet that gives every widget the body text face, and a
// style sheet wins over setFont(). The pages therefore set their faces and sheets through these,
// which name the face again in the widget's own sheet (that one wins over the window's).
void setFace(QWidget *widget, const QFont &font);
void setSheet(QWidget *widget, const QString &sheet);

class AuthField : public QWidget {
    Q_OBJECT
public:
    enum class Suffix { none, clear, password };
    AuthField(const QString &hint, const QString &prefixIcon, Suffix suffix, QWidget *parent = nullptr);

    QLineEdit *edit() const { return _edit; }
    QString text() const { return _edit->text(); }
    void setText(const QString &text) { _edit->setText(text); }
    // The message under the field (an error turns the field's fill to the error colour).
    void setError(std::optional<QString> message);
    std::optional<QString> error() const { return _error; }
    bool hasError() const { return _error.has_value(); }
    // A quiet line under the field while it shows no error.
    void setHelper(const QString &text);
    void setReadOnlyLook(bool readOnly);
    // The hint, built again in the language in force after a language switch.
    void setHint(std::function<QString()> hint);
    bool obscured() const { return _edit->echoMode() == QLineEdit::Password; }
    QAbstractButton *suffixButton() const { return _suffixButton; }
    QLabel *messageLabel() const { return _message; }

Q_SIGNALS:
    void tapped();
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh();
    std::function<QString()> _hint;
    QAbstractButton *_prefix = nullptr;
    QWidget *_box;
    QLineEdit *_edit;
    QLabel *_message;
    QString _helper;
    QString _prefixIcon;
    Suffix _suffix;
    QAbstractButton *_suffixButton = nullptr;
    std::optional<QString> _error;
    bool _readOnly = false;
};

// The filled accent button of the sign-in pages, 44 high with corner radius 6.
QPushButton *makePrimaryButton(const QString &label, QWidget *parent);
void restylePrimaryButton(QPushButton *button);

// A cover over the whole page while the authentication holder works; it takes every press.
class ProgressCover : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCover(QWidget *page);
    // Shows a Cancel button (and lets Escape stop the attempt) that runs `cancel`; none hides it.
    void setCancel(std::function<void()> cancel);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    QPushButton *_cancel;
    std::function<void()> _onCancel;
};

// The red warning that the Cyrillic layout is on: near the bottom edge, at most 480 wide; it
// goes after 3 seconds (each further refusal restarts them) or with its close icon.
class KeyboardWarning : public QWidget {
    Q_OBJECT
public:
    explicit KeyboardWarning(QWidget *page);
    void showWarning();
    void hideWarning();
    bool isShown() const { return _shown; }
    void place();

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *_text;
    QTimer *_timer;
    bool _shown = false;
};

// The page colour of the theme in force.
QColor pageBackground();

// True when the text holds a Cyrillic letter.
bool hasCyrillic(const QString &text);

// The frame of one sign-in page. Subclasses add their controls to column().
class AuthPage : public QWidget {
    Q_OBJECT
public:
    explicit AuthPage(QWidget *parent = nullptr, bool withBack = true);
    QVBoxLayout *column() const { return _column; }
    QLabel *addTitle(const QString &text);
    QLabel *addExplanation(const QString &text);
    void setBusy(bool busy);
    // What the progress cover's Cancel button does (none: no button).
    void setCancel(std::function<void()> cancel);
    bool busy() const { return _cover->isVisible(); }
    KeyboardWarning *warning() const { return _warning; }
    QAbstractButton *backButton() const { return _back; }
    // Leaves the page (its route is popped); the overlay error messages go first.
    void goBack();

protected:
    void resizeEvent(QResizeEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QScrollArea *_scroll;
    QWidget *_inner;
    QVBoxLayout *_column;
    QAbstractButton *_back = nullptr;
    ProgressCover *_cover;
    KeyboardWarning *_warning;
};

// A small icon-only button (back arrow, clear cross, visibility eye).
class IconOnlyButton : public QAbstractButton {
    Q_OBJECT
public:
    IconOnlyButton(QString icon, int box, int iconSize, QWidget *parent = nullptr);
    void setIcon(QString icon) {
        _icon = std::move(icon);
        update();
    }
    QString iconName() const { return _icon; }
    void setTint(std::optional<QColor> tint) {
        _tint = tint;
        update();
    }
    QSize sizeHint() const override { return QSize(_box, _box); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _icon;
    int _box, _iconSize;
    std::optional<QColor> _tint;
};

// The product header: the logo and "Velora", centred.
QWidget *makeProductHeader(QWidget *parent);

} // namespace vel::auth
