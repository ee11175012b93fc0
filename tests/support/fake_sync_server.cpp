#include "support/fake_sync_server.h"

#include <QUuid>
#include <simdjson.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vel::test {

namespace {

using Json = FakeSyncServer::Json;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return s;
}

std::string newUid() { return upper(QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()); }

std::string text(const Json &obj, const char *key) {
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return {};
    return it->get<std::string>();
}

// What std::stoll reads from the text, or 0 where it fails. A version is mostly a plain decimal
// number, read here without the library's copy of the text and its exception.
long long numberOfText(std::string_view text) {
    if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
        long long n = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error == std::errc()) return n;
        if (error == std::errc::result_out_of_range) return 0;
    }
    try {
        return std::stoll(std::string(text));
    } catch (...) {
        return 0;
    }
}

long long number(const Json &v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number()) return (long long)v.get<double>();
    if (v.is_string()) return numberOfText(v.get_ref<const std::string &>());
    return 0;
}

// The server form of a record: numbers travel as texts.
Json serverForm(const Json &v) {
    if (v.is_object()) {
        // The keys of `v` are unique: each is added at the end without looking for it first (an
        // ordered object's lookup walks all its fields).
        Json out = Json::object();
        auto &fields = out.get_ref<Json::object_t &>();
        fields.reserve(v.size());
        for (auto it = v.begin(); it != v.end(); ++it) fields.Container::emplace_back(it.key(), serverForm(it.value()));
        return out;
    }
    if (v.is_array()) {
        Json out = Json::array();
        for (const auto &e : v) out.push_back(serverForm(e));
        return out;
    }
    if (v.is_number_integer()) return std::to_string(v.get<long long>());
    if (v.is_number_float()) {
        // What a stream with a precision of 17 writes.
        char buffer[40];
        const int n = std::snprintf(buffer, sizeof buffer, "%.17g", v.get<double>());
        std::string t(buffer, size_t(std::max(n, 0)));
        if (t.find_first_of(".eE") == std::string::npos) t += ".0";
        return t;
    }
    return v;
}

// The server form of a record in place: a client's record (parsed from its request, read once)
// becomes the stored one without a copy of its fields.
void toServerForm(Json &v) {
    if (v.is_object() || v.is_array()) {
        for (auto &e : v) toServerForm(e);
        return;
    }
    if (v.is_number()) v = serverForm(v);
}

// An object that takes `fields` fields without growing. An ordered object's fields are a vector of
// pairs with a constant key, which has no move that cannot throw: each time the vector grew it
// copied every field, and an answer's section of fifty thousand records was copied whole.
Json objectWithRoom(size_t fields) {
    Json out = Json::object();
    out.get_ref<Json::object_t &>().reserve(fields);
    return out;
}

// The fields of an object by name. An ordered object finds a field by a walk over all of them,
// and a task has some ninety: a PutAll of fifty thousand tasks spent seconds in those walks.
// The names are views of the object's own keys: when a new field makes the fields move, the
// index is built again.
class FieldIndex {
public:
    explicit FieldIndex(Json &object) : _fields(object.get_ref<Json::object_t &>()) { build(); }
    bool contains(std::string_view key) const { return _at.count(key) > 0; }
    Json *find(std::string_view key) {
        auto it = _at.find(key);
        return it == _at.end() ? nullptr : &(_fields.begin() + std::ptrdiff_t(it->second))->second;
    }
    // The field, added at the end when it is missing (as the object's own operator[] does).
    Json &operator[](const std::string &key) {
        if (Json *v = find(key)) return *v;
        const bool moves = _fields.size() == _fields.capacity();
        Json &added = _fields.Container::emplace_back(key, Json()).second;
        if (moves) build();
        else _at.emplace(_fields.back().first, _fields.size() - 1);
        return added;
    }

private:
    void build() {
        _at.clear();
        _at.reserve(_fields.size() + 8);
        for (size_t i = 0; i < _fields.size(); ++i) _at.emplace((_fields.begin() + std::ptrdiff_t(i))->first, i);
    }
    Json::object_t &_fields;
    std::unordered_map<std::string_view, size_t> _at;
};

// The version keys a field of a record may have, the first the record carries counting.
const std::vector<std::string> &versionCandidates(const std::string &field) {
    static const std::map<std::string, std::string> aliases = {{"TermBegin", "usn_term"},
                                                               {"TermEnd", "usn_term"},
                                                               {"OrderCustomer", "usn_customer_order"},
                                                               {"TermBeginCustomer", "usn_customer_term"},
                                                               {"TermEndCustomer", "usn_customer_term"},
                                                               {"Emails", "usn_list_members"},
                                                               {"FileName", "usn_name"},
                                                               {"FileSize", "usn_size"},
                                                               {"FileVersion", "usn_version"},
                                                               {"CoverFile", "usn_cover"},
                                                               {"CoverSizeX", "usn_cover"},
                                                               {"CoverSizeY", "usn_cover"},
                                                               {"CoverColor", "usn_cover"},
                                                               {"Emoticons", "usn_emoticons"},
                                                               {"UIDParent", "usn_uid_parent"},
                                                               {"EmailPerformer", "usn_email_performer"},
                                                               {"UidProject", "usn_uid_project"},
                                                               {"UidMarker", "usn_uid_marker"},
                                                               {"UidUserMarker", "usn_uid_user_marker"}};
    // The candidates of a field name, worked out once per thread.
    thread_local std::unordered_map<std::string, std::vector<std::string>> known;
    auto cached = known.find(field);
    if (cached == known.end()) {
        std::vector<std::string> candidates;
        if (auto a = aliases.find(field); a != aliases.end()) candidates.push_back(a->second);
        if (field.rfind("Series", 0) == 0) candidates.push_back("usn_series");
        if (field == "OrderNew") {
            candidates.push_back("usn_order_new");
            candidates.push_back("usn_order");
        }
        candidates.push_back("usn_" + lower(field));
        cached = known.emplace(field, std::move(candidates)).first;
    }
    return cached->second;
}

// The version key of a field of a record, when the record carries one.
std::optional<std::string> versionKey(const FieldIndex &record, const std::string &field) {
    for (const auto &c : versionCandidates(field))
        if (record.contains(c)) return c;
    return std::nullopt;
}

bool isVersionKey(std::string_view key) { return key == "usn" || key.rfind("usn_", 0) == 0; }

// ---- A request read from its text without a tree of its own ----
// A PutAll of fifty thousand tasks is some 100 MB of JSON. Read into a tree first, its reading
// took seconds (the library's reader looks for each new key among the fields read before it) and
// the tree as much memory again as the account; read here, each field of a stored record is
// compared in place with the one sent, and only a field that changed is made anew. The request
// is read this way only when the library would read it into the same values: every object with
// distinct keys (the library keeps the last of a repeated key) and every record an object.
using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

// The request's value as the library reads it (an integer without a sign is unsigned), or in the
// server form (numbers as texts).
Json valueOf(Element e, bool server) {
    switch (e.type()) {
    case ElementType::ARRAY: {
        const simdjson::dom::array items = e.get_array().value_unsafe();
        Json out = Json::array();
        auto &list = out.get_ref<Json::array_t &>();
        list.reserve(items.size());
        for (Element item : items) list.push_back(valueOf(item, server));
        return out;
    }
    case ElementType::OBJECT: {
        const simdjson::dom::object fields = e.get_object().value_unsafe();
        Json out = Json::object();
        auto &list = out.get_ref<Json::object_t &>();
        list.reserve(fields.size());
        for (simdjson::dom::key_value_pair f : fields)
            list.Container::emplace_back(std::string(f.key), valueOf(f.value, server));
        return out;
    }
    case ElementType::INT64: {
        const int64_t n = e.get_int64().value_unsafe();
        const Json v = n < 0 ? Json(Json::number_integer_t(n)) : Json(Json::number_unsigned_t(n));
        return server ? serverForm(v) : v;
    }
    case ElementType::UINT64: {
        const Json v(Json::number_unsigned_t(e.get_uint64().value_unsafe()));
        return server ? serverForm(v) : v;
    }
    case ElementType::DOUBLE: {
        const Json v(Json::number_float_t(e.get_double().value_unsafe()));
        return server ? serverForm(v) : v;
    }
    case ElementType::STRING: return std::string(e.get_string().value_unsafe());
    case ElementType::BOOL: return e.get_bool().value_unsafe();
    case ElementType::NULL_VALUE: return nullptr;
    }
    return Json();
}

// What number() gives for the server form of the value sent.
long long numberOf(Element e) {
    switch (e.type()) {
    case ElementType::INT64: return e.get_int64().value_unsafe();
    case ElementType::UINT64: return (long long)e.get_uint64().value_unsafe();
    case ElementType::STRING: return numberOfText(e.get_string().value_unsafe());
    default: return number(valueOf(e, true));
    }
}

// Whether a stored value equals the server form of the one sent (texts compared in place).
bool sameAs(const Json &stored, Element sent) {
    if (sent.type() == ElementType::STRING)
        return stored.is_string() && stored.get_ref<const std::string &>() == sent.get_string().value_unsafe();
    return stored == valueOf(sent, true);
}

// What text() gives for the field of the value.
std::string textOf(simdjson::dom::object fields, const char *key) {
    Element v;
    std::string_view s;
    if (fields.at_key(key).get(v) || v.get(s)) return {};
    return std::string(s);
}
std::string textOf(Element e, const char *key) {
    simdjson::dom::object fields;
    return e.get(fields) ? std::string() : textOf(fields, key);
}

// Whether every object of the value has distinct keys. Most records share the key sequence of
// the record before, which need not be sorted again.
class DistinctKeys {
public:
    bool check(Element e) {
        if (e.type() == ElementType::ARRAY) {
            const simdjson::dom::array items = e.get_array().value_unsafe();
            for (Element item : items)
                if (!check(item)) return false;
            return true;
        }
        if (e.type() != ElementType::OBJECT) return true;
        const simdjson::dom::object fields = e.get_object().value_unsafe();
        std::vector<std::string_view> names;
        names.reserve(fields.size());
        for (simdjson::dom::key_value_pair f : fields) {
            names.push_back(f.key);
            if (!check(f.value)) return false;
        }
        if (names == _last) return true;
        std::vector<std::string_view> sorted = names;
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return false;
        _last = std::move(names);
        return true;
    }

private:
    std::vector<std::string_view> _last;
};

