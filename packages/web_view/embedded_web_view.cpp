#include "web_view/embedded_web_view.h"
#include "web_view/web_engine_module.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// The context every GL context of the windows and of the engine shares with (what the
// application would make at its start with Qt::AA_ShareOpenGLContexts set).
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace vel::webview {

namespace {

QOpenGLContext *g_shareContext = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void releaseShareContext() {
    if (QOpenGLContext::globalShareContext() == g_shareContext) qt_gl_set_global_share_context(nullptr);
    delete g_shareContext;
    g_shareContext = nullptr;
}

// Qt's note that the attribute comes after the application's start: it does, on purpose, with
// the context made here.
void quietLateAttributeNote(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (type == QtWarningMsg && message.startsWith(QLatin1String("Attribute")) &&
        message.endsWith(QLatin1String("must be set before QCoreApplication is created.")))
        return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// The engine draws its pages with GL contexts shared with the window's, through the global share
// context. It is made here, before the engine is loaded and before the first web view joins a
// window, so the start of a program that shows no web view never pays for it.
void prepareSharedGlContext() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
    if (!QOpenGLContext::globalShareContext()) {
        g_shareContext = new QOpenGLContext;
        g_shareContext->setFormat(QSurfaceFormat::defaultFormat());
        g_shareContext->create(); // without GL the engine draws in software
        qt_gl_set_global_share_context(g_shareContext);
        qAddPostRoutine(releaseShareContext);
    }
    if (!QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts)) {
        g_previousHandler = qInstallMessageHandler(quietLateAttributeNote);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
}

} // namespace

QString engineModulePath() { return QCoreApplication::applicationDirPath() + QStringLiteral("/data/web_engine.so"); }

CreateEngineView engineViewFactory() {
    static const CreateEngineView factory = []() -> CreateEngineView {
        prepareSharedGlContext();
        QLibrary module(engineModulePath());
        module.setLoadHints(QLibrary::PreventUnloadHint);
        using Version = int (*)();
        const auto version = reinterpret_cast<Version>(module.resolve(kEngineModuleVersionSymbol));
        if (!version) {
            qWarning("The web view's engine cannot be loaded: %s", qPrintable(module.errorString()));
            return nullptr;
        }
        if (version() != kEngineModuleVersion) {
            qWarning("The web view's engine %s is of another version", qPrintable(engineModulePath()));
            return nullptr;
        }
        return reinterpret_cast<CreateEngineView>(module.resolve(kCreateEngineViewSymbol));
    }();
    return factory;
}

struct EmbeddedWebView::Impl {
    std::unique_ptr<EngineView> engine;
};

EmbeddedWebView::EmbeddedWebView(EmbeddedWebViewOptions options, QWidget *parent)
    : QWidget(parent), _impl(std::make_unique<Impl>()) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (const CreateEngineView create = engineViewFactory()) {
        QPointer<EmbeddedWebView> self(this);
        _impl->engine.reset(create(
                options,
                [self](bool ok) {
                    if (self) Q_EMIT self->loadFinished(ok);
                },
                this));
        column->addWidget(_impl->engine->widget());
    } else {
        // Without its engine the view stays an empty black area, and every load fails.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
    }
}

// The engine's widget is a child of this one and goes with it; its page goes with the widget.
EmbeddedWebView::~EmbeddedWebView() = default;

void EmbeddedWebView::loadHtml(const QString &html, const QUrl &base) {
    if (_impl->engine) return _impl->engine->loadHtml(html, base);
    QTimer::singleShot(0, this, [this] { Q_EMIT loadFinished(false); });
}

void EmbeddedWebView::runJavaScript(const QString &script, std::function<void(const QVariant &)> done) {
    if (_impl->engine) return _impl->engine->runJavaScript(script, std::move(done));
    if (done) QTimer::singleShot(0, this, [done] { done(QVariant()); });
}

QUrl EmbeddedWebView::url() const { return _impl->engine ? _impl->engine->url() : QUrl(); }

} // namespace vel::webview
