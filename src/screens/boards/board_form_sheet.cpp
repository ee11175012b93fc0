/*
 * Opens the sheet in which a board is created, edited or looked at, together with the people
 * picker and the role picker it leads to. openBoardForm creates a sheet over one shared
 * AddBoardBloc. Edits travel to that holder as events and come back as states, from which the
 * sheet redraws its lower part. Pickers return their result through the route they close, and the
 * coroutine that opened them turns it into events. Saving happens on closing, not on a button:
 * closeForm sends the save event once, guarded by a flag that the sheet and the opener share.
 * Coroutines keep a weak pointer to the widget's _alive and test it after a wait, because the
 * widget may be gone by then.
 */
#include "screens/boards/board_form_sheet.h"

#include "core/utils/logger/logger.h"
#include "core/utils/regex/app_reg_exp.h"
#include "data/services/employees_service/employees_service.h"
#include "desktop_ui/menus/desktop_dropdown.h"
#include "desktop_ui/pickers/list_pickers.h"
#include "domain/bloc/boards/board_access.h"
#include "domain/bloc/boards/boards_bloc.h"
#include "screens/boards/board_widgets.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_page_navigator.h"
#include "screens/boards/boards_services.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QScrollBar>

namespace vel::boards_ui {

namespace {

// Measured with QString::size(), so in UTF-16 units: a character outside the basic plane, such as
// most emoji, uses up two of the 500.
constexpr int kDescriptionLimit = 500;

// A person without a role gets an empty label. The switch has no default on purpose of coverage: a
// new enumerator can raise a compiler warning here, and until it has a case it falls through to
// the empty text at the end.
QString roleLabel(std::optional<BoardRole> role) {
    if (!role) return {};
    switch (*role) {
    case BoardRole::owner: return kit::loc(QStringLiteral("tp_owner"));
    case BoardRole::admin: return kit::loc(QStringLiteral("kb_role_admin"));
    case BoardRole::writer: return kit::loc(QStringLiteral("kb_role_editor"));
    case BoardRole::reader: return kit::loc(QStringLiteral("kb_role_reader"));
    }
    return {};
}

// Trimming serves only the test: a name of blanks falls back to the address, while a real name is
// returned with its own spacing.
QString shownName(const Persons &p) { return p.name.trimmed().isEmpty() ? p.email : p.name; }

// The colours are written into the style sheet at creation, so a button follows a later change of
// palette only if it is made anew. The hover background is the text colour at 8% opacity.
QPushButton *flatButton(const QString &text, QColor color, const QString &name, QWidget *parent, int px = 14) {
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFlat(true);
    b->setFont(kit::kitFont(px, 600));
    b->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: none; background: transparent; padding: 6px 8px; }"
                           "QPushButton:hover { background: %2; border-radius: 6px; }")
                    .arg(cssColor(color), cssColor(kit::withOpacity(color, 0.08))));
    return b;
}

// The board colours offered by the form.
const QStringList kBoardColors = {QStringLiteral("#F44336"), QStringLiteral("#FF9800"), QStringLiteral("#FFC107"),
                                  QStringLiteral("#4CAF50"), QStringLiteral("#009688"), QStringLiteral("#03A9F4"),
                                  QStringLiteral("#3F51B5"), QStringLiteral("#9C27B0"), QStringLiteral("#795548"),
                                  QStringLiteral("#607D8B")};

// A scroll area that asks for its content's whole size, so that a form fitted to its content
// shows everything and only a form of a fixed size scrolls.
class BoardFormScrollArea : public QScrollArea {
public:
    // The content is kept as wide as the viewport and the horizontal bar is off, so only the
    // height can scroll. The viewport paints no background of its own, which lets the sheet's show
    // through.
    explicit BoardFormScrollArea(QWidget *parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        viewport()->setAutoFillBackground(false);
    }
    // The width of the vertical bar is added to the content's, so the content still has its full
    // width if the bar appears. Without a content widget the base class answers.
    QSize sizeHint() const override {
        return widget() ? widget()->sizeHint() + QSize(verticalScrollBar()->sizeHint().width(), 0)
                        : QScrollArea::sizeHint();
    }
    // The small minimum is what lets a layout squeeze this area and make it scroll. With a minimum
    // as large as the content, a form of a fixed size could not hold it.
    QSize minimumSizeHint() const override { return QSize(0, 72); }

protected:
    bool event(QEvent *e) override {
        // Rows that arrive after the form was shown change the size asked for: the form is told,
        // so that a form fitted to its content grows with them.
        if (e->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::event(e);
    }
};

// Saves at most once per opening. The flag is set just before the event is added, so a second call
// finds it set and stops. A name that fails validation leaves the flag unset, so nothing is saved
// and a later call may still do it. Whoever wants to close without saving sets the flag
// beforehand, as footerAction does.
void closeForm(AddBoardBloc &bloc, bool &handled) {
    bloc.restoreBoardNameValidation();
    if (handled) return;
    if (bloc.validateBoardName(bloc.name())) return; // a blank name saves nothing
    handled = true;
    bloc.add(AddBoardToDBEvent{});
}

// The boards tab back at its first page (an open board of the form closes with it).
void popBoardsToRoot() {
    // The route at the front of the history is the tab's first page, and popping stops there.
    // Without a navigator nothing happens.
    if (kit::Navigator *nav = boardsNavigator())
        nav->popUntil([nav](kit::Route *r) { return r == nav->history().front(); });
}

} // namespace

// Returns the holder shared by successive openings, and makes a new one when the services key
// differs from the one it was made with. The result can be null, so callers test it, and the next
// call then tries again. A sheet still open keeps its old holder alive through its own shared
// pointer.
std::shared_ptr<AddBoardBloc> addBoardBloc() {
    // One holder outlives its sheets (it saves after a sheet closed), but never the services it
    // was made with: after a new sign-in the next form gets a holder of its own.
    static std::shared_ptr<AddBoardBloc> bloc;
    static QString madeWith;
    const QString key = addBoardServicesKey();
    if (!bloc || key != madeWith) {
        bloc = makeAddBoardBloc();
        madeWith = key;
    }
    return bloc;
}

namespace {
// Counts openings that got past the checks in openBoardForm. Nothing here sets it back, so a
// reader should compare two values rather than expect a certain one.
int g_boardFormOpenings = 0;
}

int boardFormOpenings() { return g_boardFormOpenings; }

