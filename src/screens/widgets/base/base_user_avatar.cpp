/*
 * Paints a round picture whose content follows the cubit that the widget owns. Reported states go
 * to apply(), which settles the placeholder, _photo and _imageKey, asks for a repaint and emits
 * changed(); paintEvent() and shown() only read what apply() left behind. Decoded photos are kept
 * in Qt's application-wide pixmap cache, so avatars showing the same file at the same size share
 * one decoding. The state binding is made before initialize() is called, so a state reported
 * during the start is not missed.
 */
#include "screens/widgets/base/base_user_avatar.h"
#include "core/utils/images/scaled_picture.h"

#include "domain/cubit/base_avatar/base_avatar_cubit.h"
#include "screens/widgets/custom/loaders.h"
#include "screens/widgets/kit/kit_style.h"
#include "screens/widgets/kit/state_binding.h"
#include "screens/widgets/kit/svg_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <cmath>

namespace vel::kit {

namespace {
constexpr double kRing = 1.5;
const QString kDefaultPicture = QStringLiteral("assets/icons/sign_up_user_avatar.svg");
} // namespace

BaseUserAvatar::BaseUserAvatar(std::unique_ptr<BaseAvatarCubit> cubit, QString uid, QString email, double radius,
                               std::optional<TaskAssignmentType> assignment, QWidget *parent)
    : QWidget(parent), _cubit(std::move(cubit)), _uid(uid), _radius(radius), _assignment(assignment) {
    setObjectName(QStringLiteral("BaseUserAvatar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Fixed once: neither the radius nor the assignment changes after construction.
    setFixedSize(sizeHint());
    rebuildOnState<BaseAvatarState>(*_cubit, this, [this](const BaseAvatarState &) { apply(); });
    auto start = _cubit->initialize(uid, email);
    Q_UNUSED(start);
}

BaseUserAvatar::~BaseUserAvatar() {
    if (_cubit) {
        auto closing = _cubit->close();
        Q_UNUSED(closing);
    }
}

void BaseUserAvatar::setUid(const QString &uid) {
    if (uid == _uid) return;
    _uid = uid;
    // The old picture stays on screen until the cubit reports a new state and apply() runs.
    _cubit->fetchAvatar(uid);
}

QSize BaseUserAvatar::sizeHint() const {
    // The ring needs its width on both sides: radius 20 gives 40 pixels without a ring and ceil(40
    // + 3) = 43 with one.
    const int side = int(std::ceil(_radius * 2 + (_assignment ? 2 * kRing : 0)));
    return {side, side};
}

QString BaseUserAvatar::shown() const {
    // isHidden() reads the placeholder's own flag, so the answer also holds while the window
    // around the avatar is not on screen.
    if (_placeholder && !_placeholder->isHidden()) return QStringLiteral("placeholder");
    return _photo.isNull() ? QStringLiteral("default") : QStringLiteral("photo");
}

void BaseUserAvatar::apply() {
    const BaseAvatarState &s = _cubit->state();
    const auto *loaded = std::get_if<BaseAvatarLoaded>(&s);
    // Dropped first, so that loading, a missing file and an unreadable one all end without the
    // previous photo.
    _photo = QPixmap();
    _imageKey.clear();
    if (!loaded) {
        if (!_placeholder) {
            const double inset = _assignment ? kRing : 0;
            _placeholder = new ShimmerSkeleton(_radius * 2, _radius * 2, {}, {}, _radius, this);
            _placeholder->move(int(inset), int(inset));
        }
        // A child created after its parent is on screen stays hidden until it is shown explicitly.
        _placeholder->show();
        update();
        Q_EMIT changed();
        return;
    }
    if (_placeholder) _placeholder->hide();
    if (loaded->file) {
        // Decoded at the shown size; the modification time is part of the key, so a replaced
        // file at the same path is read again.
        const qreal dpr = devicePixelRatioF();
        // Device pixels: radius 20 on a screen of ratio 2 decodes at 80, and the key ends in
        // "#80", so each scale has its own cache entry.
        const int px = int(_radius * 2 * dpr);
        _imageKey = *loaded->file + QLatin1Char('@') +
                QString::number(loaded->lastModified ? loaded->lastModified->toMSecsSinceEpoch() : 0) +
                QLatin1Char('#') + QString::number(px);
        if (!QPixmapCache::find(_imageKey, &_photo)) {
            // A colleague's photo comes from the server: its size is checked before it is decoded.
            const QImage image = readScaledPicture(*loaded->file, QSize(px, px), Qt::KeepAspectRatioByExpanding,
                                                   PictureScaling::toBox);
            if (!image.isNull()) {
                _photo = QPixmap::fromImage(image);
                // Set before the pixmap is cached, so a later hit comes back with the right ratio.
                _photo.setDevicePixelRatio(dpr);
                QPixmapCache::insert(_imageKey, _photo);
            } else {
                _imageKey.clear(); // unreadable: the default picture
            }
        }
    }
    update();
    Q_EMIT changed();
}

void BaseUserAvatar::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double inset = _assignment ? kRing : 0;
    const QRectF circle(inset, inset, _radius * 2, _radius * 2);
    const bool placeholder = _placeholder && !_placeholder->isHidden();
    if (!placeholder) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        if (!_photo.isNull()) {
            // Cover the circle with the photo's middle.
            const QSizeF s = QSizeF(_photo.size()) / _photo.devicePixelRatio();
            // A 60 by 40 photo over a ringless circle of 40 keeps its size and is drawn from x =
            // 20 - 30 = -10; the clip trims both sides.
            const QSizeF cover = s.scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(circle.center() - QPointF(cover.width() / 2, cover.height() / 2), cover);
            p.drawPixmap(target, _photo, QRectF(QPointF(0, 0), QSizeF(_photo.size())));
        } else {
            paintIcon(p, circle, kDefaultPicture, circle.size().toSize());
        }
        // Lifts the circular clip, which would otherwise cut away the ring outside it.
        p.restore();
    }
    if (_assignment) {
        const AppPalette &pal = kit::palette();
        const QColor ring = *_assignment == TaskAssignmentType::byMe ? pal.avatarByMeBorder() : pal.avatarToMeBorder();
        p.setPen(QPen(ring, kRing));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so half a ring width outwards puts the inner edge on the
        // picture and the outer edge on the widget's border.
        p.drawEllipse(circle.adjusted(-kRing / 2, -kRing / 2, kRing / 2, kRing / 2));
    }
}

} // namespace vel::kit
