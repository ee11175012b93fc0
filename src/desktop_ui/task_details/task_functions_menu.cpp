/*
 * Builds the functions menu of a task, runs the chosen entry and provides the popover that edits
 * who has access. A click travels from the menu, which yields a TaskMenuAction, to the handler,
 * which posts an event to the task's holder, writes the clipboard or copies the task to a board.
 * The popover answers with the whole list of ticked persons, and that list becomes the task's new
 * access list. The handler's steps are coroutines, so widget, holder and task can change during a
 * wait; they are tested again before the result of a wait is used on the task. In the popover the
 * person list is the only state, and its rows are thrown away and rebuilt after each change.
 */
#include "desktop_ui/task_details/task_functions_menu.h"

#include "core/extensions/string_extension.h"
#include "core/helpers/clipboard_text.h"
#include "core/locator/service_locator.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/employees_service/employees_service.h"
#include "domain/bloc/kanban/task_to_card_cubit.h"
#include "desktop_ui/modals/desktop_selector.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "screens/kanban/columns/move_dialogs.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace vel::task_details {

using namespace kit;

namespace {

// The alpha channel is kept, in the #AARRGGBB form that Qt style sheets read: black at half
// opacity becomes #80000000. A plain name() would drop it and paint translucent theme colours
// solid.
QString menuCss(QColor c) { return c.name(QColor::HexArgb); }

// "Copy to board" needs the boards and the app-wide holder that copies a task onto a board.
bool copyToBoardAvailable() {
    auto &l = locator();
    return l.isRegistered<TaskToCardCubit>() && l.isRegistered<BoardsService>() && l.isRegistered<UserStorage>();
}

// Decides both which entries the menu shows and which actions may still run, so the two cannot
// drift apart.
bool ownTask(const TaskElement &t) { return t.type == TaskAssignmentType::my || t.type == TaskAssignmentType::byMe; }

// The entry may run: the holder is open, still shows this task, and (for deletion and sharing)
// the user created it.
bool applies(const std::shared_ptr<TaskPropertiesBloc> &holder, const QString &uid, TaskMenuAction action) {
    // The order matters: holder and task are tested for null before the uid is read. The uid
    // comparison refuses an action chosen for one task once the holder shows another.
    if (!holder || holder->isClosed() || !holder->task() || holder->task()->uid != uid) return false;
    if (action == TaskMenuAction::deleteTask || action == TaskMenuAction::share) return ownTask(*holder->task());
    return true;
}

// One person in the popover. The row keeps no tick of its own: a click calls _flip, the view
// changes its list and then replaces this row with a new one drawn from that list.
class AccessRow : public QWidget {
public:
    AccessRow(const Persons &p, std::function<void()> flip, QWidget *parent) : QWidget(parent), _flip(std::move(flip)) {
        setObjectName(QStringLiteral("GrantAccessRow"));
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
        setStyleSheet(QStringLiteral("#GrantAccessRow { background: %1; border-radius: 8px; }")
                              .arg(menuCss(p.selected ? role(AppColorRole::insetCardBackground, surfaceColor())
                                                      : role(AppColorRole::surfaceBackground, surfaceColor()))));
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(8, 4, 8, 4);
        // A person without a name is shown by e-mail, so the row is not blank.
        auto *name = new QLabel(p.name.isEmpty() ? p.email : p.name, this);
        name->setObjectName(QStringLiteral("GrantAccessName"));
        // With automatic detection, a name containing markup would be rendered as rich text; here
        // it appears literally.
        name->setTextFormat(Qt::PlainText);
        name->setFont(kitFont(16));
        name->setStyleSheet(QStringLiteral("color: %1;").arg(menuCss(textColor())));
        // The Ignored policy stops a long name from widening the popover; the label takes what the
        // check box leaves.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        h->addWidget(name, 1);
        auto *box = new CustomCheckbox({role(AppColorRole::surfaceBackground, surfaceColor()),
                                        [this](bool) { _flip(); }, p.selected, 4,
                                        role(AppColorRole::strongSurfaceBorder, withOpacity(textColor(), 0.4)), 20},
                                       this);
        h->addWidget(box);
    }

protected:
    // Taken here, so the release comes back to this row.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // A press that is dragged off the row and released elsewhere does not count as a click.
        // The position is in the row's own coordinates, as rect() is.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) _flip();
    }

private:
    std::function<void()> _flip;
};

} // namespace

