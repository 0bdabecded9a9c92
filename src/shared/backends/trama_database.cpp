#include "backends/trama_database.h"

#include "backends/trama_pg.h"
#include "estado/respostas_servidor.h"

#include "utils/deployment_settings.h"
#include "utils/validators.h"

#include "utils/erro_sistema.h"
#include <QCoreApplication>
#include <QCoroFuture>
#include <QDateTime>
#include <QHash>
#include <QLibrary>
#include <QThreadPool>
#include <QTimer>

#include <QtConcurrent/QtConcurrentRun>

#include <mutex>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// A call's result on the UI thread: the value, or the client's error as the screen reports it.
std::exception_ptr erroDoCliente(std::exception_ptr erro, bool esgotado) {
    if (esgotado) {
        // Whatever libpq made of the shut-down socket, the cause is the limit.
        RespostasServidor::semResposta(TramaDatabase::textoTempoEsgotado());
        return std::make_exception_ptr(TramaDatabaseException(TramaDatabase::textoTempoEsgotado()));
    }
    try {
        std::rethrow_exception(erro);
    } catch (const AppException &) {
        return std::current_exception();
    } catch (const std::exception &e) {
        const QString original = QString::fromUtf8(e.what()).trimmed();
        if (const std::optional<QString> texto = TramaDatabase::textoDaFalha(original)) {
            // A failure of the connection, in the station's words; libpq's text to the log.
            ErroSistema::registrar(*texto, original);
            RespostasServidor::semResposta(*texto);
            return std::make_exception_ptr(TramaDatabaseException(*texto));
        }
        // The server's own answer to a statement (a rule of the management system): as it came.
        RespostasServidor::respondeu();
        return std::make_exception_ptr(TramaDatabaseException(original));
    } catch (...) {
        return std::make_exception_ptr(
            TramaDatabaseException(QStringLiteral("Erro desconhecido no banco de dados.")));
    }
}

template <typename T> T obter(TramaPg::Resultado<T> resultado) {
    if (resultado.erro) {
        std::rethrow_exception(erroDoCliente(resultado.erro, resultado.esgotado));
    }
    RespostasServidor::respondeu();
    return std::move(*resultado.valor);
}

// The PostgreSQL module, loaded once on first use: beside the executable first (a Windows
// installation), then at the path the build set (the build tree's module, or in an installed
// Linux build the installation's library folder).
const TramaPg::Funcoes &modulo() {
    static const TramaPg::Funcoes *funcoes = [] {
        QString falha;
        for (const QString &caminho : {QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                           QStringLiteral(QUILORA_TRAMA_PG_NOME),
                                       QStringLiteral(QUILORA_TRAMA_PG_CAMINHO)}) {
            QLibrary biblioteca(caminho);
            using Entrada = const TramaPg::Funcoes *(*)();
            if (const auto entrada =
                    reinterpret_cast<Entrada>(biblioteca.resolve(QUILORA_TRAMA_PG_ENTRADA))) {
                return entrada();
            }
            falha = biblioteca.errorString();
        }
        throw TramaDatabaseException(
            QStringLiteral("Cliente do PostgreSQL indisponível: %1").arg(falha));
    }();
    return *funcoes;
}

// Threads of their own: a statement waiting for a row lock blocks its thread, and the
// transaction holding the lock must still find a free thread to finish, so the pool never
// runs short the way the two-thread global pool would.
QThreadPool &pool() {
    static QThreadPool *instancia = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(256);
        return p;
    }();
    return *instancia;
}

// Runs `funcao(args...)` on a worker of the pool, with a timer on the UI thread (in the awaiting
// coroutine) that lets `vigia` end a statement whose answer is late.
template <typename Funcao, typename... Args>
auto executarNoPool(std::shared_ptr<Vigia> vigia, Funcao funcao, Args... args)
    -> QCoro::Task<std::invoke_result_t<Funcao, Args...>> {
    QTimer relogio;
    relogio.setSingleShot(true);
    QObject::connect(&relogio, &QTimer::timeout, [vigia, &relogio] {
        const std::chrono::milliseconds resto = vigia->verificar();
        if (resto.count() > 0) {
            relogio.start(resto);
        }
    });
    relogio.start(vigia->limite());
    co_return co_await QtConcurrent::run(&pool(), funcao, std::move(args)...);
}

