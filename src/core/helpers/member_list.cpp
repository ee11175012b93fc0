/*
 * Treats a text of e-mails joined with ".." as a list. contains() and removeFirst() go through
 * split() and sameEmail(), and sqlContains() expresses the same whole-entry match for a query.
 */
#include "core/helpers/member_list.h"

namespace vel::MemberList {

namespace {
QString asciiLower(const QString &s) {
    QString out = s;
    // Only A to Z change, so the result agrees with SQLite's lower(); QString::toLower() would
    // also fold other letters.
    for (QChar &c : out)
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    return out;
}
} // namespace

QStringList split(const QString &text) {
    QStringList out;
    for (const QString &piece : text.split(QStringLiteral("..")))
        if (!piece.isEmpty()) out << piece;
    return out;
}

QString join(const QStringList &emails) { return emails.join(QStringLiteral("..")); }

bool sameEmail(const QString &a, const QString &b) { return asciiLower(a) == asciiLower(b); }

bool contains(const QString &text, const QString &email) {
    if (email.isEmpty()) return false;
    for (const QString &e : split(text))
        if (sameEmail(e, email)) return true;
    return false;
}

// The text is rewritten only on a match; otherwise it keeps even its empty pieces.
bool removeFirst(QString &text, const QString &email) {
    QStringList entries = split(text);
    for (int i = 0; i < entries.size(); ++i) {
        if (sameEmail(entries[i], email)) {
            entries.removeAt(i);
            text = join(entries);
            return true;
        }
    }
    return false;
}

// Separators are added around both sides, so "ann@x..bob@y" is searched as "..ann@x..bob@y.." for
// "..bob@y..".
QString sqlContains(const QString &column) {
    // SQLite's lower() folds ASCII letters only, like sameEmail above.
    return QStringLiteral("instr('..' || lower(COALESCE(%1, '')) || '..', '..' || lower(?) || '..') > 0").arg(column);
}

} // namespace vel::MemberList
