/*
 * Builds one kanban board page: a header bar, a stacked body that shows one page at a time, and a
 * floating zoom button. User actions become events for the bloc; its states come back to render(),
 * which sets the header's controls, picks the body page and is also called directly when something
 * outside the bloc changes. Loaded states pass through onLoaded() too, which starts an
 * asynchronous read of the board's row, access role, colour and cover, and that read ends in
 * another render(). Coroutines that use the screen after a wait hold a weak copy of _alive and
 * test it first. The widgets in the unnamed namespace only draw: loading outlines and the zoom
 * disc.
 */
#include "screens/kanban/kanban_screen.h"
#include "screens/widgets/overlays/web_link_copy.h"

#include "core/config/app_config.h"
#include "core/helpers/internal_link_helper.h"
#include "core/helpers/safe_path.h"
#include "core/locator/service_locator.h"
#include "core/utils/clock/clock.h"
#include "core/utils/images/scaled_picture.h"
#include "core/utils/logger/logger.h"
#include "data/services/boards_service/boards_service.h"
#include "data/services/settings_service/settings_service.h"
#include "desktop_ui/card_details/card_details_window.h"
#include "data/sync/presence/inspector_socket_service.h"
#include "domain/bloc/boards/add_board/add_board_bloc.h"
#include "domain/bloc/kanban/board_picker_cubits.h"
#include "domain/bloc/kanban/kanban_bloc.h"
#include "domain/bloc/kanban/task_to_card_cubit.h"
#include "screens/boards/board_form_sheet.h"
#include "screens/boards/board_widgets.h"
#include "screens/boards/boards_page.h"
#include "screens/boards/boards_services.h"
#include "screens/home/app_scope.h"
#include "screens/kanban/columns/kanban_columns_view.h"
#include "screens/kanban/kanban_archive_view.h"
#include "screens/kanban/kanban_logic.h"
#include "screens/kanban/kanban_sheets.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/motion.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/custom_snack_bar.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QScreen>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace vel::kanban_ui {

using boards_ui::cssColor;
using boards_ui::iconButton;

namespace {

// Shimmering outlines: boxes of the base colour with a band of the shine colour sweeping across
// the whole placeholder every 900 ms (standing in the middle when motion is reduced).
class OutlinePlaceholder : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Fills the box twice, first with the base colour, then with a gradient laid out in the
    // widget's coordinates, so one band crosses all boxes together. At width 400 the band is 160
    // wide and its left edge runs from -160 to 400, fully outside at both ends; phase 0.5 puts it
    // at 120, centred on 200. Empty boxes are skipped, so callers may pass sizes that shrink below
    // zero.
    void outline(QPainter &p, const QRectF &r, double radius) const {
        if (r.width() <= 0 || r.height() <= 0) return;
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        p.fillPath(path, kit::role(AppColorRole::boardShimmerBase, kit::withOpacity(kit::textColor(), 0.08)));
        const QColor shine = kit::role(AppColorRole::boardShimmerHighlight, kit::withOpacity(kit::textColor(), 0.14));
        const double band = std::max(80.0, width() * 0.4);
        const double x = -band + _phase * (width() + band);
        QLinearGradient g(QPointF(x, 0), QPointF(x + band, 0));
        QColor clear = shine;
        clear.setAlpha(0);
        g.setColorAt(0, clear);
        g.setColorAt(0.5, shine);
        g.setColorAt(1, clear);
        p.fillPath(path, g);
    }
    // The animation lives only while the widget is visible. With reduced motion none is created
    // and _phase keeps its 0.5, which draws the band standing still in the middle.
    void showEvent(QShowEvent *) override {
        if (_sweep || kit::reducedMotion()) return;
        _sweep = new QVariantAnimation(this);
        _sweep->setStartValue(0.0);
        _sweep->setEndValue(1.0);
        _sweep->setDuration(900);
        // Loops without end; hideEvent is what stops it.
        _sweep->setLoopCount(-1);
        connect(_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _phase = v.toDouble();
            update();
        });
        _sweep->start();
    }
    // The pointer is cleared at once, although the deletion itself waits for the event loop, so a
    // following show starts a fresh sweep instead of finding the old one.
    void hideEvent(QHideEvent *) override {
        if (_sweep) _sweep->deleteLater();
        _sweep = nullptr;
        _phase = 0.5;
    }

private:
    QPointer<QVariantAnimation> _sweep;
    double _phase = 0.5;
};

// How many card outlines a column outline holds, by the height they share.
int kanbanCardOutlineCount(double height) { return height >= 300 ? 3 : height >= 160 ? 2 : 1; }