QString taskLink(const QString &uid) { return QStringLiteral("vel://planning?{") + uid + u'}'; }

QString createdLine(const TaskElement &task) {
    const QLocale locale(language());
    const QString who = task.customerName.isEmpty() ? task.customerEmail : task.customerName;
    // The three values go in through a single arg call: %1 is the date, %2 the time, %3 the
    // person. Chained calls would treat a "%1" inside a name as another placeholder.
    return loc(QStringLiteral("td_created_by"))
            .arg(task.creatingDate.toString(QStringLiteral("dd.MM.yyyy")),
                 task.creatingDate.toString(QStringLiteral("HH:mm")), who);
}

// The order of the pushes is the order on screen. The user's own task with copying available gets
// five entries; somebody else's task without it gets two, the link and the information line.
std::vector<MenuActionEntry> taskMenuEntries(const TaskElement &task) {
    std::vector<MenuActionEntry> out;
    MenuActionEntry link;
    link.iconAsset = QStringLiteral("assets/icons/link.svg");
    link.label = loc(QStringLiteral("td_menu_copy_link"));
    link.value = QVariant::fromValue(TaskMenuAction::copyLink);
    out.push_back(link);
    if (copyToBoardAvailable()) {
        MenuActionEntry board;
        board.iconAsset = QStringLiteral("assets/icons/board.svg");
        board.label = loc(QStringLiteral("td_menu_copy_to_board"));
        board.value = QVariant::fromValue(TaskMenuAction::convertToCard);
        out.push_back(board);
    }
    if (ownTask(task)) {
        MenuActionEntry share;
        share.iconAsset = QStringLiteral("assets/icons/share.svg");
        share.label = loc(QStringLiteral("td_menu_share"));
        share.value = QVariant::fromValue(TaskMenuAction::share);
        out.push_back(share);
        MenuActionEntry del;
        del.iconAsset = QStringLiteral("assets/icons/trash.svg");
        del.label = loc(QStringLiteral("td_menu_delete"));
        del.textColor = role(AppColorRole::textSecondaryRed500, QColor(0xE5, 0x39, 0x35));
        del.value = QVariant::fromValue(TaskMenuAction::deleteTask);
        out.push_back(del);
    }
    MenuActionEntry info;
    // Information only: the entry is disabled and is given no TaskMenuAction, so there is nothing
    // for the handler to run.
    info.enabled = false;
    info.dimWhenDisabled = true;
    info.iconAsset = QStringLiteral("assets/icons/info.svg");
    info.iconColor = role(AppColorRole::iconGrey500, hintColor());
    info.textColor = role(AppColorRole::textGrey500, hintColor());
    info.label = createdLine(task);
    out.push_back(info);
    return out;
}

// Example: the members are Ann and Bob, the login is Ann's, and the task is shared with Bob's
// address in capitals and with a stranger. The candidates are Ann, Bob, Bob's bare address and the
// stranger. Ann is skipped as the user, Bob is ticked, his second entry is skipped as seen, and
// the stranger follows, ticked.
QList<Persons> grantAccessSuggestions(const QList<Persons> &members, const QString &sharedEmails,
                                      const QString &login) {
    const QStringList shared = splitEmails(sharedEmails);
    QSet<QString> sharedKeys;
    for (const QString &e : shared) sharedKeys << e.toLower();
    QList<Persons> candidates = members;
    // Bare addresses go after the members, so for a duplicate the member's record, with uid and
    // real name, is met first and wins.
    for (const QString &e : shared) candidates << Persons{QString(), e, e};
    QList<Persons> out;
    QSet<QString> seen;
    const QString me = login.toLower();
    for (const Persons &c : candidates) {
        const QString key = c.email.toLower();
        // Persons without an e-mail are left out, since access is stored by address. That also
        // makes an empty login harmless here: it equals no remaining key.
        if (key.isEmpty() || seen.contains(key) || key == me) continue;
        seen << key;
        Persons p;
        p.uid = c.uid;
        p.name = c.name;
        p.email = c.email;
        // The tick comes from the shared addresses alone; a selected flag already set on the
        // incoming member is not read.
        p.selected = sharedKeys.contains(key);
        out << p;
    }
    return out;
}

