/*
 * Hands out one shared PluginManager, built on first use, holding the full-screen switch and
 * giving access to the serial plugin.
 */
#include "plugin_manager.h"

#include "scale/serial_plugin.h"

PluginManager::PluginManager()
    : m_fullscreen(FullscreenPlugin::criar()) {}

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
