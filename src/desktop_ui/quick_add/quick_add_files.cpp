/*
 * Shows the attached files as widgets made anew whenever the list, the sheet width, the look or
 * the language calls for it. setFiles stores the list and rebuild turns it into document rows
 * followed by one flow of thumbnails. The remove buttons do not touch the list: they report a uid
 * through onRemove, and the owner answers with another setFiles. _builtFor remembers the thumbnail
 * side of the last build, which lets event tell a resize that matters from one that does not.
 */
#include "desktop_ui/quick_add/quick_add_files.h"

#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/live_look.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace vel::quick_add {

namespace {

QString filesText(const char *key) { return kit::loc(QString::fromLatin1(key)); }

// One line of text cut with an ellipsis at the width it is given.
class ElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Cut while painting, so the text follows the width of the moment and text() keeps the full
    // name.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.setFont(font());
        p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width()));
    }
};

// A picture cover-fitted into a square with rounded corners.
class Thumbnail final : public QWidget {
public:
    Thumbnail(const QString &path, int side, QWidget *parent) : QWidget(parent) {
        setFixedSize(side, side);
        // The picture is read once, here, and painting reuses it. A path that cannot be read
        // leaves _image null.
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QSize full = reader.size();
        if (full.isValid() && !full.isEmpty()) {
            // Read no more pixels than the thumbnail shows.
            const QSize target = full.scaled(QSize(side, side) * 2, Qt::KeepAspectRatioByExpanding);
            // The target covers a square of twice the side: 4000 by 3000 at side 136 is read at
            // about 362 by 272. Smaller pictures keep their own size. The square also makes it
            // indifferent whether the automatic transform turns the picture afterwards.
            if (target.width() < full.width()) reader.setScaledSize(target);
        }
        _image = reader.read();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        p.setClipPath(clip);
        // Without a picture the rounded square is filled plainly, so the file keeps its place and
        // its remove button.
        if (_image.isNull()) {
            p.fillRect(rect(), kit::role(AppColorRole::attachmentBackground));
            return;
        }
        const QSize fitted = _image.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        // The overhang is split evenly, so the middle shows: a 200 by 100 picture in a square of
        // 100 starts at x -50.
        const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        p.drawImage(target, _image);
    }

private:
    QImage _image;
};

// The round remove button on a thumbnail's corner: the cross on the attachment surface, ringed.
class RemoveDot final : public QToolButton {
public:
    explicit RemoveDot(QWidget *parent) : QToolButton(parent) {
        setFixedSize(24, 24);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kit::role(AppColorRole::attachmentBorder), 2));
        p.setBrush(kit::role(AppColorRole::attachmentBackground));
        // The pen is 2 wide and reaches 1 pixel beyond the ellipse, hence the inset of 1.
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        p.drawPixmap(QRect(4, 4, 16, 16), kit::iconPixmap(QStringLiteral("assets/icons/close.svg"), QSize(16, 16),
                                                          kit::role(AppColorRole::iconGrey500), devicePixelRatioF()));
    }
};

