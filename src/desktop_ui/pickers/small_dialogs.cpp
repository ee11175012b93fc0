/*
 * Builds small modal cards from shared helpers for text, rows and buttons, and runs the camera
 * check that may end in one of them. The card dialogs pass showPlatformAlertDialog a function that
 * builds the card from a parent and a width; their buttons end the dialog through closeRoute. The
 * camera check first awaits the permission service and falls back to the permission card. The
 * service is kept by address or reference, so it has to outlive both the check and the dialog.
 */
#include "desktop_ui/pickers/small_dialogs.h"

#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace vel::kit {

namespace {

// A rounded notice card of a fixed width whose height follows its text.
class NoticeCard : public QWidget {
public:
    // The width is fixed here and the labels wrap, so the height is the one free measure and
    // heightForWidth takes it from the column. The translucent background leaves the corners
    // outside the rounded path clear.
    NoticeCard(double width, QWidget *parent) : QWidget(parent) {
        setFixedWidth(int(width));
        setAttribute(Qt::WA_TranslucentBackground);
        column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return column->totalHeightForWidth(w); }
    QVBoxLayout *column;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(path, role(AppColorRole::surfaceBackground, surfaceColor()));
    }
};

// The string is escaped and goes in last, so markup or a %1 inside it shows as typed. The
// percentage is cut to a whole number: 1.4286 gives 142%.
QLabel *text(const QString &s, double px, int weight, double lineHeight, QWidget *parent, const char *name) {
    auto *l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setWordWrap(true);
    l->setFont(kitFont(px, weight));
    // Line height as a proportion of the size.
    l->setText(QStringLiteral("<div style=\"line-height:%1%;\">%2</div>")
                       .arg(int(lineHeight * 100))
                       .arg(s.toHtmlEscaped()));
    l->setTextFormat(Qt::RichText);
    l->setAccessibleName(s);
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                             .arg(role(AppColorRole::foregroundText, textColor()).name(QColor::HexArgb)));
    return l;
}

// Moves the child out of its first parent into a new box whose layout holds the margins, since the
// card's column has none.
QWidget *padded(QWidget *child, QMargins m, QWidget *parent) {
    auto *box = new QWidget(parent);
    auto *l = new QVBoxLayout(box);
    l->setContentsMargins(m);
    child->setParent(box);
    l->addWidget(child);
    return box;
}

