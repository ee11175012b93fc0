/*
 * Checks that JsonTextArray writes a JSON array which Qt's own parser reads back as the same
 * texts. The same six texts are put together in three ways: all at once, as two pieces cut at each
 * position, and from spans of one shared block of encoded text. The first two must match character
 * for character, the last must read back in reverse order.
 */
#include "domain/models/elements/json_text_array.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace vel;

namespace {

// EXPECT_EQ does not stop the helper, so a text that fails to parse is printed and the caller's
// comparison fails too.
QStringList parsed(const JsonTextArray &a) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(a.text().toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << a.text().toStdString();
    QStringList out;
    for (const QJsonValue &v : doc.array()) out << v.toString();
    return out;
}

TEST(JsonTextArray, ReadsBackAsTheTextsAndJoinsPiecesAsOne) {
    // The null QString must still take a place in the array; it reads back as "" and compares
    // equal to it.
    const QStringList texts{QString(),
                            QStringLiteral("3f2c8a1e-0b7d-4c55-9a0e-2d6f1b9c7e41"),
                            QStringLiteral("a\"quote"),
                            QStringLiteral("back\\slash"),
                            QStringLiteral("line\nbreak\ttab\x01"),
                            QStringLiteral("Задача ✓")};
    EXPECT_EQ(parsed(JsonTextArray()), QStringList());
    EXPECT_EQ(JsonTextArray().text(), QStringLiteral("[]"));
    const JsonTextArray whole(texts);
    EXPECT_EQ(whole.size(), texts.size());
    EXPECT_EQ(parsed(whole), texts);
    // Pieces of every size, empty ones too, joined in order give the array made at once.
    for (qsizetype cut = 0; cut <= texts.size(); ++cut) {
        JsonTextArray first, second, empty;
        for (qsizetype i = 0; i < texts.size(); ++i) (i < cut ? first : second).append(texts[i]);
        JsonTextArray joined;
        joined.append(empty);
        joined.append(first);
        joined.append(empty);
        joined.append(second);
        EXPECT_EQ(joined.text(), whole.text()) << cut;
        EXPECT_EQ(joined.size(), texts.size()) << cut;
    }
    // Texts encoded side by side into one block first, then appended from there in any order.
    QString block;
    // Holds offsets rather than views, because encode appends to block and growth may move its
    // buffer.
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (const QString &t : texts) {
        const qsizetype start = block.size();
        JsonTextArray::encode(t, block);
        spans.emplace_back(start, block.size() - start);
    }
    JsonTextArray reversed;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        reversed.appendEncoded(QStringView(block).mid(it->first, it->second));
    QStringList backwards = texts;
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(parsed(reversed), backwards);
}

} // namespace
