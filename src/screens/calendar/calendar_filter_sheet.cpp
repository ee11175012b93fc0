/*
 * Lets the user narrow the calendar by colours, shared projects and project members, and writes
 * the choice to the calendar cubit. showColorFilterDialog loads the colours and opens the sheet,
 * which holds its choice as lists of filterKey texts and draws itself from them in rebuild. A
 * section header opens a CalendarSelector that edits its own copy of the keys and hands it back
 * through done; the sheet takes it over and rebuilds. The calendar is not changed before apply
 * runs. Coroutines keep _alive or a QPointer across their waits, because a widget may be gone when
 * they resume.
 */
#include "screens/calendar/calendar_filter_sheet.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service.h"
#include "domain/bloc/calendar/calendar_cubit.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace vel::calendar {

// Selections are compared through these keys, so letter case does not matter, nor do spaces around
// an email. Keys from elsewhere must be brought into the same form first, as the selector's
// constructor does.
QString filterKey(const MarkerElement &m) { return m.uid.toLower(); }
QString filterKey(const ProjectElement &p) { return p.uid.toLower(); }
QString filterKey(const Persons &p) { return p.email.trimmed().toLower(); }

namespace calendar_filter_impl {

QString tr_(const char *key) { return kit::loc(QLatin1String(key)); }

// A selector row or chip: optional fill, icon, one-line label, and a check (rows) or a close
// icon (chips) at the end.
class FilterItem : public QAbstractButton {
public:
    FilterItem(const QString &text, const QString &icon, QWidget *parent) : QAbstractButton(parent), _icon(icon) {
        setText(text);
        setAccessibleName(text);
        setCursor(Qt::PointingHandCursor);
    }
    // An invalid colour means not set: no fill, no border, and the icon takes the ink. Setting a
    // field does not repaint, so they are filled in right after construction and a change goes
    // through a rebuild.
    QColor fill, ink, iconColor, border;
    bool chip = false;
    bool mark = false;
    double radius = 19;
    // Tree level of a project row, 8 px a level; the painting stops indenting at level 5, or 40
    // px.
    int depth = 0;
    QSize sizeHint() const override {
        // The 70 px leave room for both icons and the gaps around the label. Above 240 px the chip
        // stops growing and its text is elided.
        const QFontMetrics fm(kit::kitFont(chip ? 13 : 15, 500));
        return chip ? QSize(std::min(240, fm.horizontalAdvance(text()) + 70), 30) : QSize(300, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(border.isValid() ? QPen(border, 0.75) : Qt::NoPen);
        p.setBrush(fill.isValid() ? fill : Qt::transparent);
        // Capping the radius at half the height turns a chip 30 px high into a pill: its painted
        // height is 28, so 14 is used in place of 19.
        p.drawRoundedRect(r, std::min(radius, r.height() / 2), std::min(radius, r.height() / 2));
        const double left =
                r.left() + (chip || fill.isValid() || !_icon.isEmpty() ? 12 : 0) + 8 * std::clamp(depth, 0, 5);
        // Without an icon the size is -8, which cancels the 8 px gap added below, so the label
        // starts exactly at left.
        const double s = _icon.isEmpty() ? -8 : chip ? 14 : 18;
        if (!_icon.isEmpty())
            kit::paintIcon(p, QRectF(left, r.center().y() - s / 2, s, s), _icon, QSize(int(s), int(s)),
                           iconColor.isValid() ? iconColor : ink);
        const double end = chip || mark ? 28 : 10;
        p.setPen(ink);
        const QFont f = kit::kitFont(chip ? 13 : 15, 500);
        p.setFont(f);
        // A section's title ends before what stands at its right ("Not selected", the chevron).
        double right = r.right() - end;
        // Empty labels don't count: a section with chips has a hint label without text, and the
        // title may run over its place up to the chevron.
        for (const QLabel *l : findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            if (l->isVisible() && (!l->text().isEmpty() || !l->pixmap().isNull()))
                right = std::min(right, double(l->x() - 8));
        const QRectF label(left + s + 8, r.top(), right - (left + s + 8), r.height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(text(), Qt::ElideRight, std::max(0.0, label.width())));
        if (chip)
            kit::paintIcon(p, QRectF(r.right() - 22, r.center().y() - 7, 14, 14),
                           QStringLiteral("assets/icons/close.svg"), QSize(14, 14), ink);
        else if (mark)
            kit::paintIcon(p, QRectF(r.right() - 26, r.center().y() - 9, 18, 18),
                           QStringLiteral("assets/icons/check.svg"), QSize(18, 18),
                           kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()));
    }

private:
    QString _icon;
};

// Chips that wrap onto new lines, 6 px apart both ways.
class ChipWrap : public QWidget {
public:
    using QWidget::QWidget;
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing share one routine, so the height promised to the layout matches the
    // lines that resizeEvent lays out.
    int heightForWidth(int w) const override { return place(w, false); }
    QSize sizeHint() const override { return QSize(300, heightForWidth(300)); }

protected:
    void resizeEvent(QResizeEvent *) override { place(width(), true); }

private:
    // At width 300, chips of 120, 100 and 90 px and 30 px high break after the second: 120 + 6 +
    // 100 + 6 + 90 is 322. The third starts at y 36 and the result is 66. With apply false nothing
    // is moved.
    int place(int w, bool apply) const {
        int x = 0, y = 0, line = 0;
        for (QObject *o : children()) {
            auto *c = qobject_cast<QWidget *>(o);
            if (!c) continue;
            // A chip wider than the row is cut to the row's width, so it fits on a line of its
            // own.
            const QSize s = c->sizeHint().boundedTo(QSize(w, 1000));
            // The x > 0 test keeps a full-width chip from leaving an empty line above itself.
            if (x > 0 && x + s.width() > w) {
                x = 0;
                y += line + 6;
                line = 0;
            }
            if (apply) c->setGeometry(x, y, s.width(), s.height());
            x += s.width() + 6;
            line = std::max(line, s.height());
        }
        return y + line;
    }
};

QLabel *filterLabel(const QString &text, double px, int weight, QColor color, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(px, weight));
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name(QColor::HexArgb)));
    return l;
}

