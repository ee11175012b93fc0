/*
 * Pins down what the link, address and phone patterns accept, which links may be opened, and that
 * the hand-written phone finder gives the same hits as its pattern. Texts pass through
 * ecma::matchable() before a pattern sees them, which keeps their length, so positions found in
 * the converted text also hold for the original. The expectations follow ECMAScript rules for
 * white space, digits and word boundaries where the regular expression engine could behave
 * differently. The phone finder is compared with the pattern on fixed and random texts, and on
 * very long ones it is checked against known answers.
 */
#include "core/helpers/link_policy.h"
#include "core/utils/regex/app_reg_exp.h"
#include "core/utils/regex/ecma_regex.h"

#include "qstring_print.h"

#include <gtest/gtest.h>
#include <tuple>

#include <random>

using namespace vel;

namespace {

QString firstMatch(const QRegularExpression &re, const QString &text) {
    const auto m = re.match(ecma::matchable(text));
    return m.hasMatch() ? m.captured(0) : QStringLiteral("<none>");
}

const QString kUid = QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D");

} // namespace

TEST(AppRegExp, InternalLinks) {
    // Letter case does not matter in the scheme or the word after it, and the match keeps the
    // spelling of the text.
    EXPECT_EQ(firstMatch(AppRegExp::urlRegExp(), "see VEL://PLANNING?{" + kUid + "} now"),
              "VEL://PLANNING?{" + kUid + "}");
    // The planning pattern wants literal braces. The card pattern below also accepts them
    // percent-encoded, with the hex digit in either case.
    EXPECT_EQ(firstMatch(AppRegExp::urlRegExp(), "vel://planning?%7B" + kUid + "%7D"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::cardUrlRegExp(), "vel://card?{" + kUid + "}"), "vel://card?{" + kUid + "}");
    EXPECT_EQ(firstMatch(AppRegExp::cardUrlRegExp(), "x vel://card?%7b" + kUid + "%7D."),
              "vel://card?%7b" + kUid + "%7D");
    // Any arrangement of 36 hex digits and hyphens is a card, board or project link.
    EXPECT_EQ(firstMatch(AppRegExp::boardUrlRegExp(), "vel://board?{" + QString(36, u'a') + "}"),
              "vel://board?{" + QString(36, u'a') + "}");
    // Three characters between the braces are too few; 36 are needed.
    EXPECT_EQ(firstMatch(AppRegExp::projectUrlRegExp(), "vel://project?{abc}"), "<none>");
    // Letters outside ASCII never fold onto ASCII letters (U+212A KELVIN SIGN, U+017F LONG S).
    EXPECT_EQ(firstMatch(AppRegExp::cardUrlRegExp(), QString::fromUtf8("vel://\u212Aard?{") + kUid + "}"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http\u017F://x.com")), "<none>");
}

TEST(AppRegExp, WebAddressesStopAtUnicodeWhiteSpace) {
    // A closing bracket ends the address but an opening one does not, so "a(b)c" is cut to "a(b".
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), "go HTTPS://Example.com/a(b)c"), "HTTPS://Example.com/a(b");
    // No-break space, ideographic space and U+FEFF are white space in ECMAScript, so the address
    // has to end before each of them.
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\u00A0d")), "http://a.b/c");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\u3000d")), "http://a.b/c");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\uFEFFd")), "http://a.b/c");
    // Zero-width characters are not white space.
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\u200Bd")),
              QString::fromUtf8("http://a.b/c\u200Bd"));
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), "http://x.com/a>b"), "http://x.com/a");
}

TEST(AppRegExp, EmailAddresses) {
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::emailRegExp(), "a.b@mail.example.com"));
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::emailRegExp(), "a.b@example"));
    // A plain "$" in PCRE also matches before a final newline, which would let this text through.
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::emailRegExp(), "a@example.com\n")); // "$" is the very end
    // The default pattern is looser than emailRegExp() about the domain: it accepts the empty part
    // between the two dots.
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::defaultEmailRegExp(), "a@x..y.com"));
    // In running text the match takes one dot after the "@" and stops there, so ".com" is left out
    // of the hit.
    EXPECT_EQ(firstMatch(AppRegExp::emailRegExpInText(), "write to a.b@mail.example.com today"), "a.b@mail.example");
    EXPECT_EQ(firstMatch(AppRegExp::emailRegExpInText(), "mail: ivan@example.ru, thanks"), "ivan@example.ru");
}

