/*
 * Builds the array in one growing buffer that holds the opening bracket and the values but not the
 * closing bracket, which text() adds to a copy. Appending can therefore go on after the text was
 * read. The count decides where commas go, so it must change together with the buffer.
 */
#include "domain/models/elements/json_text_array.h"

#include <algorithm>

namespace vel {

JsonTextArray::JsonTextArray() { _text += QLatin1Char('['); }

JsonTextArray::JsonTextArray(const QStringList &values) {
    qsizetype size = 2;
    // Two quotes and a comma for each value; escapes may still grow the buffer.
    for (const QString &v : values) size += v.size() + 3;
    _text.reserve(size);
    _text += QLatin1Char('[');
    for (const QString &v : values) append(v);
}

// 39 is 36 characters plus two quotes and a comma.
void JsonTextArray::reserve(qsizetype values) {
    // Uids are 36 characters; longer texts grow the buffer as they come.
    _text.reserve(_text.size() + values * 39 + 1);
}

void JsonTextArray::append(const JsonTextArray &other) {
    if (other._count == 0) return;
    if (_count) _text += QLatin1Char(',');
    // Skips the other array's opening bracket; it has no closing one to remove.
    _text += QStringView(other._text).mid(1);
    _count += other._count;
}

void JsonTextArray::append(const QString &value) {
    // The count before the increment is tested, so the first value gets no comma.
    if (_count++) _text += QLatin1Char(',');
    encode(value, _text);
}

void JsonTextArray::appendEncoded(QStringView encoded) {
    if (_count++) _text += QLatin1Char(',');
    _text += encoded;
}

void JsonTextArray::encode(const QString &value, QString &into) {
    into += QLatin1Char('"');
    const bool plain = std::none_of(value.cbegin(), value.cend(), [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('\\') || c.unicode() < 0x20;
    });
    if (plain) {
        into += value;
        into += QLatin1Char('"');
        return;
    }
    for (const QChar c : value) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\')) {
            into += QLatin1Char('\\');
            into += c;
        } else if (c.unicode() < 0x20) {
            into += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            into += c;
        }
    }
    into += QLatin1Char('"');
}

} // namespace vel
