// The embedded web view in a program that set up no shared GL context at its start: the first
// view loads the engine, makes the context the engine shares with the windows, and shows its page.
#include "web_view/embedded_web_view.h"
#include "web_view/web_engine_module.h"

#include "support/wait.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QOpenGLContext>
#include <gtest/gtest.h>

using vel::test::waitUntil;
using vel::webview::EmbeddedWebView;
using vel::webview::EmbeddedWebViewOptions;

namespace embedded_web_view_test {

QString runScript(EmbeddedWebView &view, const QString &script) {
    QVariant out;
    bool done = false;
    view.runJavaScript(script, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, 10000)) << script.toStdString();
    return out.toString();
}

TEST(EmbeddedWebView, TheFirstViewSetsUpTheSharedContextAndShowsItsPage) {
    ASSERT_TRUE(QFileInfo::exists(vel::webview::engineModulePath()));
    // As at the program's start: nothing of the engine yet.
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr);
    ASSERT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));

    QStringList asked;
    EmbeddedWebViewOptions options;
    options.allowNavigation = [&](const QUrl &url) {
        asked << url.toString();
        return false;
    };
    EmbeddedWebView view(options);
    EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_TRUE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    view.resize(320, 200);
    view.show();
    bool loaded = false;
    QObject::connect(&view, &EmbeddedWebView::loadFinished, [&](bool ok) { loaded = loaded || ok; });
    view.loadHtml(QStringLiteral("<html><body><p id='note'>shown</p></body></html>"),
                  QUrl(QStringLiteral("http://127.0.0.1/page")));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 20000));
    EXPECT_EQ(runScript(view, QStringLiteral("document.getElementById('note').textContent")), QStringLiteral("shown"));
    EXPECT_EQ(view.url(), QUrl(QStringLiteral("http://127.0.0.1/page")));

    // A second view finds all of it made; a navigation of the page is put to the caller.
    EmbeddedWebView second(options);
    runScript(view, QStringLiteral("location.href = 'http://127.0.0.1/elsewhere'; 'sent'"));
    ASSERT_TRUE(waitUntil([&] { return !asked.isEmpty(); }, 10000));
    EXPECT_EQ(asked.value(0), QStringLiteral("http://127.0.0.1/elsewhere"));
    EXPECT_EQ(view.url(), QUrl(QStringLiteral("http://127.0.0.1/page"))) << "the refused navigation is not followed";
}

} // namespace embedded_web_view_test
