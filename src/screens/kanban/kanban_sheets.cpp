/*
 * Builds the pop-up parts of a kanban board: the filter sheet, the statistics table and the
 * avatars of the people online with their menu. The filter sheet edits its own copies of the
 * chosen people and colours, redraws from them after each change, and hands the result to a
 * callback as it closes. The statistics view starts reading its rows while it is being built and
 * fills the table when they arrive. The online widget passes its list to a stack of avatars and
 * offers the same people in a menu. Work that waits for a dialog, a menu or the service holds a
 * weak pointer to the widget's _alive flag and gives up if the widget is gone by then.
 */
#include "screens/kanban/kanban_sheets.h"

#include "core/helpers/safe_path.h"
#include "core/utils/images/scaled_picture.h"
#include "core/utils/logger/logger.h"
#include "data/services/kanban_service/kanban_service.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "screens/boards/board_widgets.h"
#include "screens/boards/boards_services.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <cmath>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vel::kanban_ui {

using boards_ui::cssColor;
using boards_ui::textLabel;

namespace {

// An entry that stands for a rule, such as "not me", rather than for a member. It is recognised by
// its uid and sets no email, so code that compares or remembers emails has to treat it apart.
Persons pseudoPerson(const QString &uid, const QString &key) {
    Persons p;
    p.uid = uid;
    p.name = kit::loc(key);
    return p;
}

// A flat text button in one colour, with an 8 % tint of that colour on hover. The object name is
// also how the button can be found from outside.
QPushButton *sheetButton(const QString &text, QColor color, const QString &name, QWidget *parent, int px = 14) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(kit::kitFont(px, 600));
    b->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 6px 8px; "
                                    "text-align: left; } QPushButton:hover { background: %2; border-radius: 6px; }")
                             .arg(cssColor(color), cssColor(kit::withOpacity(color, 0.08))));
    return b;
}

// One square of the colour grid. An empty string means "no colour" and is a choice like the
// others. The check mark set here is just the starting state, since KanbanFilterSheet::refresh()
// replaces the squares after each click.
class ColorSquare : public QAbstractButton {
public:
    ColorSquare(QString color, bool marked, QWidget *parent) : QAbstractButton(parent), _color(std::move(color)) {
        setCheckable(true);
        setChecked(marked);
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel inset keeps the 1 px outline inside the widget: a 32 px square is
        // outlined from 0.5 to 31.5, so no side is cut off.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = _color.isEmpty() ? kit::pageColor() : QColor::fromString(_color);
        p.setPen(QPen(kit::withOpacity(kit::textColor(), 0.25), 1));
        p.setBrush(fill);
        p.drawRoundedRect(r, 6, 6);
        if (_color.isEmpty()) { // no colour: a checkered square
            p.setPen(Qt::NoPen);
            p.setBrush(kit::withOpacity(kit::textColor(), 0.12));
            // Four by four cells of 7 px from an offset of 2 cover 2 to 30 of the 32 px, which
            // leaves an even margin. The cells with an odd x + y are painted, 8 of the 16.
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    if ((x + y) % 2) p.drawRect(QRectF(2 + x * 7, 2 + y * 7, 7, 7));
        }
        if (isChecked()) {
            // The mark has to stand out from what lies under it, so a dark fill gets the light
            // role and a light fill the dark one. For "no colour" the page colour decides.
            const bool dark = fill.lightnessF() < 0.5;
            p.drawPixmap(QRect(4, 4, 24, 24),
                         kit::iconPixmap(QStringLiteral("assets/icons/check_simple.svg"), QSize(24, 24),
                                         dark ? kit::role(AppColorRole::detailWhite, Qt::white)
                                              : kit::role(AppColorRole::detailInk, Qt::black)));
        }
    }

private:
    QString _color;
};

} // namespace

// The list offered by the person picker: the rule entries first, then the signed-in user, then the
// other members in their given order. "No responsible" exists for the responsible filter alone. A
// login that matches no member adds nothing at the top.
QList<Persons> personFilterEntries(PersonFilterKind kind, const QList<Persons> &members, const QString &login,
                                   const std::optional<Persons> &current) {
    QList<Persons> out;
    if (kind == PersonFilterKind::responsible) {
        out << pseudoPerson(kNoUserUid, QStringLiteral("kb_no_responsible"));
        out << pseudoPerson(kNotMeUid, QStringLiteral("kb_responsible_not_me"));
    } else {
        out << pseudoPerson(kNotMeUid, QStringLiteral("kb_creator_not_me"));
    }
    // Two passes over the members move the signed-in user to the front without disturbing the
    // order of the rest: with login B, the members A, B, C come out as B, A, C.
    for (const Persons &m : members)
        if (m.email == login) out << m;
    for (const Persons &m : members)
        if (m.email != login) out << m;
    // Both uid and email must match. The flag is written for each entry, so a selected flag that
    // came in with a member is overwritten, and without a current choice nothing is marked.
    for (Persons &p : out) p.selected = current && p.uid == current->uid && p.email == current->email;
    return out;
}

