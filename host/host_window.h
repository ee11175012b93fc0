#pragma once

#include <QWidget>
#include <functional>

namespace host {

// The main window. It holds the application's root view as its only child, filling the client
// area; the window is created hidden and shown once the application has put its first view in.
class HostWindow : public QWidget {
    Q_OBJECT
public:
    explicit HostWindow(QWidget *parent = nullptr);

    // Places the window at a logical origin with a logical size; Qt scales to the screen's DPI.
    bool createMainWindow(const QString &title, QPoint origin, QSize size);
    void setQuitWhenClosed(bool quit) { _quitWhenClosed = quit; }
    bool quitWhenClosed() const { return _quitWhenClosed; }
    // Decides a close request: true lets the window close (and the program end when it quits
    // when closed); false keeps the program running (the handler hid the window to the tray).
    void setCloseHandler(std::function<bool()> handler) { _closeHandler = std::move(handler); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitContent();
    bool _quitWhenClosed = false;
    std::function<bool()> _closeHandler;
};

} // namespace host
