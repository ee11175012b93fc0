#include "platform/preferences/json_preferences_store.h"

#include "core/async/abandoned.h"
#include "core/async/release.h"
#include "core/async/worker_thread.h"
#include "core/db/utf8.h"
#include "core/errors/errors.h"
#include "core/utils/logger/logger.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cmath>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <string_view>
#include <vector>

namespace vel {

namespace {

QString qstr(const std::string &s) { return QString::fromStdString(s); }
QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

void skipUnknownKind(const QString &key) {
    logger().warning(QStringLiteral("Preferences entry of an unknown kind skipped: ") + key);
}

// The values of the file as the library's reading gives them (see decode), read by the fast
// reader: a long session leaves tens of thousands of expanded tasks in the file, which the
// library's tree took a start's first turn to read. None where the fast reader could read the
// text otherwise than the library (a key given twice, where the library keeps the last) or cannot
// read it at all (not JSON, a number past 64 bits, deep nesting): the library reads it then.
std::optional<QMap<QString, PrefValue>> decodeFast(const QByteArray &bytes, QStringList *oversized) {
    simdjson::dom::parser parser;
    simdjson::dom::element root;
    if (parser.parse(bytes.constData(), size_t(bytes.size())).get(root) ||
        root.type() != simdjson::dom::element_type::OBJECT)
        return std::nullopt;
    // In the library's order: its object keeps its keys sorted by their bytes.
    std::vector<std::pair<std::string_view, simdjson::dom::element>> fields;
    const simdjson::dom::object object = root.get_object().value_unsafe();
    for (simdjson::dom::key_value_pair f : object) fields.emplace_back(f.key, f.value);
    std::sort(fields.begin(), fields.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
    if (std::adjacent_find(fields.begin(), fields.end(),
                           [](const auto &l, const auto &r) { return l.first == r.first; }) != fields.end())
        return std::nullopt;
    using Kind = simdjson::dom::element_type;
    QMap<QString, PrefValue> out;
    for (const auto &[name, v] : fields) {
        const QString key = qstr(name);
        switch (v.type()) {
        case Kind::INT64: out.insert(key, PrefValue(qint64(v.get_int64().value_unsafe()))); break;
        case Kind::UINT64: out.insert(key, PrefValue(qint64(v.get_uint64().value_unsafe()))); break;
        case Kind::DOUBLE: out.insert(key, PrefValue(v.get_double().value_unsafe())); break;
        case Kind::BOOL: out.insert(key, PrefValue(v.get_bool().value_unsafe())); break;
        case Kind::STRING:
        case Kind::ARRAY: {
            std::optional<PrefValue> text;
            if (v.type() == Kind::STRING) {
                text = PrefValue(qstr(v.get_string().value_unsafe()));
            } else {
                const simdjson::dom::array items = v.get_array().value_unsafe();
                QStringList list;
                list.reserve(qsizetype(items.size()));
                for (simdjson::dom::element e : items) {
                    std::string_view t;
                    if (e.get(t)) break;
                    list << qstr(t);
                }
                if (list.size() == qsizetype(items.size())) text = PrefValue(std::move(list));
            }
            if (!text) {
                skipUnknownKind(key);
            } else if (JsonPreferencesStore::sizeOf(*text) > JsonPreferencesStore::kMaxValueChars) {
                if (oversized) oversized->append(key);
            } else {
                out.insert(key, std::move(*text));
            }
            break;
        }
        default: skipUnknownKind(key);
        }
    }
    return out;
}
} // namespace

JsonPreferencesStore::JsonPreferencesStore(QString filePath)
    : _writer(std::make_unique<AtomicFileWriter>(std::move(filePath), kOwnerOnly)) {
    QFile file(_writer->path());
    if (!file.exists()) return;
    if (!file.open(QIODevice::ReadOnly)) {
        logger().warning(QStringLiteral("Preferences file cannot be opened, starting empty"));
        return;
    }
    _values = readFile(file);
}

QMap<QString, PrefValue> JsonPreferencesStore::readFile(QFile &file) {
    if (file.size() > kMaxFileBytes) {
        // Decoding it would take several times its size and hold the start: it is never read.
        file.close();
        setAside(QStringLiteral(".oversize"));
        logger().warning(QStringLiteral("Preferences file is larger than %1 bytes, kept as %2, starting empty")
                                 .arg(kMaxFileBytes)
                                 .arg(QFileInfo(_writer->path()).fileName() + QStringLiteral(".oversize")));
        return {};
    }
    const QByteArray bytes = file.readAll();
    file.close();
    return decodeOrSetAside(bytes);
}

void JsonPreferencesStore::setAside(const QString &suffix) const {
    const QString path = _writer->path();
    const QString aside = path + suffix;
    QFile::remove(aside);
    if (!QFile::rename(path, aside) && QFile::copy(path, aside)) QFile::remove(path);
}

QMap<QString, PrefValue> JsonPreferencesStore::decodeOrSetAside(const QByteArray &bytes) {
    try {
        QStringList oversized;
        QMap<QString, PrefValue> values = decode(bytes, &oversized);
        if (!oversized.isEmpty()) {
            // The file as it was stays beside for a look; the store goes on without those values.
            setAside(QStringLiteral(".oversize"));
            logger().warning(QStringLiteral("Preferences values larger than %1 characters set aside (%2), the file "
                                            "as it was kept as %3")
                                     .arg(kMaxValueChars)
                                     .arg(oversized.join(QStringLiteral(", ")))
                                     .arg(QFileInfo(_writer->path()).fileName() + QStringLiteral(".oversize")));
            _writer->submit([snapshot = values]() { return encode(snapshot); });
        }
        return values;
    } catch (const FormatError &) {}
    // The unreadable file leaves its place, so that a later reload reads the empty store this
    // one starts with instead of failing on the same bytes.
    setAside(QStringLiteral(".corrupt"));
    logger().warning(QStringLiteral("Preferences file is unreadable, kept as %1, starting empty")
                             .arg(QFileInfo(_writer->path()).fileName() + QStringLiteral(".corrupt")));
    return {};
}

JsonPreferencesStore::~JsonPreferencesStore() { *_alive = false; }

QString JsonPreferencesStore::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/velora/preferences.json");
}

std::optional<PrefValue> JsonPreferencesStore::value(const QString &key) const {
    auto it = _values.constFind(key);
    if (it == _values.constEnd()) return std::nullopt;
    return *it;
}

QStringList JsonPreferencesStore::keys() const { return _values.keys(); }

QCoro::Task<bool> JsonPreferencesStore::setValue(const QString &key, PrefValue value) {
    if (auto r = value.asReal(); r && !std::isfinite(*r)) {
        // JSON has no form for these; refuse rather than write something that reads back wrong.
        co_return false;
    }
    if (sizeOf(value) > kMaxValueChars) {
        logger().warning(QStringLiteral("Preferences value %1 is larger than %2 characters, not stored")
                                 .arg(key)
                                 .arg(kMaxValueChars));
        co_return false;
    }
    _values.insert(key, std::move(value));
    ++_changes;
    co_return co_await persist();
}

QCoro::Task<bool> JsonPreferencesStore::remove(const QString &key) {
    _values.remove(key);
    ++_changes;
    co_return co_await persist();
}

QCoro::Task<bool> JsonPreferencesStore::persist() {
    // The map is implicitly shared: the copy is cheap here and encoded on the writer thread.
    const quint64 generation = _writer->submit([snapshot = _values]() { return encode(snapshot); });
    co_return co_await _writer->written(generation);
}

namespace {
// The file as a worker reads it: its values, or what only the loop may do about it.
struct FileRead {
    enum class Kind { Values, Missing, CannotOpen, NeedsSettingAside } kind = Kind::Values;
    QMap<QString, PrefValue> values;
};

FileRead readOffTheLoop(const QString &path, qint64 maxBytes) {
    FileRead read;
    QFile file(path);
    if (!file.exists()) {
        read.kind = FileRead::Kind::Missing;
        return read;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        read.kind = FileRead::Kind::CannotOpen;
        return read;
    }
    if (file.size() > maxBytes) {
        read.kind = FileRead::Kind::NeedsSettingAside;
        return read;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    try {
        QStringList oversized;
        read.values = JsonPreferencesStore::decode(bytes, &oversized);
        if (!oversized.isEmpty()) read.kind = FileRead::Kind::NeedsSettingAside;
    } catch (const FormatError &) {
        read.kind = FileRead::Kind::NeedsSettingAside;
    }
    if (read.kind == FileRead::Kind::NeedsSettingAside) async::releaseOnWorker(std::exchange(read.values, {}));
    return read;
}
} // namespace

JsonPreferencesStore::JsonPreferencesStore(QString filePath, QMap<QString, PrefValue> values)
    : _values(std::move(values)), _writer(std::make_unique<AtomicFileWriter>(std::move(filePath), kOwnerOnly)) {}

QCoro::Task<std::shared_ptr<JsonPreferencesStore>> JsonPreferencesStore::open(QString filePath) {
    auto reading = async::onWorkerThread([filePath] { return readOffTheLoop(filePath, kMaxFileBytes); });
    FileRead read = co_await std::move(reading);
    if (read.kind == FileRead::Kind::Values)
        co_return std::shared_ptr<JsonPreferencesStore>(new JsonPreferencesStore(filePath, std::move(read.values)));
    // Missing, unopenable, too large or unreadable: as a store opened in the loop finds it.
    co_return std::make_shared<JsonPreferencesStore>(filePath);
}

QCoro::Task<> JsonPreferencesStore::reload() {
    for (;;) {
        // The file is read and decoded on a worker: a long one (thousands of expanded tasks) takes
        // tens of milliseconds, and a reload follows every sync. A value set from here on is
        // written after the read may have begun: the read is then taken again.
        const quint64 changes = _changes;
        const std::shared_ptr<bool> alive = _alive;
        co_await _writer->idle();
        auto reading = async::onWorkerThread([path = _writer->path()] { return readOffTheLoop(path, kMaxFileBytes); });
        FileRead read = co_await std::move(reading);
        if (!*alive) throw async::Abandoned{"preferences store"};
        // A value set or removed meanwhile: its write is read once it is on the disk.
        if (_changes != changes) continue;
        switch (read.kind) {
        case FileRead::Kind::Missing: async::releaseOnWorker(std::exchange(_values, {})); co_return;
        case FileRead::Kind::CannotOpen: throw PlatformError(QStringLiteral("Preferences file cannot be opened"));
        case FileRead::Kind::Values: async::releaseOnWorker(std::exchange(_values, std::move(read.values))); co_return;
        case FileRead::Kind::NeedsSettingAside: break;
        }
        // Too large or unreadable (rare): set aside here, as at the start.
        QFile file(_writer->path());
        if (!file.exists()) {
            _values.clear();
            co_return;
        }
        if (!file.open(QIODevice::ReadOnly)) throw PlatformError(QStringLiteral("Preferences file cannot be opened"));
        _values = readFile(file);
        co_return;
    }
}

QByteArray JsonPreferencesStore::encode(const QMap<QString, PrefValue> &values) {
    nlohmann::ordered_json root = nlohmann::ordered_json::object();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        const auto &s = it.value().storage();
        nlohmann::ordered_json v;
        if (auto p = std::get_if<qint64>(&s)) v = static_cast<std::int64_t>(*p);
        else if (auto p = std::get_if<double>(&s)) v = *p;
        else if (auto p = std::get_if<bool>(&s)) v = *p;
        else if (auto p = std::get_if<QString>(&s)) v = utf8(*p);
        else if (auto p = std::get_if<QStringList>(&s)) {
            v = nlohmann::ordered_json::array();
            for (const auto &t : *p) v.push_back(utf8(t));
        }
        root[utf8(it.key())] = std::move(v);
    }
    return QByteArray::fromStdString(root.dump(1, '\t'));
}

qsizetype JsonPreferencesStore::sizeOf(const PrefValue &value) {
    const auto &s = value.storage();
    if (auto p = std::get_if<QString>(&s)) return p->size();
    if (auto p = std::get_if<QStringList>(&s)) {
        qsizetype total = 0;
        for (const auto &t : *p) total += t.size() + 1;
        return total;
    }
    return 0;
}

QMap<QString, PrefValue> JsonPreferencesStore::decode(const QByteArray &bytes, QStringList *oversized) {
    if (std::optional<QMap<QString, PrefValue>> values = decodeFast(bytes, oversized)) return std::move(*values);
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception &) {
        throw FormatError(QStringLiteral("Preferences file is not JSON"));
    }
    if (!root.is_object()) throw FormatError(QStringLiteral("Preferences file is not a JSON object"));
    QMap<QString, PrefValue> out;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = qstr(it.key());
        const auto &v = it.value();
        if (v.is_number_integer()) out.insert(key, PrefValue(qint64(v.get<std::int64_t>())));
        else if (v.is_number_unsigned()) out.insert(key, PrefValue(qint64(v.get<std::uint64_t>())));
        else if (v.is_number_float()) out.insert(key, PrefValue(v.get<double>()));
        else if (v.is_boolean()) out.insert(key, PrefValue(v.get<bool>()));
        else if (v.is_string() ||
                 (v.is_array() && std::all_of(v.begin(), v.end(), [](const auto &e) { return e.is_string(); }))) {
            PrefValue text = [&] {
                if (v.is_string()) return PrefValue(qstr(v.get<std::string>()));
                QStringList list;
                for (const auto &e : v) list << qstr(e.get<std::string>());
                return PrefValue(list);
            }();
            if (sizeOf(text) > kMaxValueChars) {
                if (oversized) oversized->append(key);
                continue;
            }
            out.insert(key, std::move(text));
        } else {
            skipUnknownKind(key);
        }
    }
    return out;
}

} // namespace vel