// Turns the picker's answer into the new filter value, where nullopt means no filter. The first
// selected entry decides. A member whose email is already in pickedThisOpening gives nullopt, so
// choosing Ann and then Ann again takes the filter off. The rule entries are exempt from this and
// can be chosen repeatedly.
std::optional<Persons> resolvePersonChoice(const QList<Persons> &answer, const QStringList &pickedThisOpening) {
    for (const Persons &p : answer) {
        if (!p.selected) continue;
        const bool pseudo = p.uid == kNotMeUid || p.uid == kNoUserUid;
        if (!pseudo && pickedThisOpening.contains(p.email)) return std::nullopt;
        return p;
    }
    return std::nullopt;
}

// A part that is not set leaves no record, so a creator and two colours give two records, the
// second holding both colours. With nothing chosen the list is empty.
QList<BoardFilterRecord> filterRecords(const std::optional<Persons> &creator, const std::optional<Persons> &responsible,
                                       const QStringList &colors) {
    QList<BoardFilterRecord> out;
    if (creator) out << BoardFilterRecord{BoardFilterType::creator, *creator};
    if (responsible) out << BoardFilterRecord{BoardFilterType::responsible, *responsible};
    if (!colors.isEmpty()) out << BoardFilterRecord{BoardFilterType::color, colors};
    return out;
}