// The text has the stretch, so it takes the width left by the 24 pixel icon and the 16 pixel gap;
// top alignment keeps the icon by the first line when the text wraps.
QWidget *infoRow(const QString &icon, const QString &s, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("AssignInfoRow"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(16);
    auto *i = new SvgIcon(icon, QSize(24, 24), row);
    i->setTintRole(AppColorRole::iconPrimaryOrange500);
    i->setFixedSize(24, 24);
    h->addWidget(i, 0, Qt::AlignTop);
    h->addWidget(text(s, 16, 500, 1.4286, row, "AssignInfoText"), 1, Qt::AlignTop);
    return row;
}

PlainTextButton *textButton(const QString &label, AppColorRole colour, QWidget *parent, const char *name) {
    auto *b = new PlainTextButton(label, std::nullopt, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setColorRole(colour);
    b->setPixelSize(16, 500);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

} // namespace

Completer<QVariant> showErrorHandlerDialog(QWidget *context) {
    return showErrorDialog(context, loc(QStringLiteral("kit_close")), loc(QStringLiteral("pk_no_internet_body")),
                           loc(QStringLiteral("pk_no_internet_title")));
}

Completer<QVariant> showAssignTaskTutorialDialog(QWidget *context) {
    return showPlatformAlertDialog(
            context,
            [](QWidget *parent, double width) -> QWidget * {
                auto *card = new NoticeCard(width, parent);
                card->setObjectName(QStringLiteral("AssignTaskTutorialDialog"));
                card->column->addWidget(
                        padded(text(loc(QStringLiteral("pk_assign_title")), 20, 600, 1.2, card, "AssignTitle"),
                               QMargins(20, 24, 16, 16), card));
                auto *content = new QWidget(card);
                auto *col = new QVBoxLayout(content);
                col->setContentsMargins(20, 8, 36, 36);
                col->setSpacing(20);
                col->addWidget(text(loc(QStringLiteral("pk_assign_text1")), 16, 500, 1.4286, content, "AssignText"));
                col->addWidget(text(loc(QStringLiteral("pk_assign_text2")), 16, 500, 1.4286, content, "AssignText"));
                col->addWidget(infoRow(QStringLiteral("assets/icons/user.svg"), loc(QStringLiteral("pk_assign_row1")),
                                       content));
                col->addWidget(infoRow(QStringLiteral("assets/icons/arrows_left_right.svg"),
                                       loc(QStringLiteral("pk_assign_row2")), content));
                col->addWidget(infoRow(QStringLiteral("assets/icons/check_circle.svg"),
                                       loc(QStringLiteral("pk_assign_row3")), content));
                card->column->addWidget(content);
                // Created without a parent: addLayout below hands it to the card's column, and the
                // button already belongs to the card. The stretch pushes the button to the right.
                auto *actions = new QHBoxLayout();
                actions->setContentsMargins(16, 0, 32, 24);
                actions->addStretch(1);
                auto *gotIt = textButton(loc(QStringLiteral("pk_got_it")), AppColorRole::textPrimaryOrange500, card,
                                         "AssignGotIt");
                QObject::connect(gotIt, &QAbstractButton::clicked, gotIt, [gotIt] { closeRoute(gotIt); });
                actions->addWidget(gotIt);
                card->column->addLayout(actions);
                return card;
            },
            /*barrierDismissible=*/false);
}

// The builder copies the message, title and options but holds the service by address, because
// PermissionService is abstract and cannot be held by value.
Completer<QVariant> showPermissionDisabledDialog(QWidget *context, const QString &message, const QString &title,
                                                 PermissionService &service, PermissionDialogOptions options) {
    PermissionService *svc = &service;
    return showPlatformAlertDialog(context, [message, title, options, svc](QWidget *parent, double width) -> QWidget * {
        auto *card = new NoticeCard(width, parent);
        card->setObjectName(QStringLiteral("PermissionDisabledDialog"));
        card->column->addWidget(
                padded(text(title, 20, 600, 1.2, card, "PermissionTitle"), QMargins(16, 16, 16, 0), card));
        card->column->addWidget(
                padded(text(message, 16, 400, 1.5, card, "PermissionMessage"), QMargins(16, 8, 16, 36), card));
        auto *actions = new QHBoxLayout();
        actions->setContentsMargins(16, 0, 16, 24);
        actions->setSpacing(24);
        actions->addStretch(1);
        auto *notNow = textButton(loc(QStringLiteral("pk_permission_not_now")), AppColorRole::textGrey500, card,
                                  "PermissionNotNow");
        QObject::connect(notNow, &QAbstractButton::clicked, notNow, [notNow] { closeRoute(notNow); });
        auto *settings = textButton(loc(QStringLiteral("pk_permission_settings")), AppColorRole::textPrimaryOrange500,
                                    card, "PermissionSettings");
        // The click handler gets its own copy of the callback, so it does not depend on the
        // builder's options still existing.
        auto open = options.onOpenSettings;
        QObject::connect(settings, &QAbstractButton::clicked, settings, [settings, open, svc] {
            closeRoute(settings);
            if (open) open();
            else svc->openAppSettings();
        });
        actions->addWidget(notNow);
        actions->addWidget(settings);
        // A hidden widget takes no room in a Qt layout, so without Settings the spacing goes too
        // and "Not now" sits at the right margin.
        settings->setVisible(options.showSettings);
        card->column->addLayout(actions);
        if (options.onDialogBuilt) options.onDialogBuilt(card);
        return card;
    });
}

// A status of granted or limited returns true at once. After denied the system is asked: if the
// request answers limited the result is true, if it answers denied the notice follows.
// permanentlyDenied and restricted skip the request and go on to the notice.
QCoro::Task<bool> checkPermission(QWidget *context, PermissionService &service,
                                  std::function<std::optional<bool>()> canShowDialog,
                                  std::function<void(QWidget *)> onDialogBuilt) {
    // The widget may be destroyed while the coroutine is suspended; the QPointer then turns null,
    // which is tested after the awaits.
    QPointer<QWidget> ctx(context);
    auto ask = service.cameraStatus();
    PermissionStatus status = co_await std::move(ask);
    auto ok = [](PermissionStatus s) { return s == PermissionStatus::granted || s == PermissionStatus::limited; };
    if (ok(status)) co_return true;
    if (status == PermissionStatus::denied) {
        auto request = service.requestCamera();
        status = co_await std::move(request);
        if (ok(status)) co_return true;
    }
    if (!ctx) co_return false;
    // An explicit false suppresses the notice; an empty optional, like a missing callback, lets it
    // show.
    if (canShowDialog && canShowDialog() == std::optional<bool>(false)) co_return false;
    PermissionDialogOptions o;
    o.onDialogBuilt = std::move(onDialogBuilt);
    auto shown = showPermissionDisabledDialog(ctx, loc(QStringLiteral("pk_camera_body")),
                                              loc(QStringLiteral("pk_camera_title")), service, o);
    // Waits for the notice to close and ignores its result: even after a visit to the settings the
    // answer is false, and a caller has to check again to see a new status.
    co_await shown;
    co_return false;
}

} // namespace vel::kit
