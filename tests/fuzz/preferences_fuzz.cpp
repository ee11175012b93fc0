// A preferences file of any content through the preferences decoder: an unreadable file is the
// only allowed failure; every value read keeps its kind and is written back so that it reads the
// same; no value past the store's limit is taken.
// fuzz-links: velora_platform
#include "core/errors/errors.h"
#include "fuzz_options.h"
#include "platform/preferences/json_preferences_store.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

namespace {
using vel::JsonPreferencesStore;
using vel::PrefValue;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void checkValues(const QMap<QString, PrefValue> &values) {
    for (const PrefValue &v : values) {
        check(JsonPreferencesStore::sizeOf(v) <= JsonPreferencesStore::kMaxValueChars);
        if (auto r = v.asReal()) check(std::isfinite(*r));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QMap<QString, PrefValue> values;
    QStringList oversized;
    try {
        values = JsonPreferencesStore::decode(bytes, &oversized);
    } catch (const vel::FormatError &) {
        return 0;
    }
    checkValues(values);
    const QByteArray written = JsonPreferencesStore::encode(values);
    QStringList oversizedAgain;
    const QMap<QString, PrefValue> back = JsonPreferencesStore::decode(written, &oversizedAgain);
    check(oversizedAgain.isEmpty());
    check(back == values);
    check(JsonPreferencesStore::encode(back) == written);

    // Texts and lists of any UTF-16 units (lone surrogates included) are written as a file that
    // reads back as texts and lists (keys that differ only in a lone surrogate may meet).
    QMap<QString, PrefValue> raw;
    const auto *units = reinterpret_cast<const QChar *>(data);
    const qsizetype n = qsizetype(size / 2);
    for (qsizetype i = 0; i + 2 <= n && raw.size() < 32; i += 6) {
        const QString key = QString(units + i, 2);
        const QString text(units + i + 2, std::min<qsizetype>(4, n - i - 2));
        if (i % 12 == 0) raw.insert(key, PrefValue(text));
        else raw.insert(key, PrefValue(QStringList{text, key}));
    }
    const QMap<QString, PrefValue> rawBack = JsonPreferencesStore::decode(JsonPreferencesStore::encode(raw));
    check(rawBack.size() <= raw.size());
    for (const PrefValue &v : rawBack) check(v.isText() || v.isTextList());
    return 0;
}
