#include "backends/trama_database.h"

#include "utils/deployment_settings.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QHash>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <pqxx/pqxx>

#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// Ends the wait of a worker blocked on a connection that went silent. The worker registers the
// socket when it sends a statement; the UI thread's timer asks `verificar`, and once the
// statement's answer is `limite` late the socket is shut down, so libpq's blocking read returns
// at once with a broken connection. The socket is only touched while a worker has it registered,
// under the lock, so a descriptor already closed (and maybe reused) is never shut down.
class Vigia {
public:
    using Relogio = std::chrono::steady_clock;

    explicit Vigia(std::chrono::milliseconds limite)
        : m_limite(limite) {}

    // From the worker: a statement goes out on `socket` now. Shut down at once when the limit
    // already passed (a transaction whose earlier statement timed out).
    void vigiar(int socket) {
        const std::lock_guard<std::mutex> trava(m_mutex);
        m_socket = socket;
        m_inicio = Relogio::now();
        if (m_esgotado) {
            fechar();
        }
    }
    // From the worker: done with the socket (before closing it).
    void soltar() {
        const std::lock_guard<std::mutex> trava(m_mutex);
        m_socket = -1;
        m_inicio.reset();
    }
    // From the UI thread's timer: ends the statement when its answer is `limite` late; otherwise
    // the time until it may be (the whole limit while no statement is out: connecting has
    // libpq's own limit).
    std::chrono::milliseconds verificar() {
        const std::lock_guard<std::mutex> trava(m_mutex);
        if (m_esgotado) {
            return std::chrono::milliseconds(0);
        }
        if (!m_inicio) {
            return m_limite;
        }
        const auto resto =
            std::chrono::ceil<std::chrono::milliseconds>(*m_inicio + m_limite - Relogio::now());
        if (resto.count() > 0) {
            return resto;
        }
        m_esgotado = true;
        fechar();
        return std::chrono::milliseconds(0);
    }
    bool esgotado() const {
        const std::lock_guard<std::mutex> trava(m_mutex);
        return m_esgotado;
    }
    std::chrono::milliseconds limite() const { return m_limite; }

private:
    void fechar() {
        if (m_socket < 0) {
            return;
        }
        // When libpq then closes the socket, the connection is reset and whatever was still
        // queued to send is dropped: a statement (a COMMIT above all) held up in a broken network
        // never reaches the server after the client gave up on it.
        const linger abrupto{1, 0};
#ifdef _WIN32
        ::setsockopt(static_cast<SOCKET>(m_socket), SOL_SOCKET, SO_LINGER,
                     reinterpret_cast<const char *>(&abrupto), sizeof abrupto);
        ::shutdown(static_cast<SOCKET>(m_socket), SD_BOTH);
#else
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &abrupto, sizeof abrupto);
        ::shutdown(m_socket, SHUT_RDWR);
#endif
    }

    const std::chrono::milliseconds m_limite;
    mutable std::mutex m_mutex;
    int m_socket = -1;
    std::optional<Relogio::time_point> m_inicio;
    bool m_esgotado = false;
};

// One statement on a connection, watched by a vigia for this object's life.
class Vigiado {
public:
    Vigiado(Vigia &vigia, const pqxx::connection_base &conexao)
        : m_vigia(vigia) {
        m_vigia.vigiar(conexao.sock());
    }
    ~Vigiado() { m_vigia.soltar(); }
    Vigiado(const Vigiado &) = delete;
    Vigiado &operator=(const Vigiado &) = delete;

private:
    Vigia &m_vigia;
};

} // namespace

// The connection and its transaction, used on worker threads one call at a time; the handover
// through QFuture orders the calls. Its vigia watches every statement, BEGIN and COMMIT included;
// once one timed out, every later one fails at once.
class TramaTransacao {
public:
    TramaTransacao(const std::string &stringConexao, std::shared_ptr<Vigia> vigiaConexao)
        : conexao(stringConexao)
        , vigia(std::move(vigiaConexao)) {
        const Vigiado vigiado(*vigia, conexao);
        // Sends BEGIN.
        trabalho = std::make_unique<pqxx::work>(conexao);
    }

    pqxx::connection conexao;
    std::shared_ptr<Vigia> vigia;
    std::unique_ptr<pqxx::work> trabalho;
};

