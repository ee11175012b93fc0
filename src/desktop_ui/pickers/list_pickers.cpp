/*
 * Builds the lists that open at a button and let the user choose a project, tags, a marker, a
 * status or a person. An opener coroutine shows a view through the kit's selector and waits; the
 * view closes its route with a QVariant, and the opener turns that into a result in which a reset
 * and a dismissal have their own meanings. The views share a base with title, search field and
 * tree, and the searchable ones rebuild the tree when the search text changes. New entries are
 * added through a shared set of editor functions, which must be set before a view is constructed.
 */
#include "desktop_ui/pickers/list_pickers.h"

#include "core/async/async.h"
#include "core/theme/avatar_color.h"
#include "core/theme/qt_theme.h"
#include "core/utils/regex/app_reg_exp.h"
#include "domain/bloc/organisation/organisation_blocs.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_user_avatar.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vel::pickers {

using kit::loc;
using kit::role;

namespace {
// What it holds depends on the view: a PickedProject, a tag's uid, a MarkerElement, a status code
// or an index into _persons. A click handler must read the same kind that its view stored.
constexpr int kKey = Qt::UserRole + 1;
// Section 0 is a valid value, so code must test isValid() on this data and not the number itself.
constexpr int kSectionKey = Qt::UserRole + 2; // the project list's section headers

QIcon swatch(const QString &hex, bool ring = false) {
    QPixmap pm(20, 20);
    // A new QPixmap has undefined content, so it must be cleared before anything is drawn on it.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = hex.isEmpty() ? kit::hintColor() : QColor(hex);
    // The ring's 2 px pen runs along the edge of a 14 px box and so covers 2 to 18, the same
    // extent as the filled 16 px square below.
    if (ring) {
        p.setPen(QPen(c, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(3, 3, 14, 14));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(2, 2, 16, 16), 4, 4);
    }
    return QIcon(pm);
}

// The keyboard in a picker's list: the arrows move the current row, Return, Enter and space choose
// it as a click does; the list starts on the chosen row.
class PickerListKeys final : public QObject {
public:
    // The tree is the parent and deletes the filter with itself, so the caller need not keep the
    // pointer.
    explicit PickerListKeys(QTreeWidget *tree) : QObject(tree), _tree(tree) { tree->installEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        // Focus that arrives while there is no current row, as after a refill, would leave Return
        // with nothing to act on. The first enabled row that is selected becomes current, or else
        // the first enabled row.
        if (e->type() == QEvent::FocusIn && !_tree->currentItem()) {
            QTreeWidgetItem *first = nullptr;
            for (QTreeWidgetItemIterator it(_tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
                if (!((*it)->flags() & Qt::ItemIsEnabled)) continue;
                if ((*it)->isSelected()) {
                    first = *it;
                    break;
                }
                if (!first) first = *it;
            }
            // NoUpdate moves only the current row. The selection shows the value in force and must
            // not change just because the list gets the focus.
            if (first) _tree->setCurrentItem(first, 0, QItemSelectionModel::NoUpdate);
        }
        if (e->type() != QEvent::KeyPress) return false;
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter && k->key() != Qt::Key_Space) return false;
        QTreeWidgetItem *item = _tree->currentItem();
        // The key is swallowed even when no row can be chosen, so it does not reach the tree's own
        // handling.
        if (!item || !(item->flags() & Qt::ItemIsEnabled)) return true;
        // Column 0 makes the key act like a click on the name: in the project list it chooses the
        // project instead of opening its sub-projects. A handler may clear the tree, as the tag
        // list does, so item must not be used after this line.
        Q_EMIT _tree->itemClicked(item, 0);
        return true;
    }

private:
    QTreeWidget *_tree;
};

// The item must already be in a tree, or the selection is skipped. The check mark sits in column
// 1; with background false it is set without the panel colour.
void markSelected(QTreeWidgetItem *item, bool selected, bool background = true) {
    // The row that shows the current value is the list's selected row for a screen reader.
    if (item->treeWidget()) item->setSelected(selected);
    if (!selected) return;
    item->setIcon(1,
                  QIcon(kit::iconPixmap(QStringLiteral("assets/icons/check_simple.svg"), {18, 18},
                                        role(AppColorRole::iconOrange500, kit::primaryColor()))));
    if (!background) return;
    item->setBackground(0, role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
    item->setBackground(1, role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
}

QPushButton *addButton(const QString &text, QWidget *parent) {
    auto *b = new QPushButton(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/add.svg"), {16, 16},
                                                    role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()))),
                              QStringLiteral("  ") + text, parent);
    b->setFlat(true);
    b->setFont(kit::kitFont(14, 500));
    b->setStyleSheet(
            QStringLiteral(
                    "QPushButton { text-align: left; color: %1; border: none; background: transparent; padding: 8px 0; }")
                    .arg(css(kit::textColor())));
    return b;
}
} // namespace

// One set of editors for the whole program, created on first use. The views look into it in their
// constructors to decide which add button to show, so a change made later does not alter the
// buttons of an open picker.
PickerEntityEditors &pickerEntityEditors() {
    static PickerEntityEditors editors;
    return editors;
}

// ---- result rules -------------------------------------------------------------------------

std::optional<std::optional<ProjectElement>> resolveProjectPickerResult(const QVariant &v, const QString &currentUid) {
    // The outer optional is empty when nothing was picked, the inner one when the project is to be
    // removed. With currentUid "a", a dismissal gives an empty outer optional, Reset gives an
    // empty inner one, picking "b" gives b, and picking "a" again works as a toggle and gives an
    // empty inner one.
    if (!v.isValid()) return std::nullopt;
    if (v.typeId() == QMetaType::QVariantMap && v.toMap().value(QStringLiteral("reset")).toBool())
        return std::optional<ProjectElement>();
    if (v.canConvert<PickedProject>()) {
        const ProjectElement p = v.value<PickedProject>().project;
        if (!currentUid.isEmpty() && p.uid == currentUid) return std::optional<ProjectElement>();
        return std::optional<ProjectElement>(p);
    }
    return std::nullopt;
}

std::optional<MarkerElement> resolveMarkerPickerResult(const QVariant &v, const std::optional<MarkerElement> &current) {
    // There is only one optional to answer with, so a dismissal is reported as the unchanged
    // current marker and an empty result means removal. The false comes from Reset or from a click
    // on the current marker.
    if (!v.isValid()) return current;
    if (v.typeId() == QMetaType::Bool && !v.toBool()) return std::nullopt;
    if (v.canConvert<MarkerElement>()) return v.value<MarkerElement>();
    return current;
}

