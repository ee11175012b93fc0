#pragma once

// The kit's waiting views: a ring of six dots that turns while a long job runs, a turning
// progress circle, a shimmering placeholder box, and a text followed by dots that come and go.

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QVariantAnimation;

namespace vel {
class TimerHandle;
}

namespace vel::kit {

class RotatingDotsLoader : public QWidget {
    Q_OBJECT
public:
    explicit RotatingDotsLoader(double size = 42, double dotSize = 8, std::optional<QColor> color = {},
                                int periodMs = 3000, QWidget *parent = nullptr);
    // The centre of dot i (0..5) at a turn of angle degrees, relative to the ring's centre.
    static QPointF dotCentre(int i, double size, double dotSize, double turnDegrees);
    double turn() const { return _turn; }
    void setTurn(double degrees) {
        _turn = degrees;
        update();
    }
    QSize sizeHint() const override { return QSize(int(_size), int(_size)); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    double _size, _dot;
    std::optional<QColor> _color;
    int _period;
    double _turn = 0;
    QPointer<QVariantAnimation> _ctrl;
};

// A three-quarter circle that turns once a second (it stands still when motion is reduced), in the
// accent colour unless given one.
class ProgressCircle : public QWidget {
    Q_OBJECT
public:
    explicit ProgressCircle(double size = 24, double stroke = 2.5, std::optional<QColor> color = {},
                            QWidget *parent = nullptr);
    double turn() const { return _turn; }
    QSize sizeHint() const override { return QSize(int(_size), int(_size)); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    double _size, _stroke;
    std::optional<QColor> _color;
    double _turn = 0;
    QPointer<QVariantAnimation> _ctrl;
};

// A box of the base colour with a band of the shine colour sweeping across it every 900 ms.
class ShimmerSkeleton : public QWidget {
    Q_OBJECT
public:
    ShimmerSkeleton(double width, double height, std::optional<QColor> base = {}, std::optional<QColor> shine = {},
                    double radius = 16, QWidget *parent = nullptr);
    QColor baseColor() const;
    QColor shineColor() const;
    // 0..1: where the band is.
    void setPhase(double phase) {
        _phase = phase;
        update();
    }
    QSize sizeHint() const override { return QSize(int(_w), int(_h)); }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    double _w, _h, _radius;
    std::optional<QColor> _base, _shine;
    double _phase = 0;
    QPointer<QVariantAnimation> _ctrl;
};

// The text and then no dot, one, two, three dots, padded to three characters, in turn every
// 500 ms (on the injectable timer source).
class LoadingText : public QWidget {
    Q_OBJECT
public:
    explicit LoadingText(QString text, QFont font, QWidget *parent = nullptr);
    ~LoadingText() override;
    QString shownText() const;
    static QString withDots(const QString &text, int dots);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void tick();
    QString _text;
    int _dots = 0;
    std::shared_ptr<TimerHandle> _timer;
};

} // namespace vel::kit