// Shows the form as a modal and saves when it closes, whichever way that happens. Without a holder
// or a context widget it returns at once, opens nothing and does not call onClosed.
void openBoardForm(QWidget *context, std::optional<BoardElement> board, BoardsOptions mode,
                   std::function<void()> onClosed) {
    auto bloc = addBoardBloc();
    if (!bloc || !context) return;
    ++g_boardFormOpenings;
    // Shared ownership is needed because the continuation below runs when the modal is done, when
    // the sheet may already be destroyed, and still has to read what the sheet wrote.
    auto handled = std::make_shared<bool>(false);
    const bool create = mode == BoardsOptions::addBoard || mode == BoardsOptions::addNestedBoard;
    kit::PropertiesOptions o;
    o.desktopFitContent = true;
    if (create) o.desktopSize = QSizeF(640, 340);
    auto done = kit::showPropertiesModal(
            context,
            [bloc, board, mode, handled](QWidget *parent) -> QWidget * {
                return new BoardFormSheet(bloc, board, mode, handled, parent);
            },
            o);
    // The result of the modal is ignored, since the edits are already in the holder. The save
    // event goes out before onClosed is called. The holder is captured as a shared pointer, so it
    // is still there even if addBoardBloc has replaced it meanwhile.
    done.then([bloc, handled, onClosed](const QVariant &) {
        closeForm(*bloc, *handled);
        if (onClosed) onClosed();
    });
}

// ---- people lists ----

QList<Persons> filterPeople(const QList<Persons> &items, const QString &query) {
    // A case-insensitive search for the trimmed query anywhere in the name or the address; the
    // order of the list is kept. For example " AN " finds both "Anna" and "ivan@…". A blank query
    // returns the whole list.
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return items;
    QList<Persons> out;
    for (const Persons &p : items)
        if (p.name.toLower().contains(q) || p.email.toLower().contains(q)) out << p;
    return out;
}

// Turns typed text into a person who is not in the list yet. Nothing comes back if the text does
// not match the address pattern, equals currentUserEmail or is already listed, the last two
// compared without regard to case. The address also serves as the name, and the role stays unset
// until accessChanges gives one.
std::optional<Persons> typedPerson(const QString &text, const QList<Persons> &items, const QString &currentUserEmail) {
    const QString t = text.trimmed();
    if (t.isEmpty() || !AppRegExp::emailRegExp().match(t).hasMatch()) return std::nullopt;
    if (t.compare(currentUserEmail, Qt::CaseInsensitive) == 0) return std::nullopt;
    for (const Persons &p : items)
        if (p.email.compare(t, Qt::CaseInsensitive) == 0) return std::nullopt;
    Persons p;
    p.name = t;
    p.email = t;
    return p;
}

// Merges both lists into one without repeats, the organisation first, so its entry wins over a
// member's with the same address. The owner is left out. With organisation A and B, members B and
// C and owner A, the result is B, C, both ticked when markMembers is set and both unticked
// otherwise.
QList<Persons> boardCandidates(const QList<Persons> &organisation, const QList<Persons> &members,
                               const QString &ownerEmail, bool markMembers) {
    QList<Persons> out;
    QStringList seen;
    QStringList memberEmails;
    for (const Persons &m : members) memberEmails << m.email;
    for (const QList<Persons> *list : {&organisation, &members})
        for (Persons p : *list) {
            // The address is the key by which people are told apart here, so an entry without one
            // could not be ticked or compared later and is dropped.
            if (p.email.isEmpty() || p.email == ownerEmail || seen.contains(p.email)) continue;
            seen << p.email;
            p.selected = markMembers && memberEmails.contains(p.email);
            p.taskCount = 0;
            out << p;
        }
    return out;
}

// Works out the steps from the present members to the chosen people, removals first and then
// additions. With members O (the owner), B and C, and C and D chosen, it removes B and adds D as a
// reader. C is in both lists, so it yields no event and keeps its role.
QList<ChangeBoardMemberEvent> accessChanges(const QList<Persons> &members, const QList<Persons> &chosen,
                                            const QString &login) {
    QStringList chosenEmails, memberEmails;
    for (const Persons &p : chosen) chosenEmails << p.email;
    for (const Persons &m : members) memberEmails << m.email;
    QList<ChangeBoardMemberEvent> out;
    for (const Persons &m : members) {
        // The owner and the signed-in user are passed over before the choice is looked at.
        // boardCandidates leaves the owner out of the picker, so the owner is missing from the
        // chosen list as a rule, and without this test that would read as a removal.
        if (m.role == BoardRole::owner || m.email == login || chosenEmails.contains(m.email)) continue;
        ChangeBoardMemberEvent e;
        e.member = m;
        e.remove = true;
        out << e;
    }
    for (Persons p : chosen) {
        if (memberEmails.contains(p.email)) continue;
        // A newcomer starts as a reader whatever role the entry carried; a higher one is given
        // afterwards through the role menu. The tick belonged to the picker and is cleared before
        // the person goes into the event.
        p.role = BoardRole::reader;
        p.selected = false;
        ChangeBoardMemberEvent e;
        e.member = p;
        e.role = BoardRole::reader;
        e.add = true;
        out << e;
    }
    return out;
}

// Decides whether the transfer button is shown. The signed-in user has to be both the creator of
// the board and listed among its members as owner. While the members are not loaded, or in another
// mode than editing, the answer is no.
bool showChangeOwner(const AddBoardState &state, const std::optional<BoardElement> &board, BoardsOptions mode,
                     const QString &login) {
    const auto *f = std::get_if<InitialAddBoardState>(&state);
    if (!f || !f->members || !board || mode != BoardsOptions::editBoard || login.isEmpty()) return false;
    if (board->creatorEmail != login) return false;
    return std::any_of(f->members->begin(), f->members->end(),
                       [&](const Persons &p) { return p.role == BoardRole::owner && p.email == login; });
}

// ---- the people picker ----

