#pragma once

#include "engine/binary_messenger.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace engine {

// What a plug-in gets at registration: the messenger to open its channels on.
class PluginRegistrar {
public:
    explicit PluginRegistrar(BinaryMessenger *messenger) : _messenger(messenger) {}
    BinaryMessenger *messenger() const { return _messenger; }

    // Keeps an object (a plug-in's channel owner) alive for as long as the registrar lives.
    void keep(std::shared_ptr<void> object) { _kept.push_back(std::move(object)); }

    // Registers plug-ins in the order given; each name is registered once.
    using RegisterFn = std::function<void(PluginRegistrar &)>;
    void registerPlugin(const QString &name, const RegisterFn &fn);
    const QStringList &registered() const { return _names; }

private:
    BinaryMessenger *_messenger;
    std::vector<std::shared_ptr<void>> _kept;
    QStringList _names;
};

} // namespace engine
