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
    // Shows the window once the application has put a view in it and asked for it to show, so
    // that its first frame is drawn with that view: while the start-up waits (a keychain asking
    // to unlock its keyring), no empty frame stands on the screen. shown runs then. A window
    // shown earlier by other means (a second launch) stays shown, and shown runs with the view.
    void showWithFirstContent(std::function<void()> shown);
    bool waitsForContent() const { return static_cast<bool>(_onContent); }
    // Once the native window exists: its backing store takes the window's size now, and its
    // memory is written a band per turn of the loop while the window is hidden. The system hands
    // out that memory page by page as it is first written, so the first frame, painted whole,
    // would otherwise pay for every page in one turn. Stops at the show, or when all is written.
    void prepareFirstFrame();
    bool firstFramePrepared() const { return _preparedRows >= _preparedHeight && _preparedHeight > 0; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void childEvent(QChildEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitContent();
    void contentArrived();
    void prepareNextBand();
    int _preparedRows = 0;
    int _preparedHeight = 0;
    std::function<void()> _onContent;
    bool _contentCheckQueued = false;
    bool _quitWhenClosed = false;
    std::function<bool()> _closeHandler;
};

} // namespace host
