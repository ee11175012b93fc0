/*
 * Builds the small forms that edit a user's name, password and picture, and the functions that
 * open them and hand back what was chosen. The name form and the picture chooser close their route
 * with a value, and the coroutine that opened them awaits it and turns a dismissal into nullopt.
 * The password form returns nothing: it sends events to the account bloc and draws itself from the
 * status that comes back, up to closing itself on success. A picked picture goes from file to
 * decoded image, to a square chosen on screen, to a PNG in a private temporary folder, and only
 * that path travels on. The functions that open a form use their context widget before the first
 * wait and not after it, since it may be gone by then.
 */
#include "screens/settings/account_sheets.h"

#include "core/helpers/private_temp.h"
#include "core/async/async.h"
#include "core/theme/qt_theme.h"
#include "core/utils/images/avatar_file.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "domain/bloc/account_settings/account_settings_bloc.h"
#include "screens/home/app_scope.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAccessible>
#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace vel::settings {

namespace {

// Gives the complete field style with the border left open, because a field is marked by setting
// the whole sheet again: once with errorBorder() when validation fails, and with normalBorder()
// when it passes. Both the name field and the password fields go through here, so a change of
// padding or radius shows in both forms.
QString sheetCss(const QString &border) {
    return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px; "
                          "padding: 10px 12px; }")
            .arg(css(kit::role(AppColorRole::inputSurfaceBackground, kit::surfaceColor())), css(kit::textColor()),
                 border);
}
QString normalBorder() { return css(kit::role(AppColorRole::surfaceBorder, kit::withOpacity(kit::textColor(), 0.2))); }
QString errorBorder() { return css(kit::role(AppColorRole::textSecondaryRed500, QColor(0xE5, 0x39, 0x35))); }

QLabel *sheetError(QWidget *parent, const QString &name) {
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(kit::kitFont(12));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(errorBorder()));
    // Keeps one line of height while the text is empty, so the password fields do not jump when a
    // message comes or goes. The name form hides its label instead and gives up that space.
    l->setMinimumHeight(16);
    return l;
}

QPushButton *sheetButton(const QString &label, QWidget *parent, const QString &name) {
    auto *b = new QPushButton(label, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kit::kitFont(16, 500));
    b->setFixedHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }"
                                    "QPushButton:disabled { background: %3; }")
                             .arg(css(kit::role(AppColorRole::backgroundOrange500, kit::primaryColor())),
                                  css(kit::role(AppColorRole::onAccent, Qt::white)),
                                  css(kit::role(AppColorRole::disabledControlBackground,
                                                kit::withOpacity(kit::primaryColor(), 0.4)))));
    return b;
}

// The line edit creates and owns the returned action. The caller only names it and connects it,
// and must not delete it.
QAction *clearAction(QLineEdit *field) {
    return field->addAction(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16),
                                                  kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2.0)),
                            QLineEdit::TrailingPosition);
}

} // namespace

// ---- name -----------------------------------------------------------------------------------

std::optional<QString> ChangeNameBottomSheet::validate(const QString &name) {
    // Only plain spaces are dropped, and only for the count; the name itself is not changed. "   "
    // becomes empty and asks for a name, "A " counts as one character and is too short, and "A B"
    // counts as two and passes.
    QString compact = name;
    compact.remove(QLatin1Char(' '));
    if (compact.isEmpty()) return kit::loc(QStringLiteral("validator_enter_name"));
    if (compact.size() == 1) return kit::loc(QStringLiteral("validator_name_too_short"));
    return std::nullopt;
}

ChangeNameBottomSheet::ChangeNameBottomSheet(const QString &initialName, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChangeNameBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    _field = new QLineEdit(initialName, this);
    _field->setObjectName(QStringLiteral("ChangeNameField"));
    _field->setFont(kit::kitFont(16));
    _field->setMinimumHeight(44);
    _field->setStyleSheet(sheetCss(normalBorder()));
    QAction *clear = clearAction(_field);
    clear->setObjectName(QStringLiteral("ChangeNameClear"));
    connect(clear, &QAction::triggered, _field, &QLineEdit::clear);
    column->addWidget(_field);
    _error = sheetError(this, QStringLiteral("ChangeNameError"));
    _error->hide();
    column->addWidget(_error);
    auto *save = sheetButton(kit::loc(QStringLiteral("phone_sheet_save")), this, QStringLiteral("ChangeNameSave"));
    connect(save, &QPushButton::clicked, this, &ChangeNameBottomSheet::submit);
    _save = save;
    column->addWidget(save);
    connect(_field, &QLineEdit::returnPressed, this, &ChangeNameBottomSheet::submit);
}

