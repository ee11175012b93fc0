#pragma once

// How much of a long text a view lays out at once. A text's layout cost is not its length
// alone: each emoji joined by a zero-width joiner is shaped glyph by glyph through the colour
// font (its picture decoded for every measure), a run of combining marks stacked on one
// character is one cluster the layout walks again for every mark, and every switch between
// right-to-left and left-to-right writing starts a new run to shape, as does every styled run. A thousand family emoji,
// one letter under three thousand accents or alternating Hebrew and Latin letters hold the
// window for seconds in a few thousand characters, so each of those counts as many characters.

#include "core/services/markdown/markdown_text_service.h"

#include <QString>

namespace vel::layout_budget {

// What a zero-width joiner, one past the first few of one joined sequence (no emoji joins more
// than four), a combining mark past the first few on one character and a switch of writing
// direction after a run of a letter or two cost, in characters.
inline constexpr qsizetype kJoinerCost = 16;
inline constexpr qsizetype kFreeJoiners = 4;
inline constexpr qsizetype kChainedJoinerCost = 64;
inline constexpr qsizetype kFreeMarks = 4;
inline constexpr qsizetype kStackedMarkCost = 16;
inline constexpr qsizetype kDirectionSwitchCost = 4;
// A switch of direction costs only after a run of fewer strong letters than this.
inline constexpr int kFreeRunLetters = 3;
// An emphasis, strike-through or code marker may start or end a styled run.
inline constexpr qsizetype kMarkerCost = 1;

// The length of the start of `text` that costs at most `budget` characters and holds fewer than
// `lines` line breaks (the break that would be the last one is left out); the whole text when
// it fits. Never ends inside a surrogate pair.
inline qsizetype startLength(const QString &text, qsizetype budget, int lines) {
    qsizetype spent = 0;
    qsizetype marks = 0;
    qsizetype joiners = 0; // of the joined sequence this character is in
    bool joined = false;   // the character before was a joiner
    int breaks = 0;
    int direction = 0;  // the last strong direction: 1 left to right, -1 right to left
    int runLetters = 0; // strong letters in that direction since it began
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t u = pair ? QChar::surrogateToUcs4(c, text[i + 1]) : c.unicode();
        const qsizetype units = pair ? 2 : 1;
        qsizetype cost = units;
        if (u == u'*' || u == u'_' || u == u'~' || u == u'`') cost += kMarkerCost;
        const bool mark = QChar::isMark(u);
        if (u == 0x200D) {
            cost += ++joiners > kFreeJoiners ? kChainedJoinerCost : kJoinerCost;
        } else if (!joined && !mark) {
            joiners = 0;
        }
        joined = u == 0x200D;
        if (mark) {
            if (++marks > kFreeMarks) cost += kStackedMarkCost;
        } else {
            marks = 0;
        }
        const QChar::Direction d = QChar::direction(u);
        const int strong = d == QChar::DirL ? 1 : (d == QChar::DirR || d == QChar::DirAL) ? -1 : 0;
        if (strong != 0) {
            if (strong == direction) {
                ++runLetters;
            } else {
                // Words of two writings in turn are ordinary text; a switch after fewer letters
                // than a short word's is not.
                if (direction != 0 && runLetters < kFreeRunLetters) cost += kDirectionSwitchCost;
                direction = strong;
                runLetters = 1;
            }
        }
        if (spent + cost > budget) return i;
        spent += cost;
        if (MarkdownTextService::endsLineAt(text, i) && ++breaks == lines) return i;
        i += units;
    }
    return text.size();
}

} // namespace vel::layout_budget