// ---- ListPickerView -----------------------------------------------------------------------

void ListPickerView::addEntryButton(const QString &label, const std::function<void(QWidget *)> &editor) {
    // Shown only while an editor for a new entry exists; it opens over the closed picker.
    if (!editor) return;
    auto *add = addButton(label, this);
    add->setObjectName(QStringLiteral("AddButton"));
    connect(add, &QPushButton::clicked, this, [this, editor] {
        // The context is found before the route closes, while the view is still under its window.
        // The lambda holds its own copy of editor, since the parameter is only a reference.
        QWidget *context = parentWidget() ? window() : this;
        kit::closeRoute(this);
        editor(context);
    });
    _column->addWidget(add);
}

// _reset is created only when showReset is true, so a view that passes a condition must test the
// pointer before use. The tree is still empty at the end of this constructor: the derived ones
// fill it and add their buttons to _column below the list.
ListPickerView::ListPickerView(QString title, bool showReset, QString searchHint, QWidget *parent, SearchPlace place)
    : QWidget(parent) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(16, 16, 16, 8);
    _column->setSpacing(12);
    auto *headRow = new QWidget(this);
    headRow->setObjectName(QStringLiteral("PickerTitleRow"));
    auto *head = new QHBoxLayout(headRow);
    head->setContentsMargins(0, 0, 0, 0);
    auto *heading = titleLabel(title, headRow);
    heading->setObjectName(QStringLiteral("PickerTitle"));
    head->addWidget(heading);
    head->addStretch(1);
    if (showReset) {
        _reset = plainTextButton(loc(QStringLiteral("pk_reset")), headRow);
        _reset->setObjectName(QStringLiteral("ResetButton"));
        head->addWidget(_reset);
    }
    // headRow goes into the column exactly once: here, or after the search field further down.
    if (place == SearchPlace::belowTitle) _column->addWidget(headRow);
    else headRow->setMinimumHeight(48); // the title row under the search field
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("SearchField"));
    _search->setPlaceholderText(searchHint);
    styleField(_search);
    QAction *glass = _search->addAction(
            QIcon(kit::iconPixmap(QStringLiteral("assets/icons/search.svg"), {20, 20}, kit::hintColor())),
            QLineEdit::LeadingPosition);
    // The magnifier only marks the field as a search: it is no button, and a click on it is a
    // click into the field.
    for (QObject *o : glass->associatedObjects())
        if (auto *w = qobject_cast<QWidget *>(o); w && w != _search) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    _column->addWidget(_search);
    if (place == SearchPlace::aboveTitle) _column->addWidget(headRow);
    _tree = new QTreeWidget(this);
    _tree->setObjectName(QStringLiteral("PickerList"));
    _tree->setAccessibleName(title);
    _tree->setColumnCount(2);
    _tree->setHeaderHidden(true);
    // A stretching last section would override the fixed width given to the check column below.
    _tree->header()->setStretchLastSection(false);
    _tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    _tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    _tree->header()->resizeSection(1, 28);
    _tree->setIndentation(20);
    _tree->setRootIsDecorated(true);
    _tree->setFont(kit::kitFont(16, 400));
    _tree->setIconSize({20, 20});
    _tree->setFrameShape(QFrame::NoFrame);
    _tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // %1 is the text colour, %2 the scroll bar handle, %3 the selected row and %4 the row with the
    // focus. Selected and focused rows name the text colour again so that the style's highlight
    // colour does not replace it.
    _tree->setStyleSheet(
            QStringLiteral("QTreeWidget { background: transparent; color: %1; } QTreeWidget::item { min-height: 40px; }"
                           "QTreeWidget::item:selected { background: %3; color: %1; }"
                           "QTreeWidget::item:focus { background: %4; color: %1; }"
                           "QScrollBar:vertical { width: 6px; background: transparent; }"
                           "QScrollBar::handle:vertical { background: %2; border-radius: 3px; min-height: 24px; }"
                           "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
                    .arg(css(kit::textColor()), css(kit::withOpacity(kit::hintColor(), 0.6)),
                         css(role(AppColorRole::insetSurfaceBackground, kit::surfaceColor())),
                         css(kit::withOpacity(kit::textColor(), 0.08))));
    new PickerListKeys(_tree);
    _column->addWidget(_tree, 1);
}

