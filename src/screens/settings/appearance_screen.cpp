/*
 * Builds the appearance page from the theme manager's state and sends the user's choices back to
 * it. Nothing on the page is updated in place: rebuild() makes a whole new widget tree, swaps it
 * for the old one and drops that one later, so colours, fonts and checked states are fixed when a
 * tree is made. Clicks go to selectTheme() and selectTextSize(), which start detached coroutines
 * that store the value. The theme manager's listener triggers rebuild(), and the text size also
 * has a pending value, shown with locked controls until the store ends.
 */
#include "screens/settings/appearance_screen.h"

#include "core/async/async.h"
#include "core/theme/app_palette.h"
#include "core/theme/qt_theme.h"
#include "core/theme/theme_manager.h"
#include "core/utils/logger/logger.h"
#include "screens/settings/settings_controls.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QEvent>
#include <QMetaObject>
#include <QSlider>
#include <QVBoxLayout>

namespace vel::settings {

namespace {

// The gap between a text size's sample and its label, where the slider lies.
constexpr int kSliderGap = 34;

// Runs an action whenever the watched widget is laid out or resized.
class SizeFollower : public QObject {
public:
    // The watched widget is also the parent, so the follower needs no owner of its own and goes
    // away together with the widget its action works on.
    SizeFollower(QWidget *watched, std::function<void()> action) : QObject(watched), _action(std::move(action)) {
        watched->installEventFilter(this);
    }

protected:
    // The filter sees an event before the widget handles it, when the children still have their
    // former places. The action is therefore queued and runs after the layout has done its work.
    // As the follower is the context object, a call still waiting when it is destroyed is dropped.
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::LayoutRequest || e->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, [this] { _action(); }, Qt::QueuedConnection);
        // False lets the event go on to the widget; true would swallow the resize or layout
        // request itself.
        return false;
    }

private:
    std::function<void()> _action;
};

} // namespace


// The grid is filled row by row in this order, so with five columns the first five themes form the
// upper row and the other five the lower one. The system setting is absent because the mode
// segments choose it. The list is built once and the reference stays valid between calls.
const std::vector<ThemeModeSetting> &themeGridOrder() {
    using T = ThemeModeSetting;
    static const std::vector<T> order = {T::light, T::gray,   T::coffee, T::blue,     T::sea,
                                         T::dark,  T::purple, T::orange, T::midnight, T::forest};
    return order;
}

// Counts how many cells of 64 px, widened by the text scale, fit into the width, and rounds down.
// A width of 200 gives 3 columns at scale 1 and 1 column at scale 2. The scale is held at 0.1 or
// more to avoid dividing by zero, and the result stays within 1 to 5, so callers can divide by it.
int themeGridColumns(int width, double textScale) {
    const int c = int(width / (64.0 * std::max(0.1, textScale)));
    return std::clamp(c, 1, 5);
}

