/*
 * Turns the text of a task-name field into a term, a highlight and a cut-down task name. Edits
 * arrive through userEdited, which restarts a short timer; when it fires, process parses the
 * visible text, sends the term out through setTerm and puts the marker behind the phrase with
 * textReplaced. The current term is not written on that path: it changes only when dateReported is
 * called back, and that call also fills the history used to undo a recognition. Raw and visible
 * offsets differ by the markers before them, so carets are converted whenever they cross between
 * the two.
 */
#include "domain/bloc/add_task/smart_date_input.h"

#include "core/extensions/string_extension.h"
#include "core/utils/clock/clock.h"
#include "core/utils/dates/smart_input_match_helper.h"
#include "domain/models/elements/task_element.h"

#include <algorithm>

namespace vel {

namespace {

constexpr int kPassDelayMs = 60;

// Combining marks count as letters, so an accent keeps a word together. Digits and the marker do
// not, so a phrase directly followed by either still ends on a word boundary.
bool isLetter(QChar c) { return c.isLetter() || c.isMark(); }

// An absent date and the years 1900 and 9000 all count as having no day to place a time on.
bool isSentinel(const std::optional<QDateTime> &d) {
    return !d || d->date().year() == 1900 || d->date().year() == 9000;
}

// The last whole-word occurrence of `phrase` in `text` (no letter directly before or after it).
std::optional<std::pair<int, int>> lastWholeWord(const QString &text, const QString &phrase, Qt::CaseSensitivity cs) {
    if (text.isEmpty() || phrase.isEmpty()) return std::nullopt;
    qsizetype from = text.size() - phrase.size();
    // With "mon" in "mon monday", the search first hits 4, where "d" follows, then goes on from 3
    // and returns (0, 3). A hit at 0 makes from -1 and must end the loop, because lastIndexOf
    // reads a negative start as counted from the end.
    while (from >= 0) {
        const qsizetype at = text.lastIndexOf(phrase, from, cs);
        if (at < 0) break;
        const qsizetype end = at + phrase.size();
        const bool before = at == 0 || !isLetter(text[at - 1]);
        const bool after = end == text.size() || !isLetter(text[end]);
        if (before && after) return std::pair<int, int>{int(at), int(end)};
        from = at - 1;
    }
    return std::nullopt;
}

} // namespace

SmartDateInput::SmartDateInput(QString language, bool enabled, std::optional<QDateTime> initialBegin,
                               std::optional<QDateTime> initialEnd, QObject *parent)
    : QObject(parent), _language(std::move(language)), _enabled(enabled), _initialBegin(initialBegin),
      _initialEnd(initialEnd), _currentBegin(initialBegin), _currentEnd(initialEnd) {
    _timer.setSingleShot(true);
    _timer.setInterval(kPassDelayMs);
    connect(&_timer, &QTimer::timeout, this, [this] { process(); });
}

// ---- positions ----------------------------------------------------------------------------

QString SmartDateInput::visibleText(const QString &raw) {
    QString out = raw;
    out.remove(QChar(kMarker));
    return out;
}

int SmartDateInput::rawToVisibleOffset(const QString &raw, int r) {
    r = std::clamp(r, 0, int(raw.size()));
    int n = 0;
    for (int i = 0; i < r; ++i)
        if (raw[i] != QChar(kMarker)) ++n;
    return n;
}

int SmartDateInput::visibleToRawOffset(const QString &raw, int v) {
    const int visibleLength = int(visibleText(raw).size());
    v = std::clamp(v, 0, visibleLength);
    // The end of the visible text maps past a trailing marker, and the loop below skips markers
    // too. A caret right after the phrase therefore lands behind the marker, where the next
    // Backspace deletes the marker and not a letter.
    if (v == visibleLength) return int(raw.size());
    int seen = 0;
    for (int i = 0; i < raw.size(); ++i) {
        if (raw[i] == QChar(kMarker)) continue;
        if (seen == v) return i;
        ++seen;
    }
    return int(raw.size());
}

// ---- the field ----------------------------------------------------------------------------

void SmartDateInput::setInitialText(const QString &text) {
    _raw = text;
    _cursor = int(text.size());
    _lastRaw = text;
    // No pass is scheduled here, and remembering the trimmed text means a later edit that only
    // adds blanks at the ends starts none either.
    _lastTrimmed = visibleText(text).trimmed();
    Q_EMIT textReplaced(_raw, _cursor);
}

void SmartDateInput::userEdited(const QString &raw, int cursor) {
    const QString visibleNow = visibleText(raw);
    const QString trimmed = visibleNow.trimmed();
    const QString lower = visibleNow.toLower();
    // A rejected phrase is forgotten once the text no longer contains it, so typing it again lets
    // it be recognised. Entries are stored in lower case to match this test.
    _excluded.removeIf([&](const QString &p) { return !lower.contains(p); });
    if (!_dismissed.isEmpty() && !lower.contains(_dismissed.toLower())) _dismissed.clear();
    _raw = raw;
    _cursor = cursor;
    const bool hadMarker = _lastRaw.contains(QChar(kMarker));
    const bool hasMarker = raw.contains(QChar(kMarker));
    // Only a marker that was in the last known text and is now gone means a rejection; everything
    // else is ordinary typing.
    if (!_enabled || !hadMarker || hasMarker) {
        _lastRaw = raw;
        if (trimmed != _lastTrimmed) {
            _lastTrimmed = trimmed;
            if (_enabled) schedulePass();
            Q_EMIT nameChanged();
        }
        return;
    }
    // The user deleted the marker: the recognition is rejected.
    _timer.stop();
    // With no pending phrase there is nothing to exclude, so the term goes back at once. Otherwise
    // the phrase is excluded and the next pass decides: it may find another phrase, or find none
    // and restore the opener's term. _active stays set until then, because that branch of process
    // checks it.
    if (_pending.isEmpty()) {
        _active.clear();
        _highlight.clear();
        revertToPreviousOrDefault();
        Q_EMIT recognitionChanged();
    } else {
        if (lower.contains(_pending.toLower())) _excluded.insert(_pending.toLower());
        schedulePass();
    }
    _pending.clear();
    _lastTrimmed = trimmed;
    _lastRaw = raw;
    Q_EMIT nameChanged();
}

void SmartDateInput::tapped(int rawCaret) {
    if (_active.isEmpty() || !_enabled || rawCaret < 0) return;
    const QString visibleNow = visible();
    const auto range = lastMatchRange(visibleNow, _active);
    if (!range) return;
    // The separator before the phrase counts as inside it.
    const int start = std::max(0, range->first - 1);
    // For "call tomorrow" the phrase is (5, 13), so visible carets 4 to 13 dismiss it.
    const int caret = rawToVisibleOffset(_raw, rawCaret);
    if (caret < start || caret > range->second) return;
    _dismissed = _active;
    _excluded.clear();
    _pending.clear();
    revertToPreviousOrDefault();
    _active.clear();
    _highlight.clear();
    eraseMarker();
    _lastTrimmed = visible().trimmed();
    Q_EMIT recognitionChanged();
}

// ---- passes -------------------------------------------------------------------------------

void SmartDateInput::schedulePass() { _timer.start(); }

void SmartDateInput::flush() {
    // Without a scheduled pass the last recognition already matches the text, so nothing is parsed
    // again.
    if (!_timer.isActive() || !_enabled) return;
    _timer.stop();
    process();
}

void SmartDateInput::process() {
    _timer.stop();
    const QString visibleNow = visible();
    const QString trimmed = visibleNow.trimmed();
    const auto results = parseSmartInputText(smartInputParserForLanguage(_language), trimmed,
                                             date_parser::ReferenceWithTimezone(Clock::instance().now()));
    const auto match = findLastValidChronoMatch(trimmed, results, _excluded);
    if (!match) {
        // The term is reset only if a phrase had been active; a term that came from elsewhere is
        // left alone.
        if (!_active.isEmpty()) {
            _active.clear();
            if (_currentBegin != _initialBegin || _currentEnd != _initialEnd) applyTerm(_initialBegin, _initialEnd);
        }
        _highlight.clear();
        _pending.clear();
        eraseMarker();
        Q_EMIT recognitionChanged();
        return;
    }
    if (match->text == _dismissed && visibleNow.toLower().contains(_dismissed.toLower())) {
        if (!_active.isEmpty()) {
            _active.clear();
            revertToPreviousOrDefault();
        }
        _highlight.clear();
        _pending.clear();
        Q_EMIT recognitionChanged();
        return;
    }
    _active = match->text;
    // Must be set before applyTerm, since dateReported copies it into the history entry.
    _pending = match->text;

    const auto d = match->date();
    const auto t = match->time();
    QDateTime begin, end;
    // A date with a time gives begin equal to end; a date alone spans 00:00:00 to 23:59:59. The
    // last branch reads the time unchecked, so it relies on a match having at least one of the
    // two.
    if (d && t) {
        begin = end = QDateTime(*d, QTime(t->hour(), t->minute()), Qt::UTC);
    } else if (d) {
        begin = QDateTime(*d, QTime(0, 0), Qt::UTC);
        end = QDateTime(*d, QTime(23, 59, 59), Qt::UTC);
    } else {
        // A time alone lands on the day the sheet was opened with (the list's day), never on a day an
        // earlier phrase set: the date always follows the text as it now stands. Without such a day it is
        // the next time that clock time comes, as the parser reads it (today, or tomorrow once it passed).
        QDate day;
        if (!isSentinel(_initialBegin)) {
            day = _initialBegin->date();
        } else {
            const auto &s = match->start;
            const auto y = s.get(date_parser::Component::year), m = s.get(date_parser::Component::month),
                       dd = s.get(date_parser::Component::day);
            if (y && m && dd) day = QDate(*y, *m, *dd);
            if (!day.isValid()) day = toWallClock(Clock::instance().now()).date();
        }
        begin = end = QDateTime(day, QTime(t->hour(), t->minute()), Qt::UTC);
    }
    _highlight = _active;
    if (begin != _currentBegin || end != _currentEnd) {
        // The flag marks the history entry as recognised, which works only while setTerm leads to
        // dateReported before it returns.
        _smartDate = true;
        applyTerm(begin, end);
        _smartDate = false;
    }
    // One marker, right after the last whole-word occurrence of the phrase.
    if (const auto range = lastMatchRange(visibleNow, _active)) {
        const QString newRaw = visibleNow.left(range->second) + QChar(kMarker) + visibleNow.mid(range->second);
        if (newRaw != _raw) {
            const int caret = rawToVisibleOffset(_raw, _cursor);
            replaceText(newRaw, visibleToRawOffset(newRaw, caret));
        }
    }
    Q_EMIT recognitionChanged();
}

// ---- the term -----------------------------------------------------------------------------

void SmartDateInput::moveInitialTerm(std::optional<QDateTime> begin, std::optional<QDateTime> end) {
    // Compared before the defaults are overwritten. The history is then cleared so that a later
    // revert cannot bring back the old default.
    const bool untouched = _currentBegin == _initialBegin && _currentEnd == _initialEnd;
    _initialBegin = begin;
    _initialEnd = end;
    if (untouched) {
        _history.clear();
        applyTerm(begin, end);
    }
}

void SmartDateInput::applyTerm(std::optional<QDateTime> begin, std::optional<QDateTime> end) {
    if (setTerm) setTerm(begin, end);
}

void SmartDateInput::dateReported(std::optional<QDateTime> begin, std::optional<QDateTime> end, bool pickedByUser) {
    if (pickedByUser && _enabled) {
        // _active is deliberately not cleared: taskName still cuts the phrase although it is no
        // longer highlighted.
        _enabled = false;
        _timer.stop();
        _pending.clear();
        _dismissed.clear();
        _excluded.clear();
        _history.clear();
        _lastRaw.clear();
        _smartDate = false;
        _highlight.clear();
        Q_EMIT recognitionChanged();
    }
    _currentBegin = begin;
    _currentEnd = end;
    // A half-open or empty term becomes current but never enters the history, so a revert cannot
    // return to it.
    if (!begin || !end) return;
    const Snapshot s{begin, end, _smartDate, _smartDate ? _pending : QString()};
    if (!_history.isEmpty() && _history.last() == s) return;
    _history << s;
}

void SmartDateInput::revertToPreviousOrDefault() {
    // The last entry is the term being given up. With [today, tomorrow], tomorrow is dropped and
    // today applied; an empty history falls back to the opener's term.
    if (!_history.isEmpty()) _history.removeLast();
    const std::optional<QDateTime> begin = _history.isEmpty() ? _initialBegin : _history.last().begin;
    const std::optional<QDateTime> end = _history.isEmpty() ? _initialEnd : _history.last().end;
    applyTerm(begin, end);
}

// ---- helpers ------------------------------------------------------------------------------

std::optional<std::pair<int, int>> SmartDateInput::lastMatchRange(const QString &visibleNow,
                                                                  const QString &phrase) const {
    return lastWholeWord(visibleNow, phrase, Qt::CaseInsensitive);
}

void SmartDateInput::replaceText(QString raw, int cursor) {
    _raw = std::move(raw);
    _cursor = cursor;
    // Keeps userEdited from taking a marker removed here for one the user deleted.
    _lastRaw = _raw;
    Q_EMIT textReplaced(_raw, _cursor);
}

void SmartDateInput::eraseMarker() {
    if (!_raw.contains(QChar(kMarker))) return;
    const QString stripped = visibleText(_raw);
    replaceText(stripped, rawToVisibleOffset(_raw, _cursor));
}

std::optional<std::pair<int, int>> SmartDateInput::highlightRange() const {
    if (_highlight.isEmpty() || _raw.isEmpty()) return std::nullopt;
    // Searched in the raw text, where a marker counts as a non-letter.
    const auto range = lastWholeWord(_raw, _highlight, Qt::CaseInsensitive);
    if (!range) return std::nullopt;
    return std::pair<int, int>{range->first, range->second - range->first};
}

QString SmartDateInput::taskName() const {
    const QString cleaned = cleanedText(visible());
    if (_active.isEmpty()) return cleaned;
    // Every whole-word occurrence of the phrase goes, in any letter case (one pass, left to right).
    QString rest;
    bool found = false;
    qsizetype copied = 0;
    for (qsizetype at = cleaned.indexOf(_active, 0, Qt::CaseInsensitive); at >= 0;
         at = cleaned.indexOf(_active, at, Qt::CaseInsensitive)) {
        const qsizetype end = at + _active.size();
        // With "may" in "maybe pay may", the hit at 0 is skipped because "b" follows, and the one
        // at 10 is cut. Neighbours are checked in the uncut text, so earlier cuts cannot create
        // false word boundaries.
        if ((at > 0 && isLetter(cleaned[at - 1])) || (end < cleaned.size() && isLetter(cleaned[end]))) {
            ++at;
            continue;
        }
        rest += QStringView(cleaned).mid(copied, at - copied);
        copied = at = end;
        found = true;
    }
    if (!found) return cleaned;
    rest += QStringView(cleaned).mid(copied);
    const QString cut = cleanedText(rest);
    // A name consisting only of the phrase, such as "tomorrow", is kept whole, so the task does
    // not end up nameless.
    return cut.isEmpty() ? cleaned : cut;
}

void SmartDateInput::clear(bool enabledFromSetting, bool keepTerm) {
    _timer.stop();
    // Runs before the history is cleared, so the entry this reset may add is dropped as well. With
    // keepTerm the history is still emptied, and a later revert goes to the opener's term.
    if (!keepTerm && (_currentBegin != _initialBegin || _currentEnd != _initialEnd))
        applyTerm(_initialBegin, _initialEnd);
    _active.clear();
    _highlight.clear();
    _pending.clear();
    _dismissed.clear();
    _excluded.clear();
    _history.clear();
    _smartDate = false;
    _enabled = enabledFromSetting;
    _lastTrimmed.clear();
    replaceText(QString(), 0);
    _lastRaw.clear();
    Q_EMIT nameChanged();
    Q_EMIT recognitionChanged();
}

} // namespace vel
