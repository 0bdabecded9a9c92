#include "records/impressora_config/enum_tamanho_bobina_impressora.h"

#include "records/enum_valor_desconhecido_exception.h"

QString EnumTamanhoBobinaImpressora::displayText() const {
    switch (m_valor) {
    case bobina58MM:
        return QStringLiteral("58MM");
    case bobina80MM:
        return QStringLiteral("80MM");
    }
    return {};
}

const QList<EnumTamanhoBobinaImpressora> &EnumTamanhoBobinaImpressora::values() {
    static const QList<EnumTamanhoBobinaImpressora> valores{bobina58MM, bobina80MM};
    return valores;
}

EnumTamanhoBobinaImpressora EnumTamanhoBobinaImpressora::getByValue(int value) {
    for (const EnumTamanhoBobinaImpressora &tamanho : values()) {
        if (tamanho.value() == value) {
            return tamanho;
        }
    }
    throw EnumValorDesconhecidoException(QStringLiteral("o tamanho da bobina"), value);
}