// The working copies are read from _in, not from the moved parameter, so _in has to be declared
// before them in the class: members are initialised in the order of declaration.
KanbanFilterSheet::KanbanFilterSheet(FilterSheetInput input, QWidget *parent)
    : QWidget(parent), _in(std::move(input)), _colors(_in.selectedColors), _creator(_in.creator),
      _responsible(_in.responsible) {
    setObjectName(QStringLiteral("KanbanFilterSheet"));
    setMinimumWidth(440);
    // The empty string at the front is the "no colour" square, so a board with two colours offers
    // three squares. A board without colours offers none, not even that one, and shows a text
    // instead.
    if (!_in.colors.isEmpty()) {
        _offered << QString();
        for (const QString &c : _in.colors) _offered << filterColorText(c);
    }
    // Chosen and offered colours go through the same conversion, because refresh() and
    // toggleColor() match them as plain text. A colour left in another spelling would appear
    // unchecked and could not be switched off.
    for (QString &c : _colors) c = filterColorText(c);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout();
    head->addWidget(textLabel(kit::loc(QStringLiteral("kb_filters")), 20, 600, kit::textColor(), this), 1);
    auto *reset = sheetButton(kit::loc(QStringLiteral("kb_reset_filters")), kit::primaryColor(),
                              QStringLiteral("FilterResetAll"), this);
    connect(reset, &QPushButton::clicked, this, &KanbanFilterSheet::resetAll);
    head->addWidget(reset);
    column->addLayout(head);
    auto *searchButton = sheetButton(kit::loc(QStringLiteral("srch_title")), kit::hintColor(),
                                     QStringLiteral("FilterSearchButton"), this);
    searchButton->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/gray_search_icon.svg"), QSize(20, 20))));
    // The added rule comes after the button's own one with the same selector, so its border
    // replaces the "border: none" from sheetButton() while the padding and colours stay.
    searchButton->setStyleSheet(searchButton->styleSheet() +
                                QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 8px; }")
                                        .arg(cssColor(kit::withOpacity(kit::textColor(), 0.15))));
    connect(searchButton, &QPushButton::clicked, this, [this] {
        // The callback is copied out first, so that nothing of the sheet is needed once its route
        // has been closed.
        auto search = _in.search;
        kit::closeRoute(this);
        if (search) search();
    });
    searchButton->setMinimumHeight(36);
    column->addWidget(searchButton);
    // A tap into the sheet's search hands over to the board's own search.
    auto option = [this, column](PersonFilterKind kind, const QString &key, QWidget *&chip, QLabel *&name) {
        // The lambda makes one option: the title that opens the picker, the chip with the current
        // choice, and a line below. The chip goes out through a reference parameter so that
        // refresh() can reach it later.
        auto *tile = sheetButton(kit::loc(key), kit::textColor(),
                                 kind == PersonFilterKind::responsible ? QStringLiteral("FilterResponsible")
                                                                       : QStringLiteral("FilterCreator"),
                                 this, 16);
        connect(tile, &QPushButton::clicked, this, [this, kind, tile] {
            auto go = pickPerson(kind, tile);
            async::detach(std::move(go), QStringLiteral("Filter person"));
        });
        column->addWidget(tile);
        chip = new QPushButton(this);
        auto *chipButton = static_cast<QPushButton *>(chip);
        chipButton->setObjectName(kind == PersonFilterKind::responsible ? QStringLiteral("ResponsibleChip")
                                                                        : QStringLiteral("CreatorChip"));
        chipButton->setCursor(Qt::PointingHandCursor);
        chipButton->setIcon(
                QIcon(kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16), kit::hintColor())));
        chipButton->setLayoutDirection(Qt::RightToLeft);
        chipButton->setStyleSheet(
                QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 10px; "
                               "background: %2; color: %3; }")
                        .arg(cssColor(kit::withOpacity(kit::textColor(), 0.2)),
                             cssColor(kit::withOpacity(kit::textColor(), 0.05)), cssColor(kit::textColor())));
        name = nullptr;
        connect(chipButton, &QPushButton::clicked, this, [this, kind] {
            // Clearing goes through the setter, whose refresh() also hides the chip.
            if (kind == PersonFilterKind::responsible) setResponsible(std::nullopt);
            else setCreator(std::nullopt);
        });
        // The chip draws its close icon after the name (right to left inside); it still starts at
        // the left edge.
        column->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignAbsolute);
        column->addWidget(boards_ui::thinLine(this));
    };
    option(PersonFilterKind::responsible, QStringLiteral("kb_responsible"), _responsibleChip, _responsibleName);
    option(PersonFilterKind::creator, QStringLiteral("kb_creator"), _creatorChip, _creatorName);
    // "Color" is no button, but its title lines up with the titles of the options above it (their
    // text sits 8 px in from their edge).
    auto *colorOption = new QWidget(this);
    colorOption->setObjectName(QStringLiteral("FilterColorOption"));
    auto *colorColumn = new QVBoxLayout(colorOption);
    colorColumn->setContentsMargins(8, 6, 8, 0);
    colorColumn->setSpacing(0);
    colorColumn->addWidget(textLabel(kit::loc(QStringLiteral("kb_color")), 16, 600, kit::textColor(), colorOption,
                                     QStringLiteral("FilterColorTitle")));
    if (_offered.isEmpty()) {
        colorColumn->addSpacing(4);
        colorColumn->addWidget(textLabel(kit::loc(QStringLiteral("kb_colors_not_used")), 14, 400, kit::hintColor(),
                                         colorOption, QStringLiteral("FilterNoColors")));
    } else {
        colorColumn->addSpacing(16);
        auto *gridBox = new QWidget(colorOption);
        // The grid is created in this branch alone. Its squares are not added here but by
        // refresh().
        _grid = new QGridLayout(gridBox);
        _grid->setContentsMargins(0, 0, 0, 0);
        _grid->setSpacing(16);
        colorColumn->addWidget(gridBox, 0, Qt::AlignLeft);
    }
    colorColumn->addStretch(1); // room the sheet has to spare goes below, not between title and text
    column->addWidget(colorOption);
    column->addSpacing(8);
    auto *apply = new QPushButton(kit::loc(QStringLiteral("kb_apply")), this);
    apply->setObjectName(QStringLiteral("FilterApply"));
    apply->setMinimumHeight(44);
    apply->setCursor(Qt::PointingHandCursor);
    apply->setFont(kit::kitFont(16, 600));
    apply->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; }")
                    .arg(cssColor(kit::primaryColor())));
    connect(apply, &QPushButton::clicked, this, &KanbanFilterSheet::applyNow);
    column->addWidget(apply);
    // Must come last: it needs both chips and, where there is one, the grid. It gives the chips
    // their first visibility and creates the squares.
    refresh();
}