// The button is handed out through the reference so that the caller can connect and disable it;
// the row stays its parent and deletes it.
QWidget *filterHeading(const QString &title, QAbstractButton *&reset, QWidget *parent) {
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(16, 16, 16, 8);
    h->addWidget(filterLabel(title, 20, 600, kit::textColor(), row), 1);
    auto *b = new QToolButton(row);
    b->setText(tr_("cal_filter_reset"));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(kit::kitFont(15, 500));
    b->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; } QToolButton:disabled { color: %2; }")
                             .arg(kit::hintColor().name(QColor::HexArgb),
                                  kit::withOpacity(kit::hintColor(), 0.4).name(QColor::HexArgb)));
    b->setObjectName(QStringLiteral("CalendarFilterReset"));
    h->addWidget(b);
    reset = b;
    return row;
}

QAbstractButton *filterWideButton(const QString &text, QWidget *parent) {
    // The action runs through clicked(); the kit button is enabled only with one.
    return new kit::BaseAppButton(
            text,
            {.onPressed = [] {},
             .background = kit::role(AppColorRole::backgroundPrimaryOrange500, kit::primaryColor()),
             .foreground = kit::role(AppColorRole::onAccent, Qt::white),
             .height = 44,
             .radius = 6},
            parent);
}

QWidget *filterCard(QWidget *parent) {
    auto *w = new QWidget(parent);
    w->setObjectName(QStringLiteral("CalendarFilterGroup"));
    w->setAttribute(Qt::WA_StyledBackground);
    // The id selector holds the background to the card. A rule without a selector would also reach
    // the labels and rows inside it.
    w->setStyleSheet(QStringLiteral("#CalendarFilterGroup { background: %1; border-radius: 16px; }")
                             .arg(kit::role(AppColorRole::elevatedSurfaceBackground, kit::surfaceColor())
                                          .name(QColor::HexArgb)));
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(16, 4, 16, 8);
    v->setSpacing(4);
    return w;
}

QColor hexOr(const QString &text, const QColor &fallback) {
    return text.trimmed().isEmpty() ? fallback : HexColor::fromHexOr(text, fallback);
}

QColor projectTint(const ProjectElement &p) {
    const QColor accent = kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor());
    return p.color.isEmpty() ? accent : HexColor::fromHexOr(p.color, accent);
}

// The sheets paint their surface themselves (see paintEvent): a palette fill is replaced by the
// window colour under the application's style sheet, and a dialog host may turn it off.
void paintSurface(QWidget *w) { w->setAutoFillBackground(false); }

// A scroll area that shows the sheet's surface through it.
void seeThrough(QScrollArea *scroll) {
    // Must run after setWidget: that call turns the background fill of the inner widget on, and
    // before it there is no widget here to turn it off for.
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    if (scroll->widget()) scroll->widget()->setAutoFillBackground(false);
}

void fillSurface(QWidget *w, QPaintEvent *e) {
    QPainter p(w);
    p.fillRect(e->rect(), kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
}

// Picks dark or white text by the relative luminance of the background. 0.179 is about where black
// and white text have equal contrast: pure green (0.7152) gets dark ink, pure blue (0.0722) white.
QColor chipInk(const QColor &background) {
    auto lin = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const double l =
            0.2126 * lin(background.redF()) + 0.7152 * lin(background.greenF()) + 0.0722 * lin(background.blueF());
    return l > 0.179 ? QColor(0x0A, 0x0A, 0x0C) : QColor(Qt::white);
}

} // namespace calendar_filter_impl
using namespace calendar_filter_impl;

