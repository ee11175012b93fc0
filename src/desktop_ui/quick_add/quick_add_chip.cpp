/*
 * Turns the properties of a task being created into short texts and paints them as chips.
 * chipValue reads a property from the session and shapes it with withMore, repeatTitle or the date
 * service; an empty result means there is no value. A chip takes its text through setContent,
 * which stores it and asks for new geometry and a repaint. sizeHint and paintEvent both start from
 * shownText and rely on the same font, text limit and offsets, so a measure changed in one has to
 * change in the other.
 */
#include "desktop_ui/quick_add/quick_add_chip.h"

#include "core/l10n/app_localizations.h"
#include "core/utils/dates/date_format_service.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QPainter>
#include <algorithm>
#include <QPainterPath>

namespace vel::quick_add {

namespace {
// The widest a text may get, in pixels; sizeHint stops growing there and paintEvent cuts the rest
// with an ellipsis.
constexpr int kMaxText = 180;
QFont chipFont() { return kit::kitFont(14); }
} // namespace

// The localization key is built from the stored name of the property, so a new property needs a
// "qa_prop_" text under that name.
QString propertyLabel(TaskCreationProperty p) { return kit::loc(QStringLiteral("qa_prop_") + storageValue(p)); }

QString propertyIcon(TaskCreationProperty p) {
    switch (p) {
    case TaskCreationProperty::assignee: return QStringLiteral("assets/icons/user.svg");
    case TaskCreationProperty::date: return QStringLiteral("assets/icons/calendar.svg");
    case TaskCreationProperty::repeat: return QStringLiteral("assets/icons/repeat.svg");
    case TaskCreationProperty::reminders: return QStringLiteral("assets/icons/bell.svg");
    case TaskCreationProperty::project: return QStringLiteral("assets/icons/project.svg");
    case TaskCreationProperty::tags: return QStringLiteral("assets/icons/tag.svg");
    case TaskCreationProperty::color: return QStringLiteral("assets/icons/colors.svg");
    case TaskCreationProperty::file: return QStringLiteral("assets/icons/attachment.svg");
    }
    // Reached for a value outside the listed ones; the empty path means no icon.
    return {};
}

// The number counts the items besides the one named: three tags give the first tag's name and
// "more 2". With none or one the text stays as it is.
QString withMore(const QString &text, qsizetype count) {
    if (count < 2) return text;
    return QStringLiteral("%1 · %2 %3").arg(text, kit::loc(QStringLiteral("qa_more"))).arg(count - 1);
}

QString repeatTitle(const QVariantMap &repeat) {
    if (!repeat.value(QStringLiteral("isRepeated")).toBool()) return {};
    // The interval of the series (a missing one counts as 1); a yearly series always reads as one year.
    auto every = [&repeat](const char *key, const char *field) {
        // An interval of zero or below is raised to 1, so the plural form is never asked for less
        // than one. A null field, as the yearly series passes, gives 1 without looking into the
        // map.
        const qint64 n = field ? std::max<qint64>(1, repeat.value(QString::fromLatin1(field), 1).toLongLong()) : 1;
        return lookupAppLocalizations(kit::language()).plural(QString::fromLatin1(key), n);
    };
    switch (repeat.value(QStringLiteral("seriesType")).toInt()) {
    case 1: return every("task_creation_repeat_days", "seriesAfterCount");
    case 2: return every("task_creation_repeat_weeks", "seriesWeekCount");
    case 3: return every("task_creation_repeat_months", "seriesMonthCount");
    case 4: return every("task_creation_repeat_years", nullptr);
    // A repeat of an unknown type still shows that it repeats, under the plain name of the
    // property.
    default: return kit::loc(QStringLiteral("qa_prop_repeat"));
    }
}

QString chipValue(QuickAddSession &s, TaskCreationProperty p) {
    switch (p) {
    case TaskCreationProperty::assignee: return s.assign().person() ? s.assign().person()->name : QString();
    case TaskCreationProperty::date: {
        if (!s.hasDate()) return {};
        // Both ends of the term go to the date service, which makes one text of them.
        const auto [b, e] = s.term();
        return DateFormatService::getDate(b, e);
    }
    case TaskCreationProperty::repeat: return repeatTitle(s.repeat().repeatInfo());
    case TaskCreationProperty::reminders: {
        const NotifyDetails &r = s.reminders().notifyDetails();
        if (r.isEmpty()) return {};
        // A reminder is a single moment, so its date stands for both ends of the range. The first
        // in the list is named and the others are counted.
        return withMore(DateFormatService::getDate(r.first().date, r.first().date), r.size());
    }
    case TaskCreationProperty::project: return s.project().project() ? s.project().project()->name : QString();
    case TaskCreationProperty::tags: {
        const auto &tags = s.tags().tags();
        return tags.isEmpty() ? QString() : withMore(tags.first().name, tags.size());
    }
    case TaskCreationProperty::color: return s.markers().marker() ? s.markers().marker()->name : QString();
    // Files show the name of the property instead of a file name.
    case TaskCreationProperty::file: return s.files().files().isEmpty() ? QString() : propertyLabel(p);
    }
    return {};
}

QuickAddChip::QuickAddChip(TaskCreationProperty property, QWidget *parent)
    : QAbstractButton(parent), _property(property) {
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab (Space or Enter opens its picker); a click leaves the keys in the name.
    setFocusPolicy(Qt::TabFocus);
    setObjectName(QStringLiteral("add-task-action-") + storageValue(property));
}

// Replaces the whole content at once: arguments left out fall back to no count and no marker
// colours, so nothing stays from an earlier call.
void QuickAddChip::setContent(const QString &value, bool showName, int count, const QString &bg, const QString &fg) {
    _value = value;
    _showName = showName;
    _count = count;
    _markerBg = bg;
    _markerFg = fg;
    const QString label = propertyLabel(_property);
    setToolTip(value.isEmpty() ? label : label + QStringLiteral(": ") + value);
    // A chip may show a bare icon, so the accessible name takes the tooltip, which names the
    // property in either case.
    setAccessibleName(toolTip());
    // The width depends on the text and the count, so the layout has to ask for sizeHint again.
    updateGeometry();
    update();
}

QString QuickAddChip::shownText() const {
    return !_value.isEmpty() ? _value : _showName ? propertyLabel(_property) : QString();
}

QSize QuickAddChip::sizeHint() const {
    const QString text = shownText();
    // Padding, icon and padding make 44. A text 60 wide adds 6 + 62 for 112 in all, and a count
    // adds 22 for 134.
    int w = 10 + 24 + 10;
    // A pixel of slack: the painting device may round the text a little wider.
    if (!text.isEmpty()) w += 6 + std::min(kMaxText, QFontMetrics(chipFont()).horizontalAdvance(text) + 2);
    if (_count > 0) w += 22;
    return {w, 32};
}

void QuickAddChip::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = _count > 0;
    // Half a pixel inward puts the one-pixel border on whole pixels and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(r, r.height() / 2, r.height() / 2);
    QColor fill = active ? kit::role(AppColorRole::selectedChipBackground)
                         : kit::role(AppColorRole::secondarySurfaceBackground);
    // A factor below 100 makes darker() lighten, so hovering brightens the chip in the dark theme
    // and dims it slightly in the light one.
    if (underMouse()) fill = fill.darker(kit::isDark() ? 80 : 104);
    p.fillPath(path, fill);
    if (!active) {
        p.setPen(QPen(kit::role(AppColorRole::chipBorder), 1));
        p.drawPath(path);
    }
    const QColor iconTint =
            active ? kit::role(AppColorRole::iconPrimaryOrange500) : kit::role(AppColorRole::iconGrey500);
    kit::paintIcon(p, QRectF(10, (height() - 24) / 2.0, 24, 24), propertyIcon(_property), QSize(24, 24), iconTint);
    const QString text = shownText();
    if (text.isEmpty()) return;
    // Mirrors sizeHint: the 50 are the icon, its gap and both paddings, and the 22 make room for
    // the badge. A chip 112 wide without a count leaves 62 for the text.
    const QRect textRect(10 + 24 + 6, 0, std::min(kMaxText, width() - 50 - (_count > 0 ? 22 : 0)), height());
    p.setFont(chipFont());
    const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width());
    if (!_markerBg.isEmpty()) {
        const QColor bg(_markerBg);
        // Measured from the cut text, so the pill ends with what is drawn and not with the full
        // name.
        const QRect box = QFontMetrics(chipFont()).boundingRect(shown).adjusted(-6, -2, 6, 2);
        // The box is 12 wider than the text; less 4, and starting 4 to the left, it leaves about 4
        // pixels on either side.
        QRectF pill(textRect.left() - 4, (height() - box.height()) / 2.0, box.width() - 4, box.height());
        p.setPen(Qt::NoPen);
        // A colour string Qt cannot parse leaves the pill unpainted, while the text is still
        // drawn.
        p.setBrush(bg.isValid() ? bg : Qt::transparent);
        p.drawRoundedRect(pill, 4, 4);
        p.setPen(_markerFg.isEmpty() ? kit::role(AppColorRole::foregroundText) : QColor(_markerFg));
    } else {
        p.setPen(active ? kit::role(AppColorRole::textPrimaryOrange500) : kit::role(AppColorRole::foregroundText));
    }
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, shown);
    if (_count > 0) {
        // The circle ends 8 pixels before the right edge and starts 6 after the text area.
        const QRectF badge(width() - 26, (height() - 18) / 2.0, 18, 18);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::role(AppColorRole::backgroundPrimaryOrange500));
        p.drawEllipse(badge);
        p.setPen(kit::role(AppColorRole::onAccent, Qt::white));
        p.setFont(kit::kitFont(11, 600));
        p.drawText(badge, Qt::AlignCenter, QString::number(_count));
    }
}

} // namespace vel::quick_add
