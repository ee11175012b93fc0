#pragma once

// What the host hands the application library at start. Plain C layout: the host and app.so are
// built together, but the struct is the only thing that crosses the dlopen boundary besides
// Qt itself and the messenger interface.

#include <cstdint>

class QWidget;
namespace engine {
class BinaryMessenger;
}

extern "C" {

#define VELORA_HOST_ABI 1

struct VeloraHostContext {
    int32_t abiVersion;                 // VELORA_HOST_ABI
    QWidget *window;                    // the host's main window; the root view goes inside it
    engine::BinaryMessenger *messenger; // the engine's messenger (host <-> app channels)
    int32_t argc;                       // entry-point arguments (UTF-8), without the program path
    const char *const *argv;
};

// The one exported symbol of app.so. Returns 0 when the application has started.
typedef int (*VeloraAppEntry)(const VeloraHostContext *context);
#define VELORA_APP_ENTRY_SYMBOL "velora_app_entry"
}
