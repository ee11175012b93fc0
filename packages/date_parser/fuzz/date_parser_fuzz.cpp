// Runs both parser instances over random UTF-8 text; any crash or sanitizer report is a fault.
#include "date_parser/date_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// libFuzzer reads inputs of at most 4 096 bytes unless told otherwise: long texts are where the
// parser's cost used to grow quadratically, so the limit is 64 kB unless the command line names one.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(const_cast<char *>("-max_len=65536"));
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace date_parser;
    static const ReferenceWithTimezone reference(
            QDateTime(QDate(2025, 12, 10), QTime(15, 0), QTimeZone("Europe/Berlin")),
            TimeZone(QTimeZone("Europe/Berlin")));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const char *locale : {"en", "ru"}) {
        const auto results = parse(text, reference, ParseOptions{QLatin1String(locale), true});
        for (const auto &r : results) {
            // Every phrase is a slice of the text at its index.
            if (r.index < 0 || r.index + r.text.size() > text.size() || text.mid(r.index, r.text.size()) != r.text)
                __builtin_trap();
            (void)r.date();
            (void)r.time();
        }
    }
    return 0;
}