// How the fields of a record sent in PutAll merge into the stored one, worked out once for each
// pair of key sequences (stored and sent) and followed for every record of that pair.
struct MergePlan {
    struct Step {
        bool versioned;
        size_t sent;      // position of the field in the record sent
        ptrdiff_t stored; // its position in the stored record, -1 when it is new there
        size_t versionAt; // a versioned field: the version's position in the stored record
        size_t versionIn; // and in the record sent
    };
    std::vector<std::string> storedKeys;
    std::vector<std::string> sentKeys;
    std::vector<Step> steps;
    ptrdiff_t usn = -1;

    MergePlan(const Json::object_t &stored, const std::vector<std::string_view> &sent) {
        std::unordered_map<std::string_view, size_t> inStored, inSent;
        for (const auto &[key, value] : stored) storedKeys.push_back(key);
        for (size_t i = 0; i < storedKeys.size(); ++i) inStored.emplace(storedKeys[i], i);
        sentKeys.assign(sent.begin(), sent.end());
        for (size_t i = 0; i < sentKeys.size(); ++i) inSent.emplace(sentKeys[i], i);
        const auto at = [&](const std::string &key) {
            auto it = inStored.find(key);
            return it == inStored.end() ? ptrdiff_t(-1) : ptrdiff_t(it->second);
        };
        for (size_t i = 0; i < sentKeys.size(); ++i) {
            const std::string &key = sentKeys[i];
            if (key == "UID" || isVersionKey(key)) continue;
            const std::string *vk = nullptr;
            for (const auto &c : versionCandidates(key))
                if (inStored.count(c)) {
                    vk = &c;
                    break;
                }
            if (!vk) {
                steps.push_back({false, i, at(key), 0, 0});
                continue;
            }
            // A field whose version is not sent is never taken.
            if (auto v = inSent.find(*vk); v != inSent.end())
                steps.push_back({true, i, at(key), inStored[*vk], v->second});
        }
        usn = at("usn");
    }
    bool fits(const Json::object_t &stored, const std::vector<std::string_view> &sent) const {
        if (stored.size() != storedKeys.size() || sent.size() != sentKeys.size()) return false;
        for (size_t i = 0; i < sent.size(); ++i)
            if (!same(sent[i], sentKeys[i])) return false;
        size_t i = 0;
        for (const auto &[key, value] : stored)
            if (!same(key, storedKeys[i++])) return false;
        return true;
    }
    // Two short keys compared eight bytes at a time in place (a call of memcmp for each of some
    // hundred and fifty keys of a record cost more than the comparing).
    static bool same(std::string_view a, std::string_view b) {
        const size_t n = a.size();
        if (n != b.size()) return false;
        size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return false;
        }
        for (; i < n; ++i)
            if (a[i] != b[i]) return false;
        return true;
    }
};

class MergePlans {
public:
    const MergePlan &of(const Json::object_t &stored, const std::vector<std::string_view> &sent) {
        if (_last && _last->fits(stored, sent)) return *_last;
        for (const auto &p : _plans)
            if (p->fits(stored, sent)) return *(_last = p.get());
        if (_plans.size() >= 64) _plans.erase(_plans.begin());
        _plans.push_back(std::make_unique<MergePlan>(stored, sent));
        return *(_last = _plans.back().get());
    }

private:
    std::vector<std::unique_ptr<MergePlan>> _plans;
    const MergePlan *_last = nullptr;
};

struct StoredFile {
    std::string bytes;
    long long usn = 0;
    std::string login; // user photos
};

struct Change {
    long long order;
    std::string section;
    std::string uid;
    bool deleted;
};

struct Account {
    std::string login;
    std::string password;
    std::string name;
    std::string userUid;
    Json employees = Json::array();
    Json settings;
    std::vector<std::string> awards;
    std::map<std::string, std::map<std::string, Json>> tables;
    std::map<std::string, std::set<std::string>> deleted;
    std::map<std::string, StoredFile> attachments;
    std::map<std::string, StoredFile> covers;
    std::map<std::string, StoredFile> photos; // by user uid
    // "registration_date" of the organisation block, when the account has one
    std::optional<std::string> registrationDate;
    // The lower-case login of the director whose organisation the account joined; empty while
    // the account is the director of its own.
    std::string director;
};

// An invitation into an organisation, waiting for the invited login's answer.
struct Invitation {
    std::string director; // lower-case login
    std::string email;    // lower-case login of the invited person
};

const std::vector<std::string> kSections = {"prjs", "tasks",  "tags",  "markers",    "task_msgs", "task_files",
                                            "emps", "boards", "cards", "card_files", "card_msgs", "users_groups"};

const std::map<std::string, std::string> kVersionKeys = {
        {"prjs", "ver_prjs"},           {"tasks", "ver_tasks"},
        {"tags", "ver_tags"},           {"markers", "ver_markers"},
        {"task_msgs", "ver_task_msgs"}, {"task_files", "ver_task_files"},
        {"emps", "ver_emps"},           {"boards", "ver_boards"},
        {"cards", "ver_cards"},         {"card_files", "ver_card_files"},
        {"card_msgs", "ver_card_msgs"}, {"users_groups", "ver_users_groups"}};

const std::map<std::string, std::string> kRemoveKeys = {{"prjs", "projects_to_remove"},
                                                        {"tasks", "tasks_to_remove"},
                                                        {"tags", "tags_to_remove"},
                                                        {"markers", "markers_to_remove"},
                                                        {"task_msgs", "task_msgs_to_remove"},
                                                        {"task_files", "task_files_to_remove"},
                                                        {"boards", "boards_to_remove"},
                                                        {"cards", "cards_to_remove"},
                                                        {"card_files", "card_files_to_remove"},
                                                        {"card_msgs", "card_msgs_to_remove"},
                                                        {"users_groups", "users_groups_to_remove"}};

// The settings record of a new account: the defaults a fresh client would send, every version at 1
// (so reminders are on and the working day is 08:00-20:00 until someone changes them).
Json defaultSettings() {
    Json s = Json::object();
    s["add_task_to_begin"] = 0;
    s["enable_notify"] = 1;
    for (const char *k : {"cal_number_of_first_week", "cal_show_week_number", "nav_show_tags", "nav_show_overdue",
                          "nav_show_summary", "nav_show_emps", "nav_show_markers"})
        s[k] = 1;
    s["language"] = "english";
    s["stopwatch"] = 1;
    s["cal_work_time"] = "08:00-20:00";
    s["reminders_in_n_minutes"] = 1;
    s["cal_work_week"] = "";
    s["press_status"] = 0;
    s["compact_mode"] = 1;
    s["show_repeats"] = 0;
    s["filter_colors"] = "";
    s["enable_mail_notify"] = 0;
    s["enable_report"] = 0;
    for (const char *k : {"usn_add_task_to_begin", "usn_field_enable_notify", "usn_cal_number_of_first_week",
                          "usn_cal_show_week_number", "usn_nav_show_tags", "usn_nav_show_overdue",
                          "usn_nav_show_summary", "usn_nav_show_emps", "usn_nav_show_markers", "usn_language",
                          "usn_stopwatch", "usn_cal_work_time", "usn_reminders_in_n_minutes", "usn_cal_work_week",
                          "usn_compact_mode", "usn_press_status", "usn_show_repeats", "usn_filter_colors"})
        s[k] = 1;
    s["checklist_show_completed"] = 0;
    s["usn_checklist_show_completed"] = 1;
    s["usn_field_enable_mail_notify"] = 1;
    s["usn_field_enable_report"] = 1;
    s["awards"] = "";
    s["task_creation_settings"] = "";
    s["usn_task_creation_settings"] = 1;
    s["inapp_events"] = "";
    s["usn_inapp_events"] = 0;
    return s;
}

Json emptyEntitySection() {
    return Json{{"list_delete_objects", Json::array()},
                {"list_send_objects", Json::array()},
                {"list_process_deleted", Json::array()},
                {"list_add_objects", Json::array()}};
}

Json emptyPhotoSection() {
    return Json{{"list_send_objects", Json::array()},
                {"list_need_download_objects", Json::array()},
                {"list_new_objects", Json::array()}};
}

FakeReply answer(const Json &body) {
    FakeReply r;
    r.body = body.dump();
    r.gzip = true;
    return r;
}