// The width plays no part. A row counts only when all its ancestors are open, so code that opens
// or closes rows calls updateGeometry() to have the height asked for again.
int ListPickerView::heightForWidth(int) const {
    // The list shows up to ten rows; longer lists scroll inside it.
    int rows = 0;
    for (QTreeWidgetItemIterator it(_tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        bool shown = true;
        for (QTreeWidgetItem *p = (*it)->parent(); p; p = p->parent()) shown = shown && p->isExpanded();
        if (shown) ++rows;
    }
    // With a row height of 47, 3 rows give 3 * 47 + 8 = 149, 25 rows are cut to 10 and give 478,
    // and an empty list still takes one row, 55.
    const int list = std::clamp(rows, 1, 10) * _rowHeight + 8;
    // The column's hint already contains the tree's own hint, which is taken out and replaced by
    // the height computed here.
    return _column->sizeHint().height() - _tree->sizeHint().height() + list;
}

// ---- projects -----------------------------------------------------------------------------

namespace {
constexpr int kDepthKey = Qt::UserRole + 3; // a project row's depth in its tree

// A project row: the panel across the whole width, its icon and name indented by depth (the
// list itself does not indent, so deep trees stay readable), the check, and the chevron of a row
// with sub-projects (and of a section) at the end.
class ProjectRowDelegate final : public QStyledItemDelegate {
public:
    explicit ProjectRowDelegate(QTreeWidget *tree) : QStyledItemDelegate(tree), _tree(tree) {}

    // Name cells are drawn in two passes: first the panel over the whole cell without text and
    // icon, then the content moved right by the indent. If the second pass kept its background and
    // states, the highlight would be painted again from the indent on.
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &index) const override {
        QStyleOptionViewItem opt(o);
        initStyleOption(&opt, index);
        const QWidget *w = o.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        QStyleOptionViewItem panel(opt);
        panel.text.clear();
        panel.icon = QIcon();
        panel.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        style->drawControl(QStyle::CE_ItemViewItem, &panel, p, w);
        if (index.column() == 2) {
            // Children hang on column 0 of a row, so both the test for sub-projects and the open
            // state are asked of that sibling and not of the chevron's own cell.
            const QModelIndex first = index.siblingAtColumn(0);
            if (!_tree->model()->hasChildren(first)) return;
            const QString icon = _tree->isExpanded(first) ? QStringLiteral("assets/icons/chevron_down.svg")
                                                          : QStringLiteral("assets/icons/chevron_right.svg");
            const QRect box(opt.rect.left() + 8, opt.rect.center().y() - 8, 16, 16);
            p->drawPixmap(box, kit::iconPixmap(icon, {16, 16}, kit::hintColor(), p->device()->devicePixelRatioF()));
            return;
        }
        QStyleOptionViewItem content(opt);
        content.rect.setLeft(opt.rect.left() + leftOf(index));
        content.backgroundBrush = Qt::NoBrush;
        content.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
        style->drawControl(QStyle::CE_ItemViewItem, &content, p, w);
    }
    QSize sizeHint(const QStyleOptionViewItem &o, const QModelIndex &index) const override {
        QSize s = QStyledItemDelegate::sizeHint(o, index);
        // paint() moves the text by the same amount, so the width has to grow with it.
        if (index.column() == 0) s.rwidth() += leftOf(index);
        s.setHeight(std::max(s.height(), 46)); // the 30 px folder and 8 above and below
        return s;
    }

private:
    // A row without depth data is a section header and gets 16, the same as depth 0. Other columns
    // are not shifted.
    static int leftOf(const QModelIndex &index) {
        if (index.column() != 0) return 0;
        const QVariant depth = index.data(kDepthKey);
        return depth.isValid() ? ProjectPickerView::indentFor(depth.toInt()) : 16;
    }
    QTreeWidget *_tree;
};

QIcon projectFolder(const ProjectElement &p, qreal dpr) {
    // fromString gives an invalid colour for a string it cannot read, an empty one included, and
    // the folder then takes the theme's colour.
    const QColor own = QColor::fromString(p.color);
    const QColor tint = own.isValid() ? own : role(AppColorRole::iconOrange500, kit::primaryColor());
    // A project someone shares with the user shows the shared folder.
    return QIcon(kit::iconPixmap(p.sharedProject ? QStringLiteral("assets/icons/upd_share_folder.svg")
                                                 : QStringLiteral("assets/icons/project.svg"),
                                 {30, 30}, tint, dpr));
}
} // namespace

// Depth 0 gives 16, depth 2 gives 56, and from depth 5 on the indent stays at 116.
int ProjectPickerView::indentFor(int depth) { return 16 + 20 * std::clamp(depth, 0, 5); }

// The base is built before the members, so currentUid is still whole when the Reset condition
// reads it and is moved into _current only afterwards. A project already set brings the Reset
// button even when showReset is false.
ProjectPickerView::ProjectPickerView(QMap<int, QList<ProjectElement>> groups, QString currentUid, bool showReset,
                                     QWidget *parent)
    : ListPickerView(loc(QStringLiteral("pk_project")), showReset || !currentUid.isEmpty(),
                     loc(QStringLiteral("pk_search_projects")), parent),
      _current(std::move(currentUid)) {
    setObjectName(QStringLiteral("ProjectPicker"));
    // Must stay in step with the delegate's minimum row height, as heightForWidth() multiplies it
    // by the number of visible rows.
    _rowHeight = 47;
    _tree->setColumnCount(3);
    _tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
    _tree->header()->resizeSection(1, 18);
    _tree->header()->resizeSection(2, 44); // 8, the chevron, 20
    // The tree's own indent and branch arrows are off, since ProjectRowDelegate indents the
    // content and draws the chevron.
    _tree->setIndentation(0);
    _tree->setRootIsDecorated(false);
    _tree->setIconSize({30, 30});
    _tree->setItemDelegate(new ProjectRowDelegate(_tree));
    // Must come before fill(), which reads the groups and the ancestors set here.
    takeOver(std::move(groups));
    if (_reset)
        connect(_reset, &QPushButton::clicked, this, [this] {
            kit::closeRoute(this, QVariantMap{{QStringLiteral("reset"), true}});
        });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &q) { fill(q); });
    connect(_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item, int column) {
        // A section's header opens and closes it; the chevron of a row opens its sub-projects;
        // anywhere else on a row chooses its project.
        const QVariant v = item->data(0, kKey);
        const bool header = item->data(0, kSectionKey).isValid();
        // A row without sub-projects has nothing to open, so a click in its chevron column falls
        // through and chooses the project.
        if (header || (column == 2 && item->childCount() > 0)) {
            item->setExpanded(!item->isExpanded());
            updateGeometry();
            return;
        }
        if (v.isValid() && v.canConvert<PickedProject>()) kit::closeRoute(this, v);
    });
    // Only the state of the sections is kept, so a section the user closed stays closed when the
    // list is rebuilt, for example after a search. Project rows carry no section data and are
    // passed over.
    const auto remember = [this](QTreeWidgetItem *item, bool open) {
        const QVariant section = item->data(0, kSectionKey);
        if (section.isValid()) _sectionOpen[section.toInt()] = open;
    };
    connect(_tree, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem *i) { remember(i, true); });
    connect(_tree, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem *i) { remember(i, false); });
    if (pickerEntityEditors().createProject) {
        // "Add project" keeps the list open: the new project shows in it, not chosen, once stored.
        auto *add = addButton(loc(QStringLiteral("pk_add_project")), this);
        add->setObjectName(QStringLiteral("AddButton"));
        connect(add, &QPushButton::clicked, this, [this] {
            auto job = createProject();
            async::detach(std::move(job), QStringLiteral("Project picker: add a project"));
        });
        _column->addWidget(add);
    } else {
        // This button closes the picker when clicked. If addProject is not set either, no button
        // is added.
        addEntryButton(loc(QStringLiteral("pk_add_project")), pickerEntityEditors().addProject);
    }
    fill(QString());
}

ProjectPickerView::~ProjectPickerView() { *_alive = false; }

