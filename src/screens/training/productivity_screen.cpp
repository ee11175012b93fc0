/*
 * Builds the productivity page: a rating card with a painted gauge beside a list of milestones,
 * and a board of achievement cards. One number, the step index from the cubit's state, drives the
 * whole rating card: it is turned into a percentage for the gauge and also decides which
 * milestones are ticked. The gauge's geometry, colour band and percentage are plain functions,
 * kept apart from the painting. When a new state is delivered, the page empties its column and
 * builds both cards again, so the widgets hold no state to be updated in place.
 */
#include "screens/training/productivity_screen.h"

#include "core/locator/service_locator.h"
#include "core/theme/app_color_role.h"
#include "data/services/settings_service/settings_service.h"
#include "data/services/sync_service/sync_service.h"
#include "domain/cubit/training/productivity_cubit.h"
#include "domain/cubit/training/training_text.h"
#include "platform/preferences/preferences_store.h"
#include "screens/training/training_frame.h"
#include "screens/training/training_screens.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vel::training {

namespace {

// Order and length both carry meaning. A step index of 3 ticks the first three entries, and the
// number of entries is the divisor of the percentage, so adding, removing or moving one changes
// what existing users see.
const TrainingText kMilestones[] = {
        {"Subscribed to chat bot/email series", "Te suscribiste al chatbot o a la serie de correos",
         "Assinou o chatbot ou a série de e-mails", "Подписался на чат-бот или email-рассылку"},
        {"Added more than 10 tasks in total", "Añadiste más de 10 tareas en total",
         "Adicionou mais de 10 tarefas no total", "Добавил больше 10 задач"},
        {"Added 3 tasks for future dates", "Añadiste 3 tareas para fechas futuras",
         "Adicionou 3 tarefas para datas futuras", "Добавил 3 задачи на будущие даты"},
        {"Added 3 weekly recurring tasks", "Añadiste 3 tareas semanales recurrentes",
         "Adicionou 3 tarefas semanais recorrentes", "Добавил 3 еженедельные повторяющиеся задачи"},
        {"Added 1 monthly recurring task", "Añadiste 1 tarea mensual recurrente",
         "Adicionou 1 tarefa mensal recorrente", "Добавил 1 ежемесячную повторяющуюся задачу"},
        {"Added at least 1 employee", "Añadiste al menos 1 empleado", "Adicionou pelo menos 1 funcionário",
         "Добавил хотя бы 1 сотрудника"},
        {"Added at least 1 assignment", "Añadiste al menos 1 encargo", "Adicionou pelo menos 1 delegação",
         "Добавил хотя бы 1 поручение"},
        {"Added at least 1 task to Focus", "Añadiste al menos 1 tarea al Enfoque",
         "Adicionou pelo menos 1 tarefa ao Foco", "Добавил хотя бы 1 задачу в Фокус"},
        {"Created a goals board (at least 3 goals)", "Creaste un tablero de objetivos (al menos 3 objetivos)",
         "Criou um quadro de metas (pelo menos 3 metas)", "Создал доску целей (минимум 3 цели)"},
};

// Takes the band numbers that gaugeBand returns. Band 2 has no case of its own and falls to the
// default, as would any other number.
QColor bandColor(int band) {
    switch (band) {
    case 0: return kit::role(AppColorRole::productivityLow, QColor(0xEF, 0x44, 0x44));
    case 1: return kit::role(AppColorRole::productivityMedium, QColor(0xF5, 0x9E, 0x0B));
    default: return kit::role(AppColorRole::productivityHigh, QColor(0x10, 0xB9, 0x81));
    }
}

// Hands back two things: the card as the result and its layout through `column`, which the caller
// fills. The layout belongs to the card, so the caller must not delete it. The sheet selects by
// object name, which keeps the background and the rounded corners off the child widgets.
QWidget *card(QWidget *parent, QVBoxLayout *&column) {
    auto *c = new QWidget(parent);
    c->setObjectName(QStringLiteral("TrainingCard"));
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#TrainingCard { background: %1; border-radius: 12px; }")
                             .arg(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()).name()));
    column = new QVBoxLayout(c);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    return c;
}