// The loading outline of the board: three columns laid out as the board lays out its own.
class KanbanShimmer : public OutlinePlaceholder {
public:
    KanbanShimmer(double zoom, QWidget *parent) : OutlinePlaceholder(parent), _zoom(zoom) {
        setObjectName(QStringLiteral("KanbanShimmer"));
    }
    // Only the factor is stored; the geometry is worked out again at the next paint.
    void setZoom(double z) {
        _zoom = z;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The real board's layout rules are applied to this widget's own size, taller than wide
        // counting as portrait, so the outline does not jump when the columns replace it.
        const KanbanBoardLayout layout{double(width()), height() > width(), _zoom};
        const double s = _zoom;
        double x = layout.listPadding().left();
        const double top = layout.listPadding().top();
        const double h = height() - top - layout.listPadding().bottom();
        // x walks along the strip: left padding, column, right padding. Columns that end up past
        // the right edge are clipped by the widget.
        for (int i = 0; i < 3; ++i) {
            x += layout.itemPadding().left();
            const QRectF c(x, top + layout.itemPadding().top(), layout.columnWidth(),
                           h - layout.itemPadding().top() - layout.itemPadding().bottom());
            paintColumn(p, c, s);
            x += layout.columnWidth() + layout.itemPadding().right();
        }
    }

private:
    // Draws from the top down with y as the cursor, every distance multiplied by the zoom s. The
    // add-card entry is fixed to the bottom first, and the cards share whatever height is left
    // between it and the count row.
    void paintColumn(QPainter &p, const QRectF &c, double s) const {
        QPainterPath box;
        box.addRoundedRect(c, 8 * s, 8 * s);
        p.fillPath(box, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        const QRectF r = c.adjusted(8 * s, 8 * s, -8 * s, -8 * s);
        // The title row: the name, and the menu button at its end.
        double y = r.top();
        outline(p, QRectF(r.left(), y + 7 * s, std::min(120 * s, r.width() - 24 * s), 18 * s), 4 * s);
        outline(p, QRectF(r.right() - 24 * s, y + 4 * s, 24 * s, 24 * s), 4 * s);
        y += 32 * s + 6 * s;
        // The count row.
        outline(p, QRectF(r.left(), y, 24 * s, 16 * s), 4 * s);
        outline(p, QRectF(r.left() + 32 * s, y + 1 * s, 70 * s, 14 * s), 0);
        y += 16 * s + 8 * s;
        // The add-card entry at the bottom, the cards between.
        const QRectF add(r.left(), r.bottom() - 40 * s, r.width(), 40 * s);
        const double cardsH = add.top() - 4 * s - y;
        // The count goes by the height in real pixels, already zoomed, so a board at half zoom may
        // hold fewer outlines than the same board at full zoom.
        const int n = kanbanCardOutlineCount(cardsH);
        // The first card takes 4 units and each further one 3, after the gaps of 8 * s are taken
        // off. With 316 pixels, zoom 1 and three cards: (316 - 16) / 10 = 30, so the cards are
        // 120, 90 and 90 high and fill the space exactly. A column too short for this gives a unit
        // of zero or less, and the loop then draws no card.
        const double unit = (cardsH - (n - 1) * 8 * s) / (4 + 3 * (n - 1));
        for (int k = 0; k < n && unit > 0; ++k) {
            const double ch = unit * (k == 0 ? 4 : 3);
            paintCard(p, QRectF(r.left(), y, r.width(), ch), s);
            y += ch + 8 * s;
        }
        outline(p, add, 8 * s);
    }
    void paintCard(QPainter &p, const QRectF &card, double s) const {
        QPainterPath box;
        box.addRoundedRect(card, 8 * s, 8 * s);
        p.fillPath(box, kit::role(AppColorRole::elevatedSurfaceBackground, kit::pageColor()));
        const QRectF r = card.adjusted(12 * s, 12 * s, -12 * s, -12 * s);
        // These limits are in unscaled pixels and drop parts that would overlap in a low card: a
        // card 120 high gets all its parts, one of 90 loses the second line, and one below 64
        // keeps just the title.
        const double H = card.height();
        outline(p, QRectF(r.left(), r.top(), r.width() * 0.72, 16 * s), 0);
        if (H >= 96) outline(p, QRectF(r.left(), r.top() + 24 * s, r.width() * 0.48, 12 * s), 0);
        if (H >= 64) {
            const double rowTop = r.bottom() - 24 * s;
            outline(p, QRectF(r.left(), rowTop, 24 * s, 24 * s), 12 * s);
            outline(p, QRectF(r.left() + 32 * s, rowTop + 6 * s, 90 * s, 12 * s), 0);
        }
    }

    double _zoom;
};

// The archive's outline while it loads, over the board: a section of three archived cards, a
// section header, a section of two. The archive does not zoom, so neither does its outline.
class ArchiveShimmer : public OutlinePlaceholder {
public:
    explicit ArchiveShimmer(QWidget *parent) : OutlinePlaceholder(parent) {
        setObjectName(QStringLiteral("KanbanArchiveShimmer"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The fill is needed because this widget lies on top of the body; without it the board
        // would show between the outlines.
        p.fillRect(rect(), kit::pageColor());
        const double left = 16, right = width() - 16;
        double y = 12;
        // section() and header() both return the y at which they end, so the pieces can be
        // chained. A section already begins with a header of its own.
        y = section(p, y, left, right, 3) + 12;
        y = header(p, y, left, right) + 12;
        section(p, y, left, right, 2);
    }

private:
    // The sum of the steps cy takes for one card in section(): 22 + 10 for the title, 18 + 12 for
    // the details, 32 for the person, 94 in all. Change both together, or the box no longer fits
    // its cards.
    static constexpr double kCardHeight = 22 + 10 + 18 + 12 + 32;

    // Takes 54 pixels of height: 16 above, 22 for the text, 16 below. The text box leaves 26
    // pixels at the right for the 18 pixel mark and a gap.
    double header(QPainter &p, double y, double left, double right) const {
        outline(p, QRectF(left, y + 16, std::min(180.0, right - left - 26), 22), 0);
        outline(p, QRectF(right - 18, y + 18, 18, 18), 0);
        return y + 16 + 22 + 16;
    }
    double section(QPainter &p, double y, double left, double right, int cards) const {
        y = header(p, y, left, right);
        // 24 is the inner margin of 12 above and below, and 16 the gap between two cards. Three
        // cards make 24 + 282 + 32 = 338.
        const double boxH = 24 + cards * kCardHeight + (cards - 1) * 16;
        QPainterPath box;
        box.addRoundedRect(QRectF(left, y, right - left, boxH), 8, 8);
        p.fillPath(box, kit::role(AppColorRole::surfaceBackground, kit::surfaceColor()));
        const double l = left + 12, r = right - 12;
        double cy = y + 12;
        for (int i = 0; i < cards; ++i) {
            if (i > 0) {
                // The one pixel divider starts at 7.5 so that its middle falls on 8, the middle of
                // the 16 pixel gap.
                p.fillRect(QRectF(l, cy + 7.5, r - l, 1),
                           kit::role(AppColorRole::strongSurfaceBorder, kit::withOpacity(kit::textColor(), 0.12)));
                cy += 16;
            }
            outline(p, QRectF(l, cy, 22, 22), 4);
            outline(p, QRectF(l + 30, cy + 2, r - l - 30, 18), 0);
            cy += 22 + 10;
            outline(p, QRectF(l, cy, 18, 18), 0);
            outline(p, QRectF(l + 26, cy + 2, 70, 14), 0);
            outline(p, QRectF(l + 104, cy + 2, 90, 14), 0);
            cy += 18 + 12;
            outline(p, QRectF(l, cy, 32, 32), 16);
            outline(p, QRectF(l + 40, cy + 9, 100, 14), 0);
            cy += 32;
        }
        return y + boxH;
    }
};

// The round zoom control in the board's lower right corner: it draws its own disc in the
// surface colour of the look in force (a filled widget background would take the light window
// colour from the style sheet in the dark look too).
class ZoomButton : public QAbstractButton {
public:
    explicit ZoomButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("KanbanZoom"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }
    // render() sets the icon on every pass, so an unchanged one returns early and costs no
    // repaint.
    void setIcon(const QString &icon) {
        if (icon == _icon) return;
        _icon = icon;
        update();
    }
    const QString &icon() const { return _icon; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // One pixel is left free on each side so that the border and its smoothed edge are not cut
        // off by the widget's bounds.
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        QColor fill = kit::role(AppColorRole::surfaceBackground, kit::surfaceColor());
        // Hover moves the disc away from its surface colour in whichever direction shows: lighter
        // in the dark look, darker in the light one.
        if (underMouse()) fill = kit::isDark() ? fill.lighter(125) : fill.darker(106);
        p.setPen(QPen(kit::role(AppColorRole::surfaceBorder, kit::withOpacity(kit::textColor(), 0.12)), 1));
        p.setBrush(fill);
        p.drawEllipse(disc);
        p.drawPixmap(QRect(8, 8, 24, 24), kit::iconPixmap(_icon, QSize(24, 24), kit::textColor(), devicePixelRatioF()));
    }
    // The hover state is read only while painting, so entering and leaving must each ask for a
    // repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    QString _icon = QStringLiteral("assets/icons/zoom_out.svg");
};

// The leading "#" is optional: "ff8800" and "#ff8800" give the same colour. Blank text gives no
// colour, and so does a name such as "red", which becomes "#red" and does not parse.
std::optional<QColor> parseBoardColor(const QString &text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    const QString t = text.trimmed();
    const QColor c = QColor::fromString(t.startsWith(QLatin1Char('#')) ? t : QLatin1Char('#') + t);
    if (!c.isValid()) return std::nullopt;
    return c;
}

} // namespace

// A reader gets two entries, the other roles three. openMenu() picks the action by comparing the
// key and treats any key it does not compare as the properties entry, so a new entry here needs a
// branch there.
std::vector<KanbanMenuEntry> kanbanMenuEntries(BoardUserRole role) {
    std::vector<KanbanMenuEntry> out{{QStringLiteral("tp_copy_link"), QStringLiteral("assets/icons/link.svg")}};
    if (role != BoardUserRole::reader)
        out.push_back({QStringLiteral("kb_board_statistics"), QStringLiteral("assets/icons/chart.svg")});
    out.push_back({QStringLiteral("kb_board_properties"), QStringLiteral("assets/icons/setting_admin.svg")});
    return out;
}

bool editsBoardProperties(const QString &login, const QString &creatorEmail, const QList<Persons> &members) {
    // Tested first because an empty login would equal an empty creator e-mail and so count as the
    // creator.
    if (login.isEmpty()) return false;
    if (creatorEmail == login) return true;
    // The e-mails are compared exactly, including upper and lower case, and being a member is not
    // enough: the role must be admin.
    return std::any_of(members.begin(), members.end(),
                       [&](const Persons &p) { return p.role == BoardRole::admin && p.email == login; });
}

QWidget *KanbanScreen::create(const QString &boardUid, const QString &boardName, int tabIndex, QWidget *parent) {
    auto bloc = boards_ui::makeKanbanBloc();
    auto presence = boards_ui::makePresenceCubit(boardUid);
    // The socket service is optional. Without it the pointer is null, and the places that use
    // _socket test for that.
    InspectorSocketService *socket =
            locator().isRegistered<InspectorSocketService>() ? locator().get<InspectorSocketService>().get() : nullptr;
    return new KanbanScreen(bloc, presence, socket, boardUid, boardName, tabIndex, parent);
}

// The order matters: widgets first, then the signal connections, then the state listeners, since
// render() touches nearly every widget made here and expects them all to exist.
KanbanScreen::KanbanScreen(std::shared_ptr<KanbanBloc> bloc, std::shared_ptr<KanbanPresenceCubit> presence,
                           InspectorSocketService *socket, QString boardUid, QString boardName, int tabIndex,
                           QWidget *parent)
    : QWidget(parent), _bloc(std::move(bloc)), _presence(std::move(presence)), _socket(socket),
      _boardUid(std::move(boardUid)), _boardName(std::move(boardName)), _tabIndex(tabIndex) {
    setObjectName(QStringLiteral("KanbanScreen"));
    // Set before the first access check has run, so the person filters have a login to compare
    // with from the start.
    _access.login = boards_ui::signedInLogin();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("KanbanHeader"));
    // render() colours the header through the palette's window colour, which a plain widget paints
    // only with this switched on.
    _header->setAutoFillBackground(true);
    _header->setFixedHeight(64);
    auto *bar = new QHBoxLayout(_header);
    bar->setContentsMargins(16, 8, 16, 8);
    bar->setSpacing(8);
    _back = iconButton(QStringLiteral("assets/icons/back_arrow.svg"), QStringLiteral("KanbanBack"), 24, {}, _header);
    bar->addWidget(_back);
    _title = boards_ui::themedLabel(
            _boardName, 18, 600, [] { return kit::textColor(); }, _header, QStringLiteral("KanbanTitle"));
    _title->setMinimumWidth(40);
    bar->addWidget(_title, 1);
    _search = new QLineEdit(_header);
    _search->setObjectName(QStringLiteral("KanbanSearch"));
    _search->setPlaceholderText(kit::loc(QStringLiteral("srch_title")));
    _search->setFixedHeight(36);
    _search->setFont(kit::kitFont(14));
    QLineEdit *search = _search;
    boards_ui::followLook(_search, [search] {
        // The arguments follow the numbers, not their places in the text: %1 is the border, %2 the
        // border with focus, %3 the text colour.
        search->setStyleSheet(
                QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 8px; padding: 0 8px; "
                               "background: transparent; color: %3; } QLineEdit:focus { border-color: %2; }")
                        .arg(cssColor(kit::role(AppColorRole::surfaceBorder, kit::hintColor())),
                             cssColor(kit::role(AppColorRole::kanbanScreenBorder, kit::primaryColor())),
                             cssColor(kit::textColor())));
    });
    bar->addWidget(_search, 1);
    _online = new KanbanOnlineUsers(_header);
    bar->addWidget(_online);
    _filter = iconButton(QStringLiteral("assets/icons/filter.svg"), QStringLiteral("KanbanFilter"), 24, {}, _header);
    bar->addWidget(_filter);
    _archive = iconButton(QStringLiteral("assets/icons/archive.svg"), QStringLiteral("KanbanArchive"), 24, {}, _header);
    bar->addWidget(_archive);
    _menu = iconButton(QStringLiteral("assets/icons/more.svg"), QStringLiteral("KanbanMenu"), 24, {}, _header);
    bar->addWidget(_menu);
    _closeSearch =
            iconButton(QStringLiteral("assets/icons/close.svg"), QStringLiteral("KanbanCloseSearch"), 24, {}, _header);
    bar->addWidget(_closeSearch);
    // The icon buttons say what they do to a screen reader.
    _back->setAccessibleName(kit::loc(QStringLiteral("pk_back")));
    _filter->setAccessibleName(kit::loc(QStringLiteral("tp_filter")));
    _archive->setAccessibleName(kit::loc(QStringLiteral("kc_archive")));
    _menu->setAccessibleName(kit::loc(QStringLiteral("tp_more")));
    _closeSearch->setAccessibleName(kit::loc(QStringLiteral("kit_close")));
    column->addWidget(_header);

