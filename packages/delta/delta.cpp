/*
 * Builds operation lists through push, which keeps them in a merged form, and rewrites them by
 * walking one or two lists piece by piece. compose, diff and the plain slice draw pieces from
 * OpIterator, which acts as an endless keep once its list runs out, so lists of unequal length
 * need no special case. Attribute maps are worked out separately, by the functions in the
 * attributes namespace. composeInPlace cuts out a window of runs, sends it through compose and
 * splices the result back. Code that appends to _ops directly skips push's merging, so it relies
 * on its pieces being in merged form already.
 */
#include "delta/delta.h"

#include <algorithm>
#include <vector>

namespace delta {

QString valueText(const Value &v) {
    if (std::holds_alternative<Null>(v)) return QStringLiteral("null");
    if (const bool *b = std::get_if<bool>(&v)) return *b ? QStringLiteral("true") : QStringLiteral("false");
    if (const qint64 *i = std::get_if<qint64>(&v)) return QString::number(*i);
    // A string is what remains after the three tests above. The quotes tell the string "true" from
    // the boolean true.
    return QLatin1Char('"') + std::get<QString>(v) + QLatin1Char('"');
}

namespace attributes {

Attributes compose(const Attributes &a, const Attributes &b, bool keepNull) {
    Attributes out = b;
    // On an insert a null has done its work once the key is gone, so it is dropped. eraseIf looks
    // for a match first, so a map without nulls stays shared.
    if (!keepNull) out.eraseIf([](const auto &kv) { return isNull(kv.second); });
    // The test is against b, not out: with a {bold: true}, b {bold: null} and keepNull false, out
    // is already empty here, and asking out would bring bold back.
    for (const auto &[key, value] : a)
        if (!b.contains(key)) out.emplace(key, value);
    return out;
}

// For example, a {bold: true, size: 1} and b {size: 2, italic: true} give {bold: null, size: 2,
// italic: true}. Keys with equal values are left out, so equal maps give an empty result.
Attributes diff(const Attributes &a, const Attributes &b) {
    Attributes out;
    for (const auto &[key, value] : a) {
        auto it = b.find(key);
        if (it == b.end()) out.emplace(key, Null{});
        else if (!(it->second == value)) out.emplace(key, it->second);
    }
    for (const auto &[key, value] : b)
        if (!a.contains(key)) out.emplace(key, value);
    return out;
}

// For example, attr {size: 2, bold: true} over base {size: 1} gives {size: 1, bold: null}: the old
// value comes back and the added key goes. A key that attr set to the value it already had needs
// no undoing.
Attributes invert(const Attributes &attr, const Attributes &base) {
    Attributes out;
    for (const auto &[key, value] : base) {
        auto it = attr.find(key);
        if (it != attr.end() && !(it->second == value)) out.emplace(key, value);
    }
    for (const auto &[key, value] : attr)
        if (!base.contains(key)) out.emplace(key, Null{});
    return out;
}

// An absent key gives nullopt, while a key stored with a null gives a Value holding Null, so
// callers can tell the two apart.
std::optional<Value> get(const Attributes &a, const QString &key) {
    auto it = a.find(key);
    if (it == a.end()) return std::nullopt;
    return it->second;
}

} // namespace attributes

// ---- building ----------------------------------------------------------------------------------

Delta &Delta::insert(const QString &text, const Attributes &attrs) {
    if (text.isEmpty()) return *this;
    Op op;
    op.kind = Op::Kind::insert;
    op.text = text;
    op.attributes = attrs;
    return push(std::move(op));
}

// There is no empty case here: an embed has length 1 whatever its type and data hold.
Delta &Delta::insert(const Embed &embed, const Attributes &attrs) {
    Op op;
    op.kind = Op::Kind::insert;
    op.embed = embed;
    op.attributes = attrs;
    return push(std::move(op));
}

// A count of zero or less adds nothing, so callers may pass a computed distance, as composeInPlace
// does with lead - firstStart.
Delta &Delta::retain(qint64 count, const Attributes &attrs) {
    if (count <= 0) return *this;
    Op op;
    op.kind = Op::Kind::retain;
    op.count = count;
    op.attributes = attrs;
    return push(std::move(op));
}

Delta &Delta::remove(qint64 count) {
    if (count <= 0) return *this;
    Op op;
    op.kind = Op::Kind::remove;
    op.count = count;
    return push(std::move(op));
}

Delta &Delta::push(Op op) {
    // A zero-length operation would cover nothing and would stand between neighbours that could
    // merge.
    if (op.length() <= 0) return *this;
    qsizetype index = _ops.size();
    if (index > 0) {
        Op *last = &_ops[index - 1];
        // Deletes merge without a look at their attributes; the test further down is for inserts
        // and keeps.
        if (op.isDelete() && last->isDelete()) {
            last->count += op.count;
            return *this;
        }
        // Inserts go before a delete at the same place, so equal changes have one form.
        if (last->isDelete() && op.isInsert()) {
            // Step back over the delete, so the insert can still merge with what stands before it:
            // [insert "a", delete 2] plus insert "b" becomes [insert "ab", delete 2].
            --index;
            if (index == 0) {
                _ops.prepend(std::move(op));
                return *this;
            }
            last = &_ops[index - 1];
        }
        // Text runs or keeps with different attributes must stay apart, since an operation has one
        // map for its whole length.
        if (op.attributes == last->attributes) {
            if (op.isInsert() && last->isInsert() && !op.embed && !last->embed) {
                last->text += op.text;
                return *this;
            }
            if (op.isRetain() && last->isRetain()) {
                last->count += op.count;
                return *this;
            }
        }
    }
    _ops.insert(index, std::move(op));
    return *this;
}

// One removal is enough for a list built by push, because plain keeps in a row have been merged. A
// keep that sets attributes stays, as it does change something.
Delta &Delta::chop() {
    if (!_ops.isEmpty() && _ops.last().isRetain() && _ops.last().attributes.empty()) _ops.removeLast();
    return *this;
}

qint64 Delta::length() const {
    qint64 n = 0;
    for (const Op &op : _ops) n += op.length();
    return n;
}

// For [retain 3, insert "ab", delete 1] this gives 1, while length gives 6. composeInPlace uses it
// as the distance by which later runs move.
qint64 Delta::changeLength() const {
    qint64 n = 0;
    for (const Op &op : _ops) {
        if (op.isInsert()) n += op.length();
        else if (op.isDelete()) n -= op.count;
    }
    return n;
}

// ---- iterator ----------------------------------------------------------------------------------

qint64 OpIterator::peekLength() const {
    // With this value past the end, std::min against the other list's length picks the other one,
    // and hasNext needs no test of its own.
    if (_index >= _ops.size()) return infinite;
    return _ops[_index].length() - _offset;
}

Op::Kind OpIterator::peekKind() const {
    // Past the end the list reads as a keep, so compose leaves whatever remains of the other list
    // as it is.
    if (_index >= _ops.size()) return Op::Kind::retain;
    return _ops[_index].kind;
}

// Hands out no more than is left of the current operation, even when length is larger: with "abc"
// at offset 2, next(5) gives "c". Callers that need equal pieces from two lists take the smaller
// peekLength first.
Op OpIterator::next(qint64 length) {
    if (_index >= _ops.size()) {
        Op op;
        op.kind = Op::Kind::retain;
        op.count = infinite;
        return op;
    }
    const Op &cur = _ops[_index];
    const qint64 left = cur.length() - _offset;
    const qint64 take = std::min(length, left);
    Op out;
    out.kind = cur.kind;
    out.attributes = cur.attributes;
    if (cur.isInsert()) {
        // An embed has length 1, so it goes out whole. A text run taken whole shares its string
        // with the source, while a part of one needs a new string from mid.
        if (cur.embed) out.embed = cur.embed;
        else out.text = (_offset == 0 && take == cur.text.size()) ? cur.text : cur.text.mid(_offset, take);
    } else {
        out.count = take;
    }
    // Moving on as soon as an operation is used up keeps _offset below the current operation's
    // length, which peekLength and peek rely on.
    if (take >= left) {
        ++_index;
        _offset = 0;
    } else {
        _offset += take;
    }
    return out;
}

void OpIterator::skip(qint64 length) {
    // Unlike next, this crosses operation borders; a length reaching past the end just stops
    // there.
    while (length > 0 && _index < _ops.size()) {
        const qint64 left = _ops[_index].length() - _offset;
        if (length >= left) {
            length -= left;
            ++_index;
            _offset = 0;
        } else {
            _offset += length;
            length = 0;
        }
    }
}

qint64 OpIterator::takeWhole(qint64 length, Op::Kind kind, QList<Op> &out) {
    // Whole operations are copied below, so starting inside one would hand out its used part a
    // second time.
    if (_offset != 0) return 0;
    qsizetype end = _index;
    qint64 covered = 0;
    // With runs of 3, 4 and 5 and a length of 8, the first two are taken and 7 is returned; the
    // third would reach 12. An operation of another kind also ends the run.
    while (end < _ops.size() && _ops[end].kind == kind && covered + _ops[end].length() <= length)
        covered += _ops[end++].length();
    out.append(_ops.constBegin() + _index, _ops.constBegin() + end);
    _index = end;
    return covered;
}

void OpIterator::appendRemaining(QList<Op> &out) {
    // The rest of a begun operation needs a piece of its own; next also moves _index on, so the
    // append below starts at a whole operation.
    if (_offset != 0) out.push_back(next());
    out.append(_ops.constBegin() + _index, _ops.constEnd());
    _index = _ops.size();
    _offset = 0;
}

QList<Op> OpIterator::rest() {
    QList<Op> out;
    if (!hasNext()) return out;
    if (_offset == 0) {
        out = _ops.mid(_index);
    } else {
        out.push_back(next());
        out.append(_ops.mid(_index));
    }
    _index = _ops.size();
    _offset = 0;
    return out;
}

// ---- algebra -----------------------------------------------------------------------------------

Delta Delta::concat(const Delta &other) const {
    Delta d = *this;
    if (!other._ops.isEmpty()) {
        // The first operation goes through push, which can merge it into the end of this list. The
        // others are appended as they are.
        d.push(other._ops.first());
        d._ops.append(other._ops.mid(1));
    }
    return d;
}

Delta Delta::slice(qint64 start, qint64 end) const {
    // A negative end, the default, means up to the end of the list.
    if (end < 0) end = OpIterator::infinite;
    Delta out;
    OpIterator it(_ops);
    qint64 index = 0;
    while (index < end && it.hasNext()) {
        if (index < start) {
            const qint64 skip = std::min(start - index, it.peekLength());
            it.skip(skip);
            index += skip;
            continue;
        }
        // For "abc" and "defg", slice(2, 5) skips 2, then takes "c" and "de": next stops at the
        // end of a run, so index grows by what came back, not by what was asked for.
        Op op = it.next(end - index);
        index += op.length();
        out._ops.push_back(std::move(op)); // pieces of a valid list need no merging
    }
    return out;
}

Delta Delta::slice(qint64 start, qint64 end, const std::vector<qint64> &runStarts) const {
    if (end < 0) end = OpIterator::infinite;
    Delta out;
    // Offsets that don't match the list in number can't be used as an index, so the walking
    // version takes over.
    if (qsizetype(runStarts.size()) != _ops.size() || start >= end) return start >= end ? out : slice(start, end);
    // The last operation that starts at or before `start`.
    auto it = std::upper_bound(runStarts.begin(), runStarts.end(), std::max<qint64>(start, 0));
    // upper_bound finds the first run starting after start, and the one before it holds start: for
    // starts 0, 3, 7 and start 5 it finds 7, so k is 1.
    qsizetype k = it == runStarts.begin() ? 0 : qsizetype(it - runStarts.begin()) - 1;
    for (; k < _ops.size(); ++k) {
        const Op &op = _ops[k];
        const qint64 from = runStarts[k], to = from + op.length();
        if (from >= end) break;
        // This happens when start lies at or past the end of the last operation, which upper_bound
        // still picks.
        if (to <= start) continue;
        // The cut in the operation's own offsets: for one covering 3 to 7 and a slice of [5, 6), a
        // is 2 and b is 3.
        const qint64 a = std::max(from, start) - from, b = std::min(to, end) - from;
        if (a == 0 && b == to - from) {
            out._ops.push_back(op);
            continue;
        }
        Op piece;
        piece.kind = op.kind;
        piece.attributes = op.attributes;
        if (op.isInsert()) {
            if (op.embed) piece.embed = op.embed;
            else piece.text = op.text.mid(a, b - a);
        } else {
            piece.count = b - a;
        }
        out._ops.push_back(std::move(piece));
    }
    return out;
}

// Lengths 3, 4 and 2 give 0, 3, 7. The total is not included, so the result has as many entries as
// the list, which slice and composeInPlace check.
std::vector<qint64> Delta::runStarts() const {
    std::vector<qint64> out;
    out.reserve(_ops.size());
    qint64 at = 0;
    for (const Op &op : _ops) {
        out.push_back(at);
        at += op.length();
    }
    return out;
}

// Offsets in other count the result of this list. So its inserts use up nothing here, this list's
// deletes use up nothing in other, and the remaining pairs are taken in equal lengths. For
// example, [insert "abc"] with [retain 1, delete 1] gives [insert "ac"].
Delta Delta::compose(const Delta &other) const {
    OpIterator a(_ops);
    OpIterator b(other._ops);
    Delta out;
    // Room for everything at once: a long list is not moved again while it grows.
    out._ops.reserve(_ops.size() + other._ops.size() + 1);
    // A leading plain keep copies this list's leading inserts as they are, in one go.
    if (const Op *first = b.peek(); first && first->isRetain() && first->attributes.empty()) {
        const qint64 taken = a.takeWhole(first->count, Op::Kind::insert, out._ops);
        // The keep is used up only as far as the copied runs go. If it ends inside a run, the loop
        // below handles what is left of it.
        if (taken > 0) b.next(taken);
    }
    while (a.hasNext() || b.hasNext()) {
        if (b.peekKind() == Op::Kind::insert) {
            out.push(b.next());
        } else if (a.peekKind() == Op::Kind::remove) {
            out.push(a.next());
        } else {
            const qint64 length = std::min(a.peekLength(), b.peekLength());
            Op aOp = a.next(length);
            Op bOp = b.next(length);
            if (bOp.isRetain()) {
                Op op;
                if (aOp.isRetain()) {
                    op.kind = Op::Kind::retain;
                    // The count comes from length, not from a piece: a list that has run out hands
                    // out a keep of infinite length.
                    op.count = length;
                } else {
                    op.kind = Op::Kind::insert;
                    op.text = aOp.text;
                    op.embed = aOp.embed;
                }
                // Over a keep, a null must survive so that it still removes the key when the
                // result is applied to a document. Over an insert, the key simply goes.
                op.attributes = attributes::compose(aOp.attributes, bOp.attributes, aOp.isRetain());
                out.push(op);
                // If the last operation equals op, it was added unmerged and ends the output, so
                // what follows in this list can be copied.
                if (!b.hasNext() && !out._ops.isEmpty() && out._ops.last() == op) {
                    // The rest of this list as it is, copied onto the end in one go.
                    if (a.hasNext()) {
                        // The next operation still goes through push, because op may have new
                        // attributes: "ab" made bold by the change merges with a bold "cd" after
                        // it. Those after that already stand apart from each other.
                        out.push(a.next());
                        a.appendRemaining(out._ops);
                    }
                    return out.chop();
                }
            } else if (bOp.isDelete() && aOp.isRetain()) {
                // A delete over a keep reaches text outside this list, so it stays. A delete over
                // an insert cancels it, and nothing is written for that pair.
                out.push(bOp);
            }
        }
    }
    return out.chop();
}

namespace {
// Whether compose would merge b into a pushed right after it.
bool mergeable(const Op &a, const Op &b) {
    // This must accept the same inserts as push; composeInPlace sizes its window by it.
    return a.isInsert() && b.isInsert() && !a.embed && !b.embed && a.attributes == b.attributes;
}
} // namespace

Delta &Delta::composeInPlace(const Delta &change, std::vector<qint64> *runStarts) {
    // Only the number of entries is compared, so offsets of the right count must already fit this
    // list.
    if (runStarts && qsizetype(runStarts->size()) != _ops.size()) *runStarts = this->runStarts();
    const QList<Op> &c = change._ops;
    if (c.isEmpty()) return *this;
    // Where the change starts (its leading plain keep) and how far into this list it reaches.
    qint64 lead = 0;
    qsizetype from = 0;
    if (c.first().isRetain() && c.first().attributes.empty()) {
        lead = c.first().count;
        from = 1;
    }
    // Inserts use up nothing of the old text, so reach counts just the keeps and deletes after the
    // lead: [retain 10, insert "x", delete 3] has lead 10 and reach 3.
    qint64 reach = 0;
    for (qsizetype k = from; k < c.size(); ++k)
        if (!c[k].isInsert()) reach += c[k].count;
    if (reach == 0 && from == c.size()) return *this; // a plain keep changes nothing
    const QList<Op> &ops = std::as_const(_ops);
    // The run holding the change's start, and the one before it (what the first written piece
    // may merge with).
    qsizetype i = 0;
    qint64 at = 0;
    if (runStarts && !runStarts->empty()) {
        // The last run that starts at or before the change's start; the walk below ends there.
        auto it = std::upper_bound(runStarts->begin(), runStarts->end(), lead);
        if (it != runStarts->begin()) {
            i = qsizetype(it - runStarts->begin()) - 1;
            at = (*runStarts)[i];
        }
    }
    while (i < ops.size() && at + ops[i].length() <= lead) at += ops[i++].length();
    // If the change starts at a run's first character, its first insert may belong to the run
    // before, so that run is in the window too.
    const qsizetype first = i > 0 ? i - 1 : 0;
    const qint64 firstStart = i > 0 ? at - ops[i - 1].length() : at;
    // Past the runs the change reaches, those that compose still writes one by one after it:
    // following runs while each merges with the one before, then the first that does not, and one
    // more (which may merge with it). The first run after the change may merge with what it wrote.
    const qint64 end = lead + reach;
    qsizetype last = i;
    // Afterwards last is one past the final run that the change touches. For a pure insert reach
    // is 0, and last stays at i.
    for (qint64 atLast = at; last < ops.size() && atLast < end;) atLast += ops[last++].length();
    qsizetype k = last + 1;
    while (k < ops.size() && mergeable(ops[k - 1], ops[k])) ++k;
    // For example, if the change ends in run 4, last is 5 and k starts at 6. When run 6 doesn't
    // merge with run 5, the window ends before 8, so it holds runs up to 7.
    last = std::min(ops.size(), k + 2);
    // (A list of its own: a piece sharing this list's storage would make the writes below copy it.)
    Delta piece(QList<Op>(ops.begin() + first, ops.begin() + last));
    Delta local;
    // The change is measured from the window's start instead of the document's: a lead of 12 with
    // a window starting at 8 becomes a keep of 4. The original lead is skipped through from.
    local.retain(lead - firstStart);
    for (qsizetype k = from; k < c.size(); ++k) local.push(c[k]);
    Delta written = piece.compose(local);
    // The written runs take the place of those they were made from.
    const qsizetype old = last - first, now = written._ops.size();
    // Make the gap the right size first, so the loop can assign by index. With 3 old runs and 5
    // written ones, two blanks go in after the old; with 2 written, one old run is removed.
    if (now > old) _ops.insert(first + old, now - old, Op{});
    else if (now < old) _ops.remove(first + now, old - now);
    for (qsizetype k = 0; k < now; ++k) _ops[first + k] = std::move(written._ops[k]);
    if (runStarts) {
        // The written runs' starts in place of the old ones, and the runs after them moved by
        // what the change added or took away.
        std::vector<qint64> &starts = *runStarts;
        // The runs after the window keep their lengths, so one common shift corrects their starts.
        const qint64 shift = change.changeLength();
        // The zeros are placeholders that the loop below overwrites.
        if (now > old) starts.insert(starts.begin() + first + old, now - old, 0);
        else if (now < old) starts.erase(starts.begin() + first + now, starts.begin() + first + old);
        qint64 p = firstStart;
        for (qsizetype k = 0; k < now; ++k) {
            starts[first + k] = p;
            p += _ops[first + k].length();
        }
        if (shift != 0)
            for (auto s = starts.begin() + first + now; s != starts.end(); ++s) *s += shift;
    }
    return *this;
}

// For base "abcd" and [retain 1, insert "X", delete 2] the result is [retain 1, insert "bc",
// delete 1], which turns "aXd" back into "abcd". The base must be the document before this change,
// as deleted text and old attributes are read from it.
Delta Delta::invert(const Delta &base, const std::vector<qint64> *baseRunStarts) const {
    Delta out;
    qint64 baseIndex = 0;
    for (const Op &op : _ops) {
        if (op.isInsert()) {
            // baseIndex stays put, since inserted text is not in the base.
            out.remove(op.length());
        } else if (op.isRetain() && op.attributes.empty()) {
            out.retain(op.count);
            baseIndex += op.count;
        } else {
            const qint64 length = op.count;
            const Delta piece = baseRunStarts ? base.slice(baseIndex, baseIndex + length, *baseRunStarts)
                                              : base.slice(baseIndex, baseIndex + length);
            for (const Op &baseOp : piece._ops) {
                // Deleted runs come back with their own attributes. A formatted keep is undone run
                // by run, because the old values can differ between runs.
                if (op.isDelete()) out.push(baseOp);
                else out.retain(baseOp.length(), attributes::invert(op.attributes, baseOp.attributes));
            }
            baseIndex += length;
        }
    }
    return out.chop();
}

namespace {

QString diffString(const QList<Op> &ops) {
    QString s;
    for (const Op &op : ops) {
        // One character for an embed keeps string offsets equal to operation offsets. Different
        // embeds look alike here, so Delta::diff compares them again.
        if (op.embed) s += QChar(u'\0');
        else s += op.text;
    }
    return s;
}

// Myers' difference of a and b (after their common ends are cut off by the caller).
void myers(const QChar *a, qint64 n, const QChar *b, qint64 m, QList<DiffPiece> &out) {
    auto add = [&out](int kind, qint64 len) {
        if (len <= 0) return;
        if (!out.isEmpty() && out.last().kind == kind) out.last().length += len;
        else out.push_back({kind, len});
    };
    if (n == 0) return add(1, m);
    if (m == 0) return add(-1, n);
    const qint64 max = n + m;
    // Diagonals run from -max to max and are stored off places higher. The extra room lets k + 1
    // be read at the top diagonal, and the zero at diagonal 1 starts round 0 at x = 0.
    std::vector<qint64> v(2 * max + 2, 0);
    std::vector<std::vector<qint64>> trace;
    const qint64 off = max;
    qint64 found = -1;
    for (qint64 d = 0; d <= max; ++d) {
        // Saved before round d writes, so trace[d] holds the results of round d - 1, which the
        // walk back needs.
        trace.push_back(v);
        for (qint64 k = -d; k <= d; k += 2) {
            // Take the neighbour that got further: from k + 1 x stays and a character of b is
            // inserted, from k - 1 x grows and one of a is deleted. The neighbours have the other
            // parity, so this round has not overwritten them.
            qint64 x = (k == -d || (k != d && v[off + k - 1] < v[off + k + 1])) ? v[off + k + 1] : v[off + k - 1] + 1;
            qint64 y = x - k;
            while (x < n && y < m && a[x] == b[y]) ++x, ++y;
            v[off + k] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        if (found >= 0) break;
    }
    // Walk back through the trace, collecting steps from the end.
    std::vector<DiffPiece> steps;
    qint64 x = n, y = m;
    for (qint64 d = found; d > 0; --d) {
        const std::vector<qint64> &pv = trace[d];
        const qint64 k = x - y;
        // This must be the same test as in the forward pass, ties included, or the walk would
        // leave the path that was found.
        const bool down = (k == -d || (k != d && pv[off + k - 1] < pv[off + k + 1]));
        const qint64 prevK = down ? k + 1 : k - 1;
        const qint64 prevX = pv[off + prevK];
        const qint64 prevY = prevX - prevK;
        // Equal characters came after the edit in the forward pass, so going backwards they are
        // collected first.
        while (x > prevX && y > prevY) {
            steps.push_back({0, 1});
            --x, --y;
        }
        steps.push_back(down ? DiffPiece{1, 1} : DiffPiece{-1, 1});
        x = prevX;
        y = prevY;
    }
    while (x > 0 && y > 0) {
        steps.push_back({0, 1});
        --x, --y;
    }
    // The steps were collected from the end, so they are read in reverse; add joins single steps
    // of one kind into longer pieces.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) add(it->kind, it->length);
}

} // namespace

QList<DiffPiece> diffText(const QString &a, const QString &b) {
    QList<DiffPiece> out;
    qint64 prefix = 0;
    const qint64 n = a.size(), m = b.size();
    while (prefix < n && prefix < m && a[prefix] == b[prefix]) ++prefix;
    // The suffix may not run into the prefix: for "aa" and "aaa" the prefix is 2 and the suffix
    // stays 0, which leaves one insert.
    qint64 suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && a[n - 1 - suffix] == b[m - 1 - suffix]) ++suffix;
    if (prefix > 0) out.push_back({0, prefix});
    myers(a.constData() + prefix, n - prefix - suffix, b.constData() + prefix, m - prefix - suffix, out);
    if (suffix > 0) {
        if (!out.isEmpty() && out.last().kind == 0) out.last().length += suffix;
        else out.push_back({0, suffix});
    }
    return out;
}

Delta Delta::diff(const Delta &other) const {
    if (_ops == other._ops) return {};
    const QList<DiffPiece> pieces = diffText(diffString(_ops), diffString(other._ops));
    Delta out;
    OpIterator a(_ops);
    OpIterator b(other._ops);
    for (const DiffPiece &piece : pieces) {
        qint64 length = piece.length;
        while (length > 0) {
            qint64 opLength = 0;
            if (piece.kind == 1) {
                // A piece of the text difference can span several runs, so it is cut at run
                // borders to keep the attributes of each run.
                opLength = std::min(b.peekLength(), length);
                out.push(b.next(opLength));
            } else if (piece.kind == -1) {
                opLength = std::min(length, a.peekLength());
                // The returned piece is dropped; the call just moves a past the deleted text.
                a.next(opLength);
                out.remove(opLength);
            } else {
                opLength = std::min({a.peekLength(), b.peekLength(), length});
                const Op aOp = a.next(opLength);
                const Op bOp = b.next(opLength);
                // Equal characters can still be two different embeds, which are replaced.
                // Otherwise the keep carries the attribute difference, and an empty one makes it a
                // plain keep.
                if (aOp.text == bOp.text && aOp.embed == bOp.embed)
                    out.retain(opLength, attributes::diff(aOp.attributes, bOp.attributes));
                else out.push(bOp).remove(opLength);
            }
            length -= opLength;
        }
    }
    return out.chop();
}

qint64 Delta::transformPosition(qint64 index, bool forced) const {
    // (Read in place: no piece of an operation is copied.)
    qint64 offset = 0;
    for (const Op &op : _ops) {
        if (offset > index) break;
        const qint64 length = op.length();
        if (op.isDelete()) {
            // A position inside the deleted text moves to its start: index 5 with 4 deleted from
            // offset 3 loses 2 and becomes 3. offset does not grow, because it counts in the text
            // after the change.
            index -= std::min(length, index - offset);
            continue;
        }
        // For an insert of 2 at offset 5, index 5 stays 5, or becomes 7 when forced.
        if (op.isInsert() && (offset < index || forced)) index += length;
        offset += length;
    }
    return index;
}

Attributes Delta::attributesAt(qint64 offset) const {
    qint64 at = 0;
    for (const Op &op : _ops) {
        const qint64 n = op.length();
        // The comparison is strict, so an offset on a border belongs to the run that starts there:
        // with runs of 3 and 4, offset 3 gives the second run's attributes.
        if (offset < at + n) return op.attributes;
        at += n;
    }
    return {};
}

QString Delta::plainText() const {
    QString s;
    for (const Op &op : _ops) {
        if (!op.isInsert()) continue;
        // embedChar is one code unit, so positions in this text match document offsets.
        if (op.embed) s += QChar(embedChar);
        else s += op.text;
    }
    return s;
}

QString Delta::toString() const {
    QStringList parts;
    for (const Op &op : _ops) {
        QString p;
        if (op.isInsert()) {
            // Both values go into one arg call, so a % sequence in the type is not taken for a
            // placeholder. Newlines in text are written as \n to keep the output on one line, in a
            // copy because replace changes its string.
            p = op.embed ? QStringLiteral("embed{%1:%2}").arg(op.embed->type, op.embed->data)
                         : QStringLiteral("insert \"%1\"").arg(QString(op.text).replace(u'\n', QStringLiteral("\\n")));
        } else if (op.isRetain()) {
            p = QStringLiteral("retain %1").arg(op.count);
        } else {
            p = QStringLiteral("delete %1").arg(op.count);
        }
        if (!op.attributes.empty()) {
            QStringList a;
            for (const auto &[k, v] : op.attributes) a << k + QLatin1Char('=') + valueText(v);
            p += QStringLiteral(" {") + a.join(QStringLiteral(", ")) + QLatin1Char('}');
        }
        parts << p;
    }
    return QLatin1Char('[') + parts.join(QStringLiteral("; ")) + QLatin1Char(']');
}

} // namespace delta
