/*
 * Shows one card in a window of its own and turns the user's edits into events for a shared
 * holder, whose states come back and redraw the widgets. Opening a card makes the holder first and
 * the window from it; the window builds its header, content and property tiles at once, or after
 * the first sync when the card has no board yet. A picker coroutine waits for a choice, checks
 * that the window still exists and that the role still allows the change, then adds an event. The
 * set of open card uids keeps a card from being opened twice. On closing, the editors hand over
 * their text before the route goes, and the holder outlives the window until its queued writes are
 * done.
 */
#include "desktop_ui/card_details/card_details_window.h"

#include "core/async/async.h"
#include "core/helpers/clipboard_text.h"
#include "core/helpers/internal_link_helper.h"
#include "core/locator/service_locator.h"
#include "data/storages/user_storage/user_storage.h"
#include "desktop_ui/card_details/card_discussion_part.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "screens/widgets/base/base_dialogs.h"
#include "platform/preferences/preferences_store.h"
#include "core/utils/dates/date_format_service.h"
#include "core/utils/images/scaled_picture.h"
#include "core/utils/clock/clock.h"
#include "core/utils/logger/logger.h"
#include "data/services/service_helpers/card_rows.h"
#include "data/services/settings_service/settings_service.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "desktop_ui/card_details/card_details_logic.h"
#include "desktop_ui/card_details/card_pickers.h"
#include "desktop_ui/modals/desktop_dialogs.h"
#include "desktop_ui/task_details/task_details_window.h"
#include "desktop_ui/task_details/task_link_taps.h"
#include "desktop_ui/task_details/task_properties_column.h"
#include "domain/bloc/card_properties/card_cubits.h"
#include "domain/bloc/navigation/navigation_bloc.h"
#include "domain/cubit/checklist_editor/checklist_editor_cubit.h"
#include "screens/boards/boards_services.h"
#include "screens/home/app_scope.h"
#include "screens/widgets/checklist/checklist_section.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/accessibility.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/markdown_editor/description_editor_field.h"
#include "screens/widgets/overlays/glass_menu.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QKeyEvent>
#include <QEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace vel::card_details {

using namespace kit;

namespace {

// HexArgb writes the alpha first, as in "#AARRGGBB", which Qt style sheets read. Opaque red
// becomes "#ffff0000"; the plain colour name would drop the alpha and make the translucent borders
// solid.
QString cdwCss(QColor c) { return c.name(QColor::HexArgb); }

// One set for the whole process, created on the first call and returned by reference, so callers
// change the shared set itself. Keys are upper-case uids: showCardDetails looks a card up here
// before opening it, so each insert and remove must use the same upper-case form or the card stays
// marked as open.
QSet<QString> &openCards() {
    static QSet<QString> uids;
    return uids;
}

// A plain text editor as tall as its text.
class CardNameEdit : public QPlainTextEdit {
public:
    // With both scroll bars off, text beyond the widget's height could not be reached, so the
    // height has to follow the text. A content change therefore calls updateGeometry, which makes
    // the layout ask sizeHint again.
    explicit CardNameEdit(QWidget *parent) : QPlainTextEdit(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
        document()->setDocumentMargin(0);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
    }
    // A plain text document reports its height in lines, not pixels, so it is multiplied by the
    // line height here. An empty text still counts as one line. Three lines of 24.5 px give
    // ceil(73.5) = 74, plus no frame and 2 spare pixels: 76.
    QSize sizeHint() const override {
        const int lines = std::max(1, int(document()->size().height()));
        const QFontMetricsF fm(document()->defaultFont());
        const qreal line = std::max(fm.lineSpacing(), fm.ascent() + fm.descent());
        return {200, int(std::ceil(lines * line)) + 2 * frameWidth() + 2};
    }
    // The same value as the hint, so a crowded layout cannot squeeze the editor below its text.
    QSize minimumSizeHint() const override { return sizeHint(); }
    // A new width wraps the text differently and changes the line count, so the height is asked
    // for again although the text is the same.
    void resizeEvent(QResizeEvent *e) override {
        QPlainTextEdit::resizeEvent(e);
        updateGeometry();
    }
};

// The button is 40 x 40 whatever the icon size, so header buttons with 20 px and 24 px icons line
// up. The parent owns it.
IconButton *roundButton(const QString &asset, const QString &name, int iconSize, QWidget *parent) {
    auto *b = new IconButton(asset, iconSize, QSize(40, 40), parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setTintRole(AppColorRole::taskPropertyChipText);
    b->setCircle(AppColorRole::taskPropertyBlockBackground, AppColorRole::taskPropertyChipBorder);
    return b;
}

// One tile of the property column: an icon (or a leading widget) and a label, at least 44 high,
// on the muted surface with a rounded border; a click runs the action when enabled.
class PropertyTile : public QWidget {
public:
    // The tile takes over the leading widget by moving it into a fixed 32 x 32 box, so callers may
    // pass one without a parent. The fixed box keeps the labels of different tiles in one line
    // whatever the icon's size.
    PropertyTile(const QString &name, QWidget *leading, const QString &label, std::function<void()> onClick,
                 QWidget *parent)
        : QWidget(parent), _onClick(std::move(onClick)) {
        setObjectName(name);
        setAttribute(Qt::WA_StyledBackground);
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
        // A button to a screen reader (named by its label) and to the keyboard: Tab reaches it and
        // Space or Enter runs it.
        kit::a11y::setRole(this, QAccessible::Button);
        setFocusPolicy(Qt::StrongFocus);
        // The rule is bound to the tile's object name, so its border and background do not spread
        // to the icon box and the label inside. For that the name has to be usable as a style
        // sheet id.
        setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 10px; }")
                              .arg(name, cdwCss(kit::role(AppColorRole::mutedSurfaceBackground, surfaceColor())),
                                   cdwCss(kit::role(AppColorRole::chipBorder, withOpacity(textColor(), 0.1)))));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        auto *box = new QWidget(this);
        box->setFixedSize(32, 32);
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(0, 0, 0, 0);
        leading->setParent(box);
        bl->addWidget(leading, 0, Qt::AlignCenter);
        row->addWidget(box);
        _label = new QLabel(label, this);
        _label->setObjectName(name + QStringLiteral("Label"));
        _label->setTextFormat(Qt::PlainText);
        _label->setWordWrap(true);
        _label->setFont(kitFont(16));
        _label->setStyleSheet(QStringLiteral("color: %1; background: transparent; border: none;")
                                      .arg(cdwCss(kit::role(AppColorRole::taskPropertySelectedText, textColor()))));
        // With the Ignored policy the width of the text does not count in the layout, so a long
        // word or address cannot push the tile beyond the property column, whose width is fixed.
        _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(_label, 1);
    }
    // After setSingleLine the label may hold a cut text, so the whole one is returned from _full.
    // Until then _full is null and the label itself has everything.
    QString text() const { return _full.isNull() ? _label->text() : _full; }
    // One line cut with an ellipsis (a name or an e-mail address) instead of wrapping; the whole
    // text stays the row's tooltip and accessible name.
    void setSingleLine() {
        // The whole text has to be kept before the first cut. Setting _full also switches the tile
        // to single-line mode, since text and resizeEvent test it for null. Call this once per
        // tile: a later call would take the cut text for the whole one.
        _full = _label->text();
        _label->setWordWrap(false);
        _label->setToolTip(_full);
        _label->setAccessibleName(_full);
        elide();
    }

protected:
    // The cut starts from _full again at each new width, so a wider tile shows more of the text
    // instead of keeping the old ellipsis.
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        if (!_full.isNull()) elide();
    }
    // Accepting the press makes Qt send the matching release to this tile. Left unaccepted, the
    // press would go on to the parent and the click would be lost.
    void mousePressEvent(QMouseEvent *e) override { e->accept(); }
    // The action runs on release and just for the left button with the pointer still over the
    // tile, so a user can call a click off by dragging away first.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && isEnabled() && rect().contains(e->position().toPoint()) && _onClick)
            _onClick();
    }
    // The Enter key of the number pad carries the keypad modifier, so that one is let through.
    // With another modifier, such as Ctrl+Enter, the key goes to the base class and the tile does
    // nothing.
    void keyPressEvent(QKeyEvent *e) override {
        const bool run = e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        if (!run || e->modifiers() & ~Qt::KeypadModifier) return QWidget::keyPressEvent(e);
        e->accept();
        if (isEnabled() && _onClick) _onClick();
    }

private:
    // Before the first layout the label may have no width; the whole text is set then, and the
    // resize that follows cuts it.
    void elide() {
        const int w = _label->contentsRect().width();
        _label->setText(w > 0 ? _label->fontMetrics().elidedText(_full, Qt::ElideRight, w) : _full);
    }

    std::function<void()> _onClick;
    QLabel *_label;
    // Null while the label may wrap; the uncut text once the tile is in single-line mode.
    QString _full;
};