// Stored records put into an answer by reference: each stands in the answer as a short
// placeholder text until the answer is written, so that a long account's answer is not a second
// copy of all its records (as Json, and again as text) before it is sent.
class RecordRefs {
public:
    Json ref(const Json &record) {
        if (_keeping) {
            // Each place of a record links to the one before it.
            auto [at, added] = _at.try_emplace(&record, _records.size());
            _before.push_back(added ? kNone : at->second);
            at->second = _records.size();
        } else {
            _before.push_back(kNone);
        }
        _records.push_back(&record);
        return Json(std::string(1, kMark) + std::to_string(_records.size() - 1) + std::string(1, kMark));
    }
    // For an answer that shows each record as it was when it was put in: a record about to change
    // again or to go is first copied for the places that show it (a request that names one uid twice).
    void keepOnChange() { _keeping = true; }
    void keep(const Json &record) {
        auto it = _at.find(&record);
        if (it == _at.end()) return;
        _kept.push_back(record);
        for (size_t i = it->second; i != kNone; i = _before[i]) _records[i] = &_kept.back();
        _at.erase(it);
    }
    // The answer in gzip form: its text with each placeholder replaced by its record's, compressed
    // as FakeHttpServer::gzip() compresses the whole text. The records of a long answer are written
    // on a few threads, a run of them at a time and each into a text of its own, while this thread
    // compresses the runs already written in order (the text is never held whole).
    FakeReply reply(const Json &body) const {
        FakeReply out;
        out.gzip = true;
        const std::string text = body.dump();
        // A placeholder is written as "\u0001<n>\u0001".
        static const std::string open = "\"\\u0001", close = "\\u0001\"";
        struct Place {
            size_t at, end, record;
        };
        std::vector<Place> places;
        places.reserve(_records.size());
        for (size_t from = 0; !_records.empty();) {
            const size_t at = text.find(open, from);
            if (at == std::string::npos) break;
            const size_t number = at + open.size();
            const size_t end = text.find(close, number);
            if (end == std::string::npos) break;
            places.push_back({at, end + close.size(), std::stoul(text.substr(number, end - number))});
            from = end + close.size();
        }
        FakeHttpServer::GzipWriter gzip;
        if (places.empty()) {
            gzip.add(text);
            out.gzipped = gzip.finish();
            return out;
        }
        constexpr size_t kRun = 64;
        const size_t runs = (places.size() + kRun - 1) / kRun;
        const size_t helpers = places.size() < 4096 ? 0 : std::min<size_t>(6, runs);
        std::vector<std::string> written(places.size());
        std::vector<unsigned long> sums(places.size());
        // Each run is written once, by whichever thread takes it next; `done` marks the runs written.
        std::vector<char> done(runs, 0);
        std::atomic<size_t> next{0};
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::condition_variable changed;
        // A text the library will not write (not UTF-8) fails the answer as it did when written at once.
        std::exception_ptr failed;
        const auto writeRun = [&](size_t run) {
            size_t room = 0;
            for (size_t i = run * kRun; i < std::min(places.size(), (run + 1) * kRun); ++i) {
                written[i].reserve(room);
                write(written[i], *_records[places[i].record]);
                sums[i] = FakeHttpServer::GzipWriter::crcOf(written[i]);
                room = written[i].size() + written[i].size() / 8;
            }
        };
        const auto work = [&] {
            for (size_t run; !stop && (run = next++) < runs;) {
                std::exception_ptr error;
                try {
                    writeRun(run);
                } catch (...) {
                    error = std::current_exception();
                }
                std::lock_guard guard(lock);
                if (error && !failed) failed = error;
                if (error) stop = true;
                done[run] = 1;
                changed.notify_all();
            }
        };
        std::vector<std::thread> threads;
        for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
        const auto finish = [&] {
            stop = true;
            for (auto &t : threads) t.join();
        };
        try {
            size_t from = 0;
            for (size_t run = 0; run < runs; ++run) {
                if (helpers == 0) {
                    writeRun(run);
                } else {
                    std::unique_lock guard(lock);
                    changed.wait(guard, [&] { return done[run] || failed; });
                    if (failed) break;
                }
                for (size_t i = run * kRun; i < std::min(places.size(), (run + 1) * kRun); ++i) {
                    gzip.add(std::string_view(text).substr(from, places[i].at - from));
                    gzip.add(written[i], sums[i]);
                    std::string().swap(written[i]);
                    from = places[i].end;
                }
            }
            finish();
            if (failed) std::rethrow_exception(failed);
            gzip.add(std::string_view(text).substr(from));
        } catch (...) {
            finish();
            throw;
        }
        out.gzipped = gzip.finish();
        return out;
    }

private:
    // Appends what value.dump() gives. Most fields of a stored record are short plain texts, written
    // here as they are; any other text and every other scalar is written by the library.
    static void write(std::string &out, const Json &value) {
        switch (value.type()) {
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (const auto &[key, field] : value.get_ref<const Json::object_t &>()) {
                if (!first) out += ',';
                first = false;
                writeText(out, key);
                out += ':';
                write(out, field);
            }
            out += '}';
            return;
        }
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json &item : value.get_ref<const Json::array_t &>()) {
                if (!first) out += ',';
                first = false;
                write(out, item);
            }
            out += ']';
            return;
        }
        case Json::value_t::string: writeText(out, value.get_ref<const std::string &>()); return;
        default: out += value.dump();
        }
    }
    // Whether the text is written as it is: printable ASCII without a quote or a backslash.
    static bool plain(const std::string &text) {
        const char *p = text.data();
        size_t n = text.size();
#if defined(__SSE2__)
        const __m128i space = _mm_set1_epi8(0x20), quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
        for (; n >= 16; p += 16, n -= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // (a signed comparison: a byte from 0x80 up is below the space too)
            const __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                             _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
            if (_mm_movemask_epi8(odd)) return false;
        }
#endif
        for (; n > 0; ++p, --n) {
            const auto u = static_cast<unsigned char>(*p);
            if (u < 0x20 || u >= 0x80 || u == '"' || u == '\\') return false;
        }
        return true;
    }
    static void writeText(std::string &out, const std::string &text) {
        if (!plain(text)) {
            out += Json(text).dump();
            return;
        }
        out += '"';
        out += text;
        out += '"';
    }

    static constexpr char kMark = '\x01';
    std::vector<const Json *> _records;
    bool _keeping = false;
    static constexpr size_t kNone = size_t(-1);
    std::unordered_map<const Json *, size_t> _at; // the last place of each record
    std::vector<size_t> _before;
    std::deque<Json> _kept;
};

FakeReply coded(int code, const std::string &text = "") {
    return answer(Json{{"error_code", code}, {"error_string", text}});
}

} // namespace

struct FakeSyncServer::Impl {
    mutable std::mutex mutex;
    std::map<std::string, Account> accounts;     // by lower-case login
    std::map<std::string, std::string> sessions; // session id -> login
    std::set<std::string> expired;
    std::map<std::string, std::vector<Change>> changes;                 // session id -> pending changes
    std::map<std::string, std::map<std::string, std::string>> refusals; // section -> uid -> reason
    long long usn = 1000;
    long long order = 0;
    std::vector<std::string> log;
    std::function<void(const std::string &)> changeListener;
    std::map<std::string, Invitation> invitations; // by invitation uid

    Account *byLogin(const std::string &login) {
        auto it = accounts.find(lower(login));
        return it == accounts.end() ? nullptr : &it->second;
    }
    Account *bySession(const std::string &session) {
        auto it = sessions.find(session);
        return it == sessions.end() ? nullptr : byLogin(it->second);
    }
    // The organisation an account belongs to is its director's account: members, the director's
    // name and e-mail, and the departments are the organisation's, shared by every member.
    Account &orgOf(Account &a) {
        Account *d = a.director.empty() ? nullptr : byLogin(a.director);
        return d ? *d : a;
    }
    std::vector<Account *> orgMembers(Account &a) {
        std::vector<Account *> out;
        const std::string org = lower(orgOf(a).login);
        for (auto &[login, m] : accounts)
            if (lower(orgOf(m).login) == org) out.push_back(&m);
        return out;
    }
    const Invitation *pendingInvitation(Account &a, std::string *uid) {
        for (const auto &[id, inv] : invitations)
            if (inv.email == lower(a.login) && inv.director != lower(orgOf(a).login)) {
                *uid = id;
                return &inv;
            }
        return nullptr;
    }

    // Another change for every session of the account except `except`.
    void noteChange(const Account &a, const std::string &section, const std::string &uid, bool deleted,
                    const std::string &except = {}) {
        const std::string login = lower(a.login);
        for (const auto &[sid, owner] : sessions) {
            if (owner != login || sid == except) continue;
            changes[sid].push_back({++order, section, uid, deleted});
            if (!changeListener) continue;
            if (toldAtEnd) toldAtEnd->insert(sid);
            else changeListener(sid);
        }
    }
    // While a request of many changes is handled, each session with news is told once, at its end.
    std::set<std::string> *toldAtEnd = nullptr;
    struct TellAtEnd {
        Impl &server;
        std::set<std::string> told;
        explicit TellAtEnd(Impl &s) : server(s) { server.toldAtEnd = &told; }
        ~TellAtEnd() { now(); }
        void now() {
            if (server.toldAtEnd != &told) return;
            server.toldAtEnd = nullptr;
            if (server.changeListener)
                for (const std::string &sid : told) server.changeListener(sid);
        }
    };

    // Merges a client's or another device's record into the stored one by the per-field versions;
    // returns the stored record.
    Json &merge(Account &a, const std::string &section, Json in, bool raiseVersions) {
        const std::string uid = text(in, "UID");
        toServerForm(in);
        auto &table = a.tables[section];
        auto it = table.find(uid);
        if (it == table.end()) {
            in["usn"] = std::to_string(++usn);
            a.deleted[section].erase(uid);
            return table[uid] = std::move(in);
        }
        // Merged in place: the stored record is the one kept.
        Json &stored = it->second;
        FieldIndex fields(stored);
        FieldIndex sent(in);
        // Several fields share one version key (TermBegin and TermEnd under usn_term, every
        // Series field under usn_series, ...): each is judged against the version stored before
        // this edit, and a shared version is raised once.
        std::map<std::string, long long> versionsBefore; // of the version keys written so far
        const auto before = [&](const std::string &vk) {
            auto v = versionsBefore.find(vk);
            return v != versionsBefore.end() ? v->second : number(*fields.find(vk));
        };
        for (auto f = in.begin(); f != in.end(); ++f) {
            const std::string &key = f.key();
            if (key == "UID" || isVersionKey(key)) continue;
            const auto vk = versionKey(fields, key);
            if (!vk) {
                fields[key] = std::move(f.value());
                continue;
            }
            if (raiseVersions) {
                Json &value = fields[key];
                if (value != f.value()) {
                    value = std::move(f.value());
                    if (!versionsBefore.count(*vk)) {
                        const long long was = before(*vk);
                        versionsBefore.emplace(*vk, was);
                        fields[*vk] = std::to_string(was + 1);
                    }
                }
                continue;
            }
            // A field is taken from the client only when its version is newer than the
            // server's; on equal versions the server's value (written first) stays.
            const Json *version = sent.find(*vk);
            if (version && number(*version) > before(*vk)) {
                fields[key] = std::move(f.value());
                versionsBefore.emplace(*vk, before(*vk));
                fields[*vk] = *version;
            }
        }
        fields["usn"] = std::to_string(++usn);
        a.deleted[section].erase(uid);
        return stored;
    }