    _body = new QStackedWidget(this);
    _body->setObjectName(QStringLiteral("KanbanBody"));
    _loading = new KanbanShimmer(_zoom, _body);
    _error = new QWidget(_body);
    auto *errorColumn = new QVBoxLayout(_error);
    auto *retry = new QPushButton(kit::loc(QStringLiteral("keyring_locked_retry")), _error);
    retry->setObjectName(QStringLiteral("KanbanRetry"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setMinimumSize(160, 44);
    retry->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 8px; "
                                        "font-weight: 600; }")
                                 .arg(cssColor(kit::primaryColor())));
    _retry = retry;
    errorColumn->addStretch(1);
    errorColumn->addWidget(retry, 0, Qt::AlignCenter);
    errorColumn->addStretch(1);
    _columns = new KanbanColumnsView(*_bloc, _body);
    _columns->setCoverFolder(boards_ui::databasesFolder());
    // The view calls back for the visible cards, so filter and search text are read at the time of
    // filtering and no copy of them has to be kept in step.
    _columns->setCardFilter([this](const QList<CardElement> &cards) { return visibleCards(cards); });
    _columns->setCardOpener(
            [this](const CardElement &c) { card_details::openCardFromBoard(this, c, _columns->columns(), _boardUid); });
    _archiveList = new KanbanArchiveList(_body);
    _archiveLoading = new QWidget(_body);
    _archiveLoading->setObjectName(QStringLiteral("KanbanArchiveLoading"));
    for (QWidget *w :
         {_loading, _error, static_cast<QWidget *>(_columns), static_cast<QWidget *>(_archiveList), _archiveLoading})
        _body->addWidget(w);
    column->addWidget(_body, 1);
    // A child of the screen, not a page of the body, so it can cover whichever page is current. No
    // layout manages it; resizeEvent() gives it the body's geometry.
    _archiveShimmer = new ArchiveShimmer(this);
    _archiveShimmer->hide();
    _zoomButton = new ZoomButton(this);