namespace {

QString themeNameKey(ThemeModeSetting s) { return QStringLiteral("settings_theme_") + themeModeName(s); }

// One theme of the grid: the 48 px circle (a ring when selected) around its swatch, the name.
class ThemeSample : public QAbstractButton {
public:
    // The selection is handed in and kept for painting; a change of theme shows up through a new
    // sample made by rebuild(), not through a setter.
    ThemeSample(ThemeModeSetting setting, bool selected, QWidget *parent)
        : QAbstractButton(parent), _setting(setting), _selected(selected) {
        // AppearanceSettingsScreen::sample() finds the button by this name, so both must build it
        // in the same way.
        setObjectName(QStringLiteral("appearance-theme-") + themeModeName(setting));
        setText(kit::loc(themeNameKey(setting)));
        setAccessibleName(text());
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setMinimumSize(56, 72);
    }
    QSize sizeHint() const override { return {64, 72}; }

protected:
    // Two themes meet here: the swatch takes its colours from the theme it stands for, while the
    // ring, the check mark and the name use the look now in force.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The circle is centred across the width: at 64 px it starts at x = 8 and spans y from 2
        // to 50, which leaves the name its strip from 54 to 70 within the 72 px height.
        const QRectF circle((width() - 48) / 2.0, 2, 48, 48);
        const ThemeData &theme = ThemeResource::forSetting(_setting);
        const AppPalette &pal = AppPalette::of(theme);
        if (_selected) {
            p.setPen(QPen(kit::role(AppColorRole::textOrange500, kit::primaryColor()), 2));
            p.setBrush(Qt::NoBrush);
            // The pen is 2 px wide and drawn half to each side of the path, so moving the path in
            // by 1 keeps the ring inside the 48 px circle.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
        }
        // 5 px off each side leaves a 38 px swatch, with a gap between it and the ring.
        const QRectF swatch = circle.adjusted(5, 5, -5, -5);
        QPainterPath clip;
        clip.addEllipse(swatch);
        p.save();
        p.setClipPath(clip);
        p.fillRect(swatch, theme.scaffoldBackground);
        // The triangle through the top right, bottom right and bottom left corners covers the
        // lower right half, so the theme's primary colour lies diagonally against its background.
        // The clip path cuts both fills to the round shape.
        QPainterPath half;
        half.moveTo(swatch.topRight());
        half.lineTo(swatch.bottomRight());
        half.lineTo(swatch.bottomLeft());
        half.closeSubpath();
        p.fillPath(half, theme.primaryColor);
        // The clip has to end before the outline, as it would cut away the outer half of that
        // line.
        p.restore();
        // Without this thin line a swatch whose background equals the page colour would have no
        // visible edge.
        p.setPen(QPen(pal.optionalColor(AppColorRole::controlOutline).value_or(Qt::gray), 0.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(swatch);
        if (_selected)
            paintSettingsIcon(p, swatch, QStringLiteral("assets/icons/appearance_theme_check.svg"), QSize(22, 22),
                              kit::role(AppColorRole::onAccent, Qt::white));
        p.setPen(kit::textColor());
        p.setFont(kit::kitFont(11));
        p.drawText(QRectF(0, 54, width(), 16), Qt::AlignHCenter | Qt::AlignTop, text());
    }

private:
    ThemeModeSetting _setting;
    bool _selected;
};

// The colour is written into the style sheet as text, so a label keeps the look it was made with;
// after a theme change a new label is needed, which rebuild() provides.
QLabel *appearanceLabel(const QString &text, double size, int weight, QColor color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(size, weight));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(css(color)));
    return l;
}