PeoplePicker::PeoplePicker(QList<Persons> items, Options options, QWidget *parent)
    : QWidget(parent), _items(std::move(items)), _o(std::move(options)) {
    // Builds the fixed frame of the picker; the rows come from refill. With _o.single one person
    // is chosen and a cancel button is added, otherwise any number can be ticked.
    setObjectName(QStringLiteral("PeoplePicker"));
    setMinimumWidth(420);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *head = new QHBoxLayout();
    head->addWidget(textLabel(_o.title, 20, 600, kit::textColor(), this, QStringLiteral("PeoplePickerTitle")), 1);
    if (_o.single) {
        _cancel = flatButton(kit::loc(QStringLiteral("kit_cancel")), kit::hintColor(), QStringLiteral("PeopleCancel"),
                             this, 14);
        _cancel->hide();
        // Closes without a list of people, which the waiting coroutine takes as no choice, so
        // nothing is sent.
        connect(_cancel, &QAbstractButton::clicked, this, [this] {
            for (Persons &p : _items) p.selected = false;
            kit::closeRoute(this);
        });
        head->addWidget(_cancel);
    }
    column->addLayout(head);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("PeopleSearch"));
    _search->setPlaceholderText(kit::loc(QStringLiteral("kb_search_employee")));
    _search->addAction(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/gray_search_icon.svg"), QSize(20, 20))),
                       QLineEdit::LeadingPosition);
    _search->setFont(kit::kitFont(14));
    _search->setMinimumHeight(36);
    column->addWidget(_search);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    auto *list = new QWidget;
    // The layout is put on the widget before setWidget, as QScrollArea requires. The widget needs
    // no parent here, because the scroll area takes ownership of it.
    _rows = new QVBoxLayout(list);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto *button = new QPushButton(_o.confirmLabel, this);
    button->setObjectName(QStringLiteral("PeopleConfirm"));
    button->setMinimumHeight(44);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kit::kitFont(16, 600));
    button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; }"
                           "QPushButton:disabled { background: %2; }")
                    .arg(cssColor(kit::primaryColor()), cssColor(kit::hintColor())));
    _confirm = button;
    column->addWidget(button);
    connect(_search, &QLineEdit::textChanged, this, &PeoplePicker::onText);
    connect(button, &QPushButton::clicked, this, [this] {
        auto go = accept();
        async::detach(std::move(go), QStringLiteral("People picker"));
    });
    // Has to come last: refill reads the text of _search, fills _rows and switches _confirm, so
    // these must exist by now.
    refill();
}

// The rows on screen are this filtered list, so a row's index is a position here and not in
// _items. toggle filters again with the same text to translate it.
QList<Persons> PeoplePicker::shown() const { return filterPeople(_items, _search->text()); }

void PeoplePicker::onText(const QString &text) {
    const QString t = text.trimmed();
    // The address typed last stays the last row while the text still reads it.
    if (_typed && *_typed == t) {
        refill();
        return;
    }
    // A new text drops the address typed before. Choosing the owner it simply goes; in the access
    // list a ticked address stays as an ordinary entry, so that several typed people can be added.
    if (_typed) {
        // Runs from the back because a typed entry is appended, so it is found soonest there.
        // Removing and then leaving the loop at once also keeps the index from being used after
        // the list has shifted.
        for (qsizetype i = _items.size() - 1; i >= 0; --i)
            if (_items[i].email == *_typed) {
                if (_o.single || !_items[i].selected) _items.removeAt(i);
                break;
            }
        _typed.reset();
    }
    // Comes after the old entry is dropped, so the search for repeats sees the cleaned list. If
    // the text is the address of somebody already listed, no entry is added and the filter simply
    // shows that person.
    if (auto typed = typedPerson(t, _items, _o.currentUserEmail)) {
        _items << *typed;
        _typed = typed->email;
    }
    refill();
}

// Translates the row's index to an address and changes the entry in _items, since the filtered
// list is only a copy. An index out of range is ignored.
void PeoplePicker::toggle(int shownIndex) {
    const QList<Persons> list = shown();
    if (shownIndex < 0 || shownIndex >= list.size()) return;
    const QString email = list[shownIndex].email;
    for (Persons &p : _items) {
        // Among several people a click flips the tick. In a single choice it always sets it and
        // clears everyone else, so a second click on the chosen person does not undo the choice.
        if (p.email == email) p.selected = !p.selected || _o.single;
        else if (_o.single) p.selected = false;
    }
    refill();
}

// Throws away the rows and builds them again from _items and the search text. Ticks live in _items
// and not in the check boxes, which is why they survive both the rebuild and a search that hides
// their row.
void PeoplePicker::refill() {
    clearLayout(_rows);
    const QList<Persons> list = shown();
    for (int i = 0; i < list.size(); ++i) {
        const Persons &p = list[i];
        if (i > 0) _rows->addWidget(thinLine(nullptr));
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("PersonRow_") + p.email);
        // A click anywhere on the row chooses the person, as the check box does.
        row->setProperty("shownIndex", i);
        row->setCursor(Qt::PointingHandCursor);
        row->installEventFilter(this);
        // The tint is set in the palette of each row, but it is painted only where the background
        // is filled, that is for ticked people.
        row->setAutoFillBackground(p.selected);
        QPalette pal = row->palette();
        pal.setColor(QPalette::Window, kit::withOpacity(kit::primaryColor(), 0.1));
        row->setPalette(pal);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(8, 6, 8, 6);
        line->setSpacing(8);
        line->addWidget(personAvatar(p.uid, p.email, p.name, 12, row));
        auto *name = textLabel(shownName(p), 14, 400, kit::textColor(), row);
        line->addWidget(name, 1);
        auto *box = new QCheckBox(row);
        box->setObjectName(QStringLiteral("PersonCheck"));
        box->setAccessibleName(shownName(p));
        box->setChecked(p.selected);
        line->addWidget(box);
        // The box handles its own click, so the row's event filter does not toggle a second time.
        // The index is captured by value and stays valid because a change of the text or the ticks
        // rebuilds the rows.
        connect(box, &QCheckBox::clicked, this, [this, i] { toggle(i); });
        _rows->addWidget(row);
    }
    _rows->addStretch(1);
    // Looks at _items rather than the visible rows, so a chosen person hidden by the search still
    // keeps the button enabled. Where several can be chosen it is always enabled: an empty choice
    // is a valid answer, by which accessChanges withdraws access.
    bool any = false;
    for (const Persons &p : _items) any = any || p.selected;
    _confirm->setEnabled(!_o.single || any);
    if (_cancel) _cancel->setVisible(any);
}

