// The engine's side of the embedded web view, built as the module data/web_engine.so.
#include "web_view/web_engine_module.h"

#include <QWebEngineFullScreenRequest>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>

namespace vel::webview {

namespace {

// Puts navigation requests to the caller's callback, except for one main-frame request after each
// loadOwn(). It keeps its own copy of the options, so the callbacks stay usable after the
// constructor's argument is gone.
class DecidingPage final : public QWebEnginePage {
public:
    DecidingPage(const EmbeddedWebViewOptions &options, QObject *parent) : QWebEnginePage(parent), _options(options) {
        connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
            if (_options.fullScreen) _options.fullScreen(request.toggleOn());
            request.accept();
        });
    }
    void loadOwn(const QString &html, const QUrl &base) {
        // Set before setHtml(), because the load it starts may come back as a navigation request
        // that has to find the flag raised.
        _ownLoad = true;
        setHtml(html, base);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame) override {
        // The page we load from text is the one navigation that is ours.
        if (isMainFrame && _ownLoad) {
            // The pass is good for one request: a link followed later in the main frame goes to
            // allowNavigation, as sub-frame requests do even while the flag is up.
            _ownLoad = false;
            return true;
        }
        return _options.allowNavigation && _options.allowNavigation(url);
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message, int,
                                  const QString &) override {
        // Keeps the level within the 0 to 2 promised to the callback: a value of 3 would arrive as
        // 2.
        if (_options.console) _options.console(std::clamp(int(level), 0, 2), message);
    }
    // Pages may open no windows.
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }

private:
    EmbeddedWebViewOptions _options;
    bool _ownLoad = false;
};

class WebEngineView final : public EngineView {
public:
    WebEngineView(const EmbeddedWebViewOptions &options, std::function<void(bool)> loadFinished, QWidget *parent) {
        // Qt parents own both objects: the view belongs to the given parent and the page to the
        // view. Deleting this wrapper therefore deletes neither, and its raw pointers are valid
        // only while the widget lives.
        _view = new QWebEngineView(parent);
        _page = new DecidingPage(options, _view);
        QWebEngineSettings *s = _page->settings();
        s->setAttribute(QWebEngineSettings::JavascriptEnabled, options.scripts);
        s->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        _view->setPage(_page);
        _page->setBackgroundColor(Qt::black);
        QObject::connect(_view, &QWebEngineView::loadFinished, _view, std::move(loadFinished));
        _view->setUrl(QUrl(QStringLiteral("about:blank")));
    }

    QWidget *widget() override { return _view; }
    void loadHtml(const QString &html, const QUrl &base) override { _page->loadOwn(html, base); }
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) override {
        // An empty std::function throws when called, so a script without a callback takes the
        // overload that reports no result.
        if (done) _page->runJavaScript(script, [done](const QVariant &v) { done(v); });
        else _page->runJavaScript(script);
    }
    QUrl url() const override { return _view->url(); }

private:
    QWebEngineView *_view = nullptr;
    DecidingPage *_page = nullptr;
};

} // namespace

} // namespace vel::webview

// C linkage keeps the plain name that the loader resolves as text. The number is compiled into the
// module, so comparing it with the program's own constant shows whether both were built for the
// same boundary.
extern "C" __attribute__((visibility("default"))) int velora_web_engine_version() {
    return vel::webview::kEngineModuleVersion;
}

// The caller owns the returned object, while its widget belongs to the parent.
extern "C" __attribute__((visibility("default"))) vel::webview::EngineView *
velora_web_engine_create_view(const vel::webview::EmbeddedWebViewOptions &options,
                              std::function<void(bool)> loadFinished, QWidget *parent) {
    return new vel::webview::WebEngineView(options, std::move(loadFinished), parent);
}
