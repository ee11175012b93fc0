#include "screens/task_list/task_row_painter.h"

#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>
#include <optional>
#include <vector>

namespace vel::rows {

namespace {

constexpr int kGap = 4;
constexpr int kChipHeight = 20;
constexpr int kChipPad = 6;
constexpr int kPieceLine = 16;

int topPad(const RowPaintInput &in) { return in.searchList ? 8 : 14; }
int bottomPad(const RowPaintInput &in) { return in.searchList ? 8 : 16; }
int rightPad(const RowPaintInput &in) { return in.searchList ? 8 : 12; }
int shift(const RowPaintInput &in) { return in.hasChildren && !in.preview ? TaskRowPainter::kChildShift : 0; }
int contentLeft(const RowPaintInput &in) { return shift(in) + 28 + 9; }

// The row fonts are made once for each text size: a font made again for every row of a long list
// finds its engine and metrics again each time, which was most of measuring a row.
struct RowFonts {
    double scale = 0;
    QFont regular, semi, small, chip;
    int regularHeight = 0, semiHeight = 0;
};
const RowFonts &rowFonts() {
    static RowFonts fonts;
    if (const double scale = kit::textScale(); fonts.scale != scale) {
        fonts.scale = scale;
        fonts.regular = kit::kitFont(16, 400);
        fonts.semi = kit::kitFont(16, 600);
        fonts.small = kit::kitFont(12);
        fonts.chip = kit::kitFont(12, 500);
        fonts.regularHeight = QFontMetrics(fonts.regular).height();
        fonts.semiHeight = QFontMetrics(fonts.semi).height();
    }
    return fonts;
}
const QFont &nameFont(bool semiBold) { return semiBold ? rowFonts().semi : rowFonts().regular; }
const QFont &smallFont() { return rowFonts().small; }
const QFont &chipFont() { return rowFonts().chip; }
int nameLineHeight(bool semiBold) { return semiBold ? rowFonts().semiHeight : rowFonts().regularHeight; }

struct NameLayout {
    QStringList lines;
    int lineHeight = 0;
};

// The width of a name of Latin, Greek or Cyrillic letters without combining marks, as the sum
// of its characters' advances (none for other text or a line break). Shaping such text only
// kerns and rounds it, which moves it by a few per cent, so a name whose sum lies well inside
// the width fits without being shaped.
std::optional<int> simpleAdvance(const QFont &font, const QFontMetrics &fm, const QString &text) {
    static constexpr char16_t kLast = 0x058F;
    struct Table {
        QFont font;
        std::vector<qint16> advance;
    };
    static Table tables[2];
    static int next = 0;
    Table *table = nullptr;
    for (Table &t : tables)
        if (!t.advance.empty() && t.font == font) table = &t;
    if (!table) {
        table = &tables[next];
        next = (next + 1) % 2;
        table->font = font;
        table->advance.assign(kLast + 1, qint16(-1));
    }
    int sum = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u > kLast || u == u'\n' || (u >= 0x0300 && u <= 0x036F) || (u >= 0x0483 && u <= 0x0489))
            return std::nullopt;
        qint16 &a = table->advance[u];
        if (a < 0) a = qint16(std::clamp(fm.horizontalAdvance(c), 0, 32767));
        sum += a;
    }
    return sum;
}

// A row shows a name in a few lines: a longer name (a pasted megabyte) is laid out only this far,
// its last line elided. Laying out all of it would hold the window for minutes.
constexpr qsizetype kMaxLaidOutName = 4000;