// Returned without a parent, so the caller must hand it to something that owns it; a PropertyTile
// does so in its constructor.
SvgIcon *greyIcon(const QString &asset) {
    auto *icon = new SvgIcon(asset, QSize(24, 24));
    icon->setTintRole(AppColorRole::iconGrey500);
    return icon;
}

// The cover preview of the cover row: the picture, or a swatch of the cover colour; a colour
// that cannot be read draws the cover icon.
class CoverPreview : public QWidget {
public:
    // The look is settled here once: a decoded picture is a thumbnail, a readable colour of a
    // colour cover is a swatch, and the rest gets the icon. A picture cover whose file is missing
    // gets the icon even when the card also has a colour. The object name tells which of the three
    // was chosen.
    CoverPreview(bool picture, QString file, QString color)
        : _pictureCover(picture), _file(std::move(file)), _color(std::move(color)) {
        setFixedSize(24, 24);
        if (!_file.isEmpty()) _picture = readScaledPicture(_file, QSize(48, 48));
        if (_picture.isNull() && (_pictureCover || !coverColor(_color))) {
            auto *icon = new SvgIcon(QStringLiteral("assets/icons/cover.svg"), QSize(24, 24), this);
            icon->setTintRole(AppColorRole::iconGrey500);
            setObjectName(QStringLiteral("card-cover-icon"));
        } else {
            setObjectName(_picture.isNull() ? QStringLiteral("card-cover-color-swatch")
                                            : QStringLiteral("card-cover-thumbnail"));
        }
    }

protected:
    // Follows the same choice as the constructor. In the icon case nothing is painted, because the
    // icon is a child widget; drawing here as well would put a swatch under it.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!_picture.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rect()), 4, 4);
            p.setClipPath(clip);
            p.drawImage(rect(), _picture);
            return;
        }
        const auto color = coverColor(_color);
        if (_pictureCover || !color) return; // the cover icon draws itself
        p.setPen(QPen(withOpacity(kit::role(AppColorRole::borderBlack, Qt::black), 0.15), 1));
        p.setBrush(*color);
        // A pen 1 px wide is centred on the outline, so half-pixel coordinates, from 2.5 to 21.5,
        // make the straight edges cover whole pixels and stay sharp.
        p.drawRoundedRect(QRectF(2.5, 2.5, 19, 19), 4, 4);
    }

private:
    bool _pictureCover;
    QString _file;
    QString _color;
    QImage _picture;
};

// The header: a painted banner when the card has a cover picture.
class CardHeader : public QWidget {
public:
    explicit CardHeader(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("CardDetailsHeader"));
        setAttribute(Qt::WA_StyledBackground);
    }
    // An empty path removes the banner. Whether there is a banner depends on the decoded image and
    // not on the path, so a file that exists but gives a null image makes hasPicture false and the
    // header takes its plain look.
    void setCover(const QString &file) {
        // The banner is never wider than the window: decoded for a wide window on a dense screen.
        _cover = file.isEmpty() ? QImage() : readScaledPicture(file, QSize(2400, 900));
        update();
    }
    bool hasPicture() const { return !_cover.isNull(); }

protected:
    // Without a picture just a separator along the bottom edge is drawn. With one, the picture
    // fills the header and a dark layer of 35 % goes over it, under the child buttons and the
    // column chip.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        if (_cover.isNull()) {
            p.setPen(kit::role(AppColorRole::surfaceBorder, withOpacity(textColor(), 0.1)));
            p.drawLine(0, height() - 1, width(), height() - 1);
            return;
        }
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The picture is enlarged until it covers the header and is then centred, so the excess is
        // cut and the proportions stay. A 1200 x 600 picture in an 840 x 160 header becomes 840 x
        // 420 with its top at (160 - 420) / 2 = -130, which hides 130 px above and below.
        const QSizeF scaled = QSizeF(_cover.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                            scaled.height());
        p.drawImage(target, _cover);
        p.fillRect(rect(), withOpacity(kit::role(AppColorRole::iconInk, Qt::black), 0.35));
    }

private:
    QImage _cover;
};

void cdwTapLink(QWidget *context, const QString &link) {
    auto job = task_details::handleLinkTap(context, link);
    async::detach(std::move(job), QStringLiteral("Link tap"));
}

// Null when the service is not registered, so callers test the pointer before use. They do not own
// it.
InspectorSocketService *presence() {
    auto &l = locator();
    return l.isRegistered<InspectorSocketService>() ? l.get<InspectorSocketService>().get() : nullptr;
}

// The services a card window stands on.
bool cardServices() {
    // Names the same six services that makeCardPropertiesHolder dereferences without a check, so
    // it has to hold before a holder is made. The employees service is not among them because the
    // holder can do without it. Extend both places together.
    auto &l = locator();
    return l.isRegistered<BoardsService>() && l.isRegistered<KanbanService>() && l.isRegistered<SyncService>() &&
            l.isRegistered<UserStorage>() && l.isRegistered<CardPropertiesService>() &&
            l.isRegistered<TaskNotificationPlanner>();
}

} // namespace

// One set of replaceable pickers for the process. A picker method of the window looks at its own
// entry first and opens the standard dialog when that entry is empty, so setting an entry affects
// windows that are already open too.
CardPickers &cardPickers() {
    static CardPickers pickers;
    return pickers;
}

// ---- the holder --------------------------------------------------------------------------------

std::shared_ptr<card::CardPropertiesBloc> makeCardPropertiesHolder(CardElement card) {
    // Expects cardServices() to be true, since the services are dereferenced unchecked.
    // showCardDetails makes that check before it calls here.
    auto &l = locator();
    card::CardPropertiesServices s{*l.get<BoardsService>(), *l.get<CardPropertiesService>(),
                                   *l.get<KanbanService>(), *l.get<SyncService>(),
                                   *l.get<UserStorage>(),   *l.get<TaskNotificationPlanner>()};
    if (l.isRegistered<EmployeesService>()) s.employees = l.get<EmployeesService>().get();
    s.databasesFolder = boards_ui::databasesFolder();
    // The window may have gone by then: the error shows on the application's window.
    s.onFailure = [] {
        if (QWidget *w = task_details::mainWindow())
            CustomOverlaySnackbar::showError(w, loc(QStringLiteral("cd_change_failed")));
    };
    auto holder = std::make_shared<card::CardPropertiesBloc>(s, std::move(card));
    // The role on the board and the newest page of the discussion, at once.
    holder->add(card::LoadMessagesEvent{});
    return holder;
}

// Takes the holder by value, so the coroutine keeps it alive after the window is gone; a null
// holder ends it at once. A handler may start another write just as the holder falls idle, so the
// count is looked at again after each wait. Closing comes after that, followed by a last wait for
// what closing itself set going.
QCoro::Task<> CardDetailsWindow::finishAndClose(std::shared_ptr<card::CardPropertiesBloc> holder) {
    if (!holder) co_return;
    // Queued and running writes end first; a write added meanwhile is waited for too.
    while (holder->runningHandlers() > 0 && !holder->isClosed()) {
        auto idle = holder->idle();
        co_await std::move(idle);
    }
    auto closing = holder->close();
    co_await std::move(closing);
    auto idle = holder->idle();
    co_await std::move(idle);
}

// ---- the window --------------------------------------------------------------------------------

CardDetailsWindow::CardDetailsWindow(std::shared_ptr<card::CardPropertiesBloc> holder, CardWindowArgs args,
                                     QWidget *parent)
    : QWidget(parent), _holder(std::move(holder)), _args(std::move(args)) {
    // The holder has to be non-null: the first lines already read its card. The cover file is read
    // before build, because build ends in a refresh that uses it. A card without a board gets just
    // the loading label here, and apply builds the real content when a sync brings the board.
    setObjectName(QStringLiteral("CardDetailsWindow"));
    setFocusPolicy(Qt::StrongFocus);
    // A screen reader names the window by its card.
    setAccessibleName(_holder->card().name.isEmpty() ? loc(QStringLiteral("srch_tab_cards")) : _holder->card().name);
    logger().debug(QStringLiteral("[CardPropertiesSheet] open: initialExtent=1.0"));
    _cover = std::make_unique<card::CardCoverCubit>(_holder->card());
    _root = new QVBoxLayout(this);
    _root->setContentsMargins(0, 0, 0, 0);
    _root->setSpacing(0);
    // Also entered by showCardDetails; a set ignores the second insert. Doing it here covers a
    // window that is constructed directly.
    openCards().insert(_holder->card().uid.toUpper());
    const CardElement &c = _holder->card();
    if (!c.boardUid.isEmpty() && !c.uid.isEmpty())
        if (auto *p = presence()) p->showCard(c.boardUid, c.uid);
    readCover();
    if (c.boardUid.isEmpty()) {
        // A placeholder: the card comes with a later sync.
        auto *loading = new QLabel(loc(QStringLiteral("td_loading")), this);
        loading->setObjectName(QStringLiteral("CardDetailsLoading"));
        loading->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        loading->setContentsMargins(0, 50, 0, 0);
        loading->setFont(kitFont(16));
        loading->setStyleSheet(QStringLiteral("color: %1;").arg(cdwCss(primaryColor())));
        _root->addWidget(loading, 1);
        _loading = loading;
    } else {
        build();
    }
    reactToState<card::CardPropertiesState>(*_holder, this, [this](const card::CardPropertiesState &s) { apply(s); });
    // Runs beside the window, which already stands with its initial role; refresh applies the real
    // one when it is known. For a card without a board, apply starts this again once the board
    // arrives.
    auto role = resolveRole();
    async::detach(std::move(role), QStringLiteral("[CardPropertiesSheet] role"));
}