// ---- selectors ----------------------------------------------------------------------------

CalendarSelector::CalendarSelector(Kind kind, Items items, const QStringList &selected, QWidget *parent)
    : QWidget(parent), _kind(kind), _items(std::move(items)) {
    setObjectName(QStringLiteral("CalendarSelector"));
    paintSurface(this);
    // Brings the given keys into the form of filterKey and drops duplicates; a key in another form
    // would match no row and could not be unticked.
    for (const QString &k : selected) {
        const QString key = kind == Kind::employees ? k.trimmed().toLower() : k.toLower();
        if (!_selected.contains(key)) _selected << key;
    }
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    // Both arrays are indexed by the kind's number, so their order has to follow the enum, and a
    // new kind needs a text in each.
    static const char *const titles[] = {"cal_select_colors", "cal_select_projects", "cal_select_employees"};
    static const char *const hints[] = {"cal_search_color", "cal_search_project", "cal_search_employee"};
    column->addWidget(filterHeading(tr_(titles[int(kind)]), _reset, this));
    connect(_reset, &QAbstractButton::clicked, this, &CalendarSelector::reset);
    auto *field = new kit::BaseSearchInput({.hintText = tr_(hints[int(kind)])}, this);
    field->setObjectName(QStringLiteral("CalendarSelectorSearch"));
    field->setFixedHeight(44);
    field->setContentsMargins(16, 0, 16, 0);
    connect(field, &kit::BaseTextField::textChanged, this, &CalendarSelector::search);
    column->addWidget(field);
    if (kind == Kind::employees && !_items.captionProjects.isEmpty()) {
        QStringList names;
        for (const auto &p : _items.captionProjects) names << p.name;
        auto *caption = filterLabel(tr_("cal_from_projects") + names.join(QStringLiteral(", ")), 13, 400,
                                    kit::hintColor(), this);
        caption->setObjectName(QStringLiteral("CalendarSelectorCaption"));
        caption->setContentsMargins(16, 0, 16, 0);
        column->addWidget(caption);
    }
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *listBox = new QWidget(scroll);
    _list = new QVBoxLayout(listBox);
    _list->setContentsMargins(16, 0, 16, 0);
    _list->setSpacing(2);
    scroll->setWidget(listBox);
    seeThrough(scroll);
    column->addWidget(scroll, 1);
    _done = filterWideButton(tr_("cal_done"), this);
    _done->setObjectName(QStringLiteral("CalendarSelectorDone"));
    // Hands the keys out and leaves closing to the host, which connects to done.
    connect(_done, &QAbstractButton::clicked, this, [this] { Q_EMIT done(_selected); });
    auto *doneRow = new QHBoxLayout;
    doneRow->setContentsMargins(16, 0, 16, 0);
    doneRow->addWidget(_done);
    column->addLayout(doneRow);
    // Asks for 520 (sizeHint); on a low window the list scrolls inside, the heading and Done stay.
    // It fits the dialog of the narrowest window (half of 800, less the frame's padding).
    setMinimumSize(kNarrowestWidth, 360);
    // Needs _list, so it comes after the scroll area is set up.
    rebuild();
}

void CalendarSelector::paintEvent(QPaintEvent *e) { fillSurface(this, e); }

// A newly ticked key goes to the end. The order of clicks has no effect on the sheet, which walks
// its own lists and merely asks whether a key is contained.
void CalendarSelector::toggle(const QString &key) {
    if (_selected.contains(key)) _selected.removeAll(key);
    else _selected << key;
    rebuild();
}

// Clears the selector's own copy; the sheet learns of it when Done is pressed. The search text
// stays.
void CalendarSelector::reset() {
    _selected.clear();
    rebuild();
}

void CalendarSelector::search(const QString &text) {
    _search = text.trimmed().toLower();
    rebuild();
}

