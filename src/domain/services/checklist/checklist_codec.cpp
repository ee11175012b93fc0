#include "domain/services/checklist/checklist_codec.h"

namespace vel {

namespace {
// Lines are split and line breaks replaced by hand, never by a regular expression: the engine
// refuses a text that is not valid UTF-16 (a lone surrogate, left where an emoji was cut), and a
// refused split would give one line and lose every item.
QStringList splitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'\n') continue;
        const qsizetype end = i > start && text[i - 1] == u'\r' ? i - 1 : i;
        lines << text.mid(start, end - start);
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

// Every run of CR and LF becomes one blank.
QString joinLineBreaks(const QString &text) {
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (const QChar c : text) {
        const bool lineBreak = c == u'\r' || c == u'\n';
        if (lineBreak && !inBreak) out += u' ';
        if (!lineBreak) out += c;
        inBreak = lineBreak;
    }
    return out;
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
    const QStringList lines = splitLines(text);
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
        const QString line = joinLineBreaks(item.editableText());
        entries << (item.isChecked ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\r\n") + line;
    }
    return entries.join(QStringLiteral("\r\n\r\n"));
}

} // namespace vel
