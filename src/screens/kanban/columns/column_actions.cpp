// What a column's menu, its add-column tile and its "Add card" entry do.
#include "core/async/async.h"
#include "data/services/boards_service/boards_service.h"
#include "desktop_ui/boards_pane/desktop_board_menu.h"
#include "desktop_ui/boards_pane/inline_card_editor.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "domain/bloc/add_card/add_card_cubit.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "screens/kanban/columns/add_card_sheet.h"
#include "screens/kanban/columns/column_sheets.h"
#include "screens/kanban/columns/kanban_column_widget.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/columns/move_dialogs.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace vel::kanban_ui {

namespace {

QString t(const char *key) { return kit::loc(QString::fromLatin1(key)); }

// Closes the confirmation dialog on top of the window.
void closeTopDialog(QWidget *context) {
    // The dialog is found by its object name, so this depends on that name staying the same. With
    // none open the call does nothing; with several, only the last one found is closed.
    const auto dialogs = context->window()->findChildren<QWidget *>(QStringLiteral("DeleteDialog"));
    if (!dialogs.isEmpty()) kit::closeRoute(dialogs.last());
}

// Counts the menus a column's menu button waits for. A follow-up menu opens from an entry of the
// first one, after that menu has closed; the count drops a turn of the loop later, so the button
// does not light up again between the two.
class MenuBusy : public std::enable_shared_from_this<MenuBusy> {
public:
    explicit MenuBusy(KanbanColumnWidget *column) : _column(column) {}
    // Call it only on an object held by a shared_ptr, as shared_from_this needs one. The callbacks
    // hold that pointer too, so the counter outlives the menu code that made it until the last
    // menu has closed.
    void follow(const Completer<QVariant> &menu) {
        // With a follow-up menu the count goes 1 (button lit), 2 when the entry opens the second
        // menu, 1 when the delayed drop of the first arrives, and 0 (button off) after the second
        // closes. Only the steps from 0 to 1 and from 1 to 0 touch the button.
        if (++_open == 1 && _column) _column->setMenuShowing(true);
        menu.then([self = shared_from_this()](const QVariant &) {
            QTimer::singleShot(0, [self] {
                if (--self->_open == 0 && self->_column) self->_column->setMenuShowing(false);
            });
        });
    }

private:
    // Null when the menu's anchor does not sit directly in a column widget, and cleared when the
    // column is destroyed under an open menu; counting goes on, and no button is changed.
    QPointer<KanbanColumnWidget> _column;
    int _open = 0;
};

} // namespace

void KanbanColumnsView::addColumn() {
    // One sheet at a time: a second click while it is open does nothing.
    if (property("addingColumn").toBool()) return;
    // The flag lives on the view as a dynamic property and is set before the coroutine starts, so
    // a second click already finds it.
    setProperty("addingColumn", true);
    QPointer<KanbanColumnsView> self(this);
    // The lambda captures nothing and takes the view as a parameter: parameters are copied into
    // the coroutine's frame, while captures would die with the lambda when this function returns,
    // long before the sheet closes. The other flows here follow the same rule.
    auto flow = [](QPointer<KanbanColumnsView> view) -> QCoro::Task<> {
        auto ask = askColumnName(view);
        const auto name = co_await std::move(ask);
        // The view can be destroyed while the sheet is open, so it is checked after the wait and
        // before any member is touched.
        if (!view) co_return;
        // Cleared before the answer is looked at, so a cancelled sheet also lets the next one
        // open.
        view->setProperty("addingColumn", false);
        // No name means the sheet was left without an answer. The bloc may have been closed during
        // the wait, and then the event is dropped.
        if (name && !view->_bloc.isClosed()) view->_bloc.add(AddColumnEvent{*name, view->_boardUid});
    };
    async::detach(flow(self), QStringLiteral("Adding a column"));
}