// Lists the projects depth first, children below their parent. With A, B under A, C under B, and D
// whose parent is not in the list, the rows are A 0, B 1, C 2, D 0.
QList<std::pair<int, ProjectElement>> CalendarSelector::projectRows(const QList<ProjectElement> &projects) {
    QSet<QString> keys, visited;
    for (const auto &p : projects) keys.insert(filterKey(p));
    auto parentKey = [](const ProjectElement &p) { return p.parentUid ? p.parentUid->toLower() : QString(); };
    QList<std::pair<int, ProjectElement>> out;
    std::function<void(const ProjectElement &, int)> visit = [&](const ProjectElement &p, int depth) {
        // Ends the recursion when parents form a loop, and lets the final pass over the projects
        // add just those not reached yet.
        if (visited.contains(filterKey(p))) return;
        visited.insert(filterKey(p));
        out.push_back({depth, p});
        // Each visited project scans the whole list for children, so the work grows with the
        // square of the number of projects.
        for (const auto &child : projects)
            if (parentKey(child) == filterKey(p)) visit(child, depth + 1);
    };
    for (const auto &p : projects)
        if (!keys.contains(parentKey(p))) visit(p, 0);
    // Projects caught in a parent loop are reached by no root: each is listed once still.
    for (const auto &p : projects) visit(p, 0);
    return out;
}

// The key property tells item rows from the group headings, which have none; the stretch at the
// end has no widget.
QStringList CalendarSelector::shownKeys() const {
    QStringList out;
    for (int i = 0; i < _list->count(); ++i)
        if (auto *w = _list->itemAt(i)->widget(); w && w->property("key").isValid())
            out << w->property("key").toString();
    return out;
}

// With both groups open a favourite project has two rows. The first is returned, the one in the
// favourites group.
QAbstractButton *CalendarSelector::rowOf(const QString &key) const {
    for (int i = 0; i < _list->count(); ++i)
        if (auto *w = qobject_cast<QAbstractButton *>(_list->itemAt(i)->widget());
            w && w->property("key").toString() == key)
            return w;
    return nullptr;
}

