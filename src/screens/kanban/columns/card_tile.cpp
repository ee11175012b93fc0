/*
 * Measures a kanban card into rectangles, then paints the card from those same rectangles.
 * layoutCardTile stacks the parts downwards and leaves the rectangle of an absent part empty;
 * paintCardTile reads that emptiness to decide what to draw, so it has to be given a layout made
 * from the same card at the same zoom. Text heights are measured with the fonts and line limits
 * that paint them, and a change to one side has to be made on the other. No function keeps state
 * between calls: colours are worked out again on each paint, and checklist text is parsed in both
 * passes.
 */
#include "screens/kanban/columns/card_tile.h"

#include "core/extensions/color_to_hex.h"
#include "core/utils/constants/constants.h"
#include "core/utils/dates/date_format_service.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "screens/kanban/kanban_sheets.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QTextLayout>

namespace vel::kanban_ui {

namespace {
// Goes to both the stack's measuring and its painting; different limits there would put the
// avatars outside the rectangle reported for them.
constexpr int kPresenceShown = 3;
}

namespace {

// Sizes at zoom 1; each use multiplies them by the zoom. The line limits below are plain counts
// and are not scaled.
constexpr double kPad = 8, kCoverHeight = 150, kRadius = 6;
constexpr int kNameLines = 10, kItemLines = 3;

// The zoom is part of the font size, so text wraps again at each zoom and a layout made at one
// zoom does not fit another.
QFont nameFont(double z) { return kit::kitFont(14 * z, 600); }
QFont smallFont(double z) { return kit::kitFont(12 * z); }

// Height of a text wrapped into width, at most `lines` lines.
double wrappedHeight(const QString &text, const QFont &font, double width, int lines) {
    // Only the lines up to the limit count: a name that would wrap into 14 lines with a limit of
    // 10 measures 10 line spacings, and paintWrapped elides the rest.
    QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    int n = 0;
    while (n < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // On a very narrow tile the paddings can use up the whole width; the floor of 1 keeps the
        // line width positive.
        line.setLineWidth(std::max(1.0, width));
        ++n;
    }
    layout.endLayout();
    // At least one line is counted, so a card without a name still keeps the height of one row.
    return std::max(1, n) * fm.lineSpacing();
}

// Paints text wrapped into rect, at most `lines` lines, the last one elided.
void paintWrapped(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, int lines, bool strike) {
    QFontMetricsF fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Start and length of each laid-out line. The rows are drawn afterwards one by one, because
    // only then is it known which one is last and may need an ellipsis.
    QList<std::pair<int, int>> spans;
    while (spans.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, rect.width()));
        spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    QFont f = font;
    // The strike goes on a copy of the font, and wrapping used the plain one, so done and open
    // items break their lines alike. The colour is whatever pen the caller has set.
    f.setStrikeOut(strike);
    p.setFont(f);
    double y = rect.top();
    for (int i = 0; i < spans.size(); ++i) {
        QString part = text.mid(spans[i].first, spans[i].second);
        // Elides only when text is left over. With 80 characters and a last span of start 42 and
        // length 18, 42 + 18 = 60 is below 80, so the row is rebuilt from everything after
        // position 42 and cut at the width. Eliding the span alone would show no ellipsis, as the
        // span already fits.
        if (i == spans.size() - 1 && spans[i].first + spans[i].second < text.size())
            part = fm.elidedText(text.mid(spans[i].first), Qt::ElideRight, rect.width());
        p.drawText(QRectF(rect.left(), y, rect.width(), fm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter,
                   part.trimmed());
        y += fm.lineSpacing();
    }
}

// Has to agree with the checks in paintCardTile that pick the single chips; otherwise a tile
// reserves an empty row or loses a chip. A description of nothing but spaces does not count.
bool hasChips(const CardElement &c) {
    return c.cost != 0 || c.countFiles != 0 || c.countMessages != 0 || !c.comment.trimmed().isEmpty();
}
// Both ends must be real dates: an invalid date, or the placeholder for "no date" at either end,
// hides the whole row.
bool hasDates(const CardElement &c) {
    return c.termBegin.isValid() && c.termEnd.isValid() && c.termBegin != minEmptyTaskDate() &&
            c.termEnd != maxEmptyTaskDate();
}
// The row is laid out only for a card with an e-mail, so the name painted there is never empty.
QString responsibleName(const CardElement &c) { return c.performerName.isEmpty() ? c.performerEmail : c.performerName; }

// An exact match of all four channels: the same colour with any transparency does not count.
bool isBrightWarm(const QColor &c) {
    const QRgb v = c.rgba();
    return v == 0xFFEA3323u || v == 0xFFF19E38u;
}
// Opaque black is treated like the dark red, so both get the white counter.
bool isDarkRed(const QColor &c) {
    const QRgb v = c.rgba();
    return v == 0xFF8B1A10u || v == 0xFF000000u;
}

} // namespace

QList<TileChecklistItem> parseTileChecklist(const QString &text) {
    QList<TileChecklistItem> out;
    if (text.trimmed().isEmpty()) return out;
    // Accepts both line endings; static, so the pattern is built once and not for each tile.
    static const QRegularExpression split(QStringLiteral("\r?\n"));
    const QStringList lines = text.split(split);
    // Steps a whole group at a time and needs only the mark and the text line, so the last group
    // may lack its separator. "1, Milk, blank, 0, Bread" is five lines: i = 0 gives Milk as done,
    // i = 3 gives Bread as open, and i = 6 ends the loop. A lone mark at the end is dropped.
    for (qsizetype i = 0; i + 1 < lines.size(); i += 3) {
        bool ok = false;
        // A mark that is not a number leaves ok false, and the item counts as open.
        const int flag = lines[i].trimmed().toInt(&ok);
        const QString item = lines[i + 1].trimmed();
        // Skipping still moves on by three lines, so a blank item does not shift the groups after
        // it.
        if (item.isEmpty()) continue;
        out.append({item, ok && flag == 1});
    }
    return out;
}

bool isOrangeCardColor(const QString &hex) {
    const QString u = hex.toUpper();
    return u == QLatin1String("F19E38") || u == QLatin1String("#F19E38");
}

TileColors tileColors(const CardElement &card) {
    TileColors c;
    // Any non-empty colour string makes the tile a coloured one, even if the string cannot be read
    // as a colour; checklistIndicatorLook then takes its coloured branch too.
    c.colored = !card.coverColor.isEmpty();
    if (!c.colored) {
        c.background = kit::role(AppColorRole::boardTileBackground, kit::surfaceColor());
        c.text = kit::role(AppColorRole::boardTileText, kit::textColor());
        c.properties = kit::role(AppColorRole::boardTileProperties, kit::hintColor());
        return c;
    }
    c.background = HexColor::fromHexOr(card.coverColor, kit::surfaceColor());
    // Text on a coloured card follows the card's own colour and not the theme, hence fixed values
    // here in place of the roles above.
    const bool light = HexColor::getContrastColor(c.background) == 1;
    c.text = light ? QColor(Qt::white) : QColor(Qt::black);
    c.properties = light ? QColor(0xFFC5C6CFu) : QColor(0xFF27282Du);
    return c;
}

ChecklistIndicatorLook checklistIndicatorLook(qint64 completed, qint64 total, const QColor &cardColor,
                                              bool onColoredCard) {
    ChecklistIndicatorLook l;
    // 10 items still give segments, 11 give the solid bar. The same limit picks the colours below.
    l.solid = total > 10;
    const QColor activeIndicator = isBrightWarm(cardColor) && !isDarkRed(cardColor)
            ? kit::role(AppColorRole::detailInk, Qt::black)
            : kit::role(AppColorRole::detailOrange500, kit::primaryColor());
    const QColor activeCounter = isDarkRed(cardColor) ? kit::role(AppColorRole::detailWhite, Qt::white)
            : isBrightWarm(cardColor)                 ? kit::role(AppColorRole::detailInk, Qt::black)
                                                      : kit::role(AppColorRole::detailOrange500, kit::primaryColor());
    // The condition groups as (coloured card or more than 10 items). A plain tile with 4 items
    // gets the accent; one with 12 gets the indicator colour used on coloured cards.
    l.active = onColoredCard || total > 10 ? activeIndicator
                                           : kit::role(AppColorRole::boardChecklistAccent, kit::primaryColor());
    // On a coloured card the track stays an invalid colour on purpose: paintChecklistBar takes
    // that as the sign to use its own default, which differs between the solid and the segmented
    // bar.
    if (!onColoredCard) l.track = kit::role(AppColorRole::boardChecklistTrack, kit::hintColor());
    // On a coloured card the counter is grey at "0/5" and takes the active colour from "1/5" on.
    // On a plain tile it depends only on the number of items.
    if (onColoredCard)
        l.counter = completed < 1 ? kit::role(AppColorRole::textGrey400, kit::hintColor()) : activeCounter;
    else
        l.counter = total <= 10 ? kit::role(AppColorRole::boardTileProperties, kit::hintColor())
                                : kit::role(AppColorRole::boardChecklistTrack, kit::hintColor());
    return l;
}

QString checklistCounter(qint64 completed, qint64 total) {
    return QString::number(completed) + QLatin1Char('/') + QString::number(total);
}

void paintChecklistBar(QPainter &p, const QRectF &rect, qint64 completed, qint64 total,
                       const ChecklistIndicatorLook &look, double zoom) {
    const double h = 3 * zoom;
    const double y = rect.center().y() - h / 2;
    // The painter is left without a pen afterwards, so a caller that draws text next has to set
    // one.
    p.setPen(Qt::NoPen);
    if (look.solid) {
        // A total of zero would divide by zero, and a completed count above the total would run
        // past the track; both are caught here.
        const double f = total == 0 ? 0 : std::clamp(double(completed) / double(total), 0.0, 1.0);
        const QColor track =
                look.track.isValid() ? look.track : kit::role(AppColorRole::mutedControlBackground, kit::hintColor());
        p.setBrush(track);
        p.drawRoundedRect(QRectF(rect.left(), y, rect.width(), h), 2, 2);
        p.setBrush(look.active);
        if (f > 0) p.drawRoundedRect(QRectF(rect.left(), y, rect.width() * f, h), 2, 2);
        return;
    }
    // At least one segment, so the width below never divides by zero.
    const qint64 n = std::max<qint64>(1, total);
    const double gap = 4 * zoom;
    // The gaps come off first and the rest is shared: 200 wide with 5 items at zoom 1 gives (200 -
    // 4 * 4) / 5 = 36.8 for each. When the gaps alone exceed the width this turns negative, and
    // the drawing below clamps it to zero.
    const double w = (rect.width() - gap * double(n - 1)) / double(n);
    const QColor track = look.track.isValid()
            ? look.track
            : kit::role(AppColorRole::boardChecklistIndicatorBackground, kit::hintColor());
    for (qint64 i = 0; i < n; ++i) {
        p.setBrush(i < completed ? look.active : track);
        p.drawRoundedRect(QRectF(rect.left() + double(i) * (w + gap), y, std::max(0.0, w), h), 2, 2);
    }
}

QString tileBudget(qint64 cost) { return formatCardBudget(cost); }

CardTileLayout layoutCardTile(const CardElement &card, double width, double z, bool checklistOpen) {
    CardTileLayout l;
    l.width = width;
    double y = 0;
    // The cover spans the full width without padding; the padding starts below it.
    if (!card.coverFileName.isEmpty()) {
        l.cover = QRectF(0, 0, width, kCoverHeight * z);
        y = l.cover.bottom();
    }
    const double pad = kPad * z;
    const double inner = width - 2 * pad;
    y += pad;
    const double nameH = wrappedHeight(card.name, nameFont(z), inner, kNameLines);
    l.name = QRectF(pad, y, inner, nameH);
    y += nameH;
    const bool chips = hasChips(card), dates = hasDates(card);
    // The checklist row depends on the stored item count and not on the text, so it can show while
    // the text yields no items.
    const bool checklist = card.checkListAll != 0, responsible = !card.performerEmail.isEmpty();
    // A row is never lower than the 16 z icon of a chip, however small the font.
    const double rowH = std::max(16 * z, QFontMetricsF(smallFont(z)).lineSpacing());
    const double sideInset = 4 * z;
    // A row adds space below itself only if another one follows, and the next adds its own space
    // above. Chips followed by dates at zoom 1 stand 4 + 4 = 8 apart, while a last row adds
    // nothing before the bottom padding.
    if (chips) {
        y += 2 * z;
        l.chips = QRectF(pad + sideInset, y, inner - 2 * sideInset, rowH);
        y += rowH + (dates || checklist || responsible ? 4 * z : 0);
    }
    if (dates) {
        y += chips ? 4 * z : 2 * z;
        l.dates = QRectF(pad + sideInset, y, inner - 2 * sideInset, rowH);
        y += rowH + (checklist || responsible ? 4 * z : 0);
    }
    if (checklist) {
        // The extra 2 z below, when a responsible person follows, belongs to the tap target.
        // paintCardTile takes it off again before centring the bar.
        const double h = rowH + 2 * z + (responsible ? 2 * z : 0);
        l.checklist = QRectF(pad, y, inner, h);
        y += h;
        if (checklistOpen) {
            const auto items = parseTileChecklist(card.checkList);
            y += 8 * z;
            // Must equal the text width paintCardTile leaves beside the checkbox: row inset 4 z,
            // box 14 z, gap 8 z. A tile 260 wide at zoom 1 has 244 inside its padding and 218 for
            // the text.
            const double textW = inner - 4 * z - 14 * z - 8 * z;
            for (int i = 0; i < items.size(); ++i) {
                // A one-line item in a small font is still as high as its checkbox.
                const double h2 = std::max(14 * z, wrappedHeight(items[i].text, smallFont(z), textW, kItemLines));
                l.checkItems.append(QRectF(pad + 4 * z, y, inner - 4 * z, h2));
                y += h2;
                // The gap goes between items; after the last one it is added only when the
                // responsible person follows.
                if (i + 1 < items.size() || responsible) y += 6 * z;
            }
        }
    }
    if (responsible) {
        y += chips || dates || checklist ? 4 * z : 2 * z;
        l.responsible = QRectF(pad + sideInset, y, inner - 2 * sideInset, 28 * z);
        y += 28 * z;
    }
    l.height = y + pad;
    return l;
}

namespace {

// One chip: the icon, then for the value kinds its text (2 z apart for budget and dates).
double paintChip(QPainter &p, double x, const QRectF &row, const QString &icon, const QString &text, QColor color,
                 double z) {
    const double edge = 16 * z;
    kit::paintIcon(p, QRectF(x, row.center().y() - edge / 2, edge, edge), icon, QSize(int(edge), int(edge)), color);
    x += edge;
    if (!text.isEmpty()) {
        x += 2 * z;
        p.setFont(smallFont(z));
        p.setPen(color);
        // One unit of slack, so that rounding does not cut the last glyph. The drawn width is also
        // held inside the row.
        const double w = QFontMetricsF(p.font()).horizontalAdvance(text) + 1;
        p.drawText(QRectF(x, row.top(), std::min(w, row.right() - x), row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text);
        x += w;
    }
    return x;
}

} // namespace

void paintCardTile(QPainter &p, QPointF topLeft, const CardElement &card, const CardTileLayout &l,
                   const TilePaintOptions &o) {
    const double z = o.zoom;
    p.save();
    // From here on all coordinates are relative to the tile, as in the layout.
    p.translate(topLeft);
    p.setOpacity(o.opacity);
    p.setRenderHint(QPainter::Antialiasing);
    const TileColors colors = tileColors(card);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, l.width, l.height), kRadius * z, kRadius * z);
    p.fillPath(shape, colors.background);
    if (!l.cover.isEmpty()) {
        // The clip to the rounded shape is needed for the cover only; the inner save and restore
        // keep it off the other parts.
        p.save();
        p.setClipPath(shape);
        if (o.cover && !o.cover->isNull()) {
            // Fills the cover and crops the surplus evenly. A 400 x 400 picture in a 200 x 150
            // cover scales to 200 x 200, so the source is 400 x 300 starting at y = 50.
            const QSizeF s = QSizeF(o.cover->size()).scaled(l.cover.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF src((o.cover->width() - l.cover.width() * o.cover->width() / s.width()) / 2,
                             (o.cover->height() - l.cover.height() * o.cover->height() / s.height()) / 2,
                             l.cover.width() * o.cover->width() / s.width(),
                             l.cover.height() * o.cover->height() / s.height());
            p.drawPixmap(l.cover, *o.cover, src);
        } else {
            p.fillRect(l.cover, kit::role(AppColorRole::boardCardBackground, kit::hintColor()));
        }
        p.restore();
    }
    p.setPen(colors.text);
    paintWrapped(p, l.name, card.name, nameFont(z), kNameLines, false);
    if (!l.chips.isEmpty()) {
        if (card.cost != 0)
            paintChip(p, l.chips.left(), l.chips, QStringLiteral("assets/icons/budget.svg"), tileBudget(card.cost),
                      colors.properties, z);
        // The other chips stand at the right edge: files, discussion, description.
        QStringList right;
        if (card.countFiles != 0) right << QStringLiteral("assets/icons/file.svg");
        if (card.countMessages != 0) right << QStringLiteral("assets/icons/comments.svg");
        if (!card.comment.trimmed().isEmpty()) right << QStringLiteral("assets/icons/description.svg");
        // Finds the left start so that the last icon ends at the row's right edge: three icons at
        // zoom 1 take 3 * 16 + 2 * 4 = 56.
        double x = l.chips.right() - right.size() * 16 * z - std::max<qsizetype>(0, right.size() - 1) * 4 * z;
        for (const auto &icon : right) x = paintChip(p, x, l.chips, icon, {}, colors.properties, z) + 4 * z;
    }
    if (!l.dates.isEmpty()) {
        QString term;
        try {
            term = DateFormatService::getDate(card.termBegin, card.termEnd);
        } catch (const std::exception &) {
            // no interface language yet: the chip shows its icon only
        }
        paintChip(p, l.dates.left(), l.dates, QStringLiteral("assets/icons/nav_bar/calendar_unselected.svg"), term,
                  colors.properties, z);
    }
    if (!l.checklist.isEmpty()) {
        const auto look =
                checklistIndicatorLook(card.checkListCompleted, card.checkListAll, colors.background, colors.colored);
        const QString counter = checklistCounter(card.checkListCompleted, card.checkListAll);
        p.setFont(smallFont(z));
        const double cw = QFontMetricsF(p.font()).horizontalAdvance(counter) + 1;
        const QRectF inner = l.checklist.adjusted(2 * z, 2 * z, -2 * z, 0);
        // Removes the 2 z the layout added for a following responsible row, so bar and counter sit
        // at the same height with and without it.
        const QRectF row(inner.left(), inner.top(), inner.width(),
                         inner.height() - (l.responsible.isEmpty() ? 0 : 2 * z));
        paintChecklistBar(p, QRectF(row.left(), row.top(), row.width() - cw - 8 * z, row.height()),
                          card.checkListCompleted, card.checkListAll, look, z);
        // The bar has switched the pen off; without this line the counter would not be drawn.
        p.setPen(look.counter);
        p.drawText(QRectF(row.right() - cw, row.top(), cw, row.height()), Qt::AlignRight | Qt::AlignVCenter, counter);
        const auto items = parseTileChecklist(card.checkList);
        const bool orange = isOrangeCardColor(card.coverColor);
        // The layout has item rectangles only for an open list, so a closed one paints nothing
        // here. Both sizes are checked, as the text is parsed anew and the two lists need not be
        // equally long.
        for (int i = 0; i < l.checkItems.size() && i < items.size(); ++i) {
            const QRectF r = l.checkItems[i];
            // Aligned with the top of the row, so the box stands beside the first line of a
            // wrapped item.
            const QRectF box(r.left(), r.top(), 14 * z, 14 * z);
            p.setPen(Qt::NoPen);
            if (items[i].done) {
                p.setBrush(orange ? kit::role(AppColorRole::backgroundInk, Qt::black)
                                  : kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()));
                p.drawRoundedRect(box, 2, 2);
                const double m = 12 * z;
                kit::paintIcon(p, QRectF(box.center().x() - m / 2, box.center().y() - m / 2, m, m),
                               QStringLiteral("assets/icons/check_simple.svg"), QSize(int(m), int(m)),
                               orange ? kit::role(AppColorRole::iconWhite, Qt::white)
                                      : kit::role(AppColorRole::onAccent, Qt::white));
                // Sets the colour of the item text painted after the branches: grey for done
                // items, the tile's text colour for open ones.
                p.setPen(kit::role(AppColorRole::textGrey500, kit::hintColor()));
            } else {
                p.setBrush(kit::role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
                p.setPen(QPen(kit::role(AppColorRole::controlOutline, kit::hintColor()), 1));
                p.drawRoundedRect(box, 2, 2);
                p.setPen(colors.text);
            }
            paintWrapped(p, QRectF(box.right() + 8 * z, r.top(), r.right() - box.right() - 8 * z, r.height()),
                         items[i].text, smallFont(z), kItemLines, items[i].done);
        }
    }
    if (!l.responsible.isEmpty()) {
        const QRectF r = l.responsible;
        const QString name = responsibleName(card);
        const QRectF circle(r.left(), r.top(), 28 * z, 28 * z);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(kit::primaryColor(), 0.85));
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        p.setFont(kit::kitFont(12 * z, 600));
        p.drawText(circle, Qt::AlignCenter, name.left(1).toUpper());
        p.setPen(colors.text);
        p.setFont(smallFont(z));
        const QRectF text(circle.right() + 6 * z, r.top(), r.right() - circle.right() - 6 * z, r.height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(name, Qt::ElideRight, text.width()));
    }
    p.restore();
}

// The rectangle reaches above the tile, so whoever repaints or hit-tests by the tile's own bounds
// misses its upper part.
QRectF presenceStackRect(QPointF tileTopRight, int people, double zoom) {
    const PresenceStackLayout l = presenceStackLayout(people, kPresenceShown, 12 * zoom, 6 * zoom);
    return QRectF(tileTopRight.x() - 8 * zoom - l.width, tileTopRight.y() - 6 * zoom, l.width, l.height);
}

void paintPresenceStack(QPainter &p, QPointF tileTopRight, const QStringList &people, double zoom) {
    if (people.isEmpty()) return;
    // Everyone listed on a tile has the card open.
    QList<KanbanPresenceUser> users;
    for (const QString &name : people) {
        KanbanPresenceUser u;
        u.name = name;
        u.isViewingCard = true;
        users << u;
    }
    // The limit, radius and overlap have to be the ones presenceStackRect measures with.
    paintPresenceAvatarStack(p, presenceStackRect(tileTopRight, int(people.size()), zoom).topLeft(), users,
                             kPresenceShown, 12 * zoom, 6 * zoom);
}

} // namespace vel::kanban_ui