    // merge() of a PutAll's record read from the request's text (an object): the same record, with
    // the fields that did not change left as they are.
    Json &mergeSent(Account &a, const std::string &section, Element sent, MergePlans &plans) {
        const std::string uid = textOf(sent, "UID");
        auto &table = a.tables[section];
        auto it = table.find(uid);
        if (it == table.end()) {
            Json in = valueOf(sent, true);
            in["usn"] = std::to_string(++usn);
            a.deleted[section].erase(uid);
            return table[uid] = std::move(in);
        }
        Json &stored = it->second;
        auto &fields = stored.get_ref<Json::object_t &>();
        _sentKeys.clear();
        _sentValues.clear();
        const simdjson::dom::object sentFields = sent.get_object().value_unsafe();
        for (simdjson::dom::key_value_pair f : sentFields) {
            _sentKeys.push_back(f.key);
            _sentValues.push_back(f.value);
        }
        const MergePlan &plan = plans.of(fields, _sentKeys);
        // Each version is judged as it was stored before this merge.
        _versionsBefore.clear();
        const auto set = [&](ptrdiff_t at, size_t sentAt) {
            if (at < 0) fields.Container::emplace_back(plan.sentKeys[sentAt], valueOf(_sentValues[sentAt], true));
            else if (Json &value = (fields.begin() + at)->second; !sameAs(value, _sentValues[sentAt]))
                value = valueOf(_sentValues[sentAt], true);
        };
        for (const MergePlan::Step &step : plan.steps) {
            if (!step.versioned) {
                set(step.stored, step.sent);
                continue;
            }
            const Element version = _sentValues[step.versionIn];
            Json &storedVersion = (fields.begin() + std::ptrdiff_t(step.versionAt))->second;
            auto was = std::find_if(_versionsBefore.begin(), _versionsBefore.end(),
                                    [&](const auto &v) { return v.first == step.versionAt; });
            if (was == _versionsBefore.end())
                was = _versionsBefore.insert(was, {step.versionAt, number(storedVersion)});
            if (numberOf(version) > was->second) {
                set(step.stored, step.sent);
                // (the field may have been added at the end, past the version)
                (fields.begin() + std::ptrdiff_t(step.versionAt))->second = valueOf(version, true);
            }
        }
        if (plan.usn < 0) fields.Container::emplace_back("usn", std::to_string(++usn));
        else (fields.begin() + plan.usn)->second = std::to_string(++usn);
        a.deleted[section].erase(uid);
        return stored;
    }
    std::vector<std::string_view> _sentKeys;
    std::vector<Element> _sentValues;
    std::vector<std::pair<size_t, long long>> _versionsBefore;

    // The account's own record ("current_user") is the person the organisation knows: a new name
    // or phone reaches the members list that VerifyUser gives to every member.
    void followOwnRecord(Account &a, const std::string &section, const std::string &uid, const Json &stored) {
        if (section != "emps" || uid != "current_user") return;
        const std::string title = text(stored, "Title");
        if (!title.empty()) a.name = title;
        for (auto &e : orgOf(a).employees) {
            if (lower(text(e, "email")) != lower(a.login)) continue;
            if (!title.empty()) e["name"] = title;
            if (stored.contains("Phone")) e["phone"] = text(stored, "Phone");
        }
    }