// Brings the chips and squares in line with _creator, _responsible and _colors. The setters and
// toggleColor() change those fields and then call this, so the widgets hold no state of their own
// that counts.
void KanbanFilterSheet::refresh() {
    auto showChip = [](QWidget *chip, const std::optional<Persons> &p) {
        chip->setVisible(p.has_value());
        // A person without a name is shown by email, so the chip is not left blank.
        if (p) static_cast<QPushButton *>(chip)->setText(p->name.isEmpty() ? p->email : p->name);
    };
    showChip(_responsibleChip, _responsible);
    showChip(_creatorChip, _creator);
    // Without a grid the board has no colours to offer, and the chips are all there is to update.
    if (!_grid) return;
    boards_ui::clearLayout(_grid);
    for (int i = 0; i < _offered.size(); ++i) {
        const QString c = _offered[i];
        // The check mark comes from _colors and not from the toggle that the click made on the old
        // square.
        auto *square = new ColorSquare(c, _colors.contains(c), _grid->parentWidget());
        square->setObjectName(QStringLiteral("ColorSquare_%1").arg(i));
        connect(square, &QAbstractButton::clicked, this, [this, c] { toggleColor(c); });
        // Eight squares to a row: index 9 lands in row 1, column 1.
        _grid->addWidget(square, i / 8, i % 8);
    }
}

// Adds the colour or takes it out again. removeAll() also drops repeats that may have come in with
// the selected colours, so one click is enough to switch a colour off.
void KanbanFilterSheet::toggleColor(const QString &color) {
    const QString c = filterColorText(color);
    if (_colors.contains(c)) _colors.removeAll(c);
    else _colors << c;
    refresh();
}

// Changes the sheet's copy and its chip; nullopt clears the choice. The board hears of it when
// applyNow() runs.
void KanbanFilterSheet::setCreator(std::optional<Persons> p) {
    _creator = std::move(p);
    refresh();
}

void KanbanFilterSheet::setResponsible(std::optional<Persons> p) {
    _responsible = std::move(p);
    refresh();
}

// The callback and the records are taken before the route closes, because both come from the
// sheet's fields. With nothing chosen the callback still runs, with an empty list.
void KanbanFilterSheet::applyNow() {
    auto apply = _in.apply;
    const QList<BoardFilterRecord> records = filterRecords(_creator, _responsible, _colors);
    kit::closeRoute(this);
    if (apply) apply(records);
}

// Unlike applyNow() this calls the separate reset callback and passes no records. The sheet closes
// as well, so a reset takes effect at once and needs no "Apply".
void KanbanFilterSheet::resetAll() {
    _colors.clear();
    _creator.reset();
    _responsible.reset();
    auto reset = _in.reset;
    kit::closeRoute(this);
    if (reset) reset();
}

// Opens the picker next to the tapped title and stores the answer for the given kind. The entries
// are built afresh for each opening, so the current choice is marked in them.
QCoro::Task<> KanbanFilterSheet::pickPerson(PersonFilterKind kind, QWidget *anchor) {
    // Held weakly so that the waiting task does not keep the flag alive: once the sheet has been
    // destroyed, the pointer is expired.
    std::weak_ptr<bool> alive = _alive;
    const std::optional<Persons> current = kind == PersonFilterKind::responsible ? _responsible : _creator;
    const QList<Persons> entries = personFilterEntries(kind, _in.members, _in.login, current);
    // The filter's own list: titled by what it filters, no "Add employee", and its reset clears
    // the filter.
    pickers::AssignPickerLook look;
    look.title = kit::loc(kind == PersonFilterKind::responsible ? QStringLiteral("kb_responsible")
                                                                : QStringLiteral("kb_creator"));
    look.resetText = kit::loc(QStringLiteral("kb_reset_filter"));
    look.addEmployee = false;
    look.selectionBackground = false;
    auto ask = pickers::showDesktopAssignPickerDialog(anchor, _in.login, entries, pickers::Side::left, look);
    const std::optional<QList<Persons>> answer = co_await std::move(ask);
    // No answer at all leaves the filter as it was. That differs from an answer in which nobody is
    // selected, which resolves to nullopt below and clears the filter. The expiry test comes
    // first, since what follows uses the sheet's fields.
    if (alive.expired() || !answer) co_return;
    const std::optional<Persons> choice = resolvePersonChoice(*answer, _picked);
    // Remembered after the choice has been resolved; done earlier, the first pick of a person
    // would already count as a repeat. The rule entries stay out, as they are told apart by uid
    // and not by email.
    if (choice && choice->uid != kNotMeUid && choice->uid != kNoUserUid) _picked << choice->email;
    if (kind == PersonFilterKind::responsible) setResponsible(choice);
    else setCreator(choice);
}

// The input is taken by value and copied into the builder lambda, so the caller's object need not
// outlive the call.
QCoro::Task<> showFilterSheet(QWidget *context, FilterSheetInput input) {
    auto sheet = kit::showPropertyPickerModal(
            context, [input](QWidget *parent) { return new KanbanFilterSheet(input, parent); });
    co_await sheet;
}

