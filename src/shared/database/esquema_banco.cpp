/*
 * Builds the CREATE TABLE texts of a new local database and queues them in a batch. A settings
 * table is the column prefix from colunasBase followed by its own columns; the password and sales
 * journal texts come from their own classes. Nothing runs here: the caller executes the batch.
 * Files made earlier reach the same columns through BancoLocal::upgrade, so a column added here
 * also needs an ALTER TABLE step there and a higher versaoBanco.
 */
#include "database/esquema_banco.h"

#include "database/sqlite_database.h"
#include "senha/senha_local.h"
#include "vendas/diario_vendas.h"

namespace EsquemaBanco {

// The text ends without a comma, so whoever appends columns starts with ", ". For "vinculacao" the
// key column becomes id_vinculacao.
QString colunasBase(const QString &tabela) {
    return QStringLiteral("id_%1 TEXT PRIMARY KEY NOT NULL, "
                          "data_hora_criado TEXT NOT NULL, "
                          "data_hora_deletado TEXT, "
                          "data_hora_ultima_alteracao TEXT")
        .arg(tabela);
}

// leitura_continua and estabilizacao stand last, in the order in which upgrade adds them, because
// ALTER TABLE appends: new and upgraded files get the same column order and defaults.
QString criarBalancaConfig() {
    return QStringLiteral("CREATE TABLE balanca_config (") +
           colunasBase(QStringLiteral("balanca_config")) +
           QStringLiteral(", modelo_balanca INTEGER, porta TEXT, baud_rate INTEGER, bits INTEGER, "
                          "parity INTEGER, stop_bits INTEGER, sleep INTEGER, tempo_limite INTEGER, "
                          "tara REAL, leitura_continua INTEGER DEFAULT 0, "
                          "estabilizacao INTEGER NOT NULL DEFAULT 0)");
}

QString criarVinculacao() {
    return QStringLiteral("CREATE TABLE vinculacao (") + colunasBase(QStringLiteral("vinculacao")) +
           QStringLiteral(", cpf_cnpj TEXT NOT NULL, nome_empresa TEXT NOT NULL, host TEXT, "
                          "porta TEXT, aplicativo INTEGER NOT NULL, detalhes TEXT, "
                          "id_vinculacao_aplicativo TEXT NOT NULL, id_cliente INTEGER NOT NULL, "
                          "servidor_local INTEGER NOT NULL DEFAULT 0)");
}

// acentuacao and consultar_status repeat the defaults of the upgrade step to version 5.
QString criarImpressoraConfig() {
    return QStringLiteral("CREATE TABLE impressora_config (") +
           colunasBase(QStringLiteral("impressora_config")) +
           QStringLiteral(", tipo_comunicacao_impressora INTEGER NOT NULL, "
                          "nome_impressora TEXT NOT NULL, serial_impressora TEXT, "
                          "porta_comunicacao TEXT, ip_comunicacao TEXT, "
                          "numero_colunas INTEGER NOT NULL DEFAULT 32, "
                          "tamanho_bobina_impressora INTEGER NOT NULL, "
                          "imprimir_codigo_barras INTEGER NOT NULL DEFAULT 0, "
                          "impressora_habilitada INTEGER NOT NULL DEFAULT 0, "
                          "configuracao INTEGER NOT NULL DEFAULT 0, "
                          "aumentar_fonte_impressao INTEGER NOT NULL DEFAULT 0, "
                          "is_elgin_mini_pdv INTEGER NOT NULL DEFAULT 0, "
                          "acentuacao INTEGER NOT NULL DEFAULT 0, "
                          "consultar_status INTEGER NOT NULL DEFAULT 0)");
}

QString criarComandasConfig() {
    return QStringLiteral("CREATE TABLE comandas_config (") +
           colunasBase(QStringLiteral("comandas_config")) +
           QStringLiteral(", enviar_atendimento INTEGER NOT NULL DEFAULT 0, "
                          "tipo INTEGER NOT NULL, item_comanda TEXT)");
}

// The settings statements have no IF NOT EXISTS, so running this on a file that already holds one
// of those tables fails.
void criarTabelas(Batch &batch) {
    batch.execute(criarBalancaConfig());
    batch.execute(criarVinculacao());
    batch.execute(criarImpressoraConfig());
    batch.execute(criarComandasConfig());
    batch.execute(SenhaLocal::criarTabela());
    batch.execute(DiarioVendas::criarTabela());
}

} // namespace EsquemaBanco
