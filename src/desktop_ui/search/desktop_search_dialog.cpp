/*
 * Builds and runs the search surface, either as a centred popup over the root navigator or as a
 * page on a tab. Typed text goes to the SearchCubit, whose states come back through onState; that
 * method picks one of the stacked views and hands over to rebuildResults. Tasks, cards and columns
 * get a holder of their own per query, while projects, tags, markers and boards are filtered from
 * lists already in memory. _resultsKey records what the shown results were built for, so code that
 * changes the underlying data clears it before calling onState. Result rows carry their own onTap
 * closures, which end in choose, openTask or openCard.
 */
#include "desktop_ui/search/desktop_search_dialog.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "core/helpers/safe_path.h"
#include "core/locator/service_locator.h"
#include "data/services/achievment_service/achievment_service.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/tasks_service/tasks_service.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_list/desktop_task_list_view.h"
#include "domain/cubit/overview/overview_cubits.h"
#include "domain/bloc/task_list/task_list_bloc.h"
#include "domain/models/checklist/checklist_item.h"
#include "domain/services/checklist/checklist_codec.h"
#include "screens/boards/boards_page.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace vel::search_ui {

using kit::loc;

namespace {

// A picture file decoded at the size it is shown, cropped to fill it, kept while the file is
// unchanged (the key holds its modification time, so a new cover is read again).
QPixmap coverThumbnail(const QString &path, QSize size, qreal dpr) {
    const QFileInfo info(path);
    // Works in device pixels: a 24x24 target at a ratio of 2 is decoded at 48x48, so it stays
    // sharp on a dense screen.
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    // A missing file or an empty target gives a null pixmap, as does a failed read below. Callers
    // test isNull and draw without the picture.
    if (!info.exists() || pixels.isEmpty()) return {};
    const QString key = QStringLiteral("search-cover:%1:%2:%3x%4")
                                .arg(path)
                                .arg(info.lastModified().toMSecsSinceEpoch())
                                .arg(pixels.width())
                                .arg(pixels.height());
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) return cached;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    // Scaling during the read avoids holding the full picture in memory. A 4000x3000 file for a
    // 100x100 target is read at 133x100, and the copy below then cuts 100 columns starting at x =
    // 16. If the format cannot tell its size beforehand, the picture is read unscaled and its
    // centre is kept.
    if (full.isValid() && !full.isEmpty()) reader.setScaledSize(full.scaled(pixels, Qt::KeepAspectRatioByExpanding));
    const QImage image = reader.read();
    if (image.isNull()) return {};
    QPixmap out = QPixmap::fromImage(
            image.copy(QRect((image.width() - pixels.width()) / 2, (image.height() - pixels.height()) / 2,
                             pixels.width(), pixels.height())));
    // Without the ratio a 48-pixel cover would be painted 48 units wide instead of 24. It is set
    // before the insert so that a pixmap found in the cache later carries it too.
    out.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, out);
    return out;
}

} // namespace

QSize desktopSearchDialogSize(QSize window) {
    // Keeps 24 free on both sides and stops growing at 880x600. A 1000x600 window gives 880x552:
    // 952 is cut to 880, and 552 is below the limit. The lower bound of 0 keeps a window smaller
    // than 48 from giving a negative size.
    return {std::clamp(window.width() - 48, 0, 880), std::clamp(window.height() - 48, 0, 600)};
}

namespace search_dialog_local {

// Goes depth first and puts a parent before its descendants. Children are visited even when their
// parent does not match, so a hit deep in the tree is still found. Items are told apart by uid
// alone: the second one with the same uid is skipped together with its subtree, which also ends
// the descent if a tree should contain itself.
template <class T, class Children>
void walk(const QList<T> &forest, const std::function<bool(const T &)> &match, Children children, QSet<QString> &seen,
          QList<T> &out) {
    for (const T &item : forest) {
        if (seen.contains(item.uid)) continue;
        // Marked before the match is tried and before the descent, so an item that does not match
        // counts as visited too.
        seen.insert(item.uid);
        if (match(item)) out.push_back(item);
        walk(children(item), match, children, seen, out);
    }
}

// Starts each search with a fresh set of seen uids. The items in the result are copies that still
// have their children attached.
template <class T, class Children>
QList<T> flatten(const QList<T> &forest, const std::function<bool(const T &)> &match, Children children) {
    QList<T> out;
    QSet<QString> seen;
    walk(forest, match, children, seen, out);
    return out;
}

QColor surface() { return kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()); }
QColor border() { return kit::role(AppColorRole::searchResultBorder, kit::withOpacity(kit::textColor(), 0.1)); }
QColor secondaryText() { return kit::role(AppColorRole::secondaryText, kit::hintColor()); }

QLabel *label(const QString &text, double px, int weight, QColor color, QWidget *parent, const QString &name = {}) {
    auto *l = new QLabel(text, parent);
    l->setFont(kit::kitFont(px, weight));
    // HexArgb writes the alpha into the style sheet; the plain colour name would drop it and turn
    // a translucent colour solid.
    l->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    if (!name.isEmpty()) l->setObjectName(name);
    return l;
}

// Three placeholder rows while the first answers are on their way.
class SearchShimmer : public QWidget {
public:
    explicit SearchShimmer(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("SearchShimmer")); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kit::withOpacity(kit::textColor(), 0.06));
        // Blocks of 72 at a pitch of 80 start at 0, 80 and 160, which leaves gaps of 8 like those
        // between the result rows.
        for (int i = 0; i < 3; ++i) p.drawRoundedRect(QRectF(0, i * 80, width(), 72), 8, 8);
    }
};

// Gives null when the notification planner, the change operations or the achievement service is
// not registered. rebuildResults accepts null and then shows the task area without a view in it.
std::shared_ptr<TaskListBloc> makeSearchTaskList() {
    auto &l = locator();
    if (!l.isRegistered<TaskNotificationPlanner>() || !l.isRegistered<TaskChangeOperations>() ||
        !l.isRegistered<AchievmentService>())
        return nullptr;
    auto planner = l.get<TaskNotificationPlanner>();
    auto tasks = l.get<TasksService>();
    auto user = l.get<UserStorage>();
    auto sync = l.get<SyncService>();
    auto changes = l.get<TaskChangeOperations>();
    auto settings = l.get<SettingsService>();
    auto achievements = l.get<AchievmentService>();
    return std::make_shared<TaskListBloc>(
            TaskListBlocServices{*planner, *tasks, *user, *sync, *changes, *settings, *achievements});
}

// Callers move their member in, which leaves it null, so closing twice or closing a holder that
// was not created does nothing. The close runs detached, and nobody waits for its end.
void closeHolder(std::shared_ptr<state::StateHolderBase> holder) {
    if (!holder) return;
    // The lambda captures nothing on purpose: the closure object is gone after this statement
    // while the coroutine may still be suspended. The holder is a parameter instead, which lives
    // in the coroutine frame and keeps the object alive until its close has finished.
    auto job = [](std::shared_ptr<state::StateHolderBase> h) -> QCoro::Task<> {
        // The concrete type is looked up because each branch calls that type's own close. A holder
        // of a type without a branch is released without being closed, so a new kind of holder
        // needs a branch here.
        if (auto *b = dynamic_cast<TaskListBloc *>(h.get())) {
            auto c = b->close();
            co_await std::move(c);
        } else if (auto *c1 = dynamic_cast<SearchCardsCubit *>(h.get())) {
            auto c = c1->close();
            co_await std::move(c);
        } else if (auto *c2 = dynamic_cast<SearchColumnsCubit *>(h.get())) {
            auto c = c2->close();
            co_await std::move(c);
        } else if (auto *c3 = dynamic_cast<SearchCubit *>(h.get())) {
            auto c = c3->close();
            co_await std::move(c);
        }
    }(std::move(holder));
    async::detach(std::move(job), QStringLiteral("Search holder closed"));
}

