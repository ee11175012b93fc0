#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace vel {

// One value of the preferences store. It keeps its kind: an integer 1, a real 1.0, the boolean
// true and the text "1" are four different values, and they come back from disk as they went in.
class PrefValue {
public:
    enum class Kind { Int, Real, Bool, Text, TextList };
    using Storage = std::variant<qint64, double, bool, QString, QStringList>;

    PrefValue(int v) : _v(qint64(v)) {}
    PrefValue(qint64 v) : _v(v) {}
    PrefValue(long v) : _v(qint64(v)) {}
    PrefValue(double v) : _v(v) {}
    PrefValue(bool v) : _v(v) {}
    PrefValue(const QString &v) : _v(v) {}
    PrefValue(QString &&v) : _v(std::move(v)) {}
    PrefValue(const char *v) : _v(QString::fromUtf8(v)) {}
    PrefValue(const QStringList &v) : _v(v) {}

    Kind kind() const { return Kind(_v.index()); }
    bool isInt() const { return kind() == Kind::Int; }
    bool isReal() const { return kind() == Kind::Real; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isText() const { return kind() == Kind::Text; }
    bool isTextList() const { return kind() == Kind::TextList; }
    // An integer or a real.
    bool isNumber() const { return isInt() || isReal(); }

    // Strict readings: the value only when it is of that kind.
    std::optional<qint64> asInt() const { return get<qint64>(); }
    std::optional<double> asReal() const { return get<double>(); }
    std::optional<bool> asBool() const { return get<bool>(); }
    std::optional<QString> asText() const { return get<QString>(); }
    std::optional<QStringList> asTextList() const { return get<QStringList>(); }
    // An integer or a real as a real.
    std::optional<double> asNumber() const {
        if (auto i = asInt()) return double(*i);
        return asReal();
    }

    const Storage &storage() const { return _v; }
    static QString kindName(Kind kind);

    friend bool operator==(const PrefValue &a, const PrefValue &b) { return a._v == b._v; }

private:
    template <class T>
    std::optional<T> get() const {
        if (auto p = std::get_if<T>(&_v)) return *p;
        return std::nullopt;
    }
    Storage _v;
};

} // namespace vel