// The order matters here. Clearing the flag first makes suspended coroutines that hold a copy of
// it return without touching members. Editors and the checklist hand over their text while the
// holder still takes events. The holder is moved out last, so nothing after that point may use
// _holder.
CardDetailsWindow::~CardDetailsWindow() {
    *_alive = false;
    commitEditors();
    // The discussion (its window and its input) goes while the holder is still held.
    delete _discussionPart;
    _discussionPart = nullptr;
    // The holder's card and the card the window was opened with are both released. Should their
    // uids differ, removing one alone would leave the other marked as open, and showCardDetails
    // would go on refusing it.
    openCards().remove(_holder->card().uid.toUpper());
    openCards().remove(_args.card.uid.toUpper());
    // The presence service was told that this card is on show. It is set back to the board the
    // card was opened from, or cleared when the card came from elsewhere, for example through a
    // link.
    if (auto *p = presence()) {
        if (!_args.returnBoardUid.isEmpty()) p->showBoard(_args.returnBoardUid);
        else p->clearLocation();
    }
    // The checklist editor hands its waiting save to the holder before the holder goes.
    if (_checklistEditor && !_checklistEditor->isClosed()) {
        auto closing = _checklistEditor->close(); // delivers the waiting save before it suspends
        Q_UNUSED(closing);
    }
    if (_cover && !_cover->isClosed()) {
        auto closing = _cover->close();
        Q_UNUSED(closing);
    }
    // The coroutine owns the holder from here on, so writes still queued can finish after the
    // window is destroyed.
    auto finish = finishAndClose(std::move(_holder));
    async::detach(std::move(finish), QStringLiteral("Card window closed"));
    logger().debug(QStringLiteral("[CardPropertiesSheet] close"));
}

// Set after the dialog has been shown. closeWindow looks the route up from the widget itself when
// none was set.
void CardDetailsWindow::setRoute(Route *route) { _route = route; }

// Reads the board and derives the user's role from it. A read that throws counts as no board,
// which cardRole answers with reader, so a failure gives the fewest rights. Without a login or the
// services the role stays unresolved, and refresh then does not create the discussion.
QCoro::Task<> CardDetailsWindow::resolveRole() {
    std::shared_ptr<bool> alive = _alive;
    const QString login = boards_ui::signedInLogin();
    if (login.isEmpty() || !cardServices()) co_return;
    std::optional<Board> board;
    try {
        auto read = boards_ui::boards().getBoardByUID(_holder->card().boardUid);
        board = co_await std::move(read);
    } catch (const std::exception &) {
        board.reset();
    }
    // The copied flag lives in the coroutine frame and can be read even after the window is gone.
    // It has to be tested before any member is used.
    if (!*alive) co_return;
    _role = cardRole(board, login);
    _roleResolved = true;
    refresh();
}

// Keeps the path just when the file is really there; the header and the cover tile both work from
// _coverFile. Without a file the collapsed state is dropped too, so a cover added later starts at
// full height.
void CardDetailsWindow::readCover() {
    const auto path = coverFilePath(boards_ui::databasesFolder(), _holder->card());
    const bool exists = path && QFileInfo(*path).isFile();
    _coverFile = exists ? *path : QString();
    if (!exists) _coverCollapsed = false;
}

// Runs once, from the constructor or from the first sync that brings a board. The flag is set
// before refresh, which would otherwise return at its first line and leave the new widgets empty.
void CardDetailsWindow::build() {
    if (_built) return;
    _built = true;
    if (_loading) {
        _loading->deleteLater();
        _loading = nullptr;
    }
    buildHeader(_root);
    buildColumns(_root);
    refresh();
    // Started after the widgets stand, because the answer is written into the header's column
    // label.
    auto name = loadColumnName();
    async::detach(std::move(name), QStringLiteral("Error loading card header column"));
}

// The row's parts are aligned to the top, so they stay in place while the header changes height.
// The margins and a button need 12 + 40 + 8 = 60 px, which fits the collapsed height of 62.
void CardDetailsWindow::buildHeader(QVBoxLayout *into) {
    auto *header = new CardHeader(this);
    _header = header;
    auto *h = new QHBoxLayout(_header);
    h->setContentsMargins(12, 12, 12, 8);
    h->setSpacing(0);
    _close = roundButton(QStringLiteral("assets/icons/task_properties_close.svg"),
                         QStringLiteral("card-properties-close"), 24, _header);
    _close->setToolTip(loc(QStringLiteral("kit_close")));
    // Goes through closeAfterWriteBack and not straight to closeWindow, so a description still
    // being written back is waited for first.
    connect(_close, &QAbstractButton::clicked, this,
            [this] { async::detach(closeAfterWriteBack(this), QStringLiteral("Closing the card window")); });
    h->addWidget(_close, 0, Qt::AlignTop);
    auto *area = new QWidget(_header);
    auto *al = new QHBoxLayout(area);
    al->setContentsMargins(8, 0, 8, 0);
    _columnChip = new QWidget(area);
    _columnChip->setObjectName(QStringLiteral("card-properties-column-container"));
    _columnChip->setAttribute(Qt::WA_StyledBackground);
    auto *cl = new QHBoxLayout(_columnChip);
    cl->setContentsMargins(12, 0, 12, 0);
    cl->setSpacing(8);
    auto *icon = new SvgIcon(QStringLiteral("assets/icons/card_properties_column.svg"), QSize(20, 20), _columnChip);
    icon->setTintRole(AppColorRole::mutedText);
    _columnIcon = icon;
    cl->addWidget(icon);
    _column = new QLabel(_columnChip);
    _column->setObjectName(QStringLiteral("card-properties-column"));
    _column->setTextFormat(Qt::PlainText);
    cl->addWidget(_column);
    al->addWidget(_columnChip, 0, Qt::AlignLeft | Qt::AlignVCenter);
    al->addStretch(1);
    h->addWidget(area, 1, Qt::AlignTop);
    _archive = roundButton(QStringLiteral("assets/icons/archive.svg"), QStringLiteral("card-properties-archive"), 20,
                           _header);
    connect(_archive, &QAbstractButton::clicked, this, [this] {
        auto job = archiveOrRestore();
        async::detach(std::move(job), QStringLiteral("Card archive"));
    });
    h->addWidget(_archive, 0, Qt::AlignTop);
    h->addSpacing(8);
    _menu = roundButton(QStringLiteral("assets/icons/task_properties_menu.svg"), QStringLiteral("card-properties-more"),
                        24, _header);
    _menu->setIconRotation(270);
    connect(_menu, &QAbstractButton::clicked, this, [this] {
        auto job = openMenu();
        async::detach(std::move(job), QStringLiteral("Card menu"));
    });
    h->addWidget(_menu, 0, Qt::AlignTop);
    into->addWidget(_header);
}

