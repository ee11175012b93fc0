// Runs both parser instances over random UTF-8 text; any crash or sanitizer report is a fault.
#include "date_parser/date_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace date_parser;
    static const ReferenceWithTimezone reference(QDateTime(QDate(2025, 12, 10), QTime(15, 0), QTimeZone("Europe/Berlin")),
                                                 TimeZone(QTimeZone("Europe/Berlin")));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *locale : {"en", "ru"}) {
        const auto results = parse(text, reference, ParseOptions{QLatin1String(locale), true});
        for (const auto &r : results) {
            // Every phrase is a slice of the text at its index.
            if (r.index < 0 || r.index + r.text.size() > text.size() || text.mid(r.index, r.text.size()) != r.text) __builtin_trap();
            (void)r.date();
            (void)r.time();
        }
    }
    return 0;
}