// Thumbnails line after line, as many as the width holds.
class ThumbnailFlow final : public QWidget {
public:
    static constexpr int kSpacing = 8;
    explicit ThumbnailFlow(QWidget *parent) : QWidget(parent) {
        QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The height depends on how many lines the width forces, so the layout has to ask
        // heightForWidth.
        sp.setHeightForWidth(true);
        setSizePolicy(sp);
    }
    // The widget must have its size already, since width() and height() are read as they stand. It
    // gets its place with the next resize.
    void add(QWidget *w) {
        _items << w;
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures with the same walk that places the items, without moving them, so the height and
    // the result agree.
    int heightForWidth(int w) const override { return place(w, false); }
    // The preferred size is everything on one line; a narrower width is handled by heightForWidth.
    QSize sizeHint() const override {
        int w = 0, h = 0;
        for (const QWidget *c : _items) {
            w += c->width() + (w ? kSpacing : 0);
            h = std::max(h, c->height());
        }
        return {w, h};
    }
    // The narrowest useful width holds the widest item, and the height is what that width then
    // needs.
    QSize minimumSizeHint() const override {
        int w = 0;
        for (const QWidget *c : _items) w = std::max(w, c->width());
        return {w, heightForWidth(w)};
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(width()); }

private:
    int place(int w, bool move = true) const {
        int x = 0, y = 0, line = 0;
        for (QWidget *c : _items) {
            // An item at the start of a line stays there even when it is too wide, which avoids an
            // empty line. At width 640, boxes of 144 stand at 0, 152, 304 and 456; the fifth would
            // end at 752 and wraps to y 152.
            if (x > 0 && x + c->width() > w) {
                x = 0;
                y += line + kSpacing;
                line = 0;
            }
            if (move) c->move(x, y);
            x += c->width() + kSpacing;
            line = std::max(line, c->height());
        }
        // The last line adds no spacing below it; without items the height is 0.
        return y + line;
    }
    QList<QWidget *> _items;
};

} // namespace

