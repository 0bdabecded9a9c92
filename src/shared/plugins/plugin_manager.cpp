/*
 * Creates the process-wide plug-in holder on first use; it owns the full-screen switch, while the
 * serial plug-in is a separate singleton.
 */
#include "plugin_manager.h"

#include "scale/serial_plugin.h"

PluginManager::PluginManager()
    : m_fullscreen(std::make_unique<FullscreenPlugin>()) {}

PluginManager &PluginManager::getInstance() {
    static PluginManager instancia;
    return instancia;
}

SerialPlugin &PluginManager::serial() const {
    return SerialPlugin::instance();
}

PluginManager &plugin() {
    return PluginManager::getInstance();
}