    // Logins joined by "..", lower-case.
    static void addLogins(std::set<std::string> &out, const std::string &all) {
        size_t start = 0;
        while (start <= all.size()) {
            const size_t end = all.find("..", start);
            const std::string part = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!part.empty()) out.insert(lower(part));
            if (end == std::string::npos) break;
            start = end + 2;
        }
    }
    // A board is shared with its members: the board and its cards, with the cards' messages and
    // files, are kept for every account of its creator, admins, writers and readers the server
    // knows, each member keeping its own favourite mark, and every change reaches the members'
    // sessions too.
    std::set<std::string> boardMembers(const Json &board) const {
        std::set<std::string> out;
        if (!board.is_object()) return out;
        out.insert(lower(text(board, "EmailCreator")));
        for (const char *list : {"Admins", "Writes", "Reads"}) addLogins(out, text(board, list));
        out.erase("");
        return out;
    }
    // A project is shared with the logins of its list of members, and its creator keeps it.
    static std::set<std::string> projectMembers(const Json &project) {
        std::set<std::string> out;
        if (!project.is_object()) return out;
        addLogins(out, text(project, "Emails"));
        if (out.empty()) return out; // a project of one person stays with that person
        out.insert(lower(text(project, "EmailCreator")));
        out.erase("");
        return out;
    }
    // A task is one record for its customer, its performer, the logins it is shared with and the
    // members of its shared project; its discussion (messages and files) goes with it to each.
    std::set<std::string> taskMembers(Account &from, const Json &task) {
        std::set<std::string> out;
        if (!task.is_object()) return out;
        out.insert(lower(text(task, "EmailCustomer")));
        out.insert(lower(text(task, "EmailPerformer")));
        addLogins(out, text(task, "Emails"));
        if (const Json *project = find(from, "prjs", text(task, "UidProject")))
            for (const std::string &m : projectMembers(*project)) out.insert(m);
        out.erase("");
        return out;
    }
    static const Json *find(Account &a, const std::string &section, const std::string &uid) {
        auto it = a.tables[section].find(uid);
        return it == a.tables[section].end() ? nullptr : &it->second;
    }
    // The accounts a record of the section reaches, read from its owner (task, card, board).
    std::set<std::string> membersOf(Account &from, const std::string &section, const Json &rec) {
        if (section == "tasks") return taskMembers(from, rec);
        if (section == "prjs") return projectMembers(rec);
        if (section == "task_msgs" || section == "task_files") {
            const Json *task = find(from, "tasks", text(rec, "TaskUID"));
            return task ? taskMembers(from, *task) : std::set<std::string>{};
        }
        std::string cardUid;
        if (section == "card_msgs" || section == "card_files") cardUid = text(rec, "CardUID");
        else if (section == "cards") cardUid = text(rec, "UID");
        else if (section == "boards") return boardMembers(rec);
        else return {};
        const Json *card = section == "cards" ? &rec : find(from, "cards", cardUid);
        const Json *board = card ? find(from, "boards", text(*card, "Board")) : nullptr;
        return board ? boardMembers(*board) : std::set<std::string>{};
    }
    void copyTo(Account &m, const std::string &section, const std::string &uid, Json copy, const std::string &except) {
        auto own = m.tables[section].find(uid);
        const bool known = own != m.tables[section].end();
        // What stays each member's own.
        std::vector<const char *> personal;
        if (section == "boards" || section == "prjs")
            personal = {"Favorite", "FavoriteOrder", "usn_favorite", "usn_favorite_order"};
        if (section == "tasks") personal = {"UidUserMarker", "usn_uid_user_marker"};
        for (const char *k : personal)
            if (copy.contains(k))
                copy[k] = known && own->second.contains(k)
                        ? own->second[k]
                        : Json(std::string(k).rfind("usn", 0) == 0 || std::string(k).rfind("Favorite", 0) == 0 ? "0"
                                                                                                               : "");
        m.tables[section][uid] = copy;
        m.deleted[section].erase(uid);
        noteChange(m, section, uid, false, except);
    }
    void shareRecord(Account &from, const std::string &section, const std::string &uid, const std::string &except) {
        // With no other account there is no one to share with (and a put-all of thousands of
        // tasks would work out each one's members for nothing).
        if (accounts.size() < 2) return;
        if (section == "users_groups") {
            shareDepartment(from, uid, except);
            return;
        }
        const Json *rec = find(from, section, uid);
        if (!rec) return;
        const std::set<std::string> members = membersOf(from, section, *rec);
        for (const std::string &member : members) {
            Account *m = byLogin(member);
            if (!m || m == &from) continue;
            copyTo(*m, section, uid, *rec, except);
        }
        // With no other account among the members nothing more is copied: the walk over the
        // discussions and cards is skipped (a put-all of thousands of tasks beside a long
        // discussion would otherwise keep the server busy for many seconds).
        if (std::none_of(members.begin(), members.end(), [&](const std::string &member) {
                const Account *m = byLogin(member);
                return m && m != &from;
            }))
            return;
        // A new member also gets what the board or task already holds.
        std::vector<std::pair<std::string, std::string>> held; // section, uid
        if (section == "boards")
            for (const auto &[cardUid, card] : from.tables["cards"])
                if (text(card, "Board") == uid) {
                    held.emplace_back("cards", cardUid);
                    for (const char *s : {"card_msgs", "card_files"})
                        for (const auto &[childUid, child] : from.tables[s])
                            if (text(child, "CardUID") == cardUid) held.emplace_back(s, childUid);
                }
        const auto discussion = [&](const std::string &taskUid) {
            for (const char *s : {"task_msgs", "task_files"})
                for (const auto &[childUid, child] : from.tables[s])
                    if (text(child, "TaskUID") == taskUid) held.emplace_back(s, childUid);
        };
        if (section == "tasks") discussion(uid);
        if (section == "prjs")
            for (const auto &[taskUid, task] : from.tables["tasks"])
                if (text(task, "UidProject") == uid) {
                    held.emplace_back("tasks", taskUid);
                    discussion(taskUid);
                }
        for (const auto &[s, childUid] : held)
            for (const std::string &member : members)
                if (Account *m = byLogin(member); m && m != &from && !m->tables[s].count(childUid))
                    copyTo(*m, s, childUid, from.tables[s][childUid], except);
    }
    // A login that signs up after it was given a task, or named in a project or a board, finds
    // them waiting: every record another account holds that names it, with its discussion or cards.
    void catchUpLocked(Account &joined) {
        const std::string login = lower(joined.login);
        for (const char *section : {"prjs", "boards", "tasks"})
            for (auto &[otherLogin, other] : accounts) {
                if (&other == &joined) continue;
                std::vector<std::string> named;
                for (const auto &[uid, rec] : other.tables[section])
                    if (!joined.tables[section].count(uid) && !joined.deleted[section].count(uid) &&
                        membersOf(other, section, rec).count(login))
                        named.push_back(uid);
                for (const std::string &uid : named) shareRecord(other, section, uid, {});
            }
    }
    // A removed message or file of a discussion is gone for every account that had it.
    void shareRemoval(Account &from, const std::string &section, const std::set<std::string> &members,
                      const std::string &uid, const std::string &except) {
        if (section != "task_msgs" && section != "task_files" && section != "card_msgs" && section != "card_files")
            return;
        for (const std::string &member : members) {
            Account *m = byLogin(member);
            if (!m || m == &from || !m->tables[section].erase(uid)) continue;
            m->deleted[section].insert(uid);
            noteChange(*m, section, uid, true, except);
        }
    }
    std::set<std::string> membersBeforeRemoval(Account &from, const std::string &section, const std::string &uid) {
        const Json *rec = find(from, section, uid);
        return rec ? membersOf(from, section, *rec) : std::set<std::string>{};
    }

    // A department (or its removal) reaches every member of the organisation.
    void shareDepartment(Account &from, const std::string &uid, const std::string &except) {
        auto rec = from.tables["users_groups"].find(uid);
        const bool gone = rec == from.tables["users_groups"].end();
        for (Account *m : orgMembers(from)) {
            if (m == &from) continue;
            if (gone) {
                if (!m->tables["users_groups"].erase(uid)) continue;
                m->deleted["users_groups"].insert(uid);
            } else {
                m->tables["users_groups"][uid] = rec->second;
                m->deleted["users_groups"].erase(uid);
            }
            noteChange(*m, "users_groups", uid, gone, except);
        }
    }

    // The usn of a stored record, looked for first where it stood in the record before: the
    // records of a section share their order of fields, and a lookup by name walks them all.
    struct StoredUsn {
        size_t at = 0;
        long long operator()(const Json &rec) {
            if (rec.is_object()) {
                const auto &fields = rec.get_ref<const Json::object_t &>();
                if (at < fields.size() && fields.begin()[at].first == "usn") return number(fields.begin()[at].second);
                for (auto f = fields.begin(); f != fields.end(); ++f)
                    if (f->first == "usn") {
                        at = size_t(f - fields.begin());
                        return number(f->second);
                    }
            }
            return number(rec["usn"]);
        }
    };

    // A ProcessAll's versions, (uid, usn) in the order of their uids, each uid once with the usn
    // it was last given: what the library's reading into a map gives.
    using Versions = std::vector<std::pair<std::string_view, long long>>;
    static Versions inUidOrder(Versions list) {
        std::stable_sort(list.begin(), list.end(), [](const auto &l, const auto &r) { return l.first < r.first; });
        Versions out;
        out.reserve(list.size());
        for (auto &v : list) {
            if (!out.empty() && out.back().first == v.first) out.back().second = v.second;
            else out.push_back(v);
        }
        return out;
    }

    // A ProcessAll's request, read into a tree by the library.
    struct ParsedProcessAll {
        Json body;
        std::string session() const { return text(body, "str_uid_session"); }
        // The versions under `key` (uid and usn under idKey and "usn"), or none when there is no list.
        std::optional<Versions> versions(const std::string &key, const char *idKey) {
            if (!body.contains(key) || !body[key].is_array()) return std::nullopt;
            Versions out;
            for (const auto &v : std::as_const(body[key])) {
                _ids.push_back(text(v, idKey));
                out.emplace_back(_ids.back(), number(v["usn"]));
            }
            return out;
        }
        std::deque<std::string> _ids;
    };
    // A ProcessAll's request read from its text: an account's versions of 100 000 tasks took the
    // library most of the answer's time to read into a tree.
    struct SentProcessAll {
        simdjson::dom::object body;
        std::string session() const { return textOf(body, "str_uid_session"); }
        std::optional<Versions> versions(const std::string &key, const char *idKey) const {
            simdjson::dom::array list;
            if (body.at_key(key).get(list)) return std::nullopt;
            Versions out;
            out.reserve(list.size());
            for (Element v : list) {
                Element id, usn;
                std::string_view s;
                const simdjson::dom::object fields = v.get_object().value_unsafe();
                if (fields.at_key(idKey).get(id) || id.get(s)) s = {};
                if (fields.at_key("usn").get(usn)) usn = {};
                out.emplace_back(s, numberOf(usn));
            }
            return out;
        }
        // What number() gives for the value.
        static long long numberOf(Element v) {
            switch (v.type()) {
            case ElementType::INT64: return v.get_int64().value_unsafe();
            case ElementType::UINT64: return (long long)v.get_uint64().value_unsafe();
            case ElementType::DOUBLE: return (long long)v.get_double().value_unsafe();
            case ElementType::STRING: try { return std::stoll(std::string(v.get_string().value_unsafe()));
                } catch (...) {
                    return 0;
                }
            default: return 0;
            }
        }
        // Whether the library would read the text into the same values: every object with distinct
        // keys, and each version an object with a usn (the library's reading of any other is its
        // own matter).
        static bool readsAlike(Element root) {
            if (root.type() != ElementType::OBJECT || !DistinctKeys().check(root)) return false;
            const simdjson::dom::object body = root.get_object().value_unsafe();
            for (simdjson::dom::key_value_pair field : body) {
                if (!field.key.starts_with("ver_") || field.value.type() != ElementType::ARRAY) continue;
                const simdjson::dom::array list = field.value.get_array().value_unsafe();
                for (Element v : list) {
                    Element usn;
                    if (v.type() != ElementType::OBJECT || v.get_object().value_unsafe().at_key("usn").get(usn))
                        return false;
                }
            }
            return true;
        }
    };

    FakeReply processAll(const FakeRequest &req) {
        {
            std::lock_guard readerLock(readerMutex);
            Element root;
            if (!reader.parse(req.body).get(root) && SentProcessAll::readsAlike(root)) {
                SentProcessAll sent{root.get_object().value_unsafe()};
                return processAllOf(sent);
            }
        }
        ParsedProcessAll parsed{Json::parse(req.body, nullptr, false)};
        return processAllOf(parsed);
    }

    template <class Body>
    FakeReply processAllOf(Body &body) {
        std::lock_guard lock(mutex);
        const std::string sid = body.session();
        if (expired.count(sid)) return coded(3, "session expired");
        Account *a = bySession(sid);
        if (!a) return coded(25, "no session");
        RecordRefs refs;
        Json out = objectWithRoom(kSections.size() + 4);
        for (const auto &section : kSections) {
            Json part = emptyEntitySection();
            if (std::optional<Versions> sent = body.versions(kVersionKeys.at(section), "uid")) {
                if (section == "emps")
                    for (auto &[uid, usn] : *sent)
                        if (uid == "currentUser") uid = "current_user";
                const Versions client = inUidOrder(std::move(*sent));
                const std::map<std::string, Json> &held = a->tables[section];
                // Both go by uid: one walk pairs each held record with its version.
                auto c = client.begin();
                StoredUsn usnOf;
                for (const auto &[uid, rec] : held) {
                    while (c != client.end() && c->first < uid) ++c;
                    if (c == client.end() || c->first != uid || usnOf(rec) > c->second)
                        part["list_add_objects"].push_back(refs.ref(rec));
                }
                static const std::set<std::string> none;
                const auto removed = a->deleted.find(section);
                const std::set<std::string> &gone = removed == a->deleted.end() ? none : removed->second;
                auto h = held.begin();
                auto g = gone.begin();
                for (const auto &[uid, usn] : client) {
                    while (h != held.end() && std::string_view(h->first) < uid) ++h;
                    while (g != gone.end() && std::string_view(*g) < uid) ++g;
                    const bool isHeld = h != held.end() && h->first == uid;
                    if (g != gone.end() && *g == uid) part["list_delete_objects"].push_back(std::string(uid));
                    else if (usn == 0 || !isHeld) part["list_send_objects"].push_back(std::string(uid));
                }
            }
            out[section] = std::move(part);
        }
        // Covers and photos.
        auto versionsOf = [&](const char *key, const char *idKey) {
            std::optional<Versions> sent = body.versions(key, idKey);
            return sent ? inUidOrder(std::move(*sent)) : Versions{};
        };
        auto photoSection = [](const Versions &client, const std::map<std::string, StoredFile> &server,
                               bool byLoginKey) {
            Json part = emptyPhotoSection();
            for (const auto &[id, usn] : client) {
                std::optional<long long> serverUsn;
                for (const auto &[key, file] : server)
                    if ((byLoginKey ? lower(file.login) == lower(std::string(id)) : key == id)) serverUsn = file.usn;
                if (serverUsn && usn != 0 && *serverUsn > usn)
                    part["list_need_download_objects"].push_back(std::string(id));
                else if ((serverUsn && usn > *serverUsn) || (!serverUsn && usn > 0))
                    part["list_send_objects"].push_back(std::string(id));
            }
            for (const auto &[key, file] : server) {
                const std::string id = byLoginKey ? file.login : key;
                bool known = false;
                for (const auto &[cid, usn] : client)
                    known = known || (byLoginKey ? lower(std::string(cid)) == lower(id) : cid == id);
                if (!known) part["list_new_objects"].push_back(id);
            }
            return part;
        };
        out["boards_fotos"] = photoSection(versionsOf("ver_boards_fotos", "uid"), a->covers, false);
        out["emps_fotos"] = photoSection(versionsOf("ver_emps_fotos", "uid"), a->photos, false);
        Json users = photoSection(versionsOf("ver_user_foto", "login"), a->photos, true);
        users["list_new_objects"] = Json::array(); // user photos come only on request by login
        out["users_fotos"] = users;
        Json files{{"list_send_objects", Json::array()},
                   {"list_delete_objects", Json::array()},
                   {"list_process_deleted", Json::array()}};
        if (std::optional<Versions> sent = body.versions("ver_files", "uid"))
            for (const auto &[uid, usn] : *sent)
                if (usn == 0) files["list_send_objects"].push_back(std::string(uid));
        out["files"] = files;
        // "files" sits before "users_groups" in the answer.
        Json ordered = objectWithRoom(out.size());
        for (const char *k :
             {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards", "card_files",
              "card_msgs", "boards_fotos", "emps_fotos", "users_fotos", "files", "users_groups"})
            ordered[k] = std::move(out[k]);
        return refs.reply(ordered);
    }

    // A PutAll's request, read into a tree by the library.
    struct ParsedPutAll {
        Json body;
        std::string session() const { return text(body, "str_uid_session"); }
        std::optional<Json> settings() const {
            if (body.contains("settings") && body["settings"].is_object()) return body["settings"];
            return std::nullopt;
        }
        // f(uid, merge) for each record of the section; merge() merges it and gives the stored one.
        template <class F>
        void records(Impl &s, Account &a, const std::string &section, F f) {
            if (!body.contains(section) || !body[section].is_array()) return;
            for (auto &entity : body[section])
                f(text(entity, "UID"), [&]() -> Json & { return s.merge(a, section, std::move(entity), false); });
        }
        template <class F>
        void uids(const std::string &key, F f) const {
            if (!body.contains(key) || !body[key].is_array()) return;
            for (const auto &r : body[key]) f(text(r, "uid"));
        }
    };
    // A PutAll's request read from its text (see mergeSent).
    struct SentPutAll {
        simdjson::dom::object body;
        MergePlans plans;
        std::string session() const { return textOf(body, "str_uid_session"); }
        std::optional<Json> settings() const {
            Element v;
            if (body.at_key("settings").get(v) || v.type() != ElementType::OBJECT) return std::nullopt;
            return valueOf(v, false);
        }
        template <class F>
        void records(Impl &s, Account &a, const std::string &section, F f) {
            simdjson::dom::array list;
            if (body.at_key(section).get(list)) return;
            for (Element entity : list)
                f(textOf(entity, "UID"), [&]() -> Json & { return s.mergeSent(a, section, entity, plans); });
        }
        template <class F>
        void uids(const std::string &key, F f) const {
            simdjson::dom::array list;
            if (body.at_key(key).get(list)) return;
            for (Element r : list) f(textOf(r, "uid"));
        }
        // Whether the library would read the text into the same values.
        static bool readsAlike(Element root) {
            if (root.type() != ElementType::OBJECT || !DistinctKeys().check(root)) return false;
            for (const auto &section : kSections) {
                simdjson::dom::array list;
                if (root.get_object().value_unsafe().at_key(section).get(list)) continue;
                for (Element entity : list)
                    if (entity.type() != ElementType::OBJECT) return false;
            }
            return true;
        }
    };

    // One reader for every PutAll, its buffers kept from one request to the next: a long request's
    // first reading spent most of its time in the pages of buffers new to the process.
    std::mutex readerMutex;
    simdjson::dom::parser reader;

    FakeReply putAll(const FakeRequest &req) {
        std::lock_guard readerLock(readerMutex);
        Element root;
        if (!reader.parse(req.body).get(root) && SentPutAll::readsAlike(root)) {
            SentPutAll sent{root.get_object().value_unsafe(), {}};
            return putAllOf(sent);
        }
        ParsedPutAll parsed{Json::parse(req.body, nullptr, false)};
        return putAllOf(parsed);
    }

    template <class Body>
    FakeReply putAllOf(Body &body) {
        std::lock_guard lock(mutex);
        const std::string sid = body.session();
        if (expired.count(sid)) return coded(3, "session expired");
        Account *a = bySession(sid);
        if (!a) return coded(25, "no session");
        if (auto settings = body.settings()) a->settings = std::move(*settings);
        // The stored records stand in the answer by reference, each as it was once merged.
        RecordRefs refs;
        refs.keepOnChange();
        Json out = objectWithRoom(kSections.size());
        TellAtEnd tell(*this);
        for (const auto &section : kSections) {
            Json part{{"list_delete_objects", Json::array()},
                      {"list_process_deleted", Json::array()},
                      {"list_failed_objects", Json::array()},
                      {"list_change_objects", Json::array()}};
            body.records(*this, *a, section, [&](const std::string &uid, auto merge) {
                auto refused = refusals[section].find(uid);
                if (refused != refusals[section].end()) {
                    part["list_failed_objects"].push_back(Json{{"uid", uid}, {"error_string", refused->second}});
                    refusals[section].erase(refused);
                    return;
                }
                if (a->deleted[section].count(uid)) {
                    part["list_delete_objects"].push_back(uid);
                    return;
                }
                if (auto held = a->tables[section].find(uid); held != a->tables[section].end()) refs.keep(held->second);
                const Json &merged = merge();
                followOwnRecord(*a, section, uid, merged);
                noteChange(*a, section, uid, false, sid);
                shareRecord(*a, section, uid, sid);
                part["list_change_objects"].push_back(refs.ref(merged));
            });
            if (auto rk = kRemoveKeys.find(section); rk != kRemoveKeys.end())
                body.uids(rk->second, [&](const std::string &uid) {
                    const std::set<std::string> members = membersBeforeRemoval(*a, section, uid);
                    if (auto held = a->tables[section].find(uid); held != a->tables[section].end())
                        refs.keep(held->second);
                    a->tables[section].erase(uid);
                    a->deleted[section].insert(uid);
                    noteChange(*a, section, uid, true, sid);
                    if (section == "users_groups") shareDepartment(*a, uid, sid);
                    shareRemoval(*a, section, members, uid, sid);
                    part["list_process_deleted"].push_back(Json{{"uid", uid}, {"error_string", ""}});
                });
            out[section] = std::move(part);
        }
        tell.now();
        return refs.reply(out);
    }

    FakeReply sessionChanges(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        const std::string sid = text(body, "str_uid_session");
        if (expired.count(sid)) return coded(3, "session expired");
        Account *a = bySession(sid);
        if (!a) return coded(25, "no session");
        RecordRefs refs;
        Json out = objectWithRoom(kSections.size() + 2);
        long long last = 0;
        std::map<std::string, Json> parts;
        for (const auto &s : kSections) parts[s] = emptyEntitySection();
        std::map<std::string, std::set<std::string>> seen;
        for (const auto &c : changes[sid]) {
            last = std::max(last, c.order);
            if (!seen[c.section].insert(c.uid).second) continue;
            Json &part = parts[c.section];
            auto rec = a->tables[c.section].find(c.uid);
            if (c.deleted || rec == a->tables[c.section].end()) part["list_delete_objects"].push_back(c.uid);
            else part["list_add_objects"].push_back(refs.ref(rec->second));
        }
        // The latest state of a uid counts: a record changed again after the change is sent as it is now.
        out["str_order"] = last;
        for (const char *k : {"prjs", "tasks", "tags", "markers", "task_msgs", "task_files", "emps", "boards", "cards",
                              "card_files", "card_msgs"})
            out[k] = std::move(parts[k]);
        out["boards_fotos"] = emptyPhotoSection();
        out["users_groups"] = std::move(parts["users_groups"]);
        return refs.reply(out);
    }

    FakeReply clearSessionChanges(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        const std::string sid = text(body, "str_uid_session");
        const long long upTo = number(body.value("str_order", Json(0)));
        auto &list = changes[sid];
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Change &c) { return c.order <= upTo; }),
                   list.end());
        return coded(0);
    }

    FakeReply verifyUser(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        const std::string sid = text(body, "str_uid_session");
        if (!sid.empty() && expired.count(sid)) return coded(3, "session expired");
        Account *a = byLogin(text(body, "name"));
        if (!a) return coded(12, "ERROR_INVALID_NAME_OR_PASSWORD");
        if (body.contains("password")) {
            if (text(body, "password") != a->password) return coded(12, "ERROR_INVALID_NAME_OR_PASSWORD");
        } else if (!sessions.count(sid)) {
            return coded(25, "no session");
        }
        Account &org = orgOf(*a);
        Json invite{{"email_director", ""}, {"name_director", ""}, {"uid_invite", ""}};
        std::string inviteUid;
        if (const Invitation *inv = pendingInvitation(*a, &inviteUid))
            if (Account *from = byLogin(inv->director))
                invite =
                        Json{{"email_director", from->login}, {"name_director", from->name}, {"uid_invite", inviteUid}};
        Json out{{"error_code", 0},
                 {"userid", a->userUid},
                 {"error_string", ""},
                 {"employees", org.employees},
                 {"org_info",
                  Json{{"name_org", ""},
                       {"email_director", org.login},
                       {"name_director", org.name},
                       {"str_usn_foto", "0"},
                       {"org_uid", ""}}},
                 {"invite_info", invite},
                 {"settings", a->settings}};
        if (a->registrationDate) out["org_info"]["registration_date"] = *a->registrationDate;
        return answer(out);
    }

    std::string open(Account &a) {
        const std::string sid = lower(newUid());
        sessions[sid] = lower(a.login);
        return sid;
    }

    FakeReply createSession(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        Account *a = byLogin(text(body, "name"));
        if (!a || (body.contains("password") && text(body, "password") != a->password))
            return answer(
                    Json{{"uid_session", ""}, {"error_code", 12}, {"error_string", "ERROR_INVALID_NAME_OR_PASSWORD"}});
        return answer(Json{{"uid_session", open(*a)}, {"error_code", 0}, {"error_string", ""}});
    }

    FakeReply sessionExists(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        const std::string sid = text(body, "id_session");
        if (expired.count(sid))
            return answer(Json{{"result", nullptr}, {"error_code", 3}, {"error_string", "session expired"}});
        if (!sessions.count(sid))
            return answer(Json{{"result", nullptr}, {"error_code", 25}, {"error_string", "no session"}});
        return answer(Json{{"result", "ok"}, {"error_code", 0}, {"error_string", nullptr}});
    }

    FakeReply createUser(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        const std::string login = text(body, "email");
        if (byLogin(login))
            return answer(Json{{"error_code", 5},
                               {"error_string", "user exists"},
                               {"login", nullptr},
                               {"password", nullptr},
                               {"uid_session", nullptr},
                               {"name", nullptr},
                               {"is_new_user", false}});
        Account &a = addAccountLocked(login, text(body, "password"), text(body, "username"));
        return answer(Json{{"error_code", 0},
                           {"error_string", ""},
                           {"login", a.login},
                           {"password", a.password},
                           {"uid_session", open(a)},
                           {"name", a.name},
                           {"is_new_user", true}});
    }

    Account &addAccountLocked(const std::string &login, const std::string &password, const std::string &name) {
        Account &a = accounts[lower(login)];
        a.login = login;
        a.password = password;
        a.name = name;
        a.userUid = newUid();
        a.settings = defaultSettings();
        a.employees = Json::array();
        a.employees.push_back(Json{{"name", name},
                                   {"email", login},
                                   {"invite", "0"},
                                   {"admin", "1"},
                                   {"phone", ""},
                                   {"uid_global", a.userUid}});
        Json self{{"UID", "current_user"}, {"Login", login},   {"Title", name},
                  {"Order", "0"},          {"Phone", ""},      {"usn", std::to_string(++usn)},
                  {"usn_order", "0"},      {"usn_title", "0"}, {"usn_phone", "0"}};
        a.tables["emps"]["current_user"] = self;
        catchUpLocked(a);
        return a;
    }

    Account *caller(const Json &body) {
        for (const char *k : {"str_uid_session", "id_session", "uid_session"})
            if (Account *a = bySession(text(body, k))) return a;
        return byLogin(text(body, "login"));
    }

    FakeReply organisation(const std::string &action, const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        Account *caller0 = caller(body);
        if (!caller0) return coded(25, "no session");
        if (action == "award") {
            awardLocked(*caller0, text(body, "uid_award"));
            return coded(0);
        }
        Account *a = &orgOf(*caller0);
        if (action == "setadmin") {
            for (auto &e : a->employees)
                if (lower(text(e, "email")) == lower(text(body, "email_emp"))) {
                    e["admin"] = text(body, "flag_admin");
                    return coded(0);
                }
            return coded(7, "no such member");
        }
        if (action == "addemp2") {
            for (const auto &e : a->employees)
                if (lower(text(e, "email")) == lower(text(body, "email"))) return coded(5, "member exists");
            a->employees.push_back(Json{{"name", text(body, "name")},
                                        {"email", text(body, "email")},
                                        {"invite", "1"},
                                        {"admin", "0"},
                                        {"phone", ""},
                                        {"uid_global", newUid()}});
            // The invited person answers the invitation when they next sign in.
            invitations[newUid()] = Invitation{lower(a->login), lower(text(body, "email"))};
            return coded(0);
        }
        if (action == "delemp") {
            auto &list = a->employees;
            for (auto it = list.begin(); it != list.end(); ++it)
                if (lower(text(*it, "email")) == lower(text(body, "email"))) {
                    list.erase(it);
                    leave(lower(a->login), lower(text(body, "email")));
                    return coded(0);
                }
            return coded(4, "no such member");
        }
        return coded(0);
    }

    // A removed member leaves the organisation (and its invitation goes with it): they are the
    // director of their own again and keep none of its departments.
    void leave(const std::string &director, const std::string &email) {
        for (auto it = invitations.begin(); it != invitations.end();)
            it = it->second.director == director && it->second.email == email ? invitations.erase(it) : std::next(it);
        Account *m = byLogin(email);
        if (!m || m->director != director) return;
        m->director.clear();
        for (auto &[uid, rec] : std::map<std::string, Json>(m->tables["users_groups"])) {
            m->tables["users_groups"].erase(uid);
            m->deleted["users_groups"].insert(uid);
            noteChange(*m, "users_groups", uid, true);
        }
    }

    // "acceptInvite": accepted, the caller joins the inviting organisation as a member (its row
    // no longer marked invited) and gets its departments; declined, the invitation and the
    // invited row go. An unknown invitation, or one for another login, changes nothing.
    FakeReply acceptInvite(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        Account *a = caller(body);
        if (!a) return coded(25, "no session");
        auto inv = invitations.find(text(body, "invite"));
        if (inv == invitations.end() || inv->second.email != lower(a->login)) return coded(4, "no such invitation");
        const Invitation invitation = inv->second;
        invitations.erase(inv);
        Account *director = byLogin(invitation.director);
        if (!director) return coded(4, "no such organisation");
        auto &list = director->employees;
        auto row = std::find_if(list.begin(), list.end(),
                                [&](const Json &e) { return lower(text(e, "email")) == invitation.email; });
        if (text(body, "accept") != "true") {
            if (row != list.end()) list.erase(row);
            return coded(0);
        }
        if (row != list.end()) {
            (*row)["invite"] = "0";
            (*row)["uid_global"] = a->userUid;
        }
        a->director = invitation.director;
        for (const auto &[uid, rec] : director->tables["users_groups"]) {
            a->tables["users_groups"][uid] = rec;
            a->deleted["users_groups"].erase(uid);
            noteChange(*a, "users_groups", uid, false);
        }
        return coded(0);
    }

    // The award joins the account's settings, earned: every later VerifyUser carries it.
    void awardLocked(Account &a, const std::string &uid) {
        a.awards.push_back(uid);
        Json list = Json::parse(text(a.settings, "awards"), nullptr, false);
        if (!list.is_array()) list = Json::array();
        bool known = false;
        for (const auto &entry : list)
            known = known || (entry.is_object() && lower(text(entry, "uid_award")) == lower(uid));
        if (!known) list.push_back(Json{{"uid_award", uid}, {"enable", 1}});
        a.settings["awards"] = list.dump();
    }

    FakeReply changePassword(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        Account *a = byLogin(text(body, "name"));
        if (!a || text(body, "old_password") != a->password) return coded(12, "ERROR_INVALID_NAME_OR_PASSWORD");
        a->password = text(body, "new_password");
        return coded(0);
    }

    FakeReply uploadFile(const FakeRequest &req) {
        std::lock_guard lock(mutex);
        Account *a = bySession(req.formField("str_uid_session"));
        Json out{{"error_code", 0},
                 {"error_string", ""},
                 {"list_change_objects", Json::array()},
                 {"list_failed_objects", Json::array()},
                 {"list_delete_objects", Json::array()}};
        if (!a) {
            out["error_code"] = 25;
            return answer(out);
        }
        const std::string content = req.formField("file");
        const std::string fileUid = req.formField("file_uid");
        const std::string coverUid = req.formField("foto_uid");
        if (!fileUid.empty()) {
            StoredFile &f = a->attachments[fileUid];
            f.bytes = content;
            f.usn = ++usn;
            out["list_change_objects"].push_back(Json{{"uid", fileUid}, {"usn", std::to_string(f.usn)}});
        } else if (!coverUid.empty()) {
            if (content.empty()) {
                a->covers.erase(coverUid);
                out["list_delete_objects"].push_back(Json{{"uid", coverUid}});
            } else {
                StoredFile &f = a->covers[coverUid];
                f.bytes = content;
                f.usn = ++usn;
                out["list_change_objects"].push_back(Json{{"usn", std::to_string(f.usn)}});
            }
        } else if (!req.formField("foto_login").empty()) {
            StoredFile &f = a->photos[a->userUid];
            f.bytes = content;
            f.usn = ++usn;
            f.login = a->login;
        }
        return answer(out);
    }

    // An attachment is the account's own upload, or one of a discussion file row the account holds
    // (a colleague's file in a shared task or card).
    const StoredFile *sharedAttachment(Account &a, const std::string &fileUid) {
        if (auto it = a.attachments.find(fileUid); it != a.attachments.end()) return &it->second;
        bool named = false;
        for (const char *s : {"task_files", "card_files"})
            for (const auto &[uid, row] : a.tables[s]) named = named || text(row, "FileUID") == fileUid;
        if (!named) return nullptr;
        for (auto &[login, other] : accounts)
            if (auto it = other.attachments.find(fileUid); it != other.attachments.end()) return &it->second;
        return nullptr;
    }

    FakeReply downloadFile(const FakeRequest &req) {
        const Json body = Json::parse(req.body, nullptr, false);
        std::lock_guard lock(mutex);
        Account *a = bySession(text(body, "str_uid_session"));
        FakeReply missing{519, "", "text/plain"};
        if (!a) return missing;
        const StoredFile *file = nullptr;
        if (!text(body, "file_uid").empty()) {
            file = sharedAttachment(*a, text(body, "file_uid"));
        } else if (!text(body, "foto_uid").empty()) {
            const std::string id = text(body, "foto_uid");
            if (auto it = a->covers.find(id); it != a->covers.end()) file = &it->second;
            else if (auto p = a->photos.find(id); p != a->photos.end()) file = &p->second;
        } else if (!text(body, "foto_login").empty()) {
            for (const auto &[uid, photo] : a->photos)
                if (lower(photo.login) == lower(text(body, "foto_login"))) file = &photo;
        }
        if (!file) return missing;
        FakeReply r;
        r.body = file->bytes;
        r.contentType = "application/octet-stream";
        r.headers["foto_usn_entity"] = std::to_string(file->usn);
        return r;
    }

    FakeReply deleteAccount(const FakeRequest &req) {
        std::lock_guard lock(mutex);
        // A plain form: uid_session=<id>.
        std::string sid;
        const auto pos = req.body.find("uid_session=");
        if (pos != std::string::npos) sid = req.body.substr(pos + 12);
        if (auto it = sessions.find(sid); it != sessions.end()) {
            accounts.erase(it->second);
            sessions.erase(it);
        }
        return FakeReply{200, "", "text/plain"};
    }
};

