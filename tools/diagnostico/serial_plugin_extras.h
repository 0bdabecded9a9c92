#pragma once

#include "scale/serial_plugin.h"

#include <QStringList>

// The production port access with extra names put before the system's list.
class SerialPluginExtras : public SerialPluginImpl {
public:
    explicit SerialPluginExtras(QStringList extras)
        : m_extras(std::move(extras)) {}

    QStringList listarPortasDisponiveis() override {
        return m_extras + SerialPluginImpl::listarPortasDisponiveis();
    }

private:
    QStringList m_extras;
};
