#pragma once

// The small card that asks for feedback. It takes no space while feedback may not be asked for;
// its close icon asks to hide it, a tap elsewhere asks to open the feedback sheet.

#include <QMargins>
#include <QWidget>
#include <optional>

class QAbstractButton;

namespace vel::feedback {

class HelpUsBecomeBetterBanner : public QWidget {
    Q_OBJECT
public:
    explicit HelpUsBecomeBetterBanner(std::optional<QColor> background = std::nullopt, QMargins padding = {},
                                      QWidget *parent = nullptr);
    void setCanShowFeedback(bool canShow);
    bool canShowFeedback() const { return _canShow; }
    // Another banner shows the invitation where this one stands (a page with its own place for
    // it): this one stays out of sight while suppressed.
    void setSuppressed(bool suppressed);
    // The banner does not arrive under the pointer: while the pointer is over `area` (what the
    // banner's arrival would push down), it waits until the pointer leaves it or it is hidden.
    void holdArrivalWhilePointerOver(QWidget *area);
    // Allowed but waiting for the pointer to leave.
    bool arrivalHeld() const { return _held; }
    QAbstractButton *closeButton() const { return _close; }
    QWidget *card() const { return _card; }

Q_SIGNALS:
    void hideRequested();
    void openRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyVisibility();

    bool _canShow = false;
    bool _suppressed = false;
    bool _held = false;
    QWidget *_area = nullptr;
    QWidget *_card = nullptr;
    QAbstractButton *_close = nullptr;
};

} // namespace vel::feedback