// Lays out the scrolling content, which takes the spare width, beside the property column of fixed
// width. The discussion place and the tile layout stay empty here; refresh fills them, so this has
// to run before the first refresh.
void CardDetailsWindow::buildColumns(QVBoxLayout *into) {
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("CardDetailsRow"));
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 12);
    rl->setSpacing(0);

    // The viewport and the description field both take this notifier, so it is made before them
    // and each gets the same one.
    _activeEditor = new DesktopDescriptionEditorNotifier(this);
    auto *viewport = new DesktopDescriptionViewport(_activeEditor, row);
    viewport->setObjectName(QStringLiteral("card-properties-content"));
    viewport->setContentPadding(QMargins(16, 8, 16, 8));
    _contentScroll = viewport->scrollArea();
    auto *content = new QWidget(_contentScroll);
    content->setObjectName(QStringLiteral("CardContentColumn"));
    {
        // The content column stands on the window's surface in either look (the scroll area
        // would otherwise fill with the application's light window colour).
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, kit::role(AppColorRole::surfaceBackground, surfaceColor()));
        _contentScroll->viewport()->setPalette(pal);
        _contentScroll->viewport()->setAutoFillBackground(true);
        viewport->setPalette(pal);
        viewport->setAutoFillBackground(true);
    }
    auto *cc = new QVBoxLayout(content);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(16);

    auto *main = new QWidget(content);
    main->setObjectName(QStringLiteral("card-properties-main-block"));
    main->setAttribute(Qt::WA_StyledBackground);
    main->setStyleSheet(
            QStringLiteral("#card-properties-main-block { background: %1; border: 1px solid %2; "
                           "border-radius: 12px; }")
                    .arg(cdwCss(kit::role(AppColorRole::taskPropertyBlockBackground, surfaceColor())),
                         cdwCss(kit::role(AppColorRole::taskPropertyBlockBorder, withOpacity(textColor(), 0.1)))));
    auto *ml = new QVBoxLayout(main);
    ml->setContentsMargins(16, 16, 16, 16);
    ml->setSpacing(6);
    auto *name = new CardNameEdit(main);
    _name = name;
    _name->setObjectName(QStringLiteral("CardNameEdit"));
    _name->setFont(kitFont(20, 600));
    _name->setPlaceholderText(loc(QStringLiteral("cd_enter_card_name")));
    // Tab moves on to the next field instead of putting a tab character into the name.
    _name->setTabChangesFocus(true);
    // No padding: the name lines up with the description under it (the app's field rule pads).
    _name->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: transparent; color: %1; border: none; padding: 0; }")
                    .arg(cdwCss(kit::role(AppColorRole::highContrastText, textColor()))));
    // Lets eventFilter see the name field lose the focus, which is when the name is saved.
    _name->installEventFilter(this);
    // The last name known to be stored. commitName compares with it to skip needless writes and
    // puts it back for a blank name; apply uses it to tell whether a synced name is new.
    _committedName = _holder->card().name;
    setAccessibleName(_committedName.isEmpty() ? loc(QStringLiteral("srch_tab_cards")) : _committedName);
    _name->setPlainText(_committedName);
    ml->addWidget(_name);
    _description = new DescriptionEditorField(_activeEditor, main);
    _description->setObjectName(QStringLiteral("CardDescriptionField"));
    // The window's own copy of the markup. apply compares incoming text with it, so the echo of an
    // own edit does not reset the field.
    _descriptionText = _holder->card().comment;
    _description->setText(_descriptionText);
    _description->setOnChanged([this](const QString &markup) {
        // Dropped for a reader, and when the holder shows another card meanwhile.
        if (!canWrite(_role) || _holder->isClosed()) return;
        // Stored before the event is added, so the state that answers it finds equal text. The
        // false in the event marks the text as the description; commitName passes true for the
        // name.
        _descriptionText = markup;
        _holder->add(card::UpdateCardPropertiesNameEvent{markup, false});
    });
    _description->setOnLinkTap([this](const QString &link) { cdwTapLink(this, link); });
    ml->addWidget(_description);
    cc->addWidget(main);

    // One checklist editor per card window: its saves go to the holder while it shows this card.
    ChecklistSettingsAccess settings;
    // The checklist works with default settings access when no settings service is registered.
    if (locator().isRegistered<SettingsService>())
        settings = ChecklistSettingsAccess::from(*locator().get<SettingsService>());
    const QString uid = _holder->card().uid;
    // The editor's callback holds the holder weakly, so a waiting save does not extend its life. A
    // save is dropped when the holder is gone, closed or on another card than the one the
    // checklist was built for; otherwise it could overwrite the wrong card's list.
    std::weak_ptr<card::CardPropertiesBloc> weak = _holder;
    _checklistEditor = std::make_unique<ChecklistEditorCubit>(
            false, false, _holder->card().checkList,
            [weak, uid](const QString &text) {
                auto h = weak.lock();
                if (!h || h->isClosed() || h->card().uid != uid) return;
                h->add(card::UpdateCardChecklistEvent{text});
            },
            task_details::checklistLinkResolve(), settings);
    _checklist = new CardChecklistSection(
            _checklistEditor.get(), _role, [this](const QString &link) { cdwTapLink(this, link); }, content);
    _checklist->setObjectName(QStringLiteral("CardChecklistSection"));
    cc->addWidget(_checklist);

    // An empty place between the checklist and the bottom stretch. refresh puts the discussion
    // here once the role is known.
    _discussion = new QWidget(content);
    _discussion->setObjectName(QStringLiteral("CardDiscussionPlace"));
    auto *dl = new QVBoxLayout(_discussion);
    dl->setContentsMargins(0, 0, 0, 0);
    cc->addWidget(_discussion);
    cc->addStretch(1);
    viewport->setContent(content);
    // The previous offset is kept as a property on the scroll area and reads as 0 until the first
    // change. Going from 40 to 12 gives 12 < 40, a move towards the start; an equal value does not
    // count as one.
    connect(_contentScroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        const bool towardsStart = value < _contentScroll->property("lastOffset").toInt();
        _contentScroll->setProperty("lastOffset", value);
        contentScrolled(value, towardsStart);
    });
    rl->addWidget(viewport, 1);

    auto *side = new QWidget(row);
    side->setObjectName(QStringLiteral("CardPropertiesColumn"));
    side->setAttribute(Qt::WA_StyledBackground);
    side->setFixedWidth(kCardPropertiesWidth);
    side->setStyleSheet(QStringLiteral("#CardPropertiesColumn { border-left: 1px solid %1; }")
                                .arg(cdwCss(kit::role(AppColorRole::chipBorder, withOpacity(textColor(), 0.1)))));
    auto *sl = new QVBoxLayout(side);
    sl->setContentsMargins(16, 8, 16, 16);
    sl->setSpacing(0);
    auto *blocks = new QWidget(side);
    // refreshBlocks adds its tiles to this layout and takes the layout's parent widget as their
    // parent.
    _blocks = new QVBoxLayout(blocks);
    _blocks->setContentsMargins(0, 0, 0, 0);
    _blocks->setSpacing(8);
    sl->addWidget(blocks);
    sl->addStretch(1);
    rl->addWidget(side);
    into->addWidget(row, 1);
}

// Brings the built widgets in line with the holder's card and the role, and does nothing before
// build. The parts are updated in place apart from the tiles, which are made anew.
void CardDetailsWindow::refresh() {
    if (!_built) return;
    // The discussion comes once the role says whether the user may write.
    if (_roleResolved && !_discussionPart && locator().isRegistered<PreferencesStore>() &&
        locator().isRegistered<UserStorage>())
        try {
            // Made once: a later refresh finds the pointer set. If the constructor throws, the
            // pointer stays null, the error is logged, and the next refresh tries again.
            _discussionPart = new CardDiscussionPart(*_holder, canWrite(_role),
                                                     static_cast<QVBoxLayout *>(_discussion->layout()), this);
        } catch (const std::exception &e) {
            // The window stays usable without its discussion.
            logger().error(QStringLiteral("The card's discussion could not be shown"), QString::fromUtf8(e.what()));
        }
    refreshHeader();
    refreshBlocks();
    refreshEditable();
}

void CardDetailsWindow::refreshEditable() {
    const bool writer = canWrite(_role);
    // A reader reaches neither field by mouse nor by keyboard.
    _name->setReadOnly(!writer);
    _name->setFocusPolicy(writer ? Qt::StrongFocus : Qt::NoFocus);
    _name->setTextInteractionFlags(writer ? Qt::TextEditorInteraction : Qt::TextSelectableByMouse);
    _description->setEditable(writer);
    _description->setFocusPolicy(writer ? Qt::StrongFocus : Qt::NoFocus);
    // A writer ticks the description's check items in the preview.
    if (writer)
        _description->setOnCheckboxTap([this](int offset, bool checked) {
            // Asked again at the moment of the tap, because the role or the holder may have
            // changed since the callback was set.
            if (!canWrite(_role) || _holder->isClosed()) return;
            // Takes both the window's copy and the text the field shows. If they differ, the
            // offset may point at something else, and the tap is dropped. For "- [x] milk" with
            // offset 2 and checked false the result is "- [ ] milk".
            const auto next = toggleDescriptionCheckbox(_descriptionText, _description->text(), offset, checked);
            if (!next) return;
            // The copy and the field are updated before the event goes out, so the next tap finds
            // both equal and the answering state does not set the text again.
            _descriptionText = *next;
            _description->setText(*next);
            _holder->add(card::UpdateCardPropertiesNameEvent{*next, false});
        });
    else _description->setOnCheckboxTap(nullptr);
    _checklist->setRole(_role);
    _checklist->setEnabled(writer);
    _archive->setEnabled(writer);
}