// Allows one popup at a time in the whole program. showDesktopSearchDialog sets it before the push
// and clears it once the route has completed.
bool dialogOpen = false;

} // namespace search_dialog_local
using namespace search_dialog_local;

// Matches the whole tree, not just its top level. The found projects keep their children, which
// fillFromHolders strips before it passes one on.
QList<ProjectElement> matchingSearchItems(const QList<ProjectElement> &forest,
                                          const std::function<bool(const ProjectElement &)> &match) {
    return flatten(forest, match, [](const ProjectElement &p) { return p.children; });
}
QList<TagElement> matchingSearchItems(const QList<TagElement> &forest,
                                      const std::function<bool(const TagElement &)> &match) {
    return flatten(forest, match, [](const TagElement &t) { return t.subElements; });
}

// The order of the marks here is their order from left to right in the footer, and the accessible
// description of a card lists them as well. The delegate picks icons by comparing these exact
// strings, so a mark renamed here has to be renamed in paint too.
QStringList cardFooterMarks(const CardElement &card) {
    QStringList marks;
    if (card.cost != 0) marks << QStringLiteral("budget");
    if (card.countFiles != 0) marks << QStringLiteral("files");
    if (card.countMessages != 0) marks << QStringLiteral("comments");
    if (!card.comment.trimmed().isEmpty()) marks << QStringLiteral("description");
    const QList<ChecklistItem> items = ChecklistCodec::decode(card.checkList, card.uid);
    if (!items.isEmpty()) {
        int done = 0;
        for (const auto &i : items) done += i.isChecked ? 1 : 0;
        // Three items with two of them checked give "checklist 2/3". The delegate cuts off the
        // leading word and its space, ten characters, to get the "2/3" it draws.
        marks << QStringLiteral("checklist %1/%2").arg(done).arg(items.size());
    }
    return marks;
}

// Hands out a reference so that the source can be assigned from elsewhere. It starts empty, which
// rebuildResults takes as no folder, and cards are then shown without covers. searchEnvironment
// copies the function, so an assignment reaches surfaces opened after it.
std::function<QString()> &databasesFolderSource() {
    static std::function<QString()> source;
    return source;
}

// ---- result rows --------------------------------------------------------------------------

void SearchResultModel::setRows(std::vector<SearchRow> rows) {
    // The rows are replaced as a whole, so the swap has to lie between the two reset calls. The
    // end call emits modelReset, which makes the view drop its old layout and makes
    // SearchResultList announce new accessibility nodes.
    beginResetModel();
    _rows = std::move(rows);
    endResetModel();
}
// The list is flat: a valid parent index is a row, and rows have no children.
int SearchResultModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }
QVariant SearchResultModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return {};
    // The roles carry just the title. Everything else in a row is read by the delegate straight
    // from rows().
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return _rows[size_t(index.row())].title;
    return {};
}

// Has to add up to what paint uses, or rows overlap or leave holes. The last 8 in the sums is the
// gap below the box. A plain row is 52 and a column 80; a card with a footer is 100, and with a
// cover as well 250.
int SearchResultDelegate::rowHeight(const SearchRow &row) {
    switch (row.kind) {
    case SearchRow::Kind::plain:
    case SearchRow::Kind::marker: return 44 + 8;
    case SearchRow::Kind::column: return 8 + 28 + 4 + 24 + 8 + 8;
    case SearchRow::Kind::card: {
        int h = 8 + 28 + 4 + 24 + 8 + 8;
        if (!row.marks.isEmpty() || !row.performer.isEmpty()) h += 4 + 16;
        if (!row.coverPath.isEmpty()) h += 150;
        return h;
    }
    }
    return 52;
}

QSize SearchResultDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The cast is unchecked, so this delegate works on a view whose model is directly a
    // SearchResultModel; a proxy model in between would break both this and paint.
    const auto *model = static_cast<const SearchResultModel *>(index.model());
    return {option.rect.width(), rowHeight(model->rows()[size_t(index.row())])};
}

void SearchResultDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = static_cast<const SearchResultModel *>(index.model());
    const SearchRow &row = model->rows()[size_t(index.row())];
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on pixel centres, and the bottom inset also
    // leaves out the gap counted in rowHeight. A row of height 52 starting at 0 gets a box from
    // 0.5 to 43.5.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -8.5);
    QPainterPath shape;
    shape.addRoundedRect(box, 8, 8);
    QColor fill = row.fill.value_or(surface());
    // Hover darkens a light fill and lightens a dark one, so the change shows on coloured cards
    // and in both themes.
    if (option.state & QStyle::State_MouseOver) fill = fill.lightness() > 128 ? fill.darker(104) : fill.lighter(115);
    p->fillPath(shape, fill);
    p->setPen(QPen(border(), 1));
    p->drawPath(shape);
    // Weighted brightness of the fill as painted, hover included. Pure blue gives 0.114 and counts
    // as dark, so its title is white; a yellow of red 1.0 and green 0.8 gives about 0.77 and gets
    // a black title.
    const bool dark = 0.299 * fill.redF() + 0.587 * fill.greenF() + 0.114 * fill.blueF() < 0.5;
    // A colour set on the row wins, as markers do with their foreground. Next comes black or white
    // against the row's own fill, and the theme's text colour is left for rows without a fill.
    const QColor title = row.text.value_or(row.fill ? (dark ? Qt::white : Qt::black) : kit::textColor());
    const QColor secondary = row.fill ? (dark ? QColor(0x84, 0x85, 0x94) : QColor(0x4A, 0x4B, 0x56)) : secondaryText();
    double y = box.top();
    if (!row.coverPath.isEmpty()) {
        const QRectF target(box.left(), box.top(), box.width(), 150);
        const QPixmap cover = coverThumbnail(row.coverPath, target.size().toSize(), p->device()->devicePixelRatioF());
        if (!cover.isNull()) {
            p->save();
            // Clipping to the box rounds the upper corners of the picture. The inner save and
            // restore confine the clip to the cover, so the text below is drawn unclipped.
            p->setClipPath(shape);
            p->drawPixmap(target.topLeft(), cover);
            p->restore();
        }
        // The height is used up even if the picture could not be read, because rowHeight goes by
        // the path alone and has already reserved it.
        y += 150;
    }
    const double left = box.left() + 12;
    const double right = box.right() - 12;
    if (row.kind == SearchRow::Kind::plain || row.kind == SearchRow::Kind::marker) {
        const QRectF line(left, y, right - left, 44);
        const QPixmap cover = row.iconCover.isEmpty()
                ? QPixmap()
                : coverThumbnail(row.iconCover, {24, 24}, p->device()->devicePixelRatioF());
        if (!cover.isNull()) {
            // A board's own cover in place of its icon; someone else's board carries the person.
            QPainterPath round;
            // The offset of 10 centres a 24-high picture in the 44-high line.
            round.addRoundedRect(QRectF(left, y + 10, 24, 24), 6, 6);
            p->save();
            p->setClipPath(round);
            p->drawPixmap(QPointF(left, y + 10), cover);
            p->restore();
            // Drawn after the restore so that the rounded clip does not cut it. The 16-wide badge
            // starts 8 in and 8 down, so it ends flush with the lower right corner of the 24-wide
            // cover.
            if (row.sharedBadge)
                p->drawPixmap(QPointF(left + 8, y + 18),
                              kit::iconPixmap(QStringLiteral("assets/icons/user_alone.svg"), {16, 16},
                                              kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor())));
        } else if (!row.icon.isEmpty()) {
            p->drawPixmap(QPointF(left, y + 10), kit::iconPixmap(row.icon, {24, 24}, row.iconTint));
        }
        p->setPen(title);
        p->setFont(kit::kitFont(row.kind == SearchRow::Kind::marker ? 14 : 15, 400));
        // The indent is the 24 of the icon plus a gap of 8, and it depends on icon, not on
        // iconCover. A row with a cover therefore has to set an icon as well, as the board rows
        // do, or its title would run over the cover.
        const QRectF text = line.adjusted(row.icon.isEmpty() ? 0 : 32, 0, 0, 0);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(row.title, Qt::ElideRight, int(text.width())));
        // Balances the save at the top of the method. Without it this early return would leave the
        // pen, the font and the render hint changed for the next row.
        p->restore();
        return;
    }
    // Cards and columns: the board line, then the name, then (cards) the footer.
    y += 8;
    // The icon is 20 high in a line of 28, hence the 4. The board name starts 24 further right,
    // which leaves a gap of 4 after the icon.
    p->drawPixmap(QPointF(left, y + 4), kit::iconPixmap(row.subtitleIcon, {20, 20}, secondary));
    p->setPen(secondary);
    p->setFont(kit::kitFont(14, 400));
    const QRectF boardLine(left + 24, y, right - left - 24, 28);
    p->drawText(boardLine, Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(row.subtitle, Qt::ElideRight, int(boardLine.width())));
    y += 28 + 4;
    p->setPen(title);
    p->setFont(kit::kitFont(16, 400));
    const QRectF nameLine(left, y, right - left, 24);
    p->drawText(nameLine, Qt::AlignVCenter | Qt::AlignLeft,
                p->fontMetrics().elidedText(row.title, Qt::ElideRight, int(nameLine.width())));
    y += 24;
    // The same condition as in rowHeight, which adds the 4 + 16 used here. The two have to change
    // together.
    if (row.kind == SearchRow::Kind::card && (!row.marks.isEmpty() || !row.performer.isEmpty())) {
        y += 4;
        double x = right;
        p->setFont(kit::kitFont(10, 400));
        auto icon = [](const QString &mark) {
            if (mark == QStringLiteral("budget")) return QStringLiteral("assets/icons/budget.svg");
            if (mark == QStringLiteral("files")) return QStringLiteral("assets/icons/file.svg");
            if (mark == QStringLiteral("comments")) return QStringLiteral("assets/icons/comments.svg");
            if (mark == QStringLiteral("description")) return QStringLiteral("assets/icons/description.svg");
            return QStringLiteral("assets/icons/check-list.svg");
        };
        // The footer is laid out from the right edge inwards, so the marks are walked backwards to
        // appear in their list order. x is the left end of the space already taken.
        for (auto it = row.marks.crbegin(); it != row.marks.crend(); ++it) {
            const QString text = it->startsWith(QStringLiteral("checklist ")) ? it->mid(10) : QString();
            if (!text.isEmpty()) {
                const int w = p->fontMetrics().horizontalAdvance(text);
                x -= w;
                p->setPen(secondary);
                p->drawText(QRectF(x, y, w, 16), Qt::AlignVCenter, text);
                x -= 2;
            }
            // With right at 300 and a checklist text 20 wide, the text starts at 280, x moves to
            // 278, the icon is drawn at 266 and the next mark ends at 262.
            x -= 12;
            p->drawPixmap(QPointF(x, y + 2), kit::iconPixmap(icon(*it), {12, 12}, secondary));
            x -= 4;
        }
        if (!row.performer.isEmpty()) {
            p->setFont(kit::kitFont(12, 400));
            p->setPen(secondary);
            // The performer gets what the marks have left, less a gap of 8. On a narrow row this
            // could fall below zero, so it stops at 0.
            const double w = std::max(0.0, x - 8 - left);
            p->drawText(QRectF(left, y, w, 16), Qt::AlignVCenter | Qt::AlignRight,
                        p->fontMetrics().elidedText(row.performer, Qt::ElideRight, int(w)));
        }
    }
    p->restore();
}

