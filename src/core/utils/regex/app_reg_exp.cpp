#include "core/utils/regex/app_reg_exp.h"

#include "core/utils/regex/ecma_regex.h"

namespace vel {

namespace {

QString entityLink(const char *word)
{
    return ecma::caseless(QString(QStringLiteral("vel://") + QLatin1String(word)))
        + QStringLiteral("\\?(?:\\{[0-9A-Fa-f-]{36}\\}|%7[bB][0-9A-Fa-f-]{36}%7[dD])");
}

const QString kEmailLocal = QStringLiteral("[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+");

} // namespace

const QRegularExpression &AppRegExp::urlRegExp()
{
    static const QRegularExpression re = ecma::compile(
        ecma::caseless(u"vel://planning")
        + QStringLiteral("\\?\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"));
    return re;
}

const QRegularExpression &AppRegExp::cardUrlRegExp()
{
    static const QRegularExpression re = ecma::compile(entityLink("card"));
    return re;
}

const QRegularExpression &AppRegExp::boardUrlRegExp()
{
    static const QRegularExpression re = ecma::compile(entityLink("board"));
    return re;
}

const QRegularExpression &AppRegExp::projectUrlRegExp()
{
    static const QRegularExpression re = ecma::compile(entityLink("project"));
    return re;
}

const QRegularExpression &AppRegExp::httpUrlRegExp()
{
    static const QRegularExpression re = ecma::compile(
        ecma::caseless(u"http") + QStringLiteral("[sS]?://[^") + QLatin1String(ecma::kWhiteSpaceChars)
        + QStringLiteral(")>\\]}]+"));
    return re;
}

const QRegularExpression &AppRegExp::emailRegExpInText()
{
    static const QRegularExpression re =
        ecma::compile(QStringLiteral("\\b") + kEmailLocal + QStringLiteral("@[a-zA-Z0-9-]+\\.[a-zA-Z]{2,}\\b"));
    return re;
}

const QRegularExpression &AppRegExp::digitsOnlyPhoneRegExp()
{
    static const QRegularExpression re = ecma::compile(QStringLiteral("\\b\\d{10,15}\\b"));
    return re;
}

const QRegularExpression &AppRegExp::phoneIntlPrettyRegExp()
{
    static const QRegularExpression re = ecma::compile(
        QStringLiteral("(?<!\\w)(?:(?:\\+|00)") + ecma::ws()
        + QStringLiteral("*\\d(?:[ \\t.\\-()\\x{A0}]*\\d){8,14}|(?:[\\.\\-()\\x{A0}]*\\d)*\\d{7,}"
                         "(?:[ \\t.\\-()\\x{A0}]+\\d+)*)(?!\\w)"));
    return re;
}

const QRegularExpression &AppRegExp::cleanPhoneRegExp()
{
    static const QRegularExpression re = ecma::compile(QStringLiteral("[^\\d+]"));
    return re;
}

const QRegularExpression &AppRegExp::uidPattern()
{
    static const QRegularExpression re = ecma::compile(QStringLiteral(
        "/([a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12})\\z"));
    return re;
}

const QRegularExpression &AppRegExp::emailRegExp()
{
    static const QRegularExpression re =
        ecma::compile(QStringLiteral("^") + kEmailLocal + QStringLiteral("@(?:[a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}\\z"));
    return re;
}

const QRegularExpression &AppRegExp::defaultEmailRegExp()
{
    static const QRegularExpression re =
        ecma::compile(QStringLiteral("^") + kEmailLocal + QStringLiteral("@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}\\z"));
    return re;
}

const QRegularExpression &AppRegExp::timeRangeRegExp()
{
    static const QRegularExpression re = ecma::compile(QStringLiteral("^\\d{1,2}:\\d{2}-\\d{1,2}:\\d{2}\\z"));
    return re;
}

const QRegularExpression &AppRegExp::cyrillicRegExp()
{
    static const QRegularExpression re =
        ecma::compile(QStringLiteral("[\\x{0430}-\\x{044F}\\x{0410}-\\x{042F}\\x{0451}\\x{0401}]"));
    return re;
}

bool AppRegExp::matches(const QRegularExpression &re, const QString &text)
{
    return re.match(ecma::matchable(text)).hasMatch();
}

} // namespace vel