// ---- statistics ----

KanbanStatisticsView::KanbanStatisticsView(QString title, std::optional<BoardElement> board, QWidget *parent)
    : QWidget(parent), _board(std::move(board)) {
    setObjectName(QStringLiteral("KanbanStatistics"));
    setMinimumSize(640, 360);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto *head = new QHBoxLayout();
    head->addWidget(textLabel(title, 16, 600, kit::textColor(), this), 1);
    auto *done = sheetButton(kit::loc(QStringLiteral("kb_stat_done")), kit::primaryColor(),
                             QStringLiteral("StatisticsDone"), this);
    connect(done, &QPushButton::clicked, this, [this] { kit::closeRoute(this); });
    head->addWidget(done);
    column->addLayout(head);
    // Without a board the name stays empty, and load() leaves the table with its headings.
    auto *name = textLabel(_board ? _board->name : QString(), 20, 600, kit::textColor(), this,
                           QStringLiteral("StatisticsBoardName"));
    column->addWidget(name);
    column->addSpacing(16);
    // Column 0 holds the person, columns 1 to 4 the counts. setRows() relies on this order.
    _table = new QTableWidget(0, 5, this);
    _table->setObjectName(QStringLiteral("StatisticsTable"));
    _table->setAccessibleName(kit::loc(QStringLiteral("stat_title")));
    _table->setHorizontalHeaderLabels(
            {kit::loc(QStringLiteral("kb_stat_employee")), kit::loc(QStringLiteral("kb_stat_progress")),
             kit::loc(QStringLiteral("kb_stat_success")), kit::loc(QStringLiteral("kb_stat_discard")),
             kit::loc(QStringLiteral("kb_stat_total"))});
    _table->verticalHeader()->hide();
    // The headings are 14 px semibold; each count column is as wide as its heading (24 px between
    // columns), so a heading is never cut, and the names take the rest.
    _table->horizontalHeader()->setFont(kit::kitFont(14, 600));
    _table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c) _table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    _table->horizontalHeader()->setMinimumSectionSize(48);
    // The people line up under "Employee" at the left; each count stands centred under its heading.
    _table->horizontalHeaderItem(0)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 1; c < 5; ++c) _table->horizontalHeaderItem(c)->setTextAlignment(Qt::AlignCenter);
    _table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _table->setSelectionMode(QAbstractItemView::NoSelection);
    _table->setShowGrid(false);
    _table->setFrameShape(QFrame::NoFrame);
    _table->setIconSize(QSize(28, 28));
    _table->setStyleSheet(
            QStringLiteral("QTableWidget { background: transparent; color: %1; }"
                           "QHeaderView::section { background: %2; color: %3; border: none; padding: 6px 12px; "
                           "font-size: 14px; font-weight: 600; }")
                    .arg(cssColor(kit::textColor()),
                         cssColor(kit::role(AppColorRole::kanbanStatisticHeadingRowColor,
                                            kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()))),
                         cssColor(kit::hintColor())));
    column->addWidget(_table, 1);
    // Started at the end because the task runs at once up to its first wait, and setRows() needs
    // _table. The rows arrive later, so the view can appear with just its headings.
    auto go = load();
    async::detach(std::move(go), QStringLiteral("Board statistics"));
}

KanbanStatisticsView::~KanbanStatisticsView() { *_alive = false; }