// Handles the left button's release on a row. The position must still be inside the row, so
// pressing, dragging off and letting go chooses nobody. Widgets without the shownIndex property go
// to the base class.
bool PeoplePicker::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        const QVariant index = watched->property("shownIndex");
        auto *row = qobject_cast<QWidget *>(watched);
        if (index.isValid() && row && row->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint())) {
            toggle(index.toInt()); // the rows are rebuilt later, never under this event
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Collects the ticked people, also those the search hides, and closes the picker with them as its
// result. The list is taken before the confirmation is shown, so what is confirmed is what was
// ticked at the click.
QCoro::Task<> PeoplePicker::accept() {
    QList<Persons> chosen;
    for (const Persons &p : _items)
        if (p.selected) chosen << p;
    if (_o.single && _o.confirm) {
        std::weak_ptr<bool> alive = _alive;
        auto ask = _o.confirm();
        const bool yes = co_await std::move(ask);
        // The expiry test stands first because nothing of the picker may be touched after the wait
        // if it is gone. A refusal leaves the picker open with its choice intact.
        if (alive.expired() || !yes) co_return;
    }
    kit::closeRoute(this, QVariant::fromValue(chosen));
}

// ---- the form ----

BoardFormSheet::BoardFormSheet(std::shared_ptr<AddBoardBloc> bloc, std::optional<BoardElement> board,
                               BoardsOptions mode, std::shared_ptr<bool> handled, QWidget *parent)
    : QWidget(parent), _bloc(std::move(bloc)), _board(std::move(board)), _mode(mode), _login(signedInLogin()),
      _handled(handled ? std::move(handled) : std::make_shared<bool>(false)) {
    // Builds the controls, connects them to the holder and then asks it to start this opening.
    // What depends on the loaded state or the user's role is left to rebuild.
    setObjectName(QStringLiteral("BoardFormSheet"));
    const bool create = mode == BoardsOptions::addBoard || mode == BoardsOptions::addNestedBoard;
    // A new board belongs to the user, so every control is available at once. For an existing
    // board the form starts as a reader's and opens up when resolveRole has its answer. The member
    // _board is tested here because the parameter was moved from in the initialiser list.
    _role = create || !_board ? BoardUserRole::owner : BoardUserRole::reader;
    setMinimumWidth(640);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 16, 24, 16);
    outer->setSpacing(8);
    auto *top = new QHBoxLayout();
    _parent = textLabel({}, 14, 400, kit::hintColor(), this, QStringLiteral("BoardFormParent"));
    top->addWidget(_parent, 1);
    // "Save" keeps the top right corner also when there is no parent line beside it.
    top->addStretch(0);
    auto *save = flatButton(kit::loc(QStringLiteral("kit_save")), kit::primaryColor(), QStringLiteral("BoardFormSave"),
                            this, 16);
    connect(save, &QPushButton::clicked, this, &BoardFormSheet::save);
    top->addWidget(save);
    outer->addLayout(top);
    _name = new QLineEdit(this);
    _name->setObjectName(QStringLiteral("BoardNameField"));
    _name->setPlaceholderText(kit::loc(QStringLiteral("bd_enter_board_name")));
    _name->setFont(kit::kitFont(20, 600));
    _name->setFrame(false);
    _name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                 .arg(cssColor(kit::textColor())));
    outer->addWidget(_name);
    _nameError = textLabel({}, 12, 400, kit::role(AppColorRole::detailPrimaryRed500, Qt::red), this,
                           QStringLiteral("BoardNameError"));
    _nameError->hide();
    outer->addWidget(_nameError);
    _description = new QPlainTextEdit(this);
    _description->setObjectName(QStringLiteral("BoardDescriptionField"));
    _description->setPlaceholderText(kit::loc(QStringLiteral("kb_enter_description")));
    _description->setFont(kit::kitFont(14));
    _description->setFrameShape(QFrame::NoFrame);
    _description->setFixedHeight(56);
    _description->setTabChangesFocus(true); // Tab goes on to the next control, as in every field
    _description->setStyleSheet(QStringLiteral("background: transparent; color: %1;").arg(cssColor(kit::textColor())));
    _description->setVisible(mode != BoardsOptions::boardProperties);
    outer->addWidget(_description);
    auto *fav = new QHBoxLayout();
    auto *star = new QLabel(this);
    star->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/star.svg"), QSize(20, 20), kit::hintColor()));
    fav->addWidget(star);
    fav->addWidget(textLabel(kit::loc(QStringLiteral("tp_add_favorite")), 14, 400, kit::textColor(), this), 1);
    // The switch only reports the wish to the holder; rebuild then sets it to the value of the
    // state.
    _favorite = new kit::BaseSwitch(
            false, [this](bool v) { _bloc->add(SwitchFavoriteEvent{v}); }, this);
    _favorite->setObjectName(QStringLiteral("BoardFavoriteSwitch"));
    _favorite->setActiveTrack(kit::primaryColor());
    fav->addWidget(_favorite);
    outer->addLayout(fav);
    outer->addWidget(thinLine(this));
    // Colour, transfer and members scroll when the form is given less room than they take (the
    // create modes have a fixed size); otherwise the form fits them.
    auto *scroll = new BoardFormScrollArea(this);
    scroll->setObjectName(QStringLiteral("BoardFormScroll"));
    // This widget and its layout stay for the life of the sheet, and rebuild only replaces what
    // the layout holds. The footer below works the same way.
    _dynamic = new QWidget;
    _dynamic->setObjectName(QStringLiteral("BoardFormDynamic"));
    new QVBoxLayout(_dynamic);
    _dynamic->layout()->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(_dynamic);
    // The scroll area fills its content in the window colour, light in the dark look too.
    _dynamic->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
    _footer = new QWidget(this);
    new QHBoxLayout(_footer);
    _footer->layout()->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(_footer);

    // Enter in the name saves, as "Save" does (and as Escape, which closes the form, does too).
    connect(_name, &QLineEdit::returnPressed, this, &BoardFormSheet::save);
    // Every keystroke goes into the holder, so closing needs no last look at the field. Typing can
    // take the error away once the name is valid, but it does not show one; that is left to save.
    // isHidden is asked because isVisible would also depend on the parents being shown.
    connect(_name, &QLineEdit::textChanged, this, [this](const QString &t) {
        _bloc->setName(t);
        _bloc->restoreBoardNameValidation();
        if (!_nameError->isHidden() && !_bloc->validateBoardName(t)) _nameError->hide();
    });
    // Cuts a text that is too long, then stores it. Setting the text emits textChanged again: with
    // 520 units pasted, the inner call finds 500, stores them and returns, and the outer one
    // stores the same text once more. The cut always leaves the cursor at the end.
    connect(_description, &QPlainTextEdit::textChanged, this, [this] {
        QString t = _description->toPlainText();
        if (t.size() > kDescriptionLimit) {
            t.truncate(kDescriptionLimit);
            _description->setPlainText(t);
            _description->moveCursor(QTextCursor::End);
        }
        _bloc->setDescription(t);
    });
    // The form starts from the given board; its texts come from the holder once it is initialised
    // (a form of an earlier opening is not this one's).
    _openSerial = _bloc->form() ? _bloc->form()->serial : 0;
    // An error state carries a serial too, so the larger of the two is the mark. If the last one
    // was 7, rebuild ignores a form with 7 and accepts the one with 8.
    if (const auto *e = std::get_if<ErrorAddBoardState>(&_bloc->state()))
        _openSerial = std::max(_openSerial, e->serial);
    // Sent only after the serial has been noted; the other way round, the answer to this very
    // event could be taken for an old form and never be shown.
    _bloc->add(InitBoardEvent{_board, _mode});
    const bool mayRename = create || mayEditBoard(_role);
    _name->setReadOnly(!mayRename);
    if (create) {
        _name->setFocus();
        // The modal takes the focus as it opens: the name gets it back once the form shows, so
        // typing right away names the board.
        QPointer<QLineEdit> name(_name);
        // The zero timer runs on the next turn of the event loop. The later one is a second try
        // and acts only if the field is without focus. The field may be destroyed in between,
        // hence the guarded pointer.
        QTimer::singleShot(0, _name, [name] {
            if (name && name->isVisible()) name->setFocus(Qt::OtherFocusReason);
        });
        QTimer::singleShot(150, _name, [name] {
            if (name && name->isVisible() && !name->hasFocus()) name->setFocus(Qt::OtherFocusReason);
        });
    }
    kit::rebuildOnState<AddBoardState>(*_bloc, this, [this](const AddBoardState &s) { rebuild(s); });
    // After a change of owner the sheet closes first, and then the boards tab goes back to its
    // first page, so the board handed over does not stay open.
    kit::reactToState<AddBoardState>(*_bloc, this, [this](const AddBoardState &s) {
        if (!std::holds_alternative<ChangeOwnerBoardState>(s)) return;
        kit::closeRoute(this);
        popBoardsToRoot();
    });
    if (!create && _board) {
        auto role = resolveRole();
        async::detach(std::move(role), QStringLiteral("Board form role"));
    }
}

