#pragma once

// The colour and cover sheet: a background for a board, a card or a column, either one of 80
// preset colours or (boards) a cover picture, one of the 15 stock covers or a picture of the
// user's. It answers with the choice, or with the request to remove the current background; the
// caller applies it. Every picture it hands over lies in a folder of its own (one per pick).

#include <QCoroTask>
#include <QColor>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QPainter;
class QVariantAnimation;

namespace vel::pickers {

enum class ColorCoverAction { remove };

struct ColorCoverModal {
    std::optional<QColor> color;
    std::optional<QString> coverFile;
    int stockCover = 0; // 1..15 for a stock cover, 0 for a picture of the user's
    std::optional<ColorCoverAction> action;
};

struct ColorCoverSetup {
    QString title;             // colours-only form; empty: "Color selection"
    QString currentColor;      // "#RRGGBB" or empty
    QString currentCover;      // the current cover file or empty
    bool colorsOnly = false;   // no cover tab
    int currentStockCover = 0; // 1..15, 0 for none or a picture of the user's
};

// The 80 preset colours, ten rows of eight: a grey step, a hue, its six shades.
const QStringList &presetBackgroundColors();
// The stock cover n (1..15) in the application's pictures.
QString stockCoverResource(int n);
// Copies stock cover n into a new private folder as "<n>.jpg"; empty on failure.
QString copyStockCover(int n);
// An animated picture becomes a PNG of its first frame (in a new private folder); anything else
// is used as it is.
QString ensureStaticImage(const QString &picked);

// The grid of preset colours: the swatch whose text equals the chosen one exactly is ticked.
class ColorView : public QWidget {
    Q_OBJECT
public:
    ColorView(QString current, std::function<void(const QString &)> onPick, QWidget *parent = nullptr);
    void setCurrent(const QString &color);
    QString current() const { return _current; }
    QRect swatchRect(int index) const;
    QSize sizeHint() const override;
    // The check mark's opacity: it fades in within 50 ms whenever the choice changes.
    qreal markOpacity() const { return _markOpacity; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int indexAt(const QPoint &p) const;
    void choose(const QString &color);
    QString _current;
    std::function<void(const QString &)> _onPick;
    QVariantAnimation *_markFade;
    qreal _markOpacity = 1;
};

// The cover chooser: the 15 stock covers in three columns and a tile for a picture of the
// user's. Reports (file or nothing, stock number) whenever the choice changes.
class CoverView : public QWidget {
    Q_OBJECT
public:
    using Report = std::function<void(std::optional<QString> file, int stock)>;
    CoverView(QString currentCover, int currentStock, Report report, QWidget *parent = nullptr);
    int selectedStock() const { return _stock; }
    QString customCover() const { return _custom; }
    // A click on stock cover n (1..15).
    void clickStock(int n);
    // "Custom cover" (and the edit button): picks a picture through the file dialogs.
    QCoro::Task<> pickCustom();
    void removeCustom();
    QRect stockRect(int n) const;
    // How far the custom tile is in its 500 ms cross-fade from the previous look (1: done).
    qreal tileFade() const { return _tileFade; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;

private:
    QRect customRect() const;
    void layoutButtons();
    void resizeEvent(QResizeEvent *) override;
    void setCustom(const QString &custom);
    void paintTile(QPainter &p, const QRectF &tile, const QString &custom) const;
    QString _custom;
    QString _previousCustom; // what the tile showed before the cross-fade
    QVariantAnimation *_tileAnimation;
    qreal _tileFade = 1;
    int _stock = 0;
    Report _report;
    QAbstractButton *_edit = nullptr;
    QAbstractButton *_delete = nullptr;
    bool _picking = false;
};

class ColorCoverSheet : public QWidget {
    Q_OBJECT
public:
    explicit ColorCoverSheet(ColorCoverSetup setup, QWidget *parent = nullptr);
    // The answer "Save" gives now.
    std::optional<ColorCoverModal> answer() const;
    bool saveEnabled() const;
    QPushButton *saveButton() const { return _save; }
    ColorView *colorView() const { return _colors; }
    CoverView *coverView() const { return _covers; }
    int currentTab() const;
    void showTab(int index);

private:
    void changed();
    ColorCoverSetup _setup;
    QString _color;
    std::optional<QString> _cover;
    int _stock = 0;
    QStackedWidget *_pages = nullptr;
    QList<QPushButton *> _tabs;
    ColorView *_colors = nullptr;
    CoverView *_covers = nullptr;
    QPushButton *_save = nullptr;
};

// Shows the sheet in the property picker frame; the answer, or none when closed without one.
QCoro::Task<std::optional<ColorCoverModal>> showColorCoverSheet(QWidget *context, ColorCoverSetup setup);

} // namespace vel::pickers

Q_DECLARE_METATYPE(vel::pickers::ColorCoverModal)
