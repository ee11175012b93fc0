#pragma once

// A rich-text document and its changes as one list type: a document is a list of inserts (text
// runs and embedded objects, each with inline attributes; a line's attributes sit on its
// newline), and a change is a list of keeps ("retain", optionally setting attributes), deletes
// and inserts. Changes compose, invert against the document they apply to, slice, compare
// operation by operation, and carry positions through themselves. Offsets count UTF-16 code
// units; an embed counts as one.

#include <QList>
#include <QString>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace delta {

// An attribute value. `null` in a keep's attributes removes the key.
struct Null {
    bool operator==(const Null &) const = default;
    auto operator<=>(const Null &) const = default;
};
using Value = std::variant<Null, bool, qint64, QString>;

inline bool isNull(const Value &v) { return std::holds_alternative<Null>(v); }
QString valueText(const Value &v); // readable form, for logs and test output

// An attribute map that copies in constant time: copies share one map until one of them is
// changed. Documents hold an attribute map per run, and changes copy runs all the time.
class Attributes {
public:
    using Map = std::map<QString, Value>;
    using const_iterator = Map::const_iterator;
    using value_type = Map::value_type;

    Attributes() = default;
    Attributes(std::initializer_list<value_type> values) {
        if (values.size() > 0) _d = std::make_shared<Map>(values);
    }

    bool empty() const { return !_d || _d->empty(); }
    std::size_t size() const { return _d ? _d->size() : 0; }
    const_iterator begin() const { return map().cbegin(); }
    const_iterator end() const { return map().cend(); }
    const_iterator find(const QString &key) const { return map().find(key); }
    std::size_t count(const QString &key) const { return _d ? _d->count(key) : 0; }
    bool contains(const QString &key) const { return count(key) > 0; }
    const Value &at(const QString &key) const { return map().at(key); }

    Value &operator[](const QString &key) { return detach()[key]; }
    template <class... A>
    auto emplace(A &&...args) {
        return detach().emplace(std::forward<A>(args)...);
    }
    std::size_t erase(const QString &key) { return count(key) ? detach().erase(key) : 0; }
    template <class P>
    std::size_t eraseIf(P pred) {
        if (empty()) return 0;
        bool any = false;
        for (const auto &kv : *_d) any = any || pred(kv);
        return any ? std::erase_if(detach(), pred) : 0;
    }

    friend bool operator==(const Attributes &a, const Attributes &b) {
        if (a._d == b._d) return true;
        if (a.empty() || b.empty()) return a.empty() && b.empty();
        return *a._d == *b._d;
    }

private:
    const Map &map() const {
        static const Map none;
        return _d ? *_d : none;
    }
    Map &detach() {
        if (!_d) _d = std::make_shared<Map>();
        else if (_d.use_count() > 1) _d = std::make_shared<Map>(*_d);
        return *_d;
    }
    std::shared_ptr<Map> _d;
};

namespace attributes {
// b over a; null values of b are kept only when keepNull (composing two keeps).
Attributes compose(const Attributes &a, const Attributes &b, bool keepNull);
// The keep attributes that turn a into b (null for keys that b drops).
Attributes diff(const Attributes &a, const Attributes &b);
// The keep attributes that undo `attr` applied over `base`.
Attributes invert(const Attributes &attr, const Attributes &base);
std::optional<Value> get(const Attributes &a, const QString &key);
} // namespace attributes

// An embedded object: a type key and its data ({"description-divider": "---"}).
struct Embed {
    QString type;
    QString data;
    bool operator==(const Embed &) const = default;
};

// The character that stands for an embed in plain text.
inline constexpr char16_t embedChar = u'\uFFFC';

struct Op {
    enum class Kind { insert, retain, remove };
    Kind kind = Kind::retain;
    QString text;               // insert of text
    std::optional<Embed> embed; // insert of an embed
    qint64 count = 0;           // retain and remove
    Attributes attributes;

    bool isInsert() const { return kind == Kind::insert; }
    bool isRetain() const { return kind == Kind::retain; }
    bool isDelete() const { return kind == Kind::remove; }
    bool isEmbed() const { return isInsert() && embed.has_value(); }
    qint64 length() const {
        if (kind == Kind::insert) return embed ? 1 : text.size();
        return count;
    }
    bool operator==(const Op &) const = default;
};

} // namespace delta

