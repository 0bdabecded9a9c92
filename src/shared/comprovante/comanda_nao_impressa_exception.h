#pragma once

#include "records/atendimento/atendimento_entity.h"
#include "utils/app_exception.h"

// The back-end stored the service (and numbered it) but its ticket did not print: the sale is
// made, and the ticket can be printed again from `atendimento`. `causa` is the printer's error.
class ComandaNaoImpressaException : public AppException {
public:
    ComandaNaoImpressaException(AtendimentoEntity atendimento, QString causa)
        : AppException(texto(atendimento))
        , m_atendimento(std::move(atendimento))
        , m_causa(std::move(causa)) {}

    const AtendimentoEntity &atendimento() const { return m_atendimento; }
    const QString &causa() const { return m_causa; }
    QString toString() const override { return message(); }

    // "Atendimento #N registrado, mas a comanda não foi impressa".
    static QString texto(const AtendimentoEntity &atendimento) {
        QString numero = atendimento.numeroAtendimento.value_or(QString()).trimmed();
        if (numero.startsWith(QLatin1Char('#'))) {
            numero.remove(0, 1);
        }
        return QStringLiteral("Atendimento #%1 registrado, mas a comanda não foi impressa")
            .arg(numero);
    }

private:
    AtendimentoEntity m_atendimento;
    QString m_causa;
};