// Breaks the name into lines of the width, at most maxLines (0: all), the last one elided.
NameLayout layoutName(const NameLine &line, int width) {
    NameLayout out;
    const QFont &font = nameFont(line.semiBold);
    const QFontMetrics fm(font);
    out.lineHeight = nameLineHeight(line.semiBold);
    if (width <= 0) width = 1;
    QString text = line.text.isEmpty() ? QStringLiteral(" ") : line.text;
    if (text.size() > kMaxLaidOutName) {
        text.truncate(kMaxLaidOutName - (text[kMaxLaidOutName - 1].isHighSurrogate() ? 1 : 0));
        text += QChar(0x2026);
    }
    // The common case, one line: a name well inside the width needs no shaping.
    if (const auto simple = simpleAdvance(font, fm, text); simple && *simple * 23 / 20 + 4 <= width) {
        out.lines << text;
        return out;
    }
    if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= width) {
        out.lines << text;
        return out;
    }
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(width);
        out.lines << text.mid(l.textStart(), l.textLength()).trimmed();
    }
    layout.endLayout();
    if (line.maxLines > 0 && out.lines.size() > line.maxLines) {
        QString last;
        for (int i = line.maxLines - 1; i < out.lines.size(); ++i) last += out.lines[i] + QLatin1Char(' ');
        out.lines = out.lines.mid(0, line.maxLines);
        out.lines.last() = fm.elidedText(last.trimmed(), Qt::ElideRight, width);
    }
    return out;
}

int chipWidth(const QFontMetrics &fm, const TagChip &chip) { return fm.horizontalAdvance(chip.text) + 2 * kChipPad; }

// Places the chips in wrapping lines; answers the height.
int layoutChips(const QList<TagChip> &chips, int width, QList<QRect> *rects) {
    if (chips.isEmpty()) return 0;
    const QFontMetrics fm(chipFont());
    int x = 0, y = 0;
    for (const TagChip &chip : chips) {
        const int w = std::min(chipWidth(fm, chip), std::max(width, 1));
        if (x > 0 && x + w > width) {
            x = 0;
            y += kChipHeight + kGap;
        }
        if (rects) rects->append(QRect(x, y, w, kChipHeight));
        x += w + kGap;
    }
    return y + kChipHeight;
}

int pieceWidth(const QFontMetrics &fm, const RowPiece &p) {
    return (p.kind == RowPiece::Kind::text ? fm.horizontalAdvance(p.text) : p.boxSize) + p.gapAfter;
}

int piecesWidth(const QList<RowPiece> &pieces) {
    const QFontMetrics fm(smallFont());
    int w = 0;
    for (const RowPiece &p : pieces) w += pieceWidth(fm, p);
    return w;
}

// Paints pieces from x within the limit; a text that does not fit is elided, and nothing
// follows it.
void paintPieces(QPainter &p, const QList<RowPiece> &pieces, int x, int y, int limit) {
    const QFont font = smallFont();
    const QFontMetrics fm(font);
    p.setFont(font);
    for (const RowPiece &piece : pieces) {
        if (x >= limit) return;
        const QRect box(x, y + (kPieceLine - piece.boxSize) / 2, piece.boxSize, piece.boxSize);
        switch (piece.kind) {
        case RowPiece::Kind::badge: {
            p.setPen(QPen(piece.border, 1));
            p.setBrush(piece.fill);
            p.drawEllipse(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
            kit::paintIcon(p, box, piece.icon, QSize(piece.iconSize, piece.iconSize), piece.color);
            x += piece.boxSize + piece.gapAfter;
            break;
        }
        case RowPiece::Kind::icon:
            kit::paintIcon(p, box, piece.icon, QSize(piece.iconSize, piece.iconSize), piece.color);
            x += piece.boxSize + piece.gapAfter;
            break;
        case RowPiece::Kind::text: {
            const int w = fm.horizontalAdvance(piece.text);
            const bool fits = x + w <= limit;
            const QString text = fits ? piece.text : fm.elidedText(piece.text, Qt::ElideRight, limit - x);
            p.setPen(piece.color);
            p.drawText(QRect(x, y, std::max(limit - x, 0), kPieceLine), Qt::AlignLeft | Qt::AlignVCenter, text);
            if (!fits) return;
            x += w + piece.gapAfter;
            break;
        }
        }
    }
}

} // namespace

