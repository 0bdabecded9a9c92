// Choosing the back-end from the stored pairing record, and the test store's back-end.
#include "hub/hub_atendimento.h"
#include "hub/hub_atendimento_mock.h"
#include "hub/hub_atendimento_orbe.h"
#include "hub/hub_atendimento_trama.h"
#include "pesagem/pesagem_module.h"
#include "support/ambiente_teste.h"
#include "support/banco_teste.h"
#include "support/hub_teste.h"
#include "support/rede_teste.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

// Checks which back-end the factory builds for the pairing in local storage, and how the test
// store's back-end answers. Before a test runs, init sets up a temporary data folder and takes the
// factory from the weighing module's injector. Factory tests store or delete a pairing with the
// support helpers, then run the factory's coroutines through rodar, which hands back a value or
// the exception thrown. The mock tests build HubAtendimentoMock directly and need no pairing.
Q_DECLARE_METATYPE(VinculacaoAplicativoEnum)

namespace {

// The hub comes in by value so that the coroutine frame keeps it alive while the send is
// suspended. The two raw pointers belong to the caller and must outlive the task. When the send
// throws, *saida stays empty and the exception reaches the caller through the task.
QCoro::Task<> enviarSemAguardarResultado(std::shared_ptr<HubAtendimento> hub, AtendimentoEntity *a,
                                         std::optional<AtendimentoEntity> *saida) {
    *saida = co_await hub->enviarAtendimento(*a);
}

} // namespace

class TstHubAtendimento : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PastaDadosTemporaria> m_dir;
    // The factory as the weighing module registers it.
    std::unique_ptr<ModuleInstance> m_modulo;
    std::shared_ptr<FabricaHubAtendimento> m_fabrica;

