#pragma once

#include <QWidget>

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

protected:
    void closeEvent(QCloseEvent *event) override;
    void childEvent(QChildEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitContent();
    bool _quitWhenClosed = false;
};

} // namespace host
