#include "screens/discussion/chat_media_gallery.h"

#include "platform/audio/clip_player.h"
#include "screens/discussion/discussion_env.h"
#include "screens/discussion/discussion_format.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/svg_icon.h"
#include "screens/widgets/overlays/overlay_snackbar.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace vel::discussion {

namespace {
QToolButton *galleryButton(const QString &text, const QString &tip, const char *name, QWidget *parent) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setFont(kit::kitFont(18));
    b->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(0,0,0,90); border-radius: 8px; "
                                    "padding: 6px 10px; }"));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}
bool isVideo(const MessageElement &m) {
    const QString ext = lowerExtension(m.fileName.value_or(QString()));
    return ext == QLatin1String("mp4") || ext == QLatin1String("mov");
}
} // namespace

ChatMediaGallery *ChatMediaGallery::open(QWidget *context, QList<MessageElement> items, int index) {
    if (!context || items.isEmpty()) return nullptr;
    auto *g = new ChatMediaGallery(std::move(items), index, context->window());
    g->QWidget::show();
    g->raise();
    g->setFocus();
    return g;
}

ChatMediaGallery::ChatMediaGallery(QList<MessageElement> items, int index, QWidget *parent)
    : QWidget(parent), _items(std::move(items)) {
    setObjectName(QStringLiteral("ChatMediaGallery"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    auto *top = new QHBoxLayout();
    _caption = new QLabel(this);
    _caption->setObjectName(QStringLiteral("GalleryCaption"));
    _caption->setStyleSheet(QStringLiteral("color: white;"));
    _caption->setFont(kit::kitFont(14));
    top->addWidget(_caption, 1);
    _copy = galleryButton(QString(), kit::loc(QStringLiteral("chat_copy_picture")), "GalleryCopy", this);
    // The copy mark is drawn from our own artwork: the fonts here have no glyph for it.
    _copy->setIcon(QIcon(kit::iconPixmap(QStringLiteral("assets/icons/copy.svg"), QSize(22, 22), QColor(Qt::white),
                                         _copy->devicePixelRatioF())));
    _copy->setIconSize(QSize(22, 22));
    _folder = galleryButton(QStringLiteral("\U0001F4C1"), kit::loc(QStringLiteral("chat_show_in_folder")),
                            "GalleryFolder", this);
    _close = galleryButton(QStringLiteral("\u2715"), kit::loc(QStringLiteral("chat_close")), "GalleryClose", this);
    top->addWidget(_copy);
    top->addWidget(_folder);
    top->addWidget(_close);
    col->addLayout(top);
    auto *mid = new QHBoxLayout();
    _prev = galleryButton(QStringLiteral("\u2039"), QString(), "GalleryPrevious", this);
    _next = galleryButton(QStringLiteral("\u203A"), QString(), "GalleryNext", this);
    _play = galleryButton(QStringLiteral("\u25B6"), QString(), "GalleryPlay", this);
    mid->addWidget(_prev);
    mid->addStretch(1);
    mid->addWidget(_play);
    mid->addStretch(1);
    mid->addWidget(_next);
    col->addStretch(1);
    col->addLayout(mid);
    col->addStretch(1);
    connect(_close, &QToolButton::clicked, this, &QWidget::close);
    connect(_prev, &QToolButton::clicked, this, [this] { show(_index - 1); });
    connect(_next, &QToolButton::clicked, this, [this] { show(_index + 1); });
    connect(_copy, &QToolButton::clicked, this, [this] {
        if (!_image.isNull()) {
            QGuiApplication::clipboard()->setImage(_image);
            kit::CustomOverlaySnackbar::showSuccess(this, kit::loc(QStringLiteral("chat_copied")));
        }
    });
    connect(_folder, &QToolButton::clicked, this, [this] {
        if (env().showInFolder) env().showInFolder(localPath(current()));
    });
    connect(_play, &QToolButton::clicked, this, [this] {
        if (!_video) return;
        if (_video->state() == ClipState::playing) _video->pause();
        else _video->play();
    });
    parent->installEventFilter(this);
    fitToParent();
    show(index);
}

ChatMediaGallery::~ChatMediaGallery() = default;

void ChatMediaGallery::fitToParent() {
    if (parentWidget()) setGeometry(parentWidget()->rect());
}

bool ChatMediaGallery::eventFilter(QObject *watched, QEvent *event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) fitToParent();
    return QWidget::eventFilter(watched, event);
}

void ChatMediaGallery::show(int index) {
    if (_items.isEmpty()) return;
    _index = std::clamp(index, 0, int(_items.size()) - 1);
    _zoom = 1;
    _image = QImage();
    _video.reset();
    const MessageElement &m = current();
    const QString path = localPath(m);
    if (isVideo(m)) {
        _video = clipPlayerFactory()(true);
        connect(_video.get(), &ClipPlayer::frame, this, [this](const QImage &f) {
            _image = f;
            update();
        });
        _video->setSource(path);
    } else {
        const QSize box(std::max(1, std::min(2400, width() * 2)), std::max(1, std::min(1600, height() * 2)));
        _image = readPicture(path, box, Qt::KeepAspectRatio, true);
    }
    _play->setVisible(bool(_video));
    _copy->setVisible(!_video);
    _prev->setEnabled(_index > 0);
    _next->setEnabled(_index + 1 < _items.size());
    _caption->setText(
            QStringLiteral("%1 / %2  %3").arg(_index + 1).arg(_items.size()).arg(m.fileName.value_or(QString())));
    update();
}

void ChatMediaGallery::setZoom(double zoom) {
    _zoom = std::clamp(zoom, 0.5, 4.0);
    update();
}

void ChatMediaGallery::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 230));
    if (_image.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF fit = QSizeF(_image.size()).scaled(QSizeF(size()) * 0.85, Qt::KeepAspectRatio) * _zoom;
    const QRectF target(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2), fit);
    p.drawImage(target, _image);
}

void ChatMediaGallery::keyPressEvent(QKeyEvent *e) {
    switch (e->key()) {
    case Qt::Key_Escape: close(); return;
    case Qt::Key_Left: show(_index - 1); return;
    case Qt::Key_Right: show(_index + 1); return;
    case Qt::Key_Plus:
    case Qt::Key_Equal: setZoom(_zoom * 1.25); return;
    case Qt::Key_Minus: setZoom(_zoom / 1.25); return;
    case Qt::Key_0: setZoom(1); return;
    default: QWidget::keyPressEvent(e);
    }
}

void ChatMediaGallery::wheelEvent(QWheelEvent *e) {
    setZoom(_zoom * (e->angleDelta().y() > 0 ? 1.1 : 1 / 1.1));
    e->accept();
}

void ChatMediaGallery::mousePressEvent(QMouseEvent *e) { e->accept(); }

} // namespace vel::discussion
