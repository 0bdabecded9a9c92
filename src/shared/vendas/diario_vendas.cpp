/*
 * Keeps a journal of sales in the table `venda_pendente`, so that a sale left unfinished can be
 * found again after a restart. abrir inserts the row, registrarTxid may add a transaction id,
 * marcar changes the state, and the closing functions take it off the pending list by setting
 * data_hora_deletado; no row is removed here. The whole service record travels as JSON in one
 * column, from which pendentes rebuilds the open sales. Work goes through BancoLocal's connection,
 * except in registrarTxid, which has a connection of its own behind a mutex.
 */
#include "vendas/diario_vendas.h"

#include "database/banco_local.h"
#include "database/data_hora_texto.h"
#include "records/comandas_config/enum_tipo_comanda.h"
#include "records/leitura_registro.h"
#include "utils/format_utils.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>
#include <optional>

#include <sys/stat.h>

namespace {

QString agora() {
    return DataHoraTexto::escrever(QDateTime::currentDateTime());
}

// The record as sent, for the ticket's reprint after a restart.
QString paraJson(const AtendimentoEntity &a) {
    QJsonObject produto{
        {QStringLiteral("descricao"), a.produto.descricao},
        {QStringLiteral("precoVenda"), a.produto.precoVenda},
        {QStringLiteral("idExterno"), a.produto.idExterno},
        {QStringLiteral("casasDecimaisUnidade"), a.produto.casasDecimaisUnidade},
    };
    QJsonObject o{
        {QStringLiteral("produto"), produto},
        {QStringLiteral("qtd"), a.qtd},
        {QStringLiteral("precoFinal"), a.precoFinal},
        {QStringLiteral("livre"), a.livre},
        {QStringLiteral("precoPesagem"), a.precoPesagem},
        {QStringLiteral("precoVendaKg"), a.precoVendaKg},
        {QStringLiteral("peso"), a.peso},
        {QStringLiteral("avulso"), a.avulso},
        {QStringLiteral("idVinculacao"), a.idVinculacao},
        {QStringLiteral("codigoPedido"), a.codigoPedido},
    };
    // Left out when absent and not written as an empty text, so that deJson can tell "no number"
    // from an empty one.
    if (a.numeroAtendimento) {
        o.insert(QStringLiteral("numeroAtendimento"), *a.numeroAtendimento);
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The inverse of paraJson: a key renamed or added in one must follow in the other. A missing or
// wrongly typed key raises no error; numbers become 0, texts empty and flags false, while
// casasDecimaisUnidade becomes 2, the default of ProdutoEntity.
AtendimentoEntity deJson(const QJsonObject &o) {
    AtendimentoEntity a;
    const QJsonObject p = o.value(QStringLiteral("produto")).toObject();
    a.produto.descricao = p.value(QStringLiteral("descricao")).toString();
    a.produto.precoVenda = p.value(QStringLiteral("precoVenda")).toDouble();
    a.produto.idExterno = p.value(QStringLiteral("idExterno")).toString();
    a.produto.casasDecimaisUnidade = p.value(QStringLiteral("casasDecimaisUnidade")).toInt(2);
    a.qtd = o.value(QStringLiteral("qtd")).toDouble();
    a.precoFinal = o.value(QStringLiteral("precoFinal")).toDouble();
    a.livre = o.value(QStringLiteral("livre")).toBool();
    a.precoPesagem = o.value(QStringLiteral("precoPesagem")).toDouble();
    a.precoVendaKg = o.value(QStringLiteral("precoVendaKg")).toDouble();
    a.peso = o.value(QStringLiteral("peso")).toDouble();
    a.avulso = o.value(QStringLiteral("avulso")).toBool();
    a.idVinculacao = o.value(QStringLiteral("idVinculacao")).toString();
    a.codigoPedido = o.value(QStringLiteral("codigoPedido")).toString();
    if (o.contains(QStringLiteral("numeroAtendimento"))) {
        a.numeroAtendimento = o.value(QStringLiteral("numeroAtendimento")).toString();
    }
    return a;
}

// Weight, value and product come from the JSON, not from the columns of the same data, so changing
// only those columns does not alter the sale read back.
VendaPendente lerLinha(const MapaColunas &linha) {
    const LeitorRegistro leitor(linha, QStringLiteral("venda_pendente"));
    VendaPendente venda;
    const std::optional<QJsonObject> json = leitor.objetoJson(QStringLiteral("atendimento"));
    // Without the JSON there is no record to rebuild. falhar has to leave by exception, as `json`
    // is dereferenced right after.
    if (!json) {
        leitor.falhar(QStringLiteral("atendimento"), QStringLiteral("vazio"));
    }
    venda.atendimento = deJson(*json);
    // The key is the row's: the JSON only repeats it.
    venda.atendimento.codigoPedido = leitor.texto(QStringLiteral("id_venda_pendente"));
    venda.aplicativo = leitor.inteiro(QStringLiteral("aplicativo"));
    venda.tipoComanda = leitor.inteiro(QStringLiteral("tipo_comanda"));
    // When no date is read the sale is still listed, with an invalid QDateTime; its warning then
    // shows an empty time.
    venda.dataHora =
        DataHoraTexto::ler(linha.value(QStringLiteral("data_hora_criado"))).value_or(QDateTime());
    venda.txid = leitor.inteiro64Opcional(QStringLiteral("txid"));
    const int situacao = leitor.inteiro(QStringLiteral("situacao"));
    // Checked before the cast, which would accept any number. `incerta` is the upper bound, so a
    // state numbered above it is refused here until this limit moves.
    if (situacao < 0 || situacao > int(SituacaoVenda::incerta)) {
        leitor.falharValorDesconhecido(QStringLiteral("situacao"), situacao);
    }
    venda.situacao = SituacaoVenda(situacao);
    return venda;
}

} // namespace

bool VendaPendente::comandaImpressa() const {
    return tipoComanda == EnumTipoComanda::comandaImpressa;
}

QString VendaPendente::avisoNaoConfirmada() const {
    const QString comanda = comandaImpressa()
                                ? QStringLiteral("comanda impressa")
                                : QStringLiteral("comanda ") +
                                      atendimento.numeroAtendimento.value_or(QString()).trimmed();
    // One arg call with all four texts fills the markers in a single pass, so a "%2" inside the
    // ticket number is not taken for a marker.
    return QStringLiteral("Venda não confirmada: %1, %2 kg, %3 às %4. Confira no caixa.")
        .arg(comanda, FormatUtils::numberFormat(atendimento.peso),
             FormatUtils::money(atendimento.precoFinal),
             dataHora.toString(QStringLiteral("HH:mm")));
}

namespace DiarioVendas {

namespace {

// The file a connection was opened on, so a file replaced under the same name is noticed.
struct Arquivo {
    // Both fields are needed: an inode number is unique only within its own device.
    dev_t dispositivo = 0;
    ino_t inode = 0;
    bool operator==(const Arquivo &) const = default;
};

// None when stat fails, for instance because the file is gone; registrarTxid takes that as a
// reason to reconnect.
std::optional<Arquivo> identificar(const QString &caminho) {
    struct stat info {};
    if (::stat(QFile::encodeName(caminho).constData(), &info) != 0) {
        return std::nullopt;
    }
    return Arquivo{info.st_dev, info.st_ino};
}

// The workers' own connection for the transaction ids (the shared one belongs to the UI thread):
// kept between sales, as opening one and reading the schema cost more than the write. One worker
// at a time.
struct ConexaoDosWorkers {
    // Held through the whole of registrarTxid, the write included, so a second worker waits for
    // the first and finds its connection ready.
    std::mutex mutex;
    std::shared_ptr<Database> db;
    QString caminho;
    std::optional<Arquivo> arquivo;
};

// A function-local static is initialised once even when two threads arrive together, so the
// workers share one mutex.
ConexaoDosWorkers &conexaoDosWorkers() {
    static ConexaoDosWorkers conexao;
    return conexao;
}

// Does not lock: the caller already holds the mutex, and std::mutex must not be locked twice by
// one thread. Without an open connection it just clears the fields.
void fecharConexao(ConexaoDosWorkers &conexao) {
    if (conexao.db) {
        conexao.db->fechar();
    }
    conexao.db.reset();
    conexao.caminho.clear();
    conexao.arquivo.reset();
}

} // namespace

QString criarTabela() {
    // A NULL data_hora_deletado marks an open sale. numero_comanda holds the number known when the
    // sale was opened, numero_atendimento the one marcar writes later.
    return QStringLiteral(
        "CREATE TABLE venda_pendente (id_venda_pendente TEXT PRIMARY KEY NOT NULL, "
        "data_hora_criado TEXT NOT NULL, data_hora_deletado TEXT, "
        "data_hora_ultima_alteracao TEXT, aplicativo INTEGER NOT NULL, "
        "tipo_comanda INTEGER NOT NULL, numero_comanda TEXT, peso REAL NOT NULL, "
        "valor REAL NOT NULL, id_produto TEXT, txid INTEGER, "
        "situacao INTEGER NOT NULL DEFAULT 0, numero_atendimento TEXT, "
        "atendimento TEXT NOT NULL)");
}

void abrir(const VendaPendente &venda) {
    MapaColunas linha;
    linha.insert(QStringLiteral("id_venda_pendente"), venda.codigo());
    linha.insert(QStringLiteral("data_hora_criado"), DataHoraTexto::escrever(venda.dataHora));
    linha.insert(QStringLiteral("data_hora_deletado"), QVariant());
    linha.insert(QStringLiteral("data_hora_ultima_alteracao"), QVariant());
    linha.insert(QStringLiteral("aplicativo"), venda.aplicativo);
    linha.insert(QStringLiteral("tipo_comanda"), venda.tipoComanda);
    linha.insert(QStringLiteral("numero_comanda"),
                 venda.atendimento.numeroAtendimento
                     ? QVariant(*venda.atendimento.numeroAtendimento)
                     : QVariant());
    linha.insert(QStringLiteral("peso"), venda.atendimento.peso);
    linha.insert(QStringLiteral("valor"), venda.atendimento.precoFinal);
    linha.insert(QStringLiteral("id_produto"), venda.atendimento.produto.idExterno);
    linha.insert(QStringLiteral("txid"), venda.txid ? QVariant(*venda.txid) : QVariant());
    linha.insert(QStringLiteral("situacao"), int(venda.situacao));
    // NULL until marcar receives a numbered record; the number known by now is in numero_comanda.
    linha.insert(QStringLiteral("numero_atendimento"), QVariant());
    linha.insert(QStringLiteral("atendimento"), paraJson(venda.atendimento));
    BancoLocal().getDb()->insert(QStringLiteral("venda_pendente"), linha);
}

// Takes the path because a worker cannot ask BancoLocal for its connection, which belongs to the
// UI thread. A code without a row is no error here: the UPDATE matches nothing.
void registrarTxid(const QString &caminhoBanco, const QString &codigo, qint64 txid) {
    ConexaoDosWorkers &conexao = conexaoDosWorkers();
    const std::lock_guard<std::mutex> trava(conexao.mutex);
    const std::optional<Arquivo> arquivo = identificar(caminhoBanco);
    // The path alone is not enough. If inode 40 is replaced by inode 52 under the same name, the
    // open connection still points at 40, and the id would go to a file nobody reads any more.
    if (!conexao.db || !conexao.db->isOpen() || conexao.caminho != caminhoBanco || !arquivo ||
        conexao.arquivo != arquivo) {
        // Another folder, or the file replaced or removed since: a connection to it as it is now
        // (a removed one is created empty, and the write below fails on its missing table).
        fecharConexao(conexao);
        // Should opening throw, the fields were already cleared above, so the next call tries
        // again from nothing.
        conexao.db = Database::abrir(caminhoBanco);
        conexao.caminho = caminhoBanco;
        // Identified again after opening, as that may have just created the file. Keeping the
        // earlier value would make the next call see a difference and reconnect.
        conexao.arquivo = identificar(caminhoBanco);
    }
    try {
        conexao.db->rawUpdate(QStringLiteral("UPDATE venda_pendente SET txid = ?, "
                                             "data_hora_ultima_alteracao = ? "
                                             "WHERE id_venda_pendente = ?"),
                              {txid, agora(), codigo});
    } catch (...) {
        // The next call then starts on a new connection, whatever state this one was left in; the
        // caller still receives the error.
        fecharConexao(conexao);
        throw;
    }
}

// Waits for a write in progress, as it takes the same mutex. A later registrarTxid simply opens a
// connection again.
void fecharConexaoDosWorkers() {
    ConexaoDosWorkers &conexao = conexaoDosWorkers();
    const std::lock_guard<std::mutex> trava(conexao.mutex);
    fecharConexao(conexao);
}

void marcar(const QString &codigo, SituacaoVenda situacao,
            const std::optional<AtendimentoEntity> &numerado) {
    const std::shared_ptr<Database> db = BancoLocal().getDb();
    // State, number and JSON change in one statement, so no reader finds the new state beside the
    // old record. Without `numerado` the stored record stays as it was. Neither form looks at
    // data_hora_deletado, so marking a closed sale does not reopen it.
    if (numerado) {
        db->rawUpdate(QStringLiteral("UPDATE venda_pendente SET situacao = ?, "
                                     "numero_atendimento = ?, atendimento = ?, "
                                     "data_hora_ultima_alteracao = ? WHERE id_venda_pendente = ?"),
                      {int(situacao), numerado->numeroAtendimento.value_or(QString()),
                       paraJson(*numerado), agora(), codigo});
        return;
    }
    db->rawUpdate(QStringLiteral("UPDATE venda_pendente SET situacao = ?, "
                                 "data_hora_ultima_alteracao = ? WHERE id_venda_pendente = ?"),
                  {int(situacao), agora(), codigo});
}

// The IS NULL condition keeps the first closing time when the same sale is closed twice.
void fechar(const QString &codigo) {
    BancoLocal().getDb()->rawUpdate(
        QStringLiteral("UPDATE venda_pendente SET data_hora_deletado = ? "
                       "WHERE id_venda_pendente = ? AND data_hora_deletado IS NULL"),
        {agora(), codigo});
}

// Sales in any other state, `incerta` included, stay open and go on being listed by pendentes.
void fecharRegistradas() {
    BancoLocal().getDb()->rawUpdate(
        QStringLiteral("UPDATE venda_pendente SET data_hora_deletado = ? "
                       "WHERE data_hora_deletado IS NULL AND situacao IN (?, ?)"),
        {agora(), int(SituacaoVenda::registrada), int(SituacaoVenda::concluida)});
}

// The counterpart for uncertain sales, kept separate so that closing the registered ones does not
// also drop the warnings still owed for these.
void fecharIncertas() {
    BancoLocal().getDb()->rawUpdate(
        QStringLiteral("UPDATE venda_pendente SET data_hora_deletado = ? "
                       "WHERE data_hora_deletado IS NULL AND situacao = ?"),
        {agora(), int(SituacaoVenda::incerta)});
}

QList<VendaPendente> pendentes() {
    QList<VendaPendente> vendas;
    // Oldest first. Sales with the same stamp fall back to rowid, which the table still has
    // because its key is TEXT.
    const auto linhas = BancoLocal().getDb()->rawQuery(
        QStringLiteral("SELECT * FROM venda_pendente WHERE data_hora_deletado IS NULL "
                       "ORDER BY data_hora_criado, rowid"));
    for (const MapaColunas &linha : linhas) {
        // The try is inside the loop so that one damaged row costs only itself: of three rows with
        // a bad second, the first and third are returned. The bad one stays open and is logged
        // again at the next call.
        try {
            vendas << lerLinha(linha);
        } catch (const AppException &e) {
            qDebug().noquote() << e.message();
        }
    }
    return vendas;
}

} // namespace DiarioVendas