void CalendarSelector::rebuild() {
    // takeAt gives the layout item to the caller, hence the delete. The widget goes through
    // deleteLater because rebuild often runs inside the clicked signal of one of these rows, which
    // must outlive its own handler.
    while (QLayoutItem *it = _list->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    QWidget *box = _list->parentWidget();
    auto addRow = [&](FilterItem *row, const QString &key, const char *prefix) {
        row->setObjectName(QLatin1String(prefix) + key);
        row->setProperty("key", key);
        row->mark = _selected.contains(key);
        // The check drawn comes from mark; the checked state exposes the same fact through the
        // button. A click flips it briefly, then toggle replaces the row.
        row->setCheckable(true);
        row->setChecked(row->mark);
        connect(row, &QAbstractButton::clicked, this, [this, key] { toggle(key); });
        _list->addWidget(row);
    };
    const QColor inset = kit::role(AppColorRole::insetSurfaceBackground, kit::withOpacity(kit::textColor(), 0.05));
    auto projectRow = [&](const ProjectElement &p, int depth) {
        auto *row = new FilterItem(p.name, QStringLiteral("assets/icons/mac_search_folder.svg"), box);
        row->depth = depth;
        row->radius = 8;
        row->ink = kit::textColor();
        row->iconColor = projectTint(p);
        if (_selected.contains(filterKey(p))) row->fill = inset;
        row->setFixedHeight(48);
        addRow(row, filterKey(p), "calendar-project-");
    };
    auto group = [&](const QString &title, bool open, bool &flag) {
        auto *g = new FilterItem(title,
                                 open ? QStringLiteral("assets/icons/chevron_down.svg")
                                      : QStringLiteral("assets/icons/chevron_right.svg"),
                                 box);
        g->ink = kit::hintColor();
        g->setFixedHeight(48);
        g->setObjectName(QStringLiteral("CalendarProjectGroup"));
        // flag is bound to a member of the selector, which is also the context of the connection,
        // so the reference is valid whenever the handler runs. A local variable passed here would
        // dangle.
        connect(g, &QAbstractButton::clicked, this, [this, &flag] {
            flag = !flag;
            rebuild();
        });
        _list->addWidget(g);
    };
    switch (_kind) {
    case Kind::colors:
        for (const auto &m : _items.colors) {
            if (!m.name.toLower().contains(_search)) continue;
            auto *row = new FilterItem(m.name, QStringLiteral("assets/icons/drop.svg"), box);
            row->fill =
                    hexOr(m.backgroundColor,
                          kit::role(AppColorRole::insetSurfaceBackground, kit::withOpacity(kit::textColor(), 0.06)));
            row->ink = hexOr(m.foregroundColor, kit::textColor());
            row->setFixedHeight(40);
            addRow(row, filterKey(m), "calendar-color-");
        }
        break;
    case Kind::projects:
        // A search ignores groups and tree: matches come as one flat list, so a project in a
        // collapsed group is found and shown once.
        if (!_search.isEmpty()) {
            for (const auto &p : _items.projects)
                if (p.name.toLower().contains(_search)) projectRow(p, 0);
            break;
        }
        if (std::any_of(_items.projects.begin(), _items.projects.end(), [](const auto &p) { return p.favorite; })) {
            group(tr_("cal_favorite_projects"), _favoritesOpen, _favoritesOpen);
            if (_favoritesOpen)
                for (const auto &p : _items.projects)
                    if (p.favorite) projectRow(p, 0);
        }
        // Favourites appear here as well, in their place in the tree.
        group(tr_("cal_general_projects"), _generalOpen, _generalOpen);
        if (_generalOpen)
            for (const auto &[depth, p] : projectRows(_items.projects)) projectRow(p, depth);
        break;
    case Kind::employees:
        for (const auto &e : _items.employees) {
            if (!e.name.toLower().contains(_search) && !e.email.toLower().contains(_search)) continue;
            auto *row =
                    new FilterItem(e.name.isEmpty() ? e.email : e.name, QStringLiteral("assets/icons/user.svg"), box);
            row->radius = 8;
            row->ink = kit::textColor();
            row->iconColor = kit::iconColor();
            if (_selected.contains(filterKey(e))) row->fill = inset;
            row->setFixedHeight(48);
            addRow(row, filterKey(e), "calendar-employee-");
        }
        break;
    }
    // Keeps a short list at the top. The next rebuild takes it out together with the rows.
    _list->addStretch(1);
}

// ---- the sheet ----------------------------------------------------------------------------

CalendarFilterSheet::CalendarFilterSheet(CalendarCubit &calendar, QList<MarkerElement> colors,
                                         const QList<MarkerElement> &selected, SettingsService *settings,
                                         QWidget *parent)
    : QWidget(parent), _calendar(calendar), _colors(std::move(colors)) {
    setObjectName(QStringLiteral("CalendarFilterSheet"));
    paintSurface(this);
    const CalendarState &st = _calendar.state();
    // The sheet starts from what is filtered now: colours from the caller, projects and members
    // from the calendar's state.
    for (const auto &m : selected) _markers << filterKey(m);
    for (const auto &p : st.selectedSharedProjects) _projects << filterKey(p);
    for (const auto &e : st.selectedProjectEmployees) _employees << filterKey(e);
    _showRepeats = st.showAllRepeatedTasks;
    // A stored 0 means completed tasks are shown. Without settings the switch starts off.
    _showCompleted = settings && settings->getCanShow() == std::optional<qint64>(0);
    // Kept so that apply can tell whether the switch was changed and skip the write otherwise.
    _initialShowCompleted = _showCompleted;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(8);
    column->addWidget(filterHeading(tr_("cal_filter"), _resetButton, this));
    // Unlike Reset in a selector, this one applies at once and closes the sheet when the writes
    // succeed.
    connect(_resetButton, &QAbstractButton::clicked, this,
            [this] { async::detach(apply(true), QStringLiteral("Calendar filter reset")); });
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff); // the groups take the sheet's width
    auto *body = new QWidget(scroll);
    _groups = new QVBoxLayout(body);
    _groups->setContentsMargins(16, 0, 16, 0);
    _groups->setSpacing(12);
    scroll->setWidget(body);
    seeThrough(scroll);
    column->addWidget(scroll, 1);
    _save = filterWideButton(tr_("cal_save"), this);
    _save->setObjectName(QStringLiteral("CalendarFilterSave"));
    connect(_save, &QAbstractButton::clicked, this,
            [this] { async::detach(apply(false), QStringLiteral("Calendar filter save")); });
    auto *saveRow = new QHBoxLayout;
    saveRow->setContentsMargins(16, 0, 16, 0);
    saveRow->addWidget(_save);
    column->addLayout(saveRow);
    // Created once, without a parent, and kept for the life of the sheet. rebuild puts them into
    // the current cards, so they must exist before its first call.
    _completedSwitch = new kit::BaseSwitch(_showCompleted, [this](bool on) { _showCompleted = on; });
    _repeatsSwitch = new kit::BaseSwitch(_showRepeats, [this](bool on) { _showRepeats = on; });
    _completedSwitch->setObjectName(QStringLiteral("CalendarFilterShowCompleted"));
    _repeatsSwitch->setObjectName(QStringLiteral("CalendarFilterShowRepeats"));
    // Asks for 560 (sizeHint); on a low window the groups scroll inside, the heading and Save stay.
    // It fits the dialog of the narrowest window (half of 800, less the frame's padding).
    setMinimumSize(kNarrowestWidth, 360);
    rebuild();
}

// Coroutines of the sheet hold a copy of this shared flag and read it after a wait, before they
// touch a member.
CalendarFilterSheet::~CalendarFilterSheet() { *_alive = false; }

void CalendarFilterSheet::paintEvent(QPaintEvent *e) { fillSurface(this, e); }