// Runs at each refresh and each time the cover collapses or comes back. The same widgets change
// between the plain, picture and archived looks, so a property set for one look has to be undone
// for the others.
void CardDetailsWindow::refreshHeader() {
    const CardElement &c = _holder->card();
    const bool archived = isArchived(c);
    auto *header = static_cast<CardHeader *>(_header);
    // Comes first, since the height and the chip below depend on whether a picture could be
    // decoded.
    header->setCover(_coverFile);
    const bool picture = header->hasPicture();
    if (picture) _header->setFixedHeight(headerHeight(true, _coverCollapsed, 0));
    else {
        // setFixedHeight fixes both the minimum and the maximum. Both have to be released, or a
        // header that lost its picture would keep the banner's height.
        _header->setMinimumHeight(0);
        _header->setMaximumHeight(QWIDGETSIZE_MAX);
    }
    // A name loaded from the board wins and is passed as a map with the card's stage as its one
    // key. Until it is loaded, the names handed over at opening serve, so a card opened from its
    // board has its label at once.
    const QString label =
            columnLabel(c, _columnName.isEmpty() ? _args.columnNames : QMap<QString, QString>{{c.stage, _columnName}});
    _column->setText(label);
    _columnChip->setVisible(!label.isEmpty());
    _columnIcon->setVisible(!archived);
    QColor background = kit::role(AppColorRole::taskPropertyBlockBackground, surfaceColor());
    QColor text = picture ? kit::role(AppColorRole::taskPropertySelectedText, textColor())
                          : kit::role(AppColorRole::mutedText, hintColor());
    if (c.stage == QStringLiteral("SuccessStage")) {
        background = kit::role(AppColorRole::archivedCardSuccessBackground, background);
        text = kit::role(AppColorRole::archivedCardSuccessText, text);
    } else if (c.stage == QStringLiteral("FailStage")) {
        background = kit::role(AppColorRole::archivedCardRejectedBackground, background);
        text = kit::role(AppColorRole::archivedCardRejectedText, text);
    }
    // An archived card or a picture behind the label calls for a filled chip, 32 high with a
    // radius of 16, so its ends are half circles. The border is added just over a picture, not for
    // an archived card. Otherwise the label stands bare in 24 px.
    const bool chip = archived || picture;
    _columnChip->setFixedHeight(chip ? 32 : 24);
    _columnChip->setStyleSheet(
            chip ? QStringLiteral("#card-properties-column-container { background: %1; border-radius: 16px; %2 }")
                            .arg(cdwCss(background),
                                 archived ? QString()
                                          : QStringLiteral("border: 1px solid %1;")
                                                    .arg(cdwCss(kit::role(AppColorRole::taskPropertyChipBorder))))
                 : QString());
    // The side padding belongs to the filled chip. A bare label would be pushed 12 px to the right
    // by it, so the margins are set again in both cases.
    if (!chip) _columnChip->layout()->setContentsMargins(0, 0, 0, 0);
    else _columnChip->layout()->setContentsMargins(12, 0, 12, 0);
    _column->setFont(kitFont(14, archived ? 600 : 400));
    _column->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(cdwCss(text)));
    _archive->setAsset(archived ? QStringLiteral("assets/icons/archive_restore.svg")
                                : QStringLiteral("assets/icons/archive.svg"));
    const QString archiveLabel =
            loc(archived ? QStringLiteral("cd_restore_from_archive") : QStringLiteral("cd_to_archive"));
    _archive->setToolTip(archiveLabel);
    _archive->setAccessibleName(archiveLabel);
}

// Null when the card has no such tile at the moment. The pointer is good just until the next
// refreshBlocks, so do not keep it across a wait.
QWidget *CardDetailsWindow::block(const QString &name) const { return _blockWidgets.value(name); }

// Goes through the layout, not the map, so the names come in the order of the column. Before the
// columns are built the list is empty.
QStringList CardDetailsWindow::blockNames() const {
    QStringList names;
    for (int i = 0; _blocks && i < _blocks->count(); ++i)
        if (QWidget *w = _blocks->itemAt(i)->widget()) names << w->property("blockName").toString();
    return names;
}

// The uncut text of the tile, or an empty text when there is no tile of that name: the cast of a
// null pointer gives null as well.
QString CardDetailsWindow::blockText(const QString &name) const {
    if (auto *tile = dynamic_cast<PropertyTile *>(block(name))) return tile->text();
    return {};
}

// Replaces all tiles with new ones made from the holder's card. Most properties have two tile
// names: the plain one shows a value and is there for readers too, while the one ending in "Offer"
// invites a user with the right to edit to set a missing value. Picker methods look for both names
// when they need an anchor.
void CardDetailsWindow::refreshBlocks() {
    if (!_blocks) return;
    for (QWidget *w : std::as_const(_blockWidgets)) {
        // Hidden at once but deleted a turn later, because a refresh can be reached from a picker
        // that the old tile's own click started; deleting it there would destroy the tile inside
        // its event handler.
        w->hide();
        w->deleteLater();
    }
    _blockWidgets.clear();
    const CardElement &c = _holder->card();
    const bool writer = canWrite(_role);
    // Makes one tile and registers it by name. The last parameter is a member coroutine: a click
    // starts it and lets it run detached, so a click handler does not wait for a dialog.
    auto add = [this](const QString &name, QWidget *leading, const QString &label, bool interactive,
                      QCoro::Task<> (CardDetailsWindow::*run)()) -> PropertyTile * {
        auto *tile = new PropertyTile(
                name, leading, label,
                [this, run] {
                    auto job = (this->*run)();
                    async::detach(std::move(job), QStringLiteral("Card property"));
                },
                _blocks->parentWidget());
        tile->setProperty("blockName", name);
        // Shown but inert for a reader: no pointer input and no keyboard focus.
        tile->setEnabled(interactive);
        if (!interactive) {
            tile->setCursor(Qt::ArrowCursor);
            tile->setFocusPolicy(Qt::NoFocus);
        }
        _blocks->addWidget(tile);
        _blockWidgets.insert(name, tile);
        return tile;
    };
    using W = CardDetailsWindow;
    // A responsible person known by e-mail only is shown by the e-mail, as the tile shows them.
    const QString performer = !c.performerName.isEmpty() ? c.performerName : c.performerEmail.trimmed();
    if (!performer.isEmpty()) {
        // The person's picture where the program shows photos; someone known by e-mail only
        // (no uid) keeps the outline icon.
        QWidget *avatar = nullptr;
        // A photo needs the person's uid. Without one, or when the program supplies no avatar
        // maker, the avatar stays null and the grey icon takes its place.
        if (const AppScope *scope = AppScope::current(); scope && scope->makeAvatar && !c.performerUid.isEmpty())
            avatar = scope->makeAvatar(c.performerUid, 16, nullptr);
        if (avatar) {
            avatar->setObjectName(QStringLiteral("performerAvatar"));
            avatar->setFixedSize(32, 32);
            // The avatar lets the mouse through to the tile; otherwise a click on the photo might
            // not open the picker.
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        } else avatar = greyIcon(QStringLiteral("assets/icons/user.svg"));
        PropertyTile *row = add(QStringLiteral("performer"), avatar, performer, writer, &W::pickPerformer);
        row->setSingleLine();
        // Holding the button on the row shows who it is; the e-mail names someone who has no name.
        Persons person;
        person.uid = c.performerUid;
        person.name = c.performerName;
        person.email = c.performerEmail;
        task_details::attachPersonHoldPreview(row, person);
    } else if (writer)
        add(QStringLiteral("performerOffer"), greyIcon(QStringLiteral("assets/icons/user.svg")),
            loc(QStringLiteral("ac_performer")), true, &W::pickPerformer);
    // The term is shown to everyone who sees the card, while canEditTerm decides whether the tile
    // can be clicked. An archived card with a term therefore has an inert tile, and one without a
    // term has no offer either.
    if (hasTerm(c))
        add(QStringLiteral("term"), greyIcon(QStringLiteral("assets/icons/task_properties_selected_calendar.svg")),
            DateFormatService::getDate(c.termBegin, c.termEnd), canEditTerm(c, _role), &W::pickTerm);
    else if (canEditTerm(c, _role))
        add(QStringLiteral("termOffer"), greyIcon(QStringLiteral("assets/icons/nav_bar/calendar_unselected.svg")),
            loc(QStringLiteral("ac_date")), true, &W::pickTerm);
    if (hasAnyCover(c))
        add(QStringLiteral("cover"), new CoverPreview(hasPictureCover(c), _coverFile, c.coverColor),
            loc(QStringLiteral("ac_cover")), writer, &W::pickCover);
    else if (writer)
        add(QStringLiteral("coverOffer"), greyIcon(QStringLiteral("assets/icons/cover.svg")),
            loc(QStringLiteral("ac_cover")), true, &W::pickCover);
    // A cost of 0 means no budget and leads to the offer. A negative cost is still shown, with its
    // minus sign; 1250000 appears in groups as 1, 250 and 000.
    if (c.cost != 0)
        add(QStringLiteral("budget"), greyIcon(QStringLiteral("assets/icons/budget_x24.svg")), budgetText(c.cost),
            writer, &W::pickBudget);
    else if (writer)
        add(QStringLiteral("budgetOffer"), greyIcon(QStringLiteral("assets/icons/budget_x24.svg")),
            loc(QStringLiteral("ac_budget")), true, &W::pickBudget);
    if (writer)
        add(QStringLiteral("move"), greyIcon(QStringLiteral("assets/icons/move.svg")), loc(QStringLiteral("cd_move")),
            true, &W::pickMove);
}

