#include "app/root/my_app.h"

#include "core/utils/logger/logger.h"
#include "screens/widgets/kit/navigator.h"
#include "screens/widgets/kit/overlay_host.h"

#include <QApplication>
#include "screens/widgets/kit/typing_watch.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>

namespace app {

MyApp::MyApp(QWidget *parent) : QWidget(parent), _content(new QStackedWidget(this)), _overlay(new QWidget(this)) {
    setObjectName(QStringLiteral("MyApp"));
    // Keys are watched from the first one on: what the program opens by itself waits for them.
    vel::kit::TypingWatch::instance();
    setWindowTitle(QStringLiteral("Velora"));
    setAutoFillBackground(true);
    setMinimumSize(kMinimumSize);
    _content->setObjectName(QStringLiteral("RootContent"));
    _overlay->setObjectName(QStringLiteral("RootOverlay"));
    // The overlay lets the pointer through wherever it has no child of its own.
    _overlay->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    _overlay->setAttribute(Qt::WA_NoSystemBackground, true);
    _overlay->raise();
    // The kit places its menus, snack bars and dialogs on the overlay; popups go on the root
    // navigator of the content.
    vel::kit::OverlayHost::attach(_overlay);
    (new vel::kit::Navigator(_content, this))->setRoot();
    // A tap anywhere outside a text field takes the keyboard focus away from the field.
    qApp->installEventFilter(this);
}

MyApp::~MyApp() {
    qApp->removeEventFilter(this);
    dispose();
}

void MyApp::addDisposeStep(QString name, std::function<void()> step) {
    _disposeSteps.emplace_back(std::move(name), std::move(step));
}

QStringList MyApp::disposeOrder() const {
    QStringList names;
    for (const auto &s : _disposeSteps) names << s.first;
    return names;
}

void MyApp::dispose() {
    if (_disposed) return;
    _disposed = true;
    for (auto &[name, step] : _disposeSteps) {
        try {
            step();
        } catch (const std::exception &e) {
            vel::logger().error(QStringLiteral("Root view dispose step failed: ") + name, QString::fromUtf8(e.what()));
        }
    }
}

void MyApp::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    _content->setGeometry(rect());
    _overlay->setGeometry(rect());
}

bool MyApp::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        QWidget *focused = QApplication::focusWidget();
        auto *target = qobject_cast<QWidget *>(watched);
        if (focused && target && isAncestorOf(target) && target != focused && !focused->isAncestorOf(target) &&
            focused->testAttribute(Qt::WA_InputMethodEnabled) && !target->testAttribute(Qt::WA_InputMethodEnabled))
            focused->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
