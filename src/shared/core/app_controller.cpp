/*
 * Starts the full-screen toggle from the constructor, which returns without awaiting it.
 */
#include "core/app_controller.h"

#include "plugins/plugin_manager.h"
#include "utils/async_guard.h"

AppController::AppController(QObject *parent)
    : QObject(parent) {
    AsyncGuard::iniciarSemAguardar(plugin().fullscreen().toggle());
}
