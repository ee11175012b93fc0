// The inline editor's single-property writes on a real file: each value lands in the task row,
// marked for sending, followed by a sync request.

#include "../../../data/services/tasks/task_db_fixture.h"

#include "data/services/task_properties_service/task_properties_service_impl.h"
#include "domain/bloc/task_properties/task_property_edits.h"
#include "support/fake_sync_service.h"
#include "support/fake_user_storage.h"

using namespace vel;
using namespace vel::test;

namespace {

// The edits run against the real properties service and a real file; only the user storage and the
// sync are fakes. A call's awaited bool says whether the row was written, and the tests then read
// the column back instead of trusting it.
class TaskPropertyEditsTest : public ::testing::Test {
protected:
    void SetUp() override {
        file.open();
        users->signIn(kMe);
        // The settings belong to the parts member, so the shared pointer gets a deleter that does
        // nothing; the default one would delete a member of the fixture. Users and sync stay
        // shared with the test, which later signs out and counts requests through them.
        edits = std::make_unique<TaskPropertyEdits>(
                std::make_shared<TaskPropertiesServiceImpl>(file.db),
                std::shared_ptr<SettingsService>(&parts.settings, [](SettingsService *) {}), users, sync);
    }
    QString column(const char *name, const char *uid = "T") {
        return file.db.database()
                .scalar(QStringLiteral("SELECT %1 FROM Tasks WHERE uid = ?").arg(QString::fromLatin1(name)),
                        {QString::fromLatin1(uid)})
                .textOr();
    }

    FixedNow now;
    TaskDb file;
    TaskServiceParts parts;
    std::shared_ptr<FakeUserStorage> users = std::make_shared<FakeUserStorage>();
    std::shared_ptr<FakeSyncService> sync = std::make_shared<FakeSyncService>();
    // Declared last and so destroyed first, before the settings it points to without owning them.
    std::unique_ptr<TaskPropertyEdits> edits;
};

TEST_F(TaskPropertyEditsTest, EachPropertyLandsInTheRowAndAsksForASync) {
    file.insert({{.uid = "T", .begin = "05.03.2024 09:00:00", .end = "05.03.2024 10:00:00"}});
    // Both columns get values that differ from what an edit leaves behind. Without this the final
    // checks for usn 0 and mark 1 could pass with no write at all.
    file.exec(QStringLiteral("UPDATE Tasks SET usn = 7, needSendObject = 0"));
    EXPECT_TRUE(vel::test::waitFor(edits->setTerm("T", wall("06.03.2024 09:00:00"), wall("06.03.2024 11:00:00"))));
    EXPECT_EQ(column("termEnd"), QStringLiteral("06.03.2024 11:00:00"));
    RepeatInfo weekly;
    weekly.insert(QStringLiteral("seriesType"), 2);
    EXPECT_TRUE(vel::test::waitFor(edits->setRepeat("T", weekly)));
    EXPECT_EQ(column("seriesType"), QStringLiteral("2"));
    EXPECT_TRUE(vel::test::waitFor(edits->setProject("T", QStringLiteral("P1"))));
    EXPECT_EQ(column("projectUid"), QStringLiteral("P1"));
    // No project means an emptied column, not an unchanged one.
    EXPECT_TRUE(vel::test::waitFor(edits->setProject("T", std::nullopt)));
    EXPECT_EQ(column("projectUid"), QString());
    EXPECT_TRUE(vel::test::waitFor(edits->setTags("T", {QStringLiteral("G1"), QStringLiteral("G2")})));
    // Several tags share one column, joined by two dots, so G1 and G2 become "G1..G2".
    EXPECT_EQ(column("tagUidsStr"), QStringLiteral("G1..G2"));
    EXPECT_TRUE(vel::test::waitFor(edits->setPerformer("T", kJan)));
    EXPECT_EQ(column("performerEmail"), kJan);
    EXPECT_TRUE(vel::test::waitFor(edits->setPerformer("T", std::nullopt))); // back to its creator
    EXPECT_EQ(column("performerEmail"), kMe);
    EXPECT_EQ(column("usn"), QStringLiteral("0"));
    EXPECT_EQ(column("needSendObject"), QStringLiteral("1"));
    // One request per successful call, without merging: term, repeat, project twice, tags and
    // performer twice make 7.
    EXPECT_EQ(sync->requests.size(), 7u);
}

TEST_F(TaskPropertyEditsTest, TheCreatorColoursForEverybodyAnyoneElseForHimself) {
    // MINE names no customer and counts as the signed-in user's own task; GIVEN was created by
    // kBoss. That difference alone decides which marker column is written.
    file.insert({{.uid = "MINE"}, {.uid = "GIVEN", .customer = kBoss}});
    EXPECT_TRUE(vel::test::waitFor(edits->setMarker("MINE", QStringLiteral("M1"))));
    EXPECT_TRUE(vel::test::waitFor(edits->setMarker("GIVEN", QStringLiteral("M2"))));
    EXPECT_EQ(column("markerUid", "MINE"), QStringLiteral("M1"));
    // The other column is checked as well, since a colour written to both would show a private
    // choice to everybody.
    EXPECT_EQ(column("userMarkerUid", "MINE"), QString());
    EXPECT_EQ(column("markerUid", "GIVEN"), QString());
    EXPECT_EQ(column("userMarkerUid", "GIVEN"), QStringLiteral("M2"));
    EXPECT_TRUE(vel::test::waitFor(edits->setMarker("MINE", std::nullopt)));
    EXPECT_EQ(column("markerUid", "MINE"), QString());
    // A task that is gone, or nobody signed in: nothing written, no sync.
    const auto syncs = sync->requests.size();
    EXPECT_FALSE(vel::test::waitFor(edits->setMarker("GONE", QStringLiteral("M1"))));
    // The edits object already exists, so the login has to be looked up at each call for this
    // sign-out to matter.
    users->login.reset();
    EXPECT_FALSE(vel::test::waitFor(edits->setPerformer("MINE", kJan)));
    EXPECT_EQ(sync->requests.size(), syncs);
}

} // namespace