void ChangeNameBottomSheet::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // Focus is asked for in the next turn of the event loop, when the show event has been handled
    // in full. The field is the timer's context object, so the call is dropped if the field is
    // destroyed first.
    QTimer::singleShot(0, _field, [f = _field] { f->setFocus(Qt::OtherFocusReason); });
}

void ChangeNameBottomSheet::submit() {
    // Enter in the field and the save button both lead here. Once a valid name has been sent the
    // route is closing, and a second trigger must not close a route again.
    if (_submitted) return;
    const std::optional<QString> message = validate(_field->text());
    // Runs on each attempt, also on a good one, so a message and red border left from an earlier
    // try are cleared before the form closes.
    _error->setVisible(message.has_value());
    _error->setText(message.value_or(QString()));
    _field->setStyleSheet(sheetCss(message ? errorBorder() : normalBorder()));
    if (message) {
        _field->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Set only after validation has passed; set any earlier, a rejected name would block the next
    // attempt.
    _submitted = true;
    kit::closeRoute(this, _field->text()); // as typed, blanks included
}

// Opens the name form and waits for its route to close. The name is taken by value, because the
// coroutine frame and the page builder need their own copy rather than a reference to the caller's
// string.
QCoro::Task<std::optional<QString>> showChangeNameBottomSheet(QWidget *context, QString currentName) {
    if (!context) co_return std::nullopt;
    kit::PropertyPickerOptions o;
    o.desktopTitle = kit::loc(QStringLiteral("name"));
    o.shrinkWrap = true;
    Completer<QVariant> closed = kit::showPropertyPickerModal(
            context, [currentName](QWidget *parent) { return new ChangeNameBottomSheet(currentName, parent); }, o);
    const QVariant v = co_await closed;
    // An invalid variant means the form was closed without saving. That is kept apart from a saved
    // name, which arrives as a string, so callers can leave the account untouched on nullopt.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

// ---- password -------------------------------------------------------------------------------

QString PasswordField::filtered(const QString &text) {
    // Covers the two Unicode blocks U+0400 to U+052F and any whitespace, tabs and line breaks
    // included. The expression is static, so it is built once and not on each keystroke.
    static const QRegularExpression banned(QStringLiteral("[\\x{0400}-\\x{04FF}\\x{0500}-\\x{052F}]|\\s"));
    QString out = text;
    out.remove(banned);
    // The cut comes after the removal, so characters that are dropped do not use up the allowed
    // length.
    return out.left(kMaxLength);
}

PasswordField::PasswordField(const QString &hint, QWidget *parent) : QLineEdit(parent) {
    setPlaceholderText(hint);
    setEchoMode(QLineEdit::Password);
    setMaxLength(kMaxLength);
    setFont(kit::kitFont(16));
    setMinimumHeight(44);
    setStyleSheet(sheetCss(normalBorder()));
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    auto *eye = new QPushButton(this);
    eye->setObjectName(QStringLiteral("PasswordEye"));
    eye->setFlat(true);
    eye->setCursor(Qt::PointingHandCursor);
    eye->setFixedSize(28, 28);
    eye->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    eye->setIconSize(QSize(24, 24));
    _eye = eye;
    // Both the icon and the accessible name depend on the echo mode, so they are set together:
    // once at construction and again after each toggle. Changing the echo mode elsewhere would
    // leave them stale. The lambda is copied into the click handler below, as the local one ends
    // with the constructor.
    auto refreshEye = [this, eye] {
        eye->setAccessibleName(
                kit::loc(shown() ? QStringLiteral("a11y_hide_password") : QStringLiteral("a11y_show_password")));
        eye->setIcon(QIcon(settingsIconPixmap(shown() ? QStringLiteral("assets/icons/eye_show.svg")
                                                      : QStringLiteral("assets/icons/eye_hide.svg"),
                                              QSize(24, 24), kit::role(AppColorRole::iconGrey500, kit::hintColor()))));
    };
    refreshEye();
    connect(eye, &QPushButton::clicked, this, [this, refreshEye] {
        toggleShown();
        refreshEye();
    });
    // Reserves room on the right so that long text does not run under the eye button, which lies
    // on top of the line edit and is not part of its text layout.
    setTextMargins(0, 0, 32, 0);
    // Cyrillic letters and blanks never enter, also not from a paste.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        // setText() does not emit textEdited, so the correction does not call this handler again.
        // As this connection is made in the constructor, it runs before those the password form
        // adds later, and their handlers already read the cleaned text.
        const QString clean = filtered(text);
        if (clean == text) return;
        const int removed = int(text.size() - clean.size());
        // setText() would leave the cursor at the end, so its place is worked out first. With
        // "ab", one banned letter and "c", and the cursor at 3 behind the banned letter, one
        // character is removed and the cursor goes to 2, between "b" and "c".
        const int cursor = std::max(0, cursorPosition() - removed);
        setText(clean);
        setCursorPosition(std::min(cursor, int(clean.size())));
    });
}