    connect(_back, &QAbstractButton::clicked, this, [this] {
        // Back has two steps: from the archive, even while that is still loading, it returns to
        // the board, and only from the board does it leave the screen. Without a navigator nothing
        // happens.
        if (archiveMode()) _bloc->add(ArchiveEvent{_boardUid, ArchiveMutation::hide});
        else if (kit::Navigator *nav = kit::Navigator::of(this)) nav->maybePop();
    });
    connect(_retry, &QAbstractButton::clicked, this, [this] {
        _bloc->add(LoadKanbanDataEvent{true, _boardUid, _boardName});
    });
    // An update without records, the same event that the filter sheet sends for its reset.
    connect(_closeSearch, &QAbstractButton::clicked, this, [this] { _bloc->add(UpdateFilterEvent{}); });
    connect(_search, &QLineEdit::textChanged, this, [this] {
        // The event carries only the kind of filter. The text stays in the field, where
        // visibleCards() and render() read it.
        _bloc->add(UpdateFilterEvent{{BoardFilterRecord{BoardFilterType::search, std::monostate{}}}});
        // The same filter kinds make no new state: the columns and the archive filter again here.
        _columns->refilter();
        // The archive list receives its filter inside render(), so refiltering the columns alone
        // would leave it showing the old matches.
        if (archiveMode()) render(_bloc->state());
    });
    connect(_filter, &QAbstractButton::clicked, this, [this] {
        auto go = openFilters();
        async::detach(std::move(go), QStringLiteral("Kanban filters"));
    });
    connect(_archive, &QAbstractButton::clicked, this, [this] {
        _bloc->add(ArchiveEvent{_boardUid, ArchiveMutation::show});
    });
    connect(_menu, &QAbstractButton::clicked, this, [this] {
        // The menu is anchored at the button's lower right corner in global coordinates. A button
        // that has no size yet gives no usable point, and then no anchor is passed.
        const QPointF at = _menu->size().isEmpty()
                ? QPointF()
                : QPointF(_menu->mapToGlobal(QPoint(_menu->width(), _menu->height())));
        auto go = openMenu(_menu->size().isEmpty() ? std::nullopt : std::optional<QPointF>(at));
        async::detach(std::move(go), QStringLiteral("Kanban menu"));
    });
    connect(_zoomButton, &QAbstractButton::clicked, this, &KanbanScreen::toggleZoom);
    // The avatars are visible only when there are users, and render() makes that decision.
    connect(_online, &KanbanOnlineUsers::usersChanged, this, [this] { render(_bloc->state()); });
    // The header's fill is chosen by the state: drawn again in the new look.
    kit::onLookChange(this, [this] { render(_bloc->state()); });
    _archiveList->onCardTap = [this](const CardElement &c) {
        card_details::openCardFromBoard(this, c, _columns->columns(), _boardUid);
    };
    _online->onUserTap = [this](const KanbanPresenceUser &) {
        kit::CustomSnackBar::showSnackBar(this, kit::loc(QStringLiteral("srch_cards_later")));
    };

