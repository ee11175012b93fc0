/*
 * Turns recogniser answers into text that can be shown and compared. An answer is parsed into a
 * text and timed words; the timed words are merged into the session's list, and the text goes
 * through number and time conversion before it joins what was already recognised.
 * mergeRecognizedText() normalises the new text itself but takes the accumulated one as it stands.
 * Apart from the read-only word table and patterns, built on first use, nothing is kept between
 * calls.
 */
#include "domain/cubit/voice/voice_text.h"

#include "core/utils/logger/logger.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <limits>

namespace vel::voice {

namespace {

// Ranks below every confidence a JSON number can give, so an entry without one loses to an entry
// that has one.
constexpr double kNoConfidence = -std::numeric_limits<double>::infinity();

QList<WordSegment> collectSegments(const QJsonValue &value) {
    QList<WordSegment> out;
    if (!value.isArray()) return out;
    for (const QJsonValue &v : value.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        const QJsonValue w = o.value(QStringLiteral("word"));
        const QJsonValue s = o.value(QStringLiteral("start"));
        const QJsonValue e = o.value(QStringLiteral("end"));
        // A word needs both times, since mergeSegments() places it by them; a malformed entry is
        // dropped and the rest of the array kept.
        if (!w.isString() || w.toString().isEmpty() || !s.isDouble() || !e.isDouble()) continue;
        out.push_back({w.toString(), s.toDouble(), e.toDouble()});
    }
    return out;
}

QString joinWords(const QList<WordSegment> &segments) {
    QStringList words;
    for (const WordSegment &s : segments) words << s.word;
    return words.join(u' ');
}

// "text", or when that key is absent "partial"; only a non-empty text counts.
std::optional<QString> directText(const QJsonObject &o) {
    // The presence of the key decides: an empty "text" does not fall through to "partial", and the
    // caller then builds the text from the timed words.
    const QJsonValue v =
            o.contains(QStringLiteral("text")) ? o.value(QStringLiteral("text")) : o.value(QStringLiteral("partial"));
    if (v.isString() && !v.toString().isEmpty()) return v.toString();
    return std::nullopt;
}

double confidenceOf(const QJsonObject &o) {
    const QJsonValue c = o.value(QStringLiteral("confidence"));
    return c.isDouble() ? c.toDouble() : kNoConfidence;
}

std::optional<ParsedPayload> bestAlternative(const QJsonObject &map) {
    const QList<WordSegment> topSegments = collectSegments(map.value(QStringLiteral("result")));
    QList<WordSegment> segments = topSegments;
    QString text = directText(map).value_or(joinWords(topSegments));
    // The map's own confidence counts only when it carries content; otherwise an empty map at 0.9
    // would shut out a filled alternative at 0.5.
    double best = (!text.isEmpty() || !segments.isEmpty()) ? confidenceOf(map) : kNoConfidence;
    const QJsonValue alternatives = map.value(QStringLiteral("alternatives"));
    if (alternatives.isArray()) {
        for (const QJsonValue &v : alternatives.toArray()) {
            if (!v.isObject()) continue;
            const QJsonObject alt = v.toObject();
            const double confidence = confidenceOf(alt);
            // Strictly greater keeps the earliest of equals: 0.7, 0.9, 0.9 picks the second. An
            // alternative without a numeric confidence fails here even when nothing has been found
            // yet.
            if (!(confidence > best)) continue;
            const QList<WordSegment> altSegments = collectSegments(alt.value(QStringLiteral("result")));
            const QString altText = directText(alt).value_or(joinWords(altSegments));
            // Skipped before `best` is raised, so an empty alternative cannot block a later, less
            // confident one with words.
            if (altText.isEmpty() && altSegments.isEmpty()) continue;
            text = altText;
            segments = altSegments;
            best = confidence;
        }
    }
    if (text.isEmpty() && segments.isEmpty()) return std::nullopt;
    ParsedPayload out;
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty()) out.text = trimmed;
    out.segments = segments.isEmpty() ? topSegments : segments;
    return out;
}

// Keys are lower case, so a word is lowered before the lookup. Values follow from array positions:
// units start at 3 (index 16, "девятнадцать", is 19), tens at 20, hundreds at 100. The loop bounds
// must match the array lengths.
const QHash<QString, qint64> &numberWords() {
    static const QHash<QString, qint64> table = [] {
        QHash<QString, qint64> t;
        const auto add = [&t](std::initializer_list<const char *> words, qint64 v) {
            for (const char *w : words) t.insert(QString::fromUtf8(w), v);
        };
        add({"ноль", "нуль"}, 0);
        add({"один", "одна", "одно"}, 1);
        add({"два", "две"}, 2);
        const char *units[] = {"три",          "четыре",       "пять",       "шесть",       "семь",
                               "восемь",       "девять",       "десять",     "одиннадцать", "двенадцать",
                               "тринадцать",   "четырнадцать", "пятнадцать", "шестнадцать", "семнадцать",
                               "восемнадцать", "девятнадцать"};
        for (int i = 0; i < 17; ++i) add({units[i]}, i + 3);
        const char *tens[] = {"двадцать",   "тридцать",  "сорок",       "пятьдесят",
                              "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
        for (int i = 0; i < 8; ++i) add({tens[i]}, (i + 2) * 10);
        const char *hundreds[] = {"сто",      "двести",  "триста",    "четыреста", "пятьсот",
                                  "шестьсот", "семьсот", "восемьсот", "девятьсот"};
        for (int i = 0; i < 9; ++i) add({hundreds[i]}, (i + 1) * 100);
        add({"тысяча", "тысячи", "тысяч"}, 1000);
        add({"миллион", "миллиона", "миллионов"}, 1000000);
        add({"миллиард", "миллиарда", "миллиардов"}, 1000000000);
        add({"триллион", "триллиона", "триллионов"}, 1000000000000);
        return t;
    }();
    return table;
}

} // namespace

std::optional<ParsedPayload> parsePayload(const QString &payload) {
    const QString text = payload.trimmed();
    if (text.isEmpty()) return std::nullopt;
    // Both braces are needed for the JSON path; anything else, such as a bare "десять тридцать",
    // is returned as text without segments.
    if (!text.startsWith(u'{') || !text.endsWith(u'}')) return ParsedPayload{text, {}};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        logger().error(QStringLiteral("Ошибка парсинга результата Vosk"), error.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) return std::nullopt;
    return bestAlternative(doc.object());
}

void mergeSegments(QList<WordSegment> &session, const QList<WordSegment> &fresh) {
    for (const WordSegment &n : fresh) {
        // Words that touch, or overlap by up to a millisecond, count as apart: 1.0-1.5 and 1.5-2.0
        // both stay, while 1.4-2.0 pushes out 1.0-1.5. Words of `fresh` added earlier in the loop
        // are tested too, so of two that overlap the later one stays.
        session.removeIf([&n](const WordSegment &o) {
            const bool apart = o.end <= n.start + 0.001 || o.start >= n.end - 0.001;
            return !apart;
        });
        session.push_back(n);
    }
    std::stable_sort(session.begin(), session.end(),
                     [](const WordSegment &a, const WordSegment &b) { return a.start < b.start; });
}

QString convertNumbersToDigits(const QString &input) {
    QString text = input;
    // Done before the split, as the hyphenated pair would be one unknown word. "00" is not in the
    // table and passes through: "десять ноль-ноль" gives "10 00".
    text.replace(QStringLiteral("ноль-ноль"), QStringLiteral("00"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = text.split(blanks, Qt::SkipEmptyParts);
    QStringList out;
    // The number in progress: the sum of its whole scales (thousands and up) and the group below
    // a thousand that is being said now.
    qint64 total = 0, group = 0, lastScale = 0;
    bool inProgress = false;
    bool lastWasZero = false; // the last word written out was a spoken zero
    const auto flush = [&] {
        if (!inProgress) return;
        out << QString::number(total + group);
        total = group = lastScale = 0;
        inProgress = false;
    };
    for (const QString &word : words) {
        const auto it = numberWords().constFind(word.toLower());
        if (it == numberWords().constEnd()) {
            flush();
            out << word;
            lastWasZero = false;
            continue;
        }
        const qint64 v = it.value();
        if (v == 0) {
            // A zero ends the number in progress; a zero after a zero makes the pair "00".
            flush();
            if (lastWasZero && !out.isEmpty() && out.last() == QStringLiteral("0")) {
                out.last() = QStringLiteral("00");
                lastWasZero = false;
            } else {
                out << QStringLiteral("0");
                lastWasZero = true;
            }
            continue;
        }
        lastWasZero = false;
        // A scale joins the number in progress only if it is smaller than the last one: "два
        // миллиона три тысячи" is 2003000, while "тысяча миллион" gives "1000 1000000".
        if (v >= 1000) {
            // "две тысячи" is 2000: a scale multiplies the group said before it.
            if (inProgress && lastScale != 0 && v >= lastScale) flush();
            // A bare scale counts once, so "тысяча" is 1000. The group then restarts at 0, and
            // "две тысячи триста" adds 300 to 2000.
            total += (group == 0 ? 1 : group) * v;
            group = 0;
            lastScale = v;
        } else if (v >= 100) {
            // Hundreds open a group, so anything already in it closes the number: "сто двести"
            // gives "100 200".
            if (group != 0) flush();
            group += v;
        } else if (v >= 20) {
            // "сто двадцать" finds group 100 and becomes 120; "десять тридцать" finds 10 and gives
            // "10 30", which addTimeColons() can turn into a time.
            if (group % 100 != 0) flush();
            group += v;
        } else {
            const qint64 low = group % 100;
            // The range test is needed for 10, whose last digit is 0: "десять пять" gives "10 5",
            // while "двадцать пять" is 25.
            if (low % 10 != 0 || (low >= 10 && low <= 19)) flush();
            group += v;
        }
        inProgress = true;
    }
    flush();
    return out.join(u' ');
}

QString addTimeColons(const QString &text) {
    static const QRegularExpression pattern(QStringLiteral("\\b(\\d{1,2})\\s+(\\d{1,2}|00)\\b"));
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    QString out;
    qsizetype at = 0;
    auto it = pattern.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        const int hour = m.captured(1).toInt();
        const QString second = m.captured(2);
        const int minute = second == QStringLiteral("00") ? 0 : second.toInt();
        const qsizetype s = m.capturedStart(), e = m.capturedEnd();
        const bool digitBefore = s > 0 && isDigit(text.at(s - 1));
        const bool digitAfter = e < text.size() && isDigit(text.at(e));
        // A pair out of range is copied unchanged, blanks included: "25 10" stays.
        if (hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && !digitBefore && !digitAfter)
            out += QStringLiteral("%1:%2").arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0'));
        else out += m.captured(0);
        at = e;
    }
    out += text.mid(at);
    return out;
}

// Numbers go first because the colon pattern sees only digits: "десять тридцать" has to become "10
// 30" before it can be "10:30". Runs of blanks shrink to one space on the way.
std::optional<QString> normalizeText(const QString &text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return addTimeColons(convertNumbersToDigits(trimmed));
}

// A final may repeat earlier words, so the new text is tried as contained in the old, as
// containing it, as overlapping its end, and only then appended. Whole words are compared, not
// letters.
std::optional<QString> mergeRecognizedText(const QString &recognized, const QString &fresh) {
    const std::optional<QString> normalized = normalizeText(fresh);
    if (!normalized) return std::nullopt;
    const QString &next = *normalized;
    if (recognized.trimmed().isEmpty()) return next;
    if (recognized == next) return recognized;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList old = recognized.split(blanks, Qt::SkipEmptyParts);
    const QStringList neu = next.split(blanks, Qt::SkipEmptyParts);
    const auto contains = [](const QStringList &hay, const QStringList &needle) {
        if (needle.isEmpty() || needle.size() > hay.size()) return false;
        for (qsizetype i = 0; i + needle.size() <= hay.size(); ++i)
            if (std::equal(needle.begin(), needle.end(), hay.begin() + i)) return true;
        return false;
    };
    // A run of words found anywhere in the old text adds nothing, so a phrase said a second time
    // is kept once.
    if (contains(old, neu)) return recognized;
    if (contains(neu, old) && old.size() < neu.size()) return next;
    // The longest overlap is tried first: "купи хлеб и" and "хлеб и молоко" share two words and
    // give "купи хлеб и молоко".
    for (qsizetype k = std::min(old.size(), neu.size()); k >= 1; --k) {
        if (!std::equal(old.end() - k, old.end(), neu.begin())) continue;
        const QStringList rest = neu.mid(k);
        if (rest.isEmpty()) return recognized;
        return recognized + u' ' + rest.join(u' ');
    }
    return (recognized + u' ' + next).trimmed();
}

} // namespace vel::voice
