/*
 * Shows a sheet where the user picks a background, either a palette colour or a cover picture, and
 * answers with one ColorCoverModal. The colour grid and the cover grid know nothing of each other:
 * each reports a choice through a callback to the sheet, which holds the colour, the cover file
 * and the stock number, and clears the cover when a colour is picked and the colour when a cover
 * is. Every report ends in changed(), which brings the colour grid's mark and the Save button in
 * line with that state. Save turns the state into an answer that travels through the closing route
 * as a QVariant to the coroutine that opened the sheet. Stock covers are copied from the resources
 * into a private folder, so the answer always names a file on disk.
 */
#include "desktop_ui/pickers/color_cover_sheet.h"
#include "domain/cubit/property_editors/property_editor_cubits.h"

#include "core/helpers/private_temp.h"
#include "core/async/async.h"
#include "core/utils/logger/logger.h"
#include "desktop_ui/pickers/picker_kit.h"
#include "platform/file_dialogs/file_dialogs.h"
#include "screens/widgets/base/base_dialogs.h"
#include "screens/widgets/custom/plain_buttons.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

namespace vel::pickers {

namespace {

constexpr int kCcSwatch = 32;
constexpr int kCcSwatchGap = 12;
constexpr int kCcPerRow = 8;
// Stock covers are numbered from 1 to this count, and 0 means that none is selected. The tile
// rectangles, the name matching and the range checks all rely on it.
constexpr int kCcStockCount = 15;
constexpr int kCcCoverGap = 4;
constexpr int kCcCustomHeight = 100;

QString ccCss(const QColor &c) { return c.name(QColor::HexArgb); }

// A folder of its own for one pick's file, kept after the sheet (the receiver owns the file).
QString ccPrivateFolder() {
    return newPrivateTempFolder(QStringLiteral("cover"));
}

// Each picture is loaded once and kept for the life of the program. A later call with a new number
// may move the entries of the hash, so the returned reference must be used before the next call
// and not stored.
const QPixmap &ccStockPixmap(int n) {
    static QHash<int, QPixmap> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.insert(n, QPixmap(stockCoverResource(n)));
    return it.value();
}

// Fills the rectangle with the picture and cuts off what sticks out. The clip is set between save
// and restore, while the opacity set by the caller stays in force, which the cross-fade of the
// custom tile needs.
void ccDrawCovered(QPainter &p, const QRectF &r, const QPixmap &pm, double radius) {
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.save();
    p.setClipPath(clip);
    // A picture that could not be loaded gives a faint block, so its tile stays visible.
    if (pm.isNull()) {
        p.fillRect(r, kit::withOpacity(kit::textColor(), 0.08));
    } else {
        // Scaling by expanding covers the whole rectangle. A 400x400 picture in a 110x73 tile
        // becomes 110x110 and, once centred, loses 18.5 pixels at the top and at the bottom.
        const QSizeF scaled = QSizeF(pm.size()).scaled(r.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(r.center().x() - scaled.width() / 2, r.center().y() - scaled.height() / 2, scaled.width(),
                            scaled.height());
        p.drawPixmap(target, pm, QRectF(pm.rect()));
    }
    p.restore();
}

// Perceived brightness from 0 to 1, used to choose a tick that stands out. Yellow (255, 255, 0)
// gives 0.886 and gets a black tick; pure blue gives 0.114 and gets a white one.
double ccLuminance(const QColor &c) { return 0.299 * c.redF() + 0.587 * c.greenF() + 0.114 * c.blueF(); }

} // namespace

const QStringList &presetBackgroundColors() {
    // The one palette of colour markers.
    return AddColorCubit::colors();
}

// The number is not checked here; callers keep it between 1 and kCcStockCount.
QString stockCoverResource(int n) { return QStringLiteral(":/assets/images/board_placeholder/%1.jpg").arg(n); }

// Returns the path of a new copy, or an empty string when the number is out of range, no folder
// could be made or the copy failed. Each call makes another folder and file.
QString copyStockCover(int n) {
    if (n < 1 || n > kCcStockCount) return {};
    const QString folder = ccPrivateFolder();
    if (folder.isEmpty()) return {};
    // The file keeps its number as its name because CoverView recognises a stock cover by it: a
    // copy named "7.jpg" marks tile 7 when the sheet is opened again with that path.
    const QString target = folder + QStringLiteral("/%1.jpg").arg(n);
    QFile source(stockCoverResource(n));
    if (!source.copy(target)) {
        logger().warning(QStringLiteral("stock cover copy failed: ") + source.errorString());
        return {};
    }
    // A file copied out of the Qt resources comes out read-only, so the owner's write permission
    // has to be given back.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

// Turns a picture with several frames into a PNG of its first frame. Every other case, failures
// included, returns the picked path itself, so the result may be the user's own file and not a
// private copy.
QString ensureStaticImage(const QString &picked) {
    const QFileInfo info(picked);
    if (!info.exists() || info.size() == 0) return picked;
    try {
        // imageCount() is 0 when the format cannot tell its number of frames; such a file is
        // passed on unchanged, like one with a single frame.
        QImageReader reader(picked);
        // One frame or none known: the file itself.
        if (reader.imageCount() <= 1) return picked;
        const QImage first = reader.read();
        if (first.isNull()) throw std::runtime_error("no first frame");
        const QString folder = ccPrivateFolder();
        if (folder.isEmpty()) throw std::runtime_error("no private folder");
        const QString target = folder + QStringLiteral("/cover_%1.png").arg(QDateTime::currentMSecsSinceEpoch() * 1000);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || !first.save(&out, "PNG") || !out.flush())
            throw std::runtime_error("not written");
        // Closed before the size is read below, so that the check sees the finished file.
        out.close();
        if (QFileInfo::exists(picked) && QFileInfo(target).size() > 0) return target;
        return picked;
    } catch (const std::exception &) {
        logger().warning(QStringLiteral("ensureStaticImage failed, fallback to original"));
        return picked;
    }
}

// ---- colours ---------------------------------------------------------------------------------

ColorView::ColorView(QString current, std::function<void(const QString &)> onPick, QWidget *parent)
    : QWidget(parent), _current(std::move(current)), _onPick(std::move(onPick)),
      _markFade(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("ColorView"));
    setCursor(Qt::PointingHandCursor);
    // The size follows from the number of palette colours when the view is built.
    setFixedSize(sizeHint());
    _markFade->setDuration(50);
    _markFade->setStartValue(0.0);
    _markFade->setEndValue(1.0);
    connect(_markFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _markOpacity = v.toReal();
        update();
    });
}

