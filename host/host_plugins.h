#pragma once

#include <QString>
#include <QStringList>
#include <deque>

class QWidget;
namespace engine {
class BinaryMessenger;
class PluginRegistrar;
} // namespace engine

namespace host {

// The deep-link plug-in: "getInitialLink" on "velora/deep_links" answers the launch link (or
// null); each link a later launch hands over goes to the application as "onLink" on
// "velora/deep_links/stream". Links that come before the application has asked for its launch
// link wait until it has.
class DeepLinksPlugin {
public:
    static constexpr const char *kChannel = "velora/deep_links";
    static constexpr const char *kStreamChannel = "velora/deep_links/stream";
    DeepLinksPlugin(engine::BinaryMessenger *messenger, QString initialLink);
    ~DeepLinksPlugin();
    void deliver(const QString &link);

private:
    void flush();
    engine::BinaryMessenger *_messenger;
    QString _initialLink;
    bool _appListens = false;
    std::deque<QString> _waiting;
};

struct PluginContext {
    QWidget *window = nullptr;
    QString initialLink;                  // the "vel:" link the program was started with, if any
    DeepLinksPlugin *deepLinks = nullptr; // set by registration
};

// The registration names of the platform plug-ins, in registration order.
const QStringList &pluginNames();
// The channel a plug-in answers on: "velora/plugins/<name>" (deep links: "velora/deep_links").
QString pluginChannel(const QString &name);

// Registers the seventeen plug-ins in order. Each answers on its channel with this platform's
// facility where there is one, and "not implemented" for everything else.
void registerAllPlugins(engine::PluginRegistrar &registrar, PluginContext &context);

} // namespace host