// The board and the stage are noted before the read and compared after it. If the card has moved
// in the meantime, the answer belongs to its old column and is dropped, as the move starts a read
// of its own.
QCoro::Task<> CardDetailsWindow::loadColumnName() {
    std::shared_ptr<bool> alive = _alive;
    const QString board = _holder->card().boardUid, stage = _holder->card().stage;
    if (!cardServices() || board.isEmpty()) co_return;
    try {
        auto read = boards_ui::kanban().getStages(board);
        const QMap<QString, QString> stages = co_await std::move(read);
        if (!*alive || _holder->card().boardUid != board || _holder->card().stage != stage) co_return;
        // A stage the board does not list leaves the name as it was, and columnLabel then decides
        // what to show.
        if (stages.contains(stage)) _columnName = stages.value(stage);
        refreshHeader();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error loading card header column"), QString::fromUtf8(e.what()));
    }
}

// The one way holder states reach the widgets. The sync, update and move states set fresh, which
// points into the state and is valid just during this call; the others leave it null and change no
// widget. Text the user is editing is left alone.
void CardDetailsWindow::apply(const card::CardPropertiesState &state) {
    using namespace card;
    if (std::holds_alternative<SuccessDeleteCardPropertiesState>(state)) return; // the window closed already
    const CardElement *fresh = nullptr;
    bool coverChanged = false;
    if (const auto *s = std::get_if<SuccessCardPropertiesSyncUpdateState>(&state)) {
        fresh = &s->card;
        coverChanged = s->coverChanged;
        // The synced list goes to the editor just when it belongs to the card this window was
        // opened with.
        if (_checklistEditor && s->card.uid == _args.card.uid) _checklistEditor->handleExternalSync(s->card.checkList);
        // The first sync that brings a board turns the placeholder into the full window. The cover
        // is read before build, which draws it, and the role is resolved again because the earlier
        // run had no board to look at.
        if (!_built && !s->card.boardUid.isEmpty()) {
            readCover();
            build();
            auto role = resolveRole();
            async::detach(std::move(role), QStringLiteral("[CardPropertiesSheet] role"));
            if (auto *p = presence()) p->showCard(s->card.boardUid, s->card.uid);
        }
        if (_args.openBoardWhenSynced) {
            // Cleared before the board is opened, so later syncs do not open it again.
            _args.openBoardWhenSynced = false;
            auto open = openBoardAfterSync();
            async::detach(std::move(open), QStringLiteral("Open the card's board"));
        }
    } else if (const auto *s = std::get_if<SuccessCardPropertiesUpdateState>(&state)) {
        fresh = &s->card;
        coverChanged = s->coverChanged;
    } else if (const auto *s = std::get_if<SuccessMoveCardPropertiesState>(&state)) {
        fresh = &s->card;
        // The old column's name goes at once, so the header falls back to the names given at
        // opening, or to what columnLabel makes of an unknown one, until the read returns.
        _columnName.clear();
        auto name = loadColumnName();
        async::detach(std::move(name), QStringLiteral("Error loading card header column"));
    }
    if (!fresh || !_built) return;
    setAccessibleName(fresh->name.isEmpty() ? loc(QStringLiteral("srch_tab_cards")) : fresh->name);
    // A focused name field is not overwritten. _committedName moves together with the field, so a
    // skipped update is looked at again when the next state arrives.
    if (_name && !_name->hasFocus() && fresh->name != _committedName) {
        _committedName = fresh->name;
        _name->setPlainText(fresh->name);
    }
    // Replaced just when the text really differs and the field is not being edited, so an incoming
    // sync does not wipe out what the user is typing.
    if (_description && fresh->comment != _descriptionText && !_description->isEditing()) {
        _descriptionText = fresh->comment;
        _description->setText(fresh->comment);
    }
    // The disk is looked at when the cover changed, and also when the card names no picture, which
    // clears a path left from an earlier cover.
    if (coverChanged || !hasPictureCover(*fresh)) readCover();
    // "Has a cover" follows what the holder stored, also when a write failed and nothing changed.
    if (_cover && !_cover->isClosed()) _cover->coverIsExist(hasAnyCover(*fresh));
    refresh();
}

// Opens the board of a card that came through a link, once the sync has brought that board. It
// ends quietly when the board is not found, the window is gone, or the application scope has no
// deep link handler.
QCoro::Task<> CardDetailsWindow::openBoardAfterSync() {
    std::shared_ptr<bool> alive = _alive;
    const QString board = _holder->card().boardUid;
    if (board.isEmpty() || !cardServices()) co_return;
    auto read = boards_ui::boards().getBoardByUID(board);
    const auto found = co_await std::move(read);
    if (!*alive || !found) co_return;
    if (AppScope *scope = AppScope::current(); scope && scope->deepLinks)
        scope->deepLinks->add(OpenBoardEvent{board, QString()});
}

// Runs when the name loses the focus and again on closing; a repeated call finds the text equal to
// _committedName and adds nothing. Trailing blanks are cut before saving: "  Plan B " is sent as "
// Plan B" and remembered as "Plan B".
void CardDetailsWindow::commitName() {
    if (!_name || !canWrite(_role) || _holder->isClosed()) return;
    QString text = _name->toPlainText();
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    if (text.trimmed().isEmpty()) {
        // A blank name is never saved: the stored one comes back.
        _name->setPlainText(_committedName);
        return;
    }
    // Both sides are trimmed for the comparison, so adding blanks around the name alone causes no
    // write.
    if (text.trimmed() == _committedName.trimmed()) return;
    _committedName = text.trimmed();
    _holder->add(card::UpdateCardPropertiesNameEvent{text, true});
}

// Called by closeWindow, by the Escape and barrier path and by the destructor, so it must bear
// being repeated: the name is then already committed and the checklist editor already closed. It
// has to run while the holder still accepts events.
void CardDetailsWindow::commitEditors() {
    commitName();
    if (_description) _description->finishEditing();
    if (_checklistEditor && !_checklistEditor->isClosed()) {
        auto closing = _checklistEditor->close(); // hands a waiting save over at once
        Q_UNUSED(closing);
    }
}

// Works on a guarded pointer and not on this, because the window may be destroyed while a long
// description is written back. The pointer is tested again after the wait.
QCoro::Task<> CardDetailsWindow::closeAfterWriteBack(QPointer<CardDetailsWindow> self) {
    if (!self || self->_closing) co_return;
    auto written = DescriptionEditorField::finishEditingUnheld(self->_description);
    co_await std::move(written);
    if (self) self->closeWindow();
}

// The flag lets just the first call through. Text is committed before the route is removed, since
// removing it leads to the window's end. The uids are released here already, so the card can be
// opened again without waiting for the destructor.
void CardDetailsWindow::closeWindow() {
    if (_closing) return;
    _closing = true;
    commitEditors();
    openCards().remove(_holder->card().uid.toUpper());
    openCards().remove(_args.card.uid.toUpper());
    Route *route = _route ? _route.data() : Route::of(this);
    if (route && route->navigator()) route->navigator()->removeRoute(route);
}

// Without a cover file there is nothing to collapse. At offset 12 the banner shrinks from 160 to
// 62, at 3 it stays small, and at 0 it comes back; the gap between 8 and 0 keeps small movements
// from switching it back and forth. The header is redrawn just when the state changes.
void CardDetailsWindow::contentScrolled(int offset, bool towardsStart) {
    if (_coverFile.isEmpty()) return;
    const bool next = coverCollapsedAfterScroll(_coverCollapsed, offset, towardsStart);
    if (next == _coverCollapsed) return;
    _coverCollapsed = next;
    refreshHeader();
}

// Commits the name but lets the event pass on, so the editor still handles its own loss of focus.
bool CardDetailsWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == _name && event->type() == QEvent::FocusOut) commitName();
    return QWidget::eventFilter(watched, event);
}

// ---- the menu ----------------------------------------------------------------------------------

