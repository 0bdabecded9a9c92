#include "hub/hub_atendimento_mock.h"

#include "estado/respostas_servidor.h"

#include <QCoroTimer>

// The test store answers every request itself: it counts as a back-end that answers.
QCoro::Task<std::optional<ProdutoVendidoEntity>> HubAtendimentoMock::buscarProduto() {
    RespostasServidor::respondeu();
    ProdutoVendidoEntity produtos;
    produtos.produtoPesado =
        ProdutoEntity{QStringLiteral("Produto teste 2"), 50, QStringLiteral("id2"), 0};
    produtos.produtoLivre =
        ProdutoEntity{QStringLiteral("Produto teste"), 50, QStringLiteral("id1"), 0};
    co_return produtos;
}

QCoro::Task<AtendimentoEntity>
HubAtendimentoMock::enviarAtendimento(AtendimentoEntity &atendimento) {
    // Read before suspending: this hub may be gone when the wait ends.
    const auto espera = m_esperaEnvio;
    co_await QCoro::sleepFor(espera);
    RespostasServidor::respondeu();
    // An explicit copy: g++ 12 moves from a reference parameter named in co_return.
    co_return AtendimentoEntity(atendimento);
}

QCoro::Task<> HubAtendimentoMock::verificarSenha(QString) {
    RespostasServidor::respondeu();
    co_return;
}

QCoro::Task<bool> HubAtendimentoMock::testarConexao(QString, QString) {
    RespostasServidor::respondeu();
    co_return true;
}

QCoro::Task<> HubAtendimentoMock::validarVinculacao(QString) {
    RespostasServidor::respondeu();
    co_return;
}

QCoro::Task<> HubAtendimentoMock::dispose() {
    co_return;
}