// Moves the mark without calling _onPick, so the sheet can set the colour from its own state
// without getting a report back.
void ColorView::setCurrent(const QString &color) { choose(color); }

// Picking the marked colour again does not restart the fade. An empty string, or a colour outside
// the palette, leaves no swatch marked.
void ColorView::choose(const QString &color) {
    if (color == _current) return;
    _current = color;
    _markFade->stop();
    _markOpacity = 0;
    _markFade->start();
    update();
}

QSize ColorView::sizeHint() const {
    // Rounds up to whole rows: 10 colours give (10 + 7) / 8 = 2 rows, which makes the grid 340
    // wide and 76 high.
    const int rows = (int(presetBackgroundColors().size()) + kCcPerRow - 1) / kCcPerRow;
    return {kCcPerRow * kCcSwatch + (kCcPerRow - 1) * kCcSwatchGap, rows * kCcSwatch + (rows - 1) * kCcSwatchGap};
}

// Swatches run left to right, then down. Index 9 is column 1 of row 1, so its corner is at (44,
// 44).
QRect ColorView::swatchRect(int i) const {
    return {(i % kCcPerRow) * (kCcSwatch + kCcSwatchGap), (i / kCcPerRow) * (kCcSwatch + kCcSwatchGap), kCcSwatch,
            kCcSwatch};
}