namespace {

// Result of a call on a worker: a value or the error, rethrown on the UI thread.
template <typename T> struct Resultado {
    std::optional<T> valor;
    std::exception_ptr erro;

    T obter() {
        if (erro) {
            std::rethrow_exception(erro);
        }
        return std::move(*valor);
    }
};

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
auto noWorker(std::shared_ptr<Vigia> vigia, Funcao funcao, Args... args)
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

std::exception_ptr erroDoCliente(const Vigia &vigia) {
    if (vigia.esgotado()) {
        // Whatever libpq made of the shut-down socket, the cause is the limit.
        return std::make_exception_ptr(TramaDatabaseException(TramaDatabase::textoTempoEsgotado()));
    }
    try {
        throw;
    } catch (const AppException &) {
        return std::current_exception();
    } catch (const std::exception &e) {
        return std::make_exception_ptr(
            TramaDatabaseException(QString::fromUtf8(e.what()).trimmed()));
    } catch (...) {
        return std::make_exception_ptr(
            TramaDatabaseException(QStringLiteral("Erro desconhecido no banco de dados.")));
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

// Parameter values as libpq text; untyped, so the server resolves them against the columns.
std::optional<std::string> textoParametro(const QVariant &valor) {
    if (!valor.isValid() || valor.isNull()) {
        return std::nullopt;
    }
    switch (valor.typeId()) {
    case QMetaType::Bool:
        return std::string(valor.toBool() ? "true" : "false");
    case QMetaType::Double:
    case QMetaType::Float:
        return QString::number(valor.toDouble(), 'g', 17).toStdString();
    case QMetaType::QDateTime:
        // Local date-time as it stands: no time-zone conversion.
        return valor.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toStdString();
    case QMetaType::QDate:
        return valor.toDate().toString(Qt::ISODate).toStdString();
    default:
        return valor.toString().toUtf8().toStdString();
    }
}

// Built-in type ids of the values this layer turns into numbers, booleans or date-times.
enum Oid : pqxx::oid {
    oidBool = 16,
    oidInt8 = 20,
    oidInt2 = 21,
    oidInt4 = 23,
    oidFloat4 = 700,
    oidFloat8 = 701,
    oidTimestamp = 1114,
    oidDate = 1082,
};

QVariant valorCampo(const pqxx::field &campo) {
    if (campo.is_null()) {
        return QVariant();
    }
    const QString texto = QString::fromUtf8(campo.c_str(), static_cast<qsizetype>(campo.size()));
    switch (campo.type()) {
    case oidBool:
        return QVariant(texto == QLatin1String("t"));
    case oidInt2:
    case oidInt4:
    case oidInt8:
        return QVariant(texto.toLongLong());
    case oidFloat4:
    case oidFloat8:
        return QVariant(texto.toDouble());
    case oidTimestamp:
        return QVariant(QDateTime::fromString(texto, Qt::ISODateWithMs));
    case oidDate:
        return QVariant(QDate::fromString(texto, Qt::ISODate));
    default:
        // numeric keeps its exact text; everything else is text.
        return QVariant(texto);
    }
}

QList<TramaDatabase::Linha> linhas(const pqxx::result &resultado) {
    QList<TramaDatabase::Linha> lista;
    lista.reserve(static_cast<qsizetype>(resultado.size()));
    for (const auto &linha : resultado) {
        TramaDatabase::Linha mapa;
        for (const auto &campo : linha) {
            mapa.insert(QString::fromUtf8(campo.name()), valorCampo(campo));
        }
        lista.append(std::move(mapa));
    }
    return lista;
}

template <typename Transacao>
pqxx::result executar(Transacao &transacao, const std::string &sql,
                      const QList<QVariant> &parametros) {
    std::vector<std::optional<std::string>> textos;
    textos.reserve(static_cast<size_t>(parametros.size()));
    for (const auto &valor : parametros) {
        textos.push_back(textoParametro(valor));
    }
    std::vector<const char *> ponteiros;
    ponteiros.reserve(textos.size());
    for (const auto &texto : textos) {
        ponteiros.push_back(texto ? texto->c_str() : nullptr);
    }
    return transacao.exec_params(sql, pqxx::prepare::make_dynamic_params(ponteiros));
}

Resultado<QList<TramaDatabase::Linha>> executarEmConexaoPropria(std::shared_ptr<Vigia> vigia,
                                                                std::string stringConexao,
                                                                std::string sql,
                                                                QList<QVariant> parametros) {
    Resultado<QList<TramaDatabase::Linha>> resultado;
    try {
        // The connection closes when it goes out of scope, after success or failure, and after
        // the vigia let go of its socket.
        pqxx::connection conexao(stringConexao);
        const Vigiado vigiado(*vigia, conexao);
        pqxx::nontransaction transacao(conexao);
        resultado.valor = linhas(executar(transacao, sql, parametros));
    } catch (...) {
        resultado.erro = erroDoCliente(*vigia);
    }
    return resultado;
}

Resultado<QList<TramaDatabase::Linha>> executarNaTransacao(TramaTransacao *txn, std::string sql,
                                                           QList<QVariant> parametros) {
    Resultado<QList<TramaDatabase::Linha>> resultado;
    try {
        const Vigiado vigiado(*txn->vigia, txn->conexao);
        resultado.valor = linhas(executar(*txn->trabalho, sql, parametros));
    } catch (...) {
        resultado.erro = erroDoCliente(*txn->vigia);
    }
    return resultado;
}

Resultado<std::shared_ptr<TramaTransacao>> abrir(std::shared_ptr<Vigia> vigia,
                                                 std::string stringConexao) {
    Resultado<std::shared_ptr<TramaTransacao>> resultado;
    try {
        resultado.valor = std::make_shared<TramaTransacao>(stringConexao, vigia);
    } catch (...) {
        resultado.erro = erroDoCliente(*vigia);
    }
    return resultado;
}

// How a transaction ended: `erro` when it did not commit (or the COMMIT's answer was lost, with
// `emDuvida` then the transaction's id to ask the server about).
struct Encerramento {
    std::exception_ptr erro;
    std::optional<long long> emDuvida;
};

Encerramento encerrar(std::shared_ptr<TramaTransacao> txn, bool commit) {
    Encerramento encerramento;
    std::optional<long long> id;
    try {
        const Vigiado vigiado(*txn->vigia, txn->conexao);
        if (commit) {
            // Its id first: once COMMIT is sent, a lost answer can only be resolved by asking.
            id = txn->trabalho->exec("SELECT txid_current()")[0][0].as<long long>();
            txn->trabalho->commit();
        } else {
            txn->trabalho->abort();
        }
    } catch (const pqxx::in_doubt_error &) {
        encerramento.erro = erroDoCliente(*txn->vigia);
        encerramento.emDuvida = id;
    } catch (...) {
        // A failed ROLLBACK is not reported: closing the connection discards the transaction.
        if (commit) {
            encerramento.erro = erroDoCliente(*txn->vigia);
        }
    }
    // Closes the connection here, on the worker, the vigia no longer holding its socket.
    txn->trabalho.reset();
    txn->conexao.disconnect();
    return encerramento;
}

bool inicioNome(QChar c) {
    return c.isLetter() || c == QLatin1Char('_');
}

bool parteNome(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

} // namespace

std::string TramaConexao::stringConexao() const {
    const QString semEspacos = host.trimmed();
    if (semEspacos.isEmpty()) {
        throw TramaDatabaseException(QStringLiteral("Endereço do servidor não informado."));
    }
    if (semEspacos.startsWith(QLatin1Char('/')) || semEspacos.startsWith(QLatin1Char('@'))) {
        // libpq reads these as Unix-domain sockets; the server is only ever reached over TCP.
        throw TramaDatabaseException(
            QStringLiteral("Endereço do servidor inválido: %1").arg(semEspacos));
    }
    std::string texto;
    texto += "host=" + escaparValor(host);
    texto += " port=" + escaparValor(QString::number(porta));
    texto += " dbname='OrnaDB' user='postgres'";
    texto += " password=" + escaparValor(senha);
    texto += " sslmode='disable' application_name='Quilora'";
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
    bool ok = false;
    const int numero = porta.trimmed().toInt(&ok, 10);
    if (!ok) {
        throw TramaDatabaseException(QStringLiteral("Porta inválida: \"%1\"").arg(porta));
    }
    return numero;
}

TramaDatabase::TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService)
    : TramaDatabase(std::move(vinculacaoService), TramaLimites{}) {}

TramaDatabase::TramaDatabase(std::shared_ptr<IVinculacaoService> vinculacaoService,
                             TramaLimites limites)
    : m_vinculacaoService(std::move(vinculacaoService))
    , m_limites(limites) {}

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
    conexao.senha =
        DeploymentSettings::instance().obter(DeploymentSettings::Chave::TramaSenhaBanco);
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

QCoro::Task<QList<TramaDatabase::Linha>>
TramaDatabase::rawQuery(QString sql, QVariantMap queryParameters, TramaTransacao *txn) {
    if (!txn) {
        co_return co_await rawQueryEm(conexaoArmazenada(), std::move(sql),
                                      std::move(queryParameters));
    }
    auto [texto, valores] = converterParametros(sql, queryParameters);
    auto resultado = co_await noWorker(txn->vigia, &executarNaTransacao, txn, std::move(texto),
                                       std::move(valores));
    co_return resultado.obter();
}

QCoro::Task<QList<TramaDatabase::Linha>>
TramaDatabase::rawQueryEm(TramaConexao conexao, QString sql, QVariantMap queryParameters) {
    auto [texto, valores] = converterParametros(sql, queryParameters);
    const std::string stringConexao = conexao.stringConexao();
    auto vigia = std::make_shared<Vigia>(conexao.limites.resposta);
    auto resultado = co_await noWorker(vigia, &executarEmConexaoPropria, vigia, stringConexao,
                                       std::move(texto), std::move(valores));
    co_return resultado.obter();
}

QCoro::Task<std::shared_ptr<TramaTransacao>> TramaDatabase::abrirTransacao(TramaConexao conexao) {
    const std::string stringConexao = conexao.stringConexao();
    auto vigia = std::make_shared<Vigia>(conexao.limites.resposta);
    auto resultado = co_await noWorker(vigia, &abrir, vigia, stringConexao);
    co_return resultado.obter();
}

QCoro::Task<> TramaDatabase::encerrarTransacao(std::shared_ptr<TramaTransacao> txn, bool commit,
                                               TramaConexao conexao) {
    const std::shared_ptr<Vigia> vigia = txn->vigia;
    const Encerramento encerramento = co_await noWorker(vigia, &encerrar, std::move(txn), commit);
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
            const auto linhas = co_await rawQueryEm(conexao, sql, parametros);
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
    std::rethrow_exception(encerramento.erro);
}
