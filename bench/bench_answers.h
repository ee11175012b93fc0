/*
 * Builds one complete answer as JSON text in memory. The section frames are written by hand, and
 * each record inside them comes from a walk over the field table of its response type, with a
 * value made up from the field's wire kind. Ids and values depend on the section number and the
 * record's index alone, so the same shape gives the same bytes on each run. The order of the
 * sections and their commas is fixed in processAllAnswer.
 */
#pragma once

// ProcessAll answers for the benchmarks, as the server writes them (numbers as texts, dates as
// "dd.MM.yyyy HH:mm:ss"): new tasks, projects, tags and task messages, every field of each record
// filled. The body is written record by record, so a large answer costs its text and no more.

#include "data/repository/database/models/message_file_models.h"
#include "data/repository/database/models/organisation_models.h"
#include "data/repository/database/models/task_model.h"
#include "domain/models/process_all_response/process_all_response.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <string>

namespace vel::bench {

// Pads both numbers with zeros to a fixed width: kind 2 and index 15 give
// 00000002-0000-4000-8000-000000000015. The kind keeps records with the same index in different
// sections apart.
inline QString answerUid(int kind, int i) {
    return QStringLiteral("%1-0000-4000-8000-%2").arg(kind, 8, 10, QChar('0')).arg(i, 12, 10, QChar('0'));
}

// R must offer fields() and fieldCount. The keys come from that table, so a field added there
// appears in the answer without a change here.
template <class R>
nlohmann::ordered_json answerRecord(const QString &id, int i) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    const proto::FieldInfo *f = R::fields();
    for (int k = 0; k < R::fieldCount; ++k) {
        const std::string key = f[k].key;
        switch (f[k].kind) {
        // Stays between 0 and 49 for the indexes used here: record 8, field 3 gives 59 % 50 = "9".
        case proto::WireKind::IntText: j[key] = std::to_string((i * 7 + k) % 50); break;
        case proto::WireKind::RealText: j[key] = std::to_string(i) + ".5"; break;
        case proto::WireKind::List: j[key] = nlohmann::ordered_json::array(); break;
        default: {
            // The wire kind does not tell a date from other text, so the key's name decides. The
            // match is case-sensitive.
            const bool date = key.find("Time") != std::string::npos || key.find("Term") != std::string::npos ||
                    key.find("Date") != std::string::npos || key == "Reminder" || key == "SeriesEnd";
            j[key] = date ? "10.03.2025 09:30:00" : "text of " + key + " " + std::to_string(i);
        }
        }
    }
    // Set after the loop so that it replaces the made-up text if the table has a UID field; the
    // ordered object then keeps the key in its place.
    j["UID"] = id.toStdString();
    return j;
}

struct AnswerShape {
    int tasks = 0, projects = 0, tags = 0, messages = 0;
};

inline QByteArray processAllAnswer(const AnswerShape &shape) {
    std::string out = "{";
    // Takes a plain function pointer, which an instance of answerRecord fits. Each section ends
    // with a comma, so another must follow it.
    auto section = [&](const char *name, nlohmann::ordered_json (*recordOf)(const QString &, int), int n, int kind) {
        out += std::string("\"") + name +
                "\":{\"list_delete_objects\":[],\"list_send_objects\":[],\"list_process_deleted\":[],"
                "\"list_add_objects\":[";
        for (int i = 0; i < n; ++i) {
            if (i) out += ',';
            out += recordOf(answerUid(kind, i), i).dump();
        }
        out += "]},";
    };
    section("prjs", answerRecord<ProjectResponse>, shape.projects, 1);
    section("tasks", answerRecord<TaskResponse>, shape.tasks, 2);
    section("tags", answerRecord<TagResponse>, shape.tags, 3);
    out += "\"markers\":{\"list_delete_objects\":[],\"list_send_objects\":[],\"list_process_deleted\":[],"
           "\"list_add_objects\":[]},";
    section("task_msgs", answerRecord<TaskMessageResponse>, shape.messages, 4);
    for (const char *k : {"task_files", "emps", "boards", "cards", "card_files", "card_msgs", "users_groups"})
        out += std::string("\"") + k +
                "\":{\"list_delete_objects\":[],\"list_send_objects\":[],\"list_process_deleted\":[],"
                "\"list_add_objects\":[]},";
    for (const char *k : {"boards_fotos", "emps_fotos", "users_fotos"})
        out += std::string("\"") + k +
                "\":{\"list_send_objects\":[],\"list_need_download_objects\":[],\"list_new_objects\":[]},";
    // The last section has no comma after it and also closes the root object.
    out += "\"files\":{\"list_send_objects\":[],\"list_delete_objects\":[],\"list_process_deleted\":[]}}";
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace vel::bench