SearchResultList::SearchResultList(QWidget *parent) : QListView(parent), _model(new SearchResultModel(this)) {
    setObjectName(QStringLiteral("SearchResultList"));
    setAccessibleName(kit::loc(QStringLiteral("srch_title")));
    setModel(_model);
    setItemDelegate(new SearchResultDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row heights differ by kind, footer and cover. With uniform sizes the view would measure one
    // row and use its height for the rest.
    setUniformItemSizes(false);
    viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex &i) { tap(i.row()); });
    // Accessibility keys are row numbers, so after a reset the same key stands for a different
    // result and the nodes have to be announced again.
    connect(_model, &QAbstractItemModel::modelReset, this, [this] { nodesChanged(); });
    attachAccessibility(this);
}

namespace {
// Reads the row back from a key: "R:12" gives 12. A key with another prefix, or with no number
// after it, gives -1.
int searchNodeRow(const QString &key) {
    bool ok = false;
    const int row = key.startsWith(QLatin1String("R:")) ? key.mid(2).toInt(&ok) : -1;
    return ok ? row : -1;
}
} // namespace

// The results form one level: nodes exist under the empty parent key, and a row has none below it.
int SearchResultList::nodeCount(const QString &parent) const {
    return parent.isEmpty() ? int(_model->rows().size()) : 0;
}

QString SearchResultList::nodeKey(const QString &parent, int index) const {
    return parent.isEmpty() && index >= 0 && index < nodeCount({}) ? QStringLiteral("R:%1").arg(index) : QString();
}

int SearchResultList::nodeIndex(const QString &parent, const QString &key) const {
    // A key kept from before a reset may point past the present end, so the number is checked
    // against the current count and answers -1 when it no longer fits. This also turns away a
    // negative number in a key.
    const int row = searchNodeRow(key);
    return parent.isEmpty() && row >= 0 && row < nodeCount({}) ? row : -1;
}

std::optional<a11y::PaintedNode> SearchResultList::node(const QString &key) const {
    const int row = nodeIndex({}, key);
    if (row < 0) return std::nullopt;
    const SearchRow &r = _model->rows()[size_t(row)];
    a11y::PaintedNode n;
    n.name = r.title;
    QStringList about;
    if (!r.subtitle.isEmpty()) about << r.subtitle;
    if (!r.performer.isEmpty()) about << r.performer;
    // Appends the whole list of marks, so a card reads as its board, its performer and then for
    // example "budget, checklist 2/3".
    about << r.marks;
    n.description = about.join(QStringLiteral(", "));
    n.role = QAccessible::ListItem;
    n.state.focusable = true;
    n.rect = visualRect(_model->index(row));
    // The press action is offered just for rows that do something when tapped.
    if (r.onTap) n.actions = {QAccessibleActionInterface::pressAction()};
    return n;
}

// The action's name is not looked at, since press is the one action node offers. An unknown key
// becomes -1, which tap ignores.
void SearchResultList::nodeAction(const QString &key, const QString &) { tap(nodeIndex({}, key)); }

void SearchResultList::tap(int row) {
    if (row < 0 || row >= int(_model->rows().size())) return;
    // The closure is copied before it is called. Running it may replace the rows, and that would
    // destroy the stored function in the middle of its own call.
    const auto action = _model->rows()[size_t(row)].onTap;
    if (action) action();
}

// ---- tabs ---------------------------------------------------------------------------------

QString searchTabTitle(SearchType type, bool isDialog) {
    // On the page the columns tab has a text key of its own. The other titles are looked up by the
    // type's name, so a new SearchType needs a matching text entry.
    if (!isDialog && type == SearchType::columns) return loc(QStringLiteral("srch_tab_column"));
    return loc(QStringLiteral("srch_tab_") + searchTypeName(type));
}

// Whether a tab looks selected is fixed at construction: paintEvent reads _selected, not the
// checked state. A change of selection shows because rebuildTabs replaces the buttons.
SearchTab::SearchTab(SearchType type, bool selected, QWidget *parent, bool isDialog)
    : QAbstractButton(parent), _type(type), _selected(selected), _isDialog(isDialog) {
    setObjectName(QStringLiteral("SearchTab_") + searchTypeName(type));
    setText(searchTabTitle(type, isDialog));
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text());
    setCheckable(true);
    setChecked(selected);
    setFont(kit::kitFont(14, 500));
}

