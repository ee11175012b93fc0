#pragma once

// The boundary between an embedded web view and the engine behind it. The engine and the many
// libraries it brings are a module of their own (data/web_engine.so beside the program), loaded
// when the first web view is made: a start that shows no web view never maps them, and never
// sets up the GL context the engine shares with the window.

#include "web_view/embedded_web_view.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWidget;

namespace vel::webview {

// One page of the engine, shown by its widget.
class EngineView {
public:
    virtual ~EngineView() = default;
    // The engine's widget (a child of the parent the view was made with).
    virtual QWidget *widget() = 0;
    virtual void loadHtml(const QString &html, const QUrl &base) = 0;
    virtual void runJavaScript(const QString &script, std::function<void(const QVariant &)> done) = 0;
    virtual QUrl url() const = 0;
};

// The module's one entry point: a view under `parent`, each finished load told to `loadFinished`.
using CreateEngineView = EngineView *(*)(const EmbeddedWebViewOptions &options, std::function<void(bool)> loadFinished,
                                         QWidget *parent);
inline constexpr const char *kCreateEngineViewSymbol = "velora_web_engine_create_view";
inline constexpr int kEngineModuleVersion = 1;
inline constexpr const char *kEngineModuleVersionSymbol = "velora_web_engine_version";

// The module's file: data/web_engine.so beside the program.
QString engineModulePath();
// The module's entry point, the module loaded on the first call (after the GL context it shares
// with the windows is made); null when it cannot be loaded (the reason is logged once).
CreateEngineView engineViewFactory();

} // namespace vel::webview