    if (_socket) _socket->showBoard(_boardUid);
    if (_presence) {
        kit::rebuildOnState<KanbanPresenceState>(*_presence, this,
                                                 [this](const KanbanPresenceState &s) {
                                                     _columns->setPresence(s.users);
                                                     _online->setUsers(s.users);
                                                 });
        auto start = _presence->initialize();
        async::detach(std::move(start), QStringLiteral("Kanban presence"));
    }
    // Read before the load is requested, so the columns have the stored zoom before cards arrive;
    // render() passes it on to the loading outline, which was built with the earlier value.
    _zoom = storedZoom();
    _columns->setZoom(_zoom);
    _bloc->add(LoadKanbanDataEvent{true, _boardUid, _boardName});
    kit::rebuildOnState<KanbanState>(*_bloc, this, [this](const KanbanState &s) { render(s); });
    // Loaded states get this second listener because onLoaded() has effects beyond drawing: a new
    // appearance read, the message about failed writes and the stored zoom.
    kit::reactToState<KanbanState>(*_bloc, this, [this](const KanbanState &s) {
        if (const auto *l = std::get_if<LoadedKanbanState>(&s)) onLoaded(*l);
    });
    // A task copied onto this board from its window shows here at once.
    if (locator().isRegistered<TaskToCardCubit>())
        kit::reactToState<TaskToCardState>(*locator().get<TaskToCardCubit>(), this, [this](const TaskToCardState &s) {
            // Only a finished copy onto this very board reloads it; the uids are compared without
            // regard to case.
            const auto *copied = std::get_if<ConvertedToCardState>(&s);
            if (copied && copied->card.boardUid.compare(_boardUid, Qt::CaseInsensitive) == 0)
                _bloc->add(LoadKanbanDataEvent{false, _boardUid, _boardName});
        });
    // Started here as well as in onLoaded(), so role, colour and cover do not have to wait for the
    // first loaded state.
    auto refresh = refreshAppearance();
    async::detach(std::move(refresh), QStringLiteral("Kanban appearance"));
}

// Once the members are gone the weak copies of _alive have expired, and a coroutine that resumes
// later returns before it touches the screen.
KanbanScreen::~KanbanScreen() {
    *_alive = false;
    if (_socket) _socket->clearLocation();
    if (_presence) boards_ui::closeWith(this, _presence);
    boards_ui::closeWith(this, _bloc);
}

// Gives just 0.5 or 1.0. The stored value 1 means zoomed out; another number, another type or a
// missing settings service all mean full size. Both results are exact as doubles, which is why the
// zoom can be compared with == elsewhere.
double KanbanScreen::storedZoom() const {
    if (!locator().isRegistered<SettingsService>()) return 1.0;
    const SettingValue v = locator().get<SettingsService>()->getParameter(SettingsArgument::kanbanZoomOut);
    const qint64 *i = std::get_if<qint64>(&v);
    return i && *i == 1 ? 0.5 : 1.0;
}

QString KanbanScreen::title() const { return _title->text(); }

// Loading counts as archive mode, so the back button and the background change as soon as the
// archive is asked for. This asks the bloc, while render() must judge the state it was given.
bool KanbanScreen::archiveMode() const {
    const auto *l = _bloc->loaded();
    return l && (l->isArchiveShow || l->isArchiveLoading);
}

// Search mode depends on the search being the first kind in the list: search followed by colour
// shows the search field, colour followed by search does not.
bool KanbanScreen::searchMode() const {
    const auto *l = _bloc->loaded();
    return l && !l->filters.isEmpty() && l->filters.first() == BoardFilterType::search;
}

bool KanbanScreen::filtersActive() const {
    const auto *l = _bloc->loaded();
    return l && !l->filters.isEmpty();
}

// Names the page now in front. The columns are the fallback answer, so a page added to the body
// needs its own test here.
QString KanbanScreen::bodyState() const {
    QWidget *w = _body->currentWidget();
    if (w == _loading) return QStringLiteral("loading");
    if (w == _error) return QStringLiteral("error");
    if (w == _archiveList) return QStringLiteral("archive");
    if (w == _archiveLoading) return QStringLiteral("archive_loading");
    return QStringLiteral("board");
}

