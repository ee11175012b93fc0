/*
 * Lets the user pick a target board or column in modal dialogs and hands the choice back from
 * coroutines. The user's rights are read first as a set of uppercased board uids, and the board
 * lists are cut down to that set before anything is shown. The board picker draws from a cubit's
 * state and returns a uid. The move dialogs fill a shared model, let the view change it, and look
 * the returned stage up in that same model. The service and storage pointers are borrowed and must
 * outlive the dialogs; widgets that may vanish during a co_await are held by QPointer and tested
 * afterwards.
 */
#include "screens/kanban/columns/move_dialogs.h"

#include "core/utils/logger/logger.h"
#include "domain/stream/event_buses.h"
#include "screens/boards/board_form_sheet.h"

#include "core/async/async.h"
#include "core/extensions/color_to_hex.h"
#include "data/services/boards_service/boards_service.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/menus/desktop_action_sheet.h"
#include "domain/bloc/card_properties/card_cubits.h"
#include "domain/bloc/kanban/kanban_models.h"
#include "screens/kanban/columns/column_sheets.h"
#include "screens/widgets/base/base_controls.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/custom_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vel::kanban_ui {

namespace {

QString tr47(const char *key) { return kit::loc(QString::fromLatin1(key)); }

// Owners and admins pass for whatever right is asked. A writer passes only when the right is
// BoardRights::cards, so a writer can move cards but fails a check for any other right, and the
// remaining roles fail both.
bool allowedRole(BoardUserRole role, BoardRights rights) {
    if (role == BoardUserRole::owner || role == BoardUserRole::admin) return true;
    return rights == BoardRights::cards && role == BoardUserRole::writer;
}

// Appends depth first, each parent ahead of its sub-boards: A with A1 and A2, followed by B, gives
// A, A1, A2, B. It never clears out, so several trees can be joined by calling it in turn, and a
// board present in two trees appears twice.
void flatten(const QList<BoardElement> &boards, QList<BoardElement> &out) {
    for (const auto &b : boards) {
        out << b;
        flatten(b.subElements, out);
    }
}

} // namespace

// Reads the whole board list anew on each call and keeps the boards where the user's role
// suffices. Missing services or an empty login give an empty set, which callers treat as "nothing
// allowed". The uids are stored in upper case, so a lookup must use toUpper() or it can miss.
QCoro::Task<QSet<QString>> boardsWithRights(BoardRights rights, BoardsService *boards, UserStorage *user) {
    QSet<QString> out;
    if (!boards || !user) co_return out;
    const QString login = user->readUserLogin().value_or(QString());
    if (login.isEmpty()) co_return out;
    auto read = boards->getAllBoards();
    const QList<Board> all = co_await std::move(read);
    for (const auto &b : all)
        if (allowedRole(card::CardReplaceCubit::roleOf(b, login), rights)) out.insert(b.uid.toUpper());
    co_return out;
}

// Reads the rights again instead of taking a set from the caller, so the answer reflects the roles
// at the time of the call. The cost is a full board read each time; with no services or no login
// the answer is false.
QCoro::Task<bool> mayActOnBoard(QString boardUid, BoardRights rights, BoardsService *boards, UserStorage *user) {
    auto allowed = boardsWithRights(rights, boards, user);
    const QSet<QString> set = co_await std::move(allowed);
    co_return set.contains(boardUid.toUpper());
}

// Filters a board tree from the leaves up. A board the user may not act on still stays when
// something below it survives, since its sub-boards would otherwise have no place in the tree.
// With only A1 allowed, A with A1 and A2 becomes A with A1. A caller must therefore not take
// presence in the result as a right to act on that board. The set must hold uppercased uids.
QList<BoardElement> keepAllowedBoards(const QList<BoardElement> &boards, const QSet<QString> &allowed) {
    QList<BoardElement> out;
    for (const auto &b : boards) {
        BoardElement copy = b;
        copy.subElements = keepAllowedBoards(b.subElements, allowed);
        if (allowed.contains(b.uid.toUpper()) || !copy.subElements.isEmpty()) out << copy;
    }
    return out;
}

// ---- the board picker ----