// Puts one line per row into the table, replacing what was there: the row count is set first, and
// setItem() deletes the item that held the cell before.
void KanbanStatisticsView::setRows(const QList<BoardStatRow> &rows) {
    _table->setRowCount(int(rows.size()));
    const QString folder = boards_ui::databasesFolder();
    for (int i = 0; i < rows.size(); ++i) {
        const BoardStatRow &r = rows[i];
        QString icon = QStringLiteral("assets/icons/user_grey.svg");
        QPixmap photo;
        // A row without a uid belongs to no known user and keeps the grey icon. One with a uid
        // gets the green icon, or the photo if a usable one is found.
        if (!r.userUid.isEmpty()) {
            icon = QStringLiteral("assets/icons/user_green.svg");
            // A user's photo is "<uid>.png" in the database folder, for a plain uid only.
            if (const auto path = safe_path::join(folder, r.userUid + QStringLiteral(".png"))) {
                const QFileInfo info(*path);
                // The uid becomes part of a file name, so its shape is checked before the file is
                // read. A missing or empty file leaves the photo null, and the icon is used. The
                // picture is read at 56 px, twice the 28 px shown.
                if (safe_path::isUidShaped(r.userUid) && info.isFile() && info.size() > 0)
                    photo = QPixmap::fromImage(readScaledPicture(*path, QSize(56, 56)));
            }
        }
        auto *item = new QTableWidgetItem(r.name);
        if (!photo.isNull()) {
            QPixmap round(28, 28);
            round.fill(Qt::transparent);
            QPainter p(&round);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            // The circle is 26 px across inside the 28 px pixmap; the free pixel on each side
            // leaves room for the smoothed edge.
            clip.addEllipse(QRectF(1, 1, 26, 26));
            p.setClipPath(clip);
            p.drawPixmap(round.rect(), photo.scaled(28, 28, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
            item->setIcon(QIcon(round));
        } else {
            item->setIcon(QIcon(kit::iconPixmap(icon, QSize(28, 28))));
        }
        // Keeps the path of the asset icon on the item, since a QIcon does not tell which file it
        // came from. It is set even when a photo is shown.
        item->setData(Qt::UserRole, icon);
        _table->setItem(i, 0, item);
        // The order must match the headings: in progress, success, discarded, total. Index c goes
        // to column c + 1, past the name.
        const qint64 values[] = {r.inProgress, r.success, r.fail, r.total};
        for (int c = 0; c < 4; ++c) {
            auto *count = new QTableWidgetItem(QString::number(values[c]));
            count->setTextAlignment(Qt::AlignCenter);
            _table->setItem(i, c + 1, count);
        }
    }
}

// Reads the counts for the board and fills the table if the view still exists. The wait is inside
// the try block, because a failed read throws at co_await; the task is detached, so no caller
// could handle it.
QCoro::Task<> KanbanStatisticsView::load() {
    if (!_board) co_return;
    std::weak_ptr<bool> alive = _alive;
    try {
        auto read = boards_ui::kanban().getBoardStat(_board->uid);
        const DbRows rows = co_await std::move(read);
        if (!alive.expired()) setRows(boardStatRows(rows));
    } catch (const std::exception &e) {
        // The table keeps its headings only.
        logger().error(QStringLiteral("Board statistics could not be read"), QString::fromUtf8(e.what()));
    }
}

// Title and board are held by value, in the task and again in the builder lambda, so they do not
// depend on the caller's variables.
QCoro::Task<> showKanbanStatistic(QWidget *context, QString title, std::optional<BoardElement> board) {
    kit::PropertyPickerOptions o;
    o.expanded = true;
    auto dialog = kit::showPropertyPickerModal(
            context, [title, board](QWidget *parent) { return new KanbanStatisticsView(title, board, parent); }, o);
    co_await dialog;
}

// ---- people online ----

namespace {
// The "+N" disc after the shown avatars.
class PresenceBadge : public QWidget {
public:
    // Rounded up so that a fractional diameter is not cut: 20 stays 20, 20.5 becomes 21. Mouse
    // events pass through to the widget below, which makes a click on the badge count as a click
    // on the stack's parent.
    PresenceBadge(QString text, double diameter, QWidget *parent) : QWidget(parent), _text(std::move(text)) {
        setObjectName(QStringLiteral("PresenceBadge"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(int(std::ceil(diameter)), int(std::ceil(diameter)));
        setAccessibleName(_text);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        paintPresenceBadge(p, QRectF(rect()), _text);
    }

private:
    QString _text;
};
} // namespace

// Shared by the PresenceBadge widget and paintPresenceAvatarStack(), so both look the same. The
// painter's pen, brush and font are restored for the caller.
void paintPresenceBadge(QPainter &p, const QRectF &disc, const QString &text) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kit::role(AppColorRole::backgroundOrange500, kit::primaryColor()));
    p.drawEllipse(disc);
    // 12 medium, one line, 2 of inset at the sides, smaller when it would not fit.
    const QRectF box = disc.adjusted(2, 0, -2, 0);
    double px = 12;
    QFont font = kit::kitFont(px, 500);
    // Shrinks the font by half a pixel at a time. A disc of 20 leaves 16 for the text, so a text
    // 18 wide at size 12 is tried at 11.5, 11 and so on. The loop ends at 6 even if the text is
    // still too wide.
    while (px > 6 && QFontMetricsF(font).horizontalAdvance(text) > box.width()) {
        px -= 0.5;
        font = kit::kitFont(px, 500);
    }
    p.setFont(font);
    p.setPen(kit::role(AppColorRole::onAccent, Qt::white));
    p.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    p.restore();
}

// Draws the stack straight onto a painter, for places that have no child widgets. It uses the same
// presenceStackLayout() as KanbanPresenceAvatarStack, so the positions agree, but draws initials
// for each person.
void paintPresenceAvatarStack(QPainter &p, QPointF topLeft, const QList<KanbanPresenceUser> &users, int maxVisible,
                              double radius, double overlap) {
    const PresenceStackLayout l = presenceStackLayout(int(users.size()), maxVisible, radius, overlap);
    const double d = 2 * radius;
    // Each later avatar lies over the one before it, the badge over the last.
    for (int i = 0; i < l.shown; ++i) {
        const KanbanPresenceUser &u = users[i];
        const QRectF square(topLeft.x() + l.offsets.value(i), topLeft.y(), d, d);
        boards_ui::paintInitialAvatar(p, square, boards_ui::avatarLetter(u.name, u.email), radius);
        if (u.isViewingCard) boards_ui::paintAvatarRing(p, square);
    }
    if (!l.badge.isEmpty())
        paintPresenceBadge(p, QRectF(topLeft.x() + l.offsets.value(l.shown), topLeft.y(), d, d), l.badge);
}

// Takes no room until setUsers() brings people; rebuild() then sets the real size.
KanbanPresenceAvatarStack::KanbanPresenceAvatarStack(int maxVisible, double radius, double overlap, QWidget *parent)
    : QWidget(parent), _maxVisible(maxVisible), _radius(radius), _overlap(overlap) {
    setObjectName(QStringLiteral("KanbanPresenceAvatarStack"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(0, 0);
}

void KanbanPresenceAvatarStack::setUsers(const QList<KanbanPresenceUser> &users) {
    // An unchanged list is skipped, which spares deleting and creating the avatars on each
    // presence update. The second half lets the same list through if there are people but no
    // avatars have been built for them.
    if (users == _users && (!_avatars.isEmpty() || users.isEmpty())) return;
    _users = users;
    rebuild();
}

// Computed from the layout and not from the child widgets, so it is right even before they exist.
// Fractions are rounded up to keep the last avatar whole.
QSize KanbanPresenceAvatarStack::sizeHint() const {
    const PresenceStackLayout l = presenceStackLayout(int(_users.size()), _maxVisible, _radius, _overlap);
    return {int(std::ceil(l.width)), int(std::ceil(l.height))};
}

// Throws the avatars and the badge away and creates them again from _users. The pointers are
// cleared right after the deletion, so none is left to a deleted widget.
void KanbanPresenceAvatarStack::rebuild() {
    qDeleteAll(_avatars);
    _avatars.clear();
    delete _badge;
    _badge = nullptr;
    const PresenceStackLayout l = presenceStackLayout(int(_users.size()), _maxVisible, _radius, _overlap);
    _badgeText = l.badge;
    // Each later avatar lies over the one before it.
    for (int i = 0; i < l.shown; ++i) {
        const KanbanPresenceUser &u = _users[i];
        QWidget *a = boards_ui::personAvatar(u.uid, u.email, u.name, _radius, this, u.isViewingCard);
        a->setAttribute(Qt::WA_TransparentForMouseEvents);
        a->setAccessibleName(u.name.isEmpty() ? kit::loc(QStringLiteral("kb_user")) : u.name);
        // Centres the avatar on the height of the stack: at radius 10, a widget 16 px high would
        // sit at y = 2.
        a->move(int(std::round(l.offsets.value(i))), int(std::round((2 * _radius - a->height()) / 2)));
        // A child created after its parent has been shown stays hidden until it is shown itself.
        a->show();
        a->raise();
        _avatars << a;
    }
    if (!l.badge.isEmpty()) {
        _badge = new PresenceBadge(l.badge, 2 * _radius, this);
        // The offset at index l.shown, one past the last avatar, is the badge's place.
        _badge->move(int(std::round(l.offsets.value(l.shown))), 0);
        _badge->show();
        _badge->raise();
    }
    const QSize s = sizeHint();
    setFixedSize(s);
    updateGeometry();
}

// Starts hidden, and setUsers() does not show it: visibility is left to whoever owns the widget.
// The stack shows up to two avatars of radius 10 and lets mouse events through, so clicks reach
// this widget.
KanbanOnlineUsers::KanbanOnlineUsers(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("KanbanOnlineUsers"));
    setCursor(Qt::PointingHandCursor);
    _stack = new KanbanPresenceAvatarStack(2, 10, 4, this);
    _stack->setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
}

KanbanOnlineUsers::~KanbanOnlineUsers() {
    *_alive = false;
    // The open menu is anchored to this widget and must not outlast it. With _menuOpen false,
    // menus opened elsewhere are left alone.
    if (_menuOpen) kit::GlassMenuOverlayRegistry::hideAll();
}

void KanbanOnlineUsers::setUsers(QList<KanbanPresenceUser> users) {
    _users = std::move(users);
    // With nobody left, the open menu would list people who have gone. While some remain, it keeps
    // the list it was opened with.
    if (_users.isEmpty() && _menuOpen) kit::GlassMenuOverlayRegistry::hideAll();
    _stack->setUsers(_users);
    placeStack();
    updateGeometry();
    update();
    Q_EMIT usersChanged();
}

// Two pixels of margin on each side of the stack, matched by the x of 2 in placeStack(). The
// minimum is 20 by 24: a stack of 36 by 20 asks for 40 by 24, an empty one for 20 by 24.
QSize KanbanOnlineUsers::sizeHint() const {
    const QSize s = _stack->sizeHint();
    return QSize(std::max(20, s.width() + 4), std::max(24, s.height() + 4));
}

void KanbanOnlineUsers::resizeEvent(QResizeEvent *) { placeStack(); }

void KanbanOnlineUsers::placeStack() { _stack->move(2, std::max(0, (height() - _stack->height()) / 2)); }

// Acts on release, so pressing and then dragging off the widget cancels the click. A click while
// the menu is open closes it and opens no new one; showUsers() resets _menuOpen when its wait
// ends.
void KanbanOnlineUsers::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint())) return;
    if (_menuOpen) {
        kit::GlassMenuOverlayRegistry::hideAll();
        return;
    }
    kit::GlassMenuOverlayRegistry::hideAll();
    // Set before the task is created, because showUsers() starts running at once and clears the
    // flag itself if there is no layer to show the menu on.
    _menuOpen = true;
    auto go = showUsers();
    async::detach(std::move(go), QStringLiteral("Online users"));
}