// The preview: "Today" with a fixed date and two tasks in the body text style.
QWidget *taskPreview(QWidget *parent) {
    // The rules for the card and its strip are bound to object names because an unqualified rule
    // in Qt is passed on to the child widgets, which would then get the background and the round
    // corners too.
    auto *card = new QWidget(parent);
    card->setObjectName(QStringLiteral("AppearancePreview"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#AppearancePreview { background: %1; border-radius: 10px; }")
                                .arg(css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *strip = new QWidget(card);
    strip->setObjectName(QStringLiteral("AppearancePreviewStrip"));
    strip->setAttribute(Qt::WA_StyledBackground);
    strip->setStyleSheet(QStringLiteral("#AppearancePreviewStrip { background: %1; border-top-left-radius: 10px; "
                                        "border-top-right-radius: 10px; }")
                                 .arg(css(kit::role(AppColorRole::navigationBackground, kit::pageColor()))));
    auto *srow = new QHBoxLayout(strip);
    srow->setContentsMargins(12, 8, 12, 8);
    srow->addWidget(appearanceLabel(kit::loc(QStringLiteral("today")), 16, 600, kit::textColor(), strip));
    srow->addStretch(1);
    QString date = QLocale(kit::language()).toString(QDate(2026, 11, 5), QStringLiteral("ddd, d MMMM"));
    // Some languages write weekday names in lower case, and the date opens the text here. The
    // check keeps the index valid if the locale returns nothing.
    if (!date.isEmpty()) date[0] = date[0].toUpper();
    srow->addWidget(appearanceLabel(date, 13, 400, kit::hintColor(), strip));
    column->addWidget(strip);
    const AppTypography typography = ThemeManager::instance().typography();
    const AppTextStyle bodyStyle = typography.body();
    // A body style may come without a size; the preview then counts it as 16.
    const double bodySize = bodyStyle.fontSize ? *bodyStyle.fontSize : 16;
    auto addTask = [&](const char *title, const char *time, const char *project) {
        auto *row = new QWidget(card);
        auto *r = new QHBoxLayout(row);
        r->setContentsMargins(12, 8, 12, 8);
        r->setSpacing(10);
        auto *box = new QWidget(row);
        box->setFixedSize(18, 18);
        box->setStyleSheet(QStringLiteral("border: 1.5px solid %1; border-radius: 4px;").arg(css(kit::hintColor())));
        r->addWidget(box, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(2);
        // The body style's size is the text size's already: the kit's font scales it no further.
        auto *name = appearanceLabel(kit::loc(QString::fromLatin1(title)), bodySize / kit::textScale(), 400,
                                     kit::textColor(), row);
        name->setWordWrap(true);
        texts->addWidget(name);
        texts->addWidget(appearanceLabel(kit::loc(QStringLiteral("today")) + QStringLiteral(", ") +
                                                 QString::fromLatin1(time) + QStringLiteral(" · ") +
                                                 kit::loc(QString::fromLatin1(project)),
                                         12, 400, kit::hintColor(), row));
        r->addLayout(texts, 1);
        column->addWidget(row);
    };
    addTask("settings_preview_task_1", "10:00", "settings_preview_work");
    auto *line = new QWidget(card);
    line->setFixedHeight(1);
    line->setStyleSheet(
            QStringLiteral("background: %1;").arg(css(kit::role(AppColorRole::subtleDivider, kit::hintColor()))));
    column->addWidget(line);
    addTask("settings_preview_task_2", "14:00", "settings_preview_development");
    // This also covers the children, so the sample tasks take no clicks although they look like
    // real ones.
    card->setAttribute(Qt::WA_TransparentForMouseEvents);
    return card;
}

} // namespace

// The placeholder content must be in the layout before the first rebuild(), which replaces
// whatever widget _content points to.
AppearanceSettingsScreen::AppearanceSettingsScreen(const SettingsEnvironment &env, bool isSection, QWidget *parent)
    : QWidget(parent), _env(env), _isSection(isSection) {
    setObjectName(QStringLiteral("AppearanceSettingsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(this);
    column->addWidget(_content);
    rebuild();
    // The listener is held by the manager and not by this widget, so it goes through a guarded
    // pointer, and the destructor takes it out again.
    QPointer<AppearanceSettingsScreen> self(this);
    _listener = ThemeManager::instance().addListener([self] {
        if (self) self->rebuild();
    });
}

AppearanceSettingsScreen::~AppearanceSettingsScreen() { ThemeManager::instance().removeListener(_listener); }

// This and the lookups below search _content rather than the screen: a replaced tree remains a
// child of the screen until it is deleted and has the same object names. A result is good only
// until the next rebuild(). It is null for a theme while the system mode is on, since no grid is
// built then.
QAbstractButton *AppearanceSettingsScreen::sample(ThemeModeSetting s) const {
    return _content->findChild<QAbstractButton *>(QStringLiteral("appearance-theme-") + themeModeName(s));
}
QAbstractButton *AppearanceSettingsScreen::modeSegment(bool system) const {
    return _content->findChild<QAbstractButton *>(system ? QStringLiteral("appearance-mode-system")
                                                         : QStringLiteral("appearance-mode-custom"));
}
QAbstractButton *AppearanceSettingsScreen::textSizeOption(TextSizeSetting size) const {
    return _content->findChild<QAbstractButton *>(QStringLiteral("appearance-text-size-") + textSizeName(size));
}
QSlider *AppearanceSettingsScreen::textSizeSlider() const {
    return _content->findChild<QSlider *>(QStringLiteral("appearance-text-size-slider"));
}

// Makes the new tree completely before touching the old one. It may run inside a signal sent by a
// button or slider of the old tree, and also while a text size is being stored, so it reads
// _pending and _applying instead of assuming an idle page.
void AppearanceSettingsScreen::rebuild() {
    ThemeManager &manager = ThemeManager::instance();
    const ThemeModeSetting stored = manager.setting();
    // The text size is read from the manager only the first time; after that selectTextSize() sets
    // it, once a store has succeeded.
    if (!_selected) _selected = manager.typography().sizeSetting();
    auto *fresh = new QWidget(this);
    auto *outer = new QVBoxLayout(fresh);
    outer->setContentsMargins(0, 0, 0, 0);
    // A section passes no background and leaves that choice to the frame; a screen of its own
    // passes the appearance background.
    std::optional<QColor> bg;
    if (!_isSection) bg = kit::role(AppColorRole::appearanceBackground, kit::pageColor());
    auto *frame =
            new SettingsScreenFrame(kit::loc(QStringLiteral("settings_section_appearance")), _isSection, fresh, bg);
    outer->addWidget(frame);
    QVBoxLayout *body = frame->body();
    body->setSpacing(12);
    body->addWidget(taskPreview(fresh));
    body->addWidget(
            appearanceLabel(kit::loc(QStringLiteral("settings_color_theme")), 18, 600, kit::textColor(), fresh));

    // System or a fixed theme.
    auto *modes = new QWidget(fresh);
    modes->setObjectName(QStringLiteral("AppearanceModes"));
    auto *mrow = new QHBoxLayout(modes);
    mrow->setContentsMargins(3, 3, 3, 3);
    mrow->setSpacing(4);
    const QColor track = kit::palette().switchInactiveTrack();
    // On a section whose page has the track's own colour the control would vanish: it gets an
    // outline there (the frame paints a section on the page colour).
    const bool border = _isSection && track.rgb() == bg.value_or(kit::pageColor()).rgb();
    modes->setAttribute(Qt::WA_StyledBackground);
    modes->setStyleSheet(
            QStringLiteral("#AppearanceModes { background: %1; border-radius: 24px; %2 }")
                    .arg(css(track),
                         border ? QStringLiteral("border: 1px solid %1;")
                                          .arg(css(kit::role(AppColorRole::surfaceBorder, kit::hintColor())))
                                : QString()));
    // One stored setting drives both segments: system checks the first, any fixed theme checks the
    // second and brings up the grid.
    const bool isSystem = stored == ThemeModeSetting::system;
    QPointer<AppearanceSettingsScreen> self(this);
    for (const bool system : {true, false}) {
        auto *seg = new QPushButton(
                kit::loc(system ? QStringLiteral("settings_theme_system") : QStringLiteral("settings_custom_theme")),
                modes);
        seg->setObjectName(system ? QStringLiteral("appearance-mode-system")
                                  : QStringLiteral("appearance-mode-custom"));
        seg->setMinimumHeight(44);
        seg->setCursor(Qt::PointingHandCursor);
        seg->setFont(kit::kitFont(15, 500));
        seg->setCheckable(true);
        const bool on = system == isSystem;
        seg->setChecked(on);
        if (on)
            seg->setIcon(
                    QIcon(settingsIconPixmap(QStringLiteral("assets/icons/appearance_mode_check.svg"), QSize(20, 20),
                                             kit::role(AppColorRole::backgroundOrange500, kit::primaryColor()))));
        seg->setStyleSheet(
                QStringLiteral("QPushButton { border: none; border-radius: 20px; color: %1; background: %2; }")
                        .arg(css(on ? kit::role(AppColorRole::foregroundText, kit::textColor())
                                    : kit::role(AppColorRole::textGrey500, kit::hintColor())),
                             on ? css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))
                                : QStringLiteral("transparent")));
        connect(seg, &QPushButton::clicked, this, [self, system, isSystem] {
            if (!self) return;
            // The segment is checkable, so the click has already switched off the one that was on.
            // Nothing needs storing, and the rebuild restores the checked state.
            if (system == isSystem) {
                self->rebuild();
                return;
            }
            // Leaving the system mode needs a definite theme, and light is the one to start from.
            self->selectTheme(system ? ThemeModeSetting::system : ThemeModeSetting::light);
        });
        mrow->addWidget(seg, 1);
    }
    body->addWidget(modes);

    if (!isSystem) {
        auto *grid = new QWidget(fresh);
        grid->setObjectName(QStringLiteral("AppearanceThemeGrid"));
        auto *g = new QGridLayout(grid);
        g->setContentsMargins(0, 0, 0, 0);
        g->setHorizontalSpacing(0);
        g->setVerticalSpacing(4);
        // The width is worked out from fixed page sizes, not measured, since the new tree has no
        // layout yet. A section gives 900 - 280 - 32 = 588 and a screen 600 - 32 = 568; at scale 1
        // these hold 9 and 8 cells, and both are cut to 5 columns.
        const int available = (_isSection ? 900 - 280 : 600) - 32;
        const int columns = themeGridColumns(available);
        int i = 0;
        for (ThemeModeSetting t : themeGridOrder()) {
            auto *sample = new ThemeSample(t, t == stored, grid);
            connect(sample, &QAbstractButton::clicked, this, [self, t] {
                if (self) self->selectTheme(t);
            });
            // With 5 columns, index 7 goes to row 1, column 2, the third place of the second row.
            g->addWidget(sample, i / columns, i % columns);
            ++i;
        }
        body->addWidget(grid);
    }

    // The text size: three options over a three-step slider.
    auto *sizes = new QWidget(fresh);
    sizes->setObjectName(QStringLiteral("appearance-text-size"));
    sizes->setAttribute(Qt::WA_StyledBackground);
    sizes->setStyleSheet(QStringLiteral("#appearance-text-size { background: %1; border-radius: 10px; }")
                                 .arg(css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))));
    auto *scol = new QVBoxLayout(sizes);
    scol->setContentsMargins(16, 12, 16, 12);
    scol->setSpacing(8);
    scol->addWidget(appearanceLabel(kit::loc(QStringLiteral("settings_text_size")), 16, 600, kit::textColor(), sizes));
    auto *orow = new QHBoxLayout();
    // A size still being stored takes precedence, so the choice shows at once and not only after
    // the store ends.
    const TextSizeSetting shown = _pending.value_or(*_selected);
    const double samplePx[3] = {14, 16, 20};
    const char *labels[3] = {"settings_text_small", "settings_text_normal", "settings_text_large"};
    // The index serves as the enum value, the position in both arrays and the slider step, so the
    // three must keep the same order.
    for (int id = 0; id < 3; ++id) {
        const TextSizeSetting size = TextSizeSetting(id);
        auto *opt = new QPushButton(sizes);
        opt->setObjectName(QStringLiteral("appearance-text-size-") + textSizeName(size));
        opt->setFlat(true);
        opt->setCursor(Qt::PointingHandCursor);
        opt->setCheckable(true);
        opt->setChecked(size == shown);
        opt->setAccessibleName(kit::loc(QString::fromLatin1(labels[id])));
        opt->setMinimumHeight(64);
        opt->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
        auto *oc = new QVBoxLayout(opt);
        oc->setContentsMargins(0, 0, 0, 0);
        oc->setSpacing(0);
        const QColor c = size == shown ? kit::role(AppColorRole::foregroundText, kit::textColor())
                                       : kit::role(AppColorRole::textGrey500, kit::hintColor());
        auto *aa = appearanceLabel(kit::language() == QLatin1String("ru") ? QStringLiteral("Аа") : QStringLiteral("Aa"),
                                   samplePx[id], 500, c, opt);
        // The labels lie on top of the button and would otherwise take the clicks meant for it.
        aa->setAlignment(Qt::AlignCenter);
        aa->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The sample's box is as high as the largest sample's line; the slider lies in the gap.
        aa->setFixedHeight(28); // 1.4 x 20
        aa->setObjectName(QStringLiteral("appearance-text-size-sample"));
        oc->addWidget(aa);
        oc->addSpacing(kSliderGap);
        auto *lab = appearanceLabel(kit::loc(QString::fromLatin1(labels[id])), 12, 400, c, opt);
        lab->setAlignment(Qt::AlignCenter);
        lab->setAttribute(Qt::WA_TransparentForMouseEvents);
        oc->addWidget(lab);
        // A button does not take its height from its layout: the sample, the gap and the label.
        opt->setMinimumHeight(aa->height() + kSliderGap + lab->sizeHint().height());
        // Both the options and the slider are locked during a store; selectTextSize() also ignores
        // calls in that time.
        opt->setEnabled(!_applying);
        connect(opt, &QPushButton::clicked, this, [self, size] {
            if (self) self->selectTextSize(size);
        });
        orow->addWidget(opt, 1);
    }
    scol->addLayout(orow);
    auto *slider = new QSlider(Qt::Horizontal, sizes);
    slider->setObjectName(QStringLiteral("appearance-text-size-slider"));
    slider->setAccessibleName(kit::loc(QStringLiteral("settings_text_size")));
    slider->setRange(0, 2);
    slider->setPageStep(1);
    slider->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, otherwise filling in the current step would count as a
    // choice by the user.
    slider->setValue(textSizeId(shown));
    slider->setEnabled(!_applying);
    slider->setFixedHeight(26);
    slider->setStyleSheet(
            QStringLiteral("QSlider::groove:horizontal { height: 3px; background: %1; }"
                           "QSlider::sub-page:horizontal { background: %2; }"
                           "QSlider::handle:horizontal { width: 22px; margin: -10px 0; border-radius: 11px;"
                           " background: %3; border: 2px solid %2; }")
                    .arg(css(kit::role(AppColorRole::surfaceBorder, kit::hintColor())),
                         css(kit::role(AppColorRole::textOrange500, kit::primaryColor())),
                         css(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))));
    // Steps passed during a drag are skipped by the handler below, so the final one is taken here.
    // If the knob ends where it began, selectTextSize() sees the same size and only rebuilds.
    connect(slider, &QSlider::sliderReleased, this, [self, slider] {
        if (self) self->selectTextSize(TextSizeSetting(slider->value()));
    });
    // A click on the track (the knob jumps to the step under the pointer) or a key applies the
    // step at once; a drag applies it when released.
    connect(slider, &QSlider::valueChanged, this, [self, slider](int value) {
        if (self && !slider->isSliderDown()) self->selectTextSize(TextSizeSetting(value));
    });
    // Laid over the gap between the samples and their labels, across the whole row.
    auto *firstSample = sizes->findChild<QLabel *>(QStringLiteral("appearance-text-size-sample"));
    auto place = [sizes, slider, firstSample] {
        if (!firstSample) return;
        const QPoint under = firstSample->mapTo(sizes, QPoint(0, firstSample->height()));
        // The slider is in no layout, so its place is computed: 16 px from each side like the
        // column's margins, and centred in the gap. With a gap of 34 and a height of 26 it starts
        // 4 px below the samples.
        slider->setGeometry(16, under.y() + (kSliderGap - slider->height()) / 2, sizes->width() - 32,
                            slider->height());
        // The option buttons fill the same area; the slider must be above them to be seen and to
        // get the mouse.
        slider->raise();
    };
    auto *follower = new SizeFollower(sizes, place);
    Q_UNUSED(follower);
    body->addWidget(sizes);
    body->addStretch(1);

    QLayout *l = layout();
    QWidget *old = _content;
    delete l->replaceWidget(old, fresh); // the old item is ours to free
    old->hide();
    // Deletion waits for the event loop because the control whose signal led here may belong to
    // this tree and is still on the call stack.
    old->deleteLater();
    _content = fresh;
}

