/*
 * Shows a sheet for editing a phone number and returns the outcome to a coroutine. Typed edits are
 * filtered by accepts(), and refresh() then updates the counter and the message from validate().
 * Saving goes through submit(), which closes the sheet with the text from result().
 * showChangePhoneBottomSheet() opens the sheet, waits for it to close and tells a saved number
 * from a dismissed sheet.
 */
#include "screens/account/change_phone_sheet.h"

#include "core/theme/qt_theme.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

namespace vel {

namespace {
// Counts the plus sign too, which leaves room for 19 digits after it.
constexpr int kMaxLength = 20;

const QRegularExpression &phonePattern() {
    static const QRegularExpression p(QStringLiteral("^\\+?\\d*$"));
    return p;
}
} // namespace

// Judges text while it is being typed, so unfinished input such as an empty field or a lone "+"
// has to pass. A missing plus is allowed here and left to validate().
bool ChangePhoneBottomSheet::accepts(const QString &text) {
    return text.size() <= kMaxLength && phonePattern().match(text).hasMatch();
}

// Gives the message to show, or nothing when the text may be saved. An empty field is valid.
std::optional<QString> ChangePhoneBottomSheet::validate(const QString &phone) {
    if (!phone.isEmpty() && !phone.startsWith(QLatin1Char('+')))
        return kit::loc(QStringLiteral("phone_sheet_plus_required"));
    return std::nullopt;
}

// The field starts with "+" when there is no number, so a lone "+" means that none was entered and
// becomes an empty string.
QString ChangePhoneBottomSheet::result(const QString &phone) {
    return phone.trimmed() == QStringLiteral("+") ? QString() : phone;
}

ChangePhoneBottomSheet::ChangePhoneBottomSheet(const QString &initialPhone, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChangePhoneBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("ChangePhoneField"));
    _field->setFont(kit::kitFont(16));
    _field->setMinimumHeight(44);
    _field->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    auto *clear = _field->addAction(
            QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16),
                                  kit::role(AppColorRole::iconGrey500, kit::hintColor()), 2.0)),
            QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("ChangePhoneClear"));
    connect(clear, &QAction::triggered, this, [this] { setPhone(QStringLiteral("+")); });
    column->addWidget(_field);
    _counter = new QLabel(this);
    _counter->setObjectName(QStringLiteral("ChangePhoneCounter"));
    _counter->setFont(kit::kitFont(12));
    _counter->setAlignment(Qt::AlignRight);
    _counter->setStyleSheet(QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::changePhoneBottomSheetText,
                                                                            kit::hintColor()))));
    column->addWidget(_counter);
    _error = new QLabel(this);
    _error->setObjectName(QStringLiteral("ChangePhoneError"));
    _error->setFont(kit::kitFont(12));
    _error->setWordWrap(true);
    _error->setStyleSheet(
            QStringLiteral("color: %1;").arg(css(kit::role(AppColorRole::textSecondaryRed500, QColor(0xE5, 0x39, 0x35)))));
    _error->hide();
    column->addWidget(_error);
    kit::CustomCupertinoButton::Options o;
    o.label = kit::loc(QStringLiteral("phone_sheet_save"));
    o.textColor = kit::role(AppColorRole::onAccent, Qt::white);
    o.background = kit::role(AppColorRole::backgroundOrange500, kit::primaryColor());
    o.onPressed = [this] { submit(); };
    auto *save = new kit::CustomCupertinoButton(o, this);
    save->setObjectName(QStringLiteral("ChangePhoneSave"));
    _save = save;
    column->addWidget(save);
    // Only an optional leading "+" and digits: any other edit leaves the text as it was.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (accepts(text)) {
            _last = text;
        } else {
            // Puts the cursor back where it was before the refused edit. With "+4912" and an "a"
            // typed after "+49", the text grows from 5 to 6 characters and the cursor stands at 4;
            // 4 - (6 - 5) gives 3. Both bounds keep it inside the restored text.
            const int cursor = std::max(0, _field->cursorPosition() - int(text.size() - _last.size()));
            _field->setText(_last);
            _field->setCursorPosition(std::min(cursor, int(_last.size())));
        }
        refresh();
    });
    connect(_field, &QLineEdit::returnPressed, this, &ChangePhoneBottomSheet::submit);
    setPhone(initialPhone.isEmpty() ? QStringLiteral("+") : initialPhone);
}

// Sets the text from code, without accepts(). _last has to change along with the field, because
// the next refused edit restores it.
void ChangePhoneBottomSheet::setPhone(const QString &phone) {
    _last = phone;
    _field->setText(phone);
    _field->setCursorPosition(int(phone.size()));
    refresh();
}

void ChangePhoneBottomSheet::refresh() {
    _counter->setText(QStringLiteral("%1/%2").arg(_field->text().size()).arg(kMaxLength));
    const std::optional<QString> message = validate(_field->text());
    _error->setVisible(message.has_value());
    if (message) _error->setText(*message);
}

void ChangePhoneBottomSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Waits until the show event has been handled before taking the focus. With the field as
    // context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, _field, [f = _field] { f->setFocus(Qt::OtherFocusReason); });
}

// Reached from both the button and the Return key. _submitted is set only once the text is valid,
// so a refused attempt can be repeated, while a second press during closing does nothing.
void ChangePhoneBottomSheet::submit() {
    if (_submitted) return;
    refresh();
    if (validate(_field->text())) {
        _field->setFocus(Qt::OtherFocusReason);
        return;
    }
    _submitted = true;
    kit::closeRoute(this, result(_field->text()));
}

// The number is taken by value because the coroutine may outlive the caller's string. No value
// means that the sheet was closed without saving, while an empty string means that it was saved
// without a number.
QCoro::Task<std::optional<QString>> showChangePhoneBottomSheet(QWidget *context, QString currentPhone) {
    if (!context) co_return std::nullopt;
    kit::PropertyPickerOptions o;
    o.desktopTitle = kit::loc(QStringLiteral("phone_sheet_title"));
    o.shrinkWrap = true;
    Completer<QVariant> closed = kit::showPropertyPickerModal(
            context, [currentPhone](QWidget *parent) { return new ChangePhoneBottomSheet(currentPhone, parent); }, o);
    const QVariant v = co_await closed;
    // isValid() is the right test here: a QVariant holding a null QString, as result() gives for a
    // lone "+", is valid, yet isNull() would be true for it.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toString();
}

} // namespace vel