BoardFormSheet::~BoardFormSheet() { *_alive = false; }

// Asks for the user's role on an existing board and redraws the form with it. If that fails the
// error is logged and the role stays reader, so a failure never gives more controls than a success
// would.
QCoro::Task<> BoardFormSheet::resolveRole() {
    std::weak_ptr<bool> alive = _alive;
    BoardUserRole role = BoardUserRole::reader;
    try {
        auto read = roleOnBoard(_board->uid);
        role = co_await std::move(read);
    } catch (const std::exception &e) {
        // The form stays in its reader shape.
        logger().error(QStringLiteral("Board form: the role could not be worked out"), QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    _role = role;
    // rebuild does not touch the read-only state of the name, so it is set here. The redraw is
    // called by hand because the role is not part of the holder's state and brings no state change
    // with it.
    _name->setReadOnly(!mayEditBoard(_role));
    rebuild(_bloc->state());
}

// Checks the name and closes the sheet; the actual save follows from the closing, through the
// continuation in openBoardForm. With an invalid name the message is shown and the sheet stays
// open.
void BoardFormSheet::save() {
    _bloc->restoreBoardNameValidation();
    if (const auto error = _bloc->validateBoardName(_name->text())) {
        _nameError->setText(*error);
        _nameError->show();
        return;
    }
    kit::closeRoute(this);
}

// Takes the same path as the continuation in openBoardForm with the same flag, so if both run, the
// first valid call saves and the other does nothing.
void BoardFormSheet::onClosed() { closeForm(*_bloc, *_handled); }

// Redraws the changing part of the form from a state. Without a form of this opening, f is null:
// the favourite switch is hidden and the middle stays empty, but the footer is still drawn, since
// it depends only on the board, the mode and the login.
void BoardFormSheet::rebuild(const AddBoardState &s) {
    const auto *f = std::get_if<InitialAddBoardState>(&s);
    if (f && f->serial <= _openSerial) f = nullptr;
    // The texts arrive with the first form of this opening.
    if (f && !_textsLoaded) {
        // Set before the fields are filled, because filling them runs the textChanged handlers,
        // which call into the holder. Later states skip this block, so they cannot overwrite what
        // the user has typed since.
        _textsLoaded = true;
        _name->setText(_bloc->name());
        _description->setPlainText(_bloc->description());
    }
    _parent->setVisible(f && f->parentName && !f->parentName->isEmpty());
    if (f && f->parentName) _parent->setText(*f->parentName);
    if (f) _favorite->setValue(f->isFavorite);
    _favorite->setVisible(f);

    auto *column = static_cast<QVBoxLayout *>(_dynamic->layout());
    clearLayout(column);
    if (f && mayEditBoard(_role) && _mode != BoardsOptions::boardProperties) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("BoardColorRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto *swatch = new QLabel(row);
        swatch->setFixedSize(24, 24);
        const QString color = f->color.value_or(QString());
        swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 6px; border: 1px solid %2;")
                                      .arg(color.isEmpty() ? QStringLiteral("transparent") : color,
                                           cssColor(kit::withOpacity(kit::textColor(), 0.2))));
        line->addWidget(swatch);
        // Either a colour or a cover counts as set; this selects the caption and decides whether
        // there is a delete button.
        const bool set = !color.isEmpty() || f->cover;
        line->addWidget(textLabel(kit::loc(set ? QStringLiteral("kb_cover") : QStringLiteral("kb_add_cover")), 14, 400,
                                  kit::textColor(), row),
                        1);
        auto *edit = iconButton(QStringLiteral("assets/icons/edit.svg"), QStringLiteral("BoardColorEdit"), 18, {}, row);
        edit->setAccessibleName(kit::loc(set ? QStringLiteral("kb_cover") : QStringLiteral("kb_add_cover")));
        connect(edit, &QAbstractButton::clicked, this, [this, edit] {
            auto pick = chooseColor(edit);
            async::detach(std::move(pick), QStringLiteral("Board colour"));
        });
        line->addWidget(edit);
        if (set) {
            auto *remove = iconButton(QStringLiteral("assets/icons/trash.svg"), QStringLiteral("BoardColorDelete"), 18,
                                      {}, row);
            remove->setAccessibleName(kit::loc(QStringLiteral("kit_delete")));
            // Copies are taken because f points into the state, which may have been replaced by
            // the time the button is clicked. Colour and cover are cleared by separate events, and
            // a board that has both sends the two.
            const bool hasColor = !color.isEmpty();
            const std::optional<QString> cover = f->cover;
            connect(remove, &QAbstractButton::clicked, this, [this, hasColor, cover] {
                if (hasColor) _bloc->add(RemoveColorOrCoverEvent{});
                if (cover) _bloc->add(SetBoardCoverEvent{*cover, true, std::nullopt});
            });
            line->addWidget(remove);
        }
        column->addWidget(row);
    }
    if (f && showChangeOwner(*f, _board, _mode, _login)) {
        column->addWidget(thinLine(_dynamic));
        auto *transfer = flatButton(kit::loc(QStringLiteral("kb_transfer_board")), kit::textColor(),
                                    QStringLiteral("BoardTransfer"), _dynamic);
        transfer->setIcon(QIcon(
                kit::iconPixmap(QStringLiteral("assets/icons/kanban_exit.svg"), QSize(20, 20), kit::textColor())));
        connect(transfer, &QPushButton::clicked, this, [this] {
            auto go = openTransfer();
            async::detach(std::move(go), QStringLiteral("Board transfer"));
        });
        column->addWidget(transfer, 0, Qt::AlignLeft);
    }
    if (f) {
        auto *head = new QHBoxLayout();
        // A user who may not edit gets the same shape as in boardProperties mode: another heading,
        // no plus button and roles that cannot be clicked.
        const bool properties = _mode == BoardsOptions::boardProperties || !mayEditBoard(_role);
        head->addWidget(textLabel(kit::loc(properties ? QStringLiteral("kb_employees") : QStringLiteral("kb_access")),
                                  16, 600, kit::textColor(), _dynamic, QStringLiteral("BoardAccessTitle")));
        if (!properties) {
            auto *plus = iconButton(QStringLiteral("assets/icons/plus.svg"), QStringLiteral("BoardAccessAdd"), 18,
                                    kit::primaryColor(), _dynamic);
            plus->setAccessibleName(kit::loc(QStringLiteral("kb_access")));
            connect(plus, &QAbstractButton::clicked, this, [this] {
                auto go = openAccess();
                async::detach(std::move(go), QStringLiteral("Board access"));
            });
            head->addWidget(plus);
        }
        head->addStretch(1);
        column->addLayout(head);
        // The members wait for a known login, because without it the user's own row could not be
        // recognised and would look changeable.
        if (f->members && !_login.isEmpty()) {
            for (const Persons &m : *f->members) {
                auto *row = new QWidget;
                row->setObjectName(QStringLiteral("MemberRow_") + m.email);
                auto *line = new QHBoxLayout(row);
                line->setContentsMargins(0, 4, 0, 4);
                line->setSpacing(8);
                line->addWidget(personAvatar(m.uid, m.email, m.name, 16, row));
                line->addWidget(textLabel(shownName(m), 14, 400, kit::textColor(), row), 1);
                // Nobody changes their own role or the owner's here. For an admin looking at an
                // owner, themselves and a reader, only the reader's label can be clicked.
                const bool changeable = m.email != _login && m.role != BoardRole::owner && !properties;
                auto *label = flatButton(roleLabel(m.role), changeable ? kit::primaryColor() : kit::hintColor(),
                                         QStringLiteral("MemberRole"), row, 13);
                label->setEnabled(changeable);
                if (changeable) {
                    // A role that can be changed says so with a chevron after it.
                    label->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/chevron_down.svg"), QSize(14, 14),
                                                         kit::primaryColor())));
                    label->setIconSize(QSize(14, 14));
                    // A button draws its icon before the text; the right-to-left direction puts it
                    // behind.
                    label->setLayoutDirection(Qt::RightToLeft);
                }
                if (changeable)
                    connect(label, &QPushButton::clicked, this, [this, m] {
                        // The member was captured as a copy, since the rows and the state they
                        // came from may be replaced while the menu is open.
                        auto go = openRoleMenu(m);
                        async::detach(std::move(go), QStringLiteral("Member role"));
                    });
                line->addWidget(label);
                column->addWidget(row);
                // Each member's row ends with a hairline.
                QWidget *rule = thinLine(_dynamic);
                rule->setObjectName(QStringLiteral("MemberRowRule"));
                column->addWidget(rule);
            }
        }
    }
    column->addStretch(1);

    auto *footer = static_cast<QHBoxLayout *>(_footer->layout());
    clearLayout(footer);
    // Deleting is offered to the creator in edit mode, leaving in the other cases. The create
    // modes have no footer, because there is no saved board to delete or leave.
    if (_board && (_mode == BoardsOptions::editBoard || _mode == BoardsOptions::boardProperties)) {
        const bool remove = _mode == BoardsOptions::editBoard && _board->creatorEmail == _login;
        auto *b = flatButton(kit::loc(remove ? QStringLiteral("kb_delete_board") : QStringLiteral("kb_leave_board")),
                             kit::role(AppColorRole::detailPrimaryRed500, Qt::red), QStringLiteral("BoardFormFooter"),
                             _footer);
        // The choice is captured with the button, so the action matches the caption that was
        // shown.
        connect(b, &QPushButton::clicked, this, [this, remove] {
            auto go = footerAction(remove);
            async::detach(std::move(go), QStringLiteral("Board form footer"));
        });
        footer->addWidget(b);
        footer->addStretch(1);
    }
}

