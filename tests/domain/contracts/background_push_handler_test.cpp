// Push messages handled in the background: the reminder they carry becomes a local
// notification (the planner's id for the task) and is acknowledged; a change signal syncs.

#include "data/services/local_notifications_service/local_notifications_service_impl.h"
#include "domain/contracts/integrations/background_push_handler.h"
#include "domain/models/background_push/background_push_data.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/fake_clock.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace {

// Accepts each call and shows nothing, so the tests judge a push by what NotificationSchedule
// holds as pending. initialize answers true, as a presenter that started properly would.
class SilentPresenter final : public NotificationPresenter {
public:
    QCoro::Task<bool> initialize() override { co_return true; }
    QCoro::Task<> show(LocalNotification) override { co_return; }
    QCoro::Task<> close(int) override { co_return; }
};

class BackgroundPushTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform language is pinned to "en", so the reminder text does not depend on the
        // machine running the tests.
        LocalNotificationsHooks hooks;
        hooks.platformLanguage = [] { return QStringLiteral("en"); };
        notifications = std::make_shared<LocalNotificationsServiceImpl>(schedule, hooks);
        handler = std::make_unique<BackgroundPushHandler>(
                notifications, prefs, BackgroundPushHandler::Hooks{[this](QString uid) -> QCoro::Task<> {
                    // The hook receives the uid_json text, not the task's uid: for T1 that is
                    // "J-T1", recorded as "ack:J-T1". push writes "sync" to the same list, so one
                    // comparison checks both calls and their order.
                    order << QStringLiteral("ack:") + uid;
                    co_return;
                }});
    }
    QString obj(const QString &uid, int minutesAhead, int operation = 1, bool withUidJson = true) {
        BackgroundPushData d;
        d.operation = operation;
        d.uid = uid;
        d.name = QStringLiteral("Call Bob");
        // Qt::ISODate writes whole seconds, so the fake clock's milliseconds are lost here and an
        // expected moment has to drop them too.
        d.dateBegin = time.clock.now().addSecs(minutesAhead * 60).toUTC().toString(Qt::ISODate);
        if (withUidJson) d.uidJson = QStringLiteral("J-") + uid;
        return QString::fromStdString(d.toJson().dump());
    }
    void push(QMap<QString, QString> data) {
        auto sync = [this]() -> QCoro::Task<> {
            order << QStringLiteral("sync");
            co_return;
        };
        // Waiting runs the handler to its end, so a test may look at the schedule and at order
        // right after push.
        vel::test::waitFor(handler->firebaseMessagingBackgroundHandler(std::move(data), sync));
    }
    std::optional<PendingNotification> pendingOf(int id) const {
        for (const auto &p : schedule->pending())
            if (p.id == id) return p;
        return std::nullopt;
    }

    // Members are built from top to bottom and destroyed in reverse, so env and time exist before
    // the preferences and the schedule and outlive them.
    TempEnv env;
    ScopedFakeTime time;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    std::shared_ptr<NotificationSchedule> schedule =
            std::make_shared<NotificationSchedule>(std::make_shared<SilentPresenter>());
    std::shared_ptr<LocalNotificationsServiceImpl> notifications;
    std::unique_ptr<BackgroundPushHandler> handler;
    QStringList order;
};

// Comparing the dumped text fixes the key order as well as the values. Unset fields are written as
// null instead of being left out, and must read back as unset for the two objects to be equal.
TEST(BackgroundPushData, WritesSixKeysInOrderWithNullsAndReadsThemBack) {
    BackgroundPushData d;
    d.uid = QStringLiteral("T");
    EXPECT_EQ(d.toJson().dump(),
              R"({"operation":null,"uid":"T","name":null,"date_begin":null,"title":null,"uid_json":null})");
    EXPECT_EQ(BackgroundPushData::fromJson(nlohmann::json::parse(d.toJson().dump())), d);
}

TEST_F(BackgroundPushTest, AReminderIsScheduledUnderThePlannersIdThenAcknowledgedThenSynced) {
    vel::test::waitFor(prefs->setValue(QStringLiteral("notificationDelay.key"), qint64(3))); // 15 minutes
    // The stored choice wins over the platform's "en": the title is Russian and the payload
    // carries the locale "ru".
    vel::test::waitFor(prefs->setValue(QStringLiteral("language.key"), QStringLiteral("russian")));
    push({{"obj", obj("T1", 60)}, {"action", "GetChanges"}});
    const auto p = pendingOf(notificationIdOf("T1"));
    ASSERT_TRUE(p);
    EXPECT_EQ(*p->title, QStringLiteral("Напоминание"));
    // The task begins in 60 minutes and the lead is 15, so the reminder is due in 45, or 2,700,000
    // ms. Dividing by 1000 and multiplying back drops the milliseconds that obj could not carry.
    EXPECT_EQ(p->moment.toMSecsSinceEpoch(), time.clock.currentMSecsSinceEpoch() / 1000 * 1000 + 45 * 60000);
    EXPECT_TRUE(p->payload->contains(R"("action_locale":"ru")"));
    EXPECT_EQ(order, (QStringList{"ack:J-T1", "sync"}));

    // Operation 2 cancels the pending reminder, schedules nothing and still acknowledges.
    push({{"obj", obj("T1", 60, 2)}});
    EXPECT_FALSE(pendingOf(notificationIdOf("T1")));
    // This push has no action, so the acknowledgement is the last entry and no second sync follows
    // it.
    EXPECT_EQ(order.last(), QStringLiteral("ack:J-T1"));
}

TEST_F(BackgroundPushTest, PastIncompleteOrBrokenPushesScheduleNothingAndAreNotAcknowledged) {
    vel::test::waitFor(prefs->setValue(QStringLiteral("notificationDelay.key"), qint64(5))); // an hour
    push({{"obj", obj("T1", 30)}});           // the reminder time has passed
    // With an hour's lead this reminder would be due in 30 minutes, so the missing uid_json is
    // what stops it.
    push({{"obj", obj("T2", 90, 1, false)}}); // no uid_json: ignored silently
    push({{"obj", QStringLiteral("{not json")}});
    push({{"obj", QStringLiteral(R"({"operation":"1"})")}});
    EXPECT_TRUE(schedule->pending().isEmpty());
    EXPECT_TRUE(order.isEmpty());
    // An unknown lead-time code means none.
    vel::test::waitFor(prefs->setValue(QStringLiteral("notificationDelay.key"), qint64(9)));
    // The task begins in one minute, so any lead longer than that would put the reminder in the
    // past. That it is pending shows the lead is zero.
    push({{"obj", obj("T3", 1)}});
    EXPECT_TRUE(pendingOf(notificationIdOf("T3")));
}

} // namespace