TEST(AppRegExp, Phones) {
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), "call 9161234567"), "9161234567");
    // A run that is too long gives no hit at all; the pattern must not pick a shorter number out
    // of its middle.
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), QString(16, u'1')), "<none>");
    // A letter directly after the digits rules the number out, since there is no word boundary
    // between them.
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), "9161234567a"), "<none>");
    // \d and \b stay ASCII: Arabic-Indic digits are no digits.
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(),
                         QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660")),
              "<none>");
    // The full stop of the sentence stays outside the hit, although the number itself contains
    // brackets, blanks and hyphens.
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "Call +7 (916) 123-45-67."), "+7 (916) 123-45-67");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "0044 20 7946 0958"), "0044 20 7946 0958");
    // With neither "+" nor "00" in front, this bracketed form is not taken for an international
    // number.
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "8 (916) 123-45-67"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "id123456789"), "<none>");
    // No-break spaces between the groups count as separators and remain in the hit.
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), QString::fromUtf8("+7\u00A0916\u00A01234567")),
              QString::fromUtf8("+7\u00A0916\u00A01234567"));
}

TEST(AppRegExp, SmallPatterns) {
    // The pattern checks the form and not the meaning: "09:30-7:05" passes although its end lies
    // before its start. Hours may have one digit, minutes need two.
    for (const char *ok : {"9:00-18:00", "09:30-7:05"})
        EXPECT_TRUE(AppRegExp::matches(AppRegExp::timeRangeRegExp(), ok)) << ok;
    for (const char *bad : {"9:0-18:00", "9:00 - 18:00", "9:00-18:00\n"})
        EXPECT_FALSE(AppRegExp::matches(AppRegExp::timeRangeRegExp(), bad)) << bad;
    // U+0451 and U+0401 lie outside the run from U+0410 to U+044F that holds the other Russian
    // letters, so a pattern with just that range would miss them.
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::cyrillicRegExp(), QString::fromUtf8("hello \u0451 world")));
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::cyrillicRegExp(), QString::fromUtf8("\u0401")));
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::cyrillicRegExp(), QString::fromUtf8("\u0454"))); // Ukrainian ye
    // The uid is in group 1 and keeps the case it has in the address.
    const auto m = AppRegExp::uidPattern().match("https://x.y/web/" + kUid.toLower());
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), kUid.toLower());
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::uidPattern(), "https://x.y/" + kUid + "/"));
    // This pattern matches what is to be removed: brackets and blanks go, the plus and the digits
    // stay.
    EXPECT_EQ(QString("+7 (916) 1").remove(AppRegExp::cleanPhoneRegExp()), "+79161");
}

TEST(AppRegExp, UnpairedSurrogatesStillMatch) {
    QString text = QStringLiteral("x 9161234567");
    text[0] = QChar(0xD800); // a lone high surrogate
    // If the conversion changed the length, positions from a match would point to the wrong place
    // in the original text.
    EXPECT_EQ(ecma::matchable(text).size(), text.size());
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), text), "9161234567");
}

TEST(LinkPolicy, OnlyKnownSchemesAndDecodableLinksOpen) {
    for (const char *ok : {"http://a.b", "HTTPS://a.b/x%20y", "mailto:a@b.cc", "tel:+79161234567", "vel://planning?{x}",
                           "VEL://board?%7Bx%7D"})
        EXPECT_TRUE(LinkPolicy::isOpenable(ok)) << ok;
    // Some of these have a scheme that is not accepted or none at all, and "vel:planning" lacks
    // the "//". The last three fail on decoding: "zz" is not hex, E0 A4 is a three-byte UTF-8
    // character cut short, and the last "%" has no digits.
    for (const char *bad :
         {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "vel:planning", "ftp://a.b",
          "smb://host/share", "a.b", "", "https://a.b/%zz", "https://a.b/%E0%A4", "https://a.b/%"})
        EXPECT_FALSE(LinkPolicy::isOpenable(bad)) << bad;
    EXPECT_EQ(LinkPolicy::tryPercentDecode("a%2Fb%D0%B9"), QString::fromUtf8("a/b\u0439"));
    // C3 begins a two-byte character and nothing follows, so there is no value rather than a
    // replacement character.
    EXPECT_FALSE(LinkPolicy::tryPercentDecode("%C3").has_value());
}

// The settings pages open only the application's own https pages and explicit mail addresses.
TEST(LinkPolicy, SettingsPagesOpenHttpsPagesAndExplicitMailAddressesOnly) {
    const std::tuple<const char *, bool, bool> cases[] = {
            // link, an own page, a mail address
            {"https://help.example.com/faq", true, false},
            {"HTTPS://help.example.com", true, false},
            {"http://help.example.com", false, false},
            {"https://", false, false},
            {"https:///path", false, false},
            {"javascript:alert(1)", false, false},
            {"file:///etc/passwd", false, false},
            {"mailto:support@example.com", false, true},
            {"MAILTO:support@example.com", false, true},
            {"mailto:", false, false},
            {"mailto:support", false, false},
            {"mailto:@example.com", false, false},
            {"support@example.com", false, false},
            {"", false, false},
    };
    for (const auto &[link, page, mail] : cases) {
        EXPECT_EQ(LinkPolicy::isSecureWebPage(QString::fromLatin1(link)), page) << link;
        EXPECT_EQ(LinkPolicy::isMailAddress(QString::fromLatin1(link)), mail) << link;
    }
}