// Asks for confirmation, then deletes or leaves the board. A refusal keeps the form open with its
// edits.
QCoro::Task<> BoardFormSheet::footerAction(bool remove) {
    std::weak_ptr<bool> alive = _alive;
    auto ask = remove ? confirmDestructive(this, kit::loc(QStringLiteral("kb_delete_board")),
                                           kit::loc(QStringLiteral("kb_delete_board_text")), {})
                      : confirmDestructive(this, kit::loc(QStringLiteral("kb_leave_board")),
                                           kit::loc(QStringLiteral("kb_leave_board_text")),
                                           kit::loc(QStringLiteral("kb_leave_board")));
    const bool yes = co_await std::move(ask);
    if (!yes || alive.expired()) co_return;
    // The form closes without saving.
    *_handled = true;
    // The flag above has to be set before the route closes; otherwise the continuation would send
    // a save for the board that is being deleted or left.
    const QString uid = _board->uid;
    if (remove) boardsBloc()->add(DeleteBoardEvent{uid});
    else boardsBloc()->add(LeaveFromBoardEvent{uid});
    kit::closeRoute(this);
    popBoardsToRoot();
}

// Offers the board colours and, where the application can pick an image, a picture. The entries
// send the events themselves; the swatch changes when the resulting state reaches rebuild.
QCoro::Task<> BoardFormSheet::chooseColor(QWidget *anchor) {
    std::weak_ptr<bool> alive = _alive;
    std::vector<BoardMenuAction> entries;
    for (const QString &c : kBoardColors)
        entries.push_back({QStringLiteral("assets/icons/kanban_blue.svg"), c, [this, alive, c] {
                               // The entry holds only a weak pointer, so it must be tested before
                               // the sheet is used. The menu is closed before the event goes out.
                               if (alive.expired()) return;
                               closeBoardMenu(this);
                               _bloc->add(ChooseColorEvent{c});
                           }});
    const AppScope *scope = AppScope::current();
    // The function is copied into the entry, so the click does not depend on the scope object
    // still being there.
    if (scope && scope->pickImage)
        entries.push_back({QStringLiteral("assets/icons/plus.svg"), kit::loc(QStringLiteral("kb_choose_picture")),
                           [this, alive, pick = scope->pickImage] {
                               if (alive.expired()) return;
                               closeBoardMenu(this);
                               // Everything the coroutine needs is passed as a parameter and
                               // nothing is captured. Parameters are copied into the coroutine's
                               // frame, whereas captures would live in this temporary lambda and
                               // be gone after the first wait.
                               auto job = [](std::function<QCoro::Task<QString>(QString)> p, std::weak_ptr<bool> a,
                                             BoardFormSheet *self) -> QCoro::Task<> {
                                   auto ask = p(kit::loc(QStringLiteral("kb_choose_picture")));
                                   const QString file = co_await std::move(ask);
                                   // An empty path means no picture was chosen and changes
                                   // nothing.
                                   if (!file.isEmpty() && !a.expired())
                                       self->_bloc->add(SetBoardCoverEvent{file, false, std::nullopt});
                               }(pick, alive, this);
                               async::detach(std::move(job), QStringLiteral("Board picture"));
                           }});
    // The anchor is read before the wait below, because a rebuild while the menu is open removes
    // the button it points to.
    const QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height()));
    auto menu = showBoardMenu(this, std::move(entries), QPointF(at));
    co_await std::move(menu);
}