// ---- the grant-access popover --------------------------------------------------------------

GrantAccessView::GrantAccessView(QString title, QList<Persons> suggestions, QString currentUserEmail, QWidget *parent)
    : QWidget(parent), _members(std::move(suggestions)), _me(std::move(currentUserEmail)), _search(new QLineEdit(this)),
      _rows(new QVBoxLayout()) {
    setObjectName(QStringLiteral("GrantAccessView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(8);
    auto *head = new QHBoxLayout();
    head->addWidget(pickers::titleLabel(title, this), 1);
    auto *reset = pickers::plainTextButton(loc(QStringLiteral("pk_reset")), this);
    reset->setObjectName(QStringLiteral("GrantAccessReset"));
    // Reset does not just clear the ticks: it closes the popover at once with an empty list, which
    // the caller takes as an answer and not as a dismissal.
    connect(reset, &QPushButton::clicked, this, [this] { closeRoute(this, QVariant::fromValue(QList<Persons>{})); });
    head->addWidget(reset);
    col->addLayout(head);
    _search->setObjectName(QStringLiteral("GrantAccessSearch"));
    _search->setPlaceholderText(loc(QStringLiteral("td_access_search")));
    pickers::styleField(_search);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &t) { setQuery(t); });
    col->addWidget(_search);
    _rows->setSpacing(2);
    // The rows' layout was created without a parent; adding it here hands it to the column.
    col->addLayout(_rows);
    // An administrator invites a new employee from here; the organisation's members are read
    // again and the new one joins the end of the list, unticked.
    if (const auto &invite = pickers::pickerEntityEditors().inviteEmployee) {
        // The invitation may finish after the popover has closed, so the callback holds a guarded
        // pointer and does nothing once the view is gone.
        QPointer<GrantAccessView> self(this);
        if (QWidget *row = invite(this, [self](QList<Persons> members) {
                if (self) self->addMembers(members);
            }))
            col->addWidget(row);
    }
    auto *save = pickers::accentButton(loc(QStringLiteral("pk_save")), this);
    save->setObjectName(QStringLiteral("GrantAccessSave"));
    save->setMinimumHeight(44);
    connect(save, &QPushButton::clicked, this, [this] { closeRoute(this, QVariant::fromValue(chosen())); });
    col->addWidget(save);
    rebuild();
}

// Serves both typing and calls from code. Besides filtering, it offers a complete address that
// nobody in the list has as a new entry, and takes that entry back when the text moves on.
void GrantAccessView::setQuery(const QString &text) {
    // A call from code first puts the text into the field. The signal re-enters this method with
    // equal texts, and that inner call does the work; going on here would do it twice.
    if (_search->text() != text) {
        _search->setText(text); // comes back through textChanged
        return;
    }
    const QString s = text.trimmed();
    const QString q = s.toLower();
    // Typing an address that ends in ".com" passes through ".co", which already looks complete and
    // gets an entry. The next letter removes that entry again, so half-typed addresses do not pile
    // up. If it was ticked meanwhile, it stays and is from then on an ordinary entry.
    if (_typed) {
        for (int i = 0; i < _members.size(); ++i)
            if (_members[i].email == *_typed && !_members[i].selected) {
                _members.removeAt(i);
                break;
            }
        _typed.reset();
    }
    // Anchored at both ends, so the whole text must be one address whose last part has at least
    // two letters. Compiled once and reused for each keystroke.
    static const QRegularExpression email(QStringLiteral("^[\\w\\.-]+@[a-zA-Z\\d\\.-]+\\.[a-zA-Z]{2,}$"));
    bool known = false;
    for (const Persons &p : _members) known = known || p.email.toLower() == q;
    if (email.match(s).hasMatch() && q != _me.toLower() && !known) {
        // The address keeps the letter case as typed; only the comparisons above use lower case.
        _members << Persons{QString(), s, s};
        _typed = s;
    }
    rebuild();
}

void GrantAccessView::addMembers(const QList<Persons> &members) {
    // Seeding the set with the user's own address and the empty string lets the one test in the
    // loop skip both, along with persons already listed. Existing entries are not touched, so
    // their ticks survive.
    QSet<QString> known{_me.toLower(), QString()};
    for (const Persons &p : _members) known << p.email.toLower();
    for (Persons m : members) {
        const QString key = m.email.toLower();
        if (known.contains(key)) continue;
        known << key;
        m.selected = false;
        _members << m;
    }
    rebuild();
}