// The linear phone finder gives exactly the pattern's matches: on the table above, on random short
// texts over the characters that matter, and on long runs where the pattern itself gives up.
TEST(AppRegExp, PrettyPhoneFinderAgreesWithThePattern) {
    // Serves as the reference: start and length of each hit, in the same form as
    // prettyPhoneMatches() returns them.
    const auto byPattern = [](const QString &text) {
        QList<std::pair<int, int>> out;
        auto it = AppRegExp::phoneIntlPrettyRegExp().globalMatch(ecma::matchable(text));
        while (it.hasNext()) {
            const auto m = it.next();
            out.push_back({int(m.capturedStart()), int(m.capturedLength())});
        }
        return out;
    };
    // Many of these texts put letters, underscores, signs or brackets right beside the digits,
    // where a hit may have to be shortened, moved or given up.
    const QStringList fixed = {"Call +7 (916) 123-45-67.",
                               "0044 20 7946 0958",
                               "8 (916) 123-45-67",
                               "id123456789",
                               QString::fromUtf8("+7\u00A0916\u00A01234567"),
                               "1-2-3-12345678 9 9a",
                               "1234567a 7654321",
                               "(12345678)x",
                               "-1234567",
                               "x-1234567",
                               "12345678 12_",
                               "00 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6",
                               "+1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7a",
                               "+7 999 1234567a",
                               QString::fromUtf8("+\u2003\u20037 916 123 45 67"),
                               "+ 7 916 123-45-67",
                               "00\t7 916 123 45 67_",
                               "a+7 916 123 45 67",
                               "+7 999 +7 999 1234567"};
    for (const QString &t : fixed) EXPECT_EQ(AppRegExp::prettyPhoneMatches(t), byPattern(t)) << t.toStdString();

    const QString alphabet = QString::fromUtf8("0011223456789++-(). \t\u00A0\u2003a_");
    // With a fixed seed std::mt19937 gives the same numbers on any platform, so a failing text
    // comes back on the next run. The remainder is used instead of a standard distribution, whose
    // results differ between libraries.
    std::mt19937 random(20261215);
    for (int i = 0; i < 4000; ++i) {
        QString t;
        // Lengths run from 0 to 39, so empty texts are covered too.
        const int length = int(random() % 40);
        for (int k = 0; k < length; ++k) t += alphabet[int(random() % alphabet.size())];
        // ASSERT stops at the first difference, which one text is enough to show.
        ASSERT_EQ(AppRegExp::prettyPhoneMatches(t), byPattern(t)) << t.toStdString();
    }
    // Mostly digits: long runs, chains of groups across blanks and stretches, word characters
    // cutting chains short.
    const QString digits = QString::fromUtf8("000123456789999999-- (). a");
    for (int i = 0; i < 3000; ++i) {
        QString t;
        const int length = int(random() % 90);
        for (int k = 0; k < length; ++k) t += digits[int(random() % digits.size())];
        ASSERT_EQ(AppRegExp::prettyPhoneMatches(t), byPattern(t)) << t.toStdString();
    }

    // 300 kB of "1-" hide no phone; one at the end is still found.
    QString runs;
    while (runs.size() < 300'000) runs += QStringLiteral("1-");
    // The pattern is not asked about texts of this length, so the expected result is stated
    // directly.
    EXPECT_TRUE(AppRegExp::prettyPhoneMatches(runs).isEmpty());
    runs += QStringLiteral(" +7 916 123-45-67");
    const auto found = AppRegExp::prettyPhoneMatches(runs);
    // The size has to be certain before found[0] is read. The hit must start at the "+", without
    // the "1-" run or the blank before it.
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(runs.mid(found[0].first, found[0].second), QStringLiteral("+7 916 123-45-67"));

    // 1 MB of "+7 999 " (each "+" starts a try that soon fails) hides none either.
    QString prefixes;
    while (prefixes.size() < 1'000'000) prefixes += QStringLiteral("+7 999 ");
    EXPECT_TRUE(AppRegExp::prettyPhoneMatches(prefixes).isEmpty());
    prefixes += QStringLiteral("+7 916 123 45 67");
    const auto last = AppRegExp::prettyPhoneMatches(prefixes);
    ASSERT_EQ(last.size(), 1);
    // Without a length, mid() runs to the end of the text, so this checks that the hit starts at
    // the last "+" and has not swallowed an earlier "+7 999 ".
    EXPECT_EQ(prefixes.mid(last[0].first), QStringLiteral("+7 916 123 45 67"));
}