QRect TaskRowPainter::statusRect(const QRect &rect, const RowPaintInput &in) {
    const int lineHeight = nameLineHeight(false);
    const int t = topPad(in) + lineHeight / 2 - 14;
    return QRect(rect.left() + shift(in) + (in.searchList ? 4 : 0) - 5, rect.top() + t, kStatusArea, kStatusArea);
}

QRect TaskRowPainter::chevronRect(const QRect &rect, bool searchList) {
    return QRect(rect.left(), rect.top() + (searchList ? 12 : 16), 28, 32);
}

QRect TaskRowPainter::indicatorsRect(const QRect &rect, const RowPaintInput &in) {
    const TaskElement &t = *in.task;
    const QList<RowPiece> inds = indicators(t, in.login, !in.preview);
    if (inds.isEmpty()) return {};
    const int textWidth = rect.width() - contentLeft(in) - rightPad(in);
    const NameLine line = nameLine(t, in.login, in.showFullName);
    const NameLayout name = layoutName(line, textWidth - 16 - (line.focused ? 20 : 0));
    const int y = rect.top() + topPad(in) + int(name.lines.size()) * name.lineHeight + kGap;
    const int w = piecesWidth(inds);
    const int right = rect.left() + rect.width() - rightPad(in);
    return QRect(right - w, y, w, kPieceLine);
}

int TaskRowPainter::height(const RowPaintInput &in, int width) {
    const TaskElement &t = *in.task;
    const int textWidth = width - contentLeft(in) - rightPad(in);
    const NameLine line = nameLine(t, in.login, in.showFullName);
    const NameLayout name = layoutName(line, textWidth - 16 - (line.focused ? 20 : 0));
    const bool propertyLine = hasPropertyLine(t, in.login, in.preview);
    const int chips = layoutChips(tagChips(t), textWidth, nullptr);
    return topPad(in) + int(name.lines.size()) * name.lineHeight + kGap + (propertyLine ? kPieceLine : 0) + kGap +
            chips + bottomPad(in);
}

bool TaskRowPainter::nearlySame(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}