private Q_SLOTS:
    void init() {
        m_dir = std::make_unique<PastaDadosTemporaria>();
        QVERIFY(m_dir->isValid());
        m_modulo = std::make_unique<ModuleInstance>(std::make_unique<PesagemModule>());
        m_fabrica = m_modulo->injector().get<FabricaHubAtendimento>();
    }

    void cleanup() {
        // Released in the reverse order of init: the factory first, then the module whose injector
        // gave it, and the folder last, once nothing built on it remains.
        m_fabrica.reset();
        m_modulo.reset();
        m_dir.reset();
    }

    void newInstance_data() {
        QTest::addColumn<VinculacaoAplicativoEnum>("aplicativo");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<bool>("mock");
        // The labels give both the stored number and the enum position because they differ by one:
        // a stored 1 taken for a position would pick orbe instead of trama.
        QTest::newRow("trama (stored 1, position 0)")
            << VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::trama) << "trama" << false;
        QTest::newRow("orbe (stored 2, position 1)")
            << VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::orbe) << "orbe" << false;
        QTest::newRow("test store (stored 3, position 2)")
            << VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::lojaTeste) << "mock" << true;
    }

    void newInstance() {
        QFETCH(VinculacaoAplicativoEnum, aplicativo);
        QFETCH(QString, tipo);
        QFETCH(bool, mock);
        salvarVinculacao(aplicativo, QStringLiteral("127.0.0.1"), QStringLiteral("5432"));

        // Both results are held to the end of the test. If the first hub were destroyed before the
        // second was built, the two could share an address and the pointer comparison would prove
        // nothing.
        auto primeiro = rodar(m_fabrica->newInstance());
        auto segundo = rodar(m_fabrica->newInstance());
        QVERIFY2(!primeiro.erro, qPrintable(mensagemDoErro(primeiro.erro)));
        QVERIFY(!segundo.erro);
        HubAtendimento *hub = primeiro.valor->get();
        QVERIFY(hub);
        if (tipo == QLatin1String("trama")) {
            QVERIFY(dynamic_cast<HubAtendimentoTrama *>(hub));
        } else if (tipo == QLatin1String("orbe")) {
            QVERIFY(dynamic_cast<HubAtendimentoOrbe *>(hub));
        } else {
            QVERIFY(dynamic_cast<HubAtendimentoMock *>(hub));
            // A dynamic_cast also accepts derived classes, so this second check is needed to tell
            // the mock from the orbe back-end.
            QVERIFY(!dynamic_cast<HubAtendimentoOrbe *>(hub));
        }
        // A new instance each time.
        QVERIFY(primeiro.valor->get() != segundo.valor->get());

        auto ehMock = rodar(m_fabrica->isMock());
        QVERIFY(!ehMock.erro);
        QCOMPARE(ehMock.valor, std::optional<bool>(mock));
    }

    void semVinculacao_data() {
        QTest::addColumn<bool>("apagada");
        QTest::newRow("never paired") << false;
        QTest::newRow("pairing deleted") << true;
    }

    void semVinculacao() {
        QFETCH(bool, apagada);
        // Storing a pairing and then deleting it must leave the factory in the same state as a
        // station that was never paired, with the same message from both calls.
        if (apagada) {
            salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
            apagarVinculacao();
        }
        QCOMPARE(mensagemDoErro(rodar(m_fabrica->newInstance()).erro),
                 QStringLiteral("Vinculação não configurada"));
        QCOMPARE(mensagemDoErro(rodar(m_fabrica->isMock()).erro),
                 QStringLiteral("Vinculação não configurada"));
    }

    // A hub resolved earlier keeps working after the pairing record is deleted.
    void hubResolvidoSobreviveAVinculacaoApagada() {
        salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
        auto hub = rodar(m_fabrica->newInstance());
        QVERIFY(!hub.erro);
        apagarVinculacao();
        auto produtos = rodar((*hub.valor)->buscarProduto());
        QVERIFY(!produtos.erro);
        QVERIFY(produtos.valor->has_value());
        QVERIFY(rodar(m_fabrica->newInstance()).erro);
    }

    void aplicativoDesconhecido() {
        salvarVinculacao(VinculacaoAplicativoEnum::trama);
        // Raw SQL gets past the enum type and plants 9, a number outside the three stored values
        // above. The pairing saved just before gives the UPDATE a row to change.
        BancoLocal().getDb()->rawQuery(QStringLiteral("UPDATE vinculacao SET aplicativo = 9"));
        QCOMPARE(mensagemDoErro(rodar(m_fabrica->newInstance()).erro),
                 QStringLiteral("Aplicativo inválido."));
        QCOMPARE(mensagemDoErro(rodar(m_fabrica->isMock()).erro),
                 QStringLiteral("Aplicativo inválido."));
    }

    // The connection test of the server settings, the weighing screen and the start-up: a new
    // back-end of the stored pairing, asked at the address given. A failure of either step is
    // the test's.
    void testarConexaoPelaFabrica() {
        // With no pairing stored, the call fails while choosing the back-end, so the message is
        // about the pairing and not about the closed port.
        const QString fechada = portaFechadaTeste();
        QCOMPARE(mensagemDoErro(rodar(FabricaHubAtendimento::testarConexao(
                                          m_fabrica, QStringLiteral("127.0.0.1"), fechada))
                                    .erro),
                 QStringLiteral("Vinculação não configurada"));

        const VinculacaoEntity loja = salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste);
        QCOMPARE(rodar(FabricaHubAtendimento::testarConexao(m_fabrica, loja)).valor,
                 std::optional<bool>(true));

        // The management server's back-end reaches for the pairing's address: nothing listens.
        AmbienteTeste ambiente;
        ambiente.definir("QUILORA_TRAMA_SENHA_BANCO", QByteArrayLiteral("senha"));
        apagarVinculacao();
        const VinculacaoEntity trama =
            salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"), fechada,
                             QStringLiteral("vinc-2"));
        const auto recusada = rodar(FabricaHubAtendimento::testarConexao(m_fabrica, trama));
        const QString mensagem = mensagemDoErro(recusada.erro);
        QVERIFY2(mensagem.contains(QStringLiteral("a conexão foi recusada")), qPrintable(mensagem));
    }

    void mockProdutos() {
        HubAtendimentoMock hub;
        auto saida = rodar(hub.buscarProduto());
        QVERIFY(!saida.erro);
        QVERIFY(saida.valor->has_value());
        const ProdutoVendidoEntity produtos = **saida.valor;
        QCOMPARE(produtos.produtoPesado,
                 (ProdutoEntity{QStringLiteral("Produto teste 2"), 50, QStringLiteral("id2"), 0}));
        QCOMPARE(produtos.produtoLivre,
                 (ProdutoEntity{QStringLiteral("Produto teste"), 50, QStringLiteral("id1"), 0}));
    }

    void mockEnvio_data() {
        QTest::addColumn<int>("esperaMs");
        QTest::newRow("injected 150 ms") << 150;
        QTest::newRow("production 2 s") << -1;
    }

    // Sending takes its time and gives back the record unchanged.
    void mockEnvio() {
        QFETCH(int, esperaMs);
        auto hub = esperaMs < 0
                       ? std::make_shared<HubAtendimentoMock>()
                       : std::make_shared<HubAtendimentoMock>(std::chrono::milliseconds(esperaMs));
        // A negative esperaMs picks the default constructor, whose wait is 2000 ms. The accepted
        // window is then 1900 to 2999 ms; for 150 ms the integer arithmetic gives 142 to 1149 ms.
        const int esperado = esperaMs < 0 ? 2000 : esperaMs;
        AtendimentoEntity a;
        a.produto = ProdutoEntity{QStringLiteral("Produto teste 2"), 50, QStringLiteral("id2"), 0};
        a.qtd = 0.3;
        a.numeroAtendimento = QStringLiteral("15");
        // Copied before the send, since the hub works on the caller's record: both that record and
        // the returned one are compared with this copy.
        const AtendimentoEntity original = a;
        std::optional<AtendimentoEntity> saida;
        QElapsedTimer relogio;
        relogio.start();
        QVERIFY(!rodar(enviarSemAguardarResultado(hub, &a, &saida)));
        const qint64 ms = relogio.elapsed();
        // Coarse timers (QCoro::sleepFor) may fire up to 5 % early.
        QVERIFY2(ms >= esperado * 95 / 100 && ms < esperado + 1000,
                 qPrintable(QString::number(ms)));
        QCOMPARE(a, original);
        QCOMPARE(saida, std::optional<AtendimentoEntity>(original));
    }

    void mockDemaisOperacoes() {
        HubAtendimentoMock hub;
        QVERIFY(!rodar(hub.verificarSenha(QStringLiteral("qualquer"))));
        QVERIFY(!rodar(hub.verificarSenha(QString())));
        // Neither the address nor the port is usable, and the answer is still true, so the mock's
        // reply can't depend on a connection.
        auto conexao = rodar(hub.testarConexao(QStringLiteral("999.1.1.1"), QStringLiteral("x")));
        QCOMPARE(conexao.valor, std::optional<bool>(true));
        QVERIFY(!rodar(hub.validarVinculacao(QStringLiteral("inexistente"))));
        QVERIFY(!rodar(hub.dispose()));
    }
};

// Runs on a core application without a display; its event loop is what resumes the coroutines. The
// moc include below is needed because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TstHubAtendimento)
#include "tst_hub_atendimento.moc"
