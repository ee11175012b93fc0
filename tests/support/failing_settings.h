#pragma once

// A settings service that forwards to a real one and refuses the writes of chosen settings (the
// write fails before anything is stored), so tests see how a holder recovers. Header only, for
// test executables that link the services layer.

#include "data/services/settings_service/settings_service.h"

#include <QSet>
#include <stdexcept>

namespace vel::test {

class FailingSettings : public SettingsService {
public:
    explicit FailingSettings(SettingsService &real) : _real(real) {}
    QSet<SettingsArgument> failing;
    int writes = 0;

    SettingValue getParameter(SettingsArgument a) override { return _real.getParameter(a); }
    QCoro::Task<> updateParameter(SettingsArgument a, SettingValue v, bool startSync = true) override {
        ++writes;
        if (failing.contains(a)) throw std::runtime_error("the store refused the write");
        co_await _real.updateParameter(a, std::move(v), startSync);
    }
    qint64 getUsn(SettingsArgument a) const override { return _real.getUsn(a); }
    Settings getSyncSettings() override { return _real.getSyncSettings(); }
    QCoro::Task<> setupSettings(const Settings &s) override { return _real.setupSettings(s); }
    std::optional<qint64> getCanShow() const override { return _real.getCanShow(); }
    QCoro::Task<bool> setCanShow(qint64 v) override { return _real.setCanShow(v); }
    CalendarProjectFilter getCalendarProjectFilter(const QString &a) override { return _real.getCalendarProjectFilter(a); }
    QCoro::Task<bool> setCalendarProjectFilter(const QString &a, const QStringList &p, const QStringList &e) override {
        return _real.setCalendarProjectFilter(a, p, e);
    }
    TaskSwipeAction getRightSwipeAction() override { return _real.getRightSwipeAction(); }
    QCoro::Task<> enableFirstAssignTutorial(const QString &l) override { return _real.enableFirstAssignTutorial(l); }
    bool consumeFirstAssignTutorial(const QString &l) override { return _real.consumeFirstAssignTutorial(l); }
    void reloadTaskNameFully() override { _real.reloadTaskNameFully(); }

private:
    SettingsService &_real;
};

} // namespace vel::test
