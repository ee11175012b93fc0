// The stored checklist text of any shape through the checklist codec: decoding never crashes and
// what it yields is written back and read again unchanged (text lines keep their place in the
// three-line frames); items of any text are written so that they read back as they were, a line
// break inside an item becoming one blank.
// fuzz-links: velora_domain
#include "domain/services/checklist/checklist_codec.h"
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

namespace {
using vel::ChecklistCodec;
using vel::ChecklistItem;

const QString kOwner = QStringLiteral("OWNER");

// What a text becomes on one line: every run of CR and LF one blank.
QString oneLine(const QString &text) {
    QString out;
    bool inBreak = false;
    for (const QChar c : text) {
        const bool lineBreak = c == u'\r' || c == u'\n';
        if (lineBreak && !inBreak) out += u' ';
        if (!lineBreak) out += c;
        inBreak = lineBreak;
    }
    return out;
}

void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Items written and read again: the same texts (on one line) and marks, in order, at the line
// positions 0, 3, 6 ...; items without text are left out.
void roundTrip(const QList<ChecklistItem> &items) {
    const QString text = ChecklistCodec::encode(items);
    const QList<ChecklistItem> back = ChecklistCodec::decode(text, kOwner);
    qsizetype k = 0;
    for (const ChecklistItem &item : items) {
        if (item.text.isEmpty()) continue;
        check(k < back.size());
        const ChecklistItem &b = back[k];
        check(b.text == oneLine(item.editableText()));
        check(b.isChecked == item.isChecked);
        check(b.id == kOwner + QLatin1Char('-') + QString::number(3 * k));
        ++k;
    }
    check(k == back.size());
    // Written again, the text is the same.
    check(ChecklistCodec::encode(back) == text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the reading: UTF-8 as stored texts arrive, or raw UTF-16 units, which
    // can hold lone surrogates (a text cut in the middle of an emoji).
    const auto *bytes = reinterpret_cast<const char *>(data + 1);
    const qsizetype n = qsizetype(size - 1);
    const QString text =
            data[0] & 1 ? QString(reinterpret_cast<const QChar *>(bytes), n / 2) : QString::fromUtf8(bytes, n);

    const QList<ChecklistItem> items = ChecklistCodec::decode(text, kOwner);
    // Every item takes a mark line and a text line.
    check(items.size() <= text.count(u'\n'));
    qsizetype lastLine = -1;
    for (const ChecklistItem &item : items) {
        check(!item.text.isEmpty() && !item.text.contains(u'\n'));
        check(item.id.startsWith(kOwner + QLatin1Char('-')));
        bool ok = false;
        const qsizetype line = item.id.mid(kOwner.size() + 1).toLongLong(&ok);
        check(ok && line > lastLine);
        lastLine = line;
    }
    roundTrip(items);

    // The same text cut into items at every "|" (a mark from the character before the cut), as
    // the editor hands them to the codec: texts may hold line breaks of any kind.
    QList<ChecklistItem> edited;
    for (const QString &part : text.split(u'|')) {
        ChecklistItem item;
        item.text = part;
        item.isChecked = part.size() % 2 == 1;
        if (part.startsWith(QStringLiteral("http"))) {
            item.link = part;
            item.linkSource = part.size() % 3 == 0 ? std::optional<QString>() : std::optional<QString>(part + u'!');
        }
        edited.push_back(std::move(item));
    }
    roundTrip(edited);
    return 0;
}
