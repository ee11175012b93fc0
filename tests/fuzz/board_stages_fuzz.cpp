// A board record of any shape with its "Stages": decoding fails only with a decode error; a board
// that decodes is stored as its rows and sent again from them with the same columns in the same
// order, and storing what was sent changes nothing.
// fuzz-links: velora_database velora_protocol velora_http
#include "core/http_client/http_types.h"
#include "data/repository/database/models/board_model.h"
#include "domain/models/process_all_response/process_all_response.h"
#include "domain/models/put_all_request/put_all_request.h"
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

namespace {
using namespace vel;

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Stored {
    DbRow board;
    DbRows stages;
};

// The rows a received board becomes: the board's, and one per column numbered in list order.
Stored store(const BoardResponse &r) {
    Stored s;
    const Board board = Board::fromResponse(r);
    s.board = board.toMap();
    for (qsizetype i = 0; i < r.stages.size(); ++i) {
        const Stage stage = Stage::fromResponse(r.stages[i], board.uid, double(i + 1));
        const DbRow row = stage.toMap();
        check(Stage::fromMap(row) == stage);
        s.stages.push_back(row);
    }
    check(Board::fromMap(s.board).toMap() == s.board);
    return s;
}

// The record sent for stored rows, as the upload builds it.
BoardResponse send(const Stored &s) {
    QStringList failures;
    const QList<StageResponse> columns = put_all::stagesFromRows(s.stages, &failures);
    check(failures.isEmpty());
    return BoardResponse::fromMap(s.board, columns);
}

void board(const Json &json) {
    BoardResponse received;
    try {
        received = BoardResponse::fromJson(json);
    } catch (const FormatError &) {
        return;
    }
    (void)received.toJson().dump();
    (void)received.toString();
    const Stored stored = store(received);
    const BoardResponse sent = send(stored);
    check(sent.stages == received.stages);
    check(sent.uid == received.uid.toUpper());
    check(sent.name == received.name && sent.comment == received.comment && sent.color == received.color);
    (void)sent.toJson().dump();
    // What was sent, received again, is stored as the same rows.
    const Stored again = store(sent);
    check(again.board == stored.board);
    check(again.stages.size() == stored.stages.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    HttpResponse response;
    response.statusCode = 200;
    response.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto json = response.json();
    if (!json) return 0;
    board(*json);
    // A list of boards, as an answer's "boards" section holds them, and a lone column.
    if (json->is_array())
        for (const auto &element : *json) board(element);
    try {
        (void)StageResponse::fromJson(*json).toJson().dump();
    } catch (const FormatError &) {}
    return 0;
}