QSize SearchTab::sizeHint() const {
    // Padding of 10 on both sides plus 2 for the outline. A text 50 wide makes a chip of 72 here
    // and one of 68 in the dialog, where the padding is 8 and the height is fixed.
    if (!_isDialog) return {fontMetrics().horizontalAdvance(text()) + 20 + 2, fontMetrics().height() + 16 + 2};
    return {fontMetrics().horizontalAdvance(text()) + 16 + 2, 32};
}

void SearchTab::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!_isDialog) {
        // The page's chip: an outline of radius 4, in high contrast while selected.
        QPainterPath chip;
        chip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(QPen(_selected ? kit::role(AppColorRole::highContrastDivider, kit::textColor())
                                : kit::role(AppColorRole::elevatedSurfaceBorder, border()),
                      1));
        p.drawPath(chip);
        p.setPen(_selected ? kit::role(AppColorRole::highContrastText, kit::textColor())
                           : kit::role(AppColorRole::textGrey500, kit::hintColor()));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    const QColor accent = kit::role(AppColorRole::primaryForeground, kit::primaryColor());
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    p.fillPath(shape, underMouse() ? surface().darker(104) : surface());
    p.setPen(QPen(_selected ? accent : border(), 1));
    p.drawPath(shape);
    p.setPen(_selected ? accent : secondaryText());
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- the dialog ---------------------------------------------------------------------------

DesktopSearchDialog::DesktopSearchDialog(std::shared_ptr<SearchCubit> cubit, SearchDialogEnvironment env,
                                         QWidget *parent, bool isDialog, int tabIndex,
                                         std::shared_ptr<OverviewTabBarCubit> tabBar)
    : QWidget(parent), _isDialog(isDialog), _tabIndex(tabIndex), _tabBar(std::move(tabBar)), _cubit(std::move(cubit)),
      _env(std::move(env)) {
    setObjectName(isDialog ? QStringLiteral("DesktopSearchDialog") : QStringLiteral("SearchScreen"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, isDialog ? 24 : 16, 24, isDialog ? 24 : 0);
    column->setSpacing(0);
    // The page tells the tab bar that its tab shows search until it goes.
    if (!isDialog && _tabBar) _tabBar->openSearchScreen(true, tabIndex);

    // Header: the title, the completed filter, the close button (the page has no close button:
    // it goes back like every page of its tab).
    auto *header = new QHBoxLayout();
    header->setSpacing(0);
    header->addWidget(
            label(loc(QStringLiteral("srch_title")), 20, 600, kit::textColor(), this, QStringLiteral("SearchTitle")),
            1);
    auto *completed = new kit::IconButton(QStringLiteral("assets/icons/hide_completed.svg"), 24, QSize(32, 32), this);
    completed->setObjectName(QStringLiteral("SearchCompletedFilter"));
    completed->setTintRole(AppColorRole::foregroundIcon);
    completed->setCursor(Qt::PointingHandCursor);
    connect(completed, &QAbstractButton::clicked, this, [this] {
        // The button does not change its own look. The new icon and tooltip come with the state
        // that onState receives.
        auto job = _cubit->toggleShowCompleted();
        async::detach(std::move(job), QStringLiteral("Search completed filter"));
    });
    _completed = completed;
    header->addWidget(completed);
    auto *close =
            new kit::IconButton(QStringLiteral("assets/icons/task_properties_close.svg"), 24, QSize(32, 32), this);
    close->setObjectName(QStringLiteral("SearchClose"));
    close->setTintRole(AppColorRole::foregroundIcon);
    close->setToolTip(loc(QStringLiteral("kit_close")));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
    if (isDialog) {
        header->addSpacing(8);
        header->addWidget(close);
    } else {
        // The button is a child of this widget but in no layout here, so if left visible it would
        // appear in the top left corner of the page.
        close->hide();
    }
    column->addLayout(header);
    column->addSpacing(16);

    // The field: search icon, text, clear button.
    auto *fieldBox = new QWidget(this);
    fieldBox->setObjectName(QStringLiteral("DesktopSearchField"));
    fieldBox->setAttribute(Qt::WA_StyledBackground);
    // The selector names the box, since a bare rule would be inherited by the children and draw a
    // border around the icon, the text and the clear button too.
    fieldBox->setStyleSheet(
            QStringLiteral("#DesktopSearchField { background: %1; border: 1px solid %2; "
                           "border-radius: 8px; }")
                    .arg(kit::role(AppColorRole::searchInputFill, surface()).name(QColor::HexArgb),
                         kit::role(AppColorRole::macSearchInputBorder, border()).name(QColor::HexArgb)));
    auto *fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(12, 0, 6, 0);
    fieldRow->setSpacing(8);
    auto *icon = new kit::SvgIcon(QStringLiteral("assets/icons/mac_search_input.svg"), QSize(24, 24), fieldBox);
    icon->setFixedSize(24, 24);
    icon->setTintRole(AppColorRole::foregroundIcon);
    fieldRow->addWidget(icon);
    _field = new QLineEdit(fieldBox);
    _field->setObjectName(QStringLiteral("DesktopSearchFieldText"));
    _field->setFrame(false);
    _field->setPlaceholderText(loc(isDialog ? QStringLiteral("srch_hint") : QStringLiteral("srch_page_hint")));
    _field->setFont(kit::kitFont(isDialog ? 16 : 18, 400));
    _field->setMinimumHeight(44);
    _field->setStyleSheet(
            // The box draws the outline, the same in every state: the text itself has none.
            QStringLiteral("QLineEdit, QLineEdit:focus { background: transparent; border: none; padding: 0; "
                           "color: %1; }")
                    .arg(kit::role(AppColorRole::foregroundText, kit::textColor()).name(QColor::HexArgb)));
    QPalette pal = _field->palette();
    pal.setColor(QPalette::PlaceholderText, kit::role(AppColorRole::textGrey500, kit::hintColor()));
    _field->setPalette(pal);
    fieldRow->addWidget(_field, 1);
    auto *clear = new kit::IconButton(QStringLiteral("assets/icons/mac_search_clear.svg"), 20, QSize(32, 32), fieldBox);
    clear->setObjectName(QStringLiteral("SearchClear"));
    clear->setTintRole(AppColorRole::iconGrey500);
    clear->setToolTip(loc(QStringLiteral("srch_clear")));
    clear->setCursor(Qt::PointingHandCursor);
    clear->hide();
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // Clearing the field from code emits no textEdited, so the cubit has to be told
        // separately.
        _cubit->clearSearch();
        _field->clear();
        // Nothing left to clear: the button goes whether or not the search state changed.
        _clear->hide();
        _field->setFocus();
    });
    _clear = clear;
    fieldRow->addWidget(clear);
    // textEdited reports typing by the user but not setText or clear. That is what stops onState
    // from feeding the text it has just copied from the cubit back into the cubit.
    connect(_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        _clear->setVisible(!t.isEmpty());
        _cubit->onChanged(t);
    });
    column->addWidget(fieldBox);
    column->addSpacing(4 + 16);

    // Above the results: the caption while blank, else the tabs.
    _caption = label(loc(QStringLiteral("srch_workspace")), 14, 500, secondaryText(), this,
                     QStringLiteral("SearchCaption"));
    _caption->setFixedHeight(32);
    column->addWidget(_caption);
    _tabsRow = new QWidget(this);
    _tabsRow->setObjectName(QStringLiteral("SearchTabs"));
    _tabsLayout = new QHBoxLayout(_tabsRow);
    _tabsLayout->setContentsMargins(0, 0, 0, isDialog ? 16 : 8);
    _tabsLayout->setSpacing(8);
    column->addWidget(_tabsRow);

    // The results area: the empty states, the placeholder, the lists.
    _stack = new QStackedWidget(this);
    _empty = new QWidget(_stack);
    _empty->setObjectName(QStringLiteral("SearchEmptyState"));
    auto *emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->setContentsMargins(8, 0, 8, 0);
    emptyColumn->setSpacing(16);
    emptyColumn->addStretch(1);
    _emptyPicture = new QLabel(_empty);
    _emptyPicture->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyPicture);
    _emptyTitle = label(QString(), 20, 600, kit::role(AppColorRole::primaryForeground, kit::textColor()), _empty,
                        QStringLiteral("SearchEmptyTitle"));
    _emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(_emptyTitle);
    _emptySubtitle = label(QString(), 14, 400, kit::role(AppColorRole::secondaryForeground, kit::hintColor()), _empty,
                           QStringLiteral("SearchEmptySubtitle"));
    _emptySubtitle->setAlignment(Qt::AlignCenter);
    _emptySubtitle->setWordWrap(true);
    emptyColumn->addWidget(_emptySubtitle);
    emptyColumn->addStretch(1);
    _stack->addWidget(_empty);
    _shimmer = new SearchShimmer(_stack);
    _stack->addWidget(_shimmer);
    _list = new SearchResultList(_stack);
    _stack->addWidget(_list);
    // The page's one picture for an empty text or an empty result.
    auto *background = new QLabel(_stack);
    background->setObjectName(QStringLiteral("SearchEmptyBackground"));
    background->setAlignment(Qt::AlignCenter);
    background->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/search_empty_bg.svg"), {240, 200}));
    _background = background;
    _stack->addWidget(_background);
    _taskHost = new QWidget(_stack);
    _taskHost->setObjectName(QStringLiteral("SearchTaskResults"));
    auto *taskColumn = new QVBoxLayout(_taskHost);
    taskColumn->setContentsMargins(0, 0, 0, 0);
    _stack->addWidget(_taskHost);
    column->addWidget(_stack, 1);

    // The app-wide lists the kinds of projects, tags and markers are matched against.
    if (_env.projects) {
        _env.projects->add(LoadProjectsEvent{});
        // The handler calls onState, so the subscription is made after the widgets that method
        // touches exist. Clearing the key forces a rebuild: with the query unchanged,
        // rebuildResults would otherwise keep the rows made from the old list. The same holds for
        // tags and markers below.
        _holderSubs[0] = _env.projects->listen([this](const ProjectsState &) {
            _resultsKey.clear();
            onState(_cubit->state());
        });
    }
    if (_env.tags) {
        _env.tags->add(LoadTagsEvent{});
        _holderSubs[1] = _env.tags->listen([this](const TagsState &) {
            _resultsKey.clear();
            onState(_cubit->state());
        });
    }
    if (_env.markers) {
        _env.markers->add(LoadMarkersEvent{});
        _holderSubs[2] = _env.markers->listen([this](const MarkersState &) {
            _resultsKey.clear();
            onState(_cubit->state());
        });
    }
    reloadBoards();

    // Every finished search (a new query, or the repeat after a sync) reads the boards again, so
    // a board a sync added or renamed is listed as it now is.
    _sub = _cubit->listen([this, wasLoading = _cubit->state().isLoading](const SearchState &s) mutable {
        // Acts on the step from loading to finished, not on every idle state. reloadBoards ends in
        // a direct call of onState rather than in a cubit state, so it does not set itself off
        // again.
        if (wasLoading && !s.isLoading) reloadBoards();
        wasLoading = s.isLoading;
        onState(s);
    });
    onState(_cubit->state());
    // The caret is in the field once the dialog shows.
    QTimer::singleShot(0, _field, [f = QPointer<QLineEdit>(_field)] {
        // The field is also the timer's context, so the call is dropped if the field is destroyed
        // first. A field that is still hidden leaves the focus where it is.
        if (f && f->isVisible()) f->setFocus();
    });
}

