// Tasks owned by an object's scope: they never resume into it once it is cancelled or gone.
#include "support/coro_test.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"
#include "utils/coroutine_scope.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

namespace {

// An owner whose coroutine writes into it after each wait.
struct Dono {
    CoroutineScope escopo;
    int passos = 0;

    QCoro::Task<> andar(int vezes) {
        for (int i = 0; i < vezes; ++i) {
            co_await escopo.sleep(20ms);
            ++passos;
        }
    }

    QCoro::Task<int> dobro(int valor) {
        co_await escopo.sleep(1ms);
        co_return valor * 2;
    }
};

// A sender whose signal the test fires at will.
class Emissor : public QObject {
    Q_OBJECT

Q_SIGNALS:
    void aviso(int numero);
};

QCoro::Task<> falhar() {
    co_await QCoro::sleepFor(1ms);
    throw AppException(QStringLiteral("falhou"));
}

// Errors the guard received while it lives.
class ErrosDoGuard {
public:
    ErrosDoGuard() {
        m_anterior = AsyncGuard::definirHandler(
            [this](const std::exception_ptr &e) { mensagens << mensagemDoErro(e); });
    }
    ~ErrosDoGuard() { AsyncGuard::definirHandler(m_anterior); }
    QStringList mensagens;

private:
    AsyncGuard::Handler m_anterior;
};

} // namespace

