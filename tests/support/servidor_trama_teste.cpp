/*
 * Gives tests a PostgreSQL server in a known state, found through environment variables. The
 * constructor opens one administrative connection and takes an advisory lock on it; the schema,
 * the sample rows and the query helpers all run on that connection, so the lock is held for as
 * long as they can be used. paraOsTestes() checks the variables before it constructs anything.
 * Connection and SQL errors leave here as pqxx exceptions.
 */
#include "servidor_trama_teste.h"

#include "utils/deployment_settings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace {

// Shared by every process that rebuilds the stand-in tables.
constexpr long long chaveBloqueio = 5432915;

std::string stringConexao(const QString &host, const QString &porta, const QString &senha) {
    return QStringLiteral("host=%1 port=%2 dbname=OrnaDB user=postgres password=%3 "
                          "sslmode=disable application_name=quilora_teste")
        .arg(host, porta, senha)
        .toStdString();
}

} // namespace

QString ServidorTramaTeste::ambienteAusente() {
    QStringList faltando;
    for (const char *nome : {"QUILORA_PG_TESTE_HOST", "QUILORA_PG_TESTE_PORTA",
                             "QUILORA_PG_TESTE_SENHA", "QUILORA_TRAMA_SENHA_BANCO"}) {
        if (qEnvironmentVariableIsEmpty(nome)) {
            faltando << QString::fromLatin1(nome);
        }
    }
    if (faltando.isEmpty()) {
        return {};
    }
    return QStringLiteral("PostgreSQL server for the tests not set up (missing %1): run "
                          "`source scripts/start-postgres.sh` first (scripts/test.sh does)")
        .arg(faltando.join(QStringLiteral(", ")));
}

ServidorTramaTeste::ServidorTramaTeste()
    : m_host(qEnvironmentVariable("QUILORA_PG_TESTE_HOST"))
    , m_porta(qEnvironmentVariable("QUILORA_PG_TESTE_PORTA"))
    , m_senha(qEnvironmentVariable("QUILORA_PG_TESTE_SENHA")) {
    m_admin = novaConexao();
    pqxx::nontransaction n(*m_admin);
    // This call blocks while another process holds the lock, so a second test run waits here. The
    // lock belongs to the session, not to this short-lived object, and ends when m_admin closes.
    n.exec("SELECT pg_advisory_lock(" + std::to_string(chaveBloqueio) + ")");
}

std::unique_ptr<ServidorTramaTeste> ServidorTramaTeste::paraOsTestes(QString &ausente) {
    ausente = ambienteAusente();
    if (!ausente.isEmpty()) {
        return nullptr;
    }
    qputenv("QUILORA_TRAMA_SENHA_BANCO", qgetenv("QUILORA_PG_TESTE_SENHA"));
    DeploymentSettings::recarregar();
    return std::make_unique<ServidorTramaTeste>();
}

void ServidorTramaTeste::recriarLoja() {
    recriarEsquema();
    // Rows go in after those whose ids they name: the products use units 1 and 2, the settings use
    // products 1 and 2.
    executar(R"(
        INSERT INTO prod_unidade (id_prod_unidade, descricao, numero_casas_decimais)
          VALUES (1, 'UN', 0), (2, 'KG', 3);
        INSERT INTO produto (id_produto, descricao, preco_venda, inativo, id_prod_unidade)
          VALUES (1, 'Buffet livre', 49.90, false, 1), (2, 'Buffet por quilo', 59.90, false, 2);
        INSERT INTO config_quilora (senha, id_produto_buffet_livre, produto_buffet_livre_habilitado,
                                    id_produto_buffet_kg) VALUES ('1234', 1, true, 2);
        INSERT INTO config_quilora_vinculacao (id_vinculacao) VALUES ('vinc-1');
        INSERT INTO comanda (id_comanda, numero) VALUES (1, 15);
        INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Teste');
    )");
}

std::unique_ptr<pqxx::connection> ServidorTramaTeste::novaConexao() const {
    return std::make_unique<pqxx::connection>(stringConexao(m_host, m_porta, m_senha));
}

void ServidorTramaTeste::recriarEsquema() {
    QFile arquivo(QStringLiteral(QUILORA_TRAMA_ESQUEMA_SQL));
    if (!arquivo.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read " + arquivo.fileName().toStdString());
    }
    executar(arquivo.readAll().toStdString());
}

pqxx::result ServidorTramaTeste::executar(const std::string &sql) {
    // No transaction block is opened around the SQL, so other connections see its effects once
    // exec() returns. The object ends with the call, as a pqxx connection takes one transaction
    // object at a time.
    pqxx::nontransaction n(*m_admin);
    return n.exec(sql);
}

QString ServidorTramaTeste::valor(const std::string &sql) {
    const auto r = executar(sql);
    // A query without rows gives the same empty string as a NULL.
    if (r.empty() || r[0][0].is_null()) {
        return {};
    }
    return QString::fromUtf8(r[0][0].c_str());
}

long long ServidorTramaTeste::contar(const std::string &sql) {
    // The query must give a row with a number in it, as count(*) does even on an empty table;
    // converting a NULL throws.
    return executar(sql)[0][0].as<long long>();
}

long long ServidorTramaTeste::conexoesQuilora() {
    return contar("SELECT count(*) FROM pg_stat_activity WHERE application_name = 'Quilora'");
}

bool ServidorTramaTeste::semConexoesQuilora(int limiteMs) {
    QElapsedTimer relogio;
    relogio.start();
    while (conexoesQuilora() != 0) {
        // The limit is looked at only after a count that was not zero, so even a limit of 0 makes
        // one query.
        if (relogio.elapsed() > limiteMs) {
            return false;
        }
        // The events go on meanwhile: a station's closing may still have to pass a relay of
        // the test's own, or a disposal finish on this thread.
        QTest::qWait(20);
    }
    return true;
}