// One row of the picker: indent, icon, name, the check mark of the selected board and the
// chevron of a board with sub-boards.
class BoardPickerRow : public QAbstractButton {
public:
    // The parameter shares its name with the member and has been moved from by the time the body
    // runs, so the body has to read this->board.
    BoardPickerRow(BoardElement board, int depth, QWidget *parent)
        : QAbstractButton(parent), board(std::move(board)), depth(depth) {
        setObjectName(QStringLiteral("BoardPickerRow"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(44);
        // The painted name is cut with an ellipsis when space is short; the tooltip keeps the full
        // name reachable.
        setToolTip(this->board.name);
    }
    // The fields are set by the view right after construction and are not changed later: a new
    // selection or an opened branch produces new rows in a rebuild.
    BoardElement board;
    int depth;
    bool selected = false;
    bool expanded = false;
    std::function<void()> onToggle;
    // Shared by painting and hit testing, so the clickable area is the drawn one. In a row 440
    // wide it spans x from 396 to 420, which leaves the right margin of 20.
    QRectF chevronRect() const { return QRectF(width() - 20 - 24, 10, 24, 24); }

protected:
    // A release on the chevron opens or closes the branch and must not also select the board, so
    // the base class, which would emit clicked, is skipped. The pressed state then has to be
    // cleared by hand. The handler rebuilds the list and schedules this row for deletion, hence
    // the immediate return.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (!board.subElements.isEmpty() && chevronRect().contains(e->position()) && onToggle) {
            setDown(false);
            onToggle();
            return;
        }
        QAbstractButton::mouseReleaseEvent(e);
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(),
                   selected ? kit::role(AppColorRole::insetSurfaceBackground, kit::surfaceColor())
                            : kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        // Each level indents by 20, up to five levels: depth 2 starts at 56, depth 5 and anything
        // deeper at 116. The cap keeps room for the name in deep trees.
        double x = 16 + 20 * std::min(depth, 5);
        const QColor tint = board.color.isEmpty() ? kit::role(AppColorRole::iconOrange500, kit::primaryColor())
                                                  : HexColor::fromHexOr(board.color, kit::primaryColor());
        kit::paintIcon(p, QRectF(x + 4, 10, 24, 24),
                       board.isSharedToOthers ? QStringLiteral("assets/icons/kanban_outlinded_shared_20.svg")
                                              : QStringLiteral("assets/icons/kanban_outlined_20.svg"),
                       QSize(24, 24), tint);
        x += 32 + 8;
        // The right edge moves inwards for each mark present. At width 440 it starts at 420, drops
        // to 396 with a chevron and to 374 with a check mark as well. The name is elided to end
        // there, and the check is drawn from right + 2, between the name and the chevron.
        double right = width() - 20;
        if (!board.subElements.isEmpty()) right -= 24;
        if (selected) right -= 22;
        p.setPen(kit::textColor());
        p.setFont(kit::kitFont(16));
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(board.name, Qt::ElideRight, right - x));
        if (selected)
            kit::paintIcon(p, QRectF(right + 2, 13, 18, 18), QStringLiteral("assets/icons/check_simple.svg"),
                           QSize(18, 18), kit::primaryColor());
        if (!board.subElements.isEmpty()) {
            p.save();
            const QRectF c = chevronRect();
            // The painter's origin moves to the middle of the chevron so that the rotation turns
            // the icon in place; one asset pointing right then serves for the open state too,
            // turned to point down. The save and restore keep the transform local.
            p.translate(c.center());
            if (expanded) p.rotate(90);
            kit::paintIcon(p, QRectF(-12, -12, 24, 24), QStringLiteral("assets/icons/chevron_right.svg"), QSize(24, 24),
                           kit::iconColor());
            p.restore();
        }
    }
};

// The picker: the title, the search field, the sections and "Save".
// "Add board": the orange plus and the text, a flat row under the list.
class AddBoardRow final : public QAbstractButton {
public:
    explicit AddBoardRow(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("BoardPickerAddBoard"));
        setText(tr47("kb_add_board"));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setFont(kit::kitFont(14, 500));
        auto *icon = new kit::SvgIcon(QStringLiteral("assets/icons/plus.svg"), QSize(16, 16), this);
        icon->setTintRole(AppColorRole::iconOrange500);
        icon->setGeometry(8, 14, 16, 16);
        // Without this the icon would take the mouse events that land on it, and clicks there
        // would not reach the button.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The width follows the translated text and the font set in the constructor: 40 on the left,
    // the text, then 8. The layout puts a stretch beside the row, so it can stay this wide instead
    // of filling the sheet.
    QSize sizeHint() const override {
        return QSize(kTextLeft + QFontMetrics(font()).horizontalAdvance(text()) + 8, 44);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font());
        p.setPen(kit::role(AppColorRole::textOrange500, kit::primaryColor()));
        p.drawText(QRect(kTextLeft, 0, width() - kTextLeft, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    static constexpr int kTextLeft = 8 + 16 + 16; // the icon, then a gap of 16
};

// A section's title: a row that opens and closes the section, its chevron showing which.
class PickerSectionHeader final : public QAbstractButton {
public:
    PickerSectionHeader(const QString &title, bool open, QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("BoardPickerSectionHeader"));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        setCheckable(false);
        // The title lines up with the search field above it (a label's own margins give way
        // to the window's style sheet, a layout's do not).
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 18, 16, 18);
        _label = new QLabel(title, this);
        _label->setObjectName(QStringLiteral("BoardPickerSection"));
        _label->setFont(kit::kitFont(18, 500));
        QPalette pal = _label->palette();
        pal.setColor(QPalette::WindowText, kit::role(AppColorRole::secondaryText, kit::hintColor()));
        _label->setPalette(pal);
        // The label and the chevron cover much of the row; letting the mouse through makes the
        // whole header act as one button.
        _label->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_label, 1);
        _chevron = new kit::SvgIcon(QString(), QSize(20, 20), this);
        _chevron->setTintRole(AppColorRole::secondaryText);
        _chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_chevron);
        // Must come after _chevron is created, because setOpen picks the chevron's asset.
        setOpen(open);
    }
    void setOpen(bool open) {
        _isOpen = open;
        _chevron->setAsset(open ? QStringLiteral("assets/icons/chevron_down.svg")
                                : QStringLiteral("assets/icons/chevron_right.svg"));
    }
    bool isOpen() const { return _isOpen; }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    // Empty on purpose: the child label and icon draw themselves, and QAbstractButton leaves
    // paintEvent pure virtual, so an override is required.
    void paintEvent(QPaintEvent *) override {}