// Returns -1 for a point in a gap between swatches or past the last one.
int ColorView::indexAt(const QPoint &p) const {
    for (int i = 0; i < presetBackgroundColors().size(); ++i)
        if (swatchRect(i).contains(p)) return i;
    return -1;
}

void ColorView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QStringList &all = presetBackgroundColors();
    const QColor border = kit::role(AppColorRole::chipBorder, kit::withOpacity(kit::textColor(), 0.12));
    for (int i = 0; i < all.size(); ++i) {
        // The half-pixel inset puts the one-pixel border on whole pixels and keeps it inside the
        // swatch.
        const QRectF r = QRectF(swatchRect(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        const QColor c(all[i]);
        p.setPen(QPen(border, 1));
        p.setBrush(c);
        p.drawRoundedRect(r, 8, 8);
        // Compared as text, so the current colour must be spelled exactly as in the palette,
        // letter case included.
        if (all[i] == _current) {
            p.setOpacity(_markOpacity);
            kit::paintIcon(p, r, QStringLiteral("assets/icons/check_simple.svg"), QSize(18, 18),
                           ccLuminance(c) >= 0.5 ? QColor(Qt::black) : QColor(Qt::white));
            // Back to full opacity, or the swatches after the marked one would fade along with the
            // tick.
            p.setOpacity(1);
        }
    }
}

// QWidget ignores a press by default, and the release would then go to a parent. Accepting it
// brings the release here, where the choice is made.
void ColorView::mousePressEvent(QMouseEvent *e) { e->accept(); }

void ColorView::mouseReleaseEvent(QMouseEvent *e) {
    const int i = indexAt(e->position().toPoint());
    if (i < 0 || e->button() != Qt::LeftButton) return;
    choose(presetBackgroundColors()[i]);
    // Reported even when the colour was already marked: a sheet opened with both a colour and a
    // cover drops the cover on this click.
    if (_onPick) _onPick(_current);
}

// ---- covers ----------------------------------------------------------------------------------

CoverView::CoverView(QString currentCover, int currentStock, Report report, QWidget *parent)
    : QWidget(parent), _tileAnimation(new QVariantAnimation(this)), _report(std::move(report)) {
    setObjectName(QStringLiteral("CoverView"));
    _tileAnimation->setDuration(500);
    _tileAnimation->setStartValue(0.0);
    _tileAnimation->setEndValue(1.0);
    connect(_tileAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        _tileFade = v.toReal();
        // The fade touches only the custom tile, so the stock grid is not redrawn at every step.
        update(customRect());
    });
    setCursor(Qt::PointingHandCursor);
    if (!currentCover.isEmpty()) {
        const QString name = QFileInfo(currentCover).fileName();
        int byName = 0;
        for (int n = 1; n <= kCcStockCount && !byName; ++n)
            if (name == QStringLiteral("%1.jpg").arg(n)) byName = n;
        if (byName) _stock = byName;
        else if (currentStock >= 1 && currentStock <= kCcStockCount) _stock = currentStock;
        else _custom = currentCover;
    } else if (currentStock >= 1 && currentStock <= kCcStockCount) {
        _stock = currentStock;
    }
    auto smallButton = [this](const char *asset, const char *name) {
        auto *b = new kit::IconButton(QString::fromLatin1(asset), 16, QSize(28, 28), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setCursor(Qt::PointingHandCursor);
        b->setTint(QColor(0x1E, 0x1E, 0x24));
        b->setStyleSheet(QStringLiteral("border-radius: 14px; background: white; border: none;"));
        return b;
    };
    _edit = smallButton("assets/icons/edit_grey.svg", "CoverEditButton");
    _delete = smallButton("assets/icons/trash.svg", "CoverDeleteButton");
    connect(_edit, &QAbstractButton::clicked, this, [this] {
        auto job = pickCustom();
        async::detach(std::move(job), QStringLiteral("Pick a cover"));
    });
    connect(_delete, &QAbstractButton::clicked, this, [this] { removeCustom(); });
    setMinimumWidth(300);
    layoutButtons();
}

// Three columns with a height of two thirds of the width. At width 340 a cell is (340 - 8) / 3 =
// 110 by 73, and n = 5 lies in the middle of the second row at (114, 77). A width of 340 is
// assumed while the widget has none.
QRect CoverView::stockRect(int n) const {
    const int w = width() > 0 ? width() : 340;
    const int cell = (w - 2 * kCcCoverGap) / 3;
    const int h = cell * 2 / 3;
    const int i = n - 1;
    return {(i % 3) * (cell + kCcCoverGap), (i / 3) * (h + kCcCoverGap), cell, h};
}

QRect CoverView::customRect() const {
    const QRect last = stockRect(kCcStockCount);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 before the gap of 8. At
    // width 340 the last stock tile ends at 380 and this tile starts at 389.
    return {0, last.bottom() + 1 + 8, width(), kCcCustomHeight};
}

void CoverView::resizeEvent(QResizeEvent *) { layoutButtons(); }

// Must run after every change of _custom as well as after a resize, since it also shows or hides
// the two buttons, which make sense only over a custom picture.
void CoverView::layoutButtons() {
    const QRect r = customRect();
    // The cells grow with the width, so the height needed changes too; at width 340 it is 489.
    setMinimumHeight(r.bottom() + 1);
    _delete->move(r.right() - 8 - 28, r.top() + 8);
    _edit->move(r.right() - 8 - 28 - 6 - 28, r.top() + 8);
    _edit->setVisible(!_custom.isEmpty());
    _delete->setVisible(!_custom.isEmpty());
}

void CoverView::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor accentColor = kit::role(AppColorRole::detailPrimaryOrange500, QColor(0xF5, 0x7C, 0x00));
    for (int n = 1; n <= kCcStockCount; ++n) {
        const QRectF cell(stockRect(n));
        const bool selected = n == _stock;
        // The selected picture shrinks by 12 on each side, while its badge keeps its place in the
        // corner of the full cell.
        const QRectF r = selected ? cell.adjusted(12, 12, -12, -12) : cell;
        ccDrawCovered(p, r, ccStockPixmap(n), 8);
        const QRectF badge(cell.right() - 6 - 20, cell.top() + 6, 20, 20);
        p.setPen(selected ? Qt::NoPen : QPen(QColor(255, 255, 255, 220), 1.5));
        p.setBrush(selected ? accentColor : QColor(255, 255, 255, 70));
        p.drawEllipse(badge);
        if (selected)
            kit::paintIcon(p, badge, QStringLiteral("assets/icons/check.svg"), QSize(14, 14), QColor(Qt::white));
    }
    const QRectF tile(customRect());
    // During the fade the old content is drawn first and the new one over it: at 0.25 they have
    // opacities of 0.75 and 0.25. The tile comes last, so the changed opacity affects nothing
    // else.
    if (_tileFade < 1) {
        p.setOpacity(1 - _tileFade);
        paintTile(p, tile, _previousCustom);
        p.setOpacity(_tileFade);
    }
    paintTile(p, tile, _custom);
}