// Stores another theme without waiting for it. Nothing is redrawn here: the page follows through
// the manager's listener. On failure the user gets a message if the screen still exists.
void AppearanceSettingsScreen::selectTheme(ThemeModeSetting setting) {
    ThemeManager &manager = ThemeManager::instance();
    const ThemeModeSetting old = manager.setting();
    if (old == setting) return;
    logger().debug(QStringLiteral("[AppearanceSettings] theme ") + themeModeName(old) + QStringLiteral(" -> ") +
                   themeModeName(setting));
    QPointer<AppearanceSettingsScreen> self(this);
    // The lambda captures nothing on purpose: it is gone when this method returns, while the
    // coroutine may still be suspended. Parameters are copied into the coroutine's own frame and
    // live as long as it does.
    auto apply = [](QPointer<AppearanceSettingsScreen> self, ThemeModeSetting setting) -> QCoro::Task<> {
        try {
            auto store = ThemeManager::instance().updateThemeMode(setting);
            co_await std::move(store);
            logger().debug(QStringLiteral("[AppearanceSettings] theme applied: ") + themeModeName(setting));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("[AppearanceSettings] theme save failed: ") + themeModeName(setting),
                           QString::fromUtf8(e.what()));
            if (self) kit::CustomOverlaySnackbar::showError(self, kit::loc(QStringLiteral("qa_unknown_error")));
        }
    };
    async::detach(apply(self, setting), QStringLiteral("Theme change"));
}

