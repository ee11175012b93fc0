#pragma once

// The kit's plainest pressables: a text button without padding or minimum size (an optional
// 24 x 24 icon 8 before the label), and an icon button. Both paint in a colour given by the
// caller or read from a palette role at paint time.

#include "core/theme/app_color_role.h"

#include <QAbstractButton>
#include <optional>

namespace vel::kit {

class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(const QString &label, std::optional<QColor> color, QWidget *parent = nullptr);
    void setColorRole(AppColorRole role) {
        _role = role;
        update();
    }
    void setColor(QColor c) {
        _color = c;
        _role.reset();
        update();
    }
    void setIconAsset(const QString &asset, int size = 24) {
        _iconAsset = asset;
        _iconSize = size;
        updateGeometry();
    }
    void setPixelSize(double px, int weight) {
        _px = px;
        _weight = weight;
        updateGeometry();
    }
    QColor color() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<QColor> _color;
    std::optional<AppColorRole> _role;
    QString _iconAsset;
    int _iconSize = 24;
    double _px = 16;
    int _weight = 500;
};

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(const QString &asset, int iconSize, QSize box, QWidget *parent = nullptr);
    void setTint(std::optional<QColor> tint) {
        _tint = tint;
        _role.reset();
        update();
    }
    void setTintRole(AppColorRole role) {
        _role = role;
        update();
    }
    void setAsset(const QString &asset) {
        _asset = asset;
        update();
    }
    QString asset() const { return _asset; }
    // Turns the drawn icon clockwise about its centre (0, 90, 180 or 270 degrees).
    void setIconRotation(int degrees) {
        _rotation = degrees;
        update();
    }
    int iconRotation() const { return _rotation; }
    // A round button: a circle filling the box, in a fill and a 1-pixel outline, behind the icon.
    void setCircle(AppColorRole fill, AppColorRole outline) {
        _circle = std::pair{fill, outline};
        update();
    }
    bool hasCircle() const { return _circle.has_value(); }
    QSize sizeHint() const override { return _box; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _asset;
    int _iconSize;
    QSize _box;
    int _rotation = 0;
    std::optional<QColor> _tint;
    std::optional<AppColorRole> _role;
    std::optional<std::pair<AppColorRole, AppColorRole>> _circle;
};

} // namespace vel::kit
