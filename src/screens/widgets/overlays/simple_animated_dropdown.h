#pragma once

// A single-choice field: a rounded field showing the chosen item that opens a frosted panel
// right under itself, exactly as wide, listing every item with a check at the chosen one.
// Choosing an item closes the panel and reports it; Escape, a press outside or another menu
// opening close it without a choice. Items are QVariants with a label function.

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace vel::kit {

// The panel's height: min(limit, n x 48 + 8), or min(limit, 56) without items; the limit is
// 40 % of the window height when none is given.
double simpleDropdownPanelHeight(int itemCount, std::optional<double> heightLimit, double windowHeight);

class SimpleAnimatedDropdown : public QWidget {
    Q_OBJECT
public:
    using Label = std::function<QString(const QVariant &)>;
    using Equals = std::function<bool(const QVariant &, const QVariant &)>;
    struct Options {
        QVariantList items;
        std::optional<QVariant> value;
        std::function<void(const std::optional<QVariant> &)> onChanged;
        Label label;   // none: the item's own text
        Equals equals; // none: QVariant equality
        QString noResultText;
        std::optional<double> heightLimit;
        int scrollThreshold = 5;
    };
    explicit SimpleAnimatedDropdown(Options options, QWidget *parent = nullptr);
    ~SimpleAnimatedDropdown() override;

    // What the parent passes on a rebuild: a value different from the previous one (under the
    // equality rule) becomes the chosen item; a new item list replaces the copy.
    void setValue(std::optional<QVariant> value);
    void setItems(QVariantList items);

    std::optional<QVariant> chosen() const { return _chosen; }
    bool isOpen() const { return _open; }
    QString labelOf(const QVariant &item) const;
    bool equals(const std::optional<QVariant> &a, const std::optional<QVariant> &b) const;
    double chevronTurn() const { return _turn; }
    void toggle();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void open();
    void close(bool update = true);
    void pick(const QVariant &item);
    void setOpenFlag(bool open);
    Options _o;
    std::optional<QVariant> _previousValue;
    std::optional<QVariant> _chosen;
    bool _open = false;
    double _turn = 0; // 0: chevron down, 0.5: up
    QPointer<QVariantAnimation> _spin;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace vel::kit
