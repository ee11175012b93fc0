// Helpers of the date parser's tests: fixed references and a compact way to state expectations.
#pragma once

#include "date_parser/date_parser.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup, so it stands in QString's global
// namespace; failed comparisons then show readable text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace date_parser::test {

// Moscow keeps UTC+3 all through the tested dates; Berlin is for the tests that need clock
// changes.
inline TimeZone moscow() { return TimeZone(QTimeZone("Europe/Moscow")); }
inline TimeZone berlin() { return TimeZone(QTimeZone("Europe/Berlin")); }

// A reference at wall-clock fields of a zone.
inline ReferenceWithTimezone ref(int y, int mo, int d, int h = 12, int mi = 0, TimeZone zone = moscow()) {
    return ReferenceWithTimezone(CalendarValue::fromFields(zone, y, mo, d, h, mi));
}

inline Component componentByName(const QString &name) {
    // The position in this list is cast to Component, so the order must match the enum.
    static const QStringList names = {"year",   "month",  "day",         "weekday",  "hour",
                                      "minute", "second", "millisecond", "meridiem", "timezoneOffset"};
    const auto i = names.indexOf(name);
    EXPECT_GE(i, 0) << "unknown component " << name.toStdString();
    // EXPECT_GE does not stop the function, so an unknown name falls back to index 0 to keep the
    // cast in range.
    return Component(std::max<qsizetype>(i, 0));
}

// Checks like "day=11 month=12 hour~15 !minute end.day=7":
//   c=v  known with that value;  c~v  implied (not known) with that value;  !c  not known.
inline ::testing::AssertionResult matchesExpectation(const ParsingResult &r, const QString &expected) {
    // Checking stops at the first token that fails; an empty expectation passes.
    for (const QString &token : expected.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString t = token;
        const ParsingComponents *c = &r.start;
        bool negate = false;
        // "!" is stripped before "end.", so a negated end check is written "!end.hour".
        if (t.startsWith(QLatin1Char('!'))) {
            negate = true;
            t = t.mid(1);
        }
        if (t.startsWith(QLatin1String("end."))) {
            if (!r.end) return ::testing::AssertionFailure() << "no end for " << token.toStdString();
            c = &*r.end;
            t = t.mid(4);
        }
        if (t == QLatin1String("noend")) {
            if (r.end) return ::testing::AssertionFailure() << "unexpected end";
            continue;
        }
        if (negate) {
            // An implied value passes here: "!hour" holds for hour~15.
            if (c->isCertain(componentByName(t)))
                return ::testing::AssertionFailure() << t.toStdString() << " is known";
            continue;
        }
        // A token that gets this far must contain "=" or "~", because kv[1] is read below.
        const bool known = t.contains(QLatin1Char('='));
        const QStringList kv = t.split(known ? QLatin1Char('=') : QLatin1Char('~'));
        const Component comp = componentByName(kv[0]);
        const auto value = c->get(comp);
        // Value and certainty must both match: "day=11" fails if 11 is merely implied.
        if (!value || *value != kv[1].toInt() || c->isCertain(comp) != known) {
            return ::testing::AssertionFailure() << token.toStdString() << " failed: value "
                                                 << (value ? std::to_string(*value) : std::string("none"))
                                                 << (c->isCertain(comp) ? " known" : " implied") << "\n"
                                                 << c->toString().toStdString();
        }
    }
    return ::testing::AssertionSuccess();
}

// When text is nullptr, index and expected are not looked at.
struct Case {
    const char *phrase;
    const char *text; // the phrase found, or nullptr when nothing must be found
    int index;
    const char *expected;
};

inline void runCases(ChronoInstance &instance, const ReferenceWithTimezone &reference, const std::vector<Case> &cases) {
    for (const auto &c : cases) {
        const QString phrase = QString::fromUtf8(c.phrase);
        // Only the first result is compared, so further ones do not fail a case.
        const auto results = instance.parse(phrase, reference);
        // Adds the phrase to each failure message of this round, which the shared line numbers
        // could not tell apart.
        SCOPED_TRACE(c.phrase);
        if (!c.text) {
            EXPECT_TRUE(results.empty()) << "found '" << (results.empty() ? "" : results[0].text.toStdString()) << "'";
            continue;
        }
        EXPECT_FALSE(results.empty());
        // EXPECT_FALSE lets the code run on, so this guards results[0] and goes on to the next
        // case.
        if (results.empty()) continue;
        const ParsingResult &r = results[0];
        EXPECT_EQ(r.text, QString::fromUtf8(c.text));
        EXPECT_EQ(r.index, c.index);
        EXPECT_TRUE(matchesExpectation(r, QString::fromUtf8(c.expected)));
    }
}

} // namespace date_parser::test
