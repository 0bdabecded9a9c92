// The PostgreSQL side of the management database's client, built as a module of its own (see
// trama_pg.h): libpqxx connections, statements and transactions, run on the client's workers.
#include "backends/trama_pg.h"

#include <QDate>
#include <QDateTime>

#include <pqxx/pqxx>

#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace {

using TramaPg::Encerramento;
using TramaPg::Linhas;
using TramaPg::Resultado;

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

class SessaoPg : public TramaSessao {
public:
    explicit SessaoPg(std::string stringConexao)
        : m_stringConexao(std::move(stringConexao)) {}

    // The connection, opened now if there is none. A kept one with something to read while no
    // statement is out is one the server closed (or is closing) meanwhile: it is opened again
    // instead of failing the statement sent next.
    pqxx::connection &conectada() {
        if (m_conexao && (!m_conexao->is_open() || temAlgoParaLer(m_conexao->sock()))) {
            m_conexao.reset();
        }
        if (!m_conexao) {
            m_conexao = std::make_unique<pqxx::connection>(m_stringConexao);
        }
        return *m_conexao;
    }
    pqxx::connection &conexao() { return *m_conexao; }
    void fechar() { m_conexao.reset(); }

private:
    static bool temAlgoParaLer(int socket) {
        if (socket < 0) {
            return true;
        }
#ifdef _WIN32
        WSAPOLLFD fd{static_cast<SOCKET>(socket), POLLRDNORM, 0};
        return ::WSAPoll(&fd, 1, 0) != 0;
#else
        pollfd fd{socket, POLLIN, 0};
        return ::poll(&fd, 1, 0) != 0;
#endif
    }

    std::string m_stringConexao;
    std::unique_ptr<pqxx::connection> m_conexao;
};

class TransacaoPg : public TramaTransacao {
public:
    TransacaoPg(std::shared_ptr<SessaoPg> sessaoPg, std::shared_ptr<Vigia> vigiaConexao)
        : TramaTransacao(sessaoPg, std::move(vigiaConexao))
        , pg(std::move(sessaoPg)) {
        pqxx::connection &conexao = pg->conectada();
        const Vigiado vigiado(*vigia, conexao);
        // Sends BEGIN.
        trabalho = std::make_unique<pqxx::work>(conexao);
    }
    ~TransacaoPg() override { trabalho.reset(); }

    std::shared_ptr<SessaoPg> pg;
    std::unique_ptr<pqxx::work> trabalho;
};

// After a failure the connection stays open only when the server answered it (a rule of the
// management system, a statement it refused): anything else may have left it broken or with a
// statement still running.
void fecharSeIncerta(SessaoPg &sessao, const Vigia &vigia) {
    bool respondida = false;
    try {
        throw;
    } catch (const pqxx::sql_error &) {
        respondida = true;
    } catch (...) {
    }
    if (!respondida || vigia.esgotado()) {
        sessao.fechar();
    }
}

// Inside a catch block: the error as thrown, and whether the vigia had ended the statement.
template <typename R> void falhou(R &resultado, const Vigia &vigia) {
    resultado.erro = std::current_exception();
    resultado.esgotado = vigia.esgotado();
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

Linhas linhas(const pqxx::result &resultado) {
    Linhas lista;
    lista.reserve(static_cast<qsizetype>(resultado.size()));
    for (const auto &linha : resultado) {
        QVariantMap mapa;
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

std::shared_ptr<TramaSessao> criarSessao(std::string stringConexao) {
    return std::make_shared<SessaoPg>(std::move(stringConexao));
}

Resultado<Linhas> executarNaSessao(std::shared_ptr<TramaSessao> base, std::shared_ptr<Vigia> vigia,
                                   std::string sql, QList<QVariant> parametros) {
    auto &sessao = static_cast<SessaoPg &>(*base);
    Resultado<Linhas> resultado;
    try {
        pqxx::connection &conexao = sessao.conectada();
        const Vigiado vigiado(*vigia, conexao);
        pqxx::nontransaction transacao(conexao);
        resultado.valor = linhas(executar(transacao, sql, parametros));
    } catch (...) {
        falhou(resultado, *vigia);
        fecharSeIncerta(sessao, *vigia);
    }
    return resultado;
}

Resultado<Linhas> executarNaTransacao(TramaTransacao *base, std::string sql,
                                      QList<QVariant> parametros) {
    auto *txn = static_cast<TransacaoPg *>(base);
    Resultado<Linhas> resultado;
    try {
        const Vigiado vigiado(*txn->vigia, txn->pg->conexao());
        resultado.valor = linhas(executar(*txn->trabalho, sql, parametros));
    } catch (...) {
        falhou(resultado, *txn->vigia);
    }
    return resultado;
}

Resultado<std::shared_ptr<TramaTransacao>> abrir(std::shared_ptr<TramaSessao> base,
                                                 std::shared_ptr<Vigia> vigia) {
    auto sessao = std::static_pointer_cast<SessaoPg>(base);
    Resultado<std::shared_ptr<TramaTransacao>> resultado;
    try {
        resultado.valor = std::make_shared<TransacaoPg>(sessao, vigia);
    } catch (...) {
        falhou(resultado, *vigia);
        fecharSeIncerta(*sessao, *vigia);
    }
    return resultado;
}

Encerramento encerrar(std::shared_ptr<TramaTransacao> base, bool commit) {
    auto *txn = static_cast<TransacaoPg *>(base.get());
    Encerramento encerramento;
    std::optional<long long> id;
    bool aberta = true;
    try {
        const Vigiado vigiado(*txn->vigia, txn->pg->conexao());
        if (commit) {
            // Its id first: once COMMIT is sent, a lost answer can only be resolved by asking.
            id = txn->trabalho->exec("SELECT txid_current()")[0][0].as<long long>();
            txn->trabalho->commit();
        } else {
            txn->trabalho->abort();
        }
    } catch (const pqxx::in_doubt_error &) {
        falhou(encerramento, *txn->vigia);
        encerramento.emDuvida = id;
        aberta = false;
    } catch (...) {
        // A failed ROLLBACK is not reported: closing the connection discards the transaction.
        if (commit) {
            falhou(encerramento, *txn->vigia);
        }
        aberta = false;
    }
    txn->trabalho.reset();
    if (!aberta || txn->vigia->esgotado()) {
        // Closed here, on the worker, the vigia no longer holding its socket.
        txn->pg->fechar();
    }
    return encerramento;
}

} // namespace

extern "C" Q_DECL_EXPORT const TramaPg::Funcoes *quilora_trama_pg_funcoes() {
    static const TramaPg::Funcoes funcoes{&criarSessao, &executarNaSessao, &executarNaTransacao,
                                          &abrir, &encerrar};
    return &funcoes;
}
