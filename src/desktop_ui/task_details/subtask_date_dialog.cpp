/*
 * Asks the user one question with a two-part answer: move or keep the sub-tasks, and whether to
 * remember that choice. The prompt looks up its window at the moment of asking, turns the dates
 * into text and opens the dialog on that window's root navigator. Either answer button closes the
 * dialog's route with a list of two booleans, which the waiting coroutine turns into a
 * SubtaskDateAnswer. Closing in another way yields no such list and gives the default answer.
 */
#include "desktop_ui/task_details/subtask_date_dialog.h"

#include "desktop_ui/task_details/task_details_window.h"

#include "core/utils/dates/date_format_service.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vel::task_details {

using namespace kit;

namespace {

// HexArgb keeps the alpha, which style sheets read as #AARRGGBB: black with alpha 128 becomes
// #80000000. The default name() would drop it and paint translucent colours solid.
QString subCss(QColor c) { return c.name(QColor::HexArgb); }

QLabel *subtaskLabel(const QString &text, double px, int weight, QColor color, QWidget *parent, const char *name) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    // Qt would otherwise guess the format and could read a text with tags in it as markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setFont(kitFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(subCss(color)));
    return l;
}

// The remember row: one click target for the box and its label, and one element to a screen
// reader (a check box named by its label).
class RememberRow : public QAbstractButton {
public:
    // The button is not checkable and holds no state of its own. A click only runs flip, and the
    // dialog reports the new state back through setRemember; the initial false matches the
    // dialog's _remember.
    RememberRow(std::function<void()> flip, QWidget *parent) : QAbstractButton(parent) {
        setMinimumHeight(48);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(loc(QStringLiteral("td_subtask_remember")));
        a11y::setRole(this, QAccessible::CheckBox);
        a11y::setChecked(this, false);
        connect(this, &QAbstractButton::clicked, this, std::move(flip));
    }
    // At least 48 high, even before the layout is installed: a layout 30 high gives 48, one 60
    // high stays 60.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint().expandedTo({0, 48}) : QSize(0, 48); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // QAbstractButton leaves this pure virtual; the box and the label draw themselves as children.
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

DesktopSubtaskDateDialog::DesktopSubtaskDateDialog(const QString &dateText, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("DesktopSubtaskDateDialog"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(8, 8, 8, 4);
    col->setSpacing(0);
    auto *titleRow = new QHBoxLayout();
    titleRow->addWidget(
            subtaskLabel(loc(QStringLiteral("td_subtask_title")), 20, 600, textColor(), this, "SubtaskDateTitle"), 1);
    auto *close = new IconButton(QStringLiteral("assets/icons/close.svg"), 24, QSize(32, 32), this);
    close->setObjectName(QStringLiteral("SubtaskDateClose"));
    close->setTintRole(AppColorRole::iconGrey500);
    close->setToolTip(loc(QStringLiteral("kit_close")));
    // Closes without an answer pair, so a ticked remember box is dropped as well.
    connect(close, &QAbstractButton::clicked, this, [this] { closeRoute(this); });
    titleRow->addWidget(close, 0, Qt::AlignTop);
    col->addLayout(titleRow);
    col->addSpacing(8);
    col->addWidget(subtaskLabel(loc(QStringLiteral("td_subtask_text")), 16, 400, textColor(), this, "SubtaskDateText"));
    col->addSpacing(6);
    col->addWidget(subtaskLabel(dateText, 16, 500, role(AppColorRole::textPrimaryOrange500, primaryColor()), this,
                                "SubtaskDateDates"));
    col->addSpacing(16);
    // Makes one answer button. The click handler copies move, because the parameter is gone by the
    // time of the click, but reads _remember only then, so the latest tick counts.
    auto button = [this](const QString &key, bool move, const char *name) {
        auto *b = new QPushButton(loc(key), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumHeight(44);
        b->setFont(kitFont(16, 500));
        b->setStyleSheet(
                QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 6px; }")
                        .arg(subCss(role(AppColorRole::mutedSurfaceBackground, withOpacity(textColor(), 0.06))),
                             subCss(textColor())));
        connect(b, &QPushButton::clicked, this, [this, move] {
            // Move comes first and remember second, the order in which showSubtaskDateDialog reads
            // them. Keep with the box ticked sends {false, true}.
            closeRoute(this, QVariant::fromValue(QVariantList{move, _remember}));
        });
        return b;
    };
    col->addWidget(button(QStringLiteral("td_subtask_move"), true, "SubtaskDateMove"));
    col->addSpacing(8);
    col->addWidget(button(QStringLiteral("td_subtask_keep"), false, "SubtaskDateKeep"));
    col->addSpacing(8);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(subCss(role(AppColorRole::surfaceBorder))));
    col->addWidget(divider);
    col->addSpacing(4);
    auto *row = new RememberRow([this] { setRemember(!_remember); }, this);
    _row = row;
    row->setObjectName(QStringLiteral("SubtaskDateRemember"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    _check = new CustomCheckbox({role(AppColorRole::surfaceBackground, surfaceColor()),
                                 [this](bool v) { setRemember(v); }, false, 4,
                                 role(AppColorRole::strongSurfaceBorder, withOpacity(textColor(), 0.4)), 20},
                                row);
    rowLayout->addWidget(_check);
    // A plain label ignores mouse presses, so Qt hands them to the row and the text is clickable
    // too.
    rowLayout->addWidget(subtaskLabel(loc(QStringLiteral("td_subtask_remember")), 14, 400, textColor(), row,
                                      "SubtaskDateRememberLabel"),
                         1);
    col->addWidget(row);
}

// Clicks on the row and on the box both end here, which keeps the stored flag, the drawn box and
// the state told to a screen reader in step.
void DesktopSubtaskDateDialog::setRemember(bool on) {
    _remember = on;
    if (_check) _check->setValue(on);
    if (_row) a11y::setChecked(_row, on);
}

QCoro::Task<SubtaskDateAnswer> showSubtaskDateDialog(QWidget *context, QString dateText) {
    Completer<QVariant> done = showCustomAlertDialog(context, [dateText](QWidget *parent) -> QWidget * {
        return new DesktopSubtaskDateDialog(dateText, parent);
    });
    // Resumes when the route closes. Nothing below touches context, which may be gone by then.
    const QVariant answer = co_await done;
    const QVariantList pair = answer.toList();
    // A result that is not a list converts to an empty one, so a dismissed dialog ends here.
    if (pair.size() != 2) co_return SubtaskDateAnswer{};
    co_return SubtaskDateAnswer{pair[0].toBool(), pair[1].toBool()};
}

// The qualified name reaches the free function; a bare mainWindow() would call this method again
// without end.
QWidget *DesktopSubtaskDatePrompt::mainWindow() { return task_details::mainWindow(); }

bool DesktopSubtaskDatePrompt::canAsk() const {
    QWidget *w = window();
    return w && Navigator::rootOf(w);
}

QCoro::Task<SubtaskDateAnswer> DesktopSubtaskDatePrompt::askSubtaskDates(QDateTime begin, QDateTime end,
                                                                         bool noDeadline) {
    QWidget *w = window();
    // Tested again although canAsk has the same condition, since the window may have closed
    // between the two calls.
    if (!w || !Navigator::rootOf(w)) co_return SubtaskDateAnswer{};
    // Without a deadline, begin and end are not read.
    const QString text = noDeadline ? loc(QStringLiteral("no_deadline")) : DateFormatService::getDate(begin, end);
    auto ask = showSubtaskDateDialog(w, text);
    co_return co_await std::move(ask);
}

// With no window to show it on, the message is dropped.
void DesktopSubtaskDatePrompt::showChoiceNotSaved() {
    if (QWidget *w = window())
        CustomOverlaySnackbar::showError(w, loc(QStringLiteral("subtask_date_mode_save_failed")));
}

} // namespace vel::task_details
