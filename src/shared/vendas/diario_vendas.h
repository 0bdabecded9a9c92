#pragma once

#include "database/sqlite_database.h"
#include "records/atendimento/atendimento_entity.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// Where a sale in flight stands. The number is what the journal stores.
enum class SituacaoVenda : int {
    // Written before the send: its fate is unknown until the back-end answers or is asked.
    enviando = 0,
    // The back-end stored it; a printed comanda's ticket is not out yet (or failed).
    registrada = 1,
    // Stored, and its ticket printed where there is one: kept until the plate leaves the scale,
    // so a restart with the plate still on it does not sell it again.
    concluida = 2,
    // Sent to a back-end that cannot be asked what became of it (the cloud): the cashier checks
    // it at the counter, and the notice stays until the settings acknowledge it.
    incerta = 3,
};

// One sale of the journal: the record as sent (with its `codigoPedido`), the back-end it went
// to, and what is known of its fate.
struct VendaPendente {
    AtendimentoEntity atendimento;
    // VinculacaoAplicativoEnum's stored number of the pairing the sale went to.
    int aplicativo = 0;
    // EnumTipoComanda's stored number.
    int tipoComanda = 0;
    QDateTime dataHora;
    // The local server's transaction id, once the send took it (before its COMMIT).
    std::optional<qint64> txid;
    SituacaoVenda situacao = SituacaoVenda::enviando;

    QString codigo() const { return atendimento.codigoPedido; }
    bool comandaImpressa() const;
    // "Venda não confirmada: comanda 12, 0,412 kg, R$ 24,68 às 12:31. Confira no caixa."
    QString avisoNaoConfirmada() const;
};

// The journal of sales in flight, in the settings database (table `venda_pendente`): a sale is
// written down, durably, before the first statement or request of its send, and closed (soft
// deleted) once its outcome is known and the plate has left the scale. After a crash or a power
// cut the station reads what is left and asks the back-end instead of guessing.
namespace DiarioVendas {

QString criarTabela();

// Writes the sale down (situacao `enviando`); fails when it cannot be stored, and then nothing
// may be sent.
void abrir(const VendaPendente &venda);
// The transaction id of the sale `codigo`, on a connection of its own to the database at
// `caminhoBanco`, so any thread may call it (the local server's worker does, before COMMIT).
// Fails when it could not be stored durably. The connection is kept for the next sale while the
// file at `caminhoBanco` stays the same one.
void registrarTxid(const QString &caminhoBanco, const QString &codigo, qint64 txid);
// Closes the connection registrarTxid keeps (with the shared ones, before a data folder goes).
void fecharConexaoDosWorkers();
// The sale's new situation and, when the back-end numbered it, the numbered record.
void marcar(const QString &codigo, SituacaoVenda situacao,
            const std::optional<AtendimentoEntity> &numerado = std::nullopt);
void fechar(const QString &codigo);
// Closes the stored sales (`registrada`, `concluida`): their plate has left the scale.
void fecharRegistradas();
// Closes the sales the cashier checked at the counter (`incerta`).
void fecharIncertas();
// The open sales, oldest first. A row that cannot be read is skipped with a console line.
QList<VendaPendente> pendentes();

} // namespace DiarioVendas