const std::vector<std::string> &FakeSyncServer::sections() { return kSections; }

FakeSyncServer::FakeSyncServer(int port)
    : _impl(std::make_unique<Impl>()), _http(std::make_unique<FakeHttpServer>(port, port > 0 ? 5 : 1)) {
    auto on = [this](const char *action, FakeHttpServer::Handler h) {
        _http->routeAction(action, [this, action, h](const FakeRequest &r) {
            {
                std::lock_guard lock(_impl->mutex);
                _impl->log.push_back(action);
            }
            return h(r);
        });
    };
    Impl *s = _impl.get();
    on("ProcessAll", [s](const FakeRequest &r) { return s->processAll(r); });
    on("PutAll", [s](const FakeRequest &r) { return s->putAll(r); });
    on("getsessionchanges", [s](const FakeRequest &r) { return s->sessionChanges(r); });
    on("clearsessionchanges", [s](const FakeRequest &r) { return s->clearSessionChanges(r); });
    on("VerifyUser", [s](const FakeRequest &r) { return s->verifyUser(r); });
    on("CreateSession", [s](const FakeRequest &r) { return s->createSession(r); });
    on("sessionexists", [s](const FakeRequest &r) { return s->sessionExists(r); });
    on("createuser", [s](const FakeRequest &r) { return s->createUser(r); });
    on("checkLogin", [s](const FakeRequest &r) {
        const Json body = Json::parse(r.body, nullptr, false);
        std::lock_guard lock(s->mutex);
        return answer(Json{
                {"error_code", 0}, {"error_string", ""}, {"result", s->byLogin(text(body, "login")) ? "yes" : "no"}});
    });
    on("changepassword", [s](const FakeRequest &r) { return s->changePassword(r); });
    on("acceptInvite", [s](const FakeRequest &r) { return s->acceptInvite(r); });
    for (const char *a : {"setadmin", "addemp2", "delemp", "award", "changeboardowner", "changeprojectowner"})
        on(a, [s, a](const FakeRequest &r) { return s->organisation(a, r); });
    on("uploadFile", [s](const FakeRequest &r) { return s->uploadFile(r); });
    on("downloadfile", [s](const FakeRequest &r) { return s->downloadFile(r); });
    _http->route("/velora/api/deleteaccount.ashx", [s](const FakeRequest &r) { return s->deleteAccount(r); });
    // Voice transcription on the diagnostics origin: one multipart part "audio"; the text names
    // the clip's size so that a test can tell which clip was sent.
    _http->route("/transcribe/", [](const FakeRequest &r) {
        const std::string audio = r.formField("audio");
        if (r.method != "POST" || audio.empty())
            return FakeReply{200, Json{{"results", Json::array({Json{{"success", false}, {"text", ""}}})}}.dump(),
                             "application/json"};
        const std::string text = "Voice message of " + std::to_string(audio.size()) + " bytes";
        return FakeReply{200, Json{{"results", Json::array({Json{{"success", true}, {"text", text}}})}}.dump(),
                         "application/json"};
    });
    _integrations = std::make_unique<FakeIntegrations>([this](const std::string &login, const std::string &pw) {
        const std::optional<std::string> stored = password(login);
        return stored && *stored == pw;
    });
    _integrations->install(*_http);
    // The reachability probe: the host's root answers 200, like the real sync host.
    _http->route("/", [](const FakeRequest &) { return FakeReply{200, "Velora sync server", "text/plain"}; });
}

