#pragma once

#include <QString>

namespace vel {

// The four column types of the local schema.
enum class SqfliteType { integer, real, text, blob };

struct SqliteTypeExtension {
    // "INTEGER", "REAL", "TEXT", "BLOB".
    static QString toSqlString(SqfliteType type);
};

// "SqfliteType.integer" and so on.
QString toString(SqfliteType type);

} // namespace vel
