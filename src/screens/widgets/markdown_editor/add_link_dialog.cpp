/*
 * Builds the link dialog's card and shows it as a dialog that can be awaited. buildAddLinkDialog
 * lays out the widgets and reports through its answer callback: no value for the close and Cancel
 * buttons, an address for Save. showAddLinkDialog turns that callback into closing the route, and
 * the route's result becomes the coroutine's return value.
 */
#include "screens/widgets/markdown_editor/add_link_dialog.h"

#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vel {

namespace {

class LinkDialogCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, kit::role(AppColorRole::surfaceBackground, Qt::white));
    }
};

// Blank text and "data:" addresses are no answer.
std::optional<QString> acceptedAddress(const QString &text) {
    // The prefix is tested after trimming, so "  DATA:x" is refused as well, while " example "
    // comes back as "example".
    const QString t = text.trimmed();
    if (t.isEmpty() || t.startsWith(QStringLiteral("data:"), Qt::CaseInsensitive)) return std::nullopt;
    return t;
}

} // namespace

// The buttons only report through answer and do not close anything: hiding or closing the card is
// up to the caller.
QWidget *buildAddLinkDialog(QWidget *parent, std::function<void(std::optional<QString>)> answer) {
    auto *card = new LinkDialogCard(parent);
    card->setObjectName(QStringLiteral("AddLinkDialog"));
    card->setMinimumWidth(360);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(0, 16, 0, 16);
    col->setSpacing(8);

    auto *header = new QHBoxLayout();
    header->setContentsMargins(16, 0, 16, 0);
    auto *title = new QLabel(kit::loc(QStringLiteral("md_link_title")), card);
    title->setObjectName(QStringLiteral("AddLinkTitle"));
    title->setFont(kit::kitFont(20, 600));
    QPalette tp = title->palette();
    tp.setColor(QPalette::WindowText, kit::role(AppColorRole::highContrastText, kit::textColor()));
    title->setPalette(tp);
    header->addWidget(title, 1);
    auto *close = new kit::IconButton(QStringLiteral("assets/icons/close.svg"), 24, QSize(24, 24), card);
    close->setTintRole(AppColorRole::iconGrey500);
    close->setObjectName(QStringLiteral("AddLinkClose"));
    header->addWidget(close);
    col->addLayout(header);

    kit::BaseTextField::Options o;
    o.radius = 6;
    o.filled = true;
    o.fillColor = kit::role(AppColorRole::inputSurfaceBackground, Qt::white);
    o.borderColor = kit::role(AppColorRole::inputOutline, QColor(0xAFB0BC));
    o.contentPadding = QMargins(16, 12, 16, 12);
    o.autofocus = true;
    o.noFormatter = true;
    auto *field = new kit::BaseTextField(o, card);
    field->setObjectName(QStringLiteral("AddLinkField"));
    // The address field has the focus as soon as the dialog is shown, wherever the dialog's
    // frame puts it first.
    card->setFocusProxy(field->lineEdit());
    // The call runs in a later turn of the loop, and having the line edit as context object
    // cancels it if the dialog is gone by then.
    QTimer::singleShot(0, field->lineEdit(), [edit = field->lineEdit()] { edit->setFocus(Qt::PopupFocusReason); });
    auto *fieldRow = new QHBoxLayout();
    fieldRow->setContentsMargins(16, 0, 16, 0);
    fieldRow->addWidget(field);
    col->addLayout(fieldRow);

    auto *buttons = new QHBoxLayout();
    buttons->setContentsMargins(16, 8, 16, 0);
    buttons->setSpacing(24);
    buttons->addStretch(1);
    auto *cancel = new kit::PlainTextButton(kit::loc(QStringLiteral("md_link_cancel")),
                                            kit::role(AppColorRole::textGrey500), card);
    cancel->setObjectName(QStringLiteral("AddLinkCancel"));
    cancel->setPixelSize(16, 500);
    auto *save = new kit::PlainTextButton(kit::loc(QStringLiteral("md_link_save")),
                                          kit::role(AppColorRole::textPrimaryOrange500), card);
    save->setObjectName(QStringLiteral("AddLinkSave"));
    save->setPixelSize(16, 500);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);

    // The three buttons share one callback object, so state that the callback keeps is the same
    // whichever button is pressed.
    auto done = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(answer));
    QObject::connect(close, &QAbstractButton::clicked, card, [done] { (*done)(std::nullopt); });
    QObject::connect(cancel, &QAbstractButton::clicked, card, [done] { (*done)(std::nullopt); });
    // A refused address calls nothing: the dialog stays open and the field keeps its text.
    QObject::connect(save, &QAbstractButton::clicked, card, [done, field] {
        if (auto a = acceptedAddress(field->text())) (*done)(a);
    });
    // Enter in the field does not save.
    return card;
}

QCoro::Task<std::optional<QString>> showAddLinkDialog(QWidget *context) {
    auto dialog = kit::showPlatformAlertDialog(context, [](QWidget *parent, double) -> QWidget * {
        // The callback needs the card, which exists only once buildAddLinkDialog has returned, so
        // it reads it through a shared holder that is filled in afterwards. The QPointer in it
        // turns null when the card is deleted, and a late answer then does nothing.
        auto self = std::make_shared<QPointer<QWidget>>();
        QWidget *card = buildAddLinkDialog(parent, [self](std::optional<QString> a) {
            // No address closes the route with an invalid QVariant, which is read below as no
            // answer.
            if (*self) kit::closeRoute(*self, a ? QVariant(*a) : QVariant());
        });
        *self = card;
        return card;
    });
    const QVariant result = co_await dialog;
    // An empty string counts as no answer just like an invalid result, so callers get either a
    // non-empty address or nullopt.
    if (!result.isValid() || result.toString().isEmpty()) co_return std::nullopt;
    co_return result.toString();
}

} // namespace vel