// The index counts positions in _members, not visible rows: when a search leaves only the fifth
// person on screen, that row still passes 4.
void GrantAccessView::toggle(int index) {
    if (index < 0 || index >= _members.size()) return;
    _members[index].selected = !_members[index].selected;
    rebuild();
}

// The search text plays no part here: a person ticked earlier and now filtered out is still saved.
QList<Persons> GrantAccessView::chosen() const {
    QList<Persons> out;
    for (const Persons &p : _members)
        if (p.selected) out << p;
    return out;
}

// Repeats the filter of rebuild(), so a change to one must be made in the other or the reported
// rows differ from the visible ones.
QStringList GrantAccessView::shownEmails() const {
    QStringList out;
    const QString q = _search->text().trimmed().toLower();
    for (const Persons &p : _members)
        if (q.isEmpty() || p.name.toLower().contains(q) || p.email.toLower().contains(q)) out << p.email;
    return out;
}

void GrantAccessView::rebuild() {
    // takeAt hands over the layout item but not its widget, so each is disposed of separately.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Deletion is deferred because a rebuild often starts inside a mouse handler of the
            // very row being removed. Hiding it first keeps it from showing beside its replacement
            // until then.
            w->deleteLater();
        }
        delete item;
    }
    const QString q = _search->text().trimmed().toLower();
    for (int i = 0; i < _members.size(); ++i) {
        const Persons &p = _members[i];
        if (!q.isEmpty() && !p.name.toLower().contains(q) && !p.email.toLower().contains(q)) continue;
        // The captured index is valid only while the list keeps its shape, so whatever adds or
        // removes a person has to end in rebuild().
        _rows->addWidget(new AccessRow(
                p, [this, i] { toggle(i); }, this));
    }
    updateGeometry();
}

QCoro::Task<std::optional<QList<Persons>>>
showDesktopGrantAccessDialog(QWidget *anchor, QString title, QList<Persons> suggestions, QString currentUserEmail) {
    auto done = showBaseDesktopSelector(
            anchor,
            [=](QWidget *parent) -> QWidget * {
                return new GrantAccessView(title, suggestions, currentUserEmail, parent);
            },
            DesktopSelectorSide::bottom, false);
    const QVariant v = co_await done;
    // An empty list after Reset is still a valid variant and passes, giving an engaged optional;
    // only a result without a person list becomes nullopt.
    if (!v.isValid() || !v.canConvert<QList<Persons>>()) co_return std::nullopt;
    co_return v.value<QList<Persons>>();
}

// ---- the menu --------------------------------------------------------------------------------

QCoro::Task<> showTaskFunctionsMenu(QWidget *button, std::shared_ptr<TaskPropertiesBloc> holder,
                                    std::function<void()> closeWindow) {
    QPointer<QWidget> anchor(button);
    if (!anchor || !holder || !holder->task()) co_return;
    OverlayHost *host = OverlayHost::of(anchor);
    if (!host) co_return;
    // Remembered before the menu opens, so the handler can tell whether the holder still shows the
    // task that the user clicked on.
    const QString uid = holder->task()->uid;
    // The menu is placed in the overlay's coordinates, so the button's corner is translated first.
    const QPoint topLeft = host->toLayer(anchor, QPoint(0, 0));
    const QRectF rect(topLeft, QSizeF(anchor->size()));
    Completer<QVariant> chosen = showGlassMenu(rect, anchor, taskMenuEntries(*holder->task()), 320);
    const QVariant v = co_await chosen;
    // A menu closed without a choice carries no action and ends here, as does one whose button
    // vanished meanwhile.
    if (!anchor || !v.canConvert<TaskMenuAction>()) co_return;
    auto run = handleTaskFunctionsMenuAction(anchor, holder, v.value<TaskMenuAction>(), uid, std::move(closeWindow));
    co_await std::move(run);
}