// Sets the field directly, so the result does not depend on the switch reporting a change made
// from code.
void CalendarFilterSheet::setShowCompleted(bool on) {
    _showCompleted = on;
    _completedSwitch->setValue(on);
}
void CalendarFilterSheet::setShowRepeats(bool on) {
    _showRepeats = on;
    _repeatsSwitch->setValue(on);
}

// Walks the calendar's current list, so a chosen key whose project is gone is ignored, and the
// result follows the calendar's order.
QList<ProjectElement> CalendarFilterSheet::projects() const {
    QList<ProjectElement> out;
    for (const auto &p : _calendar.state().sharedProjects)
        if (_projects.contains(filterKey(p))) out << p;
    return out;
}

QList<Persons> CalendarFilterSheet::employees() const { return CalendarCubit::employeesForProjects(projects()); }

// Has to run after _projects changed and before rebuild. A member also offered by another chosen
// project stays.
void CalendarFilterSheet::pruneEmployees() {
    QSet<QString> offered;
    for (const auto &e : employees()) offered.insert(filterKey(e));
    _employees.removeIf([&](const QString &k) { return !offered.contains(k); });
}

QWidget *CalendarFilterSheet::chip(const QString &id) const {
    return findChild<QWidget *>(QStringLiteral("calendar-remove-") + id);
}

// Index 0 is the colours, 1 the projects and 2 the members; the last exists while a project is
// chosen. An index outside the list gives null.
QAbstractButton *CalendarFilterSheet::sectionHeader(int index) const { return _headers.value(index); }

void CalendarFilterSheet::removeChip(const QString &id) {
    // Splits at the first dash, since a key may hold dashes itself: "project-ab-12" gives the kind
    // "project" and the key "ab-12".
    const qsizetype dash = id.indexOf(QLatin1Char('-'));
    const QString kind = id.left(dash), key = id.mid(dash + 1);
    if (kind == QLatin1String("color")) _markers.removeAll(key);
    if (kind == QLatin1String("project")) {
        _projects.removeAll(key);
        pruneEmployees();
    }
    if (kind == QLatin1String("employee")) _employees.removeAll(key);
    rebuild();
}

