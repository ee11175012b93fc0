#pragma once

// An embedded web view: a page loaded from text with a base address, every navigation it is
// about to follow put to the caller's decision (the page's own load excepted), its console lines
// handed to the caller, and full screen requests accepted. The engine's types stay inside.

#include <QUrl>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

namespace vel::webview {

struct EmbeddedWebViewOptions {
    // Whether a navigation to the address may go on; none refuses every one.
    std::function<bool(const QUrl &)> allowNavigation;
    // A console line of the page: level 0 info, 1 warning, 2 error.
    std::function<void(int level, const QString &message)> console;
    // Full screen entered (true) or left (false).
    std::function<void(bool)> fullScreen;
    // Script runs; media may play without a user gesture; frames may go full screen.
    bool scripts = true;
};

class EmbeddedWebView : public QWidget {
    Q_OBJECT
public:
    explicit EmbeddedWebView(EmbeddedWebViewOptions options, QWidget *parent = nullptr);
    ~EmbeddedWebView() override;
    // Loads html as the page of base (about:blank is shown until then).
    void loadHtml(const QString &html, const QUrl &base);
    void runJavaScript(const QString &script, std::function<void(const QVariant &)> done = {});
    QUrl url() const;

Q_SIGNALS:
    void loadFinished(bool ok);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace vel::webview