// A centred text of at most `lines` lines at the card's inner width; the whole text on hover when cut.
QLabel *cutLabel(const QString &text, const QFont &font, int width, int lines, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFont(font);
    // Plain text makes the label draw the same characters that cutToLines measured; markup in a
    // text would otherwise be interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The label has no word wrap: its line breaks are the newlines cutToLines puts in. The font
    // measured here must therefore be the one set on the label.
    const QString shown = cutToLines(text, font, width, lines);
    label->setText(shown);
    // Assistive tools get the whole text even when the visible one is cut.
    label->setAccessibleName(text);
    // Counts are compared because a text may bring its own ellipsis: one that has a single
    // ellipsis and fits gives 1 against 1 and gets no tooltip.
    if (shown.count(QChar(0x2026)) > text.count(QChar(0x2026))) label->setToolTip(text);
    return label;
}

QWidget *achievementCard(const AchievementItem &item, QWidget *parent) {
    auto *c = new QWidget(parent);
    c->setObjectName(QStringLiteral("AchievementCard"));
    c->setFixedSize(155, 202);
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#AchievementCard { border: 1px solid %1; border-radius: 12px; }")
                             .arg(kit::role(AppColorRole::sectionBorder, kit::hintColor()).name()));
    auto *col = new QVBoxLayout(c);
    // The left and right margins of 8 are the 16 subtracted for `inner` below, which leaves 139 px
    // for text. Change them together, or the lines are cut for the wrong width.
    col->setContentsMargins(8, 10, 8, 8);
    col->setSpacing(6);
    const bool unlocked = AchievementPresentation::isUnlocked(item);
    // The pictures are ours: "achievement_<n>[_locked]" under the section's artwork.
    QString picture = unlocked ? AchievementPresentation::icon(item) : AchievementPresentation::lockedIcon(item);
    // Only the base name of the presentation's path is used, so its folder and its last extension
    // do not matter: "x/achievement_4_locked.png" becomes "achievement_4_locked".
    picture = art(QFileInfo(picture).completeBaseName());
    auto *icon = new kit::SvgIcon(picture, QSize(85, 85), c);
    icon->setObjectName(unlocked ? QStringLiteral("AchievementUnlocked") : QStringLiteral("AchievementLocked"));
    col->addWidget(icon, 0, Qt::AlignHCenter);
    // The title on at most two lines, the description on at most three, each cut with an ellipsis.
    constexpr int inner = 155 - 16;
    auto *title = cutLabel(AchievementPresentation::title(item), kit::kitFont(13, 600), inner, 2, c);
    title->setObjectName(QStringLiteral("AchievementTitle"));
    auto *desc = cutLabel(AchievementPresentation::description(item), kit::kitFont(12, 400), inner, 3, c);
    desc->setObjectName(QStringLiteral("AchievementDescription"));
    // Only the colour is set here. A font size or padding in this sheet would change the fit after
    // the text had already been cut.
    desc->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
    col->addWidget(title);
    col->addWidget(desc);
    col->addStretch(1);
    return c;
}

// A milestone: a round mark 16 px across holding a 10 px check and, 8 px to its right, the text,
// wrapping as needed. Done: the mark in the accent colour, the check in the on-accent colour.
class MilestoneMark final : public QWidget {
public:
    // The size is fixed because paintEvent draws with absolute coordinates that assume 16 by 16.
    MilestoneMark(bool done, QWidget *parent) : QWidget(parent), _done(done) { setFixedSize(16, 16); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_done ? kit::primaryColor() : kit::role(AppColorRole::elevatedSurfaceBackground, kit::pageColor()));
        p.drawEllipse(QRectF(0, 0, 16, 16));
        // The check fills a 10 px square in the middle of the mark.
        QPen pen(_done ? kit::role(AppColorRole::onAccent, Qt::white)
                       : kit::role(AppColorRole::productivityRatingTitleIcon, kit::hintColor()),
                 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        QPainterPath check;
        check.moveTo(4.2, 8.2);
        check.lineTo(6.9, 10.8);
        check.lineTo(11.8, 5.4);
        p.drawPath(check);
    }

private:
    bool _done;
};

