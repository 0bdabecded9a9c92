#pragma once

#include "scale/serial_plugin.h"

#include <QStringList>

// The production port access with extra names put before the system's list.
class SerialPluginExtras : public SerialPluginImpl {
public:
    SerialPluginExtras(QStringList extras, QStringList pastasNomesEstaveis)
        : SerialPluginImpl(std::move(pastasNomesEstaveis))
        , m_extras(std::move(extras)) {}

protected:
    QStringList listarPortasDoSistema() override {
        return m_extras + SerialPluginImpl::listarPortasDoSistema();
    }

private:
    QStringList m_extras;
};
