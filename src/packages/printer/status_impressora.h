#pragma once

#include "printer/printer_exception.h"
#include "utils/enumeracao.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>

// What a receipt printer says about itself when asked with the ESC/POS real-time status
// requests (DLE EOT 1: printer, DLE EOT 2: offline cause, DLE EOT 4: paper sensor), asked before
// a printed comanda's service is stored so that a printer without paper does not leave a
// customer with a sale and no ticket.
struct TabelaEstadoImpressora {
    enum Valor : int {
        pronta,
        // Paper near end: printed, with a warning.
        poucoPapel,
        semPapel,
        tampaAberta,
        offline,
        erro,
        // No status came back in time (a printer or transport without status): printed as before.
        semResposta,
    };
    struct Linha {
        Valor valor;
        // The screen's text; none for the states that need no word.
        QStringView texto;
        // Nothing may be sold on this printer now.
        bool impedeImpressao;
    };
    static constexpr Linha linhas[]{
        {pronta, {}, false},
        {poucoPapel, u"O PAPEL DA IMPRESSORA ESTÁ NO FIM", false},
        {semPapel, u"IMPRESSORA SEM PAPEL", true},
        {tampaAberta, u"IMPRESSORA COM A TAMPA ABERTA", true},
        {offline, u"IMPRESSORA DESLIGADA OU DESCONECTADA", true},
        {erro, u"IMPRESSORA COM ERRO", true},
        {semResposta, {}, false},
    };
};

// The display text is the screen's ("IMPRESSORA SEM PAPEL", ...), empty for `pronta` and
// `semResposta`.
class EstadoImpressora : public Enumeracao<EstadoImpressora, TabelaEstadoImpressora> {
public:
    using Enumeracao::Enumeracao;

    // Paper end, cover open, offline or error: nothing may be sold on this printer now.
    bool impedeImpressao() const { return linha().impedeImpressao; }
};

namespace StatusImpressora {

// DLE EOT 1, DLE EOT 2, DLE EOT 4: each answered with one status byte.
inline const QByteArray pedido("\x10\x04\x01\x10\x04\x02\x10\x04\x04", 9);
// How long a printer has to answer them.
inline constexpr std::chrono::milliseconds limitePadrao{800};

// The state from the answers to `pedido`, in order. Fewer than three bytes, or a byte that is
// no status byte (its fixed bits wrong), is `semResposta`. Paper end wins over cover open, then
// error, then offline; paper near end only when nothing else is wrong.
EstadoImpressora interpretar(const QByteArray &respostas);

// Asks a network printer ("host:port"). A printer that cannot be reached is `offline`; one
// that takes the connection but does not answer within `limite` is `semResposta`.
QCoro::Task<EstadoImpressora> consultarRede(QString conexao,
                                            std::chrono::milliseconds limite = limitePadrao);

// Asks a USB printer device (blocking, for a worker). A device that does not open is
// `offline`; no answer within `limite` is `semResposta`.
EstadoImpressora consultarUsb(const QString &caminho,
                              std::chrono::milliseconds limite = limitePadrao);

} // namespace StatusImpressora

// The printer said it cannot print now; the message is the screen's text of its state.
class ImpressoraIndisponivelException : public PrinterException {
public:
    explicit ImpressoraIndisponivelException(EstadoImpressora estado)
        : PrinterException(estado.displayText())
        , m_estado(estado) {}

    EstadoImpressora estado() const { return m_estado; }

private:
    EstadoImpressora m_estado;
};