void CoverView::paintTile(QPainter &p, const QRectF &tile, const QString &custom) const {
    if (custom.isEmpty()) {
        p.setPen(QPen(kit::role(AppColorRole::chipBorder, kit::withOpacity(kit::textColor(), 0.15)), 1, Qt::DashLine));
        p.setBrush(kit::role(AppColorRole::taskPropertyBlockBackground, kit::withOpacity(kit::textColor(), 0.04)));
        p.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        const QString text = kit::loc(QStringLiteral("cc_custom_cover"));
        p.setFont(kit::kitFont(14, 500));
        const int tw = p.fontMetrics().horizontalAdvance(text);
        // Icon (24), gap (8) and text are centred as one block: with a text 100 wide the icon
        // starts 66 left of the middle.
        const QRectF icon(tile.center().x() - (tw + 32) / 2.0, tile.center().y() - 12, 24, 24);
        kit::paintIcon(p, icon, QStringLiteral("assets/icons/add_cover.svg"), QSize(24, 24),
                       kit::role(AppColorRole::iconGrey500, kit::withOpacity(kit::textColor(), 0.6)));
        p.setPen(kit::textColor());
        p.drawText(QRectF(icon.right() + 8, tile.top(), tw + 4, tile.height()), Qt::AlignVCenter, text);
    } else {
        ccDrawCovered(p, tile, QPixmap(custom), 12);
    }
}

