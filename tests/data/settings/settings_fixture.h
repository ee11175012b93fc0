#pragma once

// A temporary config folder with a real preferences file, the settings service over it, and a
// recorder of every log line (so tests can look for secrets in them).

#include "core/utils/logger/logger.h"
#include "data/services/settings_service/settings_service_impl.h"
#include "platform/preferences/json_preferences_store.h"
#include "support/temp_env.h"
#include "support/wait.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

namespace vel::test {

class SettingsLogRecorder final : public LogSink {
public:
    void write(const LogRecord &r) override {
        std::lock_guard lock(_m);
        lines << logLevelName(r.level) + QLatin1Char(' ') + r.message + QLatin1Char(' ') + r.error;
    }
    QStringList all() {
        std::lock_guard lock(_m);
        return lines;
    }
    bool contains(const QString &text) {
        for (const auto &l : all())
            if (l.contains(text)) return true;
        return false;
    }
    int count(const QString &text) {
        int n = 0;
        for (const auto &l : all())
            if (l.contains(text)) ++n;
        return n;
    }

private:
    std::mutex _m;
    QStringList lines;
};

class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        logs = std::make_shared<SettingsLogRecorder>();
        logger().addSink(logs);
    }
    void TearDown() override {
        service.reset();
        prefs.reset();
        logger().removeSink(logs);
    }

    // The service, built on first use so a test can prepare the store before construction.
    SettingsServiceImpl &settings() {
        if (!service) {
            SettingsServiceHooks hooks;
            hooks.requestSync = [this] { ++syncRequests; };
            hooks.fireTasksEvent = [this](SettingsBusEvent e) { events.push_back(e); };
            hooks.localeName = [this] { return locale; };
            service = std::make_unique<SettingsServiceImpl>(prefs, hooks);
        }
        return *service;
    }
    void put(const QString &key, PrefValue v) { vel::test::waitFor(prefs->setValue(key, std::move(v))); }
    QByteArray fileText() {
        vel::test::waitFor(prefs->flush());
        QFile f(prefs->filePath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    // A second store over the same file sees only what reached the disk.
    std::shared_ptr<JsonPreferencesStore> reopen() {
        vel::test::waitFor(prefs->flush());
        return std::make_shared<JsonPreferencesStore>(prefs->filePath());
    }

    TempEnv env;
    std::shared_ptr<SettingsLogRecorder> logs;
    std::shared_ptr<JsonPreferencesStore> prefs = std::make_shared<JsonPreferencesStore>();
    std::unique_ptr<SettingsServiceImpl> service;
    int syncRequests = 0;
    std::vector<SettingsBusEvent> events;
    QString locale = QStringLiteral("de_DE");
};

} // namespace vel::test