void ProjectPickerView::takeOver(QMap<int, QList<ProjectElement>> groups) {
    _groups = std::move(groups);
    // The path to the current project over the own and the shared trees (the first place it is
    // found, each project once, as the search lists them).
    _ancestors.clear();
    QSet<QString> seen;
    QStringList path;
    // A depth-first search that leaves the way to the match in path. With A > B > C and C current,
    // A and B are pushed and the search returns before C is added, so path holds just the
    // ancestors. A branch without a match takes itself off again.
    std::function<bool(const QList<ProjectElement> &)> find = [&](const QList<ProjectElement> &list) {
        for (const auto &p : list) {
            if (seen.contains(p.uid)) continue;
            seen.insert(p.uid);
            if (p.uid == _current) return true;
            path << p.uid;
            if (find(p.children)) return true;
            path.removeLast();
        }
        return false;
    };
    // Group 0 is left out, as pickerProjectGroups fills it with copies that have no children. When
    // the current project is not found, the set stays empty and nothing is opened for it.
    if (!_current.isEmpty() && find(_groups.value(1) + _groups.value(2)))
        _ancestors = QSet<QString>(path.begin(), path.end());
}

QCoro::Task<> ProjectPickerView::createProject() {
    // A click while an earlier editor is still open is ignored.
    if (_creating) co_return;
    // The picker can be closed and destroyed during a wait. The weak pointer lives in the
    // coroutine's own frame and no longer locks once the view has gone, so after a co_await no
    // member may be touched until it has been tested.
    std::weak_ptr<bool> alive = _alive;
    _creating = true;
    QWidget *context = parentWidget() ? window() : this;
    auto editor = pickerEntityEditors().createProject(context);
    // The editor's answer is not used: the groups are read again in either case, and a new project
    // appears by being among them.
    co_await editor;
    if (!alive.lock()) co_return;
    _creating = false;
    // Without a function to read the groups, the list stays as it was.
    if (!pickerEntityEditors().projectGroups) co_return;
    auto read = pickerEntityEditors().projectGroups();
    auto groups = co_await std::move(read);
    if (!alive.lock()) co_return;
    takeOver(std::move(groups));
    // What is typed in the search field still applies to the list read again.
    fill(_search->text());
    updateGeometry();
}

void ProjectPickerView::fill(const QString &query) {
    // Clearing deletes the items, so a pointer to a row does not survive a fill.
    _tree->clear();
    const qreal dpr = devicePixelRatioF();
    // Adds a row with its whole subtree. The item is created inside the tree or its parent row,
    // which markSelected() needs. A current project that is also a favourite is marked at both
    // places.
    std::function<void(QTreeWidgetItem *, const ProjectElement &, int)> addRow =
            [&](QTreeWidgetItem *parent, const ProjectElement &p, int depth) {
                auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(_tree);
                item->setText(0, p.name);
                item->setToolTip(0, p.name);
                item->setIcon(0, projectFolder(p, dpr));
                item->setData(0, kKey, QVariant::fromValue(PickedProject{p}));
                item->setData(0, kDepthKey, depth);
                markSelected(item, p.uid == _current);
                // markSelected() colours only the first two columns; the chevron column copies the
                // brush so that the panel spans the row.
                if (p.uid == _current) item->setBackground(2, item->background(0));
                // A search result keeps its sub-projects too (collapsed unless on the way to the
                // current one).
                for (const auto &c : p.children) addRow(item, c, depth + 1);
            };
    // Called after the rows are built, because an item can be expanded only within its tree.
    // Section headers have no kKey and are passed over.
    const auto openAncestors = [this] {
        for (QTreeWidgetItemIterator it(_tree); *it; ++it) {
            const QVariant v = (*it)->data(0, kKey);
            if (v.isValid() && _ancestors.contains(v.value<PickedProject>().project.uid)) (*it)->setExpanded(true);
        }
    };
    if (!query.isEmpty()) {
        // Flat, in tree order, each project once (a repeated one with all below it).
        QSet<QString> seen;
        // A match brings its subtree along, and its children are searched as well, so a matching
        // child can show twice. For the query "ap" with "Map" below "App", the list has App with
        // Map inside it, and Map as a row of its own. Favourites are not searched, since they
        // repeat projects of the other two groups.
        std::function<void(const QList<ProjectElement> &)> walk = [&](const QList<ProjectElement> &list) {
            for (const auto &p : list) {
                if (seen.contains(p.uid)) continue;
                seen.insert(p.uid);
                if (p.name.toUpper().contains(query.toUpper())) addRow(nullptr, p, 0);
                walk(p.children);
            }
        };
        walk(_groups.value(1) + _groups.value(2));
        openAncestors();
        return;
    }
    const std::pair<int, const char *> sections[] = {
            {0, "pk_favorite_projects"}, {1, "pk_my_projects"}, {2, "pk_general_projects"}};
    for (const auto &[key, title] : sections) {
        const auto list = _groups.value(key);
        // A group without projects gets no header.
        if (list.isEmpty()) continue;
        auto *header = new QTreeWidgetItem(_tree);
        header->setText(0, loc(QString::fromLatin1(title)));
        header->setFont(0, kit::kitFont(18, 500));
        header->setForeground(0, role(AppColorRole::secondaryText, kit::hintColor()));
        // Enabled but not selectable: a click or Return still opens and closes the section, while
        // the header cannot become the selected row.
        header->setFlags(Qt::ItemIsEnabled);
        header->setData(0, kSectionKey, key);
        for (const auto &p : list) addRow(header, p, 0);
        // A section that is not yet in _sectionOpen starts open.
        header->setExpanded(_sectionOpen.value(key, true));
    }
    openAncestors();
}

// ---- tags ---------------------------------------------------------------------------------