QCoro::Task<> CardDetailsWindow::openMenu() {
    QPointer<CardDetailsWindow> self(this);
    // With a menu already open, the button closes it and opens no second one.
    if (GlassMenuOverlayRegistry::menuIsOpened()) {
        GlassMenuOverlayRegistry::hideAll();
        co_return;
    }
    OverlayHost *host = OverlayHost::of(_menu);
    if (!host) co_return;
    std::vector<MenuActionEntry> entries;
    for (const CardMenuEntry &e : cardMenuEntries(_role, _filesOnly, _holder->card())) {
        MenuActionEntry m;
        m.iconAsset = e.icon;
        m.label = e.label;
        m.enabled = e.selectable;
        if (e.action == CardMenuAction::remove) {
            m.textColor = kit::role(AppColorRole::textSecondaryRed500, Qt::red);
            m.iconColor = kit::role(AppColorRole::iconSecondaryRed500, Qt::red);
        } else if (e.action == CardMenuAction::info) {
            m.textColor = hintColor();
        }
        // The action travels through the menu as a number and is turned back into the enum once
        // the menu answers.
        m.value = int(e.action);
        entries.push_back(m);
    }
    const QPoint topLeft = host->toLayer(_menu, QPoint(0, 0));
    // The button keeps the primary colour while the menu is open; the tint role is restored as
    // soon as the wait ends, whether or not an entry was chosen.
    _menu->setTint(primaryColor());
    Completer<QVariant> chosen = showGlassMenu(QRectF(topLeft, QSizeF(_menu->size())), _menu, entries, 320);
    const QVariant v = co_await chosen;
    if (!self) co_return;
    _menu->setTintRole(AppColorRole::taskPropertyChipText);
    // An invalid value means the menu was closed without a choice.
    if (!v.isValid()) co_return;
    auto run = runMenuAction(CardMenuAction(v.toInt()));
    co_await std::move(run);
}

QCoro::Task<> CardDetailsWindow::runMenuAction(CardMenuAction action) {
    switch (action) {
    case CardMenuAction::copyLink:
        CustomOverlaySnackbar::showSuccess(this, loc(QStringLiteral("cd_link_copied")), 120,
                                           QStringLiteral("assets/icons/link.svg"));
        ClipboardText::set(cardLink(_holder->card().uid));
        break;
    case CardMenuAction::toggleFiles: _filesOnly = !_filesOnly; break;
    case CardMenuAction::remove:
        if (!canWrite(_role)) break; // every write checks the role itself
        // The event is queued before the window closes. The holder finishes its queued handlers
        // before it closes, so the delete runs even though the window is already gone.
        _holder->add(card::DeleteCardEvent{_holder->card()});
        closeWindow();
        break;
    case CardMenuAction::info: break;
    }
    co_return;
}

// ---- archive -----------------------------------------------------------------------------------

QCoro::Task<> CardDetailsWindow::archiveOrRestore() {
    QPointer<CardDetailsWindow> self(this);
    // _busy stops a second click from opening another dialog while one is waiting. It is reset
    // right after each wait, also when the user cancels; otherwise the button would stay dead.
    if (!canWrite(_role) || _busy) co_return;
    _busy = true;
    if (isArchived(_holder->card())) {
        auto ask = cardPickers().restoreQuestion ? cardPickers().restoreQuestion(this) : askRestoreCard(this);
        const bool yes = co_await std::move(ask);
        if (!self) co_return;
        _busy = false;
        if (!yes || !canWrite(_role)) co_return;
        _holder->add(card::RestoreCardEvent{});
        closeWindow();
        co_return;
    }
    auto pick = cardPickers().archive ? cardPickers().archive(_archive) : showCardArchivePicker(_archive);
    const std::optional<QString> stage = co_await std::move(pick);
    if (!self) co_return;
    _busy = false;
    if (!stage || !canWrite(_role)) co_return;
    // Archiving is a change of stage and uses the same event that pickMove sends for a column. The
    // event goes before closeWindow, so the holder has it queued when the window ends.
    _holder->add(card::SetCardStageEvent{*stage});
    closeWindow();
}

// ---- the property blocks -----------------------------------------------------------------------

QCoro::Task<> CardDetailsWindow::pickPerformer() {
    QPointer<CardDetailsWindow> self(this);
    const QString login = boards_ui::signedInLogin();
    if (login.isEmpty() || !canWrite(_role)) co_return;
    auto read = _holder->getUsersForAssign();
    QList<Persons> people = co_await std::move(read);
    if (!self) co_return;
    // Looked up after the people have been read, because a refresh during that wait replaces the
    // tiles and an earlier pointer would be stale. With neither tile present the window itself is
    // the anchor.
    QWidget *anchor = block(QStringLiteral("performer")) ? block(QStringLiteral("performer"))
                                                         : block(QStringLiteral("performerOffer"));
    auto pick = cardPickers().people ? cardPickers().people(anchor ? anchor : this, login, people)
                                     : showCardPeoplePicker(anchor ? anchor : this, login, people);
    const std::optional<QList<Persons>> chosen = co_await std::move(pick);
    if (!self || !chosen || !canWrite(_role)) co_return;
    // An empty list means the performer was taken off, while no list at all means the picker was
    // cancelled, which ended the method above. Of several people the first one is used.
    if (chosen->isEmpty()) _holder->add(card::UpdateCardPropertiesPerformerEvent{});
    else
        _holder->add(card::UpdateCardPropertiesPerformerEvent{chosen->first().email, chosen->first().uid,
                                                              chosen->first().name});
}

QCoro::Task<> CardDetailsWindow::pickTerm() {
    QPointer<CardDetailsWindow> self(this);
    // A copy, because the holder's card may change while the picker is open. The chosen dates are
    // compared with this copy to skip an unchanged term, but the right to edit is asked of the
    // holder's current card, which may have been archived meanwhile.
    const CardElement c = _holder->card();
    if (!canEditTerm(c, _role)) co_return;
    auto pick = cardPickers().term ? cardPickers().term(this, c) : showCardTermPicker(this, c);
    const auto term = co_await std::move(pick);
    if (!self || !term || !canEditTerm(_holder->card(), _role)) co_return;
    if (term->first == c.termBegin && term->second == c.termEnd) co_return;
    _holder->add(card::SetCardTermEvent{term->first, term->second});
}

QCoro::Task<> CardDetailsWindow::pickBudget() {
    QPointer<CardDetailsWindow> self(this);
    if (!canWrite(_role)) co_return;
    const qint64 current = _holder->card().cost;
    auto pick = cardPickers().budget ? cardPickers().budget(this, current) : showCardBudgetPicker(this, current);
    const std::optional<qint64> budget = co_await std::move(pick);
    // No value means the picker was cancelled. The same amount as before causes no write, whereas
    // 0 in place of an existing budget is a real change and is sent.
    if (!self || !budget || *budget == current || !canWrite(_role)) co_return;
    _holder->add(card::SetCardBudgetEvent{*budget});
}

QCoro::Task<> CardDetailsWindow::pickCover() {
    QPointer<CardDetailsWindow> self(this);
    if (!canWrite(_role)) co_return;
    const CardElement c = _holder->card();
    QWidget *anchor =
            block(QStringLiteral("cover")) ? block(QStringLiteral("cover")) : block(QStringLiteral("coverOffer"));
    auto action = cardPickers().coverAction ? cardPickers().coverAction(anchor ? anchor : this, hasAnyCover(c))
                                            : showCardCoverActions(anchor ? anchor : this, hasAnyCover(c));
    const std::optional<QString> chosen = co_await std::move(action);
    if (!self || !chosen || _holder->isClosed() || !canWrite(_role)) co_return;
    // The answer "reset" clears the cover and "cover" goes on to a picture; whatever else comes
    // back leads to the colour picker.
    if (*chosen == QStringLiteral("reset")) {
        _holder->add(card::ClearCardCoverEvent{});
        co_return;
    }
    if (*chosen == QStringLiteral("cover")) {
        auto pick = pickCoverPicture();
        co_await std::move(pick);
        co_return;
    }
    // The colour picker starts from the card's colour just for a colour cover. With a picture
    // cover, the card's colour text is not what the user sees as the cover.
    const QString initial = hasPictureCover(c) ? QString() : c.coverColor;
    auto pickColor = cardPickers().color ? cardPickers().color(this, initial) : showCardColorPicker(this, initial);
    const std::optional<QString> color = co_await std::move(pickColor);
    if (!self || !color || _holder->isClosed() || !canWrite(_role)) co_return;
    if (color->isEmpty()) _holder->add(card::ClearCardCoverEvent{});
    else _holder->add(card::SetCardColorEvent{*color});
}