void PasswordField::resizeEvent(QResizeEvent *e) {
    QLineEdit::resizeEvent(e);
    // The eye is a plain child outside any layout, so it has to be placed again at each resize: 8
    // pixels from the right edge and centred in height.
    _eye->move(width() - _eye->width() - 8, (height() - _eye->height()) / 2);
}

void PasswordField::toggleShown() { setEchoMode(shown() ? QLineEdit::Password : QLineEdit::Normal); }

ChangePasswordBottomSheet::ChangePasswordBottomSheet(AccountSettingsBloc &account, QWidget *parent)
    : QWidget(parent), _account(account) {
    setObjectName(QStringLiteral("ChangePasswordBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(4);
    const char *hints[3] = {"settings_current_password", "settings_new_password", "settings_confirm_password"};
    for (int i = 0; i < 3; ++i) {
        _fields[i] = new PasswordField(kit::loc(QString::fromLatin1(hints[i])), this);
        _fields[i]->setObjectName(QStringLiteral("PasswordField%1").arg(i + 1));
        column->addWidget(_fields[i]);
        _errors[i] = sheetError(this, QStringLiteral("PasswordError%1").arg(i + 1));
        column->addWidget(_errors[i]);
    }
    // Focus order: the three fields, then their eyes, then the button.
    setTabOrder(_fields[0], _fields[1]);
    // setTabOrder() links one pair at a time, so the chain has to be built from front to back,
    // each call starting at the widget where the last one ended. The last link, to the submit
    // button, is made further down once that button exists.
    setTabOrder(_fields[1], _fields[2]);
    setTabOrder(_fields[2], _fields[0]->eyeButton());
    setTabOrder(_fields[0]->eyeButton(), _fields[1]->eyeButton());
    setTabOrder(_fields[1]->eyeButton(), _fields[2]->eyeButton());
    auto *rule = new QLabel(kit::loc(QStringLiteral("validator_password_too_short")), this);
    rule->setObjectName(QStringLiteral("PasswordRule"));
    rule->setFont(kit::kitFont(14));
    rule->setWordWrap(true);
    rule->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::hintColor())));
    column->addWidget(rule);
    _status = new QLabel(this);
    _status->setObjectName(QStringLiteral("PasswordStatus"));
    _status->setFont(kit::kitFont(14));
    _status->setWordWrap(true);
    _status->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::textColor())));
    // A screen reader says each new status as it comes ("Changing password…", the outcome).
    kit::a11y::setLiveRegion(_status);
    column->addWidget(_status);
    column->addSpacing(8);
    auto *submit = sheetButton(kit::loc(QStringLiteral("settings_change_password")), this,
                               QStringLiteral("ChangePasswordSubmit"));
    _submit = submit;
    setTabOrder(_fields[2]->eyeButton(), submit);
    column->addWidget(submit);
    // The spinner is a child of the button and not in a layout, so it is drawn over the button's
    // face and is centred by hand when the state changes.
    auto *spinner = new kit::RotatingDotsLoader(20, 4, kit::role(AppColorRole::onAccent, Qt::white), 3000, submit);
    spinner->setObjectName(QStringLiteral("PasswordSpinner"));
    spinner->hide();
    connect(submit, &QPushButton::clicked, this, &ChangePasswordBottomSheet::changePassword);
    connect(_fields[0], &QLineEdit::returnPressed, this, [this] { nextField(0); });
    connect(_fields[1], &QLineEdit::returnPressed, this, [this] { nextField(1); });
    connect(_fields[2], &QLineEdit::returnPressed, this, &ChangePasswordBottomSheet::changePassword);
    // Editing the current password after a result clears that result.
    connect(_fields[0], &QLineEdit::textEdited, this, [this] {
        // In init and loading there is no outcome to take back, so no event is sent. For the other
        // statuses the bloc has to drop the result, or validateField() would go on calling the new
        // text a wrong password.
        const ChangePasswordStatus st = statusOf(_account.state());
        if (st != ChangePasswordStatus::init && st != ChangePasswordStatus::loading)
            _account.add(DismissPasswordChangeResultEvent{});
        _errors[0]->clear();
        refresh();
    });
    for (int i = 1; i < 3; ++i) connect(_fields[i], &QLineEdit::textEdited, this, [this] { refresh(); });
    // Bound after the fields, the labels and the button are made, because this callback and
    // refresh() use all of them. The spinner is placed here rather than at construction, when the
    // button does not have its final width yet. While loading, the caption is emptied so that it
    // does not show behind the dots.
    kit::rebuildOnState<AccountSettingsState>(_account, this, [this, spinner](const AccountSettingsState &s) {
        const ChangePasswordStatus st = statusOf(s);
        const bool loading = st == ChangePasswordStatus::loading;
        spinner->setVisible(loading);
        spinner->move((_submit->width() - spinner->width()) / 2, (_submit->height() - spinner->height()) / 2);
        _submit->setText(loading ? QString() : kit::loc(QStringLiteral("settings_change_password")));
        refresh();
    });
    // Success: the result is acknowledged, told, and the sheet closes.
    kit::reactToState<AccountSettingsState>(
            _account, this,
            [this](const AccountSettingsState &) {
                kit::Route *route = kit::Route::of(this);
                // Acts only while this form is the top route, and only once. Without the flag a
                // second success arriving during the close would show the message twice and close
                // a route again.
                if (_closing || !route || !route->isCurrent()) return;
                _closing = true;
                _account.add(DismissPasswordChangeResultEvent{});
                // The message is attached to the top-level window and not to this form, which is
                // closed in the next step.
                QWidget *context = window();
                kit::CustomOverlaySnackbar::showSuccess(context, kit::loc(QStringLiteral("settings_password_changed")));
                kit::closeRoute(this);
            },
            [](const AccountSettingsState &a, const AccountSettingsState &b) {
                // Fires on the step into success and not while success lasts, so other changes of
                // the account state in the meantime do not trigger it again.
                return statusOf(a) != ChangePasswordStatus::success && statusOf(b) == ChangePasswordStatus::success;
            });
}

