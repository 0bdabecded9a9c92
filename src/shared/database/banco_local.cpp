#include "database/banco_local.h"

#include "database/esquema_banco.h"
#include "senha/senha_local.h"
#include "utils/pasta_dados.h"
#include "vendas/diario_vendas.h"

#include <QDir>

namespace {

// VinculacaoAplicativoEnum.trama: pairings made before servidor_local existed all talked to
// the local management system's server.
constexpr int aplicativoTrama = 1;

// The last connection handed out and the data folder it lies in.
struct Ultima {
    QString pasta;
    std::weak_ptr<Database> db;
};

Ultima &ultima() {
    static Ultima u;
    return u;
}

} // namespace

QString BancoLocal::diretorioBancos() {
    return QDir(PastaDados::caminho()).filePath(QStringLiteral("databases"));
}

QString BancoLocal::caminhoBanco() {
    return QDir(diretorioBancos()).absoluteFilePath(nomeArquivo());
}

std::shared_ptr<Database> BancoLocal::getDb() {
    if (m_db && m_db->isOpen()) {
        return m_db;
    }
    // Every repository asks for it at each read, several times per sale: while the connection
    // for the same data folder is open, the folders are not made again.
    const QString pasta = PastaDados::escolhida();
    if (const auto db = ultima().db.lock(); db && db->isOpen() && ultima().pasta == pasta) {
        m_db = db;
        return m_db;
    }
    // A failure to make the sub-folder is ignored: the open that follows reports the real
    // problem. A data folder that cannot be made fails here, with its own message.
    const QString diretorio = diretorioBancos();
    QDir().mkpath(diretorio);

    Database::OpcoesAbertura opcoes;
    opcoes.versao = versaoBanco;
    opcoes.onCreate = [](Transacao &transacao, int) {
        Batch batch;
        EsquemaBanco::criarTabelas(batch);
        transacao.executarBatch(batch);
    };
    opcoes.onUpgrade = [this](Transacao &transacao, int versaoAntiga, int) {
        QStringList tabelas;
        for (const MapaColunas &linha : transacao.rawQuery(
                 QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"))) {
            tabelas << linha.value(QStringLiteral("name")).toString();
        }
        Batch batch;
        upgrade(batch, versaoAntiga, tabelas);
        transacao.executarBatch(batch);
        m_vacuumPendente = true;
    };
    m_db = Database::abrirCompartilhado(QDir(diretorio).absoluteFilePath(nomeArquivo()), opcoes);

    if (m_vacuumPendente) {
        // VACUUM cannot run inside a transaction, so it comes after the upgrade's commit.
        m_vacuumPendente = false;
        m_db->execute(QStringLiteral("VACUUM;"));
    }
    ultima() = {pasta, m_db};
    return m_db;
}

void BancoLocal::upgrade(Batch &batch, int versaoAntiga, const QStringList &tabelas) {
    if (versaoAntiga < 2) {
        batch.execute(QStringLiteral(
            "ALTER TABLE balanca_config ADD COLUMN leitura_continua INTEGER DEFAULT 0;"));
    }
    if (versaoAntiga < 3) {
        batch.execute(QStringLiteral(
            "ALTER TABLE vinculacao ADD COLUMN servidor_local INTEGER NOT NULL DEFAULT 0;"));
        batch.execute(
            QStringLiteral("UPDATE vinculacao SET servidor_local = 1 WHERE aplicativo = ?;"),
            {aplicativoTrama});
    }
    if (versaoAntiga < 4) {
        batch.execute(SenhaLocal::criarTabela());
    }
    // Nothing to alter in a file that never had the printer table.
    if (versaoAntiga < 5 && tabelas.contains(QStringLiteral("impressora_config"))) {
        // Printers stored before: accents folded and no status question, as they printed.
        batch.execute(QStringLiteral(
            "ALTER TABLE impressora_config ADD COLUMN acentuacao INTEGER NOT NULL DEFAULT 0;"));
        batch.execute(QStringLiteral("ALTER TABLE impressora_config ADD COLUMN consultar_status "
                                     "INTEGER NOT NULL DEFAULT 0;"));
    }
    if (versaoAntiga < 6) {
        batch.execute(DiarioVendas::criarTabela());
    }
    if (versaoAntiga < 7 && tabelas.contains(QStringLiteral("balanca_config"))) {
        // Stored scales take the new default, "Rápida" (0): the old rule held each plate about
        // 3 s on the scale and 3 s more after it was lifted.
        batch.execute(QStringLiteral("ALTER TABLE balanca_config ADD COLUMN estabilizacao INTEGER "
                                     "NOT NULL DEFAULT 0;"));
    }
}

void BancoLocal::fecharConexoes() {
    Database::fecharTodasCompartilhadas();
    DiarioVendas::fecharConexaoDosWorkers();
}
