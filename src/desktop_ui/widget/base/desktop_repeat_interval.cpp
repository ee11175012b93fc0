/*
 * Edits a repeat interval as a whole number between a minus and a plus button, with translated
 * words before and after it. Button clicks and typed text go into RepeatIntervalModel, which keeps
 * the shown text apart from the clamped number and calls back when that number changes. Values
 * from the owner enter through setValues, which updates the model without calling back and leaves
 * text being typed alone. Both directions meet in refresh, which copies the model's state into the
 * widgets and lays them out by hand, since the prefix and the pill sit in no layout.
 */
#include "desktop_ui/widget/base/desktop_repeat_interval.h"

#include "core/l10n/app_localizations.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>

namespace vel::kit {

// ---- rules ----------------------------------------------------------------------------------

RepeatIntervalModel::RepeatIntervalModel(int value, int maximum, Publish publish)
    : _value(value), _maximum(maximum), _publish(std::move(publish)), _text(QString::number(value)),
      _beforeEditing(value), _draft(value) {}

// _draft is the last number announced or received, so repeated input stays silent. It is set
// before the callback runs: a callback that leads back into update() may then change it without
// being overwritten here.
void RepeatIntervalModel::publish(int n) {
    if (n == _draft) return;
    _draft = n;
    if (_publish) _publish(n);
}

void RepeatIntervalModel::step(int delta) {
    // The inner max keeps the bounds in order, which std::clamp requires: a maximum of 0 gives the
    // range 1 to 1. With a maximum of 30, a step up from 30 stays at 30 and publishes nothing.
    const int next = std::clamp(_draft + delta, 1, std::max(1, _maximum));
    _text = QString::number(next);
    publish(next);
}

// Keeps the text exactly as typed and publishes a number that fits. With a maximum of 30, "45"
// stays in the text while 30 is published, and "0" publishes 1.
void RepeatIntervalModel::input(const QString &text) {
    _text = text;
    int n;
    // An emptied field stands for the number from before the editing, so clearing it to type anew
    // does not publish 1.
    if (text.isEmpty()) n = _beforeEditing;
    else {
        bool ok = false;
        const int parsed = text.toInt(&ok);
        n = ok ? parsed : _maximum; // more digits than a whole number holds
    }
    publish(std::clamp(n, 1, std::max(1, _maximum)));
}

// Takes the owner's values without publishing, so the owner's answer to a callback cannot start
// another one. While the field has focus, the text and the number to fall back on survive, unless
// the unit changed.
void RepeatIntervalModel::update(int value, int maximum, bool unitChanged, bool hasFocus) {
    _value = value;
    _maximum = maximum;
    _draft = value;
    if (!unitChanged && hasFocus) return; // the typed text stays
    _beforeEditing = value;
    if (_text != QString::number(value)) _text = QString::number(value);
}

QString repeatIntervalPrefix(RepeatIntervalUnit unit, int value) {
    const AppLocalizations l = lookupAppLocalizations(language());
    return unit == RepeatIntervalUnit::week ? l.kit_repeat_every_week(value) : l.kit_repeat_every(value);
}

// The language is looked up on each call, so the next refresh shows the words of the language then
// in force.
QString repeatIntervalUnitText(RepeatIntervalUnit unit, int value) {
    const AppLocalizations l = lookupAppLocalizations(language());
    switch (unit) {
    case RepeatIntervalUnit::day: return l.repeat_interval_day(value);
    case RepeatIntervalUnit::week: return l.repeat_interval_week(value);
    case RepeatIntervalUnit::month: return l.repeat_interval_month(value);
    }
    return {};
}

// ---- view -----------------------------------------------------------------------------------

namespace {
// The rounded box around the buttons and the number.
class Pill final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset centres the 1 px outline on the edge pixels; on the bare rectangle
        // half of it would be cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.fillPath(path, role(AppColorRole::taskControlBackground, surfaceColor()));
        p.setPen(QPen(role(AppColorRole::taskControlBorder, Qt::gray), 1));
        p.drawPath(path);
    }
};
} // namespace