void CalendarFilterSheet::rebuild() {
    // The switches leave their cards before the cards are deleted; as children they would go with
    // them.
    _completedSwitch->setParent(nullptr);
    _repeatsSwitch->setParent(nullptr);
    while (QLayoutItem *it = _groups->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    // These point into the cards just given up, so they are dropped before new headers are added.
    _headers.clear();
    QWidget *body = _groups->parentWidget();
    auto toggle = [&](QWidget *group, const char *key, kit::BaseSwitch *sw) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        auto *l = filterLabel(tr_(key), 15, 500, kit::textColor(), group);
        l->setWordWrap(true); // a long label takes a second line beside its switch in a narrow dialog
        row->addWidget(l, 1);
        sw->setParent(group);
        row->addWidget(sw);
        auto *box = new QWidget(group);
        box->setMinimumHeight(48);
        box->setLayout(row);
        group->layout()->addWidget(box);
    };
    // Adds a header and, when something is chosen, a wrap with the chips below it. open is taken
    // by value because the click comes long after this call has returned.
    auto section = [&](QWidget *group, const char *title, std::function<void()> open, QList<FilterItem *> chips) {
        auto *header = new FilterItem(tr_(title), QString(), group);
        header->ink = kit::textColor();
        header->setObjectName(QStringLiteral("CalendarFilterSection"));
        header->setFixedHeight(44);
        auto *hint =
                filterLabel(chips.isEmpty() ? tr_("cal_not_selected") : QString(), 14, 400, kit::hintColor(), header);
        auto *chev = new QLabel(header);
        chev->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/chevron_right.svg"), QSize(18, 18),
                                        kit::hintColor(), 2.0));
        auto *h = new QHBoxLayout(header);
        h->setContentsMargins(0, 0, 0, 0);
        h->addStretch(1);
        h->addWidget(hint);
        h->addWidget(chev);
        header->setText(tr_(title));
        connect(header, &QAbstractButton::clicked, this, [open] { open(); });
        group->layout()->addWidget(header);
        _headers << header;
        if (chips.isEmpty()) return;
        auto *wrap = new ChipWrap(group);
        // Chips are created under the scroll body before there is a wrap. They must become its
        // children, for ChipWrap lays out what it finds among them.
        for (FilterItem *c : chips) c->setParent(wrap);
        group->layout()->addWidget(wrap);
    };
    auto makeChip = [&](const QString &text, const QString &id, const QString &icon) {
        auto *c = new FilterItem(text, icon, body);
        c->chip = true;
        c->setObjectName(QStringLiteral("calendar-remove-") + id);
        c->border = kit::role(AppColorRole::chipBorder, kit::withOpacity(kit::textColor(), 0.15));
        c->fill = kit::role(AppColorRole::elevatedSurfaceBackground, kit::surfaceColor());
        c->ink = kit::textColor();
        connect(c, &QAbstractButton::clicked, this, [this, id] { removeChip(id); });
        return c;
    };

    QWidget *one = filterCard(body);
    toggle(one, "cal_show_completed", _completedSwitch);
    _groups->addWidget(one);

    QWidget *two = filterCard(body);
    toggle(two, "cal_show_repeats", _repeatsSwitch);
    QList<FilterItem *> colorChips;
    for (const auto &m : _colors) {
        if (!_markers.contains(filterKey(m))) continue;
        FilterItem *c =
                makeChip(m.name, QStringLiteral("color-") + filterKey(m), QStringLiteral("assets/icons/drop.svg"));
        // A chip with a colour of its own takes its ink from the resulting fill, so the name stays
        // readable on it. A text that can't be parsed keeps the default fill.
        if (!m.backgroundColor.isEmpty()) {
            c->fill = HexColor::fromHexOr(m.backgroundColor, c->fill);
            c->ink = chipInk(c->fill);
        }
        colorChips << c;
    }
    section(
            two, "cal_colors", [this] { async::detach(selectColors(), QStringLiteral("Calendar colours")); },
            colorChips);
    _groups->addWidget(two);

    QWidget *three = filterCard(body);
    QList<FilterItem *> projectChips, employeeChips;
    const QList<ProjectElement> chosen = projects();
    for (const auto &p : chosen) {
        FilterItem *c = makeChip(p.name, QStringLiteral("project-") + filterKey(p),
                                 QStringLiteral("assets/icons/mac_search_folder.svg"));
        c->fill = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
        c->iconColor = projectTint(p);
        projectChips << c;
    }
    for (const auto &e : employees())
        if (_employees.contains(filterKey(e)))
            employeeChips << makeChip(e.name.isEmpty() ? e.email : e.name, QStringLiteral("employee-") + filterKey(e),
                                      QStringLiteral("assets/icons/user.svg"));
    section(
            three, "cal_general_projects",
            [this] { async::detach(selectProjects(), QStringLiteral("Calendar projects")); }, projectChips);
    // Members are offered from the chosen projects, so without one there is nothing to pick and
    // the section is left out.
    if (!chosen.isEmpty())
        section(
                three, "cal_project_members",
                [this] { async::detach(selectEmployees(), QStringLiteral("Calendar members")); }, employeeChips);
    _groups->addWidget(three);
    _groups->addStretch(1);
    // While a save runs both buttons are disabled and the sheet ignores the mouse, so the choice
    // can't change under the writes. The rebuild after a failure lifts this.
    _save->setEnabled(!_saving);
    _resetButton->setEnabled(!_saving);
    setAttribute(Qt::WA_TransparentForMouseEvents, _saving);
}

QCoro::Task<std::optional<QStringList>> CalendarFilterSheet::openSelector(CalendarSelector *selector) {
    // When set, _open replaces the modal: it gets the selector and its answer is returned as it
    // is.
    if (_open) {
        auto job = _open(selector);
        co_return co_await std::move(job);
    }
    // The selector arrives without a parent and is adopted by the dialog inside the builder. The
    // guarded pointer goes null if it is deleted.
    QPointer<CalendarSelector> owned(selector);
    kit::PropertyPickerOptions options;
    options.shrinkWrap = true;
    Completer<QVariant> closed = kit::showPropertyPickerModal(
            this,
            [owned](QWidget *parent) -> QWidget * {
                owned->setParent(parent);
                // The selector is sender and context at once, so the connection ends with it and
                // the plain pointer in the handler can't outlive it.
                QObject::connect(owned.data(), &CalendarSelector::done, owned.data(),
                                 [w = owned.data()](QStringList k) { kit::closeRoute(w, QVariant(k)); });
                return owned.data();
            },
            options);
    const QVariant v = co_await closed;
    // nullopt means no answer, and the callers keep their choice. An empty list is an answer: Done
    // with nothing ticked, which clears the choice.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toStringList();
}

QCoro::Task<> CalendarFilterSheet::selectColors() {
    auto alive = _alive;
    auto *s = new CalendarSelector(CalendarSelector::Kind::colors, {.colors = _colors}, _markers);
    auto job = openSelector(s);
    const std::optional<QStringList> keys = co_await std::move(job);
    // The flag is tested first, since after the wait the sheet, and with it every member, may be
    // gone.
    if (!*alive || !keys) co_return;
    _markers = *keys;
    rebuild();
}

