#pragma once

#include "records/atendimento/atendimento_entity.h"
#include "records/produto/produto_vendido_entity.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "records/vinculacao/vinculacao_aplicativo_enum.h"
#include "utils/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The back-end says this device's pairing does not exist (any more).
class NaoVinculadoException : public AppException {
public:
    NaoVinculadoException()
        : AppException(QStringLiteral("Vinculação não realizada.")) {}
};

// A service record could not be stored; the weighing screen shows its sending-error status.
class AtendimentoException : public AppException {
public:
    explicit AtendimentoException(QString message)
        : AppException(std::move(message)) {}
};

// The send left and no answer came back: the back-end may have stored the service, and cannot be
// asked (the cloud). Nothing is sent again on its own; the cashier checks it at the counter.
class AtendimentoIncertoException : public AtendimentoException {
public:
    using AtendimentoException::AtendimentoException;
};

// What a back-end knows of a sale sent earlier, by its `codigoPedido`.
struct ConsultaVenda {
    enum class Destino {
        // It is stored; `numeroAtendimento` is the ticket's number ("#" + number).
        armazenada,
        // It never was, and now never will be.
        ausente,
        // This back-end cannot tell.
        desconhecido,
    };
    Destino destino = Destino::desconhecido;
    std::optional<QString> numeroAtendimento;
};

// The cloud refused the request.
class AutenticacaoException : public AppException {
public:
    AutenticacaoException()
        : AppException(QStringLiteral("Acesso negado.")) {}
};

// The one contract of the three back-ends (local management database, cloud, test store).
// Every operation is a coroutine on the UI thread; implementations keep nothing open between
// operations, so an instance may be dropped at any time after its operations completed.
class HubAtendimento {
public:
    virtual ~HubAtendimento() = default;

    // The two products of the scale; nullopt when the establishment configured none.
    virtual QCoro::Task<std::optional<ProdutoVendidoEntity>> buscarProduto() = 0;
    // Stores one service. May set numeroAtendimento and avulso on `atendimento` itself (the
    // ticket is printed from it) and returns a copy of the changed record. The caller keeps
    // `atendimento` alive until the task completes. Refusals are AtendimentoException.
    virtual QCoro::Task<AtendimentoEntity> enviarAtendimento(AtendimentoEntity &atendimento) = 0;
    // The fate of the sale `codigoPedido`, sent before a crash, a restart or a lost answer;
    // `txid` is the local server's transaction id when the send took one. Fails when the
    // back-end cannot answer now (unreachable, the transaction still running): ask again later.
    virtual QCoro::Task<ConsultaVenda> consultarVenda(QString codigoPedido,
                                                      std::optional<qint64> txid) {
        Q_UNUSED(codigoPedido);
        Q_UNUSED(txid);
        co_return ConsultaVenda{};
    }
    // Completes when the settings password is right; fails with the text to show otherwise.
    virtual QCoro::Task<> verificarSenha(QString senha) = 0;
    // How long a password check may take before it counts as unanswered: this back-end's own
    // limit, so a right password answered late is not taken for a wrong one.
    virtual std::chrono::milliseconds limiteVerificacaoSenha() const {
        return std::chrono::seconds(5);
    }
    // Whether this is the test store, which takes any password.
    virtual bool aceitaQualquerSenha() const { return false; }
    // True when the back-end answers at that address; false or a failure otherwise.
    virtual QCoro::Task<bool> testarConexao(QString host, QString porta) = 0;
    // Completes when the pairing still exists; NaoVinculadoException when the back-end says it
    // does not; any other failure means the answer is unknown.
    virtual QCoro::Task<> validarVinculacao(QString idVinculacao) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

// Makes the back-end of the stored pairing record, chosen by the position of its application
// (trama 0, orbe 1, lojaTeste 2), not by its stored number. The weighing module registers one,
// built from the registry's three back-ends; the pairing record is read again at every call.
class FabricaHubAtendimento {
public:
    using Criar = std::function<std::shared_ptr<HubAtendimento>()>;
    struct Backends {
        Criar trama;
        Criar orbe;
        Criar lojaTeste;
    };

    FabricaHubAtendimento(std::shared_ptr<IVinculacaoService> vinculacaoService, Backends backends);

    // A new back-end. Fails with "Vinculação não configurada" without a record and "Aplicativo
    // inválido." for an application without a back-end.
    QCoro::Task<std::shared_ptr<HubAtendimento>> newInstance() const;
    // Whether the stored pairing record is the test store's.
    QCoro::Task<bool> isMock() const;

    // A new back-end of `fabrica`, asked whether it answers at the address (its
    // `testarConexao`): true, false, or the failure of either step. The factory is held for the
    // whole test, so a caller may go away meanwhile.
    static QCoro::Task<bool> testarConexao(std::shared_ptr<FabricaHubAtendimento> fabrica,
                                           QString host, QString porta);
    // The same at the pairing's address; an absent host or port is tested as empty.
    static QCoro::Task<bool> testarConexao(std::shared_ptr<FabricaHubAtendimento> fabrica,
                                           const VinculacaoEntity &vinculacao);

private:
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    Backends m_backends;
};
