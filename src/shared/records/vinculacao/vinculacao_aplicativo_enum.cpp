#include "records/vinculacao/vinculacao_aplicativo_enum.h"

#include "records/enum_valor_desconhecido_exception.h"

int VinculacaoAplicativoEnum::index() const {
    return static_cast<int>(values().indexOf(*this));
}

QString VinculacaoAplicativoEnum::displayText() const {
    switch (m_valor) {
    case trama:
        return QStringLiteral("Trama");
    case orbe:
        return QStringLiteral("Orbe");
    case lojaTeste:
        return QStringLiteral("Loja de testes");
    }
    return {};
}

const QList<VinculacaoAplicativoEnum> &VinculacaoAplicativoEnum::values() {
    static const QList<VinculacaoAplicativoEnum> valores{trama, orbe, lojaTeste};
    return valores;
}

VinculacaoAplicativoEnum VinculacaoAplicativoEnum::getByValue(int value) {
    for (const VinculacaoAplicativoEnum &aplicativo : values()) {
        if (aplicativo.value() == value) {
            return aplicativo;
        }
    }
    throw EnumValorDesconhecidoException(QStringLiteral("o aplicativo da vinculação"), value);
}
