#pragma once

// SharedRows<T>: the list type for states that hold many rows (task lists, search results).
//
// A state is an immutable value that is copied on every emit and compared with the previous
// one. A plain std::vector<T> in a state makes both cost a full deep copy or walk of every row:
// at 10 000 tasks a one-row edit took tens of milliseconds. SharedRows keeps each row in its own
// immutable, shared allocation and the list itself behind one shared pointer, so:
//   - copying a list (copying the state, delivering it to listeners) copies one pointer;
//   - a one-row edit (replaced, updated, inserted, removedAt) builds a new list whose other rows
//     are the very same allocations as the old list's: only pointers are copied, never rows;
//   - equality first compares the list pointers, then each pair of rows by address, and only
//     rows that are not shared by both lists by value.
// Rows are never changed in place: every edit returns a new list and leaves the old one intact,
// so a state handed to a listener can never change under it. T needs operator==.
//
//     struct TaskListState { state::SharedRows<TaskModel> tasks; bool loading = false; ... };
//     auto next = current;                    // cheap
//     next.tasks = current.tasks.updated(i, [](TaskModel &t) { t.status = 2; });

#include <QtGlobal>
#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace state {

template <class T>
class SharedRows {
public:
    using Row = std::shared_ptr<const T>;
    using value_type = T;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T *;
        using reference = const T &;

        const_iterator() = default;
        reference operator*() const { return **_it; }
        pointer operator->() const { return _it->get(); }
        reference operator[](difference_type n) const { return *_it[n]; }
        const_iterator &operator++() {
            ++_it;
            return *this;
        }
        const_iterator operator++(int) {
            auto c = *this;
            ++_it;
            return c;
        }
        const_iterator &operator--() {
            --_it;
            return *this;
        }
        const_iterator operator--(int) {
            auto c = *this;
            --_it;
            return c;
        }
        const_iterator &operator+=(difference_type n) {
            _it += n;
            return *this;
        }
        const_iterator &operator-=(difference_type n) {
            _it -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator &a, const const_iterator &b) { return a._it - b._it; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) { return a._it == b._it; }
        friend auto operator<=>(const const_iterator &a, const const_iterator &b) { return a._it <=> b._it; }

    private:
        friend class SharedRows;
        using Base = typename std::vector<Row>::const_iterator;
        explicit const_iterator(Base it) : _it(it) {}
        Base _it;
    };
    using iterator = const_iterator;

    SharedRows() = default;
    explicit SharedRows(std::vector<T> rows) {
        std::vector<Row> shared;
        shared.reserve(rows.size());
        for (auto &r : rows) shared.push_back(std::make_shared<const T>(std::move(r)));
        _rows = makeList(std::move(shared));
    }
    SharedRows(std::initializer_list<T> rows) : SharedRows(std::vector<T>(rows)) {}
    // A list over rows that are already shared (for example rows taken from another list).
    static SharedRows fromShared(std::vector<Row> rows) {
        SharedRows out;
        out._rows = makeList(std::move(rows));
        return out;
    }

    qsizetype size() const { return _rows ? qsizetype(_rows->size()) : 0; }
    bool empty() const { return size() == 0; }
    bool isEmpty() const { return empty(); }
    const T &operator[](qsizetype i) const { return *(*_rows)[size_t(i)]; }
    const T &at(qsizetype i) const { return *_rows->at(size_t(i)); }
    const T &front() const { return at(0); }
    const T &back() const { return at(size() - 1); }
    // The shared row itself (to keep it, or to build another list that shares it).
    const Row &rowAt(qsizetype i) const { return _rows->at(size_t(i)); }
    const std::vector<Row> &rows() const { return _rows ? *_rows : emptyRows(); }

    const_iterator begin() const { return const_iterator(rows().begin()); }
    const_iterator end() const { return const_iterator(rows().end()); }

    // The index of the first row that satisfies pred, or -1.
    template <class Pred>
    qsizetype indexWhere(Pred pred) const {
        const auto &r = rows();
        for (size_t i = 0; i < r.size(); ++i)
            if (pred(*r[i])) return qsizetype(i);
        return -1;
    }

    // ---- Edits: each returns a new list; this one is left as it was ----
    SharedRows replaced(qsizetype i, T row) const {
        auto copy = rows();
        copy.at(size_t(i)) = std::make_shared<const T>(std::move(row));
        return fromShared(std::move(copy));
    }
    // Replaces row i by a changed copy of it: change receives a T& to the copy.
    template <class F>
    SharedRows updated(qsizetype i, F change) const {
        T row = at(i);
        change(row);
        return replaced(i, std::move(row));
    }
    SharedRows inserted(qsizetype i, T row) const {
        auto copy = rows();
        copy.insert(copy.begin() + i, std::make_shared<const T>(std::move(row)));
        return fromShared(std::move(copy));
    }
    SharedRows appended(T row) const { return inserted(size(), std::move(row)); }
    SharedRows removedAt(qsizetype i) const {
        auto copy = rows();
        copy.erase(copy.begin() + i);
        return fromShared(std::move(copy));
    }
    template <class Pred>
    SharedRows removedWhere(Pred pred) const {
        std::vector<Row> kept;
        kept.reserve(rows().size());
        for (const auto &r : rows())
            if (!pred(*r)) kept.push_back(r);
        return fromShared(std::move(kept));
    }
    // The rows in a new order; rows are shared, not copied.
    template <class Less>
    SharedRows sorted(Less less) const {
        auto copy = rows();
        std::stable_sort(copy.begin(), copy.end(), [&](const Row &a, const Row &b) { return less(*a, *b); });
        return fromShared(std::move(copy));
    }

    // Plain copies of the rows.
    std::vector<T> toVector() const {
        std::vector<T> out;
        out.reserve(rows().size());
        for (const auto &r : rows()) out.push_back(*r);
        return out;
    }

    friend bool operator==(const SharedRows &a, const SharedRows &b) {
        if (a._rows == b._rows) return true;
        const auto &x = a.rows();
        const auto &y = b.rows();
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != y[i] && !(*x[i] == *y[i])) return false;
        return true;
    }

private:
    using List = std::vector<Row>;
    static std::shared_ptr<const List> makeList(List rows) {
        if (rows.empty()) return nullptr;
        return std::make_shared<const List>(std::move(rows));
    }
    static const List &emptyRows() {
        static const List none;
        return none;
    }

    std::shared_ptr<const List> _rows;
};

} // namespace state
