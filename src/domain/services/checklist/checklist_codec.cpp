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
    QList<Entry> out;
    for (int i = 0; i + 1 < lines.size(); i += 3) {
        const QString &textLine = lines[i + 1];
        if (textLine.trimmed().isEmpty()) continue;
        bool ok = false;
        const int mark = lines[i].trimmed().toInt(&ok);
        out.push_back({ok && mark == 1, i, textLine});
    }
    return out;
}

QList<ChecklistItem> ChecklistCodec::decode(const QString &text, const QString &ownerUid) {
    QStringList lines = text.split(lineSeparator());
    lines.removeIf([](const QString &l) { return l == QLatin1String("\\n"); });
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
