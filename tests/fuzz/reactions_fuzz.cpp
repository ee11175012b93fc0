// Stored reactions of any shape: reading never crashes and gives either no reactions or the whole
// list; what was read is written and read back the same; the grouping the bubbles show accounts
// for every reaction once.
// fuzz-links: velora_views
#include "domain/models/elements/emoji_data.h"
#include "fuzz_options.h"
#include "screens/discussion/discussion_format.h"

#include <QSet>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

namespace {
void check(bool ok) {
    if (!ok) __builtin_trap();
}

void checkGroups(const vel::EmojiData &data, const QString &login) {
    const QList<vel::discussion::ReactionGroup> groups = vel::discussion::groupReactions(data, login);
    QSet<QString> seen;
    qsizetype total = 0;
    for (const auto &g : groups) {
        check(g.count > 0);
        check(!seen.contains(g.emoji));
        seen.insert(g.emoji);
        total += g.count;
        bool mine = false;
        for (const auto &e : data.emoticons) mine = mine || (!login.isEmpty() && e.emo == g.emoji && e.author == login);
        check(g.mine == mine);
    }
    check(total == qsizetype(data.emoticons.size()));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace vel;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const EmojiData read = EmojiData::fromJsonText(text);
    check(EmojiData::fromDb(DbValue(text)) == read);
    const QString written = read.toJsonText();
    check(EmojiData::fromJsonText(written) == read);
    check(read.toJsonText() == written);
    const QString login = read.emoticons.empty() ? QString() : read.emoticons.front().author;
    checkGroups(read, login);

    // Reactions of any text (raw UTF-16 units, lone surrogates included) are written as JSON that
    // reads back as as many reactions.
    EmojiData raw;
    const auto *units = reinterpret_cast<const QChar *>(data);
    const qsizetype n = qsizetype(size / 2);
    for (qsizetype i = 0; i + 1 < n && raw.emoticons.size() < 64; i += 8) {
        const qsizetype len = std::min<qsizetype>(4, n - i - 1);
        raw.emoticons.push_back(
                {QString(units + i, len), QString(units + i + len, std::min<qsizetype>(4, n - i - len))});
    }
    const EmojiData again = EmojiData::fromJsonText(raw.toJsonText());
    check(again.emoticons.size() == raw.emoticons.size());
    checkGroups(raw, QStringLiteral("a@b.c"));
    return 0;
}