DesktopRepeatInterval::DesktopRepeatInterval(int value, int maximum, RepeatIntervalUnit unit,
                                             std::function<void(int)> onChanged, QWidget *parent)
    : QWidget(parent), _model(value, maximum, std::move(onChanged)), _value(value), _maximum(maximum), _unit(unit) {
    setObjectName(QStringLiteral("DesktopRepeatInterval"));
    _prefix = new QLabel(this);
    _prefix->setFont(kitFont(16, 400));

    auto *pill = new Pill(this);
    _pill = pill;
    auto *inner = new QHBoxLayout(pill);
    inner->setContentsMargins(1, 0, 1, 0);
    inner->setSpacing(0);
    _minus = new IconButton(QStringLiteral("assets/icons/remove.svg"), 16, QSize(44, 44), pill);
    _minus->setToolTip(loc(QStringLiteral("kit_decrease_interval")));
    _plus = new IconButton(QStringLiteral("assets/icons/add.svg"), 16, QSize(44, 44), pill);
    _plus->setToolTip(loc(QStringLiteral("kit_increase_interval")));
    for (auto *b : {_minus, _plus}) b->setTintRole(AppColorRole::foregroundIcon);

    _middle = new QWidget(pill);
    _middle->setMinimumSize(60, 44);
    _middle->installEventFilter(this);
    auto *mid = new QHBoxLayout(_middle);
    mid->setContentsMargins(8, 0, 8, 0);
    mid->setSpacing(4);
    _field = new QLineEdit(_middle);
    _field->setObjectName(QStringLiteral("RepeatIntervalField"));
    _field->setFont(kitFont(17, 500));
    _field->setAlignment(Qt::AlignCenter);
    _field->setFrame(false);
    // The pattern also matches empty text, so the field can be cleared and Return still counts as
    // a valid entry there.
    _field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), _field));
    _field->setStyleSheet(QStringLiteral("background: transparent;"));
    _field->installEventFilter(this);
    _unitLabel = new QLabel(_middle);
    _unitLabel->setFont(kitFont(16, 400));
    mid->addWidget(_field);
    mid->addWidget(_unitLabel);
    inner->addWidget(_minus);
    inner->addWidget(_middle);
    inner->addWidget(_plus);

    connect(_minus, &QAbstractButton::clicked, this, [this] {
        _model.step(-1);
        // Leaving the field runs the FocusOut branch of eventFilter. A field without focus sends
        // no such event, hence the refresh that follows.
        _field->clearFocus();
        refresh();
    });
    connect(_plus, &QAbstractButton::clicked, this, [this] {
        _model.step(+1);
        _field->clearFocus();
        refresh();
    });
    // textEdited reports the user's edits only, so the setText in refresh does not come back as
    // input.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &t) { _model.input(t); });
    connect(_field, &QLineEdit::returnPressed, this, [this] { _field->clearFocus(); });
    refresh();
}

// A wrap: the prefix and the pill on one run, spread to both ends and centred on each other, or
// the pill on a run of its own below (4 apart) when both do not fit beside each other (6 apart).
namespace {
constexpr int kItemGap = 6;
constexpr int kRunGap = 4;
} // namespace

// With a prefix 100 wide and a pill 180 wide, one run needs 286; at 285 the pill moves below.
bool DesktopRepeatInterval::fitsOneRun(int width) const {
    return _prefix->sizeHint().width() + kItemGap + _pill->sizeHint().width() <= width;
}

int DesktopRepeatInterval::heightForWidth(int width) const {
    const int prefix = _prefix->sizeHint().height();
    const int pill = _pill->sizeHint().height();
    return fitsOneRun(width) ? std::max(prefix, pill) : prefix + kRunGap + pill;
}

QSize DesktopRepeatInterval::sizeHint() const {
    const int w = _prefix->sizeHint().width() + kItemGap + _pill->sizeHint().width();
    return {w, heightForWidth(w)};
}