// One entry per person, in the order of the list. Those who are not viewing a card are listed but
// disabled, so they cannot be chosen.
std::vector<kit::MenuActionEntry> KanbanOnlineUsers::menuEntries(const QList<KanbanPresenceUser> &users,
                                                                 QWidget *context) {
    (void)context;
    std::vector<kit::MenuActionEntry> entries;
    for (int i = 0; i < users.size(); ++i) {
        const KanbanPresenceUser &u = users[i];
        kit::MenuActionEntry e;
        e.label = u.name.isEmpty() ? kit::loc(QStringLiteral("kb_user")) : u.name;
        e.enabled = u.isViewingCard;
        // The person is captured by value, since the avatar is built later, when the local
        // reference no longer exists.
        e.leading = [u](QWidget *parent) {
            return boards_ui::personAvatar(u.uid, u.email, u.name, 10, parent, u.isViewingCard);
        };
        // The position in the list is the entry's value; showUsers() uses it to find the person
        // again.
        e.value = i;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Shows the menu under this widget's control and reports the chosen person through onUserTap. Each
// way out with the widget still alive clears _menuOpen; otherwise the next click would try to
// close a menu that is not there.
QCoro::Task<> KanbanOnlineUsers::showUsers() {
    std::weak_ptr<bool> alive = _alive;
    kit::Navigator *root = kit::Navigator::rootOf(this);
    QWidget *layer = root && root->overlay() ? root->overlay()->layer() : nullptr;
    if (!layer) {
        _menuOpen = false;
        co_return;
    }
    // A copy, because setUsers() may replace _users while the menu is open. The chosen index then
    // still means the person who was shown at that position.
    const QList<KanbanPresenceUser> users = _users;
    // The menu is placed in the overlay layer's coordinates, so the widget's corner is mapped to
    // the screen and from there into the layer.
    const QRectF anchor(QRectF(layer->mapFromGlobal(mapToGlobal(QPoint(0, 0))), QSizeF(size())));
    auto menu = kit::showGlassMenu(anchor, this, menuEntries(users, this), 370);
    const QVariant chosen = co_await menu;
    if (alive.expired()) co_return;
    _menuOpen = false;
    // An invalid value means that nothing was chosen. The range is checked before the index is
    // used, and an unset onUserTap is passed over.
    if (chosen.isValid() && chosen.toInt() >= 0 && chosen.toInt() < users.size() && onUserTap)
        onUserTap(users[chosen.toInt()]);
}

} // namespace vel::kanban_ui
