// A packed row unpacks to the row it was made from, value for value and kind for kind (a null text
// is not an empty one, -0.0 is not 0.0, a number at a boundary of the short form keeps its value),
// reads one column as the whole row would, and shares its column names with the rows packed before
// it only while their columns are the same.
#include "core/db/packed_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

using vel::DbColumnIndex;
using vel::DbRow;
using vel::DbValue;
using vel::PackedRow;

namespace {

// The same kind and the same value; a real bit for bit.
bool identical(const DbValue &a, const DbValue &b) {
    if (a.storage().index() != b.storage().index()) return false;
    if (auto x = std::get_if<double>(&a.storage()))
        return std::memcmp(x, std::get_if<double>(&b.storage()), sizeof(double)) == 0;
    if (auto x = std::get_if<QString>(&a.storage())) {
        const QString &y = *std::get_if<QString>(&b.storage());
        return x->isNull() == y.isNull() && *x == y;
    }
    if (auto x = std::get_if<QByteArray>(&a.storage())) {
        const QByteArray &y = *std::get_if<QByteArray>(&b.storage());
        return x->isNull() == y.isNull() && *x == y;
    }
    return a == b;
}

DbRow everyKind() {
    DbRow row;
    const std::pair<const char *, DbValue> values[] = {
            {"uid", DbValue(QStringLiteral("6f1c2a9e-0000-4000-8000-00000000abcd"))},
            {"none", DbValue()},
            {"zero", DbValue(qint64(0))},
            {"byteTop", DbValue(qint64(255))},
            {"pastByte", DbValue(qint64(256))},
            {"minusOne", DbValue(qint64(-1))},
            {"lowest", DbValue(std::numeric_limits<qint64>::min())},
            {"highest", DbValue(std::numeric_limits<qint64>::max())},
            {"real", DbValue(1.5)},
            {"minusZero", DbValue(-0.0)},
            {"notANumber", DbValue(std::nan(""))},
            {"emptyText", DbValue(QString(QLatin1String("")))},
            {"nullText", DbValue(QString())},
            {"text", DbValue(QString::fromUtf8("Задача \xF0\x9F\x93\x8C №1\n\t\"x\""))},
            {"blob", DbValue(QByteArray("\0a\xff\0", 4))},
            {"emptyBlob", DbValue(QByteArray(""))},
            {"nullBlob", DbValue(QByteArray())},
            {"zero", DbValue(qint64(7))}, // a repeated name: the first one is the row's value
    };
    for (const auto &[name, value] : values) row.append(QString::fromLatin1(name), value);
    return row;
}

TEST(PackedRow, UnpacksToTheSameColumnsAndValuesOfEveryKind) {
    const DbRow row = everyKind();
    const PackedRow packed(row);
    const DbRow back = packed.unpack();
    ASSERT_EQ(back.size(), row.size());
    for (qsizetype i = 0; i < row.size(); ++i) {
        SCOPED_TRACE(row.entries()[size_t(i)].first.toStdString());
        EXPECT_EQ(back.entries()[size_t(i)].first, row.entries()[size_t(i)].first);
        EXPECT_TRUE(identical(back.entries()[size_t(i)].second, row.entries()[size_t(i)].second));
    }
    // Looked up by name (through the column index it carries) as the row itself is.
    for (const auto &[column, value] : row) {
        SCOPED_TRACE(column.toStdString());
        ASSERT_NE(back.find(column), nullptr);
        EXPECT_TRUE(identical(*back.find(column), *row.find(column)));
        EXPECT_TRUE(identical(packed.value(column), *row.find(column)));
        EXPECT_TRUE(identical(packed.value(QLatin1StringView(column.toLatin1())), *row.find(column)));
    }
    EXPECT_EQ(packed.value("zero").intOr(-1), 0);
    EXPECT_TRUE(packed.value("missing").isNull());
    EXPECT_EQ(back.find("missing"), nullptr);
    EXPECT_LT(packed.packedBytes(), qsizetype(row.size() * sizeof(DbRow::Entry)));
}

TEST(PackedRow, RowsOfTheSameColumnsShareTheirNames) {
    std::shared_ptr<const DbColumnIndex> names;
    const PackedRow first(DbRow{{QStringLiteral("uid"), QStringLiteral("a")}, {QStringLiteral("usn"), 0}}, names);
    const auto shared = names;
    const PackedRow second(DbRow{{QStringLiteral("uid"), QStringLiteral("b")}, {QStringLiteral("usn"), 3}}, names);
    EXPECT_EQ(names, shared);
    // Other columns (or the same ones in another order) get names of their own.
    const PackedRow other(DbRow{{QStringLiteral("usn"), 4}, {QStringLiteral("uid"), QStringLiteral("c")}}, names);
    EXPECT_NE(names, shared);
    EXPECT_EQ(first.unpack(), (DbRow{{QStringLiteral("uid"), QStringLiteral("a")}, {QStringLiteral("usn"), 0}}));
    EXPECT_EQ(second.unpack(), (DbRow{{QStringLiteral("uid"), QStringLiteral("b")}, {QStringLiteral("usn"), 3}}));
    EXPECT_EQ(other.unpack(), (DbRow{{QStringLiteral("usn"), 4}, {QStringLiteral("uid"), QStringLiteral("c")}}));
    EXPECT_EQ(other.value("uid").textOr(), QStringLiteral("c"));
    EXPECT_TRUE(PackedRow().unpack().isEmpty());
    EXPECT_TRUE(PackedRow().value("uid").isNull());
}

} // namespace

// Rows packed straight from the columns of a result set, one buffer reused from row to row, are
// the rows packed from DbRows: the same bytes, the same values (a short row after a long one keeps
// nothing of it).
TEST(PackedRow, PackedFromColumnsIsPackedFromTheRow) {
    const DbRow first = everyKind();
    DbRow second;
    for (const auto &[column, value] : first) second.append(column, DbValue(qint64(1)));
    std::shared_ptr<const DbColumnIndex> names;
    const PackedRow fromRow(first, names);
    QByteArray scratch;
    for (const DbRow *row : {&first, static_cast<const DbRow *>(&second)}) {
        const PackedRow direct(
                names, [&](int i) { return row->entries()[size_t(i)].second; }, scratch);
        const PackedRow packed(*row);
        EXPECT_EQ(direct.packedBytes(), packed.packedBytes());
        const DbRow back = direct.unpack();
        ASSERT_EQ(back.size(), row->size());
        for (qsizetype i = 0; i < row->size(); ++i) {
            SCOPED_TRACE(row->entries()[size_t(i)].first.toStdString());
            EXPECT_EQ(back.entries()[size_t(i)].first, row->entries()[size_t(i)].first);
            EXPECT_TRUE(identical(back.entries()[size_t(i)].second, row->entries()[size_t(i)].second));
        }
    }
}
