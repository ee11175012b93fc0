#include "domain/services/checklist/checklist_codec.h"

#include <QRegularExpression>

namespace vel {

namespace {
const QRegularExpression &lineSeparator() {
    static const QRegularExpression re(QStringLiteral("\\r?\\n"));
    return re;
}
const QRegularExpression &anyLineBreak() {
    static const QRegularExpression re(QStringLiteral("[\\r\\n]+"));
    return re;
}
} // namespace

QList<ChecklistCodec::Entry> ChecklistCodec::readEntries(const QStringList &lines) {
    // Entries are three-line frames: mark, text, separator. Lines that are exactly backslash and
    // "n" (left by older writers) are dropped where a mark or a separator is expected, never in the
    // text slot: dropping a text line would shift every later entry out of its frame. A text that
    // is only blanks is kept, as encode writes it.
    static const QString literalBreak = QStringLiteral("\\n");
    QList<Entry> out;
    const qsizetype n = lines.size();
    qsizetype i = 0;
    while (true) {
        while (i < n && lines[i] == literalBreak) ++i;
        if (i + 1 >= n) break;
        const QString &textLine = lines[i + 1];
        if (!textLine.isEmpty()) {
            bool ok = false;
            const int mark = lines[i].trimmed().toInt(&ok);
            out.push_back({ok && mark == 1, int(i), textLine});
        }
        i += 2;
        while (i < n && lines[i] == literalBreak) ++i;
        ++i; // the separator, whatever it holds
    }
    return out;
}

QList<ChecklistItem> ChecklistCodec::decode(const QString &text, const QString &ownerUid) {
    const QStringList lines = text.split(lineSeparator());
    QList<ChecklistItem> items;
    for (const Entry &e : readEntries(lines)) {
        ChecklistItem item;
        item.id = ownerUid + QLatin1Char('-') + QString::number(e.lineIndex);
        item.text = e.text;
        item.isChecked = e.isChecked;
        items.push_back(std::move(item));
    }
    return items;
}

QString ChecklistCodec::encode(const QList<ChecklistItem> &items) {
    QStringList entries;
    for (const ChecklistItem &item : items) {
        if (item.text.isEmpty()) continue;
        // A line break inside an item would shift every later entry out of its three-line frame;
        // the item is kept on one line instead.
        const QString line = item.editableText().replace(anyLineBreak(), QStringLiteral(" "));
        entries << (item.isChecked ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\r\n") + line;
    }
    return entries.join(QStringLiteral("\r\n\r\n"));
}

} // namespace vel