FakeSyncServer::~FakeSyncServer() {
    _http.reset();
    _integrations.reset();
}

std::string FakeSyncServer::addAccount(const std::string &login, const std::string &password, const std::string &name) {
    std::lock_guard lock(_impl->mutex);
    Account &a = _impl->addAccountLocked(login, password, name);
    return _impl->open(a);
}

void FakeSyncServer::setRegistrationDate(const std::string &login, const std::string &text) {
    std::lock_guard lock(_impl->mutex);
    if (Account *a = _impl->byLogin(login)) a->registrationDate = text;
}

std::string FakeSyncServer::userUid(const std::string &login) const {
    std::lock_guard lock(_impl->mutex);
    auto a = _impl->byLogin(login);
    return a ? a->userUid : std::string();
}

std::string FakeSyncServer::openSession(const std::string &login) {
    std::lock_guard lock(_impl->mutex);
    auto a = _impl->byLogin(login);
    return a ? _impl->open(*a) : std::string();
}

void FakeSyncServer::expireSession(const std::string &sessionId) {
    std::lock_guard lock(_impl->mutex);
    _impl->expired.insert(sessionId);
}

void FakeSyncServer::addEmployee(const std::string &login, const Json &employee) {
    std::lock_guard lock(_impl->mutex);
    if (auto a = _impl->byLogin(login)) _impl->orgOf(*a).employees.push_back(employee);
}