TagPickerView::TagPickerView(std::shared_ptr<TagPickerDialogCubit> cubit,
                             std::function<void(QList<TagElement>)> onChanged, QWidget *parent)
    : ListPickerView(loc(QStringLiteral("pk_tags")), true, loc(QStringLiteral("pk_search_tags")), parent,
                     SearchPlace::aboveTitle),
      _cubit(std::move(cubit)), _onChanged(std::move(onChanged)) {
    // The cubit holds the tags, the ticks and the search text; the view itself keeps only which
    // rows are open. The handlers change the cubit first and then call fill(), which draws the
    // rows from its state.
    setObjectName(QStringLiteral("TagPicker"));
    connect(_reset, &QPushButton::clicked, this, [this] {
        _cubit->resetSelection();
        // An empty PickedTags is still a valid value, so the opener returns an empty list and not
        // the state of the last toggle.
        kit::closeRoute(this, QVariant::fromValue(PickedTags{}));
    });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &q) {
        _cubit->search(q);
        fill();
    });
    connect(_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // The uid is read before fill() deletes the item. The selection is reported after each
        // toggle, so that the opener has the latest ticks even when the picker is closed without
        // Save.
        _cubit->toggleTagSelection(item->data(0, kKey).toString());
        if (_onChanged) _onChanged(_cubit->getSelectedTagsResult());
        fill();
    });
    if (pickerEntityEditors().createTag) {
        // "Add tag" keeps the list open: the new tag shows in it, unticked, once stored.
        _add = addButton(loc(QStringLiteral("pk_add_tag")), this);
        _add->setObjectName(QStringLiteral("AddButton"));
        connect(_add, &QPushButton::clicked, this, [this] {
            auto job = createTag();
            async::detach(std::move(job), QStringLiteral("Tag picker: add a tag"));
        });
        _column->addWidget(_add);
    } else {
        addEntryButton(loc(QStringLiteral("pk_add_tag")), pickerEntityEditors().addTag);
    }
    // The account's tags as they change (a tag made meanwhile, a sync): the ticks and the search
    // stay.
    if (const auto &holder = pickerEntityEditors().tagsHolder)
        if (TagsBloc *tags = holder())
            kit::reactToState<TagsState>(*tags, this, [this](const TagsState &s) {
                // Only a loaded state changes the list; in the other states the rows shown so far
                // stay.
                if (const auto *loaded = std::get_if<LoadedTagsState>(&s)) {
                    _cubit->syncTags(loaded->tags);
                    expandTicked();
                    fill();
                    updateGeometry();
                }
            });
    auto *save = accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("SaveButton"));
    connect(save, &QPushButton::clicked, this,
            [this] { kit::closeRoute(this, QVariant::fromValue(PickedTags{_cubit->getSelectedTagsResult()})); });
    _column->addWidget(save);
    const auto remember = [this](QTreeWidgetItem *item, bool open) {
        const auto *loaded = std::get_if<TagPickerLoaded>(&_cubit->state());
        // fill() opens rows by itself, and during a search it opens all that have sub-tags.
        // Neither may count as the user's wish, or the tree would stay open once the search is
        // cleared.
        if (_filling || !loaded || !loaded->searchQuery.isEmpty()) return;
        const QString uid = item->data(0, kKey).toString();
        if (open) _expanded << uid;
        else _expanded.remove(uid);
    };
    connect(_tree, &QTreeWidget::itemExpanded, this, [remember](QTreeWidgetItem *i) { remember(i, true); });
    connect(_tree, &QTreeWidget::itemCollapsed, this, [remember](QTreeWidgetItem *i) { remember(i, false); });
    expandTicked();
    fill();
}

QCoro::Task<> TagPickerView::createTag() {
    if (_creating) co_return;
    // The same rule as in ProjectPickerView::createProject() holds: after the wait, the weak
    // pointer is tested before a member is used.
    std::weak_ptr<bool> alive = _alive;
    _creating = true;
    QWidget *context = parentWidget() ? window() : this;
    auto editor = pickerEntityEditors().createTag(context);
    co_await editor;
    if (!alive.lock()) co_return;
    _creating = false;
    // The new tag is not taken from the editor's answer. The bloc is asked to load again, and the
    // subscription made in the constructor brings the tags into the list.
    if (const auto &holder = pickerEntityEditors().tagsHolder)
        if (TagsBloc *tags = holder()) tags->add(LoadTagsEvent{});
    _cubit->emitLoaded();
    fill();
}

void TagPickerView::fill() {
    _tree->clear();
    const auto *loaded = std::get_if<TagPickerLoaded>(&_cubit->state());
    // Set before the return below, so that Reset is hidden also while nothing is loaded.
    if (_reset) _reset->setVisible(loaded && !loaded->selectedUids.isEmpty());
    if (!loaded) return;
    std::function<void(QTreeWidgetItem *, const TagElement &)> addRow = [&](QTreeWidgetItem *parent,
                                                                            const TagElement &t) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(_tree);
        item->setText(0, t.name);
        // A tag without a colour gets a ring in the hint colour instead of a filled square.
        item->setIcon(0, swatch(t.color, t.color.isEmpty()));
        item->setData(0, kKey, t.uid);
        // Several tags may be chosen: each row carries a check box.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // The box only mirrors the cubit's state. A click on the box counts as a click on the row
        // too: the cubit toggles the tag, and the refill sets the box again.
        item->setCheckState(1, t.selected ? Qt::Checked : Qt::Unchecked);
        if (t.selected) {
            item->setBackground(0, role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
            item->setBackground(1, role(AppColorRole::insetSurfaceBackground, kit::surfaceColor()));
        }
        for (const auto &c : t.subElements) addRow(item, c);
        // A search shows its matches with their ancestors open; otherwise each tag stays as the
        // user left it.
        item->setExpanded(!loaded->searchQuery.isEmpty() || _expanded.contains(t.uid));
    };
    // Tells the expand handlers that the signals sent while the rows are built do not come from
    // the user.
    _filling = true;
    for (const auto &t : loaded->tags) addRow(nullptr, t);
    _filling = false;
}

void TagPickerView::expandTicked() {
    const auto *loaded = std::get_if<TagPickerLoaded>(&_cubit->state());
    // Takes effect once, the first time tags are loaded. Later syncs call it again and must not
    // reopen rows that the user has closed since.
    if (!loaded || _expansionSet) return;
    _expansionSet = true;
    // A top-level or second-level tag opens when one of its own sub-tags is ticked.
    const auto opens = [](const TagElement &t) {
        return std::any_of(t.subElements.begin(), t.subElements.end(), [](const TagElement &c) { return c.selected; });
    };
    for (const TagElement &top : loaded->tags) {
        if (opens(top)) _expanded << top.uid;
        for (const TagElement &second : top.subElements)
            if (opens(second)) _expanded << second.uid;
    }
}

// ---- markers ------------------------------------------------------------------------------