// A statement of a transaction's action that failed on the worker: the client's error as it
// came, turned into the screen's error on the UI thread, where its technical text is logged.
struct FalhaDoComando {
    std::exception_ptr erro;
    bool esgotado = false;
};

// The action's failure, in the screen's words when a statement failed.
std::exception_ptr erroDaAcao(std::exception_ptr erro) {
    try {
        std::rethrow_exception(erro);
    } catch (const FalhaDoComando &falha) {
        return erroDoCliente(falha.erro, falha.esgotado);
    } catch (...) {
        return std::current_exception();
    }
}

// How a transaction ended on its worker: `aberta` once BEGIN went through, then `encerramento`
// tells how it ended; `erroAcao` is BEGIN's or the action's failure.
struct DesfechoTransacao {
    bool aberta = false;
    std::exception_ptr erroAcao;
    TramaPg::Encerramento encerramento;
};

DesfechoTransacao transacaoNoWorker(const TramaPg::Funcoes *pg, std::shared_ptr<TramaSessao> sessao,
                                    std::shared_ptr<Vigia> vigia,
                                    std::function<void(TramaComandos &)> acao) {
    DesfechoTransacao desfecho;
    auto aberta = pg->abrir(std::move(sessao), std::move(vigia));
    if (aberta.erro) {
        desfecho.erroAcao = std::make_exception_ptr(FalhaDoComando{aberta.erro, aberta.esgotado});
        return desfecho;
    }
    desfecho.aberta = true;
    std::shared_ptr<TramaTransacao> txn = std::move(*aberta.valor);
    try {
        TramaComandos comandos(*txn);
        acao(comandos);
    } catch (...) {
        desfecho.erroAcao = std::current_exception();
    }
    desfecho.encerramento = pg->encerrar(std::move(txn), !desfecho.erroAcao);
    return desfecho;
}

// Closes a connection on a worker, never waiting for it here.
void descartar(std::shared_ptr<TramaSessao> sessao) {
    if (sessao) {
        [[maybe_unused]] const auto fim =
            QtConcurrent::run(&pool(), [s = std::move(sessao)]() mutable { s.reset(); });
    }
}

std::string escaparValor(const QString &valor) {
    const QByteArray utf8 = valor.toUtf8();
    std::string resultado = "'";
    for (const char c : utf8) {
        if (c == '\'' || c == '\\') {
            resultado.push_back('\\');
        }
        resultado.push_back(c);
    }
    resultado.push_back('\'');
    return resultado;
}

