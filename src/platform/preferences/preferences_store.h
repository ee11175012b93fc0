#pragma once

#include "platform/preferences/pref_value.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace vel {

// The application's key-value preferences. Reads are answered at once from the in-memory view;
// a write changes that view at once (a read right after it sees the new value, awaited or not)
// and is persisted in the background; its task completes with the store's success flag once the
// value is on disk. One instance is shared by the settings service, the identity store and the
// small stores.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    // The value under key, of whatever kind it is; none when absent.
    virtual std::optional<PrefValue> value(const QString &key) const = 0;
    // Every key currently present.
    virtual QStringList keys() const = 0;

    virtual QCoro::Task<bool> setValue(const QString &key, PrefValue value) = 0;
    virtual QCoro::Task<bool> remove(const QString &key) = 0;
    // Waits for the writes already started, then replaces the in-memory view by what the file
    // holds. Fails (the view unchanged) when the file cannot be read.
    virtual QCoro::Task<> reload() = 0;

    bool contains(const QString &key) const { return value(key).has_value(); }

    // Typed reads: none when the key is absent; a value of another kind fails with a FormatError,
    // so an integer 1 is never taken for the text "1".
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getReal(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    QCoro::Task<bool> setInt(const QString &key, qint64 v) { return setValue(key, PrefValue(v)); }
    QCoro::Task<bool> setReal(const QString &key, double v) { return setValue(key, PrefValue(v)); }
    QCoro::Task<bool> setBool(const QString &key, bool v) { return setValue(key, PrefValue(v)); }
    QCoro::Task<bool> setString(const QString &key, const QString &v) { return setValue(key, PrefValue(v)); }
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &v) { return setValue(key, PrefValue(v)); }
};

} // namespace vel
