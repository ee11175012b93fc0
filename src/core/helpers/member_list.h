#pragma once

#include <QString>
#include <QStringList>

namespace vel::MemberList {

// Member texts hold e-mails joined with "..". Every reader splits at ".." and ignores empty
// pieces; an entry matches an e-mail only as a whole entry, ignoring the case of ASCII letters,
// so "ann@x" never matches inside "joann@x" and "_" or "%" in an address are plain characters.
QStringList split(const QString &text);
QString join(const QStringList &emails);
bool sameEmail(const QString &a, const QString &b);
bool contains(const QString &text, const QString &email);
// Removes the first entry equal to the e-mail; true when one was removed. Empty pieces are dropped.
bool removeFirst(QString &text, const QString &email);
// The SQL condition "the member text in <column> holds the bound e-mail as a whole entry", for
// one bound parameter. The column must be a fixed name of the schema (never outside input).
QString sqlContains(const QString &column);

} // namespace vel::MemberList
