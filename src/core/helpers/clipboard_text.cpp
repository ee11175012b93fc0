/*
 * Hands text to the installed writer or, while that one is empty, to the application's clipboard;
 * with no QGuiApplication instance the text goes nowhere.
 */
#include "core/helpers/clipboard_text.h"

#include <QClipboard>
#include <QGuiApplication>

namespace vel {

namespace {
ClipboardText::Writer &writer() {
    static ClipboardText::Writer w;
    return w;
}
} // namespace

void ClipboardText::set(const QString &text) {
    if (writer()) {
        writer()(text);
        return;
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) app->clipboard()->setText(text);
}

void ClipboardText::setWriter(Writer w) { writer() = std::move(w); }

} // namespace vel