FakeSyncServer::Json FakeSyncServer::employees(const std::string &login) const {
    std::lock_guard lock(_impl->mutex);
    auto a = _impl->byLogin(login);
    return a ? _impl->orgOf(*a).employees : Json::array();
}

void FakeSyncServer::award(const std::string &login, const std::string &uid) {
    std::lock_guard lock(_impl->mutex);
    if (Account *a = _impl->byLogin(login)) _impl->awardLocked(*a, uid);
}

std::vector<std::string> FakeSyncServer::awards(const std::string &login) const {
    std::lock_guard lock(_impl->mutex);
    auto a = _impl->byLogin(login);
    return a ? a->awards : std::vector<std::string>{};
}

std::optional<std::string> FakeSyncServer::password(const std::string &login) const {
    std::lock_guard lock(_impl->mutex);
    auto a = _impl->byLogin(login);
    if (!a) return std::nullopt;
    return a->password;
}

long long FakeSyncServer::edit(const std::string &login, const std::string &section, Json record) {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    if (!a) return 0;
    const std::string uid = text(record, "UID");
    const Json &stored = _impl->merge(*a, section, std::move(record), true);
    const long long usn = number(stored["usn"]);
    _impl->followOwnRecord(*a, section, uid, stored);
    _impl->noteChange(*a, section, uid, false);
    _impl->shareRecord(*a, section, uid, {});
    return usn;
}

void FakeSyncServer::remove(const std::string &login, const std::string &section, const std::string &uid) {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    if (!a) return;
    const std::set<std::string> members = _impl->membersBeforeRemoval(*a, section, uid);
    a->tables[section].erase(uid);
    a->deleted[section].insert(uid);
    _impl->noteChange(*a, section, uid, true);
    if (section == "users_groups") _impl->shareDepartment(*a, uid, {});
    _impl->shareRemoval(*a, section, members, uid, {});
}

std::optional<FakeSyncServer::Json> FakeSyncServer::record(const std::string &login, const std::string &section,
                                                           const std::string &uid) const {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    if (!a) return std::nullopt;
    auto it = a->tables[section].find(uid);
    if (it == a->tables[section].end()) return std::nullopt;
    return it->second;
}

bool FakeSyncServer::isDeleted(const std::string &login, const std::string &section, const std::string &uid) const {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    return a && a->deleted[section].count(uid) > 0;
}

std::size_t FakeSyncServer::count(const std::string &login, const std::string &section) const {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    return a ? a->tables[section].size() : 0;
}

void FakeSyncServer::refuse(const std::string &section, const std::string &uid, const std::string &reason) {
    std::lock_guard lock(_impl->mutex);
    _impl->refusals[section][uid] = reason;
}

void FakeSyncServer::putCover(const std::string &login, const std::string &boardUid, const std::string &bytes,
                              long long usn) {
    std::lock_guard lock(_impl->mutex);
    if (Account *a = _impl->byLogin(login)) a->covers[boardUid] = StoredFile{bytes, usn, {}};
}

void FakeSyncServer::putPhoto(const std::string &login, const std::string &userUid, const std::string &userLogin,
                              const std::string &bytes, long long usn) {
    std::lock_guard lock(_impl->mutex);
    if (Account *a = _impl->byLogin(login)) a->photos[userUid] = StoredFile{bytes, usn, userLogin};
}

void FakeSyncServer::putAttachment(const std::string &login, const std::string &fileUid, const std::string &bytes) {
    std::lock_guard lock(_impl->mutex);
    if (Account *a = _impl->byLogin(login)) a->attachments[fileUid] = StoredFile{bytes, ++_impl->usn, {}};
}

std::optional<std::string> FakeSyncServer::attachment(const std::string &login, const std::string &fileUid) const {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    if (!a || !a->attachments.count(fileUid)) return std::nullopt;
    return a->attachments[fileUid].bytes;
}

std::optional<std::string> FakeSyncServer::cover(const std::string &login, const std::string &boardUid) const {
    std::lock_guard lock(_impl->mutex);
    Account *a = _impl->byLogin(login);
    if (!a || !a->covers.count(boardUid)) return std::nullopt;
    return a->covers[boardUid].bytes;
}

void FakeSyncServer::fail(const std::string &action, Fault fault, int times, int stallMs) {
    for (int i = 0; i < times; ++i) {
        FakeReply r;
        switch (fault) {
        case Fault::Status500: r = FakeReply{500, "{\"error\":\"internal\"}", "application/json"}; break;
        case Fault::Html503:
            r = FakeReply{503, "<html><body><h1>503 Service Unavailable</h1></body></html>", "text/html"};
            break;
        case Fault::BadGzip:
            r = FakeReply{200, "this is not gzip at all", "application/json"};
            r.headers["Content-Encoding"] = "gzip";
            break;
        case Fault::BadJson:
            r = FakeReply{200, "{\"prjs\": [1, 2", "application/json"};
            r.gzip = true;
            break;
        case Fault::Drop: r.drop = true; break;
        case Fault::Stall:
            r = FakeReply{200, "{}", "application/json"};
            r.delayMs = stallMs;
            break;
        }
        _http->enqueue(action, r);
    }
}

void FakeSyncServer::failAfterHandling(const std::string &action, Fault fault, int times, int stallMs) {
    _http->handleBeforeScripted(action, times);
    fail(action, fault, times, stallMs);
}

std::vector<std::string> FakeSyncServer::actionLog() const {
    std::lock_guard lock(_impl->mutex);
    return _impl->log;
}

void FakeSyncServer::answerNext(const std::string &action, const Json &body, int times) {
    for (int i = 0; i < times; ++i) _http->enqueue(action, answer(body));
}

std::optional<std::string> FakeSyncServer::sessionLogin(const std::string &sessionId) const {
    std::lock_guard lock(_impl->mutex);
    auto it = _impl->sessions.find(sessionId);
    if (it == _impl->sessions.end() || _impl->expired.count(sessionId)) return std::nullopt;
    return it->second;
}

void FakeSyncServer::onSessionChange(std::function<void(const std::string &)> listener) {
    std::lock_guard lock(_impl->mutex);
    _impl->changeListener = std::move(listener);
}

void FakeSyncServer::forgetSession(const std::string &sessionId) {
    std::lock_guard lock(_impl->mutex);
    _impl->sessions.erase(sessionId);
}

std::vector<std::string> FakeSyncServer::requestOrder() const {
    std::vector<std::string> out;
    for (const auto &r : _http->requests()) out.push_back(r.action.empty() ? r.path : r.action);
    return out;
}

} // namespace vel::test