void KanbanScreen::onLoaded(const LoadedKanbanState &s) {
    // Runs on every loaded state, so several reads can overlap; refreshAppearance() lets only the
    // newest one take effect.
    auto refresh = refreshAppearance();
    async::detach(std::move(refresh), QStringLiteral("Kanban appearance"));
    if (!s.boardName.isEmpty()) _boardName = s.boardName;
    // The counter is compared with the last one reported, so each rise gives one message: going
    // from 0 to 2 shows it once, and later states that still say 2 stay quiet.
    if (s.failedWrites > _failedWritesShown) {
        _failedWritesShown = s.failedWrites;
        kit::CustomSnackBar::showSnackBar(this, kit::loc(QStringLiteral("kc_change_not_saved")));
    }
    // The stored setting wins over the zoom on screen, so a change made elsewhere reaches this
    // board with its next loaded state.
    const double z = storedZoom();
    if (z != _zoom) {
        _zoom = z;
        _columns->setZoom(_zoom);
    }
    render(s);
}

// A complete redraw that may be called at any time and as often as needed. Besides the state it
// uses _board, _access and _zoom, which are filled separately. When the state is not a loaded one,
// l is null and the header is reduced to the title and, outside the pane, the back button.
void KanbanScreen::render(const KanbanState &state) {
    // The flags come from the state drawn (the holder may still hold the one before).
    const auto *l = std::get_if<LoadedKanbanState>(&state);
    const bool archive = l && (l->isArchiveShow || l->isArchiveLoading);
    const bool search = l && !l->filters.isEmpty() && l->filters.first() == BoardFilterType::search;
    const bool filtered = l && !l->filters.isEmpty();
    const bool desktopBack = !property("embedded").toBool(); // none inside the boards pane
    // In the archive the back control leaves the archive, also on a board inside the pane.
    _back->setVisible(!search && (desktopBack || archive));
    _title->setVisible(!search);
    _search->setVisible(l && search);
    _closeSearch->setVisible(l && search);
    _online->setVisible(l && !search && !archive && !_online->users().isEmpty());
    // Stays hidden until refreshAppearance() has read the board's row, and disappears again if a
    // later read finds none.
    _filter->setVisible(l && !search && _board.has_value());
    // Readers do not get the archive button. The role may still change when the access check
    // finishes, which is why that ends in render().
    _archive->setVisible(l && !search && !archive && _access.role != BoardUserRole::reader);
    _menu->setVisible(l && !search);
    const QString name = l && !l->boardName.isEmpty() ? l->boardName : _boardName;
    _title->setText(archive ? kit::loc(QStringLiteral("kb_archive")) + QLatin1Char(' ') + name : name);
    if (search && !_search->hasFocus()) _search->setFocus();
    if (l && !search && !_search->text().isEmpty()) {
        // The search ended with the other filters: the next one starts empty.
        const QSignalBlocker quiet(_search);
        // With signals on, clearing would fire textChanged, whose handler adds the search filter
        // again and would reopen the search that has just ended.
        _search->clear();
    }
    // The filter icon turns orange while any filter is on.
    QPalette pal = _header->palette();
    pal.setColor(QPalette::Window,
                 kit::role(archive ? AppColorRole::boardAppBarBackground : AppColorRole::boardOverviewBackground,
                           kit::pageColor()));
    _header->setPalette(pal);
    boards_ui::setButtonTint(
            _filter,
            filtered ? std::optional<QColor>(kit::role(AppColorRole::detailOrange500, kit::primaryColor()))
                     : std::nullopt);
    if (std::holds_alternative<LoadingKanbanState>(state) || std::holds_alternative<InitialKanbanState>(state)) {
        static_cast<KanbanShimmer *>(_loading)->setZoom(_zoom);
        _body->setCurrentWidget(_loading);
    } else if (std::holds_alternative<ErrorKanbanState>(state)) {
        _body->setCurrentWidget(_error);
    } else if (l) {
        // Tested before the loading flag, so if both are set the list wins and stays visible.
        if (l->isArchiveShow) {
            // Collects the filter afresh on each pass: the kinds and choices from the state, the
            // text from the field.
            ArchiveFilter f{_access.login,
                            l->filters,
                            _search->text(),
                            l->selectedFilterColor,
                            l->selectedFilterCreator,
                            l->selectedFilterResponsible};
            _archiveList->show(l->archiveColumn, f, Clock::instance().now().date());
            _body->setCurrentWidget(_archiveList);
        } else if (l->isArchiveLoading) {
            _body->setCurrentWidget(_archiveLoading);
        } else {
            _body->setCurrentWidget(_columns);
        }
        _archiveShimmer->setVisible(l->showArchiveShimmer);
        // Raised above the current page here; placeZoomButton() further down then lifts the zoom
        // button above it again.
        if (l->showArchiveShimmer) _archiveShimmer->raise();
    }
    // Hidden only once the archive is shown; while the archive is still loading the button stays.
    _zoomButton->setVisible(!(l && l->isArchiveShow));
    static_cast<ZoomButton *>(_zoomButton)
            ->setIcon(_zoom == 0.5 ? QStringLiteral("assets/icons/zoom_in.svg")
                                   : QStringLiteral("assets/icons/zoom_out.svg"));
    // Not drawn (the icon says it): the zoom the button leads to, for assistive tools.
    _zoomButton->setText(_zoom == 0.5 ? QStringLiteral("100%") : QStringLiteral("50%"));
    placeZoomButton();
    update();
}

// Called by the columns view for a list of cards. Without a loaded state or without filters the
// list comes back unchanged. It uses the bloc's current state, so a refilter right after typing
// works without a new one.
QList<CardElement> KanbanScreen::visibleCards(const QList<CardElement> &cards) const {
    const auto *l = _bloc->loaded();
    if (!l || l->filters.isEmpty()) return cards;
    return filterKanbanCards(cards, _access.login, l->filters, _search->text(), l->selectedFilterColor,
                             l->selectedFilterCreator, l->selectedFilterResponsible);
}

