// Light markup recognition and rendering over random UTF-8 text: any crash, sanitizer report or
// hang is a fault; every match must lie inside the text.
// fuzz-links: velora_foundation
#include "core/services/markdown/markdown_text_service.h"
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vel;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const auto &m : MarkdownTextService::collectInlineMatches(text))
        if (m.start < 0 || m.end > text.size() || m.start > m.end) __builtin_trap();
    for (const auto &m : MarkdownTextService::collectBlockMatches(text, true))
        if (m.start < 0 || m.end > text.size() || m.start > m.end) __builtin_trap();
    (void)MarkdownTextService::collectDataUriMatches(text);
    MarkdownBuildOptions options;
    options.enableCheckboxes = size % 2 == 0;
    (void)MarkdownTextService::buildWithHitMap(text, MarkdownTheme{}, options);
    return 0;
}
