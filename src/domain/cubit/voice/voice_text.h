#pragma once

// The texts of a voice capture: the recogniser's JSON answers read into text and timed words,
// the words of a session kept in time order, finals merged into one text, and spoken Russian
// numbers and times written as digits ("десять тридцать" -> "10:30").

#include <QList>
#include <QString>
#include <optional>

namespace vel::voice {

struct WordSegment {
    QString word;
    double start = 0, end = 0; // seconds from the start of the session's audio
    bool operator==(const WordSegment &) const = default;
};

struct ParsedPayload {
    std::optional<QString> text;
    QList<WordSegment> segments;
};

// A text that is not a JSON object is taken as it is; a JSON object gives its best alternative
// (the highest confidence, the earliest of equals); a broken one gives none (and is logged).
std::optional<ParsedPayload> parsePayload(const QString &payload);

// Replaces every segment of `session` that overlaps one of `fresh` in time, then orders by start.
void mergeSegments(QList<WordSegment> &session, const QList<WordSegment> &fresh);

// Spoken number words become digits (no multiplication: "две тысячи" -> "2 1000"); zero words
// become "0", and a zero following a zero turns the pair into "00".
QString convertNumbersToDigits(const QString &text);
// "10 30" -> "10:30", "5 7" -> "05:07" (hours 0..23, minutes 0..59, not inside a longer number).
QString addTimeColons(const QString &text);
// Trimmed, numbers, then times; none when empty.
std::optional<QString> normalizeText(const QString &text);

// The accumulated final text after a new final one (words compared exactly); none when the new
// text is empty.
std::optional<QString> mergeRecognizedText(const QString &recognized, const QString &fresh);

} // namespace vel::voice
