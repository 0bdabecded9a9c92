#include "records/comandas_config/enum_tipo_comanda.h"

QString EnumTipoComanda::displayText() const {
    switch (m_valor) {
    case comandaReutilizavel:
        return QStringLiteral("Comanda Reutilizável");
    case comandaImpressa:
        return QStringLiteral("Comanda Impressa");
    }
    return {};
}

QString EnumTipoComanda::descricao() const {
    switch (m_valor) {
    case comandaReutilizavel:
        return QStringLiteral("Ativa a leitura da comanda física.");
    case comandaImpressa:
        return QStringLiteral("Ativa a impressão automática das comandas.");
    }
    return {};
}

const QList<EnumTipoComanda> &EnumTipoComanda::values() {
    static const QList<EnumTipoComanda> valores{comandaReutilizavel, comandaImpressa};
    return valores;
}

std::optional<EnumTipoComanda> EnumTipoComanda::getByValue(int value) {
    for (const EnumTipoComanda &tipo : values()) {
        if (tipo.value() == value) {
            return tipo;
        }
    }
    return std::nullopt;
}
