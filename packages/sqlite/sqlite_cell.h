#pragma once

// One value of a statement's current row, read without a copy, compared with SQLite's own rules:
// a NULL makes any comparison unknown (so neither = nor != holds), numbers sort before text and
// text before blobs, so a number never equals a text. For scans that weigh many rows in C++ what
// a WHERE clause would weigh. The text is valid until the statement's next step.

#include "sqlite/sqlite_statement.h"

#include <initializer_list>
#include <string_view>

namespace vel::sqlite {

struct Cell {
    using Kind = Statement::Kind;
    Kind kind = Kind::Null;
    qint64 i = 0;
    double r = 0;
    std::string_view s;

    static Cell of(const Statement &st, int index) {
        Cell c;
        c.kind = st.kind(index);
        switch (c.kind) {
        case Kind::Integer: c.i = st.integer(index); break;
        case Kind::Real: c.r = st.real(index); break;
        case Kind::Text:
        case Kind::Blob: c.s = st.text(index); break;
        case Kind::Null: break;
        }
        return c;
    }

    bool isNull() const { return kind == Kind::Null; }
    bool isNumber() const { return kind == Kind::Integer || kind == Kind::Real; }
    bool isText() const { return kind == Kind::Text; }
    bool eq(qint64 n) const { return kind == Kind::Integer ? i == n : kind == Kind::Real && r == double(n); }
    bool ne(qint64 n) const { return !isNull() && !eq(n); }
    bool lt(qint64 n) const { return kind == Kind::Integer ? i < n : kind == Kind::Real && r < double(n); }
    bool in(std::initializer_list<qint64> set) const {
        for (qint64 n : set)
            if (eq(n)) return true;
        return false;
    }
    bool notIn(std::initializer_list<qint64> set) const { return !isNull() && !in(set); }
    bool eq(std::string_view t) const { return kind == Kind::Text && s == t; }
    bool ne(std::string_view t) const { return !isNull() && !eq(t); }
    // `x = t OR x IS NULL`
    bool eqOrNull(std::string_view t) const { return isNull() || eq(t); }
};

} // namespace vel::sqlite