void ChangePasswordBottomSheet::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    QTimer::singleShot(0, _fields[0], [f = _fields[0]] { f->setFocus(Qt::OtherFocusReason); });
}

// Checks one field, paints its message and border, and returns the message. The order decides
// which message wins: a current password the server status calls wrong, then empty, then shorter
// than 8, then a mismatch. So "abc" in the third field is reported as too short even if it also
// differs from the new password.
std::optional<QString> ChangePasswordBottomSheet::validateField(int index) {
    const QString text = _fields[index]->text();
    std::optional<QString> message;
    const ChangePasswordStatus st = statusOf(_account.state());
    // Holds back a second submit with the same rejected password: as long as the status stands and
    // the field is not empty, validation fails here. Editing the field dismisses the status and
    // opens the way again.
    if (index == 0 && st == ChangePasswordStatus::incorrectCurrentPassword && !text.isEmpty())
        message = kit::loc(QStringLiteral("settings_incorrect_password"));
    else if (text.isEmpty()) message = kit::loc(QStringLiteral("validator_field_empty"));
    else if (text.size() < 8) message = kit::loc(QStringLiteral("validator_password_too_short"));
    else if (index == 2 && text != _fields[1]->text())
        message = kit::loc(QStringLiteral("settings_passwords_do_not_match"));
    _errors[index]->setText(message.value_or(QString()));
    _fields[index]->setStyleSheet(sheetCss(message ? errorBorder() : normalBorder()));
    return message;
}

// Enter moves on only from a valid field. It is connected for the first two fields alone, so index
// + 1 stays within the three; the third field submits instead.
void ChangePasswordBottomSheet::nextField(int index) {
    if (validateField(index)) _fields[index]->setFocus(Qt::OtherFocusReason);
    else _fields[index + 1]->setFocus(Qt::OtherFocusReason);
}

