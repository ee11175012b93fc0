#include "engine/plugin_registrar.h"

namespace engine {

void PluginRegistrar::registerPlugin(const QString &name, const RegisterFn &fn) {
    if (_names.contains(name)) return;
    _names << name;
    if (fn) fn(*this);
}

} // namespace engine