// ---- the role picker ---------------------------------------------------------------------

BoardRoleRow::BoardRoleRow(const QString &icon, const QString &title, Place place, bool selected,
                           std::optional<QColor> color, QWidget *parent)
    : QAbstractButton(parent), _icon(icon), _place(place), _selected(selected), _color(color) {
    // The title is stored as the button's text, so assistive technology can read it although
    // paintEvent draws the row itself.
    setText(title);
    setObjectName(QStringLiteral("BoardRoleRow"));
    setCursor(Qt::PointingHandCursor);
    setFont(kit::kitFont(16));
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse test in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    // The tick is only painted, so the selection is also given in words.
    if (selected) setAccessibleDescription(QStringLiteral("current"));
}

void BoardRoleRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The inset is half of the 0.5 pen, which keeps the whole border line inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    // Only the outer corners of the group are round. The first row has 16 at the top and 0 at the
    // bottom, the last one the reverse, and a middle row 0 twice. A radius of 0 makes the arc's
    // rectangle null; QPainterPath skips such an arc, and the corner stays square.
    const double top = _place == Place::first ? 16 : 0;
    const double bottom = _place == Place::last ? 16 : 0;
    QPainterPath shape;
    shape.moveTo(r.left(), r.top() + top);
    shape.arcTo(QRectF(r.left(), r.top(), top * 2, top * 2), 180, -90);
    shape.lineTo(r.right() - top, r.top());
    shape.arcTo(QRectF(r.right() - top * 2, r.top(), top * 2, top * 2), 90, -90);
    shape.lineTo(r.right(), r.bottom() - bottom);
    shape.arcTo(QRectF(r.right() - bottom * 2, r.bottom() - bottom * 2, bottom * 2, bottom * 2), 0, -90);
    shape.lineTo(r.left() + bottom, r.bottom());
    shape.arcTo(QRectF(r.left(), r.bottom() - bottom * 2, bottom * 2, bottom * 2), 270, -90);
    shape.closeSubpath();
    QColor back = _selected ? kit::role(AppColorRole::hoverBackground, kit::withOpacity(kit::textColor(), 0.06))
                            : kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
    if (underMouse() && !_selected) back = kit::withOpacity(kit::role(AppColorRole::hoverBackground, back), 0.6);
    p.fillPath(shape, back);
    p.setPen(QPen(kit::role(AppColorRole::surfaceBorder, QColor(0xDCDCE2)), 0.5));
    p.drawPath(shape);
    const QColor ink = _color.value_or(kit::textColor());
    const qreal dpr = devicePixelRatioF();
    const QRect icon(16, (height() - 24) / 2, 24, 24);
    p.drawPixmap(icon, kit::iconPixmap(_icon, QSize(24, 24), ink, dpr));
    int right = width() - 16;
    if (_selected) {
        const QRect tick(width() - 16 - 20, (height() - 20) / 2, 20, 20);
        p.drawPixmap(tick,
                     kit::iconPixmap(QStringLiteral("assets/icons/check_simple.svg"), QSize(20, 20),
                                     kit::role(AppColorRole::iconPrimaryOrange500, kit::primaryColor()), dpr));
        right = tick.left() - 8;
    }
    p.setPen(ink);
    p.setFont(font());
    // With a width of 300 the tick starts at 264, so the text must end at 256. The icon's right()
    // is 39, the text starts at 52 and gets 256 - 39 - 13 = 204. Without a tick it ends at 284 and
    // gets 232. In a very narrow row the width stops at 0.
    const QRect text(icon.right() + 1 + 12, 0, std::max(0, right - icon.right() - 13), height());
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(this->text(), Qt::ElideRight, text.width()));
}

BoardRolePicker::BoardRolePicker(Persons member, QWidget *parent) : QWidget(parent), _member(std::move(member)) {
    setObjectName(QStringLiteral("BoardRolePicker"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);
    struct Entry {
        std::optional<BoardRole> role; // none: revoke
        const char *icon;
        const char *title;
    };
    // The order is that on screen, and the position also decides which rows get round corners, so
    // a new role can be added without touching the loop.
    const Entry entries[] = {{BoardRole::reader, "assets/icons/eye_show.svg", "kb_role_reader"},
                             {BoardRole::writer, "assets/icons/edit.svg", "kb_role_editor"},
                             {BoardRole::admin, "assets/icons/gear.svg", "kb_role_admin"},
                             {std::nullopt, "assets/icons/minus.svg", "kb_revoke_access"}};
    const int count = int(std::size(entries));
    for (int i = 0; i < count; ++i) {
        const Entry &e = entries[i];
        const auto place = i == 0 ? BoardRoleRow::Place::first
                : i == count - 1  ? BoardRoleRow::Place::last
                                  : BoardRoleRow::Place::middle;
        // The test of e.role comes before the comparison because two empty optionals are equal: a
        // member without a role would otherwise have the revoke row ticked. That row is also the
        // one given a colour of its own.
        auto *row = new BoardRoleRow(
                QString::fromLatin1(e.icon), kit::loc(QString::fromLatin1(e.title)), place,
                e.role && _member.role == e.role,
                e.role ? std::nullopt : std::optional(kit::role(AppColorRole::iconSecondaryRed500, Qt::red)), this);
        if (e.role) {
            // A role leaves the picker as an int and a revocation as a string; openRoleMenu tells
            // them apart by the type of the result.
            const int value = int(*e.role);
            // The choice counts even when it is the member's role already.
            connect(row, &QAbstractButton::clicked, this, [this, value] { kit::closeRoute(this, value); });
        } else {
            connect(row, &QAbstractButton::clicked, this, [this] {
                auto go = revoke();
                async::detach(std::move(go), QStringLiteral("Revoke access"));
            });
        }
        _rows << row;
        column->addWidget(row);
    }
    column->addSpacing(12);
    auto *close = new QPushButton(kit::loc(QStringLiteral("kit_close")), this);
    close->setObjectName(QStringLiteral("BoardRoleClose"));
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedHeight(56);
    close->setFont(kit::kitFont(16, 500));
    close->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 16px; }"
                           "QPushButton:hover { background: %4; }")
                    .arg(cssColor(kit::textColor()),
                         cssColor(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor())),
                         cssColor(kit::role(AppColorRole::surfaceBorder, QColor(0xDCDCE2))),
                         cssColor(kit::role(AppColorRole::hoverBackground, kit::withOpacity(kit::textColor(), 0.06)))));
    // Closes without a value, which openRoleMenu takes as no change.
    connect(close, &QAbstractButton::clicked, this, [this] { kit::closeRoute(this); });
    column->addWidget(close);
    _close = close;
}