// Runs one change at a time: show the new size as pending, lock the controls, store, then unlock
// with the result. Going from step 1 to step 2, the slider stands at 2 during the store and
// returns to 1 if it fails, because _selected still holds the old size.
void AppearanceSettingsScreen::selectTextSize(TextSizeSetting size) {
    if (_applying) return;
    // Choosing the current size stores nothing, but the click may have unchecked its option, so
    // the page is built again to show it properly.
    if (_selected && size == *_selected) {
        _pending.reset();
        rebuild();
        return;
    }
    logger().debug(QStringLiteral("[TextSize] selection %1 -> %2")
                           .arg(textSizeId(_selected.value_or(size)))
                           .arg(textSizeId(size)));
    // Both values must be set before rebuild(), which reads them to show the new size and to
    // disable the controls.
    _pending = size;
    _applying = true;
    rebuild();
    QPointer<AppearanceSettingsScreen> self(this);
    auto apply = [](QPointer<AppearanceSettingsScreen> self, TextSizeSetting size) -> QCoro::Task<> {
        bool ok = false;
        try {
            auto store = ThemeManager::instance().updateTextSize(size);
            co_await std::move(store);
            ok = true;
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("[TextSize] selection failed: ") + QString::fromLatin1(typeid(e).name()));
            if (self) kit::CustomOverlaySnackbar::showError(self, kit::loc(QStringLiteral("qa_unknown_error")));
        }
        // The screen may have been closed during the store; the size is then stored or logged as
        // failed, and there is no page left to update.
        if (!self) co_return;
        if (ok) self->_selected = size;
        self->_pending.reset();
        // Cleared on success and failure alike, and before the rebuild, which would otherwise
        // create the controls disabled again.
        self->_applying = false;
        self->rebuild();
    };
    async::detach(apply(self, size), QStringLiteral("Text size change"));
}

} // namespace vel::settings
