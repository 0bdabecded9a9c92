#pragma once

#include "utils/app_exception.h"

// A number that no value of an enumeration without fallback carries.
class EnumValorDesconhecidoException : public AppException {
public:
    EnumValorDesconhecidoException(const QString &enumeracao, int valor)
        : AppException(
              QStringLiteral("O valor %1 não é válido para %2.").arg(valor).arg(enumeracao))
        , m_valor(valor) {}

    int valor() const { return m_valor; }

private:
    int m_valor;
};