QWidget *milestoneRow(const QString &text, bool done, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(done ? QStringLiteral("MilestoneDone") : QStringLiteral("Milestone"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    // Top alignment keeps the mark beside the first line when the text wraps to several.
    line->addWidget(new MilestoneMark(done, row), 0, Qt::AlignTop);
    auto *label = new QLabel(text, row);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(kit::textColor().name()));
    line->addWidget(label, 1);
    return row;
}

// The rating card's body: the gauge column (240 px) and the milestones. With x = width - 264:
// below 240 the gauge sits centred on top and the milestones run one under another; otherwise the
// gauge is on the left and the milestones flow beside it, x wide, or two columns from 496.
class RatingBodyLayout final : public QLayout {
public:
    explicit RatingBodyLayout(QWidget *parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A QLayout subclass has to delete its own items. This frees the layout items only; the
    // widgets in them belong to their parent widget.
    ~RatingBodyLayout() override {
        while (QLayoutItem *i = takeAt(0)) delete i;
    }
    // Called by QLayout::addWidget. Order matters: place() treats the first item as the gauge and
    // the rest as milestones.
    void addItem(QLayoutItem *item) override { _items.push_back(item); }
    int count() const override { return int(_items.size()); }
    // Qt walks a layout by index until it gets null, so an index out of range must return null
    // here and in takeAt.
    QLayoutItem *itemAt(int i) const override { return i >= 0 && i < _items.size() ? _items[i] : nullptr; }
    QLayoutItem *takeAt(int i) override { return i >= 0 && i < _items.size() ? _items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Measuring runs the same code as placing, only without moving anything, so the reported
    // height and the real arrangement cannot drift apart.
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect &r) override {
        QLayout::setGeometry(r);
        place(r, true);
    }
    // 760 is the narrowest width with two columns: 760 - 264 = 496, which gives two milestones of
    // (496 - 16) / 2 = 240 px each.
    QSize sizeHint() const override { return QSize(760, heightForWidth(760)); }
    QSize minimumSize() const override { return QSize(240, heightForWidth(240)); }

private:
    static int heightOf(QLayoutItem *i, int w) {
        return i->hasHeightForWidth() ? i->heightForWidth(w) : i->sizeHint().height();
    }
    // Returns the height needed for the width of `r`, and moves the items only when `apply` is
    // set. Width 500 gives x = 236, so the gauge is stacked on top; 600 gives x = 336 and one
    // column beside the gauge; 800 gives x = 536 and two columns of 260. The contents margins are
    // not consulted, which works because the constructor sets them to 0.
    int place(const QRect &r, bool apply) const {
        if (_items.isEmpty()) return 0;
        constexpr int gaugeWidth = 240, gap = 24;
        QLayoutItem *gauge = _items.first();
        const int gaugeHeight = heightOf(gauge, gaugeWidth);
        const int x = r.width() - gaugeWidth - gap;
        const bool stacked = x < gaugeWidth;
        if (apply)
            gauge->setGeometry(
                    QRect(stacked ? r.x() + (r.width() - gaugeWidth) / 2 : r.x(), r.y(), gaugeWidth, gaugeHeight));
        const int left = stacked ? r.x() : r.x() + gaugeWidth + gap;
        const int area = stacked ? r.width() : x;
        const int columns = !stacked && x >= 496 ? 2 : 1;
        const int itemWidth = columns == 2 ? (x - 16) / 2 : area;
        int y = stacked ? r.y() + gaugeHeight + 16 : r.y();
        int lineHeight = 0;
        for (int n = 1; n < _items.size(); ++n) {
            // Milestones fill line by line, not column by column: with two columns, items 1 and 2
            // share the first line and nine items take five lines.
            const int column = (n - 1) % columns;
            if (column == 0 && n > 1) {
                // A new line starts below the tallest item of the previous one, since wrapped
                // texts differ in height.
                y += lineHeight + 12;
                lineHeight = 0;
            }
            const int h = heightOf(_items[n], itemWidth);
            if (apply) _items[n]->setGeometry(QRect(left + column * (itemWidth + 16), y, itemWidth, h));
            lineHeight = std::max(lineHeight, h);
        }
        const int milestonesBottom = y + lineHeight;
        // Side by side, the taller of gauge and milestones decides the height. Subtracting r.y()
        // makes the result independent of where the layout sits.
        return (stacked ? milestonesBottom : std::max(milestonesBottom, r.y() + gaugeHeight)) - r.y();
    }
    QList<QLayoutItem *> _items;
};

} // namespace

// Lets QTextLayout break the text and joins the pieces with newlines. A short text gives fewer
// lines than allowed, and an empty one gives an empty string.
QString cutToLines(const QString &text, const QFont &font, int width, int lines) {
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList out;
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // This call does the breaking, so the line's length may be read only after it. The lower
        // bound of 1 keeps the width positive.
        line.setLineWidth(std::max(1, width));
        const bool last = out.size() == lines - 1;
        const int end = line.textStart() + line.textLength();
        // If text remains after the last allowed line, everything from that line's start is
        // elided, not just the line, so the ellipsis appears even though the line itself fits.
        // simplified() turns line breaks in the remainder into spaces to keep it on one line.
        out << (last && end < text.size()
                        ? fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width)
                        : text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return out.join(QLatin1Char('\n'));
}

// Angles are in radians and grow clockwise, because y points down. Value 0 lies at pi + 0.1, just
// above the left horizontal, and 100 at 2 pi - 0.1 on the right. For 240 by 160 and value 50 the
// centre is (120, 132), the radius 96, the angle 1.5 pi (straight up), the tip (120, 81) and the
// marker (120, 36).
GaugeGeometry gaugeGeometry(double width, double height, double value) {
    GaugeGeometry g;
    g.centre = QPointF(width / 2, height - 28);
    g.radius = std::min(width / 2 - 24, height - 56);
    g.angle = (M_PI + 0.1) + (M_PI - 0.2) * std::clamp(value / 100.0, 0.0, 1.0);
    g.tip = QPointF(g.centre.x() + (g.radius - 45) * std::cos(g.angle),
                    g.centre.y() + (g.radius - 45) * std::sin(g.angle));
    g.marker = QPointF(g.centre.x() + g.radius * std::cos(g.angle), g.centre.y() + g.radius * std::sin(g.angle));
    return g;
}

// Both limits are inclusive for the middle band's neighbours as follows: 33 is still low, 34 to 66
// is medium, and 67 is the first high value.
int gaugeBand(int value) { return value <= 33 ? 0 : value > 66 ? 2 : 1; }

// The value is clamped here because it is also printed and used to choose the colour, not only
// passed to gaugeGeometry, which clamps for itself.
ProductivityGauge::ProductivityGauge(int value, QWidget *parent) : QWidget(parent), _value(std::clamp(value, 0, 100)) {
    setObjectName(QStringLiteral("ProductivityGauge"));
    setFixedSize(240, 160);
}

void ProductivityGauge::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const GaugeGeometry g = gaugeGeometry(width(), height(), _value);
    const QRectF arcBox(g.centre.x() - g.radius, g.centre.y() - g.radius, 2 * g.radius, 2 * g.radius);
    for (int i = 0; i < 3; ++i) {
        QPen pen(bandColor(i), 18, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Qt counts angles counter-clockwise in 1/16 degrees; ours run clockwise on screen.
        const double start = M_PI + 0.1 + i * M_PI / 3;
        // Neighbouring arcs are 0.2 rad apart, about 19 px at radius 96. The round caps of the 18
        // px pen add 9 px at each end and use up nearly all of it, so a smaller gap would make the
        // colours overlap.
        const double sweep = M_PI / 3 - 0.2;
        p.drawArc(arcBox, int(-start * 180 / M_PI * 16), int(-sweep * 180 / M_PI * 16));
    }
    const QColor needle = kit::role(AppColorRole::detailGrey200, QColor(0xE5, 0xE7, 0xEB));
    const QColor dial = kit::role(AppColorRole::productivityRatingDialBackground, Qt::white);
    // The needle's base is raised with the hub, 10 px above the gauge's centre, while its tip
    // stays on the line from the centre to the marker.
    const QPointF base(g.centre.x() + std::cos(g.angle), g.centre.y() - 10 + std::sin(g.angle));
    // A unit vector at right angles to the needle's angle. It makes the needle 14 px wide at the
    // base and 3 px at the tip, where the small circle rounds it off.
    const QPointF across(std::cos(g.angle + M_PI / 2), std::sin(g.angle + M_PI / 2));
    QPainterPath path;
    path.moveTo(base + 7 * across);
    path.lineTo(g.tip + 1.5 * across);
    path.lineTo(g.tip - 1.5 * across);
    path.lineTo(base - 7 * across);
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.fillPath(path, needle);
    p.setBrush(needle);
    p.drawEllipse(g.tip, 1.5, 1.5);
    p.setBrush(dial);
    // Three discs drawn from large to small form the marker: a rim, a ring in the band's colour
    // and an inner dot. Another order would hide the smaller ones.
    p.drawEllipse(g.marker, 14, 14);
    p.setBrush(bandColor(gaugeBand(_value)));
    p.drawEllipse(g.marker, 12, 12);
    p.setBrush(dial);
    p.drawEllipse(g.marker, 6, 6);
    const QPointF hub(g.centre.x(), g.centre.y() - 10);
    // Fills the hub with the dial brush and the absent pen still set from above; it comes after
    // the needle so that it covers the base.
    p.drawEllipse(hub, 6, 6);
    p.setPen(QPen(needle, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(hub, 6, 6);
    p.setPen(kit::hintColor());
    p.setFont(kit::kitFont(11, 400));
    p.drawText(QRectF(26, 0, width() / 2.0, height() - 12), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("0"));
    p.drawText(QRectF(0, 0, width() - 18, height() - 12), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("100"));
    // The value sits in the bottom 20 px, clear of the hub (whose rim ends 31 px above the bottom).
    p.setPen(bandColor(gaugeBand(_value)));
    p.setFont(kit::kitFont(20, 600));
    p.drawText(QRectF(0, height() - 20, width(), 20), Qt::AlignHCenter | Qt::AlignBottom,
               QString::number(_value) + QLatin1Char('%'));
}

// Rounds to the nearest whole percent in integer arithmetic by adding half the divisor: 5 of 9
// gives (500 + 4) / 9 = 56. An index outside the range counts as 0 or as all steps, and a count of
// zero or less gives 0 instead of a division by zero.
int productivityPercent(int stepIndex, int stepCount) {
    if (stepCount <= 0) return 0;
    const int reached = std::clamp(stepIndex, 0, stepCount);
    return (reached * 100 + stepCount / 2) / stepCount;
}

int productivityMilestoneCount() { return int(std::size(kMilestones)); }

QWidget *makeProductivityRatingCard(int stepIndex, QWidget *parent) {
    QVBoxLayout *rating = nullptr;
    QWidget *ratingCard = card(parent, rating);
    auto *head = new QLabel(tr4("my_productivity"), ratingCard);
    head->setFont(kit::kitFont(18, 600));
    rating->addWidget(head);
    auto *inside = new QWidget(ratingCard);
    inside->setObjectName(QStringLiteral("ProductivityRatingBody"));
    auto *layout = new RatingBodyLayout(inside);
    auto *gaugeColumn = new QWidget(inside);
    gaugeColumn->setObjectName(QStringLiteral("ProductivityGaugeColumn"));
    auto *gaugeLines = new QVBoxLayout(gaugeColumn);
    gaugeLines->setContentsMargins(0, 0, 0, 0);
    gaugeLines->addWidget(
            new ProductivityGauge(productivityPercent(stepIndex, productivityMilestoneCount()), gaugeColumn), 0,
            Qt::AlignHCenter);
    auto *caption = new QLabel(tr4("productivity"), gaugeColumn);
    caption->setAlignment(Qt::AlignCenter);
    gaugeLines->addWidget(caption);
    // The gauge column has to be added before any milestone, because RatingBodyLayout takes its
    // first item for the gauge.
    layout->addWidget(gaugeColumn);
    int n = 1;
    for (const TrainingText &m : kMilestones) {
        // `n` counts from 1, so the step index acts as the number of milestones reached: 0 ticks
        // none, 4 ticks the first four.
        const bool done = n++ <= stepIndex;
        layout->addWidget(milestoneRow(m.pick(), done, inside));
    }
    rating->addWidget(inside);
    return ratingCard;
}

QWidget *makeProductivityScreen(QWidget *parent) {
    auto &l = locator();
    // Returns null, with nothing created, unless all three services are registered; a caller has
    // to allow for that.
    if (!l.isRegistered<PreferencesStore>() || !l.isRegistered<SettingsService>() || !l.isRegistered<SyncService>())
        return nullptr;
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("DesktopProductivityScreen"));
    auto cubit = ownHolder(page,
                           std::make_shared<ProductivityCubit>(l.get<PreferencesStore>(), *l.get<SettingsService>(),
                                                               *l.get<SyncService>()));
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(page);
    // The body follows the viewport's width, which is what lets the rating card switch between its
    // arrangements as the window is resized.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(trainingScrollSheet());
    outer->addWidget(scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);
    // The scroll area takes ownership of `body`, created without a parent. Its layout is already
    // installed, as QScrollArea requires.
    scroll->setWidget(body);
    kit::rebuildOnState<ProductivityState>(*cubit, page, [column, body](const ProductivityState &s) {
        // takeAt passes ownership of the item, so it is deleted at once, while its widget goes
        // through deleteLater and lives until control returns to the event loop. The stretch from
        // the previous build has no widget, hence the check.
        while (QLayoutItem *i = column->takeAt(0)) {
            if (i->widget()) i->widget()->deleteLater();
            delete i;
        }
        column->addWidget(makeProductivityRatingCard(s.myProductivityStepIndex, body));
        QVBoxLayout *board = nullptr;
        QWidget *boardCard = card(body, board);
        auto *boardHead = new QHBoxLayout;
        auto *boardTitle = new QLabel(tr4("achievements"), boardCard);
        boardTitle->setFont(kit::kitFont(18, 600));
        // No spaces are added around the "of" text, so any that should show must be part of that
        // translation.
        auto *count = new QLabel(QString::number(AchievementPresentation::unlockedCount(s.achievementData)) +
                                         tr4("of") + QString::number(s.achievementData.items.size()),
                                 boardCard);
        count->setObjectName(QStringLiteral("AchievementCount"));
        count->setStyleSheet(QStringLiteral("color: %1;").arg(kit::primaryColor().name()));
        boardHead->addWidget(boardTitle, 1);
        boardHead->addWidget(count);
        board->addLayout(boardHead);
        auto *cards = new QWidget(boardCard);
        QLayout *cardFlow = makeFlowLayout(cards, 8, 12);
        for (const AchievementItem &item : s.achievementData.items) cardFlow->addWidget(achievementCard(item, cards));
        board->addWidget(cards);
        column->addWidget(boardCard);
        // Takes up the spare height so that the cards stay at the top of a tall window.
        column->addStretch(1);
    });
    return page;
}

} // namespace vel::training
