#pragma once

#include "receipt/comandos_impressora.h"
#include "receipt/comprovante.h"
#include "records/atendimento/atendimento_entity.h"
#include "records/comandas_config/comandas_config_entity.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "records/vinculacao/vinculacao_entity.h"

#include <QCoroTask>
#include <QDateTime>

#include <functional>

// One document being printed: the records it reads and the receipt it fills, with the command
// set of the printer's compatibility mode.
class ComprovanteDocumento {
public:
    ComprovanteDocumento(ImpressoraConfigEntity impressoraConfig, VinculacaoEntity vinculacao,
                         ComandasConfigEntity comandasConfig);
    virtual ~ComprovanteDocumento() = default;

    ImpressoraConfigEntity impressoraConfig;
    VinculacaoEntity vinculacao;
    ComandasConfigEntity comandasConfig;
    ComandosImpressora config;
    Comprovante comprovante;

    // The clock of the "Data/Hora" line (tests pin it).
    std::function<QDateTime()> agora = [] { return QDateTime::currentDateTime(); };

protected:
    // Sends the receipt as it stands (ImpressaoComprovanteService::imprimir); true when sent.
    QCoro::Task<bool> _imprimir();
};

// The comanda ticket of one service record.
class ImprimirComandaDocumento : public ComprovanteDocumento {
public:
    ImprimirComandaDocumento(AtendimentoEntity atendimento, ImpressoraConfigEntity impressoraConfig,
                             VinculacaoEntity vinculacao, ComandasConfigEntity comandasConfig);

    AtendimentoEntity atendimento;
    // The settings page's test ticket: a line with the accented capitals shows whether the
    // chosen acentuação prints right on this printer.
    bool teste = false;

    // The line of the test ticket.
    static inline const QString linhaAcentos = QStringLiteral("Acentos: ÇÃÕÁÉÍÓÚÂÊÔÀ");

    // Lays the ticket out and prints it.
    QCoro::Task<bool> build();
    // Lays the ticket out only (build without sending).
    QCoro::Task<> montar();

    // 11 characters: 000.000.000-00; otherwise each run of 14 digits as 00.000.000/0000-00.
    // Text without a match stays as it is.
    static QString formatarCpfCnpj(const QString &cpfCnpj);
    // The 13 digits of the service number's bar code: "3" (avulso) or "2", zeros, the number
    // without "#" padded to 4 digits, and the check digit.
    static QString codigoBarrasAtendimento(const AtendimentoEntity &atendimento);
};
