// A description of any markup opened in the description editor: the untouched document gives back
// the stored text character for character; the canonical form of a document reads back as the
// same text on screen and is its own canonical form.
// fuzz-links: velora_foundation
#include "core/errors/errors.h"
#include "core/services/description_markdown/description_markdown_adapter.h"
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}

QByteArray escaped(QString s) {
    return s.replace(u'\n', QStringLiteral("\\n")).replace(QChar(0), QStringLiteral("\\0")).toUtf8();
}

// Two texts that must be equal: on a difference both are printed (escaped, a NUL as "\0") before
// the trap.
void same(const QString &a, const QString &b) {
    if (a == b) return;
    std::fprintf(stderr, "first:  %s\nsecond: %s\n", escaped(a).constData(), escaped(b).constData());
    __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vel;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    DescriptionMarkdownAdapter opened(text);
    same(opened.toMarkdown(opened.document()), text);
    for (qint64 at : {qint64(0), qint64(text.size() / 2), qint64(text.size())}) {
        const qint64 offset = opened.documentOffsetForSource(at);
        check(offset >= 0 && offset <= opened.document().length());
    }
    QString canonical;
    try {
        canonical = opened.toCanonicalMarkdown(opened.document());
    } catch (const AppError &) {
        return 0; // a shape the markup cannot express
    }
    if (qEnvironmentVariableIsSet("DESCRIPTION_FUZZ_SHOW"))
        std::fprintf(stderr, "canonical: %s\n", escaped(canonical).constData());
    DescriptionMarkdownAdapter again(canonical);
    same(again.document().plainText(), opened.document().plainText());
    same(again.toCanonicalMarkdown(again.document()), canonical);
    return 0;
}
