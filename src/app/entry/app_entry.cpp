// The exported trampoline of app.so: the host resolves it with dlsym and calls it once.
#include "app/entry/host_context.h"
#include "app/main.h"

#include <QString>
#include <QStringList>

extern "C" __attribute__((visibility("default"))) int velora_app_entry(const VeloraHostContext *context) {
    if (!context || context->abiVersion != VELORA_HOST_ABI) return 2;
    QStringList args;
    for (int i = 0; i < context->argc; ++i) args << QString::fromUtf8(context->argv[i]);
    return app::start(args, app::HostHandles{context->window, context->messenger});
}
