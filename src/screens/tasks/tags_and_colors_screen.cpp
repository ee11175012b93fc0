/*
 * Shows the tags as a tree and the colours as a flat list, and sends the user's edits to their
 * blocs. The constructor builds the fixed frame, copies what the blocs already hold, subscribes,
 * asks for a load and draws once. Later changes of tags, colours or counts go through rebuild,
 * which discards the lists and makes them again from _tagList, _markerList and the counter state.
 * Drops, collapsing and confirmed deletions go out as events, and the page's own lists change when
 * a bloc answers with a new state. Callbacks that may outlive the page hold a QPointer to it and
 * test it first.
 */
#include "screens/tasks/tags_and_colors_screen.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/editors/property_editors.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "desktop_ui/shell/desktop_sidebar.h"
#include "desktop_ui/tasks_pane/overview_tiles.h"
#include "screens/home/app_scope.h"
#include "screens/task_list/task_row_pieces.h"
#include "screens/widgets/custom/no_internet_indicator.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel {

using kit::loc;

namespace tags_and_colors_local {

// Calls itself for the subtags, so the items have the same nesting as the tags; a tag without
// subtags ends the descent.
QList<overview::OverviewItem> tagItems(const QList<TagElement> &tags) {
    QList<overview::OverviewItem> out;
    for (const TagElement &t : tags) {
        overview::OverviewItem i;
        i.uid = t.uid;
        i.name = t.name;
        i.contentType = OverviewContentType::tag;
        i.parentUid = t.parentUid;
        i.order = t.order;
        i.collapsed = t.collapsed;
        i.color = t.color;
        i.subElements = tagItems(t.subElements);
        out.push_back(i);
    }
    return out;
}

// Searches depth first, each tag before its subtags. The pointer leads into the given list and is
// good only until that list is replaced, so callers copy the tag before anything can suspend.
const TagElement *findTag(const QList<TagElement> &tags, const QString &uid) {
    for (const TagElement &t : tags) {
        if (t.uid == uid) return &t;
        if (const TagElement *inner = findTag(t.subElements, uid)) return inner;
    }
    return nullptr;
}

// The row of an item, to anchor its menu at (the list itself when it is not found).
QWidget *rowAt(overview::OverviewTiles *tiles, const QString &name) {
    // With no tiles the answer is null, and the menu functions then anchor at the page itself.
    if (!tiles) return nullptr;
    if (auto *row = tiles->findChild<QWidget *>(name)) return row;
    return tiles;
}

// The context and texts are taken by value, since the coroutine waits for the user's answer after
// its caller's temporaries are gone.
QCoro::Task<bool> askDelete(QWidget *context, QString title, QString message) {
    auto ask = editors::editorDialogs().confirm(context, title, message, loc(QStringLiteral("kit_delete")));
    co_return co_await std::move(ask);
}

} // namespace tags_and_colors_local
using namespace tags_and_colors_local;