DesktopSearchDialog::~DesktopSearchDialog() {
    *_alive = false;
    if (!_isDialog && _tabBar) _tabBar->openSearchScreen(false, _tabIndex);
    // Subscriptions go before the holders are closed, so a state emitted during a close cannot
    // call into an object that is being taken apart.
    _sub = {};
    _listSub = {};
    for (auto &s : _holderSubs) s = {};
    // The view was built on a reference to the task bloc. Left to the parent's cleanup it would be
    // deleted after this body, when _taskBloc has already been given away, so it is removed by
    // hand first.
    delete _taskView;
    closeHolder(std::move(_taskBloc));
    closeHolder(std::move(_cards));
    closeHolder(std::move(_columns));
    closeHolder(std::move(_cubit));
}

void DesktopSearchDialog::paintEvent(QPaintEvent *) {
    if (!_isDialog) return; // the page lies on its tab's background
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 24, 24);
    p.fillPath(shape, kit::role(AppColorRole::mutedSurfaceBackground, kit::pageColor()));
}

// Right after a rebuild the list can still hold the previous tabs, hidden: deleteLater leaves them
// as children until the event loop gets to them.
QList<SearchTab *> DesktopSearchDialog::tabs() const {
    return _tabsRow->findChildren<SearchTab *>(QString(), Qt::FindDirectChildrenOnly);
}

QString DesktopSearchDialog::emptyTitle() const {
    // isVisibleTo asks about visibility relative to this widget, so the answer is right even
    // before the surface itself is on screen.
    return _stack->currentWidget() == _empty && _empty->isVisibleTo(this) ? _emptyTitle->text() : QString();
}

bool DesktopSearchDialog::loadingShown() const { return _stack->currentWidget() == _shimmer; }
bool DesktopSearchDialog::backgroundShown() const { return _stack->currentWidget() == _background; }

// The one place that decides what is shown. It runs for cubit states, for changes of projects,
// tags and markers and after boards are read, so it has to be repeatable with the same state. The
// completed filter, the caption and the tabs are brought up to date first, then the stack.
void DesktopSearchDialog::onState(const SearchState &s) {
    // Compared first because setText moves the caret to the end, which would disturb someone
    // typing in the middle of the text.
    if (_field->text() != _cubit->text()) _field->setText(_cubit->text());
    _clear->setVisible(!_field->text().isEmpty());
    // The plain cast relies on the constructor storing a kit::IconButton in _completed.
    auto *completed = static_cast<kit::IconButton *>(_completed);
    completed->setAsset(s.showCompleted ? QStringLiteral("assets/icons/show_completed.svg")
                                        : QStringLiteral("assets/icons/hide_completed.svg"));
    completed->setToolTip(
            loc(s.showCompleted ? QStringLiteral("srch_hide_completed") : QStringLiteral("srch_show_completed")));
    // The list jumps to the top once per new query; marking it as processed lets later states of
    // the same query keep the scroll position.
    if (_cubit->queryChanged()) {
        _list->scrollToTop();
        _cubit->markQueryAsProcessed();
    }
    if (!_isDialog) {
        // The page: its picture for an empty text or nothing found, the placeholder until the
        // first kinds answer, else the tabs and the results (a text of spaces is searched).
        _caption->hide();
        const bool nothing = s.textIsEmpty || _cubit->text().isEmpty() || (!s.anyResults() && !s.isLoading);
        // Has to come before rebuildTabs, which makes no new tabs while the row is hidden.
        _tabsRow->setVisible(!nothing && s.anyResults());
        rebuildTabs(s);
        if (nothing) {
            // Forgetting the key means that typing the same query again builds its results anew.
            _resultsKey.clear();
            _stack->setCurrentWidget(_background);
            return;
        }
        if (s.isLoading && !s.anyResults()) {
            _stack->setCurrentWidget(_shimmer);
            return;
        }
        if (!s.has(s.selectedType)) {
            _stack->setCurrentWidget(_background);
            return;
        }
        // An empty key means that nothing is built yet or that a list underneath has changed; in
        // both cases the results are built even while loading goes on.
        if (s.isLoading && !_resultsKey.isEmpty()) return; // a reload keeps the shown results
        rebuildResults(s);
        return;
    }
    // Unlike the page, the dialog treats a text of nothing but spaces as blank and shows the
    // initial picture.
    const bool blank = _cubit->text().trimmed().isEmpty();
    _caption->setVisible(blank);
    _tabsRow->setVisible(!blank && s.anyResults());
    rebuildTabs(s);
    if (blank) {
        _resultsKey.clear();
        _emptyPicture->setPixmap(kit::iconPixmap(kit::isDark()
                                                         ? QStringLiteral("assets/icons/mac_search_initial_dark.svg")
                                                         : QStringLiteral("assets/icons/mac_search_initial_light.svg"),
                                                 {160, 120}));
        _emptyTitle->setText(loc(QStringLiteral("srch_initial_title")));
        _emptySubtitle->setText(loc(QStringLiteral("srch_initial_subtitle")));
        _stack->setCurrentWidget(_empty);
        return;
    }
    // The dialog covers its results with the placeholder during each load. They are not thrown
    // away: if the key is unchanged when loading ends, rebuildResults brings them back.
    if (s.isLoading) {
        _stack->setCurrentWidget(_shimmer);
        return;
    }
    if (!s.has(s.selectedType)) {
        _resultsKey.clear();
        _emptyPicture->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/mac_search_empty.svg"), {120, 120},
                                                 kit::role(AppColorRole::primaryForeground, kit::textColor())));
        _emptyTitle->setText(loc(QStringLiteral("srch_none_title")));
        _emptySubtitle->setText(loc(QStringLiteral("srch_none_subtitle")));
        _stack->setCurrentWidget(_empty);
        return;
    }
    rebuildResults(s);
}