// The tile cross-fades from what it showed to the new picture (or the "Custom cover" prompt).
void CoverView::setCustom(const QString &custom) {
    // The same path again would only fade a picture into itself.
    if (custom == _custom) return;
    _previousCustom = _custom;
    _custom = custom;
    _tileAnimation->stop();
    _tileFade = 0;
    // A hidden view goes straight to the end state. The caller still has to call layoutButtons()
    // and update(), as this method does neither.
    if (isVisible()) _tileAnimation->start();
    else _tileFade = 1;
}

void CoverView::mousePressEvent(QMouseEvent *e) { e->accept(); }

void CoverView::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pt = e->position().toPoint();
    for (int n = 1; n <= kCcStockCount; ++n)
        if (stockRect(n).contains(pt)) return clickStock(n);
    // Once a picture is shown, a click on the tile does nothing; changing or removing it goes
    // through the two buttons.
    if (customRect().contains(pt) && _custom.isEmpty()) {
        auto job = pickCustom();
        async::detach(std::move(job), QStringLiteral("Pick a cover"));
    }
}

// A click on the selected tile deselects it and reports that there is no cover.
void CoverView::clickStock(int n) {
    if (n == _stock) {
        _stock = 0;
        update();
        if (_report) _report(std::nullopt, 0);
        return;
    }
    const QString copy = copyStockCover(n);
    // The copy is made before any state changes, so when it fails the earlier selection stays and
    // nothing is reported.
    if (copy.isEmpty()) return;
    _stock = n;
    setCustom(QString());
    layoutButtons();
    update();
    if (_report) _report(copy, n);
}

// The view can be destroyed while the system dialog is open. After the await, self must be tested
// before any member is touched, in the catch block too.
QCoro::Task<> CoverView::pickCustom() {
    // A second click while a dialog is open is ignored. Every way out after the flag is set clears
    // it again, unless the view is gone.
    if (_picking) co_return;
    QPointer<CoverView> self(this);
    FileDialogs *dialogs = FileDialogs::current();
    if (!dialogs) co_return;
    _picking = true;
    try {
        auto ask = dialogs->openFiles(
                OpenFileRequest{kit::loc(QStringLiteral("cc_custom_cover")),
                                {QStringLiteral("Images (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.tif *.tiff *.apng)")},
                                false});
        const QStringList files = co_await std::move(ask);
        if (!self) co_return;
        _picking = false;
        // A cancelled dialog leaves the selection as it was and reports nothing.
        if (files.isEmpty() || files.first().isEmpty()) co_return;
        setCustom(ensureStaticImage(files.first()));
        _stock = 0;
        layoutButtons();
        update();
        if (_report) _report(_custom, 0);
    } catch (const std::exception &) {
        logger().warning(QStringLiteral("Error with method initPickImage()"));
        if (self) _picking = false;
    }
}

void CoverView::removeCustom() {
    setCustom(QString());
    _stock = 0;
    layoutButtons();
    update();
    if (_report) _report(std::nullopt, 0);
}

// ---- the sheet -------------------------------------------------------------------------------

