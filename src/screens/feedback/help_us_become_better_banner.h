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
    QAbstractButton *closeButton() const { return _close; }
    QWidget *card() const { return _card; }

Q_SIGNALS:
    void hideRequested();
    void openRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool _canShow = false;
    QWidget *_card = nullptr;
    QAbstractButton *_close = nullptr;
};

} // namespace vel::feedback