void ChangePasswordBottomSheet::changePassword() {
    const AccountSettingsState &s = _account.state();
    // The disabled button does not cover Enter in the third field, which calls this directly. The
    // check keeps a request from starting before the account is loaded or while another one is
    // running.
    if (!std::holds_alternative<LoadedCurrentUserPropertiesState>(s) ||
        statusOf(s) == ChangePasswordStatus::loading)
        return;
    // All three fields are validated, without stopping at the first failure, so that each shows
    // its own message in one go. Focus goes to the lowest failing index: with the second and third
    // wrong, firstError stays at 1.
    int firstError = -1;
    for (int i = 0; i < 3; ++i)
        if (validateField(i) && firstError < 0) firstError = i;
    if (firstError >= 0) {
        _fields[firstError]->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The third field is not sent; it has done its work once it matched the second. The fields
    // keep their text, and refresh() locks them when the loading status arrives.
    _account.add(UpdateCurrentUserPasswordEvent{_fields[0]->text(), _fields[1]->text()});
}

// Brings the button, the read-only flags and the status line in step with the bloc. It runs on
// state changes and on keystrokes, so it has to give the same result when called again with
// nothing changed.
void ChangePasswordBottomSheet::refresh() {
    const AccountSettingsState &s = _account.state();
    const ChangePasswordStatus st = statusOf(s);
    const bool loaded = std::holds_alternative<LoadedCurrentUserPropertiesState>(s);
    const bool canSubmit = loaded && st != ChangePasswordStatus::loading;
    _submit->setEnabled(canSubmit);
    for (PasswordField *f : _fields) f->setReadOnly(st == ChangePasswordStatus::loading);
    QString line;
    switch (st) {
    case ChangePasswordStatus::loading: line = kit::loc(QStringLiteral("settings_password_changing")); break;
    case ChangePasswordStatus::unconfirmed: line = kit::loc(QStringLiteral("settings_password_unconfirmed")); break;
    case ChangePasswordStatus::localSaveFailed:
        line = kit::loc(QStringLiteral("settings_password_local_save_failed"));
        break;
    case ChangePasswordStatus::unknownError: line = kit::loc(QStringLiteral("qa_unknown_error")); break;
    case ChangePasswordStatus::success: line = kit::loc(QStringLiteral("settings_password_changed")); break;
    case ChangePasswordStatus::incorrectCurrentPassword:
        // An empty field has no text to mark as wrong, so the message goes to the status line.
        // With text in it, the case falls through to the init line and the field itself is marked
        // below the switch.
        if (_fields[0]->text().isEmpty()) {
            line = kit::loc(QStringLiteral("auth_wrong_password"));
            break;
        }
        [[fallthrough]];
    case ChangePasswordStatus::init:
        // In init an unavailable button can only mean that the account is not loaded, and the line
        // says so. When it is loaded the line stays empty and the label is hidden.
        if (!canSubmit) line = kit::loc(QStringLiteral("settings_password_not_loaded"));
        break;
    }
    // The wrong current password stands on its own field.
    if (st == ChangePasswordStatus::incorrectCurrentPassword && !_fields[0]->text().isEmpty()) {
        _errors[0]->setText(kit::loc(QStringLiteral("settings_incorrect_password")));
        _fields[0]->setStyleSheet(sheetCss(errorBorder()));
    }
    // Compared before the text is replaced. As this runs on keystrokes too, announcing without the
    // comparison would make a screen reader repeat the same status at each letter.
    const bool changed = _status->text() != line;
    _status->setText(line);
    _status->setVisible(!line.isEmpty());
    if (changed && !line.isEmpty()) kit::a11y::announceNameChange(_status);
}

// The page builder keeps a bare pointer to the bloc, so the bloc has to outlive the form. The
// completer is not awaited, because the form reports its outcome by itself.
void showChangePasswordBottomSheet(QWidget *context, AccountSettingsBloc &account) {
    if (!context) return;
    kit::PropertyPickerOptions o;
    o.desktopTitle = kit::loc(QStringLiteral("settings_change_password"));
    o.shrinkWrap = true;
    AccountSettingsBloc *bloc = &account;
    kit::showPropertyPickerModal(
            context, [bloc](QWidget *parent) { return new ChangePasswordBottomSheet(*bloc, parent); }, o);
}

// ---- picture --------------------------------------------------------------------------------

QImage readAvatarPicture(const QString &path) {
    // Reads a picture for cropping, or gives a null image, which callers must check. The size
    // comes from the reader before any pixels are decoded, so a huge picture is refused without
    // the memory for it being taken; the allocation limit is a second bound during decoding. A
    // format that cannot tell its size beforehand is refused as unreadable.
    QImageReader reader(path);
    reader.setAllocationLimit(kAvatarAllocationLimitMb);
    // Applies the orientation stored in the file, so the cropper shows a photo upright. size()
    // still reports the stored orientation, which does not matter here because both sides are held
    // to the same limit.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxAvatarSide || size.height() > kMaxAvatarSide) {
        logger().warning(QStringLiteral("[Avatar] picture refused: ") +
                         (size.isValid() ? QStringLiteral("too large") : QStringLiteral("unreadable")));
        return {};
    }
    // read() decodes the first frame only: an animated picture becomes its first picture.
    QImage image = reader.read();
    if (image.isNull()) logger().warning(QStringLiteral("[Avatar] picture unreadable: ") + reader.errorString());
    return image;
}