MarkerPickerView::MarkerPickerView(QList<MarkerElement> markers, std::optional<MarkerElement> current, QWidget *parent,
                                   bool showReset)
    : ListPickerView(loc(QStringLiteral("pk_color")), showReset || current.has_value(),
                     loc(QStringLiteral("pk_search_colors")), parent),
      _markers(std::move(markers)), _current(std::move(current)) {
    setObjectName(QStringLiteral("MarkerPicker"));
    _tree->setRootIsDecorated(false);
    // false stands for removal, while a dismissal brings no value at all;
    // resolveMarkerPickerResult() keeps the two apart.
    if (_reset) connect(_reset, &QPushButton::clicked, this, [this] { kit::closeRoute(this, false); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &q) { fill(q); });
    connect(_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const MarkerElement m = item->data(0, kKey).value<MarkerElement>();
        // The marker already chosen, chosen again, removes it.
        if (_current && _current->uid == m.uid) kit::closeRoute(this, false);
        else kit::closeRoute(this, QVariant::fromValue(m));
    });
    addEntryButton(loc(QStringLiteral("pk_add_color")), pickerEntityEditors().addMarker);
    fill(QString());
}

void MarkerPickerView::fill(const QString &query) {
    _tree->clear();
    for (const auto &m : _markers) {
        // The search looks at the stored name and not at the upper-case form that may be shown. A
        // query of blanks trims to nothing and matches each marker.
        if (!query.isEmpty() && !m.name.toLower().contains(query.trimmed().toLower())) continue;
        auto *item = new QTreeWidgetItem(_tree);
        item->setText(0, m.isUppercased ? m.name.toUpper() : m.name);
        item->setData(0, kKey, QVariant::fromValue(m));
        // Must come before the colouring below, which replaces the panel colour set here.
        markSelected(item, _current && _current->uid == m.uid);
        // The row is drawn in the marker's own colours, as the marker shows on a task.
        const QColor bg(m.backgroundColor.startsWith(QLatin1Char('#')) ? m.backgroundColor
                                                                       : QLatin1Char('#') + m.backgroundColor);
        // The colour may be stored with or without the leading #: "FF0000" and "#FF0000" give the
        // same result. An empty string becomes a bare "#", which is no colour, and leads to the
        // plain swatch.
        if (bg.isValid()) {
            item->setBackground(0, bg);
            item->setBackground(1, bg);
            const QColor fg(m.foregroundColor.startsWith(QLatin1Char('#')) ? m.foregroundColor
                                                                           : QLatin1Char('#') + m.foregroundColor);
            // Without a valid text colour the background decides: yellow (255, 255, 0) has a grey
            // value of 215 and gets dark text, blue (0, 0, 255) has 39 and gets white.
            const QColor text = fg.isValid() ? fg : (qGray(bg.rgb()) > 140 ? QColor(0x0A, 0x0A, 0x0C) : Qt::white);
            item->setForeground(0, text);
            // The drop in the marker's text colour leads the row, as on the chip.
            item->setIcon(0, QIcon(kit::iconPixmap(QStringLiteral("assets/icons/drop.svg"), {20, 20}, text, 2.0)));
        } else {
            item->setIcon(0, swatch(m.backgroundColor));
        }
    }
}

// ---- status -------------------------------------------------------------------------------

StatusPickerView::StatusPickerView(QVector<kit::StatusRow> rows, QWidget *parent)
    : ListPickerView(loc(QStringLiteral("pk_status")), false, QString(), parent) {
    setObjectName(QStringLiteral("StatusPicker"));
    // The rows are built once in this constructor and there is nothing to search, so the base's
    // field is hidden.
    _search->hide();
    _tree->setRootIsDecorated(false);
    for (const auto &r : rows) {
        auto *item = new QTreeWidgetItem(_tree);
        item->setText(0, loc(QStringLiteral("pk_status_%1").arg(r.code)));
        item->setData(0, kKey, r.code);
        // A row without flags stays visible but cannot be chosen: PickerListKeys passes over it,
        // and the click handler tests the flag again.
        if (!r.enabled) item->setFlags(Qt::NoItemFlags);
        markSelected(item, r.selected);
    }
    connect(_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item->flags() & Qt::ItemIsEnabled) kit::closeRoute(this, item->data(0, kKey).toInt());
    });
}

namespace {
// A hairline under every person row but the last.
class PersonRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &o, const QModelIndex &index) const override {
        QStyledItemDelegate::paint(p, o, index);
        if (index.row() + 1 >= index.model()->rowCount(index.parent())) return;
        p->save();
        p->setPen(QPen(role(AppColorRole::surfaceBorder, kit::hintColor()), 0.5));
        // QRect::bottom() is the last pixel row inside the cell, so the cell's lower edge lies at
        // bottom() + 1. A 0.5 px line centred at +0.75 fills +0.5 to +1 and stays within the row;
        // centred on the edge, half of it would fall into the next cell. right() + 1 is the true
        // right edge for the same reason.
        const qreal y = o.rect.bottom() + 0.75;
        p->drawLine(QPointF(o.rect.left(), y), QPointF(o.rect.right() + 1, y));
        p->restore();
    }
};
} // namespace

// ---- performer ----------------------------------------------------------------------------

AssignPickerView::AssignPickerView(QList<Persons> persons, QString login, QWidget *parent, AssignPickerLook look)
    : ListPickerView(look.title.isEmpty() ? loc(QStringLiteral("pk_performer")) : look.title, true,
                     loc(QStringLiteral("pk_search_employees")), parent),
      _persons(std::move(persons)), _login(std::move(login)), _look(std::move(look)) {
    setObjectName(QStringLiteral("AssignPicker"));
    // The base is asked for Reset without a condition here, so _reset needs no test in this view.
    if (!_look.resetText.isEmpty()) _reset->setText(_look.resetText);
    _tree->setRootIsDecorated(false);
    // Person rows lead with a 32 px picture (or the filters' own icons at the same size).
    _tree->setIconSize({32, 32});
    _tree->setItemDelegate(new PersonRowDelegate(_tree));
    // An empty list means that nobody is chosen, whereas a dismissal gives the opener no list at
    // all.
    connect(_reset, &QPushButton::clicked, this,
            [this] { kit::closeRoute(this, QVariant::fromValue(QList<Persons>())); });
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &q) { searchChanged(q); });
    // Rows are told apart by their place in the list: entries that are no person (the filters'
    // "No responsible" and "... is not me") have no e-mail of their own.
    connect(_tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        // The stored index is still valid at a click, because the code that changes _persons calls
        // fill() afterwards. The answer holds just the clicked person, with selected set.
        const int chosen = item->data(0, kKey).toInt();
        QList<Persons> out;
        for (int i = 0; i < _persons.size(); ++i) {
            Persons p = _persons[i];
            p.selected = i == chosen;
            if (p.selected) out.push_back(p);
        }
        kit::closeRoute(this, QVariant::fromValue(out));
    });
    if (const auto &invite = pickerEntityEditors().inviteEmployee; invite && _look.addEmployee) {
        // The callback may run after the picker has closed; the QPointer then makes it do nothing.
        // When invite returns no widget, no row is added.
        QPointer<AssignPickerView> self(this);
        if (QWidget *row = invite(this, [self](const QList<Persons> &members) {
                if (self) self->addMembers(members);
            }))
            _column->addWidget(row);
    }
    fill(QString());
}