void KanbanColumnsView::openAddCard(const KanbanColumnElement &column, bool atTop) {
    // Readers cannot add cards, and without the board service or the source of card holders there
    // is nothing to open the sheet with.
    if (_role == BoardUserRole::reader || !_services.boards || !_services.addCard) return;
    QPointer<KanbanColumnsView> self(this);
    auto flow = [](QPointer<KanbanColumnsView> view, KanbanColumnElement column, bool atTop) -> QCoro::Task<> {
        auto read = view->_services.boards->getBoardFromCache(view->_boardUid);
        const auto board = co_await std::move(read);
        // Without a cached board no sheet opens, and the click ends quietly.
        if (!view || !board) co_return;
        // Each sheet gets its holder here, and initial() has to run before the sheet is shown,
        // because the sheet expects a draft prepared for this column.
        auto cubit = view->_services.addCard();
        // Position 1 is the top of the column, 0 after its last card.
        cubit->initial(column.cards, view->_boardUid, atTop ? 1 : 0, column.uid);
        auto shown = showAddCardSheet(view, *board, column.name, cubit, view->_services.settings);
        // Waiting for the close keeps the board and the holder alive in this frame for as long as
        // the sheet is up.
        co_await std::move(shown);
    };
    async::detach(flow(self, column, atTop), QStringLiteral("Adding a card"));
}

void KanbanColumnsView::openInlineCardEditor(const KanbanColumnElement &column, bool atTop) {
    if (_role == BoardUserRole::reader || !_services.addCard) return;
    QPointer<KanbanColumnsView> self(this);
    auto flow = [](QPointer<KanbanColumnsView> view, QString columnUid, bool atTop) -> QCoro::Task<> {
        // Guarded copies of the column widgets: finishing an editor suspends this flow, and
        // meanwhile columns can be rebuilt, which would break a loop over the view's own list.
        QList<QPointer<KanbanColumnWidget>> widgets;
        for (KanbanColumnWidget *w : std::as_const(view->_widgets)) widgets << w;
        for (const QPointer<KanbanColumnWidget> &w : widgets) {
            if (!w) continue;
            // Null both for a column without an editor and for one that holds some other widget;
            // either way there is nothing to finish.
            auto *open = qobject_cast<boards_pane::DesktopInlineCardEditor *>(w->editor());
            if (!open || open->isClosedEditor()) continue;
            // The same column and the same end already has its editor open, so it only gets the
            // focus and the text typed so far stays.
            if (w->column().uid == columnUid && w->editorAtTop() == atTop) {
                open->setFocus(); // its field, through the focus proxy
                co_return;
            }
            // An editor open elsewhere has to finish first, so no two stay open side by side. If
            // it answers false it remains, and the new one is not opened.
            auto finish = open->finish(false);
            const bool mayGo = co_await std::move(finish);
            if (!view || !mayGo) co_return;
        }
        // Looked up by uid only now, after the waits: the widget that was there at the click may
        // have been replaced, or the column may be gone.
        KanbanColumnWidget *w = view->columnWidget(columnUid);
        if (!w) co_return;
        boards_pane::InlineCardEditorSetup s;
        s.boardUid = view->_boardUid;
        s.columnUid = columnUid;
        // The cards come from the widget as it is now and not from the column passed in, which can
        // be out of date after the waits.
        s.cards = w->column().cards;
        s.atTop = atTop;
        s.addCard = view->_services.addCard();
        s.settings = view->_services.settings;
        QPointer<KanbanColumnWidget> column(w);
        // A shared box for the editor pointer: onClose has to be set up before the editor exists,
        // so it captures the box, which is filled once the editor is made. The inner QPointer does
        // not keep the editor alive and turns null with it.
        auto editor = std::make_shared<QPointer<boards_pane::DesktopInlineCardEditor>>();
        // Removes the editor only if the column still holds this very one, so a late close cannot
        // throw out a newer editor that took its place.
        s.onClose = [column, editor] {
            if (column && *editor && column->editor() == editor->data()) column->setEditor(nullptr, false);
        };
        *editor = new boards_pane::DesktopInlineCardEditor(s, w);
        // Hands later card lists of the column on to the editor, so that it does not go on with
        // the list it started from; once the editor is gone the call does nothing.
        w->setEditor(*editor, atTop, [editor](const QList<CardElement> &cards) {
            if (*editor) (*editor)->setCards(cards);
        });
    };
    async::detach(flow(self, column.uid, atTop), QStringLiteral("Typing a new card"));
}

