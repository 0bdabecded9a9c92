#include "backends/trama_database.h"

#include "utils/deployment_settings.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <pqxx/pqxx>

#include <string>
#include <vector>

// The connection and its transaction, used on worker threads one call at a time; the handover
// through QFuture orders the calls.
class TramaTransacao {
public:
    explicit TramaTransacao(const std::string &stringConexao)
        : conexao(stringConexao)
        , trabalho(std::make_unique<pqxx::work>(conexao)) {}

    pqxx::connection conexao;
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

std::exception_ptr erroDoCliente() {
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

Resultado<QList<TramaDatabase::Linha>>
executarEmConexaoPropria(std::string stringConexao, std::string sql, QList<QVariant> parametros) {
    Resultado<QList<TramaDatabase::Linha>> resultado;
    try {
        // The connection closes when it goes out of scope, after success or failure.
        pqxx::connection conexao(stringConexao);
        pqxx::nontransaction transacao(conexao);
        resultado.valor = linhas(executar(transacao, sql, parametros));
    } catch (...) {
        resultado.erro = erroDoCliente();
    }
    return resultado;
}

Resultado<QList<TramaDatabase::Linha>> executarNaTransacao(TramaTransacao *txn, std::string sql,
                                                           QList<QVariant> parametros) {
    Resultado<QList<TramaDatabase::Linha>> resultado;
    try {
        resultado.valor = linhas(executar(*txn->trabalho, sql, parametros));
    } catch (...) {
        resultado.erro = erroDoCliente();
    }
    return resultado;
}

Resultado<std::shared_ptr<TramaTransacao>> abrir(std::string stringConexao) {
    Resultado<std::shared_ptr<TramaTransacao>> resultado;
    try {
        resultado.valor = std::make_shared<TramaTransacao>(stringConexao);
    } catch (...) {
        resultado.erro = erroDoCliente();
    }
    return resultado;
}

Resultado<bool> encerrar(std::shared_ptr<TramaTransacao> txn, bool commit) {
    Resultado<bool> resultado;
    try {
        if (commit) {
            txn->trabalho->commit();
        } else {
            txn->trabalho->abort();
        }
        resultado.valor = true;
    } catch (...) {
        // A failed ROLLBACK is not reported: closing the connection discards the transaction.
        if (commit) {
            resultado.erro = erroDoCliente();
        } else {
            resultado.valor = true;
        }
    }
    // Closes the connection here, on the worker.
    txn->trabalho.reset();
    txn->conexao.disconnect();
    return resultado;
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
    texto += " connect_timeout='" + std::to_string(TramaDatabase::connectTimeoutSegundos) + "'";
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
    : m_vinculacaoService(std::move(vinculacaoService)) {}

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
    auto [texto, valores] = converterParametros(sql, queryParameters);
    if (txn) {
        auto resultado = co_await QtConcurrent::run(&pool(), &executarNaTransacao, txn,
                                                    std::move(texto), std::move(valores));
        co_return resultado.obter();
    }
    const std::string stringConexao = conexaoArmazenada().stringConexao();
    auto resultado = co_await QtConcurrent::run(&pool(), &executarEmConexaoPropria, stringConexao,
                                                std::move(texto), std::move(valores));
    co_return resultado.obter();
}

QCoro::Task<QList<TramaDatabase::Linha>>
TramaDatabase::rawQueryEm(TramaConexao conexao, QString sql, QVariantMap queryParameters) {
    auto [texto, valores] = converterParametros(sql, queryParameters);
    const std::string stringConexao = conexao.stringConexao();
    auto resultado = co_await QtConcurrent::run(&pool(), &executarEmConexaoPropria, stringConexao,
                                                std::move(texto), std::move(valores));
    co_return resultado.obter();
}

QCoro::Task<std::shared_ptr<TramaTransacao>> TramaDatabase::abrirTransacao(TramaConexao conexao) {
    const std::string stringConexao = conexao.stringConexao();
    auto resultado = co_await QtConcurrent::run(&pool(), &abrir, stringConexao);
    co_return resultado.obter();
}

QCoro::Task<> TramaDatabase::encerrarTransacao(std::shared_ptr<TramaTransacao> txn, bool commit) {
    auto resultado = co_await QtConcurrent::run(&pool(), &encerrar, std::move(txn), commit);
    resultado.obter();
}
