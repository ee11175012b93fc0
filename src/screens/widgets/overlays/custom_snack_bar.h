#pragma once

// The window's snack-bar messenger: one message at a time at the bottom centre, later ones wait
// in line. A message is a dark box (at most 480 wide) with an optional icon and two lines of text
// (or a view of the caller's in place of the text); it leaves after its duration. A tap works
// once: it runs the caller's action and then, unless told otherwise, closes the screen or sheet
// it was shown from.

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace vel {
class TimerHandle;
}

namespace vel::kit {

struct SnackBarOptions {
    std::optional<QColor> backgroundColor; // the inverse background when absent
    std::optional<QColor> textColor;       // the inverse text (and the snack-bar icon colour) when absent
    bool closeScreen = true;               // a tap also closes the context's screen or sheet
    // Built into the box in place of the message text (the box owns it).
    std::function<QWidget *(QWidget *parent)> contentMessage;
    int durationMs = 4000;
    QString icon; // an SVG asset
    std::function<void()> onTap;
};

class CustomSnackBar : public QWidget {
    Q_OBJECT
public:
    // Hands the message to the messenger of context's window; it shows once those before it left.
    static void showSnackBar(QWidget *context, const QString &message, SnackBarOptions options = {});
    // The message on screen in context's window, if any, and the number waiting behind it.
    static CustomSnackBar *current(const QWidget *context);
    static int waiting(const QWidget *context);
    // A content view of a text followed by a link part drawn underlined in the accent colour
    // ("Task added to Inbox", "Task assigned to Anna").
    static std::function<QWidget *(QWidget *parent)> textWithLink(QString text, QString link);

    const QString &message() const { return _message; }
    QWidget *box() const { return _box; }
    bool tapped() const { return _tapped; }

protected:
    void resizeEvent(QResizeEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    CustomSnackBar(QString message, SnackBarOptions options, QPointer<QWidget> context, QWidget *parent = nullptr);
    void place();
    void tap();
    friend class SnackBarMessenger;

    QString _message;
    SnackBarOptions _options;
    QPointer<QWidget> _context;
    QWidget *_box = nullptr;
    bool _tapped = false;
};

} // namespace vel::kit
