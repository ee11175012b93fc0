#pragma once

#include "domain/models/checklist/checklist_item.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vel {

// The stored checklist text: entries of two lines (mark "1"/"0", then the text) separated by an
// empty line; lines end in CR LF when written, and at LF (with an optional CR) when read.
class ChecklistCodec {
public:
    struct Entry {
        bool isChecked;
        int lineIndex;
        QString text;
    };

    static QList<ChecklistItem> decode(const QString &text, const QString &ownerUid);
    static QString encode(const QList<ChecklistItem> &items);
    static QList<Entry> readEntries(const QStringList &lines);
};

} // namespace vel
