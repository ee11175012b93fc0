// Server answers of any shape through the bounded JSON reader and the answer decoders: a decode
// error is the only allowed failure; a crash, a sanitizer report or another exception is a fault.
// fuzz-links: velora_protocol velora_http
#include "core/http_client/http_types.h"
#include "domain/models/auth/check_login/check_login_response.h"
#include "domain/models/get_session_changes/get_session_changes_response.h"
#include "domain/models/process_all_response/process_all_sections.h"
#include "domain/models/put_all_response/put_all_response.h"
#include "domain/models/session_exist/session_exist_response.h"
#include "fuzz_options.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    vel::fuzz::allowLongInputs(argc, argv);
    return 0;
}

namespace {
template <class R>
void decode(const nlohmann::ordered_json &json) {
    try {
        const R record = R::fromJson(json);
        (void)record.toJson().dump();
    } catch (const vel::FormatError &) {
        // A decode error: the answer is refused, which is what must happen.
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vel::HttpResponse response;
    response.statusCode = 200;
    response.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto json = response.json();
    if (!json) return 0;
    (void)json->dump();
    decode<vel::ResponseProcessAll>(*json);
    decode<vel::PutAllResponse>(*json);
    decode<vel::GetSessionChangesResponse>(*json);
    decode<vel::SessionExistResponse>(*json);
    decode<vel::CheckLoginResponse>(*json);
    return 0;
}
