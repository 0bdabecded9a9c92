#pragma once

#include "fullscreen_plugin.h"

#include <memory>

class SerialPlugin;

// Process-wide holder of the platform plug-ins: serial ports and the full-screen switch.
class PluginManager {
public:
    static PluginManager &getInstance();

    SerialPlugin &serial() const;
    FullscreenPlugin &fullscreen() const { return *m_fullscreen; }

private:
    PluginManager();

    std::unique_ptr<FullscreenPlugin> m_fullscreen;
};

// The instance the entry point keeps, for the parts that reach the full-screen switch.
PluginManager &plugin();