void AssignPickerView::addMembers(const QList<Persons> &members) {
    // The typed address is left out of the comparison, so a person who was only typed so far can
    // join as a real member. Addresses are compared in lower case, and one that occurs twice in
    // members is added once.
    QSet<QString> listed;
    for (int i = 0; i < _persons.size(); ++i)
        if (i != _typed) listed.insert(_persons[i].email.toLower());
    for (const auto &m : members) {
        if (m.email.isEmpty() || listed.contains(m.email.toLower())) continue;
        listed.insert(m.email.toLower());
        // Only uid, name and e-mail are taken over, so a tick on the incoming entry is not.
        Persons p;
        p.uid = m.uid;
        p.name = m.name;
        p.email = m.email;
        // Appending leaves the earlier indexes as they are, _typed among them.
        _persons.append(p);
    }
    fill(_search->text());
    updateGeometry();
}

void AssignPickerView::searchChanged(const QString &text) {
    const QString typed = text.trimmed();
    // _typed is the index of the entry made from the search text, or -1 when there is none. It
    // must be reset in the same step as the removal, or it would point at another person.
    const auto dropTyped = [this] {
        if (_typed >= 0 && _typed < _persons.size()) _persons.removeAt(_typed);
        _typed = -1;
    };
    if (typed.isEmpty()) {
        dropTyped();
    } else {
        // A typed address of nobody in the list (and not the user's own) is offered as the last
        // entry, so that the work can go to someone outside the organisation's list.
        bool listed = typed.compare(_login, Qt::CaseInsensitive) == 0;
        // The typed entry is passed over, or it would find itself here and be dropped as soon as a
        // blank is added to the text.
        for (int i = 0; i < _persons.size() && !listed; ++i)
            listed = i != _typed && _persons[i].email.compare(typed, Qt::CaseInsensitive) == 0;
        const bool offered = !listed && AppRegExp::emailRegExp().match(typed).hasMatch();
        if (!offered) {
            dropTyped();
        } else if (_typed < 0 || _persons[_typed].email != typed) {
            // A changed address replaces the earlier typed entry, so there is at most one of them.
            // It is appended last, which is why its index is the size less one.
            dropTyped();
            Persons p;
            p.name = typed;
            p.email = typed;
            _persons.append(p);
            _typed = int(_persons.size()) - 1;
        }
    }
    fill(text);
    updateGeometry();
}

void AssignPickerView::fill(const QString &query) {
    _tree->clear();
    bool anySelected = false;
    for (const Persons &p : std::as_const(_persons)) anySelected = anySelected || p.selected;
    // Reset is offered only while somebody is chosen.
    _reset->setVisible(anySelected);
    for (int index = 0; index < _persons.size(); ++index) {
        const Persons &p = _persons[index];
        const QString shown = p.name.isEmpty() ? p.email : p.name;
        // The e-mail is searched as well as the text shown, so a person listed by name is also
        // found by address.
        if (!query.isEmpty() && !shown.toLower().contains(query.trimmed().toLower()) &&
            !p.email.contains(query.trimmed(), Qt::CaseInsensitive))
            continue;
        auto *item = new QTreeWidgetItem(_tree);
        item->setText(0,
                      p.email == _login ? shown + QStringLiteral(" (") + loc(QStringLiteral("pk_me")) + QLatin1Char(')')
                                        : shown);
        // The filters' entries that are no person: "... is not me" in the accent colour, "No
        // responsible" in grey.
        item->setIcon(0, personIcon(p));
        // This is the index into _persons and not the row number: when a search leaves only the
        // third person, row 0 carries 2.
        item->setData(0, kKey, index);
        markSelected(item, p.selected, _look.selectionBackground);
    }
}

// There are three ways to an icon: a fixed symbol for the two filter entries, the avatar widget
// drawn into a pixmap, or the first letter on a coloured disc when there is no avatar widget.
QIcon AssignPickerView::personIcon(const Persons &p) {
    const QSize box = _tree->iconSize();
    // The filters' entries that are no person: "... is not me" in the accent colour, "No
    // responsible" in grey.
    if (p.uid == QLatin1String("not_me") || p.uid == QLatin1String("no_user")) {
        const QColor tint = p.uid == QLatin1String("not_me")
                ? role(AppColorRole::iconPrimaryOrange500, kit::primaryColor())
                : kit::hintColor();
        const QString icon = p.uid == QLatin1String("no_user") ? QStringLiteral("assets/icons/user_grey.svg")
                                                                : QStringLiteral("assets/icons/user.svg");
        return QIcon(kit::iconPixmap(icon, box, tint));
    }
    const qreal dpr = _tree->devicePixelRatioF();
    // The pixmap has box * dpr real pixels, but with its ratio set it is drawn on in box units: at
    // a ratio of 2, a 32-unit box has 64 pixels a side.
    QPixmap pixmap(box * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QWidget *avatar = p.uid.isEmpty() ? nullptr : _avatars.value(p.uid).data();
    // The map also keeps a null for a person for whom no avatar could be made, so the attempt is
    // made once per view and not at each refill.
    if (!avatar && !p.uid.isEmpty() && !_avatars.contains(p.uid)) {
        if (const AppScope *scope = AppScope::current(); scope && scope->makeAvatar)
            avatar = scope->makeAvatar(p.uid, box.height() / 2.0, this);
        _avatars.insert(p.uid, avatar);
        if (avatar) {
            // The widget stays hidden and serves only as a source for render(). Its changed signal
            // is queued, so that refreshAvatars() runs from the event loop and not in the middle
            // of the avatar's own update.
            avatar->hide();
            avatar->setFixedSize(box);
            // The photo arrives later (or changes): the rows take it as it comes.
            if (auto *user = qobject_cast<kit::BaseUserAvatar *>(avatar))
                connect(user, &kit::BaseUserAvatar::changed, this, [this] { refreshAvatars(); },
                        Qt::QueuedConnection);
        }
    }
    if (avatar) {
        // With DrawChildren alone the window background is not painted, so the area around the
        // picture stays transparent.
        avatar->render(&pixmap, {}, {}, QWidget::DrawChildren);
        return QIcon(pixmap);
    }
    // No picture to show: the first letter on the colour of the name.
    const QString name = p.name.trimmed().isEmpty() ? p.email.trimmed() : p.name.trimmed();
    const QColor fill = generateAvatarColor(name);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(box)));
    // The weighted brightness picks the letter's colour: yellow (1, 1, 0) gives 0.886 and a black
    // letter, blue (0, 0, 1) gives 0.114 and a white one.
    painter.setPen(0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF() < 0.5 ? Qt::white : Qt::black);
    painter.setFont(kit::kitFont(box.height() * 0.5, 600));
    painter.drawText(QRectF(QPointF(0, 0), QSizeF(box)), Qt::AlignCenter, name.left(1).toUpper());
    return QIcon(pixmap);
}

