#include "telemetry/enum_aplicativo.h"

QString EnumAplicativo::text() const {
    switch (m_valor) {
    case quilora:
        return QStringLiteral("Quilora");
    }
    Q_UNREACHABLE();
}

QString ColetaDadosEventoEnum::text() const {
    switch (m_valor) {
    case vinculou:
        return QStringLiteral("Vinculou aplicativo");
    case enviouAtendimento:
        return QStringLiteral("Enviou atendimento");
    }
    Q_UNREACHABLE();
}