void DesktopSearchDialog::rebuildTabs(const SearchState &s) {
    for (SearchTab *t : tabs()) {
        // A click on a tab changes the selection, and the resulting state can arrive here while
        // that tab's clicked signal is still running. Deleting the button on the spot would pull
        // it from under its own handler, so it is hidden now and deleted later.
        t->hide();
        t->deleteLater();
    }
    // With the row hidden it is enough to retire the old tabs. Their leftover layout items, and
    // the stretch at the end, are taken out by the next run that does build tabs.
    if (!_tabsRow->isVisibleTo(this)) return;
    while (QLayoutItem *item = _tabsLayout->takeAt(0)) delete item;
    for (SearchType type : s.available()) {
        auto *tab = new SearchTab(type, type == s.selectedType, _tabsRow, _isDialog);
        connect(tab, &QAbstractButton::clicked, this, [this, type] {
            _cubit->selectType(type);
            if (QWidget *f = focusWidget()) f->clearFocus();
            _list->scrollToTop();
        });
        _tabsLayout->addWidget(tab);
    }
    _tabsLayout->addStretch(1);
}

void DesktopSearchDialog::rebuildResults(const SearchState &s) {
    // Results are the same as long as the kind, the query and the completed filter are the same.
    // For the query "milk" with completed items hidden, the key is the kind's name followed by
    // "|milk|0".
    const QString key = searchTypeName(s.selectedType) + QLatin1Char('|') + s.searchQuery + QLatin1Char('|') +
            (s.showCompleted ? QLatin1Char('1') : QLatin1Char('0'));
    if (key == _resultsKey) {
        // The results for this key already exist, so the stack just turns back to them, for
        // instance from the placeholder. This keeps the scroll position and avoids a second query.
        _stack->setCurrentWidget(s.selectedType == SearchType::tasks ? _taskHost : static_cast<QWidget *>(_list));
        return;
    }
    _resultsKey = key;
    _listSub = {};
    // The listener was dropped on the line before, so closing these cannot put old rows into the
    // list. The task bloc is not closed here; it stays until the next task results are built or
    // the surface goes.
    closeHolder(std::move(_cards));
    closeHolder(std::move(_columns));
    const QString query = s.searchQuery.trimmed();
    // Row closures and listeners hold this guarded pointer instead of this. It turns null when the
    // surface is destroyed, and they check it before use.
    QPointer<DesktopSearchDialog> self(this);
    switch (s.selectedType) {
    case SearchType::tasks: {
        // A fresh holder for each query and filter: the list of a "search" argument.
        delete _taskView;
        // The old view has to go before the bloc it was built on is closed. The pointer is cleared
        // at once because nothing sets it again when no new bloc can be made, and the next delete
        // must then find null.
        _taskView = nullptr;
        closeHolder(std::move(_taskBloc));
        _taskBloc = _env.makeTaskList ? _env.makeTaskList() : nullptr;
        if (_taskBloc) {
            // The filter is passed inverted: with completed tasks hidden, showCompleted is false
            // and the query's second value is true.
            auto argument =
                    std::make_shared<const TaskArgument>(TaskType::search, SearchQuery{query, !s.showCompleted});
            TaskListEnvironment env;
            env.login = _env.users ? _env.users->readUserLogin().value_or(QString()) : QString();
            // The closure keeps a raw pointer, which stays good because _env owns the service and
            // the destructor deletes the view before the members are released.
            if (SettingsService *settings = _env.settings.get())
                env.taskNameFully = [settings] {
                    // Read anew at each call, so a changed setting takes effect without building
                    // the view again. A value of another type, or a number other than 1, counts as
                    // off.
                    const SettingValue v = settings->getParameter(SettingsArgument::taskNameFully);
                    const qint64 *fully = std::get_if<qint64>(&v);
                    return fully && *fully == 1;
                };
            env.openTask = [self](const TaskRef &task) {
                if (self) self->openTask(task->uid());
            };
            _taskView = new DesktopTaskListView(*_taskBloc, argument, env, _taskHost);
            _taskView->setObjectName(QStringLiteral("SearchTaskList"));
            _taskView->setAccessibleName(kit::loc(QStringLiteral("srch_tab_tasks")));
            _taskHost->layout()->addWidget(_taskView);
            LoadTaskListByParameterEvent e;
            e.argument = argument;
            e.shouldReset = true;
            // Sent after the view exists, so the view is in place for the first answer.
            _taskBloc->add(std::move(e));
        }
        _stack->setCurrentWidget(_taskHost);
        return;
    }
    case SearchType::cards: {
        _cards = std::make_shared<SearchCardsCubit>(query, _env.search, _env.sync, _env.users);
        const QString folder = _env.databasesFolder ? _env.databasesFolder() : QString();
        // One closure serves both the subscription and the direct call below. It rebuilds the full
        // set of rows from the state it is given.
        auto show = [self, folder](const SearchListState<CardElement> &st) {
            if (!self) return;
            // The placeholder appears just while there is nothing to show; cards that arrive
            // before loading ends are listed at once.
            if (st.isLoading && st.items.isEmpty()) return self->_stack->setCurrentWidget(self->_shimmer);
            std::vector<SearchRow> rows;
            for (const CardElement &c : st.items) {
                SearchRow r;
                r.kind = SearchRow::Kind::card;
                r.key = QStringLiteral("search_card_") + c.uid;
                r.title = c.name;
                r.subtitle = c.boardName;
                r.subtitleIcon = c.boardCreatorEmail.isEmpty()
                        ? QStringLiteral("assets/icons/kanban_outlined_20.svg")
                        : QStringLiteral("assets/icons/kanban_outlinded_shared_20.svg");
                r.marks = cardFooterMarks(c);
                if (!c.performerEmail.isEmpty())
                    r.performer = c.performerName.isEmpty() ? c.performerEmail : c.performerName;
                // A cover shows only from a file below the database folder, named by one plain
                // component each.
                if (!folder.isEmpty() && !c.coverFileUid.isEmpty() && !c.coverFileName.isEmpty())
                    if (const auto path = safe_path::join(folder, c.coverFileUid, safe_path::Kind::Name,
                                                          c.coverFileName, safe_path::Kind::Name);
                        path && QFileInfo::exists(*path))
                        r.coverPath = *path;
                // The colour fills the card when no cover file was found, so a card shows its
                // cover or its colour, not both.
                if (!c.coverColor.isEmpty() && r.coverPath.isEmpty())
                    r.fill = HexColor::fromHexOr(c.coverColor, surface());
                // Takes a copy of the card, as the row outlives the state it was made from.
                r.onTap = [self, c] {
                    if (self) self->openCard(c);
                };
                rows.push_back(std::move(r));
            }
            self->showRows(std::move(rows));
        };
        _listSub = _cards->listen(show);
        // The listener is connected before the load starts, so no state of the load is missed.
        auto load = _cards->load();
        async::detach(std::move(load), QStringLiteral("Search cards"));
        // Draws whatever the state is by now: the placeholder while nothing has come, or the rows
        // if the answer is already there.
        show(_cards->state());
        return;
    }
    case SearchType::columns: {
        _columns = std::make_shared<SearchColumnsCubit>(query, _env.search, _env.sync, _env.users);
        auto show = [self](const SearchListState<SearchStage> &st) {
            if (!self) return;
            if (st.isLoading && st.items.isEmpty()) return self->_stack->setCurrentWidget(self->_shimmer);
            std::vector<SearchRow> rows;
            for (const SearchStage &c : st.items) {
                SearchRow r;
                r.kind = SearchRow::Kind::column;
                r.key = QStringLiteral("search_column_") + c.uid;
                r.title = c.name;
                r.subtitle = c.boardName;
                r.subtitleIcon = c.boardCreatorEmail.isEmpty()
                        ? QStringLiteral("assets/icons/kanban_outlined_20.svg")
                        : QStringLiteral("assets/icons/kanban_outlinded_shared_20.svg");
                // A result has no place for a column, so tapping one leads to the board it is on.
                r.onTap = [self, uid = c.boardUid, name = c.boardName] {
                    if (self) self->choose({std::nullopt, uid, name});
                };
                rows.push_back(std::move(r));
            }
            self->showRows(std::move(rows));
        };
        _listSub = _columns->listen(show);
        auto load = _columns->load();
        async::detach(std::move(load), QStringLiteral("Search columns"));
        show(_columns->state());
        return;
    }
    // The remaining kinds are answered at once from memory and need no subscription of their own:
    // changes reach them through _holderSubs and reloadBoards, which clear the key.
    default: fillFromHolders(s.selectedType, query); return;
    }
}