// Replaces only the icons, so the rows, the scroll position and the current row stay, which a
// fill() would lose. People without an avatar widget keep their letter.
void AssignPickerView::refreshAvatars() {
    for (int i = 0; i < _tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = _tree->topLevelItem(i);
        const int index = item->data(0, kKey).toInt();
        if (index >= 0 && index < _persons.size() && _avatars.value(_persons[index].uid))
            item->setIcon(0, personIcon(_persons[index]));
    }
}

// ---- openers ------------------------------------------------------------------------------

QCoro::Task<std::optional<std::optional<ProjectElement>>>
showDesktopProjectPickerDialog(QWidget *anchor, QMap<int, QList<ProjectElement>> groups, QString currentUid, Side side,
                               bool showReset) {
    // The lambda holds copies of the arguments, so building the view does not depend on the
    // caller's objects.
    auto done = kit::showBaseDesktopSelector(anchor, pickerSelectorContent([=](QWidget *parent) {
                                                 return new ProjectPickerView(groups, currentUid, showReset, parent);
                                             }),
                                             side, false);
    const QVariant v = co_await done;
    co_return resolveProjectPickerResult(v, currentUid);
}

QCoro::Task<std::optional<QList<TagElement>>> showDesktopTagPickerDialog(QWidget *anchor, QList<TagElement> tree,
                                                                         QStringList selectedUids, Side side) {
    // The cubit gets the ticks and the tree before the view exists, because the view's constructor
    // already draws from its state.
    auto cubit = std::make_shared<TagPickerDialogCubit>(selectedUids);
    cubit->initialize();
    cubit->syncTags(tree);
    // Shared by this coroutine and the view's callback. It stays empty until the first toggle: a
    // picker dismissed untouched gives no result, while ticking one tag and then dismissing gives
    // the list with that tag.
    auto latest = std::make_shared<std::optional<QList<TagElement>>>();
    auto done = kit::showBaseDesktopSelector(
            anchor, pickerSelectorContent([=](QWidget *parent) {
                return new TagPickerView(
                        cubit, [latest](QList<TagElement> l) { *latest = std::move(l); }, parent);
            }),
            side, false);
    const QVariant v = co_await done;
    if (v.isValid() && v.canConvert<PickedTags>()) co_return v.value<PickedTags>().tags;
    // Dismissed: the toggles made so far are kept.
    co_return *latest;
}

QCoro::Task<std::optional<MarkerElement>> showDesktopMarkerPickerDialog(QWidget *anchor, QList<MarkerElement> markers,
                                                                        std::optional<MarkerElement> current, Side side,
                                                                        bool showReset, std::function<void()> onReset) {
    auto done = kit::showBaseDesktopSelector(anchor, pickerSelectorContent([=](QWidget *parent) {
                                                 return new MarkerPickerView(markers, current, parent, showReset);
                                             }),
                                             side, false);
    const QVariant v = co_await done;
    // Runs also when the current marker is clicked again, since that closes with false too. When
    // current is empty, a reset and a dismissal both return an empty optional, and only this call
    // tells the caller which it was.
    if (onReset && v.typeId() == QMetaType::Bool && !v.toBool()) onReset();
    co_return resolveMarkerPickerResult(v, current);
}

QCoro::Task<std::optional<int>> showDesktopStatusPicker(QWidget *anchor, QVector<kit::StatusRow> rows, Side side) {
    auto done = kit::showBaseDesktopSelector(
            anchor, pickerSelectorContent([=](QWidget *parent) { return new StatusPickerView(rows, parent); }), side,
            false, 300);
    const QVariant v = co_await done;
    // The test is on validity and not on the number, so a status code of 0 still counts as a
    // choice.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toInt();
}

QCoro::Task<std::optional<QList<Persons>>> showDesktopAssignPickerDialog(QWidget *anchor, QString login,
                                                                         QList<Persons> persons, Side side) {
    // Not a coroutine itself: it hands back the task of the overload below, with the default look.
    return showDesktopAssignPickerDialog(anchor, std::move(login), std::move(persons), side, AssignPickerLook{});
}

QCoro::Task<std::optional<QList<Persons>>> showDesktopAssignPickerDialog(QWidget *anchor, QString login,
                                                                         QList<Persons> persons, Side side,
                                                                         AssignPickerLook look) {
    auto done = kit::showBaseDesktopSelector(anchor, pickerSelectorContent([=](QWidget *parent) {
                                                 return new AssignPickerView(persons, login, parent, look);
                                             }),
                                             side, false);
    const QVariant v = co_await done;
    // An empty list passes this test: it comes from Reset, and callers must keep it apart from
    // nullopt, which means dismissed.
    if (!v.isValid() || !v.canConvert<QList<Persons>>()) co_return std::nullopt;
    co_return v.value<QList<Persons>>();
}

} // namespace vel::pickers