TagsAndColorsScreen::TagsAndColorsScreen(std::shared_ptr<TagsBloc> tags, std::shared_ptr<MarkersBloc> markers,
                                         std::shared_ptr<OverviewCounterCubit> counters, QWidget *parent)
    : QWidget(parent), _tags(std::move(tags)), _markers(std::move(markers)), _counters(std::move(counters)) {
    setObjectName(QStringLiteral("TagsAndColorsScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(8);
    auto *header = new QHBoxLayout();
    header->setSpacing(8);
    // Kept so that setSidePanel can put its toggle into the finished header.
    _header = header;
    auto *back = new kit::IconButton(QStringLiteral("assets/icons/back_arrow.svg"), 24, QSize(32, 32), this);
    back->setObjectName(QStringLiteral("TagsAndColorsBack"));
    back->setAccessibleName(loc(QStringLiteral("pk_back")));
    back->setTintRole(AppColorRole::foregroundIcon);
    back->setCursor(Qt::PointingHandCursor);
    // Does nothing when the page isn't inside a navigator or is its bottom page.
    connect(back, &QAbstractButton::clicked, this, [this] {
        if (auto *nav = kit::Navigator::of(this); nav && nav->canPop()) nav->pop();
    });
    header->addWidget(back);
    auto *title = new QLabel(loc(QStringLiteral("tc_title")), this);
    title->setObjectName(QStringLiteral("TabTitle"));
    title->setFont(kit::kitFont(24, 600));
    // HexArgb keeps the colour's alpha in the style sheet; the default form of name() would drop
    // it.
    title->setStyleSheet(QStringLiteral("color: %1;").arg(kit::textColor().name(QColor::HexArgb)));
    header->addWidget(title, 1);
    // The no-internet icon before the add button, shown while syncs find the server unreachable.
    if (AppScope *scope = AppScope::current(); scope && scope->noInternet) {
        auto *offline = new kit::NoInternetIndicator(*scope->noInternet, this);
        offline->setObjectName(QStringLiteral("TagsAndColorsNoInternet"));
        header->addWidget(offline);
    }
    auto *add = new kit::IconButton(QStringLiteral("assets/icons/add.svg"), 24, QSize(32, 32), this);
    add->setObjectName(QStringLiteral("TagsAndColorsAdd"));
    add->setAccessibleName(loc(QStringLiteral("add")));
    add->setTintRole(AppColorRole::foregroundIcon);
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this, [this] { openAddMenu(); });
    _add = add;
    header->addWidget(add);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent: setWidget below hands it to the scroll area, which then owns it.
    auto *body = new QWidget();
    _content = new QVBoxLayout(body);
    _content->setContentsMargins(0, 0, 0, 0);
    _content->setSpacing(4);
    scroll->setWidget(body);
    // The lists stand on the page's own background (the scroll area would fill in its window
    // colour).
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which turns this property on for the widget it is given.
    body->setAutoFillBackground(false);
    column->addWidget(scroll, 1);
    // The scroll area and _emptyMessage share the space under the header; rebuild shows exactly
    // one of them.
    _lists = scroll;
    // Without tags and colours: the task lists' empty message for this page (its icon and hint)
    // near the top, on the page's own background, in place of the lists.
    const rows::TaskListEmptyMessage empty = rows::emptyMessage(TaskArgument(TaskType::tagsAndColors));
    const QColor hint = kit::role(AppColorRole::emptyTaskListText, kit::hintColor());
    _emptyMessage = new QWidget(this);
    _emptyMessage->setObjectName(QStringLiteral("TagsAndColorsEmpty"));
    auto *emptyColumn = new QVBoxLayout(_emptyMessage);
    emptyColumn->setContentsMargins(20, 44, 20, 0);
    emptyColumn->setSpacing(16);
    auto *emptyIcon = new QLabel(_emptyMessage);
    emptyIcon->setObjectName(QStringLiteral("TagsAndColorsEmptyIcon"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyIcon->setPixmap(kit::iconPixmap(empty.icon, QSize(64, 64), hint, devicePixelRatioF()));
    emptyColumn->addWidget(emptyIcon);
    auto *emptyText = new QLabel(empty.description, _emptyMessage);
    emptyText->setObjectName(QStringLiteral("TagsAndColorsEmptyText"));
    emptyText->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyText->setWordWrap(true);
    emptyText->setFont(kit::kitFont(16, 400));
    emptyText->setStyleSheet(QStringLiteral("color: %1;").arg(hint.name(QColor::HexArgb)));
    emptyColumn->addWidget(emptyText);
    emptyColumn->addStretch(1);
    column->addWidget(_emptyMessage, 1);

    if (_tags) {
        // Tags that are already loaded show in the first draw, and the listener can then pass over
        // a load that brings the same list.
        if (const auto *loaded = std::get_if<LoadedTagsState>(&_tags->state())) _tagList = loaded->tags;
        _tagSub = _tags->listen([this](const TagsState &s) {
            const auto *loaded = std::get_if<LoadedTagsState>(&s);
            // Any state other than the loaded one counts as an empty list, so the tags leave the
            // page until the next loaded state.
            const QList<TagElement> next = loaded ? loaded->tags : QList<TagElement>{};
            // Stops here when nothing changed, because a rebuild replaces every row, including one
            // that a menu is anchored at.
            if (sameList(next, _tagList)) return;
            _tagList = next;
            rebuild();
        });
        _tags->add(LoadTagsEvent{});
    }
    if (_markers) {
        if (const auto *loaded = std::get_if<LoadedMarkersState>(&_markers->state())) _markerList = loaded->markers;
        _markerSub = _markers->listen([this](const MarkersState &s) {
            const auto *loaded = std::get_if<LoadedMarkersState>(&s);
            // Same rule as for tags: a state that isn't loaded empties the list of colours.
            const QList<MarkerElement> next = loaded ? loaded->markers : QList<MarkerElement>{};
            if (next == _markerList) return;
            _markerList = next;
            rebuild();
        });
        _markers->add(LoadMarkersEvent{});
    }
    if (_counters) {
        _countSub = _counters->listen([this](const OverviewCounterState &) { rebuild(); });
        // The two counts are fetched separately and detached, so the constructor doesn't wait for
        // them. rebuild reads whatever the counter state holds at that moment.
        for (TaskCountFilterType t : {TaskCountFilterType::byTags, TaskCountFilterType::byMarkers}) {
            auto job = _counters->getTaskCounts(t);
            async::detach(std::move(job), QStringLiteral("Tag and colour counts"));
        }
    }
    // Needed even when no bloc was given or nothing is loaded yet: it is what chooses between the
    // lists and the empty message.
    rebuild();
}

TagsAndColorsScreen::~TagsAndColorsScreen() { *_alive = false; }

// Works once: a null panel, or a call after the toggle has been made, changes nothing.
void TagsAndColorsScreen::setSidePanel(QWidget *panel) {
    if (!panel || _toggle) return;
    auto *toggle = new shell::DesktopSidebarToggleButton(this);
    toggle->setObjectName(QStringLiteral("TagsAndColorsSidebarToggle"));
    // The page doesn't own the panel, so the click checks that it still exists.
    QPointer<QWidget> side(panel);
    connect(toggle, &QAbstractButton::clicked, this, [toggle, side] {
        if (!side) return;
        // The panel's own visibility decides the direction. A visible panel gives collapse true:
        // it is hidden and the toggle shows as collapsed. The next click reverses both.
        const bool collapse = side->isVisible();
        side->setVisible(!collapse);
        toggle->setCollapsed(collapse);
    });
    // Index 0 places the toggle before the back button.
    _header->insertWidget(0, toggle);
    _toggle = toggle;
}

// Makes both lists again from the stored data. It can be run at any time after the constructor has
// set up _content, _lists and _emptyMessage.
void TagsAndColorsScreen::rebuild() {
    while (QLayoutItem *item = _content->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater, because a rebuild may be set off from inside a callback of the very
            // tiles being removed. Hiding them first keeps the old rows from showing beside the
            // new ones until they are deleted.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the item over to the caller. Deleting it frees the layout entry only, not
        // the widget; for the stretch at the end there is nothing else to free.
        delete item;
    }
    // Cleared so that rowAt never searches tiles awaiting deletion when a list has become empty
    // and gets no new ones.
    _tagTiles = nullptr;
    _markerTiles = nullptr;
    QPointer<TagsAndColorsScreen> self(this);
    auto caption = [this](const QString &key) {
        // Has no parent here; adding it to _content gives it to the body widget.
        auto *l = new QLabel(loc(key));
        l->setObjectName(QStringLiteral("TagsAndColorsCaption"));
        l->setFont(kit::kitFont(14, 600));
        l->setStyleSheet(QStringLiteral("color: %1;").arg(kit::hintColor().name(QColor::HexArgb)));
        l->setContentsMargins(6, 12, 6, 4);
        _content->addWidget(l);
    };
    const OverviewCounterState counts = _counters ? _counters->state() : OverviewCounterState{};
    logger().debug(QStringLiteral("TagsWidget: BlocBuilder rebuild with %1 tags").arg(_tagList.size()));
    if (!_tagList.isEmpty()) {
        caption(QStringLiteral("tc_tags"));
        overview::OverviewOptions o;
        o.isDraggable = true;
        o.allowNesting = true;
        // Row names are this prefix plus the uid. The rowAt calls below build the same name, so
        // the prefix has to change in both places.
        o.rowPrefix = QStringLiteral("tag_");
        o.counters = counts.tagCounts;
        o.leadingBuilder = [](const overview::OverviewItem &i, QSize size) {
            // A tag without a colour gets the outlined icon in the normal icon colour. One with a
            // colour gets the filled icon, and a colour text that can't be parsed falls back to
            // the icon colour.
            if (i.color.isEmpty())
                return kit::iconPixmap(QStringLiteral("assets/icons/tag_stroke.svg"), size,
                                       kit::role(AppColorRole::foregroundIcon, kit::iconColor()));
            return kit::iconPixmap(QStringLiteral("assets/icons/tag.svg"), size,
                                   HexColor::fromHexOr(i.color, kit::iconColor()));
        };
        o.onOpen = [self](const overview::OverviewItem &i) {
            if (!self) return;
            // Looked up again by uid, since the item carries only what the row displays and the
            // list may have changed since it was built.
            if (const TagElement *t = findTag(self->_tagList, i.uid)) {
                TagElement flat = *t;
                // The list page gets the tag without its subtree. The clearing is done on a copy,
                // so _tagList keeps its subtags.
                flat.subElements.clear();
                self->openList(TaskArgument(TaskType::tag, flat));
            }
        };
        // Doesn't wait for the menu: the returned Completer is dropped and the coroutine ends as
        // soon as the menu has been asked for.
        o.onItemAction = [self](overview::OverviewItem i, QList<int> path) -> QCoro::Task<> {
            if (!self) co_return;
            if (const TagElement *t = findTag(self->_tagList, i.uid))
                self->openTagMenu(*t, path, rowAt(self->_tagTiles, QStringLiteral("tag_") + i.uid));
        };
        // A right click opens the menu where it was made; the row keeps it open until it closes.
        o.onOpenMenu = [self](overview::OverviewItem i, QList<int> path, QPoint at) -> QCoro::Task<> {
            if (!self) co_return;
            if (const TagElement *t = findTag(self->_tagList, i.uid)) {
                // openTagMenu copies the tag before it returns. t must not be used after the wait,
                // as _tagList may have been replaced by then.
                auto menu = self->openTagMenu(*t, path, rowAt(self->_tagTiles, QStringLiteral("tag_") + i.uid), at);
                co_await menu;
            }
        };
        o.onCollapsedChanged = [self](const QString &uid, bool collapsed) {
            if (self && self->_tags) self->_tags->add(UpdateTagCollapsedEvent{uid, collapsed});
        };
        o.config.onAcceptWithDetails = [self](const overview::OverviewDropRequest &r) {
            logger().debug(QStringLiteral("TagsWidget: onAcceptWithDetails called with selectedItemUID=%1, "
                                          "parentUid=%2, insertPos=%3")
                                   .arg(r.selectedItemUID, r.parentUid)
                                   .arg(r.insertPos));
            // The page doesn't move the row itself. Dropping tag B under A at position 2 sends B,
            // A and 2, and the new order shows once the bloc's state brings it.
            if (self && self->_tags) self->_tags->add(DropTagEvent{r.selectedItemUID, r.parentUid, r.insertPos});
        };
        _tagTiles = new overview::OverviewTiles(tagItems(_tagList), o);
        _tagTiles->setObjectName(QStringLiteral("tags"));
        _content->addWidget(_tagTiles);
    }
    if (!_markerList.isEmpty()) {
        caption(QStringLiteral("tc_colors"));
        QList<overview::OverviewItem> items;
        for (const MarkerElement &m : _markerList) {
            overview::OverviewItem i;
            i.uid = m.uid;
            // Only the displayed name is put in capitals; opening and editing use the marker from
            // _markerList with its name as stored.
            i.name = m.isUppercased ? m.name.toUpper() : m.name;
            i.contentType = OverviewContentType::marker;
            i.order = m.order;
            i.color = m.foregroundColor;
            items.push_back(i);
        }
        overview::OverviewOptions o;
        o.isDraggable = true;
        o.rowPrefix = QStringLiteral("marker_");
        o.counters = counts.markerCounts;
        o.leadingBuilder = [](const overview::OverviewItem &i, QSize size) {
            return kit::iconPixmap(QStringLiteral("assets/icons/drop.svg"), size,
                                   HexColor::fromHexOr(i.color, kit::iconColor()));
        };
        // Each row on its colour's background, its name in the colour's foreground.
        o.rowColors = [self](const overview::OverviewItem &i) {
            // First is the background, second the foreground. Either stays empty when the marker
            // has no such colour. A text that can't be parsed gives a transparent background or
            // the normal text colour.
            std::pair<std::optional<QColor>, std::optional<QColor>> colors;
            if (!self) return colors;
            for (const MarkerElement &m : self->_markerList) {
                if (m.uid != i.uid) continue;
                if (!m.backgroundColor.isEmpty())
                    colors.first = HexColor::fromHexOr(m.backgroundColor, Qt::transparent);
                if (!m.foregroundColor.isEmpty())
                    colors.second = HexColor::fromHexOr(m.foregroundColor, kit::textColor());
            }
            return colors;
        };
        // Returns a copy, which stays valid if _markerList is replaced. It also returns none when
        // the page is gone, so the callbacks below may use self without a test of their own once
        // they have a marker.
        auto marker = [self](const QString &uid) -> std::optional<MarkerElement> {
            if (!self) return std::nullopt;
            for (const MarkerElement &m : self->_markerList)
                if (m.uid == uid) return m;
            return std::nullopt;
        };
        o.onOpen = [self, marker](const overview::OverviewItem &i) {
            if (auto m = marker(i.uid)) self->openList(TaskArgument(TaskType::marker, *m));
        };
        o.onItemAction = [self, marker](overview::OverviewItem i, QList<int>) -> QCoro::Task<> {
            if (auto m = marker(i.uid))
                self->openMarkerMenu(*m, rowAt(self->_markerTiles, QStringLiteral("marker_") + i.uid));
            co_return;
        };
        o.onOpenMenu = [self, marker](overview::OverviewItem i, QList<int>, QPoint at) -> QCoro::Task<> {
            if (auto m = marker(i.uid)) {
                auto menu =
                        self->openMarkerMenu(*m, rowAt(self->_markerTiles, QStringLiteral("marker_") + i.uid), at);
                co_await menu;
            }
        };
        o.config.onAcceptWithDetails = [self](const overview::OverviewDropRequest &r) {
            // Colours have no nesting, so unlike a tag drop this one sends no parent.
            if (self && self->_markers) self->_markers->add(DropMarkersEvent{r.selectedItemUID, r.insertPos});
        };
        _markerTiles = new overview::OverviewTiles(items, o);
        _markerTiles->setObjectName(QStringLiteral("markers"));
        _content->addWidget(_markerTiles);
    }
    // Takes up the spare height so that short lists stay at the top.
    _content->addStretch(1);
    const bool empty = _tagList.isEmpty() && _markerList.isEmpty();
    _lists->setVisible(!empty);
    _emptyMessage->setVisible(empty);
}

// Without a navigator above the page the call does nothing.
void TagsAndColorsScreen::openList(const TaskArgument &argument) {
    kit::Navigator *nav = kit::Navigator::of(this);
    if (!nav) return;
    // The argument travels as a shared pointer to a copy, so it outlives the caller's temporary.
    // The receiving page must read it from the variant as this exact pointer type.
    nav->pushNamed(QStringLiteral("/task_list_screen"),
                   QVariantMap{{QStringLiteral("taskArgument"),
                                QVariant::fromValue(std::make_shared<const TaskArgument>(argument))}});
}

void TagsAndColorsScreen::openAddMenu() {
    // Ignores further clicks while the menu is open, so there is never a second sheet.
    if (_addMenuOpen) return;
    QPointer<TagsAndColorsScreen> self(this);
    std::vector<kit::ActionSheetAction> actions;
    actions.push_back(
            {loc(QStringLiteral("tc_add_tag")), QStringLiteral("assets/icons/label.svg"), std::nullopt, [self] {
                 if (self) editors::showTagEditor(self, TagsOptions::addTag);
             }});
    actions.push_back(
            {loc(QStringLiteral("tc_add_color")), QStringLiteral("assets/icons/colors.svg"), std::nullopt, [self] {
                 if (self) editors::showColorEditor(self);
             }});
    // The icon turns orange while its menu shows, and back when the menu goes for any reason.
    auto *add = static_cast<kit::IconButton *>(_add);
    add->setTint(kit::role(AppColorRole::detailPrimaryOrange500, kit::primaryColor()));
    // Set before the sheet is asked for, so that the callback clearing it can't come first.
    _addMenuOpen = true;
    QPointer<kit::IconButton> button(add);
    kit::showDesktopActionSheet(this, _add, {}, std::move(actions)).then([self, button](const QVariant &) {
        if (self) self->_addMenuOpen = false;
        // Goes back to the role given in the constructor instead of a fixed colour.
        if (button) button->setTintRole(AppColorRole::foregroundIcon);
    });
}

// The actions run after this function has returned, so they capture copies of the tag and its
// path, not the reference. The Completer returned is the menu's own, which onOpenMenu waits on.
Completer<QVariant> TagsAndColorsScreen::openTagMenu(const TagElement &tag, QList<int> path, QWidget *anchor,
                                                     std::optional<QPoint> at) {
    QPointer<TagsAndColorsScreen> self(this);
    std::vector<kit::TaskNavigationAction> actions;
    actions.push_back({loc(QStringLiteral("tc_edit_tag")), QStringLiteral("assets/icons/edit.svg"),
                       [self, tag, path] {
                           if (self) editors::showTagEditor(self, TagsOptions::editTag, tag, path);
                       }});
    actions.push_back({loc(QStringLiteral("tc_create_subtag")), QStringLiteral("assets/icons/plus.svg"),
                       [self, tag, path] {
                           if (self) editors::showTagEditor(self, TagsOptions::addNestedTag, tag, path);
                       }});
    actions.push_back(
            {loc(QStringLiteral("tc_delete_tag")), QStringLiteral("assets/icons/trash.svg"), [self, tag] {
                 if (!self) return;
                 // The lambda captures nothing and takes the page and the tag as parameters.
                 // Parameters are kept in the coroutine's frame across the wait, whereas captures
                 // would vanish with the temporary lambda at the end of this statement.
                 auto job = [](QPointer<TagsAndColorsScreen> s, TagElement t) -> QCoro::Task<> {
                     auto ask = askDelete(s, loc(QStringLiteral("tc_delete_tag")),
                                          loc(QStringLiteral("tc_delete_tag_message")));
                     const bool yes = co_await std::move(ask);
                     // The page may have closed while the question was open; in that case nothing
                     // is deleted, even after a yes.
                     if (yes && s && s->_tags) s->_tags->add(DeleteTagEvent{t.uid});
                 }(self, tag);
                 async::detach(std::move(job), QStringLiteral("Tag deleted"));
             },
             true});
    // Falls back to the page as anchor when the row's tiles no longer exist.
    return kit::showDesktopTaskNavigationMenu(this, kit::TaskNavigationMenuKind::tag, std::move(actions),
                                             anchor ? anchor : this, at);
}

// The counterpart of openTagMenu for colours. As colours are a flat list, there is no path to pass
// on and no action to create a child.
Completer<QVariant> TagsAndColorsScreen::openMarkerMenu(const MarkerElement &marker, QWidget *anchor,
                                                        std::optional<QPoint> at) {
    QPointer<TagsAndColorsScreen> self(this);
    std::vector<kit::TaskNavigationAction> actions;
    actions.push_back({loc(QStringLiteral("tc_edit_color")), QStringLiteral("assets/icons/edit.svg"),
                       [self, marker] {
                           if (self) editors::showColorEditor(self, marker);
                       }});
    actions.push_back(
            {loc(QStringLiteral("tc_delete_color")), QStringLiteral("assets/icons/trash.svg"), [self, marker] {
                 if (!self) return;
                 // Page and marker are parameters here for the same reason as in the tag's delete
                 // action: they must outlast the lambda.
                 auto job = [](QPointer<TagsAndColorsScreen> s, MarkerElement m) -> QCoro::Task<> {
                     auto ask = askDelete(s, loc(QStringLiteral("tc_delete_color")),
                                          loc(QStringLiteral("tc_delete_color_message")));
                     const bool yes = co_await std::move(ask);
                     if (yes && s && s->_markers) s->_markers->add(DeleteMarkerEvent{m.uid});
                 }(self, marker);
                 async::detach(std::move(job), QStringLiteral("Colour deleted"));
             },
             true});
    return kit::showDesktopTaskNavigationMenu(this, kit::TaskNavigationMenuKind::color, std::move(actions),
                                             anchor ? anchor : this, at);
}

} // namespace vel
