#pragma once

#include <QString>
#include <QStringList>

namespace vel {

// A JSON array of texts, written as the texts come (a long list of uids for a statement that
// reads it through json_each, built while the list itself is walked).
class JsonTextArray {
public:
    JsonTextArray();
    explicit JsonTextArray(const QStringList &values);
    void reserve(qsizetype values);
    void append(const QString &value);
    // Appends a text already written as JSON by encode() (quotes included).
    void appendEncoded(QStringView encoded);
    // Writes `value` as a JSON string (quoted, escaped) at the end of `into`.
    static void encode(const QString &value, QString &into);
    // Appends every text of `other`, in its order.
    void append(const JsonTextArray &other);
    qsizetype size() const { return _count; }
    bool isEmpty() const { return _count == 0; }
    // The array's text: "[\"a\",\"b\"]".
    QString text() const { return _text + QLatin1Char(']'); }

private:
    QString _text;
    qsizetype _count = 0;
};

} // namespace vel
