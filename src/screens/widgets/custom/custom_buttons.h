#pragma once

// The kit's small controls: the filled button and its standard icon-and-label form, the
// rounded action button, an icon button that stays busy while its action runs, the sign-in
// provider button, the check box, the app bars' back button, the round buttons of the creation
// headers, one segment of a two-way switch, the chat's scroll-to-newest button and the drag
// handle of bottom sheets. Labels come from the callers, already localised.

#include <QAbstractButton>
#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;

namespace vel::kit {

// 44 high, the content centred, clipped to the corner radius (6), on the background colour.
class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    CustomButton(QWidget *content, std::function<void()> onTap, QColor background, double radius = 6,
                 QWidget *parent = nullptr);
    // The standard form: a spinner while loading (and no tap), else the optional 24 x 24 icon, 8,
    // and the label cut with an ellipsis.
    static CustomButton *standart(QColor background, std::function<void()> onTap, const QString &label,
                                  QColor foreground, double radius = 6, const QString &iconAsset = {},
                                  bool isLoading = false, QWidget *parent = nullptr);
    bool takesTaps() const { return bool(_onTap); }
    QWidget *content() const { return _content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QWidget *_content;
    std::function<void()> _onTap;
    QColor _background;
    double _radius;
};

// 44 high, radius 6, the label or a spinner; disabled: disabledControlBackground and no presses.
// The loading flag does not stop presses.
class CustomCupertinoButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Options {
        QColor textColor;
        QColor background;
        QString label;
        bool isLoading = false;
        double height = 44;
        bool disabled = false;
        std::function<void()> onPressed;
    };
    explicit CustomCupertinoButton(Options options, QWidget *parent = nullptr);
    QColor backgroundColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Options _o;
    QWidget *_spinner = nullptr;
};

// An icon button that takes no presses while its action runs, shown in the busy colour then.
// A failing action still ends the busy state and its failure goes to the caller of press().
class AsyncIconButton : public QAbstractButton {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;
    AsyncIconButton(Action action, QString iconAsset, int iconSize, QColor color, QColor busyColor,
                    QWidget *parent = nullptr);
    bool isBusy() const { return _busy; }
    QCoro::Task<> press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Action _action;
    QString _icon;
    int _iconSize;
    QColor _color, _busyColor;
    bool _busy = false;
};

// A sign-in provider: an equal share of its row, surfaceBackground, a strongSurfaceBorder
// outline of radius 6, the icon untinted at 24 x 24.
class SocialButton : public QAbstractButton {
    Q_OBJECT
public:
    SocialButton(std::function<void()> onTap, QString iconAsset, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {24 + 24, 24 + 18}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString _icon;
};

// A square check box that keeps no state: a click asks for the negated value.
class CustomCheckbox : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor uncheckedFill;
        std::function<void(bool)> onChanged;
        bool value = false;
        double radius = 4;
        QColor uncheckedBorder;
        double size = 20;
    };
    explicit CustomCheckbox(Options options, QWidget *parent = nullptr);
    void setValue(bool value) {
        _o.value = value;
        update();
    }
    bool value() const { return _o.value; }
    // The check icon's box: 0.8 of the size.
    static double iconBox(double size) { return size * 0.8; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;

private:
    Options _o;
};

// Completes when the on-screen keyboard has gone; the focus is taken away first. The desktop
// has no such keyboard, so it completes at once.
QCoro::Task<> waitKeyboardClose();

// The back arrow of app bars: the tap callback, or one pop of the nearest navigator.
class CustomLeadingBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CustomLeadingBackButton(std::function<QCoro::Task<>()> onTap = {}, QMargins padding = {16, 0, 16, 0},
                                     QSize minimumSize = {}, bool waitForKeyboard = false, QWidget *parent = nullptr);
    QCoro::Task<> press();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<QCoro::Task<>()> _onTap;
    QMargins _padding;
    bool _wait;
};

// The 40 x 40 round button of the creation headers; without a callback it is disabled (and
// says so to accessibility) but looks the same.
QAbstractButton *creationHeaderButton(QColor iconColor, const QString &iconAsset, const QString &objectName,
                                      const QString &accessibleLabel, std::function<void()> onPressed, int iconSize,
                                      bool highlighted = false, QWidget *parent = nullptr);

// One segment of a two-way switch.
class CustomTabBarWidget : public QAbstractButton {
    Q_OBJECT
public:
    CustomTabBarWidget(const QString &title, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    void setSelected(bool selected) {
        _selected = selected;
        update();
    }
    bool isSelectedTab() const { return _selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool _selected;
};

// The round button that brings the newest chat message into view: 24 from the right edge at the
// bottom offset, fading over 100 ms; absent altogether while a voice message is recorded.
class BottomScrollButton : public QAbstractButton {
    Q_OBJECT
public:
    BottomScrollButton(std::function<void()> scrollToLatest, std::function<bool()> isRecording,
                       QWidget *parent = nullptr);
    void setShown(bool shown);
    // Re-reads the recording flag of the chat input.
    void refresh();
    bool isShown() const { return _shown; }
    double opacity() const;
    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::function<void()> _scroll;
    std::function<bool()> _recording;
    bool _shown = false;
    QGraphicsOpacityEffect *_effect;
};

// The drag handle at the top of a bottom sheet: a 30 x 6 bar; nothing (no room) inside the
// desktop picker dialog.
class Knob : public QWidget {
    Q_OBJECT
public:
    explicit Knob(QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool isInsidePickerDialog() const;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace vel::kit
