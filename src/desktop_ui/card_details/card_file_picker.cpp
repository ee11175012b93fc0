/*
 * Lets the user name the kind of file to attach, then hands over to the system's dialog for that
 * kind. A click on a row ends in choose(), which closes the picker's route with the source as an
 * int; the waiting coroutine turns the number back into a source and asks for the files. A route
 * that ends without a value means no source was chosen, and no file dialog opens. The rows are
 * drawn to look like one rounded group.
 */
#include "desktop_ui/card_details/card_file_picker.h"

#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::card_details {

namespace {

// The alpha stays in the text, as in #80ff0000 for a half transparent red, so a faint border
// colour survives in a style sheet.
QString cfpCss(QColor c) { return c.name(QColor::HexArgb); }

// One source row: the icon and the title on the surface, framed by its place in the group.
class CardFileSourceRow : public QWidget {
public:
    // Decides the rounded corners and whether the row draws its top edge.
    enum class Place { first, middle, last };
    CardFileSourceRow(const QString &title, const QString &icon, Place place, std::function<void()> action,
                      QWidget *parent)
        : QWidget(parent), _action(std::move(action)) {
        setObjectName(QStringLiteral("CardFilePickerRow"));
        setAccessibleName(title);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setFixedHeight(52);
        // The group's outer corners get 16 px and the inner ones none: first gives 16 and 0,
        // middle 0 and 0, last 0 and 16.
        const int top = place == Place::first ? 16 : 0, bottom = place == Place::last ? 16 : 0;
        const QString border = cfpCss(kit::role(AppColorRole::surfaceBorder, kit::withOpacity(kit::textColor(), 0.12)));
        // "border-top: none" comes after the full border so that it wins; a lower row then leaves
        // the shared edge to the row above instead of doubling it. The three texts fill %1 to %3
        // in one call, and the two later calls fill %4 and %5 in that order.
        setStyleSheet(QStringLiteral("#CardFilePickerRow { background: %1; border: 0.5px solid %2; %3"
                                     "border-top-left-radius: %4px; border-top-right-radius: %4px; "
                                     "border-bottom-left-radius: %5px; border-bottom-right-radius: %5px; }")
                              .arg(cfpCss(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor())), border,
                                   place == Place::first ? QString() : QStringLiteral("border-top: none; "))
                              .arg(top)
                              .arg(bottom));
        auto *l = new QHBoxLayout(this);
        l->setContentsMargins(16, 0, 16, 0);
        l->setSpacing(12);
        auto *i = new kit::SvgIcon(icon, QSize(24, 24), this);
        i->setTintRole(AppColorRole::foregroundIcon);
        l->addWidget(i);
        auto *label = new QLabel(title, this);
        label->setObjectName(QStringLiteral("CardFilePickerRowTitle"));
        label->setTextFormat(Qt::PlainText);
        label->setFont(kit::kitFont(16));
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                     .arg(cfpCss(kit::role(AppColorRole::highContrastText, kit::textColor()))));
        l->addWidget(label, 1);
    }

protected:
    // Qt sends the release to the widget that accepted the press, so the press is taken here.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // Letting go outside the row cancels the click.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && _action) _action();
    }

private:
    std::function<void()> _action;
};

} // namespace

CardFilePickerDialog::CardFilePickerDialog(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CardFilePickerDialog"));
    // At least 360 wide; the rows take the width of the dialog they stand in.
    setMinimumWidth(360);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(20, 20, 20, 20);
    l->setSpacing(0);
    using Place = CardFileSourceRow::Place;
    // This is also the order on screen, so first and last must stay at the ends for the corners to
    // fit.
    const struct {
        const char *key, *icon;
        CardFileSource source;
        Place place;
    } sources[] = {{"fp_select_video", "assets/icons/video.svg", CardFileSource::video, Place::first},
                   {"fp_select_photo", "assets/icons/gallery.svg", CardFileSource::photo, Place::middle},
                   {"fp_document", "assets/icons/document.svg", CardFileSource::document, Place::last}};
    for (const auto &s : sources) {
        const CardFileSource source = s.source;
        auto *row = new CardFileSourceRow(kit::loc(QString::fromLatin1(s.key)), QString::fromLatin1(s.icon), s.place,
                                          [this, source] { choose(source); }, this);
        _rows << row;
        l->addWidget(row);
    }
    l->addSpacing(16);
    auto *close = new QPushButton(kit::loc(QStringLiteral("fp_close")), this);
    close->setObjectName(QStringLiteral("CardFilePickerClose"));
    close->setFixedHeight(44);
    close->setFont(kit::kitFont(16, 500));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }")
                                 .arg(cfpCss(kit::primaryColor()),
                                      cfpCss(kit::role(AppColorRole::textWhite, Qt::white))));
    // Closes without a value, which the waiting coroutine sees as an invalid QVariant.
    connect(close, &QPushButton::clicked, this, [this] { kit::closeRoute(this); });
    _close = close;
    l->addWidget(close);
}

void CardFilePickerDialog::choose(CardFileSource source) {
    if (_chosen) return; // the first choice closes it
    _chosen = true;
    // Sent as a plain int, so a source numbered 0 still makes a valid QVariant and is not mistaken
    // for a dismissal.
    kit::closeRoute(this, int(source));
}

QCoro::Task<QStringList> pickCardFiles(CardFileSource source) { return pickers::pickAttachmentFiles(source); }

QCoro::Task<std::optional<QStringList>> showCardFilePickerDialogActionSheet(QWidget *context) {
    kit::PropertyPickerOptions o;
    o.shrinkWrap = true;
    auto shown = kit::showPropertyPickerModal(
            context, [](QWidget *parent) -> QWidget * { return new CardFilePickerDialog(parent); }, o);
    const QVariant chosen = co_await shown;
    // Validity is tested before toInt(), which would turn an empty result into 0 and so into a
    // source.
    if (!chosen.isValid()) co_return std::nullopt;
    // The system's dialog opens once the picker has gone.
    auto pick = pickCardFiles(CardFileSource(chosen.toInt()));
    co_return co_await std::move(pick);
}

// Adds nothing of its own, so a change to the card's picker changes this one too.
QCoro::Task<std::optional<QStringList>> showFilePickerDialogActionSheet(QWidget *context) {
    auto sheet = showCardFilePickerDialogActionSheet(context);
    co_return co_await std::move(sheet);
}

} // namespace vel::card_details