ColorCoverSheet::ColorCoverSheet(ColorCoverSetup setup, QWidget *parent)
    : QWidget(parent), _setup(std::move(setup)), _color(_setup.currentColor), _stock(_setup.currentStockCover) {
    setObjectName(QStringLiteral("ColorCoverSheet"));
    // _cover is set only for a path that is not empty, so an empty one counts as no cover.
    if (!_setup.currentCover.isEmpty()) _cover = _setup.currentCover;
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(20, 16, 20, 20);
    l->setSpacing(16);
    // The grid gets its place in the widget tree further down, either directly in the sheet or
    // inside a scroll area, depending on colorsOnly.
    _colors = new ColorView(_color, [this](const QString &c) {
        _color = c;
        _cover.reset();
        _stock = 0;
        changed();
    });
    auto wrap = [](QWidget *content, QWidget *parent) {
        auto *scroll = new QScrollArea(parent);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(
                QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        auto *body = new QWidget(scroll);
        auto *bl = new QVBoxLayout(body);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->addWidget(content, 0, Qt::AlignHCenter | Qt::AlignTop);
        bl->addStretch(1);
        scroll->setWidget(body);
        const QWidget *top = parent ? parent->window() : nullptr;
        const int limit = top ? int(top->height() * 0.6) : 420;
        // The page asks for its content's height, but for no more than 60% of the window and never
        // a limit below 120. In a window 800 high the limit is 480: a grid of 76 asks for 76, a
        // cover page of 489 for 480. A plain widget's sizeHint() may be -1, which the 0 guards
        // against.
        scroll->setMinimumHeight(
                std::min(std::max({content->sizeHint().height(), content->minimumHeight(), 0}), std::max(120, limit)));
        scroll->setMaximumHeight(std::max(120, limit));
        return scroll;
    };
    // In this mode there are no tabs, pages or cover grid, and therefore _pages is tested before
    // it is used elsewhere.
    if (_setup.colorsOnly) {
        auto *title = titleLabel(_setup.title.isEmpty() ? kit::loc(QStringLiteral("cc_color_selection")) : _setup.title,
                                 this, 18);
        title->setObjectName(QStringLiteral("ColorCoverTitle"));
        // The title may come from the caller, so it is shown literally and never read as rich
        // text.
        title->setTextFormat(Qt::PlainText);
        l->addWidget(title);
        _colors->setParent(this);
        l->addWidget(_colors, 0, Qt::AlignHCenter);
    } else {
        auto *bar = new QWidget(this);
        auto *bl = new QHBoxLayout(bar);
        bl->setContentsMargins(0, 0, 0, 0);
        bl->setSpacing(0);
        for (const char *key : {"cc_color", "cc_cover"}) {
            auto *tab = new QPushButton(kit::loc(QString::fromLatin1(key)), bar);
            tab->setObjectName(QStringLiteral("ColorCoverTab"));
            tab->setCursor(Qt::PointingHandCursor);
            tab->setFixedHeight(40);
            tab->setFont(kit::kitFont(15, 500));
            // Taken before the tab is appended, so it equals the tab's position and the index of
            // its page. The pages below must be added in the same order: colours, then covers.
            const int index = int(_tabs.size());
            connect(tab, &QPushButton::clicked, this, [this, index] { showTab(index); });
            _tabs << tab;
            bl->addWidget(tab, 1);
        }
        l->addWidget(bar);
        _pages = new QStackedWidget(this);
        _covers = new CoverView(_setup.currentCover, _setup.currentStockCover,
                                [this](std::optional<QString> file, int stock) {
                                    _cover = std::move(file);
                                    // Dropping the cover sets the stock number to 0 but leaves the
                                    // colour alone; only a new cover clears the colour.
                                    _stock = _cover ? stock : 0;
                                    if (_cover) _color.clear();
                                    changed();
                                });
        _pages->addWidget(wrap(_colors, _pages));
        _pages->addWidget(wrap(_covers, _pages));
        l->addWidget(_pages, 1);
        showTab(0); // always opens on the colours, whatever the background is now
    }
    _save = accentButton(kit::loc(QStringLiteral("cc_save")), this);
    _save->setObjectName(QStringLiteral("SaveButton"));
    connect(_save, &QPushButton::clicked, this, [this] {
        if (!saveEnabled()) return;
        const auto a = answer();
        // An empty QVariant stands for no answer and reaches the opener as nullopt.
        kit::closeRoute(this, a ? QVariant::fromValue(*a) : QVariant());
    });
    l->addWidget(_save);
    // With a grid 340 wide the sheet is 340 + 40 + 16 = 396, where 40 is the sum of the left and
    // right margins.
    setFixedWidth(_colors->sizeHint().width() + 40 + 16);
    // Has to come after the grid and the Save button exist, since it uses both.
    changed();
}

int ColorCoverSheet::currentTab() const { return _pages ? _pages->currentIndex() : 0; }

void ColorCoverSheet::showTab(int index) {
    if (!_pages) return;
    _pages->setCurrentIndex(index);
    const QColor accentColor = kit::role(AppColorRole::detailPrimaryOrange500, QColor(0xF5, 0x7C, 0x00));
    for (int i = 0; i < _tabs.size(); ++i)
        _tabs[i]->setStyleSheet(
                QStringLiteral(
                        "QPushButton { background: transparent; color: %1; border: none; border-bottom: 2px solid "
                        "%2; }")
                        .arg(ccCss(i == index ? kit::textColor()
                                              : kit::role(AppColorRole::textGrey500, QColor(0x84, 0x85, 0x94))),
                             ccCss(i == index ? accentColor : kit::withOpacity(kit::textColor(), 0.08))));
}

// A background that was there at the start is enough to enable Save, because saving with nothing
// selected then means removing it. The condition must match answer(), which gives a value in
// exactly these cases.
bool ColorCoverSheet::saveEnabled() const {
    const bool hadCurrent = !_setup.currentColor.isEmpty() || !_setup.currentCover.isEmpty() ||
            (_setup.currentStockCover >= 1 && _setup.currentStockCover <= kCcStockCount);
    return (_cover && !_cover->isEmpty()) || !_color.isEmpty() || hadCurrent;
}

// With nothing selected the answer is a removal if there was a background before, and nullopt if
// there was none. When both a colour and a cover are held, as after opening with both and saving
// untouched, the cover wins and the colour is left out.
std::optional<ColorCoverModal> ColorCoverSheet::answer() const {
    const bool hadCurrent = !_setup.currentColor.isEmpty() || !_setup.currentCover.isEmpty() ||
            (_setup.currentStockCover >= 1 && _setup.currentStockCover <= kCcStockCount);
    const bool hasCover = _cover && !_cover->isEmpty();
    if (hadCurrent && !hasCover && _color.isEmpty()) return ColorCoverModal{{}, {}, 0, ColorCoverAction::remove};
    if (!hasCover) {
        if (_color.isEmpty()) return std::nullopt;
        return ColorCoverModal{QColor(_color), {}, 0, {}};
    }
    return ColorCoverModal{{}, *_cover, _stock, {}};
}

// After a cover was picked _color is empty, and this takes the tick off the colour grid. After a
// colour was picked both sides already agree and only the button is refreshed.
void ColorCoverSheet::changed() {
    if (_colors->current() != _color) _colors->setCurrent(_color);
    setAccentEnabled(_save, saveEnabled());
}

// Returns nullopt when the dialog closes without an answer, which callers must tell apart from a
// value whose action is remove: the first means no change, the second clears the background.
QCoro::Task<std::optional<ColorCoverModal>> showColorCoverSheet(QWidget *context, ColorCoverSetup setup) {
    kit::PropertyPickerOptions o;
    o.shrinkWrap = true;
    auto shown = kit::showPropertyPickerModal(
            context,
            [setup](QWidget *parent) -> QWidget * {
                // The sheet keeps the width of its colour grid, in the middle of a wider dialog.
                auto *holder = new QWidget(parent);
                holder->setObjectName(QStringLiteral("ColorCoverHolder"));
                auto *row = new QHBoxLayout(holder);
                row->setContentsMargins(0, 0, 0, 0);
                row->addStretch(1);
                row->addWidget(new ColorCoverSheet(setup, holder));
                row->addStretch(1);
                return holder;
            },
            o);
    const QVariant v = co_await shown;
    if (!v.isValid() || !v.canConvert<ColorCoverModal>()) co_return std::nullopt;
    co_return v.value<ColorCoverModal>();
}

} // namespace vel::pickers
