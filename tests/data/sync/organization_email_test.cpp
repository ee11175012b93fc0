// The organisation's e-mail that the presence socket authenticates with comes from the session's
// VerifyUser answer.

#include "sync_service_fixture.h"

namespace vel::test {
namespace {

// Swaps in a helper whose organizationEmail callback collects every address it is given, then runs
// a full session and a small one. The first has to hand over the account's login exactly once, the
// second nothing, because the address travels only with a VerifyUser answer.
TEST_F(SyncServiceTest, AFullSessionPassesOnTheOrganisationEmailOfItsVerifyAnswer) {
    QStringList emails;
    SyncHelperDeps h;
    h.userStorage = &identity;
    h.settings = settings.get();
    h.database = &db;
    h.userService = users.get();
    h.auth = auth.get();
    h.applier = applier.get();
    h.builder = builder.get();
    h.filesFolder = env.path(QStringLiteral("files"));
    h.organizationEmail = [&](const QString &email) { emails << email; };
    // Assigning helper below releases the previous one, so the subscription and the service end
    // first.
    subscription.cancel();
    service.reset();
    helper = std::make_unique<SyncHelper>(h);
    service = makeService();
    service->init();

    ASSERT_EQ(runSync(SyncRequest{true, false, {}}), std::nullopt);
    EXPECT_EQ(emails, QStringList{QString::fromStdString(kLogin)}) << "the fake server's director is the owner";
    emails.clear();
    ASSERT_EQ(runSync(), std::nullopt);
    EXPECT_TRUE(emails.isEmpty()) << "a small session verifies nothing";
}

} // namespace
} // namespace vel::test
