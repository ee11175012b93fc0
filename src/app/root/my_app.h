#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QWidget>
#include <functional>
#include <vector>

namespace app {

// The root view: the content (one navigator stack) and, above it, the overlay layer on which
// menus, popovers, snack bars and the application's own dialogs are placed. It lives as long as
// the window; disposing it stops the window-bound background work in a fixed order.
class MyApp : public QWidget {
    Q_OBJECT
public:
    // The smallest window in which every page stays usable: the pages' side panels give way
    // to their content below 744 pixels, and the sidebar's items need 520 in height.
    static constexpr QSize kMinimumSize{640, 520};

    explicit MyApp(QWidget *parent = nullptr);
    ~MyApp() override;

    QStackedWidget *content() const { return _content; }
    QWidget *overlay() const { return _overlay; }

    // Work to run when the root view goes away, in the order registered.
    void addDisposeStep(QString name, std::function<void()> step);
    QStringList disposeOrder() const;

    // Runs the disposal steps once (also run by the destructor).
    void dispose();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStackedWidget *_content;
    QWidget *_overlay;
    std::vector<std::pair<QString, std::function<void()>>> _disposeSteps;
    bool _disposed = false;
};

} // namespace app
