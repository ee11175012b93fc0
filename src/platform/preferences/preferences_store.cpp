/*
 * Typed reads on top of the store's untyped value(). Each getter hands one shared helper the kind
 * it wants and the matching strict reading of PrefValue; the helper asks the concrete store
 * through the virtual call, so these functions hold no state of their own.
 */
#include "platform/preferences/preferences_store.h"

#include "core/utils/logger/logger.h"

namespace vel {

QString PrefValue::kindName(Kind kind) {
    switch (kind) {
    case Kind::Int: return QStringLiteral("integer");
    case Kind::Real: return QStringLiteral("real");
    case Kind::Bool: return QStringLiteral("boolean");
    case Kind::Text: return QStringLiteral("text");
    case Kind::TextList: return QStringLiteral("list of texts");
    }
    return QStringLiteral("unknown");
}

namespace {
// The getters pass want and read as a pair that must name the same kind: a mismatched pair would
// pass the check and still return none, without the warning. Nothing is converted: getReal on a
// stored integer 1 finds Int where Real is wanted, logs and returns none, although asNumber would
// give 1.0.
template <class T>
std::optional<T> typed(const PreferencesStore &store, const QString &key, PrefValue::Kind want,
                       std::optional<T> (PrefValue::*read)() const) {
    auto v = store.value(key);
    if (!v) return std::nullopt;
    // A value of another kind (an older build's, or a hand-edited file's) reads as absent, so the
    // caller takes its default instead of failing.
    if (v->kind() != want) {
        logger().warning(QStringLiteral("Preference %1 holds a %2, not a %3; read as absent")
                                 .arg(key, PrefValue::kindName(v->kind()), PrefValue::kindName(want)));
        return std::nullopt;
    }
    return ((*v).*read)();
}
} // namespace

std::optional<qint64> PreferencesStore::getInt(const QString &key) const {
    return typed<qint64>(*this, key, PrefValue::Kind::Int, &PrefValue::asInt);
}
std::optional<double> PreferencesStore::getReal(const QString &key) const {
    return typed<double>(*this, key, PrefValue::Kind::Real, &PrefValue::asReal);
}
std::optional<bool> PreferencesStore::getBool(const QString &key) const {
    return typed<bool>(*this, key, PrefValue::Kind::Bool, &PrefValue::asBool);
}
std::optional<QString> PreferencesStore::getString(const QString &key) const {
    return typed<QString>(*this, key, PrefValue::Kind::Text, &PrefValue::asText);
}
std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const {
    return typed<QStringList>(*this, key, PrefValue::Kind::TextList, &PrefValue::asTextList);
}

} // namespace vel