bool inicioNome(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool parteNome(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

void TramaConexao::lerImplantacao() {
    using Chave = DeploymentSettings::Chave;
    const DeploymentSettings &settings = DeploymentSettings::instance();
    senha = settings.obter(Chave::TramaSenhaBanco);
    if (settings.possui(Chave::TramaUsuario)) {
        usuario = settings.obterOuVazio(Chave::TramaUsuario).trimmed();
    }
    if (settings.possui(Chave::TramaSslmode)) {
        sslmode = settings.obterOuVazio(Chave::TramaSslmode).trimmed();
    }
    certificadoCa = settings.obterOuVazio(Chave::TramaCertificadoCa).trimmed();
}

std::string TramaConexao::stringConexao() const {
    const QString semEspacos = host.trimmed();
    if (semEspacos.isEmpty()) {
        throw TramaDatabaseException(QStringLiteral("Endereço do servidor não informado."));
    }
    if (!EnderecoServidor::hostValido(semEspacos)) {
        // Also a row stored before pairing data was checked. The server is only ever reached
        // over TCP, at that one host.
        throw TramaDatabaseException(
            QStringLiteral("Endereço do servidor inválido: %1").arg(semEspacos));
    }
    static const QStringList modos{QStringLiteral("disable"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-full")};
    if (!modos.contains(sslmode)) {
        throw TramaDatabaseException(
            QStringLiteral("Modo de TLS inválido em trama_sslmode: \"%1\" (use disable, prefer, "
                           "require ou verify-full).")
                .arg(sslmode));
    }
    std::string texto;
    texto += "host=" + escaparValor(semEspacos);
    texto += " port=" + escaparValor(QString::number(porta));
    texto += " dbname='OrnaDB' user=" + escaparValor(usuario);
    texto += " password=" + escaparValor(senha);
    texto += " sslmode=" + escaparValor(sslmode);
    if (!certificadoCa.isEmpty()) {
        texto += " sslrootcert=" + escaparValor(certificadoCa);
    }
    texto += " application_name='Quilora'";
    texto += " connect_timeout='" + std::to_string(TramaLimites::conexaoSegundos) + "'";
    // The server-side limits, set for the whole session at login (no statement of their own).
    const QString opcoes = QStringLiteral("-c lock_timeout=%1 -c statement_timeout=%2 "
                                          "-c idle_in_transaction_session_timeout=%3")
                               .arg(limites.bloqueio.count())
                               .arg(limites.comando.count())
                               .arg(limites.transacaoOciosa.count());
    texto += " options=" + escaparValor(opcoes);
    return texto;
}

int TramaConexao::lerPorta(const QString &porta) {
    // 0 or 70000 would not fail here but reach libpq as another port.
    const std::optional<quint16> numero = EnderecoServidor::porta(porta.trimmed());
    if (!numero) {
        throw TramaDatabaseException(QStringLiteral("Porta inválida: \"%1\"").arg(porta));
    }
    return *numero;
}

TramaDatabase::TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService)
    : TramaDatabase(std::move(vinculacaoService), TramaLimites{}) {}

TramaDatabase::TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService,
                             TramaLimites limites)
    : m_vinculacaoService(std::move(vinculacaoService))
    , m_limites(limites) {}

TramaDatabase::~TramaDatabase() {
    fecharConexaoMantida();
}

void TramaDatabase::fecharConexaoMantida() {
    descartar(std::exchange(m_sessao, nullptr));
}

std::shared_ptr<TramaSessao> TramaDatabase::tomarSessao(const std::string &stringConexao) {
    if (m_sessao && m_stringSessao == stringConexao) {
        return std::exchange(m_sessao, nullptr);
    }
    // Another address or login: the connection kept for the old one goes.
    descartar(std::exchange(m_sessao, nullptr));
    return modulo().criarSessao(stringConexao);
}

void TramaDatabase::devolverSessao(std::shared_ptr<TramaSessao> sessao, std::string stringConexao) {
    if (m_sessao) {
        descartar(std::move(sessao));
        return;
    }
    m_sessao = std::move(sessao);
    m_stringSessao = std::move(stringConexao);
}

std::optional<QString> TramaDatabase::textoDaFalha(const QString &textoLibpq) {
    const QString t = textoLibpq.toLower();
    const auto tem = [&t](const char *trecho) { return t.contains(QLatin1String(trecho)); };
    if (tem("password authentication failed") || tem("no password supplied") ||
        tem("no pg_hba.conf entry") || tem("role \"")) {
        return QStringLiteral("O servidor local recusou o acesso ao banco de dados: verifique o "
                              "usuário e a senha configurados na instalação.");
    }
    if (tem("ssl") || tem("certificate")) {
        return QStringLiteral("Não foi possível estabelecer uma conexão segura com o servidor "
                              "local: verifique a configuração de TLS da instalação.");
    }
    if (tem("connection refused")) {
        return QStringLiteral("Não foi possível conectar ao servidor local: a conexão foi "
                              "recusada. Verifique se ele está ligado e o IP e a porta "
                              "configurados.");
    }
    if (tem("could not translate host name") || tem("name or service not known") ||
        tem("temporary failure in name resolution")) {
        return QStringLiteral("Endereço do servidor local não encontrado: verifique o IP "
                              "configurado.");
    }
    if (tem("timeout expired") || tem("timed out")) {
        return QStringLiteral("O servidor local não respondeu a tempo. Verifique se ele está "
                              "ligado e a rede.");
    }
    if (tem("lock timeout")) {
        return QStringLiteral("O registro está em uso em outro caixa ou balança. Tente "
                              "novamente.");
    }
    if (tem("statement timeout")) {
        return QStringLiteral("O servidor local demorou demais para responder. Tente "
                              "novamente.");
    }
    if (tem("no route to host") || tem("network is unreachable") || tem("host is down")) {
        return QStringLiteral("Sem conexão com o servidor local: verifique o cabo ou o Wi-Fi.");
    }
    if (tem("server closed the connection") || tem("terminating connection") ||
        tem("connection to server") || tem("could not receive data") ||
        tem("could not send data") || tem("broken pipe") || tem("connection reset")) {
        return QStringLiteral("A conexão com o servidor local foi interrompida. Tente "
                              "novamente.");
    }
    return std::nullopt;
}

QString TramaDatabase::textoTempoEsgotado() {
    return QStringLiteral("Tempo limite de resposta do banco de dados excedido.");
}

TramaConexao TramaDatabase::conexaoArmazenada() const {
    const auto vinculacao = m_vinculacaoService->getFirst();
    if (!vinculacao) {
        throw AppException(QStringLiteral("Vinculação não configurada"));
    }
    TramaConexao conexao;
    conexao.host = vinculacao->host.value_or(QString());
    conexao.porta = TramaConexao::lerPorta(vinculacao->porta.value_or(QString()));
    conexao.lerImplantacao();
    conexao.limites = m_limites;
    return conexao;
}

std::pair<std::string, QList<QVariant>>
TramaDatabase::converterParametros(const QString &sql, const QVariantMap &parametros) {
    QString resultado;
    resultado.reserve(sql.size());
    QHash<QString, int> posicoes;
    QList<QVariant> valores;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // A quoted text or name, copied as it is (a doubled quote reopens it).
            const qsizetype fim = sql.indexOf(c, i + 1);
            const qsizetype ate = fim < 0 ? n : fim + 1;
            resultado += QStringView(sql).mid(i, ate - i);
            i = ate;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            const qsizetype fim = sql.indexOf(QLatin1Char('\n'), i);
            const qsizetype ate = fim < 0 ? n : fim;
            resultado += QStringView(sql).mid(i, ate - i);
            i = ate;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const qsizetype fim = sql.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype ate = fim < 0 ? n : fim + 2;
            resultado += QStringView(sql).mid(i, ate - i);
            i = ate;
        } else if (c == QLatin1Char('@') && i + 1 < n && inicioNome(sql.at(i + 1))) {
            qsizetype fim = i + 1;
            while (fim < n && parteNome(sql.at(fim))) {
                ++fim;
            }
            const QString nome = sql.mid(i + 1, fim - i - 1);
            if (!parametros.contains(nome)) {
                throw TramaDatabaseException(
                    QStringLiteral("Parâmetro sem valor na consulta: @%1").arg(nome));
            }
            auto posicao = posicoes.find(nome);
            if (posicao == posicoes.end()) {
                valores.append(parametros.value(nome));
                posicao = posicoes.insert(nome, static_cast<int>(valores.size()));
            }
            resultado += QLatin1Char('$') + QString::number(*posicao);
            i = fim;
        } else {
            resultado += c;
            ++i;
        }
    }
    return {resultado.toStdString(), valores};
}