private:
    QLabel *_label;
    kit::SvgIcon *_chevron;
    bool _isOpen = true;
};

// The body of the picker's modal. The cubit holds the search text's result and the selected board,
// while this view holds what is open or closed. Each state change, and each toggle of a branch,
// goes through rebuild(), which throws the rows away and makes them again from both sources.
class BoardPickerView : public QWidget {
public:
    BoardPickerView(BoardPickerRequest request, std::shared_ptr<MoveColumnCubit> cubit, QSet<QString> allowed,
                    BoardsService *boards, UserStorage *user, QWidget *parent)
        : QWidget(parent), _request(std::move(request)), _cubit(std::move(cubit)), _allowed(std::move(allowed)),
          _boards(boards), _user(user) {
        setObjectName(QStringLiteral("BoardPicker"));
        applySheetColours(this);
        setMinimumSize(440, 420);
        // Branches named by the caller start open, so a preselected sub-board can be seen without
        // opening its parents by hand.
        for (const auto &uid : _request.expanded) _open.insert(uid);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 16, 0, 16);
        auto *title = new QLabel(_request.title, this);
        title->setObjectName(QStringLiteral("BoardPickerTitle"));
        title->setFont(kit::kitFont(20, 600));
        title->setContentsMargins(16, 0, 16, 16);
        col->addWidget(title);
        kit::BaseTextField::Options o;
        o.hintText = tr47("kc_search_boards");
        o.radius = 8;
        o.noFormatter = true;
        o.prefix = [](QWidget *parent) {
            auto *box = new QWidget(parent);
            box->setFixedSize(28, 20);
            auto *icon = new kit::SvgIcon(QStringLiteral("assets/icons/gray_search_icon.svg"), QSize(20, 20), box);
            icon->setGeometry(0, 0, 20, 20);
            return box;
        };
        auto *search = new kit::BaseTextField(o, this);
        search->setObjectName(QStringLiteral("BoardPickerSearch"));
        search->setContentsMargins(16, 0, 16, 0);
        col->addWidget(search);
        connect(search, &kit::BaseTextField::textChanged, this,
                [this](const QString &t) { _cubit->onSearchTextChanged(t); });
        auto *scroll = new QScrollArea(this);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->viewport()->setAutoFillBackground(false);
        _body = new QWidget(scroll);
        _body->setAutoFillBackground(false);
        _rows = new QVBoxLayout(_body);
        _rows->setContentsMargins(0, 0, 0, 0);
        _rows->setSpacing(0);
        scroll->setWidget(_body);
        col->addWidget(scroll, 1);
        auto *save = new kit::BaseAppButton(
                tr47("kc_save"),
                kit::BaseAppButton::Options{
                        .onPressed = [this] { kit::closeRoute(this, _cubit->state().selectedBoardUid); },
                        .background = kit::role(AppColorRole::detailOrange500, kit::primaryColor()),
                        .foreground = QColor(Qt::white),
                        .height = 44,
                        .radius = 6},
                this);
        save->setObjectName(QStringLiteral("BoardPickerSave"));
        // An absent list and an empty one both mean no restriction. With a real list a new board
        // would be filtered out again in rebuild(), so the row for adding one is left out.
        if (!_request.available || _request.available->isEmpty()) {
            // A new top-level board through the board form; the list is read again when the form
            // closes, and once more when the board it saved is there.
            auto *add = new AddBoardRow(this);
            connect(add, &QAbstractButton::clicked, this, [this] {
                // The form can outlive the picker, so its callback tests a QPointer before it
                // touches the view.
                QPointer<BoardPickerView> self(this);
                boards_ui::openBoardForm(this, std::nullopt, BoardsOptions::addBoard, [self] {
                    if (self) self->reload();
                });
            });
            auto *addBox = new QHBoxLayout();
            // The left margin of 8 and the row's own 8 before the icon put the plus at 16, in line
            // with the title and the search field.
            addBox->setContentsMargins(8, 4, 16, 0);
            addBox->addWidget(add);
            addBox->addStretch(1);
            col->addLayout(addBox);
            _boardBus = BoardsEventBus::instance().listen(
                    [self = QPointer<BoardPickerView>(this)](const BoardsEventBus::EventPtr &e) {
                        // The bus carries other board events as well; the cast lets just the
                        // creation of a board trigger a new read.
                        if (self && dynamic_cast<const BoardCreatedEvent *>(e.get())) self->reload();
                    });
        }
        auto *saveBox = new QHBoxLayout();
        saveBox->setContentsMargins(16, 8, 16, 0);
        saveBox->addWidget(save);
        col->addLayout(saveBox);
        // The binding comes last because rebuild() needs _body and _rows to exist.
        kit::rebuildOnState<MoveColumnState>(*_cubit, this, [this](const MoveColumnState &s) { rebuild(s); });
    }

    // The flag is shared with a running reload(), which may resume after this view is gone. It
    // goes down here, at the very start of destruction, before the base class destructors run.
    ~BoardPickerView() override { *_alive = false; }

