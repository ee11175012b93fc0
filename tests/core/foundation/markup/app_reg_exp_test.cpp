#include "core/helpers/link_policy.h"
#include "core/utils/regex/app_reg_exp.h"
#include "core/utils/regex/ecma_regex.h"

#include "qstring_print.h"

#include <gtest/gtest.h>

using namespace vel;

namespace {

QString firstMatch(const QRegularExpression &re, const QString &text)
{
    const auto m = re.match(ecma::matchable(text));
    return m.hasMatch() ? m.captured(0) : QStringLiteral("<none>");
}

const QString kUid = QStringLiteral("0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D");

} // namespace

TEST(AppRegExp, InternalLinks)
{
    EXPECT_EQ(firstMatch(AppRegExp::urlRegExp(), "see VEL://PLANNING?{" + kUid + "} now"),
              "VEL://PLANNING?{" + kUid + "}");
    EXPECT_EQ(firstMatch(AppRegExp::urlRegExp(), "vel://planning?%7B" + kUid + "%7D"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::cardUrlRegExp(), "vel://card?{" + kUid + "}"), "vel://card?{" + kUid + "}");
    EXPECT_EQ(firstMatch(AppRegExp::cardUrlRegExp(), "x vel://card?%7b" + kUid + "%7D."), "vel://card?%7b" + kUid + "%7D");
    // Any arrangement of 36 hex digits and hyphens is a card, board or project link.
    EXPECT_EQ(firstMatch(AppRegExp::boardUrlRegExp(), "vel://board?{" + QString(36, u'a') + "}"),
              "vel://board?{" + QString(36, u'a') + "}");
    EXPECT_EQ(firstMatch(AppRegExp::projectUrlRegExp(), "vel://project?{abc}"), "<none>");
    // Letters outside ASCII never fold onto ASCII letters (U+212A KELVIN SIGN, U+017F LONG S).
    EXPECT_EQ(firstMatch(AppRegExp::cardUrlRegExp(), QString::fromUtf8("vel://\u212Aard?{") + kUid + "}"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http\u017F://x.com")), "<none>");
}

TEST(AppRegExp, WebAddressesStopAtUnicodeWhiteSpace)
{
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), "go HTTPS://Example.com/a(b)c"), "HTTPS://Example.com/a(b");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\u00A0d")), "http://a.b/c");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\u3000d")), "http://a.b/c");
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\uFEFFd")), "http://a.b/c");
    // Zero-width characters are not white space.
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), QString::fromUtf8("http://a.b/c\u200Bd")),
              QString::fromUtf8("http://a.b/c\u200Bd"));
    EXPECT_EQ(firstMatch(AppRegExp::httpUrlRegExp(), "http://x.com/a>b"), "http://x.com/a");
}

TEST(AppRegExp, EmailAddresses)
{
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::emailRegExp(), "a.b@mail.example.com"));
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::emailRegExp(), "a.b@example"));
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::emailRegExp(), "a@example.com\n")); // "$" is the very end
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::defaultEmailRegExp(), "a@x..y.com"));
    EXPECT_EQ(firstMatch(AppRegExp::emailRegExpInText(), "write to a.b@mail.example.com today"), "a.b@mail.example");
    EXPECT_EQ(firstMatch(AppRegExp::emailRegExpInText(), "mail: ivan@example.ru, thanks"), "ivan@example.ru");
}

TEST(AppRegExp, Phones)
{
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), "call 9161234567"), "9161234567");
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), QString(16, u'1')), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), "9161234567a"), "<none>");
    // \d and \b stay ASCII: Arabic-Indic digits are no digits.
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669\u0660")), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "Call +7 (916) 123-45-67."), "+7 (916) 123-45-67");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "0044 20 7946 0958"), "0044 20 7946 0958");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "8 (916) 123-45-67"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), "id123456789"), "<none>");
    EXPECT_EQ(firstMatch(AppRegExp::phoneIntlPrettyRegExp(), QString::fromUtf8("+7\u00A0916\u00A01234567")),
              QString::fromUtf8("+7\u00A0916\u00A01234567"));
}

TEST(AppRegExp, SmallPatterns)
{
    for (const char *ok : {"9:00-18:00", "09:30-7:05"})
        EXPECT_TRUE(AppRegExp::matches(AppRegExp::timeRangeRegExp(), ok)) << ok;
    for (const char *bad : {"9:0-18:00", "9:00 - 18:00", "9:00-18:00\n"})
        EXPECT_FALSE(AppRegExp::matches(AppRegExp::timeRangeRegExp(), bad)) << bad;
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::cyrillicRegExp(), QString::fromUtf8("hello \u0451 world")));
    EXPECT_TRUE(AppRegExp::matches(AppRegExp::cyrillicRegExp(), QString::fromUtf8("\u0401")));
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::cyrillicRegExp(), QString::fromUtf8("\u0454"))); // Ukrainian ye
    const auto m = AppRegExp::uidPattern().match("https://x.y/web/" + kUid.toLower());
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), kUid.toLower());
    EXPECT_FALSE(AppRegExp::matches(AppRegExp::uidPattern(), "https://x.y/" + kUid + "/"));
    EXPECT_EQ(QString("+7 (916) 1").remove(AppRegExp::cleanPhoneRegExp()), "+79161");
}

TEST(AppRegExp, UnpairedSurrogatesStillMatch)
{
    QString text = QStringLiteral("x 9161234567");
    text[0] = QChar(0xD800); // a lone high surrogate
    EXPECT_EQ(ecma::matchable(text).size(), text.size());
    EXPECT_EQ(firstMatch(AppRegExp::digitsOnlyPhoneRegExp(), text), "9161234567");
}

TEST(LinkPolicy, OnlyKnownSchemesAndDecodableLinksOpen)
{
    for (const char *ok : {"http://a.b", "HTTPS://a.b/x%20y", "mailto:a@b.cc", "tel:+79161234567",
                           "vel://planning?{x}", "VEL://board?%7Bx%7D"})
        EXPECT_TRUE(LinkPolicy::isOpenable(ok)) << ok;
    for (const char *bad : {"javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "vel:planning",
                            "ftp://a.b", "smb://host/share", "a.b", "", "https://a.b/%zz", "https://a.b/%E0%A4",
                            "https://a.b/%"})
        EXPECT_FALSE(LinkPolicy::isOpenable(bad)) << bad;
    EXPECT_EQ(LinkPolicy::tryPercentDecode("a%2Fb%D0%B9"), QString::fromUtf8("a/b\u0439"));
    EXPECT_FALSE(LinkPolicy::tryPercentDecode("%C3").has_value());
}