QCoro::Task<QList<TramaDatabase::Linha>> TramaDatabase::rawQuery(QString sql,
                                                                 QVariantMap queryParameters) {
    auto [texto, valores] = converterParametros(sql, queryParameters);
    const TramaPg::Funcoes &pg = modulo();
    const TramaConexao conexao = conexaoArmazenada();
    std::string stringConexao = conexao.stringConexao();
    std::shared_ptr<TramaSessao> sessao = tomarSessao(stringConexao);
    auto vigia = std::make_shared<Vigia>(conexao.limites.resposta);
    auto resultado = co_await executarNoPool(vigia, pg.executarNaSessao, sessao, vigia,
                                             std::move(texto), std::move(valores));
    devolverSessao(std::move(sessao), std::move(stringConexao));
    co_return obter(std::move(resultado));
}

QList<QVariantMap> TramaComandos::executar(const QString &sql, const QVariantMap &parametros) {
    auto [texto, valores] = TramaDatabase::converterParametros(sql, parametros);
    auto resultado = modulo().executarNaTransacao(&m_txn, std::move(texto), std::move(valores));
    if (resultado.erro) {
        throw FalhaDoComando{resultado.erro, resultado.esgotado};
    }
    return std::move(*resultado.valor);
}

QCoro::Task<QList<TramaDatabase::Linha>>
TramaDatabase::rawQueryEm(TramaConexao conexao, QString sql, QVariantMap queryParameters) {
    auto [texto, valores] = converterParametros(sql, queryParameters);
    const TramaPg::Funcoes &pg = modulo();
    std::shared_ptr<TramaSessao> sessao = pg.criarSessao(conexao.stringConexao());
    auto vigia = std::make_shared<Vigia>(conexao.limites.resposta);
    auto resultado = co_await executarNoPool(vigia, pg.executarNaSessao, sessao, vigia,
                                             std::move(texto), std::move(valores));
    descartar(std::move(sessao));
    co_return obter(std::move(resultado));
}

