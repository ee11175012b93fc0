#include "platform/support_mail/support_mail_composer.h"
#include "support/fake_mail_program.h"
#include "support/loop_watch.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {
struct Archive {
    QTemporaryDir dir;
    // The initialiser reads dir, so dir has to stay declared above root: members are initialised
    // in declaration order.
    QString root = dir.filePath(QStringLiteral("help-log-exports"));
    QString make(const QString &relative) {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("PK");
        return path;
    }
};

// Comes back empty if the wait gives up. An empty optional is not equal to false, so a call that
// never answers fails the checks below and does not pass as a refusal.
std::optional<bool> compose(vel::SupportMailComposer &composer, const QString &path, const QString &to) {
    std::optional<bool> answer;
    composer.compose(path, to, [&](bool ok) { answer = ok; });
    vel::test::waitUntil([&] { return answer.has_value(); });
    return answer;
}
} // namespace

TEST(SupportMail, HandsTheArchiveToTheMailProgramWithoutBlocking) {
    vel::test::FakeMailProgram program;
    Archive archive;
    const QString path = archive.make(QStringLiteral("export-1/журнал логов.zip"));
    vel::SupportMailComposer composer(archive.root);

    vel::test::LoopWatch loop;
    std::optional<bool> answer;
    composer.compose(path, QStringLiteral("support@example.com"), [&](bool ok) { answer = ok; });
    EXPECT_FALSE(answer.has_value()) << "the answer comes when the program has exited, not inside the call";
    ASSERT_TRUE(vel::test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_GT(loop.ticks(), 0);
    EXPECT_EQ(program.arguments(), (QStringList{"--attach", path, "support@example.com"}))
            << "the Cyrillic path arrives intact";
}

TEST(SupportMail, FailuresAnswerFalse) {
    vel::test::FakeMailProgram program;
    Archive archive;
    const QString path = archive.make(QStringLiteral("export-2/logs_archive.zip"));
    const QString outside = archive.dir.filePath(QStringLiteral("elsewhere.zip"));
    QFile(outside).open(QIODevice::WriteOnly);
    QFile::link(outside, archive.root + QStringLiteral("/export-2/link.zip"));
    vel::SupportMailComposer composer(archive.root);

    // The path and address are acceptable here, so the false answer comes from the exit code
    // alone.
    qputenv("FAKE_MAIL_EXIT", "3");
    EXPECT_EQ(compose(composer, path, QStringLiteral("support@example.com")), false) << "the program failed";
    qunsetenv("FAKE_MAIL_EXIT");
    // Forgets the failing run's arguments, so the emptiness check after the loop speaks only of
    // the refused calls.
    program.clear();

    const struct {
        QString path;
        QString to;
    } refused[] = {
            {outside, QStringLiteral("support@example.com")}, // not one of our archives
            {archive.root + QStringLiteral("/export-2/link.zip"), QStringLiteral("s@ex.com")}, // a link leading out
            {archive.root + QStringLiteral("/export-2/../../elsewhere.zip"), QStringLiteral("s@ex.com")},
            {QStringLiteral("export-2/logs_archive.zip"), QStringLiteral("s@ex.com")}, // relative
            {archive.root + QStringLiteral("/export-2/missing.zip"), QStringLiteral("s@ex.com")},
            {path, QStringLiteral("--utf8")}, // an option, not an address
            {path, QStringLiteral("a@b.com, c@d.com")},
            {path, QString()},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(compose(composer, r.path, r.to), false) << r.path.toStdString() << " " << r.to.toStdString();
    }
    EXPECT_TRUE(program.arguments().isEmpty()) << "a refused call never starts the program";

    // Path and address are the accepted pair again, which leaves the unknown program name as the
    // one cause of failure.
    composer.setProgram(QStringLiteral("velora-no-such-mail-program"));
    EXPECT_EQ(compose(composer, path, QStringLiteral("support@example.com")), false) << "a missing program";
}