// Runs and embeds move in memory as they are (strings and shared maps): a growing list moves
// them by copying bytes, not one by one.
Q_DECLARE_TYPEINFO(delta::Embed, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(delta::Op, Q_RELOCATABLE_TYPE);

namespace delta {

class Delta {
public:
    Delta() = default;
    explicit Delta(QList<Op> ops) : _ops(std::move(ops)) {}

    const QList<Op> &ops() const { return _ops; }
    bool isEmpty() const { return _ops.isEmpty(); }

    Delta &insert(const QString &text, const Attributes &attributes = {});
    Delta &insert(const Embed &embed, const Attributes &attributes = {});
    Delta &retain(qint64 count, const Attributes &attributes = {});
    Delta &remove(qint64 count);
    // Appends one operation, merging it into the last one where they combine.
    Delta &push(Op op);
    // Without a trailing keep that sets no attributes.
    Delta &chop();
    Delta chopped() const {
        Delta d = *this;
        return d.chop();
    }

    // Sum of all operation lengths.
    qint64 length() const;
    // Inserted minus deleted characters.
    qint64 changeLength() const;

    Delta concat(const Delta &other) const;
    // The operations covering [start, end) of this list's length.
    Delta slice(qint64 start, qint64 end = -1) const;
    // The same for a list whose operations start where `runStarts` says (one offset per
    // operation, ascending): it starts at the operation holding `start` instead of walking there.
    Delta slice(qint64 start, qint64 end, const std::vector<qint64> &runStarts) const;
    // This change (or document) followed by other.
    Delta compose(const Delta &other) const;
    // Documents only: the same as `*this = compose(change)`, written into this list in place. Only
    // the runs the change reaches (and their neighbours, which may merge with what it writes) are
    // composed; the runs before and after stay where they are, so a small edit of a long document
    // costs a few runs instead of a copy of all of them (unless the list is shared, which copies
    // it once). An empty change leaves the list as it is.
    // `runStarts` (one offset per operation of this list) finds the runs the change reaches
    // without walking to them, and is kept up to date with the runs written.
    Delta &composeInPlace(const Delta &change, std::vector<qint64> *runStarts = nullptr);
    // The change that undoes this change when applied to the result of this change over base
    // (whose operations start where `baseRunStarts` says, when given).
    Delta invert(const Delta &base, const std::vector<qint64> *baseRunStarts = nullptr) const;
    // Where each operation starts.
    std::vector<qint64> runStarts() const;
    // For two documents: the change from this to other (character diff, then attribute diff).
    Delta diff(const Delta &other) const;
    // A position carried through this change; `forced` moves it past text inserted exactly at it.
    qint64 transformPosition(qint64 index, bool forced = false) const;

    // Documents only: the attributes of the character at an offset (empty past the end).
    Attributes attributesAt(qint64 offset) const;
    // Documents only: the text with each embed as U+FFFC.
    QString plainText() const;

    bool operator==(const Delta &) const = default;
    QString toString() const; // readable form, for logs and test output

private:
    QList<Op> _ops;
};

// Walks a list's operations, handing out pieces of a wanted length.
class OpIterator {
public:
    explicit OpIterator(const QList<Op> &ops) : _ops(ops) {}
    bool hasNext() const { return peekLength() < infinite; }
    // The next piece of at most `length` (all that is left of the current op by default). Past the
    // end: an endless keep.
    Op next(qint64 length = infinite);
    // Moves on by up to `length` without handing anything out.
    void skip(qint64 length);
    qint64 peekLength() const;
    Op::Kind peekKind() const;
    const Op *peek() const { return _index < _ops.size() ? &_ops[_index] : nullptr; }
    QList<Op> rest();
    // Appends the whole operations ahead that fit in `length`, as they are, to `out`; returns the
    // length they cover. Stops at a piece already begun.
    qint64 takeWhole(qint64 length, Op::Kind kind, QList<Op> &out);
    // Appends all that is left, the current piece through `push`-style merging left to the caller.
    void appendRemaining(QList<Op> &out);

    static constexpr qint64 infinite = std::numeric_limits<qint64>::max();

private:
    const QList<Op> &_ops;
    qsizetype _index = 0;
    qint64 _offset = 0;
};

// Character difference of two texts as (kind, length) pieces: -1 delete, 0 equal, 1 insert.
struct DiffPiece {
    int kind;
    qint64 length;
    bool operator==(const DiffPiece &) const = default;
};
QList<DiffPiece> diffText(const QString &a, const QString &b);

} // namespace delta
