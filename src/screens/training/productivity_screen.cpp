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
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vel::training {

namespace {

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

QColor bandColor(int band) {
    switch (band) {
    case 0: return kit::role(AppColorRole::productivityLow, QColor(0xEF, 0x44, 0x44));
    case 1: return kit::role(AppColorRole::productivityMedium, QColor(0xF5, 0x9E, 0x0B));
    default: return kit::role(AppColorRole::productivityHigh, QColor(0x10, 0xB9, 0x81));
    }
}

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

QWidget *achievementCard(const AchievementItem &item, QWidget *parent) {
    auto *c = new QWidget(parent);
    c->setObjectName(QStringLiteral("AchievementCard"));
    c->setFixedSize(155, 202);
    c->setAttribute(Qt::WA_StyledBackground);
    c->setStyleSheet(QStringLiteral("#AchievementCard { border: 1px solid %1; border-radius: 12px; }")
                             .arg(kit::role(AppColorRole::sectionBorder, kit::hintColor()).name()));
    auto *col = new QVBoxLayout(c);
    col->setContentsMargins(8, 10, 8, 8);
    col->setSpacing(6);
    const bool unlocked = AchievementPresentation::isUnlocked(item);
    // The pictures are ours: "achievement_<n>[_locked]" under the section's artwork.
    QString picture = unlocked ? AchievementPresentation::icon(item) : AchievementPresentation::lockedIcon(item);
    picture = art(QFileInfo(picture).completeBaseName());
    auto *icon = new kit::SvgIcon(picture, QSize(85, 85), c);
    icon->setObjectName(unlocked ? QStringLiteral("AchievementUnlocked") : QStringLiteral("AchievementLocked"));
    col->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(AchievementPresentation::title(item), c);
    title->setObjectName(QStringLiteral("AchievementTitle"));
    title->setWordWrap(true);
    title->setAlignment(Qt::AlignHCenter);
    title->setFont(kit::kitFont(13, 600));
    auto *desc = new QLabel(AchievementPresentation::description(item), c);
    desc->setWordWrap(true);
    desc->setAlignment(Qt::AlignHCenter);
    desc->setFont(kit::kitFont(12, 400));
    desc->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name()));
    col->addWidget(title);
    col->addWidget(desc);
    col->addStretch(1);
    return c;
}

} // namespace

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

int gaugeBand(int value) { return value <= 33 ? 0 : value > 66 ? 2 : 1; }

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
        const double sweep = M_PI / 3 - 0.2;
        p.drawArc(arcBox, int(-start * 180 / M_PI * 16), int(-sweep * 180 / M_PI * 16));
    }
    const QColor needle = kit::role(AppColorRole::detailGrey200, QColor(0xE5, 0xE7, 0xEB));
    const QColor dial = kit::role(AppColorRole::productivityRatingDialBackground, Qt::white);
    const QPointF base(g.centre.x() + std::cos(g.angle), g.centre.y() - 10 + std::sin(g.angle));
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
    p.drawEllipse(g.marker, 14, 14);
    p.setBrush(bandColor(gaugeBand(_value)));
    p.drawEllipse(g.marker, 12, 12);
    p.setBrush(dial);
    p.drawEllipse(g.marker, 6, 6);
    const QPointF hub(g.centre.x(), g.centre.y() - 10);
    p.drawEllipse(hub, 6, 6);
    p.setPen(QPen(needle, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(hub, 6, 6);
    p.setPen(kit::hintColor());
    p.setFont(kit::kitFont(11, 400));
    p.drawText(QPointF(26, height() - 12), QStringLiteral("0"));
    p.drawText(QPointF(width() - 18 - 20, height() - 12), QStringLiteral("100"));
    p.setPen(bandColor(gaugeBand(_value)));
    p.setFont(kit::kitFont(20, 600));
    p.drawText(QRectF(0, height() - 30, width(), 26), Qt::AlignCenter, QString::number(_value) + QLatin1Char('%'));
}

QWidget *makeProductivityScreen(QWidget *parent) {
    auto &l = locator();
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
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 32);
    column->setSpacing(16);
    scroll->setWidget(body);
    kit::rebuildOnState<ProductivityState>(*cubit, page, [column, body](const ProductivityState &s) {
        while (QLayoutItem *i = column->takeAt(0)) {
            if (i->widget()) i->widget()->deleteLater();
            delete i;
        }
        QVBoxLayout *rating = nullptr;
        QWidget *ratingCard = card(body, rating);
        auto *head = new QLabel(tr4("my_productivity"), ratingCard);
        head->setFont(kit::kitFont(18, 600));
        rating->addWidget(head);
        auto *row = new QHBoxLayout;
        auto *gaugeColumn = new QVBoxLayout;
        gaugeColumn->addWidget(new ProductivityGauge(s.myProductivityStepIndex * 10, ratingCard), 0, Qt::AlignHCenter);
        auto *caption = new QLabel(tr4("productivity"), ratingCard);
        caption->setAlignment(Qt::AlignCenter);
        gaugeColumn->addWidget(caption);
        row->addLayout(gaugeColumn);
        row->addSpacing(24);
        auto *milestones = new QWidget(ratingCard);
        QLayout *flow = makeFlowLayout(milestones, 16, 12);
        int n = 1;
        for (const TrainingText &m : kMilestones) {
            const bool done = n++ <= s.myProductivityStepIndex;
            auto *item = new QLabel((done ? QStringLiteral("✓  ") : QStringLiteral("○  ")) + m.pick(), milestones);
            item->setObjectName(done ? QStringLiteral("MilestoneDone") : QStringLiteral("Milestone"));
            item->setWordWrap(true);
            item->setMinimumWidth(220);
            item->setStyleSheet(
                    QStringLiteral("color: %1;").arg(done ? kit::textColor().name() : kit::hintColor().name()));
            flow->addWidget(item);
        }
        row->addWidget(milestones, 1);
        rating->addLayout(row);
        column->addWidget(ratingCard);
        QVBoxLayout *board = nullptr;
        QWidget *boardCard = card(body, board);
        auto *boardHead = new QHBoxLayout;
        auto *boardTitle = new QLabel(tr4("achievements"), boardCard);
        boardTitle->setFont(kit::kitFont(18, 600));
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
        column->addStretch(1);
    });
    return page;
}

} // namespace vel::training
