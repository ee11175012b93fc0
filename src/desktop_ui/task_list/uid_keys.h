#pragma once

// A set of task uids compared in any case, without upper-case copies or an allocation per uid:
// the keys are views into strings that the set's owner keeps alive for as long as the set, held
// in one open-addressed table (select-all puts a hundred thousand of them in at once).

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vel {

class UidKeySet {
public:
    void reserve(size_t count) {
        size_t capacity = 16;
        while (capacity * 7 < count * 10) capacity *= 2;
        if (capacity > _slots.size()) rehash(capacity);
    }
    void clear() {
        _slots.clear();
        _size = 0;
    }
    bool empty() const { return _size == 0; }
    size_t size() const { return _size; }

    // False when an equal uid was in the set already.
    bool insert(QStringView uid) {
        if ((_size + 1) * 10 > _slots.size() * 7) rehash(std::max<size_t>(16, 2 * _slots.size()));
        const uint32_t tag = tagOf(uid);
        for (size_t i = tag & (_slots.size() - 1);; i = (i + 1) & (_slots.size() - 1)) {
            Slot &s = _slots[i];
            if (s.tag == 0) {
                s = Slot{uid.data(), uint32_t(uid.size()), tag};
                ++_size;
                return true;
            }
            if (s.tag == tag && same(s.key(), uid)) return false;
        }
    }
    bool contains(QStringView uid) const {
        if (_size == 0) return false;
        const uint32_t tag = tagOf(uid);
        for (size_t i = tag & (_slots.size() - 1);; i = (i + 1) & (_slots.size() - 1)) {
            const Slot &s = _slots[i];
            if (s.tag == 0) return false;
            if (s.tag == tag && same(s.key(), uid)) return true;
        }
    }

private:
    // A used slot's tag has its top bit set; 0 marks a free one.
    struct Slot {
        const QChar *data = nullptr;
        uint32_t size = 0;
        uint32_t tag = 0;
        QStringView key() const { return QStringView(data, qsizetype(size)); }
    };

    static uint32_t tagOf(QStringView s) noexcept {
        const uint64_t h = hash(s);
        return uint32_t(h ^ (h >> 32)) | 0x80000000u;
    }

    static uint64_t hash(QStringView s) noexcept {
        uint64_t h = 1469598103934665603ull;
        for (const QChar c : s) {
            char16_t u = c.unicode();
            if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
            else if (u >= 0x80) u = c.toCaseFolded().unicode();
            h = (h ^ u) * 1099511628211ull;
        }
        return h;
    }
    static bool same(QStringView a, QStringView b) noexcept { return a.compare(b, Qt::CaseInsensitive) == 0; }

    void rehash(size_t capacity) {
        std::vector<Slot> old = std::exchange(_slots, std::vector<Slot>(capacity));
        _size = 0;
        for (const Slot &s : old)
            if (s.tag != 0) insert(s.key());
    }

    std::vector<Slot> _slots;
    size_t _size = 0;
};

} // namespace vel
