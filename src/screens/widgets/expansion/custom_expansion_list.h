#pragma once

// A titled group that folds: a header row with a chevron that turns a quarter (right when
// closed, down when open) over 400 ms, and a body that unrolls downwards. The open state lives
// in a small controller that the owner creates, so it survives rebuilds and can be changed from
// outside. FilterMenuController is the process-wide holder of the one filter or action menu open
// at a time.

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>

class QAbstractButton;

namespace vel {

namespace kit {
class Route;
}

class MinimalExpansionController : public QObject {
    Q_OBJECT
public:
    explicit MinimalExpansionController(bool isExpanded = false, QObject *parent = nullptr)
        : QObject(parent), _expanded(isExpanded) {}
    bool isExpanded() const { return _expanded; }
    void expand();
    void collapse();
    void toggle();

Q_SIGNALS:
    void changed();

private:
    bool _expanded;
};

class CustomExpansionList : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QMargins headerPadding;
        QWidget *trailingIcon = nullptr; // the chevron by default
        int iconSpacing = 10;
        std::function<void()> onHeaderTap; // replaces the toggle
        bool isExpandable = true;
        bool maintainState = false; // kept for callers; the body always stays built
    };
    CustomExpansionList(QWidget *header, QWidget *body, MinimalExpansionController *controller, Options options,
                        QWidget *parent = nullptr);
    // Follows another controller; the animation jumps to its state.
    void setController(MinimalExpansionController *controller);
    QAbstractButton *headerButton() const { return _button; }
    QWidget *body() const { return _body; }
    // 0 closed .. 1 open.
    double openness() const { return _value; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override;
    // A body whose content changed its height (its first row came) is laid out again.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void relayout();

    QWidget *_header;
    QWidget *_body;
    QPointer<MinimalExpansionController> _controller;
    QMetaObject::Connection _link;
    Options _o;
    QAbstractButton *_button;
    QWidget *_chevron = nullptr;
    QWidget *_clip;
    QVariantAnimation _animation;
    double _value = 0;
};

class FilterMenuController {
public:
    static FilterMenuController &instance();
    // The owner names its menu's route just before showing it, and calls clear once it closed.
    void setMenu(kit::Route *route) { _menu = route; }
    // Closes exactly the stored menu (never whatever is on top), then forgets it.
    void close();
    void clear() { _menu = nullptr; }
    bool hasMenu() const { return !_menu.isNull(); }

private:
    QPointer<kit::Route> _menu;
};

} // namespace vel