// The narrowest width holds the wider of the two items, so the height is normally that of two
// runs: heights of 20 and 44 give 68.
QSize DesktopRepeatInterval::minimumSizeHint() const {
    const int w = std::max(_prefix->sizeHint().width(), _pill->sizeHint().width());
    return {w, heightForWidth(w)};
}

void DesktopRepeatInterval::resizeEvent(QResizeEvent *) { placeItems(); }

// Must run after each change of width or text. In a width of 300, a 180 by 44 pill starts at x 120
// and a prefix 20 high at y 12.
void DesktopRepeatInterval::placeItems() {
    const QSize prefix = _prefix->sizeHint();
    const QSize pill = _pill->sizeHint();
    if (fitsOneRun(width())) {
        const int h = std::max(prefix.height(), pill.height());
        _prefix->setGeometry(0, (h - prefix.height()) / 2, prefix.width(), prefix.height());
        _pill->setGeometry(width() - pill.width(), (h - pill.height()) / 2, pill.width(), pill.height());
    } else {
        _prefix->setGeometry(0, 0, std::min(prefix.width(), width()), prefix.height());
        _pill->setGeometry(0, prefix.height() + kRunGap, std::min(pill.width(), width()), pill.height());
    }
}

// The words follow _value, which steps and typing leave alone; they change once setValues brings
// the new number.
QString DesktopRepeatInterval::prefixText() const { return repeatIntervalPrefix(_unit, _value); }
QString DesktopRepeatInterval::unitText() const { return repeatIntervalUnitText(_unit, _value); }

void DesktopRepeatInterval::setValues(int value, int maximum, RepeatIntervalUnit unit) {
    // Compared before _unit is overwritten, as the model needs to know whether the unit changed.
    const bool unitChanged = unit != _unit;
    _value = value;
    _maximum = maximum;
    _unit = unit;
    _model.update(value, maximum, unitChanged, _field->hasFocus());
    refresh();
}

void DesktopRepeatInterval::refresh() {
    const QString color = QStringLiteral("color: %1; background: transparent;").arg(textColor().name());
    _prefix->setStyleSheet(color);
    _unitLabel->setStyleSheet(color);
    // No box of its own inside the pill (the application's line-edit style would draw one and
    // leave no room for the digits).
    _field->setStyleSheet(
            QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; padding: 0px; margin: 0px; }")
                    .arg(textColor().name()));
    _prefix->setText(prefixText());
    _unitLabel->setText(unitText());
    // setText would move the cursor and drop the selection, so equal text is left untouched while
    // the user types.
    if (_field->text() != _model.text()) _field->setText(_model.text());
    // Measured after the text is set. The bounds leave an empty field 12 wide to click on and stop
    // long input at 36, where it scrolls.
    const int textWidth = _field->fontMetrics().horizontalAdvance(_field->text()) + 4;
    _field->setFixedWidth(std::clamp(textWidth, 12, 36));
    _field->setAccessibleName(prefixText() + QLatin1Char(' ') + unitText());
    _minus->setEnabled(_model.canDecrease());
    _plus->setEnabled(_model.canIncrease());
    // The texts' widths changed: the runs are laid out again.
    updateGeometry();
    placeItems();
}

bool DesktopRepeatInterval::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _middle && event->type() == QEvent::MouseButtonPress) {
        // A press beside the digits or on the unit label lands here and starts editing too.
        _field->setFocus(Qt::MouseFocusReason);
        return true;
    }
    if (watched == _field) {
        if (event->type() == QEvent::FocusIn) {
            _model.focusGained();
            // Queued, because the mouse press that gave the focus is handled after this event and
            // would clear a selection made now.
            QMetaObject::invokeMethod(_field, &QLineEdit::selectAll, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut) {
            _model.focusLost();
            // Replaces what was typed with the model's text and brings the buttons' state up to
            // date.
            refresh();
        } else if (event->type() == QEvent::KeyRelease) {
            // Typing does not go through refresh, so the field's width and the pill's place are
            // brought up to date here.
            const int textWidth = _field->fontMetrics().horizontalAdvance(_field->text()) + 4;
            _field->setFixedWidth(std::clamp(textWidth, 12, 36));
            placeItems();
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vel::kit