SquareCropper::SquareCropper(QImage image, QWidget *parent) : QWidget(parent), _image(std::move(image)) {
    setObjectName(QStringLiteral("SquareCropper"));
    setMinimumSize(320, 320);
    setCursor(Qt::SizeAllCursor);
    // Starts with the largest centred square, in image pixels. A picture of 1000 by 500 gives a
    // side of 500 at (250, 0).
    const int side = std::min(_image.width(), _image.height());
    _selection = QRect((_image.width() - side) / 2, (_image.height() - side) / 2, side, side);
}

// Where the picture is drawn in the widget: fitted with its proportions kept and at least 8 pixels
// free on each side. In a widget of 336 by 336, a picture of 1000 by 500 becomes 320 by 160 at (8,
// 88). A null image gives an empty rectangle, which painting and dragging check before they divide
// by a width.
QRectF SquareCropper::imageRect() const {
    if (_image.isNull()) return {};
    const QSizeF fitted = QSizeF(_image.size()).scaled(QSizeF(size()) - QSizeF(16, 16), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

// The one place that keeps the selection square and inside the picture; dragging and zooming pass
// in whatever they compute. The side is settled first, as the limits for x and y depend on it. In
// a picture 1000 wide, a square of 200 asked for at x 900 ends at 800.
void SquareCropper::setSelection(QRect selection) {
    const int maxSide = std::min(_image.width(), _image.height());
    // The lower bound is 16 pixels, or the whole shorter side for a smaller picture. Without the
    // inner min, a picture 10 pixels high would give std::clamp a lower bound above its upper one,
    // which is undefined.
    int side = std::clamp(std::min(selection.width(), selection.height()), std::min(16, maxSide), maxSide);
    const int x = std::clamp(selection.x(), 0, _image.width() - side);
    const int y = std::clamp(selection.y(), 0, _image.height() - side);
    _selection = QRect(x, y, side, side);
    update();
}

// Copies from the full image and not from the scaled drawing, so the result does not depend on the
// window size. The corners outside the drawn circle are part of it.
QImage SquareCropper::crop() const { return _image.copy(_selection); }

void SquareCropper::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), kit::withOpacity(Qt::black, 0.85));
    const QRectF ir = imageRect();
    if (ir.isEmpty()) return;
    p.drawImage(ir, _image);
    // Widget pixels per image pixel. At 0.32, a selection of 500 at x 250 in a picture drawn from
    // x 8 is painted 160 wide from x 88.
    const double k = ir.width() / _image.width();
    const QRectF sel(ir.x() + _selection.x() * k, ir.y() + _selection.y() * k, _selection.width() * k,
                     _selection.height() * k);
    QPainterPath outside;
    outside.addRect(ir);
    QPainterPath circle;
    circle.addEllipse(sel);
    // Darkens the picture outside the circle as a preview of a round avatar, while the white
    // outline shows the square that is really cut out.
    p.fillPath(outside.subtracted(circle), QColor(0, 0, 0, 140));
    p.setPen(QPen(Qt::white, 1.5));
    p.drawRect(sel);
}

void SquareCropper::mousePressEvent(QMouseEvent *e) {
    _dragFrom = e->position().toPoint();
    _dragStart = _selection;
}

