#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace vel {

// Opens an http or https link in the desktop's browser (or the program registered for it)
// through "xdg-open", started with an argument list, never through a shell; without that
// program, through the toolkit's own lookup of a browser. The answer says whether the link was
// handed over: false when the link is not a web link, no program could be started, or the
// program reported a failure (no browser, no handler). A program that keeps running (the
// browser it started stays attached to it) answers when it exits. openMail() hands a "mailto:"
// link to an explicit address over the same way, to the desktop's mail program.
class WebLinkLauncher : public QObject {
    Q_OBJECT
public:
    explicit WebLinkLauncher(QObject *parent = nullptr);

    static bool isWebLink(const QString &url);
    // "mailto:" and one address, without fields (nothing a mail program could attach or act on).
    static bool isMailLink(const QString &url);
    void open(const QString &url, std::function<void(bool opened)> done);
    void openMail(const QString &url, std::function<void(bool opened)> done);

    // The opener program; empty falls back to the toolkit. Tests point it at a script.
    void setProgram(const QString &program) { _program = program; }
    QString program() const { return _program; }

private:
    void hand(const QString &url, std::function<void(bool opened)> done);
    QString _program;
};

} // namespace vel