QCoro::Task<> handleTaskFunctionsMenuAction(QWidget *context, std::shared_ptr<TaskPropertiesBloc> holder,
                                            TaskMenuAction action, QString uid, std::function<void()> closeWindow) {
    QPointer<QWidget> ctx(context);
    // Can be called without the menu, so it checks for itself that the action is allowed.
    if (!ctx || !applies(holder, uid, action)) co_return;
    auto &l = locator();
    switch (action) {
    case TaskMenuAction::copyLink:
        CustomOverlaySnackbar::showSuccess(ctx, loc(QStringLiteral("td_link_copied")), 16,
                                           QStringLiteral("assets/icons/link.svg"));
        ClipboardText::set(taskLink(uid));
        break;
    case TaskMenuAction::share: {
        // Without the employees service the list stays empty, and the popover offers just the
        // addresses that already have access.
        QList<Persons> members;
        if (l.isRegistered<EmployeesService>()) {
            auto read = l.get<EmployeesService>()->getOrganizationMembers();
            members = co_await std::move(read);
        }
        const QString me =
                l.isRegistered<UserStorage>() ? l.get<UserStorage>()->readUserLogin().value_or(QString()) : QString();
        // Must come before the next statement, which dereferences the holder's task after a wait.
        if (!ctx || !applies(holder, uid, action)) co_return;
        auto pick = showDesktopGrantAccessDialog(ctx, loc(QStringLiteral("td_access_title")),
                                                 grantAccessSuggestions(members, holder->task()->sharedEmails, me), me);
        const std::optional<QList<Persons>> answer = co_await std::move(pick);
        // Only a dismissal stops here. An empty list goes on and is sent as an empty set of users.
        if (!answer || !ctx || !applies(holder, uid, action)) co_return;
        QStringList emails;
        for (const Persons &p : *answer) emails << p.email;
        // The event carries the complete new set, not the difference: whoever was unticked is
        // simply absent from it.
        holder->add(ChangeTaskSharedUsersEvent{{*holder->task()}, emails});
        break;
    }
    case TaskMenuAction::deleteTask: {
        Completer<QVariant> ask =
                showConfirmDialog(ctx, loc(QStringLiteral("td_menu_delete")), loc(QStringLiteral("td_delete_text")),
                                  loc(QStringLiteral("kit_cancel")), loc(QStringLiteral("kit_delete")));
        const QVariant yes = co_await ask;
        // A dialog closed without an answer gives an invalid variant, which toBool() reads as
        // false, so nothing is deleted.
        if (!ctx || !yes.toBool() || !applies(holder, uid, action)) co_return;
        holder->add(DeleteTaskEvent{uid});
        // Calling an empty std::function throws, hence the test; callers without a window to close
        // may pass none.
        if (closeWindow) closeWindow();
        break;
    }
    case TaskMenuAction::convertToCard: {
        if (!copyToBoardAvailable()) co_return;
        BoardsService *boards = l.get<BoardsService>().get();
        UserStorage *user = l.get<UserStorage>().get();
        // Held as a shared pointer so that the copier outlives the waits below, up to the reading
        // of its state.
        std::shared_ptr<TaskToCardCubit> copier = l.get<TaskToCardCubit>();
        kanban_ui::BoardPickerRequest request;
        request.title = loc(QStringLiteral("kc_copy_to_board_title"));
        request.rights = kanban_ui::BoardRights::cards;
        auto pick = kanban_ui::showBoardPicker(ctx, request, boards, user);
        const QString board = co_await std::move(pick);
        if (board.isEmpty() || !ctx || !applies(holder, uid, action)) co_return;
        // The rights may have changed while the picker was open.
        auto may = kanban_ui::mayActOnBoard(board, kanban_ui::BoardRights::cards, boards, user);
        const bool allowed = co_await std::move(may);
        if (!allowed || !ctx || !applies(holder, uid, action)) co_return;
        auto copy = copier->convertToCard(board, uid);
        co_await std::move(copy);
        // A failed copy leaves nothing behind and ends as the holder's last state.
        const bool failed = std::holds_alternative<TaskToCardFailedState>(copier->state());
        // Only the widget is tested now: the failure is worth telling even if the holder has moved
        // on to another task.
        if (failed && ctx) CustomOverlaySnackbar::showError(ctx, loc(QStringLiteral("td_copy_to_board_failed")));
        break;
    }
    }
}

} // namespace vel::task_details