class TstCoroutineScope : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void guardEntregaOResultado() {
        Dono dono;
        const auto saida = rodar(dono.escopo.guard(dono.dobro(21)));
        QVERIFY(!saida.erro);
        QCOMPARE(saida.valor, std::optional<int>(42));
    }

    void cancelarParaNoProximoAwait_data() {
        QTest::addColumn<bool>("destruir");
        QTest::newRow("dispose (cancel)") << false;
        QTest::newRow("owner destroyed") << true;
    }

    // The owner goes away between two steps: the step after the wait never runs, and starting
    // the task through its scope reports nothing.
    void cancelarParaNoProximoAwait() {
        QFETCH(bool, destruir);
        ErrosDoGuard erros;
        auto dono = std::make_unique<Dono>();
        // The counter outlives the owner so the test can still read it.
        auto passos = std::make_shared<int>(0);
        dono->escopo.launch([](Dono *d, std::shared_ptr<int> contador) -> QCoro::Task<> {
            // Far more steps than the test waits for, so a slow machine still cancels it midway.
            for (int i = 0; i < 1000; ++i) {
                co_await d->escopo.sleep(20ms);
                ++*contador;
                ++d->passos;
            }
        }(dono.get(), passos));
        // At least two: a loaded machine may run several steps between two looks.
        QTRY_VERIFY(*passos >= 2);
        if (destruir) {
            dono.reset();
        } else {
            dono->escopo.cancel();
        }
        const int vistos = *passos;
        QVERIFY(vistos < 1000);
        QTest::qWait(150);
        QCOMPARE(*passos, vistos);
        QVERIFY(!dono || dono->passos == vistos);
        QCOMPARE(erros.mensagens, QStringList());
    }

    // An error of a launched task still reaches the guard; a cancellation awaited directly is
    // TarefaCancelada.
    void erroVaiAoGuardCancelamentoNao() {
        ErrosDoGuard erros;
        Dono dono;
        dono.escopo.launch(falhar());
        QTRY_COMPARE(erros.mensagens, QStringList{QStringLiteral("falhou")});

        auto tarefa = dono.andar(3);
        dono.escopo.cancel();
        const std::exception_ptr erro = rodar(std::move(tarefa));
        QVERIFY(erro);
        bool cancelada = false;
        try {
            std::rethrow_exception(erro);
        } catch (const TarefaCancelada &) {
            cancelada = true;
        } catch (...) {
        }
        QVERIFY(cancelada);
        QCOMPARE(dono.passos, 0);
        // A scope cancelled before the await does not start waiting at all.
        QVERIFY(rodar(dono.escopo.guard(dono.dobro(1))).erro);
    }

    // The awaited work fails after the owner went away (a send that errs while the screen is
    // being closed): the owner's catch-all must not run, so the failure becomes TarefaCancelada.
    void falhaDepoisDoCancelamentoECancelamento() {
        ErrosDoGuard erros;
        auto dono = std::make_unique<Dono>();
        auto chegouAoCatch = std::make_shared<bool>(false);
        auto terminou = std::make_shared<bool>(false);
        dono->escopo.launch([](Dono *d, std::shared_ptr<bool> catchAll,
                               std::shared_ptr<bool> fim) -> QCoro::Task<> {
            try {
                co_await d->escopo.guard(falhar());
            } catch (const TarefaCancelada &) {
                *fim = true;
                throw;
            } catch (...) {
                // Would touch the dead owner.
                *catchAll = true;
            }
        }(dono.get(), chegouAoCatch, terminou));
        dono.reset();
        QTRY_VERIFY(*terminou);
        QVERIFY(!*chegouAoCatch);
        QCOMPARE(erros.mensagens, QStringList());
        // Not cancelled, the failure itself arrives.
        Dono outro;
        QCOMPARE(mensagemDoErro(rodar(outro.escopo.guard(falhar()))), QStringLiteral("falhou"));
    }

    // capturar hands back the value or the failure, and lets only the cancellation through;
    // tentar does the same for plain code.
    void capturarDevolveValorOuFalha() {
        Dono dono;
        const auto valor = rodar(dono.escopo.capturar(dono.dobro(4)));
        QVERIFY(!valor.erro);
        QVERIFY(valor.valor && valor.valor->ok());
        QCOMPARE(**valor.valor, 8);

        const auto falha = rodar(dono.escopo.capturar(falhar()));
        QVERIFY(!falha.erro);
        QVERIFY(falha.valor && !falha.valor->ok());
        QCOMPARE(falha.valor->mensagem(), QStringLiteral("falhou"));
        QVERIFY(falha.valor->falhouCom<AppException>());
        QVERIFY(!falha.valor->falhouCom<TarefaCancelada>());

        const Resultado<int> agora =
            tentar([]() -> int { throw AppException(QStringLiteral("x")); });
        QCOMPARE(agora.mensagem(), QStringLiteral("x"));
        QCOMPARE(*tentar([] { return 3; }), 3);
        QVERIFY_THROWS_EXCEPTION(TarefaCancelada, tentar([] { throw TarefaCancelada(); }));

        // Cancelled while the task runs: the caller ends, nothing comes back as a failure.
        auto tarefa = dono.escopo.capturar(dono.andar(3));
        dono.escopo.cancel();
        const auto cancelada = rodar(std::move(tarefa));
        QVERIFY(!cancelada.valor);
        QVERIFY(cancelada.erro);
        QVERIFY_THROWS_EXCEPTION(TarefaCancelada, std::rethrow_exception(cancelada.erro));
    }

    // A signal awaited with a limit: true when it comes, false when the limit passes first, and
    // a cancelled scope ends the wait's owner instead of answering.
    void esperarSinalComLimite() {
        Dono dono;
        QTimer emissor;
        emissor.setSingleShot(true);
        emissor.start(10);
        const auto veio = rodar(dono.escopo.esperarSinal(&emissor, &QTimer::timeout, 5s));
        QCOMPARE(veio.valor, std::optional<bool>(true));

        QTimer mudo;
        QElapsedTimer relogio;
        relogio.start();
        const auto naoVeio = rodar(dono.escopo.esperarSinal(&mudo, &QTimer::timeout, 50ms));
        QCOMPARE(naoVeio.valor, std::optional<bool>(false));
        QVERIFY(relogio.elapsed() >= 40);

        // Fired twice before the waiting coroutine runs again, and once more as its limit
        // passes: it resumes once, with true.
        Emissor emissor2;
        int retomadas = 0;
        auto contar = [](Dono *d, Emissor *e, int *vezes) -> QCoro::Task<bool> {
            const bool veio = co_await d->escopo.esperarSinal(e, &Emissor::aviso, 30ms);
            ++*vezes;
            co_return veio;
        };
        auto duasVezes = contar(&dono, &emissor2, &retomadas);
        Q_EMIT emissor2.aviso(1);
        Q_EMIT emissor2.aviso(2);
        const auto umaVez = rodar(std::move(duasVezes));
        QCOMPARE(umaVez.valor, std::optional<bool>(true));
        QTest::qWait(60);
        Q_EMIT emissor2.aviso(3);
        QTest::qWait(10);
        QCOMPARE(retomadas, 1);

        // The sender goes away during the wait: the limit ends it.
        auto emissor3 = std::make_unique<Emissor>();
        auto semEmissor = dono.escopo.esperarSinal(emissor3.get(), &Emissor::aviso, 30ms);
        emissor3.reset();
        QCOMPARE(rodar(std::move(semEmissor)).valor, std::optional<bool>(false));

        auto espera = dono.escopo.esperarSinal(&mudo, &QTimer::timeout, 50ms);
        dono.escopo.cancel();
        const auto cancelada = rodar(std::move(espera));
        QVERIFY(!cancelada.valor);
        QVERIFY_THROWS_EXCEPTION(TarefaCancelada, std::rethrow_exception(cancelada.erro));
    }
};

QTEST_GUILESS_MAIN(TstCoroutineScope)
#include "tst_coroutine_scope.moc"
