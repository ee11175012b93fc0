/*
 * Builds the sheet's widgets and runs its one cycle: a star sets the rating, the rating reveals
 * the comment section and wakes the send button, and the press turns the fields into a message for
 * the sender. The rating and the status are the shared state. Neither the stars nor the button
 * watch them, so whoever changes one must call the matching rebuild function. The sender answers
 * through a callback that leads to finish(), which either closes the sheet or arms the button
 * again. showFeedbackSheet() wraps all this in a dialog and ties the close request to it.
 */
#include "screens/feedback/feedback_bottom_sheet.h"

#include "core/theme/app_color_role.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QPointer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::feedback {

namespace {

QLabel *heading(const QString &text, double size, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(size, 600));
    l->setWordWrap(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, kit::role(AppColorRole::foregroundText, kit::textColor()));
    l->setPalette(pal);
    return l;
}

} // namespace

// Both values go in by one arg() call, so a percent sign inside a version is not taken for a
// placeholder: "2.1" and "57" give "Desktop Windows_2.1(57)".
QString FeedbackBottomSheet::clientLabel(const QString &versionName, const QString &buildNumber) {
    return QStringLiteral("Desktop Windows_%1(%2)").arg(versionName, buildNumber);
}

FeedbackBottomSheet::FeedbackBottomSheet(FeedbackSender sender, std::function<FeedbackUser()> user,
                                         std::function<void()> onSent, QWidget *parent)
    : QWidget(parent), _sender(std::move(sender)), _user(std::move(user)), _onSent(std::move(onSent)) {
    setObjectName(QStringLiteral("FeedbackBottomSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    column->addWidget(heading(kit::loc(QStringLiteral("fb_sheet_title")), 20, this));
    column->addSpacing(28);
    column->addWidget(heading(kit::loc(QStringLiteral("fb_recommend")), 16, this));
    column->addSpacing(16);
    auto *stars = new QHBoxLayout();
    // A stretch stands before each star and one more after the last, which spreads the five evenly
    // over the width. The index runs from 0 but the rating from 1, hence i + 1.
    for (int i = 0; i < 5; ++i) {
        auto *star = new QToolButton(this);
        star->setObjectName(QStringLiteral("FeedbackStar%1").arg(i));
        star->setAutoRaise(true);
        star->setIconSize(QSize(32, 32));
        star->setCursor(Qt::PointingHandCursor);
        star->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
        // A screen reader says the mark the star gives ("Rating 3 of 5").
        star->setAccessibleName(kit::loc(QStringLiteral("a11y_rating"))
                                        .replace(QStringLiteral("{value}"), QString::number(i + 1))
                                        .replace(QStringLiteral("{total}"), QString::number(5)));
        connect(star, &QToolButton::clicked, this, [this, i] { setRating(i + 1); });
        stars->addStretch(1);
        stars->addWidget(star);
        _stars << star;
    }
    stars->addStretch(1);
    column->addLayout(stars);
    column->addSpacing(32);

    // The comment, its counter and the send button all live in this section, so hiding it at
    // rating 0 takes away everything but the stars.
    _section = new QWidget(this);
    _section->setObjectName(QStringLiteral("FeedbackCommentSection"));
    auto *sec = new QVBoxLayout(_section);
    sec->setContentsMargins(0, 0, 0, 0);
    sec->setSpacing(0);
    sec->addWidget(heading(kit::loc(QStringLiteral("fb_improve")), 16, _section));
    sec->addSpacing(16);
    _comment = new QPlainTextEdit(_section);
    _comment->setObjectName(QStringLiteral("FeedbackComment"));
    _comment->setFont(kit::kitFont(14));
    _comment->setPlaceholderText(kit::loc(QStringLiteral("fb_hint")));
    _comment->setTabChangesFocus(true); // Tab goes on to the next control, as in every field
    // The line height comes to 21 px, so the field is at least 21 * 4 + 34 = 118 px and at most 21
    // * 12 + 34 = 286 px high. The 34 equals the 10 px top and 24 px bottom padding of the style
    // sheet below; change them together.
    const int lineH = int(14 * 1.5);
    _comment->setMinimumHeight(lineH * 4 + 34);
    _comment->setMaximumHeight(lineH * 12 + 34);
    _comment->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: %1; color: %4; border: 1px solid %2; border-radius: 8px;"
                           " padding: 10px 16px 24px 16px; }"
                           "QPlainTextEdit:focus { border-color: %3; }")
                    .arg(kit::role(AppColorRole::inputSurfaceBackground, kit::surfaceColor()).name(QColor::HexArgb),
                         kit::role(AppColorRole::surfaceBorder, kit::hintColor()).name(QColor::HexArgb),
                         kit::role(AppColorRole::borderGrey500, kit::hintColor()).name(QColor::HexArgb),
                         kit::textColor().name(QColor::HexArgb)));
    connect(_comment, &QPlainTextEdit::textChanged, this, &FeedbackBottomSheet::onCommentChanged);
    // The counter is placed by hand and not by a layout, so it has to hear of each resize of the
    // field.
    _comment->installEventFilter(this);
    sec->addWidget(_comment);
    // A child of the field itself, so it floats over the text area and takes no room in the
    // section's layout.
    _counter = new QLabel(_comment);
    _counter->setObjectName(QStringLiteral("FeedbackCounter"));
    _counter->setFont(kit::kitFont(10));
    QPalette cp = _counter->palette();
    cp.setColor(QPalette::WindowText, kit::role(AppColorRole::textGrey500, kit::hintColor()));
    _counter->setPalette(cp);
    sec->addSpacing(40);
    _buttonSlot = new QVBoxLayout();
    sec->addLayout(_buttonSlot);
    column->addWidget(_section);
    _section->setVisible(false);
    // Nothing has changed yet; this call gives the counter its first text, "0 / 4000". The next
    // two draw the stars and the button for rating 0.
    onCommentChanged();
    rebuildStars();
    rebuildButton();
}