void TaskRowPainter::paint(QPainter &p, const QRect &rect, const RowPaintInput &in) {
    const TaskElement &t = *in.task;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect), 6, 6);
    const QColor background = rowBackground(t, in.login);
    p.fillPath(shape, background);
    // A row of the list's own colour (a white marker on a white list) keeps a visible edge.
    if (nearlySame(background, kit::role(AppColorRole::taskWorkspaceBackground, kit::surfaceColor()))) {
        p.setPen(QPen(kit::role(AppColorRole::chipBorder, kit::hintColor()), 1));
        QPainterPath edge;
        edge.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.drawPath(edge);
    }
    if (in.menuOpen) p.fillPath(shape, kit::withOpacity(kit::role(AppColorRole::backgroundPrimaryOrange500), 0.06));

    // The chevron, turned a quarter while expanded.
    if (in.hasChildren && !in.preview) {
        const QRect c = chevronRect(rect, in.searchList);
        p.save();
        const QPointF centre(c.center().x() + 0.5, c.top() + 8 + 8);
        p.translate(centre);
        p.rotate(90 * in.expansion);
        kit::paintIcon(p, QRectF(-8, -8, 16, 16), icons::chevron(), QSize(16, 16), chevronColor(t, in.login));
        p.restore();
    }

    // The status icon: a small framed square in the upper part of its tap area.
    const QRect area = statusRect(rect, in);
    const QRect box(area.center().x() - 10, area.top() + 4, 20, 20);
    p.setPen(QPen(kit::role(AppColorRole::taskControlBorder, kit::hintColor()), 1));
    p.setBrush(kit::role(AppColorRole::taskControlBackground, kit::surfaceColor()));
    p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    const QString icon = statusIcon(t.status);
    if (!icon.isEmpty()) kit::paintIcon(p, box, icon, QSize(14, 14), statusTint(t.status));
    if (t.isRepeated)
        kit::paintIcon(p, QRect(area.right() - 12, area.top() + 4 + 12, 12, 12),
                       kit::isDark() ? QStringLiteral("assets/icons/statuses_new/new_status_repeat_dark.svg")
                                     : QStringLiteral("assets/icons/statuses_new/new_status_repeat.svg"),
                       QSize(12, 12));

    // The name.
    const int left = rect.left() + contentLeft(in);
    const int textWidth = rect.width() - contentLeft(in) - rightPad(in);
    const NameLine line = nameLine(t, in.login, in.showFullName);
    const NameLayout name = layoutName(line, textWidth - 16 - (line.focused ? 20 : 0));
    const QFont font = nameFont(line.semiBold);
    const QFontMetrics fm(font);
    p.setFont(font);
    int y = rect.top() + topPad(in);
    for (const QString &text : name.lines) {
        p.setPen(line.color);
        p.drawText(QRect(left, y, textWidth, name.lineHeight), Qt::AlignLeft | Qt::AlignVCenter, text);
        if (line.struck) {
            const int w = fm.horizontalAdvance(text);
            p.setPen(QPen(line.color, 2.85));
            const qreal mid = y + name.lineHeight / 2.0 + 0.5;
            p.drawLine(QPointF(left, mid), QPointF(left + w, mid));
        }
        y += name.lineHeight;
    }
    if (line.focused) {
        const int w = fm.horizontalAdvance(name.lines.last());
        kit::paintIcon(p, QRect(left + w + 4, y - name.lineHeight + (name.lineHeight - 16) / 2, 16, 16), icons::focus(),
                       QSize(16, 16), kit::role(AppColorRole::iconPrimaryOrange500, QColor(0xFFFF6B00)));
    }
    y += kGap;

    // The property line: captions on the left, indicators at the right end.
    const QList<RowPiece> caps =
            in.preview ? previewCaptions(t, in.login, kit::isDark()) : captions(t, in.login, kit::isDark());
    const QList<RowPiece> inds = indicators(t, in.login, !in.preview);
    if (!caps.isEmpty() || !inds.isEmpty()) {
        const int indWidth = piecesWidth(inds);
        const int right = rect.left() + rect.width() - rightPad(in);
        paintPieces(p, inds, right - indWidth, y, right);
        paintPieces(p, caps, left, y, right - indWidth - (inds.isEmpty() ? 0 : 8));
        y += kPieceLine;
    }
    y += kGap;

    // The chips.
    const QList<TagChip> chips = tagChips(t);
    QList<QRect> rects;
    layoutChips(chips, textWidth, &rects);
    const QFont cf = chipFont();
    const QFontMetrics cfm(cf);
    p.setFont(cf);
    for (int i = 0; i < chips.size(); ++i) {
        const QRectF r = QRectF(rects[i].translated(left, y)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(chips[i].border ? QPen(*chips[i].border, 1) : Qt::NoPen);
        p.setBrush(chips[i].background);
        p.drawRoundedRect(r, 4, 4);
        p.setPen(chips[i].foreground);
        // A chip laid out at its text's width shows the whole text; only a chip cut to the row's
        // width elides (measuring again against the border's half-pixel inset would elide all).
        const QRect box = rects[i].translated(left, y);
        const bool fits = box.width() >= chipWidth(cfm, chips[i]);
        p.drawText(box.adjusted(kChipPad, 0, -kChipPad, 0), Qt::AlignCenter,
                   fits ? chips[i].text : cfm.elidedText(chips[i].text, Qt::ElideRight, box.width() - 2 * kChipPad));
    }

    if (in.selected) {
        p.setPen(QPen(kit::role(AppColorRole::borderPrimaryOrange500, QColor(0xFFFF6B00)), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    p.restore();
}

} // namespace vel::rows