QCoro::Task<> CardDetailsWindow::pickCoverPicture() {
    QPointer<CardDetailsWindow> self(this);
    // A cover changed elsewhere while the user picked (another window, a colour) wins.
    const quint64 requests = _holder->coverRequestCount();
    std::optional<QString> file;
    if (cardPickers().picture) {
        auto pick = cardPickers().picture(this);
        file = co_await std::move(pick);
    } else if (FileDialogs *dialogs = FileDialogs::current()) {
        OpenFileRequest r;
        r.nameFilters = {QStringLiteral("Images (*.jpg *.jpeg *.png *.bmp *.webp *.gif)")};
        auto open = dialogs->openFiles(r);
        const QStringList chosen = co_await std::move(open);
        if (!chosen.isEmpty()) file = chosen.first();
    }
    if (!self || !file || file->isEmpty() || _holder->isClosed() || !canWrite(_role) ||
        _holder->coverRequestCount() != requests)
        co_return;
    // The message is shown and not waited for, so the method ends at once and the card keeps its
    // cover.
    const auto refuse = [this](const QString &key) {
        if (cardPickers().error) cardPickers().error(this, loc(key));
        else {
            auto dialog = showErrorDialog(this, loc(QStringLiteral("chat_ok")), loc(key),
                                          loc(QStringLiteral("chat_attention")));
            Q_UNUSED(dialog);
        }
    };
    // Checked before the event is added, so the holder gets just pictures that decode, together
    // with the size and average colour measured here.
    const CoverPictureCheck check = checkCoverPicture(*file);
    if (check.outcome == CoverPictureCheck::tooLarge) {
        refuse(QStringLiteral("chat_file_too_large"));
        co_return;
    }
    if (check.outcome != CoverPictureCheck::ok) {
        refuse(QStringLiteral("chat_unknown_error"));
        co_return;
    }
    // The height comes before the width: a picture of 1600 x 900 is sent as 900 and then 1600.
    _holder->add(card::SetCardCoverEvent{check.averageColor, *file, double(check.size.height()),
                                         double(check.size.width())});
}

QCoro::Task<> CardDetailsWindow::pickMove() {
    QPointer<CardDetailsWindow> self(this);
    if (!canWrite(_role) || !cardServices()) co_return;
    const CardElement c = _holder->card();
    // The names handed over at opening save a read. A card opened through a link has none, so the
    // board is asked for its columns.
    QMap<QString, QString> columns = _args.columnNames;
    if (columns.isEmpty()) {
        auto read = boards_ui::kanban().getStages(c.boardUid);
        columns = co_await std::move(read);
        if (!self) co_return;
    }
    auto pick = cardPickers().move ? cardPickers().move(this, moveRows(columns), c.stage, isArchived(c))
                                   : showCardMovePicker(this, moveRows(columns), c.stage, isArchived(c));
    const std::optional<QString> chosen = co_await std::move(pick);
    if (!self || !chosen || !canWrite(_role)) co_return;
    // Three answers are told apart: no value is a cancel, a column's uid moves the card within its
    // board, and an empty text asks for another board. The window stays open after a move within
    // the board, and apply updates the column label.
    if (!chosen->isEmpty()) {
        _holder->add(card::SetCardStageEvent{*chosen});
        refresh();
        co_return;
    }
    // Another board: the board-and-column dialog of the boards.
    auto other = cardPickers().otherBoard ? cardPickers().otherBoard(this, c.boardUid, c.stage)
                                          : showCardOtherBoardPicker(this, c.boardUid, c.stage);
    const std::optional<Stage> stage = co_await std::move(other);
    if (!self || !stage || !canWrite(_role)) co_return;
    // A move to another board closes the window. The event is queued first, so the holder carries
    // the move out afterwards.
    _holder->add(card::SetCardBoardEvent{*stage});
    closeWindow();
}

// ---- opening -----------------------------------------------------------------------------------

Completer<QVariant> showCardDetails(QWidget *context, CardWindowArgs args) {
    // A card that is already open, a missing uid, context or navigator, or missing services open
    // nothing. The completer returned then is already complete, so a caller awaiting the window's
    // end goes on instead of waiting forever.
    const QString key = args.card.uid.toUpper();
    if (key.isEmpty() || openCards().contains(key) || !context || !Navigator::rootOf(context) || !cardServices()) {
        Completer<QVariant> none;
        none.complete(QVariant());
        return none;
    }
    // Entered before the window is built, so a second request that comes in the meantime is
    // refused. If no window results, the key is taken out again at the end.
    openCards().insert(key);
    auto holder = makeCardPropertiesHolder(args.card);
    // Shared by the factory, which fills it, and the closing check, which reads it later. The
    // inner guarded pointer turns null when the window is destroyed.
    auto window = std::make_shared<QPointer<CardDetailsWindow>>();
    auto factory = [holder, args, window](QWidget *parent) -> QWidget * {
        // Closed, the window is hidden and goes a turn later, without the main window styled again
        // (parent is the dialog frame; its parent is the window's entry in the overlay).
        kit::OverlayHost::keepInLayerUntilDeleted(parent ? parent->parentWidget() : nullptr);
        auto *w = new CardDetailsWindow(holder, args, parent);
        *window = w;
        return w;
    };
    // Escape and the barrier ask here: an open menu closes first, and the typed text is
    // committed before the window goes.
    WillPop willPop = [window](QVariant) -> QCoro::Task<bool> {
        // Returning false keeps the window: the first Escape closes just the menu and the next one
        // closes the window.
        if (GlassMenuOverlayRegistry::menuIsOpened()) {
            GlassMenuOverlayRegistry::hideAll();
            co_return false;
        }
        // A long description is written back on a worker: awaited here with the loop running,
        // rather than in the commit that follows.
        if (*window) {
            auto written = DescriptionEditorField::finishEditingUnheld((*window)->descriptionField());
            co_await std::move(written);
        }
        // Tested again, because the window may have gone during the wait above.
        if (*window) (*window)->commitEditors();
        co_return true;
    };
    // The size given is the largest one; the 24 px margins on each side limit it in a small main
    // window. With 800 x 700 available the window is 752 x 652.
    Completer<QVariant> done =
            showDesktopPropertiesDialog(context, factory, false, QSizeF(840, 760), QMargins(24, 24, 24, 24), willPop);
    if (*window) (*window)->setRoute(Route::of(*window));
    else openCards().remove(key);
    return done;
}

// Hands over the column names, which give the header its label and the move picker its rows
// without a read, and the board's uid, to which the presence service returns on closing. The
// result of the window is not used.
void openCardFromBoard(QWidget *context, const CardElement &card, const QList<KanbanColumnElement> &columns,
                       const QString &boardUid) {
    CardWindowArgs args;
    args.card = card;
    for (const KanbanColumnElement &c : columns) args.columnNames.insert(c.uid, c.name);
    args.returnBoardUid = boardUid;
    showCardDetails(context, std::move(args));
}

// Opens a card by its uid, for instance from a link. Both uids are checked for their form before
// anything is read; the board may be left out and is not used beyond that check. The result
// completes when the window closes, or at once with an invalid value when nothing can be opened.
Completer<QVariant> openCardRoute(QWidget *context, const QVariantMap &arguments) {
    const QString uid = arguments.value(QStringLiteral("card")).toString().toUpper();
    const QString board = arguments.value(QStringLiteral("board")).toString().toUpper();
    Completer<QVariant> result;
    if (!InternalLinkHelper::isUuid(uid) || (!board.isEmpty() && !InternalLinkHelper::isUuid(board)) ||
        !cardServices() || !locator().isRegistered<CardPropertiesService>()) {
        result.complete(QVariant());
        return result;
    }
    const bool waitForSync = arguments.value(QStringLiteral("waitForSync")).toBool();
    // The lambda captures nothing and gets all it needs as parameters. A coroutine copies its
    // parameters into its frame but not its captures, which belong to the lambda object, and that
    // one is gone when this function returns while the job still runs.
    auto run = [](QPointer<QWidget> ctx, QString uid, bool waitForSync, Completer<QVariant> result) -> QCoro::Task<> {
        std::optional<CardElement> card;
        try {
            auto read = locator().get<CardPropertiesService>()->getCardByUid(uid);
            card = co_await std::move(read);
        } catch (const std::exception &) {
            card.reset();
        }
        // The widget may be gone after the read. The result is still completed, or a caller
        // awaiting it would wait forever.
        if (!ctx) {
            result.complete(QVariant());
            co_return;
        }
        CardWindowArgs args;
        if (card) args.card = *card;
        else {
            // A placeholder that waits for the sync that brings it.
            args.card = CardRows::placeholder(uid, Clock::instance().now());
            // Set just for a placeholder: a card that was found opens without its board being
            // opened behind it, whatever the argument says.
            args.openBoardWhenSynced = waitForSync;
        }
        Completer<QVariant> closed = showCardDetails(ctx, args);
        const QVariant v = co_await closed;
        result.complete(v);
    };
    auto job = run(context, uid, waitForSync, result);
    async::detach(std::move(job), QStringLiteral("Open a card"));
    return result;
}

} // namespace vel::card_details
