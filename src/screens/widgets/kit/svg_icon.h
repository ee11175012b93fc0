#pragma once

// SVG icons of the kit, recoloured by role. Icons are our own line drawings under assets/icons/,
// compiled in as a Qt resource; an icon is named by its asset path ("assets/icons/close.svg").
// Tinting paints the icon's shape in one colour (source-in), as every tinted icon of the system
// is drawn.

#include "core/theme/app_color_role.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <optional>

namespace vel::kit {

// Whether the asset exists in the icon resource.
bool hasIcon(const QString &assetPath);
// The icon drawn size x size logical pixels at the device pixel ratio, tinted with tint when
// given, else in its own colours. An unknown path gives an empty pixmap (and one warning).
QPixmap iconPixmap(const QString &assetPath, QSize size, std::optional<QColor> tint = std::nullopt, qreal dpr = 1.0);
// Paints the icon centred in rect.
void paintIcon(QPainter &p, const QRectF &rect, const QString &assetPath, QSize size,
               std::optional<QColor> tint = std::nullopt);

// A widget that shows one icon, tinted by a fixed colour or by a palette role read at paint time.
class SvgIcon : public QWidget {
    Q_OBJECT
public:
    explicit SvgIcon(QString assetPath, QSize size, QWidget *parent = nullptr);
    void setAsset(const QString &assetPath);
    void setTint(std::optional<QColor> tint);
    void setTintRole(std::optional<AppColorRole> role);
    void setOpacity(double opacity);
    QString asset() const { return _asset; }
    std::optional<QColor> tint() const { return _tint; }
    QSize sizeHint() const override { return _size; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _asset;
    QSize _size;
    std::optional<QColor> _tint;
    std::optional<AppColorRole> _tintRole;
    double _opacity = 1;
};

} // namespace vel::kit