private:
    // The boards again, with the rights again: a board the user just made is hers to act on.
    void reload() {
        // The lambda captures nothing and takes all it needs as parameters. A coroutine's
        // parameters are copied into its frame, while captures would live in the lambda object,
        // which is gone once reload() returns at the first suspension. The copied cubit pointer
        // also keeps the cubit alive until the load ends.
        auto run = [](QPointer<BoardPickerView> self, std::shared_ptr<bool> alive, BoardRights rights,
                      BoardsService *boards, UserStorage *user,
                      std::shared_ptr<MoveColumnCubit> cubit) -> QCoro::Task<> {
            try {
                auto allowed = boardsWithRights(rights, boards, user);
                QSet<QString> now = co_await std::move(allowed);
                if (!self || !*alive) co_return;
                // The new rights go in before the boards are loaded, so a rebuild caused by that
                // load already filters with them and shows a board created moments ago.
                self->_allowed = std::move(now);
                auto load = cubit->loadBoards();
                co_await std::move(load);
            } catch (const std::exception &e) {
                logger().error(QStringLiteral("Error in reload [BoardPicker]"), QString::fromUtf8(e.what()));
            }
        };
        if (!_boards) return;
        async::detach(run(QPointer<BoardPickerView>(this), _alive, _request.rights, _boards, _user, _cubit),
                      QStringLiteral("Board picker reload"));
    }

    // Draws the sections from scratch out of the given state, _allowed, _open and _closedSections.
    // Sections left without boards get no header. It may be called from a handler of one of the
    // rows it removes, so it must never delete widgets directly.
    void rebuild(const MoveColumnState &s) {
        // Running animations work on section bodies that are about to be dropped, so they are
        // stopped first. Finished ones delete themselves, which is why the list holds QPointers
        // and each is tested.
        for (const QPointer<QPropertyAnimation> &a : std::as_const(_motions))
            if (a) a->stop();
        _motions.clear();
        // takeAt hands over the layout item but not its widget, so both need freeing. The final
        // stretch is an item without a widget. deleteLater lets a row finish its own mouse event
        // when its click caused this rebuild.
        while (auto *item = _rows->takeAt(0)) {
            if (auto *w = item->widget()) w->deleteLater();
            delete item;
        }
        // Indexed by the numeric value of the section, so the order here must match the order of
        // MoveColumnBoardsSection, and a new section needs a title at its index.
        static const char *titles[] = {"kc_favorite_boards", "kc_my_boards", "kc_general_boards"};
        for (const auto &[section, list] : s.filteredBoards) {
            QList<BoardElement> boards = keepAllowedBoards(list, _allowed);
            if (_request.available && !_request.available->isEmpty()) {
                QList<BoardElement> kept;
                for (const auto &b : boards)
                    if (_request.available->contains(b.uid)) kept << b;
                boards = kept;
            }
            if (boards.isEmpty()) continue;
            const int key = int(section);
            const bool open = !_closedSections.contains(key);
            auto *header = new PickerSectionHeader(tr47(titles[key]), open, _body);
            _rows->addWidget(header);
            auto *body = new QWidget(_body);
            body->setObjectName(QStringLiteral("BoardPickerSectionBody"));
            auto *rows = new QVBoxLayout(body);
            rows->setContentsMargins(0, 0, 0, 0);
            rows->setSpacing(0);
            // The rows are made even for a closed section, whose body is merely hidden; opening it
            // needs no rebuild and can be animated.
            for (const auto &b : boards) addRow(b, 0, s.selectedBoardUid, body, rows);
            body->setVisible(open);
            _rows->addWidget(body);
            // The raw header and body pointers hold because both widgets are dropped in the same
            // rebuild, and the connection ends with the header that sends the signal.
            connect(header, &QAbstractButton::clicked, this, [this, key, header, body] {
                const bool opening = _closedSections.contains(key);
                if (opening) _closedSections.remove(key);
                else _closedSections.insert(key);
                header->setOpen(opening);
                animateSection(body, opening);
            });
        }
        _rows->addStretch(1);
    }
    // A section opens or closes over 400 ms, easing out as it opens and in as it closes.
    void animateSection(QWidget *body, bool opening) {
        const int full = body->sizeHint().height();
        if (kit::reducedMotion()) {
            body->setMaximumHeight(QWIDGETSIZE_MAX);
            body->setVisible(opening);
            return;
        }
        auto *motion = new QPropertyAnimation(body, "maximumHeight", body);
        motion->setDuration(400);
        motion->setEasingCurve(opening ? QEasingCurve::OutCubic : QEasingCurve::InCubic);
        motion->setStartValue(opening ? 0 : std::max(0, body->height()));
        motion->setEndValue(opening ? full : 0);
        QPointer<QWidget> guard(body);
        connect(motion, &QPropertyAnimation::finished, body, [guard, opening] {
            if (!guard) return;
            // The height limit is lifted once the motion ends, in both directions. Left at the end
            // value it would hold the body at 0, or at its old height, the next time it is shown
            // or grows.
            guard->setMaximumHeight(QWIDGETSIZE_MAX);
            guard->setVisible(opening);
        });
        if (opening) {
            // The limit drops to 0 before the body is shown, so it does not flash at full height
            // ahead of the first animation step.
            body->setMaximumHeight(0);
            body->show();
        }
        _motions << motion;
        motion->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Adds one board and, if its branch is open, its sub-boards below it with the depth raised by
    // one. Sub-boards of a closed branch get no widget at all, so opening a branch takes a full
    // rebuild. All levels share one flat layout; the indent alone shows the tree.
    void addRow(const BoardElement &b, int depth, const QString &selected, QWidget *parent, QVBoxLayout *rows) {
        auto *row = new BoardPickerRow(b, depth, parent);
        row->selected = b.uid == selected;
        row->expanded = _open.contains(b.uid);
        // The handlers keep a copy of the uid, since b refers to a list that is local to rebuild()
        // and is gone by the time of a click.
        const QString uid = b.uid;
        connect(row, &QAbstractButton::clicked, this, [this, uid] { _cubit->selectBoard(uid); });
        row->onToggle = [this, uid] {
            if (_open.contains(uid)) _open.remove(uid);
            else _open.insert(uid);
            rebuild(_cubit->state());
        };
        rows->addWidget(row);
        if (row->expanded)
            for (const auto &sub : b.subElements) addRow(sub, depth + 1, selected, parent, rows);
    }

    BoardPickerRequest _request;
    std::shared_ptr<MoveColumnCubit> _cubit;
    // Uppercased uids; replaced by reload(), while the uids in _open keep their case as received.
    QSet<QString> _allowed;
    QSet<QString> _open;
    QSet<int> _closedSections; // by section, kept across rebuilds
    QList<QPointer<QPropertyAnimation>> _motions;
    QWidget *_body;
    QVBoxLayout *_rows;
    BoardsService *_boards;
    UserStorage *_user;
    BusSubscription _boardBus;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

// Returns the chosen uid, or an empty string when the picker was dismissed, nothing was selected,
// the asking widget is gone or there is no boards service. Callers need just the one test for
// empty.
QCoro::Task<QString> showBoardPicker(QWidget *context, BoardPickerRequest request, BoardsService *boards,
                                     UserStorage *user) {
    if (!boards) co_return QString();
    // The rights are read before the picker opens: the view that asked may be gone by then.
    QPointer<QWidget> guard(context);
    auto rights = boardsWithRights(request.rights, boards, user);
    const QSet<QString> allowed = co_await std::move(rights);
    if (!guard) co_return QString();
    // Made here and not in the view, because it has to be closed after the modal has ended, when
    // the view may no longer exist.
    auto cubit = std::make_shared<MoveColumnCubit>(*boards, request.column);
    auto shown = kit::showPropertyPickerModal(
            context, [request, cubit, allowed, boards, user](QWidget *parent) -> QWidget * {
                return new BoardPickerView(request, cubit, allowed, boards, user, parent);
            });
    const QVariant result = co_await shown;
    auto closing = cubit->close();
    co_await std::move(closing);
    const QString uid = result.isValid() ? result.toString() : QString();
    // A board the user may not act on never comes back, whatever was selected.
    if (!uid.isEmpty() && !allowed.contains(uid.toUpper())) co_return QString();
    co_return uid;
}

// ---- the target column ----

Stage unsortedStage(const QString &boardUid) {
    // A placeholder with an empty uid, so it has to be recognised by that. Its boardUid is set
    // because the uid alone cannot tell the placeholders of two boards apart.
    Stage s;
    s.uid = QString();
    s.name = tr47("kc_unsorted");
    s.color = QString();
    s.boardUid = boardUid;
    s.orderNew = -1;
    return s;
}

// Fills the model from freshly read lists and picks the starting choice. sourceBoardUid,
// sourceColumnUid and moveAll must be set beforehand, as they decide which columns are offered.
// Old content is replaced, so it can be called again.
void MoveTargetModel::load(const QList<BoardElement> &own, const QList<BoardElement> &shared,
                           const QList<BoardElement> &favorites, const QList<Stage> &stages,
                           const QSet<QString> &allowed) {
    const QList<BoardElement> fav = keepAllowedBoards(favorites, allowed);
    const QList<BoardElement> mine = keepAllowedBoards(own, allowed);
    const QList<BoardElement> general = keepAllowedBoards(shared, allowed);
    flat.clear();
    // Favourites go in first, so a search through flat that stops at the first match prefers them.
    // A favourite can occur again under its own section; inserting its columns twice just writes
    // the same list again.
    flatten(fav, flat);
    flatten(mine, flat);
    flatten(general, flat);
    columns.clear();
    for (const auto &b : flat) {
        if (!allowed.contains(b.uid.toUpper())) continue; // a parent kept only for its sub-boards
        QList<Stage> list;
        for (const auto &s : stages)
            if (s.boardUid == b.uid) list << s;
        // Moving all cards offers "unsorted" just for a board without columns. For a single card
        // it is also offered when the card itself has no column: a board with c1 and c2 then lists
        // unsorted, c1, c2, while a card from c1 sees c1, c2. Either way each list has at least
        // one entry.
        if (moveAll) {
            if (list.isEmpty()) list << unsortedStage(b.uid);
        } else if (list.isEmpty() || sourceColumnUid.isEmpty()) {
            list.prepend(unsortedStage(b.uid));
        }
        columns.insert(b.uid, list);
    }
    auto keepOffered = [this](const QList<BoardElement> &boards) {
        QSet<QString> offered;
        // The keys are uppercased because keepAllowedBoards looks uids up in that form.
        for (auto it = columns.begin(); it != columns.end(); ++it) offered.insert(it.key().toUpper());
        return keepAllowedBoards(boards, offered);
    };
    sections = {{MoveColumnBoardsSection::favorites, keepOffered(fav)},
                {MoveColumnBoardsSection::own, keepOffered(mine)},
                {MoveColumnBoardsSection::shared, keepOffered(general)}};
    board.reset();
    column.reset();
    // With nothing on offer, board and column stay unset, and confirm() then returns nothing.
    if (columns.isEmpty()) return;
    if (moveAll) {
        // The starting choice is the source column itself, which confirm() rejects until another
        // is picked. An archive source starts on the first column of its board instead, and so
        // does a source with an empty uid. If the source board is not offered, the first board in
        // flat that has columns is taken.
        if (!sourceColumnUid.isEmpty() && columns.contains(sourceBoardUid)) {
            board = sourceBoardUid;
            if (isArchiveStage(sourceColumnUid)) column = columns.value(sourceBoardUid).value(0).uid;
            else column = sourceColumnUid;
        } else if (columns.contains(sourceBoardUid)) {
            board = sourceBoardUid;
            column = columns.value(sourceBoardUid).value(0).uid;
        } else {
            for (const auto &b : flat)
                if (columns.contains(b.uid)) {
                    board = b.uid;
                    column = columns.value(b.uid).value(0).uid;
                    break;
                }
        }
        return;
    }
    // The card's own column when it is offered, else the first offered board's first column.
    if (columns.contains(sourceBoardUid)) {
        for (const auto &s : columns.value(sourceBoardUid))
            if (s.uid == sourceColumnUid) {
                board = sourceBoardUid;
                column = s.uid;
                return;
            }
    }
    // Tries the first board of each section in turn, favourites before own before shared. A parent
    // kept just for its sub-boards has no columns, so the search moves on to the next section.
    for (const auto &[section, list] : sections)
        if (!list.isEmpty() && columns.contains(list.first().uid)) {
            board = list.first().uid;
            column = columns.value(list.first().uid).value(0).uid;
            return;
        }
}

// The column chosen before belongs to the old board, so it is replaced with the new board's first
// one. An empty or unoffered uid leaves both choices untouched, which also covers a dismissed
// picker.
void MoveTargetModel::chooseBoard(const QString &uid) {
    if (uid.isEmpty() || !columns.contains(uid)) return;
    board = uid;
    const auto list = columns.value(uid);
    column = list.isEmpty() ? std::nullopt : std::optional<QString>(list.first().uid);
}

// Lists the uids from the topmost known board down to the given one, such as A, A1, A11 for A11.
// It climbs by parentUid and stops at an empty parent or one that is not in flat; an unknown uid
// gives an empty list.
QStringList MoveTargetModel::expandedChain(const QString &uid) const {
    for (const auto &b : flat)
        if (b.uid == uid) {
            QStringList chain = b.parentUid.isEmpty() ? QStringList() : expandedChain(b.parentUid);
            chain << uid;
            return chain;
        }
    return {};
}

std::optional<Stage> MoveTargetModel::confirm() const {
    if (!board || !column) return std::nullopt;
    // The same column as the source moves nothing (the unsorted placeholders excepted).
    const bool counts = *column != sourceColumnUid || (column->isEmpty() && sourceColumnUid.isEmpty()) ||
            (moveAll && isArchiveStage(sourceColumnUid));
    if (!counts || !columns.contains(*board)) return std::nullopt;
    // The stage is looked up among the board's offered columns, so a column that does not belong
    // to the chosen board yields nothing.
    for (const auto &s : columns.value(*board))
        if (s.uid == *column) return s;
    return std::nullopt;
}

QString MoveTargetModel::boardName() const {
    if (board)
        for (const auto &b : flat)
            if (b.uid == *board) return b.name;
    return tr47("kc_board");
}

QString MoveTargetModel::columnName() const {
    // An empty name marks a board that is no longer offered. Past the next test a column is set,
    // and a column is set only along with or after a board, so *board can be read in the loop.
    if (board && !columns.contains(*board)) return QString();
    if (!column || column->isEmpty()) return tr47("kc_unsorted");
    for (const auto &s : columns.value(*board))
        if (s.uid == *column) return s.name;
    return tr47("kc_unsorted");
}

// A labelled selector: the label above a row with the value and an arrow.
class MoveTargetSelector : public QAbstractButton {
public:
    MoveTargetSelector(QString label, QWidget *parent) : QAbstractButton(parent), label(std::move(label)) {
        setAccessibleName(this->label);
        setCursor(Qt::PointingHandCursor);
        // The 70 is made up of the label's 22, a gap of 4 and the box of 44, as painted below.
        setFixedHeight(70);
    }
    QString label, value;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(kit::role(AppColorRole::secondaryText, kit::hintColor()));
        p.setFont(kit::kitFont(14));
        p.drawText(QRectF(0, 0, width(), 22), Qt::AlignVCenter, label);
        const QRectF box(0, 26, width(), 44);
        p.setPen(QPen(kit::role(AppColorRole::controlOutline, kit::hintColor()), 1));
        p.setBrush(kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(kit::textColor());
        p.setFont(kit::kitFont(16));
        // The text keeps 12 from the left and 40 from the right, where the arrow sits; the elision
        // width of box.width() - 52 is the sum of both and must change with them.
        p.drawText(box.adjusted(12, 0, -40, 0), Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(value, Qt::ElideRight, box.width() - 52));
        kit::paintIcon(p, QRectF(box.right() - 32, box.center().y() - 10, 20, 20),
                       QStringLiteral("assets/icons/chevron_down.svg"), QSize(20, 20), kit::iconColor());
    }
};

// Edits the shared model and draws two selectors from it. The dialog's result is a string, and the
// coroutine that opened it turns this back into a stage through the same model.
class MoveTargetView : public QWidget {
public:
    MoveTargetView(std::shared_ptr<MoveTargetModel> model, BoardsService *boards, UserStorage *user, QWidget *parent)
        : QWidget(parent), _model(std::move(model)), _boards(boards), _user(user) {
        setObjectName(_model->moveAll ? QStringLiteral("MoveAllCardsDialog") : QStringLiteral("MoveCardDialog"));
        applySheetColours(this);
        setMinimumWidth(420);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(16, 8, 16, 16);
        col->setSpacing(12);
        // With no boards at all, moving every card has no target, so the dialog is a message with
        // one button. The early return leaves _board and _column null; refresh() must not be
        // called in this form.
        if (_model->moveAll && _model->flat.isEmpty()) {
            auto *none = new QLabel(tr47("kc_no_columns"), this);
            none->setObjectName(QStringLiteral("MoveNoColumns"));
            none->setFont(kit::kitFont(16));
            col->addWidget(none);
            auto *ok = new kit::BaseAppButton(tr47("kc_ok"), {.onPressed = [this] { kit::closeRoute(this); }}, this);
            ok->setObjectName(QStringLiteral("MoveOk"));
            col->addWidget(ok);
            return;
        }
        col->addWidget(new kit::Knob(this), 0, Qt::AlignHCenter);
        auto *title = new QLabel(tr47(_model->moveAll ? "kc_move_all_cards" : "kc_move_card_title"), this);
        title->setObjectName(QStringLiteral("MoveDialogTitle"));
        title->setFont(kit::kitFont(20, 600));
        // In the sheet's text colour: the window's style sheet would leave it dark on the dark sheet.
        title->setStyleSheet(
                QStringLiteral("color: %1; background: transparent;").arg(kit::textColor().name(QColor::HexArgb)));
        col->addWidget(title);
        _board = new MoveTargetSelector(tr47("kc_board"), this);
        _board->setObjectName(QStringLiteral("MoveBoardSelector"));
        _column = new MoveTargetSelector(tr47("kc_column"), this);
        _column->setObjectName(QStringLiteral("MoveColumnSelector"));
        col->addWidget(_board);
        col->addWidget(_column);
        auto *save = new kit::BaseAppButton(
                tr47("kc_save"),
                {.onPressed =
                         [this] {
                             const auto stage = _model->confirm();
                             // The result carries both uids as "column|board", because the
                             // unsorted stage has an empty uid: it gives "|B1" for board B1. An
                             // invalid QVariant tells the caller that nothing is to be moved.
                             kit::closeRoute(this,
                                             stage ? QVariant(QString(stage->uid + QLatin1Char('|') + stage->boardUid))
                                                   : QVariant());
                         },
                 .background = kit::role(AppColorRole::detailOrange500, kit::primaryColor()),
                 .foreground = QColor(Qt::white),
                 .height = 44,
                 .radius = 8},
                this);
        save->setObjectName(QStringLiteral("MoveSave"));
        col->addWidget(save);
        connect(_board, &QAbstractButton::clicked, this, [this] { chooseBoard(); });
        connect(_column, &QAbstractButton::clicked, this, [this] { chooseColumn(); });
        refresh();
    }

private:
    void refresh() {
        _board->value = _model->boardName();
        _column->value = _model->columnName();
        _board->update();
        _column->update();
    }
    // Opens the board picker on the current choice, limited to the boards the model has columns
    // for and with the path to the chosen board open.
    void chooseBoard() {
        QPointer<MoveTargetView> self(this);
        // Free of captures for the same reason as in the picker's reload(): the lambda object dies
        // when this method returns, while the parameter lives on in the coroutine's frame.
        auto flow = [](QPointer<MoveTargetView> view) -> QCoro::Task<> {
            BoardPickerRequest r;
            r.title = tr47("kc_board");
            KanbanColumnElement c;
            c.uid = view->_model->column.value_or(QString());
            c.boardUid = view->_model->board.value_or(QString());
            r.column = c;
            r.available = view->_model->columns.keys();
            r.expanded = view->_model->expandedChain(c.boardUid);
            r.rights = BoardRights::cards;
            auto pick = showBoardPicker(view, r, view->_boards, view->_user);
            const QString uid = co_await std::move(pick);
            // The dialog may have closed while the picker was open, so the pointer is tested
            // before the model is reached through it.
            if (!view || uid.isEmpty()) co_return;
            view->_model->chooseBoard(uid);
            view->refresh();
        };
        async::detach(flow(self), QStringLiteral("Choosing a board"));
    }
    void chooseColumn() {
        // Without a board there are no columns to list, so the click does nothing.
        if (!_model->board) return;
        std::vector<kit::ActionSheetAction> actions;
        QPointer<MoveTargetView> self(this);
        for (const auto &s : _model->columns.value(*_model->board)) {
            const QString uid = s.uid;
            // Each action copies its uid and holds the view by QPointer, as the sheet's callback
            // runs later, after the loop's stage is gone and perhaps the dialog too.
            actions.push_back({s.uid.isEmpty() ? tr47("kc_unsorted") : s.name, QString(), {}, [self, uid] {
                                   // The unsorted placeholder leaves the choice as it was.
                                   if (!self || uid.isEmpty()) return;
                                   self->_model->column = uid;
                                   self->refresh();
                               }});
        }
        kit::showDesktopActionSheet(this, _column, {}, std::move(actions));
    }

    // Shared with showMoveTarget, which still needs the columns after this view has been
    // destroyed.
    std::shared_ptr<MoveTargetModel> _model;
    BoardsService *_boards;
    UserStorage *_user;
    MoveTargetSelector *_board = nullptr;
    MoveTargetSelector *_column = nullptr;
};

namespace {

// Loads the model, runs the dialog and turns its string back into a stage. The caller sets the
// source fields of the model first. No value means no move: dismissed, unchanged, not permitted,
// or the context widget is gone.
QCoro::Task<std::optional<Stage>> showMoveTarget(QWidget *context, std::shared_ptr<MoveTargetModel> model,
                                                 BoardsService *boards, UserStorage *user) {
    if (!boards) co_return std::nullopt;
    QPointer<QWidget> guard(context);
    try {
        auto own = boards->getOwnBoards();
        const auto ownList = co_await std::move(own);
        auto shared = boards->getSharedBoards();
        const auto sharedList = co_await std::move(shared);
        auto fav = boards->getFavoritesBoards();
        const auto favList = co_await std::move(fav);
        auto stages = boards->getAllStages();
        const auto stageList = co_await std::move(stages);
        auto rights = boardsWithRights(BoardRights::cards, boards, user);
        const auto allowed = co_await std::move(rights);
        // Runs after all five reads have succeeded, so a failure in one of them leaves the model
        // empty rather than filled in part.
        model->load(ownList, sharedList, favList, stageList, allowed);
    } catch (const std::exception &) {
        // the dialog shows its empty form; "Save" then closes with nothing
    }
    if (!guard) co_return std::nullopt;
    auto shown = kit::showPropertyPickerModal(
            context, [model, boards, user](QWidget *parent) { return new MoveTargetView(model, boards, user, parent); },
            kit::PropertyPickerOptions{.shrinkWrap = true});
    const QVariant result = co_await shown;
    if (!result.isValid()) co_return std::nullopt;
    // "c2|B1" splits into c2 and B1, and "|B1" into an empty part and B1, since split keeps empty
    // parts by default. value() gives an empty string for a missing part, so a malformed result
    // finds no column.
    const QStringList parts = result.toString().split(QLatin1Char('|'));
    // The loop holds its own copy of the list until it ends, so s stays valid across the co_await
    // inside.
    for (const auto &s : model->columns.value(parts.value(1)))
        if (s.uid == parts.value(0)) {
            // The right is checked again before the caller sends the move.
            auto check = mayActOnBoard(s.boardUid, BoardRights::cards, boards, user);
            if (!co_await std::move(check)) co_return std::nullopt;
            co_return s;
        }
    co_return std::nullopt;
}

} // namespace

// Source columns may be archives or have an empty uid; the model's load() and confirm() treat both
// apart. The returned stage can be an unsorted placeholder, so the caller must be ready for an
// empty uid and use boardUid.
QCoro::Task<std::optional<Stage>> showMoveAllCardsDialog(QWidget *context, KanbanColumnElement source,
                                                         BoardsService *boards, UserStorage *user) {
    auto model = std::make_shared<MoveTargetModel>();
    model->moveAll = true;
    model->sourceColumnUid = source.uid;
    model->sourceBoardUid = source.boardUid;
    auto run = showMoveTarget(context, model, boards, user);
    co_return co_await std::move(run);
}

// An empty cardColumnUid stands for an unsorted card and makes the unsorted place of each offered
// board a possible target.
QCoro::Task<std::optional<Stage>> showMoveCardDialog(QWidget *context, QString cardBoardUid, QString cardColumnUid,
                                                     BoardsService *boards, UserStorage *user) {
    auto model = std::make_shared<MoveTargetModel>();
    model->moveAll = false;
    model->sourceColumnUid = cardColumnUid;
    model->sourceBoardUid = cardBoardUid;
    auto run = showMoveTarget(context, model, boards, user);
    co_return co_await std::move(run);
}

} // namespace vel::kanban_ui