// An index outside 0 to 4 gives null, since QList::value() falls back to a default value.
QAbstractButton *FeedbackBottomSheet::starButton(int index) const { return _stars.value(index); }

// Clamps first, so 7 counts as 5 and -1 as 0, and an unchanged rating does nothing. Going back to
// 0 hides the section but keeps the typed comment.
void FeedbackBottomSheet::setRating(int rating) {
    rating = std::clamp(rating, 0, 5);
    if (rating == _rating) return;
    _rating = rating;
    _section->setVisible(_rating > 0);
    rebuildStars();
    rebuildButton();
    if (auto *w = window(); w && w != this) w->adjustSize();
}

// Fills the stars up to the rating: at 3, indexes 0, 1 and 2 are orange and 3 and 4 grey. The
// "filled" property makes the same state readable from outside.
void FeedbackBottomSheet::rebuildStars() {
    for (int i = 0; i < _stars.size(); ++i) {
        const bool filled = i < _rating;
        const QColor tint = filled ? kit::role(AppColorRole::backgroundOrange500, kit::primaryColor())
                                   : kit::role(AppColorRole::iconGrey500, kit::iconColor());
        _stars[i]->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/star.svg"), QSize(32, 32), tint)));
        _stars[i]->setChecked(filled);
        _stars[i]->setProperty("filled", filled);
    }
}

// The button gets its colours, tap action and busy flag when it is made, so a change of rating or
// status replaces it. A pointer from sendButton() therefore holds only until the next rebuild.
void FeedbackBottomSheet::rebuildButton() {
    if (_send) {
        _buttonSlot->removeWidget(_send);
        _send->hide();
        // A press on this very button leads here through send(), so it must outlive its own click
        // handler; deleting it at once would pull it away under the running signal.
        _send->deleteLater();
    }
    const bool active = _rating > 0;
    const QColor bg = active ? kit::role(AppColorRole::backgroundOrange500, kit::primaryColor())
                             : kit::role(AppColorRole::secondaryPageBackground, kit::surfaceColor());
    const QColor fg = active ? kit::role(AppColorRole::onAccent, Qt::white)
                             : kit::role(AppColorRole::disabledText, kit::hintColor());
    // Stays empty at rating 0, so the grey button has no action to run.
    std::function<void()> tap;
    if (active) tap = [this] { send(); };
    _send = kit::CustomButton::standart(bg, tap, kit::loc(QStringLiteral("fb_send")), fg, 6, {},
                                        _status == FeedbackStatus::loading, _section);
    _send->setObjectName(QStringLiteral("FeedbackSend"));
    _buttonSlot->addWidget(_send);
}