QuickAddFiles::QuickAddFiles(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("add-task-files"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(4);
    // Hidden until rebuild has files to show, so an empty list takes no room in the form.
    hide();
    // The names and icons take the colours of another theme or text size.
    kit::onLookChange(this, [this] {
        if (!_files.isEmpty()) rebuild();
    });
}

// Judged by the name alone and without regard to case; neither the path nor the content is looked
// at.
bool QuickAddFiles::isImage(const MessageElement &file) {
    const QString name = file.fileName.value_or(QString()).toLower();
    if (name.isEmpty()) return false;
    for (const char *ext : {".jpg", ".jpeg", ".png", ".gif"})
        if (name.endsWith(QLatin1String(ext))) return true;
    return false;
}

// A width of 640 gives (640 - 96) / 4 = 136, while 160 would give 16 and is raised to 24.
int QuickAddFiles::thumbnailSide(int sheetWidth) { return std::max(24, (sheetWidth - 96) / 4); }

void QuickAddFiles::setFiles(const QList<MessageElement> &files) {
    QStringList before, after;
    for (const MessageElement &f : _files) before << f.uid;
    for (const MessageElement &f : files) after << f.uid;
    _files = files;
    // The same uids in the same order keep the widgets already built, which spares reading the
    // pictures again. The new list is stored before this, so files() returns it in either case.
    if (before == after) return;
    rebuild();
}

int QuickAddFiles::sheetWidth() const {
    // The form the files stand in (the quick-add sheet, the tasks pane's row).
    const QWidget *sheet = parentWidget() ? parentWidget() : window();
    // Before the first layout the width may be 0; 640 stands in for it then.
    return sheet->width() > 0 ? sheet->width() : 640;
}

bool QuickAddFiles::event(QEvent *e) {
    // The thumbnails follow the sheet's width.
    if ((e->type() == QEvent::Resize || e->type() == QEvent::Show) && thumbnailSide(sheetWidth()) != _builtFor &&
        !_files.isEmpty())
        QTimer::singleShot(0, this, [this] {
            if (thumbnailSide(sheetWidth()) != _builtFor) rebuild();
        });
    // The tooltips and the text for unnamed files are looked up while building, so another
    // language needs new widgets.
    if (e->type() == QEvent::LanguageChange) rebuild();
    return QWidget::event(e);
}

void QuickAddFiles::rebuild() {
    while (QLayoutItem *item = _column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Hidden at once, because deletion waits for the event loop. It has to wait: a rebuild
            // can start inside the click of a button that is itself among these widgets.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget.
        delete item;
    }
    setVisible(!_files.isEmpty());
    if (_files.isEmpty()) return;
    const QString unnamed = filesText("qa_unnamed_file");
    const QString remove = filesText("qa_remove_file");
    ThumbnailFlow *flow = nullptr;
    _builtFor = thumbnailSide(sheetWidth());
    for (const MessageElement &file : std::as_const(_files)) {
        // A copy for the click handlers, which run long after this loop, when the list may be
        // another one.
        const QString uid = file.uid;
        const QString name = file.fileName.value_or(QString());
        if (!isImage(file)) {
            auto *row = new QWidget(this);
            row->setObjectName(QStringLiteral("add-task-file-row"));
            row->setMinimumHeight(32);
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto *icon = new QLabel(row);
            icon->setFixedSize(32, 32);
            icon->setAlignment(Qt::AlignCenter);
            icon->setPixmap(kit::iconPixmap(QStringLiteral("assets/icons/file.svg"), QSize(24, 24),
                                            kit::role(AppColorRole::iconGrey500), devicePixelRatioF()));
            line->addWidget(icon);
            auto *label = new ElidedLabel(row);
            label->setObjectName(QStringLiteral("add-task-file-name"));
            label->setFont(kit::kitFont(14));
            label->setMinimumWidth(0);
            // The long name must not widen the form: its wish is ignored, the minimum is 0, and
            // the stretch gives it what the icon and the button leave.
            label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            const QString shown = name.isEmpty() ? unnamed : name;
            label->setText(shown);
            label->setToolTip(shown);
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, kit::role(AppColorRole::taskPropertySelectedText));
            label->setPalette(pal);
            line->addWidget(label, 1);
            auto *trash = new QToolButton(row);
            trash->setObjectName(QStringLiteral("add-task-file-remove"));
            trash->setAutoRaise(true);
            trash->setCursor(Qt::PointingHandCursor);
            trash->setFixedSize(32, 32);
            trash->setIconSize(QSize(20, 20));
            trash->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/trash.svg"), QSize(20, 20),
                                                 kit::role(AppColorRole::iconGrey500), 2.0)));
            trash->setToolTip(remove + QStringLiteral(": ") + shown);
            trash->setAccessibleName(remove + QStringLiteral(": ") + shown);
            line->addWidget(trash);
            // The row goes a moment after the press, once the button has shown it was pressed.
            connect(trash, &QToolButton::clicked, this, [this, uid] {
                QPointer<QuickAddFiles> self(this);
                QTimer::singleShot(150, this, [self, uid] {
                    // onRemove is looked up when the timer fires, not at the press, so a callback
                    // replaced or cleared in between is respected.
                    if (self && self->onRemove) self->onRemove(uid);
                });
            });
            _column->addWidget(row);
            continue;
        }
        // Made with the first picture, so a list of documents alone gets no empty flow.
        if (!flow) flow = new ThumbnailFlow(this);
        const int side = _builtFor;
        auto *box = new QWidget(flow);
        box->setObjectName(QStringLiteral("add-task-file-thumbnail"));
        // The 8 extra pixels let the remove button stand out over the top right corner. At side
        // 136 the box is 144, the picture starts at y 8 and the button of 24 at x 120.
        box->setFixedSize(side + 8, side + 8);
        box->setAccessibleName(name);
        auto *picture = new Thumbnail(file.path.value_or(QString()), side, box);
        picture->move(0, 8);
        auto *dot = new RemoveDot(box);
        dot->setObjectName(QStringLiteral("add-task-file-thumbnail-remove"));
        dot->setToolTip(remove + QStringLiteral(": ") + name);
        dot->setAccessibleName(remove + QStringLiteral(": ") + name);
        dot->move(side + 8 - dot->width(), 0);
        connect(dot, &QToolButton::clicked, this, [this, uid] {
            if (onRemove) onRemove(uid);
        });
        flow->add(box);
    }
    // Added after the loop, so the pictures stand below the documents whatever their order in the
    // list.
    if (flow) _column->addWidget(flow);
}

} // namespace vel::quick_add
