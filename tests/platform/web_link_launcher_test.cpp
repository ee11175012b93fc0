// The web link launcher against stand-in opener programs: what it hands over, and each way the
// hand-over fails (no such program, a failing program, a link that is not a web link).
#include "platform/web_links/web_link_launcher.h"
#include "support/wait.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace web_link_launcher_test {

// A shell script that records its arguments and exits with the given code.
QString opener(const QTemporaryDir &dir, int exitCode) {
    const QString path = dir.filePath(QStringLiteral("opener-%1").arg(exitCode));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexit %1\n").arg(exitCode).toUtf8());
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

std::optional<bool> open(vel::WebLinkLauncher &launcher, const QString &url) {
    std::optional<bool> answer;
    launcher.open(url, [&](bool ok) { answer = ok; });
    vel::test::waitUntil([&] { return answer.has_value(); });
    return answer;
}

TEST(WebLinkLauncher, HandsAWebLinkOverAndSaysWhenItCouldNot) {
    QTemporaryDir dir;
    vel::WebLinkLauncher launcher;
    const QString link = QStringLiteral("https://t.me/velora_bot?start=link-A");
    struct Case {
        const char *what;
        QString program;
        QString url;
        bool opened;
    };
    const Case cases[] = {
            {"the opener took it", opener(dir, 0), link, true},
            {"no browser or handler (the opener fails)", opener(dir, 3), link, false},
            {"no opener program", dir.filePath(QStringLiteral("missing")), link, false},
            {"not a web link", opener(dir, 0), QStringLiteral("file:///etc/passwd"), false},
            {"an option in disguise", opener(dir, 0), QStringLiteral("--help"), false},
    };
    for (const Case &c : cases) {
        launcher.setProgram(c.program);
        const std::optional<bool> answer = open(launcher, c.url);
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_EQ(*answer, c.opened) << c.what;
    }
    QFile args(opener(dir, 0) + QStringLiteral(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().trimmed(), link.toUtf8()) << "the link is the one argument";
}

// A mail link goes the same way, to an explicit address only: a field a mail program might act
// on (an attachment) or a web link is refused before anything starts.
TEST(WebLinkLauncher, HandsAMailAddressOverAndSaysWhenNoMailProgramTookIt) {
    QTemporaryDir dir;
    vel::WebLinkLauncher launcher;
    const QString link = QStringLiteral("mailto:support@example.com");
    struct Case {
        const char *what;
        QString program;
        QString url;
        bool opened;
    };
    const Case cases[] = {
            {"a mail program took it", opener(dir, 0), link, true},
            {"no mail program (the opener fails)", opener(dir, 3), link, false},
            {"no opener program", dir.filePath(QStringLiteral("missing")), link, false},
            {"an attachment asked for", opener(dir, 0), link + QStringLiteral("?attach=/etc/passwd"), false},
            {"two addresses", opener(dir, 0), QStringLiteral("mailto:a@example.com,b@example.com"), false},
            {"no address", opener(dir, 0), QStringLiteral("mailto:"), false},
            {"a web link", opener(dir, 0), QStringLiteral("https://example.com/"), false},
    };
    for (const Case &c : cases) {
        launcher.setProgram(c.program);
        std::optional<bool> answer;
        launcher.openMail(c.url, [&](bool ok) { answer = ok; });
        vel::test::waitUntil([&] { return answer.has_value(); });
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_EQ(*answer, c.opened) << c.what;
    }
    QFile args(opener(dir, 0) + QStringLiteral(".args"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    EXPECT_EQ(args.readAll().trimmed(), link.toUtf8()) << "the address is the one argument";
}

} // namespace web_link_launcher_test
