// The fixed content of the training section: demo calendar dates, achievements, video courses
// and the embed helper of the outside video host.
#include "core/l10n/app_localizations.h"
#include "domain/cubit/training/education_calendar_cubit.h"
#include "domain/cubit/training/education_questions_cubits.h"
#include "domain/cubit/training/productivity_cubit.h"
#include "domain/cubit/training/video_courses.h"

#include <gtest/gtest.h>

#include <QUrlQuery>

using namespace vel;

namespace training_content_test {

// Noon UTC by default, which lies well inside a day. The demo ranges run from 00:00:00 to 23:59:59
// UTC, so a date made here never sits on their edge.
QDateTime at(int y, int m, int d, int h = 12) { return QDateTime(QDate(y, m, d), QTime(h, 0), Qt::UTC); }

TEST(EducationCalendarDemo, TasksWhoseRangePassedGoToNextYear) {
    ScopedLanguage en(QStringLiteral("en"));
    const auto tasks = localizedEducationCalendarDemoTasks();
    ASSERT_EQ(tasks.size(), 20);
    ASSERT_EQ(localizedEducationCalendarDemoMarkers().size(), 5);
    // Looks a task up by its English title, which is why the language is fixed above. An unknown
    // title gives an empty task, so the expectations fail instead of the lookup.
    auto find = [&](const char *title) {
        for (const auto &t : tasks)
            if (t.title == QLatin1String(title)) return t;
        return EducationCalendarDemoTask{};
    };
    const QDateTime march2 = at(2026, 3, 2);
    const auto strategy = find("Prepare annual strategy");
    // The range starts on 13 January and its last day is 24 January, so by 2 March 2026 it is over
    // and the task is shown in 2027.
    EXPECT_EQ(educationDemoTaskYear(strategy, march2), 2027);
    EXPECT_EQ(strategy.termBegin(2027), QDateTime(QDate(2027, 1, 13), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(educationDemoTaskYear(find("Update the mobile app"), march2), 2027);
    const auto spring = find("Launch spring ad campaign");
    // This range ends on 4 April, which is still ahead on 2 March, so the year stays 2026.
    EXPECT_EQ(educationDemoTaskYear(spring, march2), 2026);
    EXPECT_EQ(spring.termEnd(2026), QDateTime(QDate(2026, 4, 4), QTime(23, 59, 59), Qt::UTC));
    EXPECT_EQ(spring.markerName, QStringLiteral("Marketing"));
    // Noon on the last day is still before 23:59:59. If the end were taken as the start of that
    // day, the task would jump to 2027 a day early.
    EXPECT_EQ(educationDemoTaskYear(strategy, at(2026, 1, 24)), 2026) << "its last day has not passed";
    const auto holidays = find("New Year holidays");
    const QDateTime january5 = at(2026, 1, 5);
    // A range that crosses the new year: it begins in December of one year and ends in January of
    // the next. The year is taken from the function and only the resulting dates are checked, 29
    // December 2026 to 11 January 2027.
    const int year = educationDemoTaskYear(holidays, january5);
    EXPECT_EQ(holidays.termBegin(year), QDateTime(QDate(2026, 12, 29), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(holidays.termEnd(year), QDateTime(QDate(2027, 1, 11), QTime(23, 59, 59), Qt::UTC));
}

TEST(Achievements, UnlockingAndTextsFollowTheId) {
    AchievementData data = AchievementData::defaults();
    ASSERT_EQ(data.items.size(), 10);
    data.items[1].value = 12; // completed at 10
    data.items[2].value = 4;  // completed at 5
    // Item 1 has 12 of 10 and counts, item 2 has 4 of 5 and does not. The result of 1 also shows
    // that no other default item starts unlocked.
    EXPECT_EQ(AchievementPresentation::unlockedCount(data), 1);
    // Picture numbers start at one while the list starts at zero, so index 1 uses achievement_2
    // and index 9 uses achievement_10.
    EXPECT_EQ(AchievementPresentation::icon(data.items[1]),
              QStringLiteral("assets/icons/achievements/achievement_2.png"));
    EXPECT_EQ(AchievementPresentation::lockedIcon(data.items[9]),
              QStringLiteral("assets/icons/achievements/achievement_10_locked.png"));
    // The id is matched without regard to case, and the value is raised to exactly the item's
    // target, 5. The changed data is the return value, so it has to be assigned.
    data = AchievementPresentation::setCompletedValue(data, data.items[2].id.toLower());
    EXPECT_EQ(data.items[2].value, 5);
    EXPECT_EQ(AchievementPresentation::unlockedCount(data), 2);
    // Titles and icons, unlike setCompletedValue, look for the exact id: the lower-case form of a
    // known id falls back to the texts and picture for an unknown one.
    AchievementItem unknown{data.items[0].id.toLower(), 3, 1};
    ScopedLanguage ru(QStringLiteral("ru"));
    EXPECT_EQ(AchievementPresentation::title(unknown), QStringLiteral("Достижение не найдено"));
    EXPECT_EQ(AchievementPresentation::icon(unknown),
              QStringLiteral("assets/icons/achievements/achievement_not_found.png"));
    EXPECT_EQ(AchievementPresentation::title(data.items[0]), QStringLiteral("Разгрузил голову"));
    // Nested inside the Russian scope. The same item now reads in English, so the title is looked
    // up at each call and not stored in the item.
    ScopedLanguage en(QStringLiteral("en"));
    EXPECT_EQ(AchievementPresentation::title(unknown), QStringLiteral("Achievement not found"));
    EXPECT_EQ(AchievementPresentation::unlockedCount(AchievementData{}), 0);
}

TEST(VideoCourses, LessonListsInCourseOrder) {
    ScopedLanguage ru(QStringLiteral("ru"));
    const auto remote = getCourseVideos(VideoCourseKind::remoteBusiness);
    ASSERT_EQ(remote.size(), 17);
    // Bonus videos sit among the lessons, at positions 7 and 11 for example, so a position in the
    // list is not a lesson number.
    EXPECT_EQ(remote[0].title, QStringLiteral("Урок 1."));
    EXPECT_EQ(remote[7].title, QStringLiteral("Бонус: баланс 2024"));
    EXPECT_EQ(remote[11].title, QStringLiteral("Бонус: правила делегирования"));
    EXPECT_EQ(remote[0].previewAsset, QStringLiteral("assets/images/remote_business/lesson_01.png"));
    const auto upgrade = getCourseVideos(VideoCourseKind::upgrade);
    ASSERT_EQ(upgrade.size(), 10);
    // The two courses name their pictures differently: lesson_01.png with a leading zero there,
    // lesson_1.jpg without one here.
    EXPECT_EQ(upgrade[0].previewAsset, QStringLiteral("assets/images/upgrade_course/lesson_1.jpg"));
    // Both states hold the same videos, so only the course kind can make them differ. Equality has
    // to include it.
    EXPECT_NE(VideoCourseState({VideoCourseKind::upgrade, remote}),
              VideoCourseState({VideoCourseKind::remoteBusiness, remote}));
}

TEST(VideoEmbed, AddressesBecomeEmbedAddressesWithAutoplay) {
    const QString root = QStringLiteral("https://video.example");
    // The /video/ prefix becomes /play/embed/ and the rest of the path stays, including the
    // private part. The p parameter must survive, and autoplay=1 is added beside it.
    const QUrl priv(
            VideoEmbed::buildVideoEmbedUrl(QStringLiteral("https://video.example/video/private/ab12/?p=K9"), root));
    EXPECT_EQ(priv.path(), QStringLiteral("/play/embed/private/ab12/"));
    EXPECT_EQ(QUrlQuery(priv).queryItemValue(QStringLiteral("p")), QStringLiteral("K9"));
    EXPECT_EQ(QUrlQuery(priv).queryItemValue(QStringLiteral("autoplay")), QStringLiteral("1"));
    // This address has no closing slash, and the embed path gains one.
    const QUrl plain(VideoEmbed::buildVideoEmbedUrl(QStringLiteral("https://video.example/video/xyz"), root));
    EXPECT_EQ(plain.path(), QStringLiteral("/play/embed/xyz/"));
    // An address that is already an embed one keeps its path. Its autoplay=0 has to be replaced,
    // not joined by a second value: queryItemValue returns the first match, so an old 0 in front
    // would fail the check.
    const QUrl embed(
            VideoEmbed::buildVideoEmbedUrl(QStringLiteral("https://video.example/play/embed/q/?autoplay=0&t=5"), root));
    EXPECT_EQ(embed.path(), QStringLiteral("/play/embed/q/"));
    EXPECT_EQ(QUrlQuery(embed).queryItemValue(QStringLiteral("autoplay")), QStringLiteral("1"));
    EXPECT_EQ(QUrlQuery(embed).queryItemValue(QStringLiteral("t")), QStringLiteral("5"));
}

TEST(VideoEmbed, OnlyHttpsOnTheHostsDomainsIsFollowed) {
    const QStringList domains = {QStringLiteral("video.example"), QStringLiteral("media.example")};
    // A domain matches itself or a subdomain, in any letter case, as cdn.MEDIA.example shows. The
    // dot boundary matters: evilvideo.example merely ends in the same letters, and
    // video.example.evil.test merely begins with them. about:blank passes while about:srcdoc does
    // not, so the about scheme as such is not enough.
    const struct {
        const char *address;
        bool allowed;
    } cases[] = {{"", true},
                 {"about:blank", true},
                 {"https://video.example/play/embed/1/", true},
                 {"https://cdn.MEDIA.example/x", true},
                 {"http://video.example/", false},
                 {"https://evilvideo.example/", false},
                 {"https://video.example.evil.test/", false},
                 {"data:text/html,<script>x</script>", false},
                 {"about:srcdoc", false},
                 {"javascript:alert(1)", false}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoEmbed::isAllowedVideoNavigation(QString::fromLatin1(c.address), domains), c.allowed)
                << c.address;
    const QString page = VideoEmbed::buildVideoEmbedPage(QStringLiteral("https://video.example/video/1"),
                                                         QStringLiteral("https://video.example"));
    // The page's script has to drop messages that come from another window or another origin than
    // the embedded player.
    EXPECT_TRUE(page.contains(QStringLiteral("e.source!==frame.contentWindow||e.origin!==ORIGIN")));
    EXPECT_TRUE(page.contains(QStringLiteral("postMessage(JSON.stringify(m),ORIGIN)")));
    // A target of '*' would deliver a message to whatever origin the frame holds at that moment,
    // so the page must name the origin instead.
    EXPECT_FALSE(page.contains(QStringLiteral("'*'")));
}

TEST(LifeStrategyAnswers, LinesAreTrimmedAndRepeatsDropped) {
    // Trimming removes the carriage return and the spaces around b, the blank line is dropped, and
    // the second a goes as a repeat. A stays, because the comparison respects case.
    EXPECT_EQ(parseAnswerLines(QStringLiteral("a\r\n\n  b  \nA\na")), (QStringList{"a", "b", "A"}));
    ScopedLanguage en(QStringLiteral("en"));
    const auto questions = localizedLifeStrategyQuestions();
    ASSERT_EQ(questions.size(), 10);
    for (const auto &q : questions) EXPECT_EQ(q.presets.size(), 6);
    EXPECT_EQ(localizedBrainDumpConfigs().size(), 9);
}

} // namespace training_content_test
