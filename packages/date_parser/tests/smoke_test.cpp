/*
 * Checks, with the public header alone and no locale given, that an English sentence yields
 * exactly one result.
 */
#include "date_parser/date_parser.h"
#include <gtest/gtest.h>
TEST(Smoke, Parses) {
    auto r = date_parser::parse(QStringLiteral("call Anna tomorrow at 10:00"));
    ASSERT_EQ(r.size(), 1u);
}