namespace {

// A failed COMMIT is passed on, unless it was in doubt and the server confirms the commit on a
// new connection to `conexao`.
QCoro::Task<> concluirEncerramento(TramaPg::Encerramento encerramento, TramaConexao conexao) {
    if (!encerramento.erro) {
        co_return;
    }
    if (encerramento.emDuvida) {
        // The COMMIT went out and its answer never came back: the server knows whether it
        // committed. Without a clear "committed" (no answer again, a server without
        // txid_status, or still "in progress": a server that got the COMMIT and has not finished
        // it within the client-side limit, the one case left unknown) the send counts as failed.
        bool confirmado = false;
        try {
            const QString sql = QStringLiteral("SELECT txid_status(@txid) AS situacao");
            const QVariantMap parametros{{QStringLiteral("txid"), *encerramento.emDuvida}};
            const auto linhas = co_await TramaDatabase::rawQueryEm(conexao, sql, parametros);
            confirmado =
                !linhas.isEmpty() && linhas.first().value(QStringLiteral("situacao")).toString() ==
                                         QLatin1String("committed");
        } catch (...) {
            confirmado = false;
        }
        if (confirmado) {
            co_return;
        }
    }
    std::rethrow_exception(erroDoCliente(encerramento.erro, encerramento.esgotado));
}

} // namespace

QCoro::Task<> TramaDatabase::executarTransacao(std::function<void(TramaComandos &)> acao) {
    const TramaConexao conexao = conexaoArmazenada();
    std::string stringConexao = conexao.stringConexao();
    const TramaPg::Funcoes &pg = modulo();
    std::shared_ptr<TramaSessao> sessao = tomarSessao(stringConexao);
    auto vigia = std::make_shared<Vigia>(conexao.limites.resposta);
    const DesfechoTransacao desfecho =
        co_await executarNoPool(vigia, &transacaoNoWorker, &pg, sessao, vigia, std::move(acao));
    // Closed by the module when a failure may have broken it: the next use reconnects.
    devolverSessao(std::move(sessao), std::move(stringConexao));
    if (desfecho.aberta) {
        co_await concluirEncerramento(desfecho.encerramento, conexao);
    }
    if (desfecho.erroAcao) {
        std::rethrow_exception(erroDaAcao(desfecho.erroAcao));
    }
    RespostasServidor::respondeu();
}
