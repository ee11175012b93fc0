#include "core/utils/regex/app_reg_exp.h"

#include "core/utils/regex/ecma_regex.h"

#include <vector>

namespace vel {

namespace {

QString entityLink(const char *word) {
    return ecma::caseless(QString(QStringLiteral("vel://") + QLatin1String(word))) +
            QStringLiteral("\\?(?:\\{[0-9A-Fa-f-]{36}\\}|%7[bB][0-9A-Fa-f-]{36}%7[dD])");
}

const QString kEmailLocal = QStringLiteral("[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+");

} // namespace

const QRegularExpression &AppRegExp::urlRegExp() {
    static const QRegularExpression re = ecma::compile(
            ecma::caseless(u"vel://planning") +
            QStringLiteral("\\?\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}"));
    return re;
}

const QRegularExpression &AppRegExp::cardUrlRegExp() {
    static const QRegularExpression re = ecma::compile(entityLink("card"));
    return re;
}

const QRegularExpression &AppRegExp::boardUrlRegExp() {
    static const QRegularExpression re = ecma::compile(entityLink("board"));
    return re;
}

const QRegularExpression &AppRegExp::projectUrlRegExp() {
    static const QRegularExpression re = ecma::compile(entityLink("project"));
    return re;
}

const QRegularExpression &AppRegExp::httpUrlRegExp() {
    static const QRegularExpression re =
            ecma::compile(ecma::caseless(u"http") + QStringLiteral("[sS]?://[^") +
                          QLatin1String(ecma::kWhiteSpaceChars) + QStringLiteral(")>\\]}]+"));
    return re;
}

const QRegularExpression &AppRegExp::emailRegExpInText() {
    static const QRegularExpression re =
            ecma::compile(QStringLiteral("\\b") + kEmailLocal + QStringLiteral("@[a-zA-Z0-9-]+\\.[a-zA-Z]{2,}\\b"));
    return re;
}

const QRegularExpression &AppRegExp::digitsOnlyPhoneRegExp() {
    static const QRegularExpression re = ecma::compile(QStringLiteral("\\b\\d{10,15}\\b"));
    return re;
}

namespace {

bool isAsciiDigit(char16_t u) { return u >= u'0' && u <= u'9'; }
bool isWordChar(char16_t u) {
    return isAsciiDigit(u) || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || u == u'_';
}
// Separators allowed between the digits before the long digit run.
bool isLeadSeparator(char16_t u) { return u == u'.' || u == u'-' || u == u'(' || u == u')' || u == 0xA0; }
// Separators allowed between the digit groups after it.
bool isTrailSeparator(char16_t u) { return isLeadSeparator(u) || u == u' ' || u == u'\t'; }

// The "+" or "00" form at p (not inside a word): "+" or "00", white space, a digit, then 8 to 14
// more digits each after a run of separators (blanks too), not followed by a word character. The
// greedy match takes as many digits as it can and gives them back one by one until no word
// character follows. Returns the match's length, or 0. Looks at no more than 15 digit groups.
int prefixedPhoneLength(const char16_t *s, int n, int p) {
    int i = p;
    if (s[i] == u'+') {
        ++i;
    } else if (s[i] == u'0' && i + 1 < n && s[i + 1] == u'0') {
        i += 2;
    } else {
        return 0;
    }
    while (i < n && ecma::isWhiteSpace(QChar(s[i]))) ++i;
    if (i >= n || !isAsciiDigit(s[i])) return 0;
    ++i;
    int ends[15] = {};
    int k = 0;
    while (k < 14) {
        int j = i;
        while (j < n && isTrailSeparator(s[j])) ++j;
        if (j >= n || !isAsciiDigit(s[j])) break;
        i = j + 1;
        ends[++k] = i;
    }
    for (; k >= 8; --k)
        if (ends[k] == n || !isWordChar(s[ends[k]])) return ends[k] - p;
    return 0;
}

} // namespace

// The first form of the pattern is read at each start by prefixedPhoneLength. The second form is:
// separators and digits ending in a digit, then a run of at least seven digits, then groups of
// separators (blanks too) and digits, not followed by a word character. Greedy matching makes the
// long run the last qualifying digit run of the stretch of separators and digits that the match
// starts in, and the end the last group end that no word character follows. Both are found in one
// forward pass; no regular expression runs, and nothing as long as the text is kept: a stretch is
// read when the pass enters it, and only its runs of seven or more digits are remembered.
QList<std::pair<int, int>> AppRegExp::prettyPhoneMatches(const QString &text) {
    QList<std::pair<int, int>> out;
    const int n = int(text.size());
    const char16_t *s = reinterpret_cast<const char16_t *>(text.utf16());
    if (n == 0) return out;

    const auto runEnd = [&](int a) {
        while (a < n && isAsciiDigit(s[a])) ++a;
        return a;
    };
    // The chain of digit groups that follows a run (each group after trailing separators): every
    // run of one chain has the same last group end, and the same group end before it (none for
    // the chain's last run). The chain last read is kept; runs are asked about left to right, so
    // each chain is read once.
    struct Chain {
        int from = -1, lastRun = -1, last = -1, beforeLast = -1;
    } chain;
    // Where a match that uses the run [a, e) as its long run ends, or -1.
    const auto matchEnd = [&](int a, int e) {
        if (!(a >= chain.from && a <= chain.lastRun)) {
            int start = a, end = e, before = -1;
            for (;;) {
                int x = end;
                while (x < n && isTrailSeparator(s[x])) ++x;
                if (x == end || x >= n || !isAsciiDigit(s[x])) break;
                before = end;
                start = x;
                end = runEnd(x);
            }
            chain = {a, start, end, before};
        }
        const int y = chain.last;
        if (y == n || !isWordChar(s[y])) return y;
        return a == chain.lastRun ? -1 : chain.beforeLast;
    };

    // The stretch of lead separators and digits the pass is in, read from where the pass entered
    // it: its runs of seven or more digits that can end a match, and the latest of them with
    // eight or more (a run of seven qualifies only when the match starts on it).
    struct LongRun {
        int a, e, end;
    };
    std::vector<LongRun> longRuns;
    int stretchEnd = -1, best = -1;
    size_t lr = 0;
    const auto enterStretch = [&](int from) {
        longRuns.clear();
        lr = 0;
        best = -1;
        int j = from;
        while (j < n && (isAsciiDigit(s[j]) || isLeadSeparator(s[j]))) {
            if (!isAsciiDigit(s[j])) {
                ++j;
                continue;
            }
            const int e = runEnd(j);
            if (e - j >= 7) {
                const int end = matchEnd(j, e);
                if (end >= 0) {
                    longRuns.push_back({j, e, end});
                    if (e - j >= 8) best = int(longRuns.size()) - 1;
                }
            }
            j = e;
        }
        stretchEnd = j;
    };

    for (int p = 0; p < n;) {
        if (p > 0 && isWordChar(s[p - 1])) {
            ++p;
            continue;
        }
        const char16_t c = s[p];
        if (const int length = prefixedPhoneLength(s, n, p); length > 0) {
            out.push_back({p, length});
            p += length;
            continue;
        }
        if (isAsciiDigit(c) || isLeadSeparator(c)) {
            if (p >= stretchEnd) enterStretch(p);
            int end = -1;
            if (best >= 0 && longRuns[size_t(best)].a >= p) {
                end = longRuns[size_t(best)].end;
            } else {
                while (lr < longRuns.size() && longRuns[lr].a < p) ++lr;
                if (lr < longRuns.size() && longRuns[lr].a == p) end = longRuns[lr].end;
            }
            if (end >= 0) {
                out.push_back({p, end - p});
                p = end;
                continue;
            }
        }
        ++p;
    }
    return out;
}

const QRegularExpression &AppRegExp::phoneIntlPrettyRegExp() {
    static const QRegularExpression re =
            ecma::compile(QStringLiteral("(?<!\\w)(?:(?:\\+|00)") + ecma::ws() +
                          QStringLiteral("*\\d(?:[ \\t.\\-()\\x{A0}]*\\d){8,14}|(?:[\\.\\-()\\x{A0}]*\\d)*\\d{7,}"
                                         "(?:[ \\t.\\-()\\x{A0}]+\\d+)*)(?!\\w)"));
    return re;
}

const QRegularExpression &AppRegExp::cleanPhoneRegExp() {
    static const QRegularExpression re = ecma::compile(QStringLiteral("[^\\d+]"));
    return re;
}

const QRegularExpression &AppRegExp::uidPattern() {
    static const QRegularExpression re = ecma::compile(
            QStringLiteral("/([a-fA-F0-9]{8}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{4}-[a-fA-F0-9]{12})\\z"));
    return re;
}

const QRegularExpression &AppRegExp::emailRegExp() {
    static const QRegularExpression re =
            ecma::compile(QStringLiteral("^") + kEmailLocal + QStringLiteral("@(?:[a-zA-Z0-9-]+\\.)+[a-zA-Z]{2,}\\z"));
    return re;
}

const QRegularExpression &AppRegExp::defaultEmailRegExp() {
    static const QRegularExpression re =
            ecma::compile(QStringLiteral("^") + kEmailLocal + QStringLiteral("@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}\\z"));
    return re;
}

const QRegularExpression &AppRegExp::timeRangeRegExp() {
    static const QRegularExpression re = ecma::compile(QStringLiteral("^\\d{1,2}:\\d{2}-\\d{1,2}:\\d{2}\\z"));
    return re;
}

const QRegularExpression &AppRegExp::cyrillicRegExp() {
    static const QRegularExpression re =
            ecma::compile(QStringLiteral("[\\x{0430}-\\x{044F}\\x{0410}-\\x{042F}\\x{0451}\\x{0401}]"));
    return re;
}

bool AppRegExp::matches(const QRegularExpression &re, const QString &text) {
    return re.match(ecma::matchable(text)).hasMatch();
}

} // namespace vel
