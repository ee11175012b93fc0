#pragma once

// Readable names and texts of events and states, for logs and observers.

#include <QString>
#include <concepts>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <variant>

namespace state {

namespace detail {
// The unqualified class name of a type ("TaskListBloc", not "vel::TaskListBloc"); computed on
// every call: use demangledName().
inline QString demangle(const std::type_info &type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> raw(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    QString name = QString::fromLatin1(status == 0 && raw ? raw.get() : type.name());
    // Drop template arguments and namespaces: keep the last plain component.
    const qsizetype angle = name.indexOf(QLatin1Char('<'));
    QString head = angle >= 0 ? name.left(angle) : name;
    const qsizetype colons = head.lastIndexOf(QLatin1String("::"));
    if (colons >= 0) head = head.mid(colons + 2);
    return angle >= 0 ? head + name.mid(angle) : head;
}
} // namespace detail

// The unqualified class name of a type, demangled once per type and process.
inline QString demangledName(const std::type_info &type) {
    static std::mutex mutex;
    static std::unordered_map<std::type_index, QString> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(type);
    if (it == cache.end()) it = cache.emplace(type, detail::demangle(type)).first;
    return it->second;
}

// The name of a type known at compile time: no lookup after the first call.
template <class T>
const QString &staticTypeName() {
    static const QString name = demangledName(typeid(T));
    return name;
}

template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};

template <class T>
concept HasToString = requires(const T &v) {
    { v.toString() } -> std::convertible_to<QString>;
};

// The type name of a value; for a variant, the name of the alternative it holds.
template <class T>
QString typeNameOf(const T &value) {
    if constexpr (IsVariant<T>::value) {
        return std::visit([](const auto &v) { return typeNameOf(v); }, value);
    } else if constexpr (requires { value->typeName(); }) {
        return value ? value->typeName() : QStringLiteral("null");
    } else if constexpr (std::is_polymorphic_v<T>) {
        return demangledName(typeid(value));
    } else {
        return staticTypeName<T>();
    }
}

// The readable text of a value: its toString() when it has one, else its type name.
template <class T>
QString textOf(const T &value) {
    if constexpr (IsVariant<T>::value) {
        return std::visit([](const auto &v) { return textOf(v); }, value);
    } else if constexpr (HasToString<T>) {
        return value.toString();
    } else if constexpr (requires { value->toString(); }) {
        return value ? value->toString() : QStringLiteral("null");
    } else {
        return typeNameOf(value);
    }
}

} // namespace state