void DesktopSearchDialog::fillFromHolders(SearchType type, const QString &query) {
    const QString q = query.toLower();
    // Matches a part of the name without regard to case, so "Mi" finds "Family". The lowered query
    // is captured by value, because copies of this closure are passed on.
    auto named = [q](const QString &name) { return name.toLower().contains(q); };
    QPointer<DesktopSearchDialog> self(this);
    const QColor orange = kit::role(AppColorRole::iconOrange500, kit::primaryColor());
    std::vector<SearchRow> rows;
    if (type == SearchType::projects && _env.projects) {
        // Until the projects are loaded there are no rows. The loaded state then triggers the
        // constructor's listener, which builds this list again.
        if (const auto *loaded = std::get_if<LoadedProjectsState>(&_env.projects->state())) {
            // Own projects stand before shared ones, so a project present in both is listed once,
            // as the own one.
            const auto found = matchingSearchItems(loaded->projects + loaded->sharedProjects,
                                                   [named](const ProjectElement &p) { return named(p.name); });
            for (const ProjectElement &p : found) {
                SearchRow r;
                r.key = QStringLiteral("search_project_") + p.uid;
                r.title = p.name;
                r.icon = p.sharedProject ? QStringLiteral("assets/icons/upd_share_folder.svg")
                                         : QStringLiteral("assets/icons/mac_search_folder.svg");
                r.iconTint = p.color.isEmpty() ? orange : HexColor::fromHexOr(p.color, orange);
                // The closure keeps a copy without the children, so the chosen argument carries
                // this one project and not its subtree. Tags do the same below.
                ProjectElement flat = p;
                flat.children.clear();
                r.onTap = [self, flat] {
                    if (self) self->choose({TaskArgument(TaskType::project, flat), {}});
                };
                rows.push_back(std::move(r));
            }
        }
    } else if (type == SearchType::tags && _env.tags) {
        if (const auto *loaded = std::get_if<LoadedTagsState>(&_env.tags->state())) {
            const auto found =
                    matchingSearchItems(loaded->tags, [named](const TagElement &t) { return named(t.name); });
            for (const TagElement &t : found) {
                SearchRow r;
                r.key = QStringLiteral("search_tag_") + t.uid;
                r.title = t.name;
                r.icon = t.color.isEmpty() ? QStringLiteral("assets/icons/tag_stroke.svg")
                                           : QStringLiteral("assets/icons/mac_search_tag.svg");
                r.iconTint = t.color.isEmpty() ? kit::role(AppColorRole::primaryIcon, kit::iconColor())
                                               : HexColor::fromHexOr(t.color, orange);
                TagElement flat = t;
                flat.subElements.clear();
                r.onTap = [self, flat] {
                    if (self) self->choose({TaskArgument(TaskType::tag, flat), {}});
                };
                rows.push_back(std::move(r));
            }
        }
    } else if (type == SearchType::markers && _env.markers) {
        if (const auto *loaded = std::get_if<LoadedMarkersState>(&_env.markers->state())) {
            for (const MarkerElement &m : loaded->markers) {
                // Markers have no tree, so they are filtered in place and keep the order of the
                // loaded list.
                if (!named(m.name)) continue;
                SearchRow r;
                r.kind = SearchRow::Kind::marker;
                r.key = QStringLiteral("search_marker_") + m.uid;
                r.title = m.isUppercased ? m.name.toUpper() : m.name;
                r.icon = QStringLiteral("assets/icons/mac_search_drop.svg");
                const QColor fg = HexColor::fromHexOr(m.foregroundColor, kit::textColor());
                r.iconTint = fg;
                // Set explicitly so that paint uses the marker's own colour for the title instead
                // of choosing black or white from the fill.
                r.text = fg;
                if (!m.backgroundColor.isEmpty()) r.fill = HexColor::fromHexOr(m.backgroundColor, surface());
                r.onTap = [self, m] {
                    if (self) self->choose({TaskArgument(TaskType::marker, m), {}});
                };
                rows.push_back(std::move(r));
            }
        }
    } else if (type == SearchType::boards) {
        // A board is also found by its comment, so a row may appear whose title does not contain
        // the query. The lambda is wrapped in std::function by hand because the template deduces
        // its type from that argument, and a bare lambda would not match.
        const auto found = flatten(_boards, std::function<bool(const BoardElement &)>([q](const BoardElement &b) {
                                       return b.name.toLower().contains(q) || b.comment.toLower().contains(q);
                                   }),
                                   [](const BoardElement &b) { return b.subElements; });
        for (const BoardElement &b : found) {
            SearchRow r;
            r.key = QStringLiteral("search_board_") + b.uid;
            r.title = b.name;
            r.icon = b.isShared ? QStringLiteral("assets/icons/mac_search_shared_board.svg")
                                : QStringLiteral("assets/icons/mac_search_board.svg");
            r.iconTint = b.color.isEmpty() ? orange : HexColor::fromHexOr(b.color, orange);
            // The icon set above stays in place next to the cover: it holds the title's indent and
            // is drawn if the file cannot be read. The badge is needed just with a cover, since
            // the icon for a shared board already shows it.
            if (b.hasCover && b.coverPath && QFileInfo::exists(*b.coverPath)) {
                r.iconCover = *b.coverPath;
                r.sharedBadge = b.isShared;
            }
            r.onTap = [self, uid = b.uid, name = b.name] {
                if (self) self->choose({std::nullopt, uid, name});
            };
            rows.push_back(std::move(r));
        }
    }
    showRows(std::move(rows));
}