// The view changes at once and the bloc is told afterwards. From 1.0 the zoom goes to 0.5 and the
// event carries true; from 0.5 it returns to 1.0 with false.
void KanbanScreen::toggleZoom() {
    const bool zoomedOut = _zoom == 1.0;
    _zoom = zoomedOut ? 0.5 : 1.0;
    _columns->setZoom(_zoom);
    static_cast<KanbanShimmer *>(_loading)->setZoom(_zoom);
    _bloc->add(ZoomOutEvent{zoomedOut});
    render(_bloc->state());
}

// Reads the board's row from the cache, then derives role, colour and cover from it. A failed read
// is logged and treated like a missing row: the rest still runs, with no board colour and with
// access worked out from no row.
QCoro::Task<> KanbanScreen::refreshAppearance() {
    // Each call takes the next number. If call 1 resumes after call 2 has started, its 1 no longer
    // equals the counter's 2 and its older data is dropped.
    const quint64 id = ++_appearanceRequest;
    std::weak_ptr<bool> alive = _alive;
    std::optional<Board> row;
    try {
        auto read = boards_ui::boards().getBoardFromCache(_boardUid);
        row = co_await std::move(read);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Kanban screen: the board could not be read"), QString::fromUtf8(e.what()));
    }
    // The order of the two tests matters: the counter is a member, so it may be read only after
    // the screen is known to exist.
    if (alive.expired() || id != _appearanceRequest) co_return;
    const QString folder = boards_ui::databasesFolder();
    // The cover is "<board uid>.png" in the database folder, for a plain board uid only.
    QString cover, stamp;
    if (safe_path::isUidShaped(_boardUid))
        if (const auto path = safe_path::join(folder, _boardUid + QStringLiteral(".png"))) {
            const QFileInfo info(*path);
            // An empty file counts as no cover.
            if (info.isFile() && info.size() > 0) {
                cover = *path;
                // A new picture under the same name (the cover was replaced) is read again.
                stamp = QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') +
                        QString::number(info.size());
            }
        }
    _board = row;
    _access = resolveBoardAccess(row, boards_ui::signedInLogin());
    if (_columns->role() != _access.role) _columns->setRole(_access.role);
    _columns->setCoverFolder(folder);
    _boardColor = row ? parseBoardColor(row->color) : std::nullopt;
    // Decoding is costly and this runs on every loaded state, so the picture is read again only
    // when its path, time or size differs.
    if (cover != _coverPath || stamp != _coverStamp) {
        _coverPath = cover;
        _coverStamp = stamp;
        // Decoded no larger than the screen it fills.
        const QScreen *shown = screen();
        // The size is in physical pixels: a screen of 1920 x 1080 at a ratio of 1.5 allows 2880 x
        // 1620. When no screen is known a fixed size is used.
        const QSize box = shown ? (QSizeF(shown->size()) * shown->devicePixelRatio()).toSize() : QSize(1920, 1080);
        _cover = cover.isEmpty() ? QPixmap() : QPixmap::fromImage(readScaledPicture(cover, box));
        // The emptied path also lets paintEvent() fall back to the plain overview colour, and
        // since it differs from the file's path, the next refresh tries the picture again.
        if (_cover.isNull()) _coverPath.clear(); // a picture that does not decode is not shown
    }
    render(_bloc->state());
}