void SquareCropper::mouseMoveEvent(QMouseEvent *e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    const QRectF ir = imageRect();
    if (ir.isEmpty()) return;
    // The inverse of the painting scale: image pixels per widget pixel. With a picture of 1000
    // shown 320 wide it is 3.125, so a drag of 32 pixels moves the square by 100.
    const double k = _image.width() / ir.width();
    const QPointF d = QPointF(e->position().toPoint() - _dragFrom) * k;
    // Moves from the selection at the press, not from the current one. Rounding does not add up
    // over many small moves, and a drag that overshoots an edge and comes back stays in line with
    // the pointer.
    setSelection(_dragStart.translated(d.toPoint()));
}

void SquareCropper::wheelEvent(QWheelEvent *e) {
    // One notch changes the side by a twentieth, and by at least 4 so that small squares still
    // react: 500 changes by 25, while 60 changes by 4 and not by 3. The new square is built around
    // the old centre, and setSelection() bounds it.
    const int step = std::max(4, _selection.width() / 20);
    const int grow = e->angleDelta().y() > 0 ? -step : step; // up: zoom in (a smaller square)
    const QPoint c = _selection.center();
    const int side = _selection.width() + grow;
    setSelection(QRect(c.x() - side / 2, c.y() - side / 2, side, side));
}

// Shows the cropper, then writes the chosen square as a PNG and returns its path. It returns
// nullopt for a null image, a cancelled dialog or a file that is not there after writing. Image
// and folder are taken by value because they are needed across the wait.
QCoro::Task<std::optional<QString>> cropAvatarPicture(QWidget *context, QImage image, QString folder) {
    if (!context || image.isNull()) co_return std::nullopt;
    // Carries the cropped picture from the dialog to this coroutine. It is shared because the
    // button handler and the coroutine both hold it, and the dialog's widgets may be destroyed
    // before the wait returns.
    auto cropped = std::make_shared<QImage>();
    Completer<QVariant> closed = kit::showDesktopFormFrame(
            context,
            [image, cropped](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("AvatarCropper"));
                auto *column = new QVBoxLayout(box);
                column->setContentsMargins(16, 16, 16, 16);
                column->setSpacing(12);
                auto *cropper = new SquareCropper(image, box);
                column->addWidget(cropper, 1);
                auto *row = new QHBoxLayout();
                auto *cancel = new QPushButton(kit::loc(QStringLiteral("kit_cancel")), box);
                cancel->setObjectName(QStringLiteral("AvatarCropCancel"));
                cancel->setFlat(true);
                cancel->setCursor(Qt::PointingHandCursor);
                cancel->setFont(kit::kitFont(16, 500));
                cancel->setFixedHeight(44);
                // A flat button takes the platform palette's text, which is dark on the dark card.
                cancel->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %1; border: none; "
                                                     "padding: 0 16px; }")
                                              .arg(css(kit::textColor())));
                auto *done = sheetButton(kit::loc(QStringLiteral("settings_crop_done")), box,
                                         QStringLiteral("AvatarCropDone"));
                QObject::connect(cancel, &QPushButton::clicked, box, [box] { kit::closeRoute(box); });
                // The crop has to be stored before the route closes, since the waiting coroutine
                // reads it once the close is reported. The value true marks this way out; cancel
                // passes no value, which reads as false.
                QObject::connect(done, &QPushButton::clicked, box, [box, cropper, cropped] {
                    *cropped = cropper->crop();
                    kit::closeRoute(box, true);
                });
                row->addWidget(cancel);
                row->addWidget(done, 1);
                column->addLayout(row);
                return box;
            },
            460, 16);
    const QVariant v = co_await closed;
    if (!v.toBool() || cropped->isNull()) co_return std::nullopt;
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Only shrinks: a square of 2000 becomes 1024, one of 600 stays as it is. Testing the
        // width is enough because the selection is square.
        const QImage small = cropped->width() > 1024 ? cropped->scaled(1024, 1024, Qt::KeepAspectRatio,
                                                                       Qt::SmoothTransformation)
                                                     : *cropped;
        small.save(&buffer, "PNG");
    }
    QDir().mkpath(folder);
    // A fresh UUID in each name means a later crop does not overwrite an earlier file that may
    // still be in use.
    const QString path = QDir(folder).filePath(QStringLiteral("avatar_%1.png")
                                                       .arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    writeAvatarFile(path, bytes);
    if (!QFileInfo::exists(path)) co_return std::nullopt;
    co_return path;
}