// Enforces the limit after the fact: typed or pasted text beyond 4000 is cut from the end. The
// length counts UTF-16 units, so an emoji outside the basic plane takes two.
void FeedbackBottomSheet::onCommentChanged() {
    QString text = _comment->toPlainText();
    if (text.size() > maxCommentLength) {
        // setPlainText() would emit textChanged and enter this function again.
        const QSignalBlocker block(_comment);
        text.truncate(maxCommentLength);
        _comment->setPlainText(text);
        // Replacing the whole text puts the cursor at the start; it goes back to the end so that
        // typing continues there.
        QTextCursor c = _comment->textCursor();
        c.movePosition(QTextCursor::End);
        _comment->setTextCursor(c);
    }
    _counter->setText(QStringLiteral("%1 / %2").arg(text.size()).arg(maxCommentLength));
    // The label's width changes with its digits, so it is aligned to the right edge anew after
    // each edit.
    placeCounter();
}

bool FeedbackBottomSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _comment && event->type() == QEvent::Resize) placeCounter();
    return QWidget::eventFilter(watched, event);
}

// Keeps the counter 8 px from the right edge and 4 px from the bottom. In a field of 400 by 200 a
// counter of 50 by 12 lands at (342, 184), inside the bottom padding and clear of the text.
void FeedbackBottomSheet::placeCounter() {
    _counter->adjustSize();
    _counter->move(_comment->width() - _counter->width() - 8, _comment->height() - _counter->height() - 4);
    _counter->raise();
}

// Does nothing without a rating, during a running send, after a success or without a sender. An
// error passes these checks, which is what makes a second try possible.
void FeedbackBottomSheet::send() {
    if (!sendEnabled() || _status == FeedbackStatus::success || !_sender) return;
    const FeedbackUser u = _user ? _user() : FeedbackUser{};
    FeedbackMessage m;
    m.comment = _comment->toPlainText().trimmed();
    m.client = clientLabel(u.versionName, u.buildNumber);
    m.rating = _rating;
    m.registrationDate = u.registrationDate;
    m.email = u.email;
    // Only an absent name gets the substitute text; a name that is set goes out as it is.
    m.name = u.name.value_or(kit::loc(QStringLiteral("fb_unknown")));
    // The status must be loading before the sender runs: a sender may answer at once, and setting
    // it afterwards would overwrite the result.
    _status = FeedbackStatus::loading;
    rebuildButton();
    Q_EMIT statusChanged(_status);
    // The answer may come after the sheet was closed and destroyed; the guarded pointer then turns
    // it into nothing.
    QPointer<FeedbackBottomSheet> self(this);
    _sender(m, [self](bool ok) {
        if (self) self->finish(ok);
    });
}

// On success the button is not rebuilt, since the sheet is about to close. On error the rebuild
// takes the spinner away and gives the button its action back.
void FeedbackBottomSheet::finish(bool ok) {
    _status = ok ? FeedbackStatus::success : FeedbackStatus::error;
    Q_EMIT statusChanged(_status);
    if (ok) {
        if (_onSent) _onSent();
        // Shown on the window rather than on the sheet, and before the close request, while the
        // sheet can still name its window.
        kit::CustomOverlaySnackbar::showSuccess(window(), kit::loc(QStringLiteral("fb_sent")));
        Q_EMIT closeRequested();
        return;
    }
    rebuildButton();
    kit::CustomOverlaySnackbar::showError(window(), kit::loc(QStringLiteral("fb_error")));
}

FeedbackBottomSheet *showFeedbackSheet(QWidget *context, FeedbackSender sender, std::function<FeedbackUser()> user,
                                       std::function<void()> onSent) {
    // The sheet lies on the window's overlay layer, in the picker dialog sized to its content.
    auto built = std::make_shared<QPointer<FeedbackBottomSheet>>();
    kit::PropertyPickerOptions o;
    o.shrinkWrap = true;
    kit::showPropertyPickerModal(
            context,
            [built, sender = std::move(sender), user = std::move(user),
             onSent = std::move(onSent)](QWidget *parent) -> QWidget * {
                auto *sheet = new FeedbackBottomSheet(sender, user, onSent, parent);
                sheet->setObjectName(QStringLiteral("FeedbackDialog"));
                sheet->setFixedWidth(440);
                // The sheet is the connection's context too, so the captured pointer can't be used
                // after the sheet is destroyed.
                QObject::connect(sheet, &FeedbackBottomSheet::closeRequested, sheet,
                                 [sheet] { kit::closeRoute(sheet); });
                *built = sheet;
                return sheet;
            },
            o);
    return built->data();
}

} // namespace vel::feedback
