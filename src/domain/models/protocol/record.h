#pragma once

// Record declarations from one field table.
//
// A record's fields are written once, as a table macro whose rows are
//     F(fieldName, "json_key", WireType)                      for messages, or
//     F(fieldName, "json_key", WireType, columnRule)          for entity records built from rows,
// and VEL_RECORD / VEL_ENTITY_RECORD turn the table into the struct with its members (in
// declared order), `fromJson`, `toJson`, equality, `hash`, the text form `toString` and, for
// entities, `fromMap`. The column rule is a column name or one of `proto::column`'s rules.
//
// Records are plain aggregates built with designated initialisers
// (`TaskResponse{.uid = ..., ...}`) and treated as immutable values: nobody changes a record
// after building it, copies are made with the record's own `copyWith` helpers where it has them.
// QList members are implicitly shared, so a copy shares the lists that it does not replace.

#include "domain/models/protocol/wire.h"

#define VEL_PF_MEMBER(name, key, W, ...) ::vel::proto::ValueOf<W> name{};
#define VEL_PF_COUNT(name, key, W, ...) +1
#define VEL_PF_DECODE(name, key, W, ...) .name = ::vel::proto::decodeField<W>(obj_, cursor_, key),
#define VEL_PF_ENCODE(name, key, W, ...) ::vel::proto::put(out_, key, W::encode(name));
#define VEL_PF_PRINT(name, key, W, ...) ::vel::proto::appendField<W>(s_, first_, #name, name);
#define VEL_PF_HASH(name, key, W, ...) h_ = ::vel::proto::combine(h_, ::vel::proto::hashValue(name));
#define VEL_PF_EQ(name, key, W, ...) &&a.name == b.name
#define VEL_PF_INFO(name, key, W, ...) \
    {#name, key, W::kind, W::optionalOnWire, ::vel::proto::SecretWire<W>, ::vel::proto::NullLeftOutWire<W>},
#define VEL_PF_FROMMAP(name, key, W, column) .name = ::vel::proto::readColumn<W>(row_, recordName, column),

// The common body: members and the codec over them.
#define VEL_RECORD_BODY(Name, FIELDS)                                                                     \
    FIELDS(VEL_PF_MEMBER)                                                                                 \
    static constexpr const char *recordName = #Name;                                                      \
    static constexpr int fieldCount = 0 FIELDS(VEL_PF_COUNT);                                             \
    static const ::vel::proto::FieldInfo *fields() {                                                      \
        static const ::vel::proto::FieldInfo info_[] = {FIELDS(VEL_PF_INFO)};                             \
        return info_;                                                                                     \
    }                                                                                                     \
    static Name fromJson(const ::vel::Json &json) {                                                       \
        const auto &obj_ = ::vel::proto::expectObject(json, #Name);                                       \
        size_t cursor_ = 0;                                                                               \
        try {                                                                                             \
            return Name{FIELDS(VEL_PF_DECODE)};                                                           \
        } catch (const ::vel::DecodeError &e_) {                                                          \
            throw e_.within(QStringLiteral(#Name));                                                       \
        }                                                                                                 \
    }                                                                                                     \
    ::vel::Json toJson() const {                                                                          \
        ::vel::Json j_ = ::vel::Json::object();                                                           \
        auto &out_ = ::vel::proto::entries(j_);                                                           \
        out_.reserve(size_t(fieldCount));                                                                 \
        FIELDS(VEL_PF_ENCODE)                                                                             \
        return j_;                                                                                        \
    }                                                                                                     \
    QString toString() const {                                                                            \
        QString s_ = QStringLiteral(#Name "(");                                                           \
        bool first_ = true;                                                                               \
        FIELDS(VEL_PF_PRINT)                                                                              \
        s_ += QLatin1Char(')');                                                                           \
        return s_;                                                                                        \
    }                                                                                                     \
    size_t hash() const {                                                                                 \
        size_t h_ = qHash(QLatin1String(#Name));                                                          \
        FIELDS(VEL_PF_HASH)                                                                               \
        return h_;                                                                                        \
    }                                                                                                     \
    /* A record equals itself even when a real in it is not a number. */                                  \
    friend bool operator==(const Name &a, const Name &b) { return &a == &b || (true FIELDS(VEL_PF_EQ)); } \
    friend size_t qHash(const Name &r, size_t seed = 0) { return ::vel::proto::combine(seed, r.hash()); }

#define VEL_RECORD(Name, FIELDS) VEL_RECORD_BODY(Name, FIELDS)

// An entity record: also built from one table row.
#define VEL_ENTITY_RECORD(Name, FIELDS) \
    VEL_RECORD_BODY(Name, FIELDS)       \
    static Name fromMap(const ::vel::DbRow &row_) { return Name{FIELDS(VEL_PF_FROMMAP)}; }

// A plain answer that is decoded, read once and dropped: members and `fromJson` only.
#define VEL_DECODER_RECORD(Name, FIELDS)                                      \
    FIELDS(VEL_PF_MEMBER)                                                     \
    static constexpr const char *recordName = #Name;                          \
    static constexpr int fieldCount = 0 FIELDS(VEL_PF_COUNT);                 \
    static const ::vel::proto::FieldInfo *fields() {                          \
        static const ::vel::proto::FieldInfo info_[] = {FIELDS(VEL_PF_INFO)}; \
        return info_;                                                         \
    }                                                                         \
    static Name fromJson(const ::vel::Json &json) {                           \
        const auto &obj_ = ::vel::proto::expectObject(json, #Name);           \
        size_t cursor_ = 0;                                                   \
        try {                                                                 \
            return Name{FIELDS(VEL_PF_DECODE)};                               \
        } catch (const ::vel::DecodeError &e_) {                              \
            throw e_.within(QStringLiteral(#Name));                           \
        }                                                                     \
    }
