// The one-time in-app events set-up over a real preferences file.

#include "core/errors/errors.h"
#include "data/services/in_app_events_service/in_app_events_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

using namespace vel;
using namespace vel::test;

namespace {

// The real store, with writes that a test can make refuse (answer false) or fail (throw).
class GatedPrefs final : public PreferencesStore {
public:
    // Shares the inner store with the fixture, so a test can write through that store directly and
    // bypass the gate.
    explicit GatedPrefs(std::shared_ptr<JsonPreferencesStore> in) : _in(std::move(in)) {}
    // The gate acts on setValue alone; reads, remove and reload go through whatever its state.
    enum class Gate { pass, refuse, fail } gate = Gate::pass;
    int reloads = 0;

    std::optional<PrefValue> value(const QString &key) const override { return _in->value(key); }
    QStringList keys() const override { return _in->keys(); }
    // As this is a coroutine, the exception is kept in the task and reaches the caller at the
    // await, not at the call.
    QCoro::Task<bool> setValue(const QString &key, PrefValue v) override {
        if (gate == Gate::fail) throw PlatformError(QStringLiteral("disk gone"));
        if (gate == Gate::refuse) co_return false;
        auto write = _in->setValue(key, std::move(v));
        co_return co_await std::move(write);
    }
    QCoro::Task<bool> remove(const QString &key) override { return _in->remove(key); }
    QCoro::Task<> reload() override {
        ++reloads;
        return _in->reload();
    }

private:
    std::shared_ptr<JsonPreferencesStore> _in;
};

class InAppEvents : public ::testing::Test {
protected:
    // Opens a new store on the same path, so the answer does not come from what the fixture's
    // store holds in memory.
    std::optional<qint64> onDisk() {
        return JsonPreferencesStore(env.path(QStringLiteral("prefs.json"))).getInt(InAppEventsServiceImpl::versionKey);
    }
    // Members are built in this order and destroyed in reverse: the directory must exist before
    // the store, and the store before the service that uses it.
    TempEnv env;
    std::shared_ptr<JsonPreferencesStore> file =
            std::make_shared<JsonPreferencesStore>(env.path(QStringLiteral("prefs.json")));
    std::shared_ptr<GatedPrefs> prefs = std::make_shared<GatedPrefs>(file);
    InAppEventsServiceImpl service{prefs};
};

TEST_F(InAppEvents, TheFirstStartWritesVersionOneAndLaterStartsLeaveIt) {
    // Two callers at once share one run.
    auto first = service.initialize();
    auto second = service.initialize();
    test::waitFor(std::move(first));
    test::waitFor(std::move(second));
    EXPECT_EQ(prefs->reloads, 1);
    EXPECT_EQ(onDisk(), 1);
    // A later start reads the file again and writes nothing.
    prefs->gate = GatedPrefs::Gate::fail;
    // A write would throw here, so returning normally proves that none was tried.
    test::waitFor(service.initialize());
    EXPECT_EQ(prefs->reloads, 2);
}

TEST_F(InAppEvents, ANegativeVersionOrARefusedOrFailedFirstWriteFailsTheStart) {
    test::waitFor(file->setInt(InAppEventsServiceImpl::versionKey, -1));
    EXPECT_THROW(test::waitFor(service.initialize()), StateError);
    EXPECT_EQ(onDisk(), -1) << "left as it is";

    // With the key gone the service takes this for a first start again and has to write, which the
    // closed gate then stops.
    test::waitFor(file->remove(InAppEventsServiceImpl::versionKey));
    prefs->gate = GatedPrefs::Gate::refuse;
    EXPECT_THROW(test::waitFor(service.initialize()), StateError);
    prefs->gate = GatedPrefs::Gate::fail;
    // Taken after the refused start, so the difference of two belongs to the failed write alone.
    const int before = prefs->reloads;
    EXPECT_THROW(test::waitFor(service.initialize()), PlatformError);
    EXPECT_EQ(prefs->reloads, before + 2) << "read, then read again after the failed write";
    // The next start tries again and succeeds.
    prefs->gate = GatedPrefs::Gate::pass;
    test::waitFor(service.initialize());
    EXPECT_EQ(onDisk(), 1);
}

} // namespace