// Offers the picture source and returns the path of the finished crop, or nullopt. The scope is
// kept as a bare pointer for the click handler and must outlive the sheet. The returned file is
// not removed here.
QCoro::Task<std::optional<QString>> showAvatarEditActionSheet(QWidget *context, AppScope &scope, QWidget *anchor) {
    Q_UNUSED(anchor);
    if (!context) co_return std::nullopt;
    kit::PropertyPickerOptions o;
    o.desktopTitle = kit::loc(QStringLiteral("settings_profile_picture"));
    o.shrinkWrap = true;
    AppScope *s = &scope;
    // The camera needs a camera picker this platform does not have: the chooser offers the
    // gallery (a picture file) only.
    Completer<QVariant> closed = kit::showPropertyPickerModal(
            context,
            [s](QWidget *parent) -> QWidget * {
                auto *box = new QWidget(parent);
                box->setObjectName(QStringLiteral("AvatarEditSheet"));
                auto *column = new QVBoxLayout(box);
                column->setContentsMargins(8, 8, 8, 16);
                auto *gallery = new QPushButton(kit::loc(QStringLiteral("settings_gallery")), box);
                gallery->setObjectName(QStringLiteral("AvatarGallery"));
                gallery->setIcon(QIcon(settingsIconPixmap(QStringLiteral("assets/icons/gallery.svg"), QSize(24, 24),
                                                          kit::iconColor())));
                gallery->setIconSize(QSize(24, 24));
                gallery->setFlat(true);
                gallery->setFont(kit::kitFont(16));
                gallery->setCursor(Qt::PointingHandCursor);
                // Clear of the window's filled-button look, which is light in the dark themes.
                gallery->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px 8px; color: %1; "
                                                      "border: none; border-radius: 6px; background: transparent; }"
                                                      "QPushButton:hover { background: %2; }")
                                               .arg(css(kit::textColor()),
                                                    css(kit::withOpacity(kit::textColor(), 0.06))));
                // The sheet can be closed while the file picker or the cropper is open. The
                // handler tests this guard after each wait before it touches the sheet again.
                QPointer<QWidget> guard(box);
                QObject::connect(gallery, &QPushButton::clicked, box, [s, guard] {
                    // The lambda captures nothing and gets the scope and guard as parameters.
                    // Parameters are copied into the coroutine frame, whereas captures would live
                    // in the lambda object, which is gone when the click handler returns at the
                    // first wait.
                    auto pick = [](AppScope *s, QPointer<QWidget> guard) -> QCoro::Task<> {
                        // The picker is a hook that may be unset; the click then does nothing and
                        // the sheet stays open.
                        if (!s->pickImage) co_return;
                        auto ask = s->pickImage(kit::loc(QStringLiteral("settings_gallery")));
                        const QString file = co_await std::move(ask);
                        // An empty path means that no file was chosen. The sheet stays open
                        // without a message, so the user can try again.
                        if (!guard || file.isEmpty()) co_return;
                        const QImage image = readAvatarPicture(file);
                        if (image.isNull()) {
                            kit::CustomOverlaySnackbar::showError(guard, kit::loc(QStringLiteral("qa_unknown_error")));
                            co_return;
                        }
                        // Made only once the picture has proved readable, so a bad file leaves no
                        // empty folder behind. An empty string means the folder could not be made.
                        const QString folder = newPrivateTempFolder(QStringLiteral("avatar"));
                        if (folder.isEmpty()) {
                            kit::CustomOverlaySnackbar::showError(guard, kit::loc(QStringLiteral("qa_unknown_error")));
                            co_return;
                        }
                        auto crop = cropAvatarPicture(guard, image, folder);
                        const std::optional<QString> path = co_await std::move(crop);
                        // Cancelling the cropper returns to the open chooser rather than closing
                        // it. Only a finished crop closes the sheet, with the path as the value
                        // awaited below.
                        if (!guard || !path) co_return;
                        kit::closeRoute(guard, *path);
                    };
                    auto job = pick(s, guard);
                    // A click handler cannot wait, so the job is handed over to run on its own.
                    async::detach(std::move(job), QStringLiteral("Avatar picture"));
                });
                column->addWidget(gallery);
                return box;
            },
            o);
    const QVariant v = co_await closed;
    if (!v.isValid() || v.toString().isEmpty()) co_return std::nullopt;
    co_return v.toString();
}

} // namespace vel::settings
