#pragma once

// Short outcomes at the bottom of the window ("Copied", "Couldn't send", "Task completed" with
// "Cancel"), drawn on the overlay layer above the content. Each message fades in, starts fading
// out after its display time and leaves after its removal delay, on the injectable timer source.
// Several messages do not queue: a later one is drawn over an earlier one.

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vel {
class TimerHandle;
}

namespace vel::kit {

struct SnackbarErrorOptions {
    QString subtitle;
    std::optional<int> disposeMs;
    std::optional<double> bottomPadding;
    bool longSnackbar = false;
};

class CustomOverlaySnackbar : public QWidget {
    Q_OBJECT
public:
    struct Config {
        int displayMs = 3000;
        int removeMs = 3500;
        QString title;
        QString subtitle;
        QString iconAsset;
        QColor background;
        QColor foreground;
        std::function<void()> onClose; // shows the close cross
        QString actionLabel;
        std::function<void()> onAction; // a tap anywhere on the surface
        double radius = 12;
        double verticalPadding = 16;
        double horizontalPadding = 20;
        std::optional<double> leftInset;    // 5 % of the window width when absent
        std::optional<double> rightInset;   // the same
        std::optional<double> bottomOffset; // 56 when absent
        bool longLayout = false;
        QString actionIconAsset;
        QFont titleFont;
    };

    using ErrorOptions = SnackbarErrorOptions;
    // Red, with a close button; registered with OverlaySnackbarManager. Returns the entry.
    static CustomOverlaySnackbar *showError(QWidget *context, const QString &title, ErrorOptions options = {});
    // Neutral, over the whole window.
    static CustomOverlaySnackbar *showSuccess(QWidget *context, const QString &title,
                                              std::optional<double> bottomPadding = {}, QString icon = {},
                                              bool showCloseIcon = true);
    // Compact, with an action line: a tap runs onAction (and onClosed never runs); without a tap
    // onClosed runs when the message leaves after 3 s.
    static CustomOverlaySnackbar *showDefaultWithAction(const QString &actionLabel, QWidget *context,
                                                        std::function<void()> onAction,
                                                        std::optional<double> extraRightOffset, const QString &message,
                                                        std::function<void()> onClosed = {});
    // Removes the entry when it is still on its overlay.
    static bool removeOverlay(QWidget *entry);

    const Config &config() const { return _config; }
    // The drawn surface in the entry's (the overlay layer's) coordinates.
    QRect surfaceRect() const;
    double opacity() const { return _opacity; }
    bool isFadingOut() const { return _fadingOut; }
    QWidget *surface() const { return _surface; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CustomOverlaySnackbar(Config config, QWidget *parent = nullptr);
    static CustomOverlaySnackbar *insert(QWidget *context, Config config);
    void startFadeOut();
    void setSurfaceOpacity(double opacity);
    void place();

    Config _config;
    QWidget *_surface;
    double _opacity = 0;
    bool _fadingOut = false;
    std::shared_ptr<TimerHandle> _displayTimer;
    std::shared_ptr<TimerHandle> _removeTimer;
};

// The register of the error messages on screen, so a screen can clear them all at once.
// An entry leaves the register when it is removed, whatever removed it.
class OverlaySnackbarManager {
public:
    static void add(QWidget *entry);
    static void removeAll();
    static int count();
};

// The one preview card shown while a long press on an assignee lasts.
class CustomOverlayController {
public:
    static CustomOverlayController &instance();
    // The card's top for a press at y in a window of that size: y - 50 within 12 ..
    // (height - 0.7 width - 12), and 12 when that range is empty.
    static double cardTop(double pressY, QSizeF window);
    void show(QWidget *context, QPointF globalPosition, QWidget *card);
    void hide();
    QWidget *current() const { return _entry; }

private:
    QPointer<QWidget> _entry;
};

} // namespace vel::kit