void DesktopSearchDialog::reloadBoards() {
    if (!_env.boards) return;
    // As in closeHolder, the lambda captures nothing and the coroutine gets what it needs as
    // parameters. The flag and the service are shared pointers, so both outlive the surface if it
    // closes during a read.
    auto job = [](DesktopSearchDialog *self, std::shared_ptr<bool> alive,
                  std::shared_ptr<BoardsService> boards) -> QCoro::Task<> {
        try {
            auto own = boards->getOwnBoards();
            QList<BoardElement> all = co_await std::move(own);
            // The surface may have been destroyed during the wait, and then self must not be
            // touched. The check is therefore repeated after the second wait.
            if (!*alive) co_return;
            auto shared = boards->getSharedBoards();
            all += co_await std::move(shared);
            if (!*alive) co_return;
            // Replaced in one step after both reads, so the results do not show a list with the
            // shared boards still lacking.
            self->_boards = all;
            self->_resultsKey.clear();
            self->onState(self->_cubit->state());
        } catch (const std::exception &) {
            // An unreadable store leaves the boards listed as they were.
        }
    }(this, _alive, _env.boards);
    async::detach(std::move(job), QStringLiteral("Search boards"));
}

void DesktopSearchDialog::showRows(std::vector<SearchRow> rows) {
    _list->resultModel()->setRows(std::move(rows));
    _stack->setCurrentWidget(_list);
}

// A result holds either a task argument or a board's uid and name. The dialog hands it to whoever
// awaits showDesktopSearchDialog by closing its route, while the page acts on it here and stays
// below what it opens.
void DesktopSearchDialog::choose(DesktopSearchResult result) {
    if (_isDialog) {
        kit::closeRoute(this, QVariant::fromValue(result));
        return;
    }
    // The page opens the choice on its own tab.
    if (result.argument) {
        // With no navigator above the page the tap does nothing. The argument travels as a shared
        // pointer to a constant copy, so it does not depend on the row that was tapped.
        if (kit::Navigator *nav = kit::Navigator::of(this))
            nav->pushNamed(QStringLiteral("/task_list_screen"),
                           QVariantMap{{QStringLiteral("taskArgument"),
                                        QVariant::fromValue(std::make_shared<const TaskArgument>(*result.argument))}});
        return;
    }
    if (!result.boardUid.isEmpty()) boards_ui::openBoard(this, result.boardUid, result.boardName);
}

void DesktopSearchDialog::openTask(const QString &uid) {
    // The search stays open under the task window, as under a card's.
    if (QWidget *f = focusWidget()) f->clearFocus();
    auto open = task_details::openTaskByUid(this, uid);
    async::detach(std::move(open), QStringLiteral("Open a found task"));
}

void DesktopSearchDialog::openCard(const CardElement &card) {
    // The search stays open under the card window: the field gives up its caret first.
    if (QWidget *f = focusWidget()) f->clearFocus();
    card_details::CardWindowArgs args;
    args.card = card;
    card_details::showCardDetails(this, std::move(args));
}

// Without the search service or the user storage there is no search, and callers get nothing. The
// other services are optional and stay null when they are not registered.
std::optional<SearchDialogEnvironment> searchEnvironment() {
    auto &l = locator();
    if (!l.isRegistered<SearchService>() || !l.isRegistered<UserStorage>()) return std::nullopt;
    SearchDialogEnvironment env;
    env.search = l.get<SearchService>();
    env.users = l.get<UserStorage>();
    env.sync = l.isRegistered<SyncService>() ? l.get<SyncService>() : nullptr;
    env.settings = l.isRegistered<SettingsService>() ? l.get<SettingsService>() : nullptr;
    env.boards = l.isRegistered<BoardsService>() ? l.get<BoardsService>() : nullptr;
    // If the editors have no environment, the three holders stay null. The constructor then skips
    // their subscriptions, and those kinds give no rows.
    if (const auto editors = editors::editorEnvironment()) {
        env.projects = editors->projectsBloc;
        env.tags = editors->tagsBloc;
        env.markers = editors->markersBloc;
    }
    env.makeTaskList = makeSearchTaskList;
    env.databasesFolder = databasesFolderSource();
    return env;
}

// Returns null when the search services are missing; installSearchRoute puts a page-not-found in
// its place. Each call makes a new cubit, so a page opened again starts with an empty search of
// its own.
QWidget *makeSearchScreenPage(int tabIndex, QWidget *parent) {
    const std::optional<SearchDialogEnvironment> env = searchEnvironment();
    if (!env) return nullptr;
    auto &l = locator();
    auto tabBar = l.isRegistered<OverviewTabBarCubit>() ? l.get<OverviewTabBarCubit>() : nullptr;
    auto cubit = std::make_shared<SearchCubit>(env->users, env->search, env->sync, env->settings);
    return new DesktopSearchDialog(cubit, *env, parent, false, tabIndex, std::move(tabBar));
}

void installSearchRoute(kit::Navigator *navigator, int tabIndex) {
    if (!navigator) return;
    // The tab index is fixed per navigator, so a page pushed there reports to the tab bar under
    // the right tab.
    navigator->addRoute(QStringLiteral("/search_screen"), [tabIndex](const QVariant &, QWidget *parent) -> QWidget * {
        if (QWidget *page = makeSearchScreenPage(tabIndex, parent)) return page;
        return kit::makePageNotFound(parent);
    });
}

namespace search_dialog_local {
// Maps a root widget to the way search opens below it. The keys serve for lookup alone and are not
// dereferenced.
QHash<const QObject *, DesktopSearchScope::Opener> &searchScopes() {
    static QHash<const QObject *, DesktopSearchScope::Opener> scopes;
    return scopes;
}
} // namespace search_dialog_local

void DesktopSearchScope::install(QWidget *root, Opener onOpen) {
    if (!root) return;
    // Asked before the insert: installing again on the same root replaces the opener, but must not
    // connect to destroyed a second time.
    const bool known = searchScopes().contains(root);
    searchScopes().insert(root, std::move(onOpen));
    // Removing the entry matters because a later widget may be given the same address and would
    // otherwise inherit this opener. The handler uses root just as a key, since the widget is
    // already being destroyed by then.
    if (!known) QObject::connect(root, &QObject::destroyed, [root] { searchScopes().remove(root); });
}

Completer<QVariant> DesktopSearchScope::open(QWidget *context) {
    // Climbs from the context itself upwards, so the nearest scope wins. A scope installed with an
    // empty opener is passed over and the climb goes on.
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (const auto it = searchScopes().constFind(w); it != searchScopes().constEnd() && *it) return (*it)();
    if (kit::Navigator *nav = context ? kit::Navigator::of(context) : nullptr)
        return nav->pushNamed(QStringLiteral("/search_screen"));
    Completer<QVariant> none;
    // Completed at once with an invalid value, so a caller that waits for the result is not left
    // hanging.
    none.complete(QVariant());
    return none;
}

// Gives a completer that delivers the DesktopSearchResult chosen in the popup. If a dialog is
// already open, if there is no root navigator or if the services are missing, it is complete from
// the start with an invalid value.
Completer<QVariant> showDesktopSearchDialog(QWidget *context) {
    kit::Navigator *nav = kit::Navigator::rootOf(context);
    const std::optional<SearchDialogEnvironment> found = dialogOpen || !nav ? std::nullopt : searchEnvironment();
    if (!found) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    const SearchDialogEnvironment env = *found;
    auto *route = new kit::PopupRoute(
            [env](QWidget *parent) -> QWidget * {
                // The cubit is made when the route builds its content, and the dialog closes it in
                // its destructor, so a search lives exactly as long as its popup.
                auto cubit = std::make_shared<SearchCubit>(env.users, env.search, env.sync, env.settings);
                return new DesktopSearchDialog(cubit, env, parent);
            },
            [](QSize layer, QWidget *) {
                const QSize s = desktopSearchDialogSize(layer);
                // Centres the dialog in the layer: one of 1000x700 gives a size of 880x600 placed
                // at 60, 50.
                return QRect(QPoint((layer.width() - s.width()) / 2, (layer.height() - s.height()) / 2), s);
            },
            QStringLiteral("DesktopSearchDialog"));
    // Set before the push, so a second request arriving meanwhile is turned away. Setting it after
    // then would be too late if the route had already completed: the flag would stay true and
    // block later searches.
    dialogOpen = true;
    Completer<QVariant> closed = nav->push(route);
    closed.then([](const QVariant &) { dialogOpen = false; });
    return closed;
}

} // namespace vel::search_ui
