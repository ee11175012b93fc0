#include "web_view/embedded_web_view.h"

#include <QVBoxLayout>
#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

namespace vel::webview {

namespace {

class DecidingPage final : public QWebEnginePage {
public:
    DecidingPage(const EmbeddedWebViewOptions &options, QObject *parent) : QWebEnginePage(parent), _options(options) {
        connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
            if (_options.fullScreen) _options.fullScreen(request.toggleOn());
            request.accept();
        });
    }
    void loadOwn(const QString &html, const QUrl &base) {
        _ownLoad = true;
        setHtml(html, base);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        // The page we load from text is the one navigation that is ours.
        if (isMainFrame && _ownLoad) {
            _ownLoad = false;
            return true;
        }
        return _options.allowNavigation && _options.allowNavigation(url);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int,
                                  const QString &) override {
        if (_options.console) _options.console(std::clamp(int(level), 0, 2), message);
    }
    // Pages may open no windows.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    EmbeddedWebViewOptions _options;
    bool _ownLoad = false;
};

} // namespace

struct EmbeddedWebView::Impl {
    EmbeddedWebViewOptions options;
    QWebEngineView *view = nullptr;
    DecidingPage *page = nullptr;
};

EmbeddedWebView::EmbeddedWebView(EmbeddedWebViewOptions options, QWidget *parent)
    : QWidget(parent), _impl(std::make_unique<Impl>()) {
    _impl->options = std::move(options);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _impl->view = new QWebEngineView(this);
    _impl->page = new DecidingPage(_impl->options, _impl->view);
    QWebEngineSettings *s = _impl->page->settings();
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, _impl->options.scripts);
    s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    _impl->view->setPage(_impl->page);
    _impl->page->setBackgroundColor(Qt::black);
    connect(_impl->view, &QWebEngineView::loadFinished, this, &EmbeddedWebView::loadFinished);
    column->addWidget(_impl->view);
    _impl->view->setUrl(QUrl(QStringLiteral("about:blank")));
}

EmbeddedWebView::~EmbeddedWebView() = default;

void EmbeddedWebView::loadHtml(const QString &html, const QUrl &base) { _impl->page->loadOwn(html, base); }

void EmbeddedWebView::runJavaScript(const QString &script, std::function<void(const QVariant &)> done) {
    if (done) _impl->page->runJavaScript(script, [done](const QVariant &v) { done(v); });
    else _impl->page->runJavaScript(script);
}

QUrl EmbeddedWebView::url() const { return _impl->view->url(); }

} // namespace vel::webview