// Does nothing without a loaded state. The members are read first because the sheet is built from
// a finished input, with the current choices already marked in it.
QCoro::Task<> KanbanScreen::openFilters() {
    std::weak_ptr<bool> alive = _alive;
    const auto *l = _bloc->loaded();
    if (!l) co_return;
    QList<Persons> members;
    try {
        auto read = boards_ui::boards().getBoardMembers(_board ? std::optional<QString>(_board->uid) : std::nullopt);
        members = co_await std::move(read);
    } catch (const std::exception &e) {
        // The sheet opens without the members.
        logger().error(QStringLiteral("Kanban filters: the members could not be read"), QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    // Fetched again because the bloc may have moved to another state during the wait, and the
    // pointer taken before it would then be stale.
    l = _bloc->loaded();
    if (!l) co_return;
    FilterSheetInput in;
    in.colors = _bloc->getUniqueColors();
    in.members = members;
    in.login = _access.login;
    in.selectedColors = l->selectedFilterColor.value_or(QStringList());
    if (l->selectedFilterCreator) in.creator = l->selectedFilterCreator->person;
    if (l->selectedFilterResponsible) in.responsible = l->selectedFilterResponsible->person;
    // The sheet's callbacks share ownership of the bloc and do not capture the screen, so they
    // stay valid on their own.
    std::shared_ptr<KanbanBloc> bloc = _bloc;
    in.apply = [bloc](QList<BoardFilterRecord> records) { bloc->add(UpdateFilterEvent{std::move(records)}); };
    // Sends the same record as typing in the field does; the state that follows makes render()
    // show the search field and focus it.
    in.search = [bloc] {
        bloc->add(UpdateFilterEvent{{BoardFilterRecord{BoardFilterType::search, std::monostate{}}}});
    };
    in.reset = [bloc] { bloc->add(UpdateFilterEvent{}); };
    auto sheet = showFilterSheet(this, std::move(in));
    co_await std::move(sheet);
}

void KanbanScreen::copyLink() {
    kit::copyWebLink(this, WebLinkEntityType::board, _boardUid);
}

// Finishes when the dialog does, which openMenu() relies on to close the menu afterwards. Without
// a board row the dialog is opened with no element.
QCoro::Task<> KanbanScreen::openStatistics() {
    std::optional<BoardElement> element;
    if (_board) {
        BoardElement b;
        b.uid = _board->uid;
        b.name = _board->name;
        b.creatorEmail = _board->creatorEmail;
        b.color = _board->color;
        element = b;
    }
    auto dialog = showKanbanStatistic(this, kit::loc(QStringLiteral("kb_board_statistics")), element);
    co_await std::move(dialog);
}

// The members are needed because admins may edit as well as the creator. They are read each time
// the form is opened, so a changed role counts straight away.
QCoro::Task<> KanbanScreen::openBoardProperties() {
    std::weak_ptr<bool> alive = _alive;
    const QString login = boards_ui::signedInLogin();
    // Without a login there is nobody to check the rights for, and without a row nothing to fill
    // the form with, so no form opens.
    if (login.isEmpty() || !_board) co_return;
    QList<Persons> members;
    try {
        auto read = boards_ui::boards().getBoardMembers(_board->uid);
        members = co_await std::move(read);
    } catch (const std::exception &e) {
        // Without the members only the creator edits; everyone else sees the properties.
        logger().error(QStringLiteral("Board properties: the members could not be read"), QString::fromUtf8(e.what()));
    }
    if (alive.expired()) co_return;
    BoardElement b;
    b.uid = _board->uid;
    b.name = _board->name;
    b.parentUid = _board->parentUid;
    b.creatorEmail = _board->creatorEmail;
    b.color = _board->color;
    b.order = _board->orderNew;
    b.favorite = _board->favorite;
    b.comment = _board->comment;
    b.stock = _board->stock;
    // The row holds a number, the form a flag; only the value 1 means collapsed.
    b.collapsed = _board->collapsed == 1;
    boards_ui::openBoardForm(this, b,
                             editsBoardProperties(login, _board->creatorEmail, members)
                                     ? BoardsOptions::editBoard
                                     : BoardsOptions::boardProperties);
}

// The entries are built for the role known at the moment of opening; a role that changes while the
// menu is open takes effect the next time.
QCoro::Task<> KanbanScreen::openMenu(std::optional<QPointF> anchor) {
    std::weak_ptr<bool> alive = _alive;
    std::vector<boards_ui::BoardMenuAction> entries;
    for (const KanbanMenuEntry &e : kanbanMenuEntries(_access.role)) {
        std::function<void()> run;
        // Each entry closes the menu itself: the link and the properties first, the statistics
        // once their dialog (shown over the menu) has closed.
        if (e.key == QStringLiteral("tp_copy_link"))
            run = [this, alive] {
                // The action runs later, when the entry is chosen, and the screen may be gone by
                // then.
                if (alive.expired()) return;
                boards_ui::closeBoardMenu(this);
                copyLink();
            };
        else if (e.key == QStringLiteral("kb_board_statistics"))
            run = [this, alive] {
                if (alive.expired()) return;
                // The coroutine takes the screen and the flag as parameters, not as captures:
                // parameters are copied into its frame, while captures live in the lambda object,
                // which is destroyed at the end of this statement while the dialog is still open.
                auto go = [](KanbanScreen *self, std::weak_ptr<bool> a) -> QCoro::Task<> {
                    auto dialog = self->openStatistics();
                    co_await std::move(dialog);
                    // Tested again after the dialog, as the screen may have closed during it.
                    if (!a.expired()) boards_ui::closeBoardMenu(self);
                }(this, alive);
                async::detach(std::move(go), QStringLiteral("Board statistics"));
            };
        else
            run = [this, alive] {
                if (alive.expired()) return;
                boards_ui::closeBoardMenu(this);
                auto go = openBoardProperties();
                async::detach(std::move(go), QStringLiteral("Board properties"));
            };
        entries.push_back({e.icon, kit::loc(e.key), run});
    }
    auto menu = boards_ui::showBoardMenu(this, std::move(entries), anchor);
    co_await std::move(menu);
}

// Colour first, cover over it. The archive uses the workspace colour alone. On the board the
// board's own colour comes first, then the overview colour if there is no cover, and the workspace
// colour lies under a cover.
void KanbanScreen::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const bool archive = archiveMode();
    QColor background = kit::role(AppColorRole::boardWorkspaceBackground, kit::pageColor());
    if (!archive) {
        if (_boardColor) background = *_boardColor;
        else if (_coverPath.isEmpty()) background = kit::role(AppColorRole::boardOverviewBackground, kit::pageColor());
    }
    p.fillRect(rect(), background);
    if (!archive && !_cover.isNull()) {
        // Scaled until both sides are covered, then centred, so the excess is cut off equally: a
        // cover of 1600 x 800 on a screen of 800 x 600 becomes 1200 x 600 and is drawn from x =
        // -200.
        const QPixmap scaled = _cover.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        p.drawPixmap(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    }
}

void KanbanScreen::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    // The visible board is announced to colleagues; a hidden one is not.
    if (_socket && !_announced) _socket->showBoard(_boardUid);
    // Pairs the calls: a second show without a hide announces nothing, and a hide clears the
    // location only after a show.
    _announced = true;
}

void KanbanScreen::hideEvent(QHideEvent *e) {
    QWidget::hideEvent(e);
    if (_socket && _announced) _socket->clearLocation();
    _announced = false;
}

void KanbanScreen::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    placeZoomButton();
    // Neither the outline nor the zoom button belongs to a layout, so both have to be placed by
    // hand on every change of size.
    _archiveShimmer->setGeometry(_body->geometry());
}

// Keeps 24 pixels to the right and lower edges: on a screen of 800 x 600 the 40 pixel button sits
// at 736, 536. Raising it each time keeps it above the archive outline.
void KanbanScreen::placeZoomButton() {
    _zoomButton->move(width() - _zoomButton->width() - 24, height() - _zoomButton->height() - 24);
    _zoomButton->raise();
}

} // namespace vel::kanban_ui