void KanbanColumnsView::openColumnMenu(const KanbanColumnElement &column, QWidget *anchor) {
    if (_role == BoardUserRole::reader) return;
    // A column without a uid is the inbox. An ordinary column offers a writer adding, sorting,
    // archiving and moving all cards; users above writer also get copy, move to board, edit and
    // delete. An archive column keeps only moving all cards and, above writer, deleting them; the
    // inbox has these two and archiving.
    const bool archive = isArchiveStage(column.uid), inbox = column.uid.isEmpty();
    const bool writer = _role == BoardUserRole::writer;
    QPointer<KanbanColumnsView> self(this);
    // The sort and archive menus open at the same button after the first menu has closed. If the
    // button is gone by then, the entry does nothing.
    QPointer<QWidget> at(anchor);
    // The button stays busy while the menu, or the sort or archive menu chosen from it, shows.
    auto busy = std::make_shared<MenuBusy>(qobject_cast<KanbanColumnWidget *>(anchor ? anchor->parentWidget() : nullptr));
    std::vector<kit::ActionSheetAction> actions;
    if (!archive && !inbox) {
        // The entries hold a copy of the column as it was when the menu opened, and a guarded
        // view, since both can change while the menu is up.
        actions.push_back({t("kc_add_card"), QStringLiteral("assets/icons/plus.svg"), {}, [self, column] {
                               if (self) self->openInlineCardEditor(column, true);
                           }});
        actions.push_back({t("kc_sort"), QStringLiteral("assets/icons/sort_by_name.svg"), {}, [self, at, column, busy] {
                               if (!self || !at) return;
                               // Builds one handler for each sort order, so the three entries
                               // below differ only in the type they pass.
                               auto sort = [self, column](KanbanCardSortType type) {
                                   return [self, column, type] {
                                       if (self) self->_bloc.add(SortColumnCardsEvent{column.uid, type});
                                   };
                               };
                               busy->follow(kit::showDesktopActionSheet(self, at, {},
                                                           {{t("kc_sort_color"),
                                                             QStringLiteral("assets/icons/sort_by_color.svg"),
                                                             {},
                                                             sort(KanbanCardSortType::color)},
                                                            {t("kc_sort_created"),
                                                             QStringLiteral("assets/icons/sort_by_create_date.svg"),
                                                             {},
                                                             sort(KanbanCardSortType::creationDate)},
                                                            {t("kc_sort_name"),
                                                             QStringLiteral("assets/icons/sort_by_name.svg"),
                                                             {},
                                                             sort(KanbanCardSortType::name)}}));
                           }});
    }
    if (!archive)
        actions.push_back({t("kc_archive"), QStringLiteral("assets/icons/archive.svg"), {}, [self, at, column, busy] {
                               if (!self || !at) return;
                               // Makes the handler for one archive stage; success and discard
                               // differ only in the stage uid sent along.
                               auto to = [self, column](QString stage) {
                                   return [self, column, stage] {
                                       if (self)
                                           self->_bloc.add(ArchiveColumnEvent{column.uid, column.boardUid, stage});
                                   };
                               };
                               busy->follow(kit::showDesktopActionSheet(self, at, {},
                                                           {{t("kc_archive_success"),
                                                             QStringLiteral("assets/icons/archive_success.svg"),
                                                             {},
                                                             to(kSuccessStageUid)},
                                                            {t("kc_archive_discard"),
                                                             QStringLiteral("assets/icons/archive_reject.svg"),
                                                             {},
                                                             to(kFailStageUid)}}));
                           }});
    // Added for each kind of column and each role that gets past the reader check.
    actions.push_back(
            {t("kc_move_all_cards"), QStringLiteral("assets/icons/kanban_drag.svg"), {}, [self, column] {
                 if (!self) return;
                 auto flow = [](QPointer<KanbanColumnsView> view, KanbanColumnElement column) -> QCoro::Task<> {
                     auto pick = showMoveAllCardsDialog(view, column, view->_services.boards, view->_services.user);
                     const auto target = co_await std::move(pick);
                     // No target means the dialog was left without a choice. The last argument
                     // tells the bloc whether the cards come out of an archive column.
                     if (view && target)
                         view->_bloc.add(MoveAllCardsEvent{column, *target, isArchiveStage(column.uid)});
                 };
                 async::detach(flow(self, column), QStringLiteral("Moving all cards"));
             }});
    if (!archive && !inbox && !writer) {
        actions.push_back({t("kc_copy_column"), QStringLiteral("assets/icons/copy.svg"), {}, [self, column] {
                               if (self) self->_bloc.add(CopyColumnEvent{column});
                           }});
        actions.push_back(
                {t("kc_move_to_board"), QStringLiteral("assets/icons/kanban_exit.svg"), {}, [self, column] {
                     if (!self) return;
                     auto flow = [](QPointer<KanbanColumnsView> view, KanbanColumnElement column) -> QCoro::Task<> {
                         BoardPickerRequest request;
                         request.title = t("kc_move_column_title");
                         request.column = column;
                         // Set to the right that is checked again after the choice; the two have
                         // to stay the same.
                         request.rights = BoardRights::manage;
                         auto pick = showBoardPicker(view, request, view->_services.boards, view->_services.user);
                         const QString uid = co_await std::move(pick);
                         // An empty uid means nothing was picked, and picking the board the column
                         // is already on moves nothing.
                         if (!view || uid.isEmpty() || uid == column.boardUid) co_return;
                         // The right is asked again just before the column leaves.
                         auto check =
                                 mayActOnBoard(uid, BoardRights::manage, view->_services.boards, view->_services.user);
                         // The view is tested after the wait inside this condition, since it can
                         // disappear during the check as well.
                         if (!co_await std::move(check) || !view) co_return;
                         view->_bloc.add(MoveColumnToBoardEvent{column, uid});
                     };
                     async::detach(flow(self, column), QStringLiteral("Moving a column"));
                 }});
        actions.push_back({t("kc_edit"), QStringLiteral("assets/icons/edit.svg"), {}, [self, column] {
                               if (!self) return;
                               // The callback runs when the properties are saved, possibly long
                               // after the menu has closed, so it tests the view again.
                               showColumnProperties(self, column, [self](const KanbanColumnElement &edited) {
                                   if (self) self->_bloc.add(UpdateColumnEvent{edited});
                               });
                           }});
    }
    if (!writer) {
        // Selects the label only; which dialog opens is decided in the handler below.
        const bool deleteAll = archive || inbox;
        actions.push_back(
                {deleteAll ? t("kc_delete_all_cards") : t("kc_delete"), QStringLiteral("assets/icons/trash.svg"),
                 kit::role(AppColorRole::detailPrimaryRed500, QColor(0xE5, 0x39, 0x35)),
                 [self, column, archive, inbox] {
                     if (!self) return;
                     // A plain pointer to the view's bloc, so each handler below tests self before
                     // using it.
                     KanbanBloc *bloc = &self->_bloc;
                     // Three ways on: an archive column asks once and deletes its cards; the
                     // inbox, or a column with cards, offers the choice between discarding and
                     // deleting; an empty ordinary column asks once and is deleted.
                     if (archive) {
                         kit::DeleteDialogOptions o;
                         o.onRightTap = [self, bloc, column] {
                             if (!self) return;
                             // The confirmation is closed here by the handler, before the event
                             // goes out.
                             closeTopDialog(self);
                             bloc->add(DeleteArchiveCardsEvent{column});
                         };
                         kit::showDeleteDialog(self, t("kc_delete_cards_question"), t("kc_deleting_cards"), o);
                         return;
                     }
                     // The inbox takes this way even when it is empty, so the plain question
                     // further down is reached only by ordinary columns without cards. The test
                     // uses the cards as they were when the menu opened.
                     if (inbox || !column.cards.isEmpty()) {
                         // Discard the cards or delete them.
                         boards_pane::DeleteColumnDialogRequest r;
                         r.title = inbox ? t("kc_delete_all_cards") : t("kc_delete_column");
                         r.subscription = t("kc_delete_cards_question");
                         // The two choices send the same event, and the flag alone tells them
                         // apart: true archives the cards, false deletes them.
                         r.toArchive = [self, bloc, column] {
                             if (self) bloc->add(DeleteColumnEvent{column, true});
                         };
                         r.toDelete = [self, bloc, column] {
                             if (self) bloc->add(DeleteColumnEvent{column, false});
                         };
                         boards_pane::showDesktopDeleteColumnDialog(self, r);
                         return;
                     }
                     kit::DeleteDialogOptions o;
                     o.leftIconAsset = QStringLiteral("assets/icons/undo_arrow.svg");
                     o.rightIconAsset = QStringLiteral("assets/icons/trash.svg");
                     o.onRightTap = [self, bloc, column] {
                         if (!self) return;
                         closeTopDialog(self);
                         bloc->add(DeleteColumnEvent{column, false});
                     };
                     kit::showDeleteDialog(self, t("kc_delete_column_question"), t("kc_delete_column"), o);
                 }});
    }
    if (actions.empty()) return;
    // The first menu is counted like the follow-ups, and this call is what lights the button.
    busy->follow(boards_pane::showDesktopColumnMenu(this, anchor, std::move(actions)));
}

} // namespace vel::kanban_ui