// Asks before access is taken away. A yes closes the picker with the string "revoke", a no with an
// empty result.
QCoro::Task<> BoardRolePicker::revoke() {
    std::weak_ptr<bool> alive = _alive;
    auto ask = confirmDestructive(this, kit::loc(QStringLiteral("kb_revoke_access")),
                                  shownName(_member) + kit::loc(QStringLiteral("kb_revoke_text")),
                                  kit::loc(QStringLiteral("kb_revoke_access")));
    const bool yes = co_await std::move(ask);
    if (alive.expired()) co_return;
    // Whatever the answer, the picker goes with the confirmation.
    kit::closeRoute(this, yes ? QVariant(QStringLiteral("revoke")) : QVariant());
}

// Shows the role picker and turns its answer into one event for the member. The member is taken by
// value, so it lives in the coroutine while the picker is open.
QCoro::Task<> BoardFormSheet::openRoleMenu(Persons member) {
    std::weak_ptr<bool> alive = _alive;
    kit::PropertyPickerOptions o;
    o.shrinkWrap = true;
    auto picked = kit::showPropertyPickerModal(
            this, [member](QWidget *parent) -> QWidget * { return new BoardRolePicker(member, parent); }, o);
    const QVariant v = co_await picked;
    if (alive.expired() || !v.isValid()) co_return;
    ChangeBoardMemberEvent e;
    e.member = member;
    if (v.typeId() == QMetaType::QString) {
        e.remove = true; // revoking was confirmed in the picker
    } else {
        e.role = BoardRole(v.toInt());
        e.changeRole = true;
    }
    _bloc->add(e);
}

// Lets the user tick who has access to the board and sends one event per difference. Without a
// loaded form or the employees service it does nothing.
QCoro::Task<> BoardFormSheet::openAccess() {
    std::weak_ptr<bool> alive = _alive;
    const auto *f = _bloc->form();
    EmployeesService *people = employees();
    if (!f || !people) co_return;
    // Copied before the first wait, because f points into the holder's state and must not be used
    // after it.
    const QList<Persons> members = f->members.value_or(QList<Persons>());
    const QString owner = f->ownerEmail.value_or(QString());
    QList<Persons> organisation;
    try {
        auto read = people->getOrganizationMembers();
        organisation = co_await std::move(read);
    } catch (const std::exception &e) {
        // The picker still opens after a failure; it then offers the present members, and other
        // people can be typed in by address.
        logger().error(QStringLiteral("Board access: the organisation could not be read"), QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    const QList<Persons> candidates = boardCandidates(organisation, members, owner, true);
    PeoplePicker::Options o{
            kit::loc(QStringLiteral("kb_board_access")), kit::loc(QStringLiteral("kb_apply")), false, owner, {}};
    auto picked = kit::showPropertyPickerModal(
            this, [candidates, o](QWidget *parent) { return new PeoplePicker(candidates, o, parent); });
    const QVariant v = co_await picked;
    if (alive.expired() || !v.canConvert<QList<Persons>>()) co_return;
    // The form is asked for again because the state may have changed while the picker was open, so
    // the differences are taken against the members in force. If there is no form by then, the
    // list from before serves.
    const auto *now = _bloc->form();
    for (const ChangeBoardMemberEvent &e :
         accessChanges(now ? now->members.value_or(QList<Persons>()) : members, v.value<QList<Persons>>(), _login))
        _bloc->add(e);
}

// Prepares the same candidates as openAccess, but with nobody ticked and one person to choose. The
// confirmation is handed to the picker, so a refusal returns to the list instead of ending the
// transfer.
QCoro::Task<> BoardFormSheet::openTransfer() {
    std::weak_ptr<bool> alive = _alive;
    const auto *f = _bloc->form();
    EmployeesService *people = employees();
    if (!f || !people) co_return;
    const QList<Persons> members = f->members.value_or(QList<Persons>());
    const QString owner = f->ownerEmail.value_or(QString());
    QList<Persons> organisation;
    try {
        auto read = people->getOrganizationMembers();
        organisation = co_await std::move(read);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Board transfer: the organisation could not be read"),
                       QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    const QList<Persons> candidates = boardCandidates(organisation, members, owner, false);
    QPointer<BoardFormSheet> self(this);
    PeoplePicker::Options o{kit::loc(QStringLiteral("kb_transfer_board")),
                            kit::loc(QStringLiteral("kb_transfer_board")), true, owner, [self]() -> QCoro::Task<bool> {
                                // The picker calls this later, when the sheet may be gone.
                                // Answering no then keeps accept from closing with a choice.
                                if (!self) co_return false;
                                auto ask = kit::showConfirmDialog(self, kit::loc(QStringLiteral("kb_transfer_title")),
                                                                  kit::loc(QStringLiteral("kb_transfer_text")),
                                                                  kit::loc(QStringLiteral("kit_cancel")),
                                                                  kit::loc(QStringLiteral("kb_transfer")));
                                const QVariant v = co_await ask;
                                co_return v.isValid() && v.toBool();
                            }};
    auto picked = kit::showPropertyPickerModal(
            this, [candidates, o](QWidget *parent) { return new PeoplePicker(candidates, o, parent); });
    const QVariant v = co_await picked;
    if (alive.expired() || !v.canConvert<QList<Persons>>()) co_return;
    const QList<Persons> chosen = v.value<QList<Persons>>();
    // A single choice holds at most one person. The sheet is not closed here: that happens when
    // the holder answers with ChangeOwnerBoardState.
    if (!chosen.isEmpty()) _bloc->add(ChangeBoardOwnerEvent{chosen.first()});
}

} // namespace vel::boards_ui