QCoro::Task<> CalendarFilterSheet::selectProjects() {
    auto alive = _alive;
    auto *s = new CalendarSelector(CalendarSelector::Kind::projects, {.projects = _calendar.state().sharedProjects},
                                   _projects);
    auto job = openSelector(s);
    const std::optional<QStringList> keys = co_await std::move(job);
    if (!*alive || !keys) co_return;
    _projects = *keys;
    // Another set of projects may no longer offer some chosen members; they go before rebuild
    // makes the chips.
    pruneEmployees();
    rebuild();
}

QCoro::Task<> CalendarFilterSheet::selectEmployees() {
    auto alive = _alive;
    auto *s = new CalendarSelector(CalendarSelector::Kind::employees,
                                   {.employees = employees(), .captionProjects = projects()}, _employees);
    auto job = openSelector(s);
    const std::optional<QStringList> keys = co_await std::move(job);
    if (!*alive || !keys) co_return;
    _employees = *keys;
    pruneEmployees();
    rebuild();
}

// Locks the sheet, copies the choice into locals, then writes projects and members, repeats,
// colours and completed tasks in this order. With reset the lists are empty and repeats are off,
// while the setting for completed tasks is left as it is.
QCoro::Task<> CalendarFilterSheet::apply(bool reset) {
    // A second click while the writes run ends here.
    if (_saving) co_return;
    _saving = true;
    rebuild();
    auto alive = _alive;
    // Everything the writes need is collected before the first wait, so they can go on without the
    // sheet.
    QStringList uids, logins;
    if (!reset) {
        for (const auto &p : projects()) uids << p.uid;
        for (const auto &e : employees())
            if (_employees.contains(filterKey(e))) logins << e.email;
    }
    const bool repeats = reset ? false : _showRepeats;
    QStringList colors;
    if (!reset)
        for (const auto &m : _colors)
            if (_markers.contains(filterKey(m))) colors << filterKey(m);
    // Written when the user moved the switch to another value than the sheet opened with;
    // switching there and back counts as no change.
    const bool writeCompleted = !reset && _showCompleted != _initialShowCompleted;
    const bool completed = _showCompleted;
    // The choice is applied to the end once saving began, also when the sheet closes meanwhile;
    // it stops when the calendar's holder goes (its page closed) while a write runs.
    QPointer<CalendarCubit> calendar(&_calendar);
    auto save = calendar->applySharedProjectFilter(logins, uids);
    const bool ok = co_await std::move(save);
    // The project filter comes first and is the one step whose failure is checked. When it fails,
    // nothing after it is written.
    if (!ok) {
        if (!*alive) co_return;
        // The sheet stays open with its choice; a second Save tries again.
        _saving = false;
        rebuild();
        kit::CustomSnackBar::showSnackBar(this, tr_("cal_filter_failed"), kit::SnackBarOptions{.closeScreen = false});
        co_return;
    }
    // The pointer is tested again after each wait, since the cubit may have gone in between; the
    // remaining writes are then skipped.
    if (calendar) {
        auto repeatsJob = calendar->applyShowAllRepeatedTasks(repeats);
        co_await std::move(repeatsJob);
    }
    // Started without waiting for it, so the sheet may close before the colours are applied.
    if (calendar) async::detach(calendar->selectMarker(colors), QStringLiteral("Calendar colours"));
    if (calendar && writeCompleted) {
        auto completedJob = calendar->applyShowCompleted(completed);
        co_await std::move(completedJob);
    }
    if (!*alive) co_return;
    // A host that set onClosed does the closing itself. _saving stays true after success, so the
    // sheet can't be used again in the meantime.
    if (onClosed) onClosed();
    else kit::closeRoute(this, QVariant(true));
}

// The calendar and the settings are used after the first wait and by the sheet, so the caller must
// keep both alive until the dialog is closed.
QCoro::Task<> showColorFilterDialog(QWidget *context, CalendarCubit &calendar, SettingsService *settings) {
    QPointer<QWidget> self(context);
    auto colorsJob = calendar.getAllColors();
    const QList<MarkerElement> colors = co_await std::move(colorsJob);
    // The widget that asked may have been closed while the colours were loading; no dialog opens
    // then.
    if (!self) co_return;
    // Read after the wait, so it reflects the selection at the moment the sheet opens.
    const QList<MarkerElement> selected = calendar.state().selectedMarkers;
    kit::PropertyPickerOptions options;
    options.shrinkWrap = true;
    Completer<QVariant> closed = kit::showPropertyPickerModal(
            context,
            [&calendar, colors, selected, settings](QWidget *parent) -> QWidget * {
                return new CalendarFilterSheet(calendar, colors, selected, settings, parent);
            },
            options);
    // Waits for the dialog to close and ignores its result, because the sheet has applied the
    // choice itself.
    co_await closed;
}

} // namespace vel::calendar
