/*
 * Exercises the weight stabiliser through both its entrances: verificarPeso, which calls a weight
 * stable after six equal reports in a row, and verificarLeitura, which by default judges a run of
 * equal readings by their number and time span. Each test records the statuses passed to an
 * awaited callback and the weights sent by the pesoEstavel signal, where 0.0 means the scale was
 * emptied. Table-driven tests feed readings with given timestamps, so they don't depend on real
 * time. The silence, timer and destruction tests do wait on a running event loop, with waits
 * chosen around the 300 ms in `tempos`.
 */
#include "scale/estabilizador_peso.h"
#include "support/coro_test.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Short periods so that silence is quick to reach; the rules are the same.
const EstabilizadorPeso::Tempos tempos{20ms, 300ms};

// Both the callback and the signal connection keep a bare pointer to this object, so it must
// outlive the stabiliser and must not be moved. The tests declare it first for that reason: locals
// are destroyed in reverse order.
struct Observador {
    QList<EnumStatusLeitura::Valor> status;
    QList<double> eventos;

    EstabilizadorPeso::OnStatusChanged callback() {
        // This coroutine finishes without suspending, so the status is already in the list when
        // the stabiliser continues, and no captured pointer is used after a wait.
        return [this](EnumStatusLeitura s) -> QCoro::Task<> {
            status << s;
            co_return;
        };
    }
    // The stabiliser is also the context object, so the connection ends with it. Call this before
    // the first reading, since earlier signals are not recorded.
    void ligar(EstabilizadorPeso &e) {
        QObject::connect(&e, &EstabilizadorPeso::pesoEstavel, &e,
                         [this](double p) { eventos << p; });
    }
};

QList<EnumStatusLeitura::Valor> repetir(EnumStatusLeitura::Valor v, int n) {
    return QList<EnumStatusLeitura::Valor>(n, v);
}

QCoro::Task<> esperar(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

// Answers written as "ms:kg" (when, from the first, and the weight) or "ms:M" (marked moving),
// separated by blanks, with the times given rather than waited for: the rule is measured on the
// answers' own timestamps, whatever the machine's load.
QList<LeituraPeso> leituras(const QString &texto) {
    // One start instant serves the whole list. Reading the clock again for each item would add the
    // parsing time to the gaps, and a span meant to be exactly 400 ms would no longer be exact.
    const auto inicio = std::chrono::steady_clock::now();
    QList<LeituraPeso> lista;
    for (const QString &item : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Each item needs its colon, because partes[1] is read unconditionally. Extra blanks
        // between items are harmless, as empty parts are skipped.
        const QStringList partes = item.split(QLatin1Char(':'));
        LeituraPeso leitura;
        leitura.instante = inicio + std::chrono::milliseconds(partes[0].toInt());
        if (partes[1] != QLatin1String("M")) {
            // A reading marked "M" skips this and keeps its weight unset, which differs from a
            // weight of 0: the first means moving, the second an empty scale.
            leitura.peso = partes[1].toDouble();
        }
        lista << leitura;
    }
    return lista;
}

// "0:0.5 100:0.5 ..." for `n` readings of `kg`, `passo` ms apart from `inicio`.
QString iguais(double kg, int n, int passo = 100, int inicio = 0) {
    QStringList itens;
    // The span is (n - 1) * passo, not n * passo. For example, iguais(0.5, 4, 100, 400) gives
    // readings at 400, 500, 600 and 700, a span of 300 ms.
    for (int i = 0; i < n; ++i) {
        itens << QStringLiteral("%1:%2").arg(inicio + i * passo).arg(kg);
    }
    return itens.join(QLatin1Char(' '));
}

} // namespace

// Qt Test runs the private slots one by one and pairs a slot with its `_data` sibling, running it
// once per row. The slots share no state, because each one that needs a stabiliser builds its own.
class TstEstabilizadorPeso : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enumeracao();
    void sequencias_data();
    void sequencias();
    void rapida_data();
    void rapida();
    void rapidaSilencioEMovimento();
    void silencioEsvazia();
    void esvaziadoNaoVerifica();
    void pesoZeroContinuoEsvazia();
    void aguardaCallbackAntesDeComparar();
    void destruirDuranteCallback();
};

void TstEstabilizadorPeso::enumeracao() {
    QCOMPARE(EnumStatusLeitura::values().size(), 3);
    const QStringList textos{"Sem peso", "Pesando", "Pesado"};
    // Pins number, position and text together: 0 is "Sem peso", 1 "Pesando", 2 "Pesado".
    // Reordering the enum fails here.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(EnumStatusLeitura::values()[i].value(), i);
        QCOMPARE(EnumStatusLeitura::values()[i].displayText(), textos[i]);
    }
}

void TstEstabilizadorPeso::sequencias_data() {
    QTest::addColumn<QList<double>>("pesos");
    QTest::addColumn<QList<double>>("eventos");
    QTest::addColumn<QList<EnumStatusLeitura::Valor>>("status");
    QTest::addColumn<double>("pesoFinal");

    using S = EnumStatusLeitura;
    // The callback gets `pesando` for each of the six reports, and the sixth then adds `pesado`,
    // which makes seven statuses for six weights.
    QTest::newRow("six equal: one event")
        << QList<double>(6, 0.35) << QList<double>{0.35}
        << repetir(S::pesando, 6) + QList<S::Valor>{S::pesado} << 0.35;
    // The seventh report arrives when the plate is already weighed, so it adds neither a status
    // nor an event.
    QTest::newRow("seven equal: still one")
        << QList<double>(7, 0.35) << QList<double>{0.35}
        << repetir(S::pesando, 6) + QList<S::Valor>{S::pesado} << 0.35;
    QTest::newRow("five equal: none")
        << QList<double>(5, 0.35) << QList<double>{} << repetir(S::pesando, 5) << 0.35;
    // The report that changes the weight counts as the first of the new run: 0.350 is dropped and
    // the six 0.352 that follow are enough.
    QTest::newRow("count restarts at a change")
        << QList<double>{0.350, 0.352, 0.352, 0.352, 0.352, 0.352, 0.352} << QList<double>{0.352}
        << repetir(S::pesando, 7) + QList<S::Valor>{S::pesado} << 0.352;
    // Ten reports of 0.5 in all, but split five and five by the 0.6, so neither run reaches six.
    QTest::newRow("an interruption restarts the count")
        << QList<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.6, 0.5, 0.5, 0.5, 0.5, 0.5} << QList<double>{}
        << repetir(S::pesando, 11) << 0.5;
    QTest::newRow("no tolerance") << QList<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.5000001}
                                  << QList<double>{} << repetir(S::pesando, 6) << 0.5000001;
    // Six equal reports of 0.6 would be stable on their own. They are ignored because a weighed
    // plate keeps its weight until the scale is emptied, so peso() stays at 0.4.
    QTest::newRow("food added after weighed")
        << QList<double>(6, 0.4) + QList<double>{0.6, 0.6, 0.6, 0.6, 0.6, 0.6} << QList<double>{0.4}
        << repetir(S::pesando, 6) + QList<S::Valor>{S::pesado} << 0.4;
}

void TstEstabilizadorPeso::sequencias() {
    QFETCH(QList<double>, pesos);
    QFETCH(QList<double>, eventos);
    QFETCH(QList<EnumStatusLeitura::Valor>, status);
    QFETCH(double, pesoFinal);

    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    for (const double p : pesos) {
        // The task runs to its end before the next weight goes in, so reports never overlap. A
        // true result from executar fails the row.
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(p)));
    }
    QCOMPARE(obs.eventos, eventos);
    QCOMPARE(obs.status, status);
    QCOMPARE(estabilizador.peso(), pesoFinal);
    // Works because no row empties the scale: a row ends in `pesado` if it had an event and in
    // `pesando` if not.
    QCOMPARE(estabilizador.status().value(),
             int(eventos.isEmpty() ? EnumStatusLeitura::pesando : EnumStatusLeitura::pesado));

    // "Como a balança antiga" fed with every answer: the same, and the empty answers and the
    // frames marked moving between the weights are not reports at all (they neither count nor
    // restart the count), as before.
    Observador antigo;
    EstabilizadorPeso regraAntiga(antigo.callback(), tempos);
    antigo.ligar(regraAntiga);
    regraAntiga.definirEstabilizacao(EnumEstabilizacao::comoBalancaAntiga);
    for (const double p : pesos) {
        // Three intruders go before every weight, so the row of six equal weights becomes 24
        // readings and must still give one event and seven statuses.
        for (const std::optional<double> intruso :
             {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-0.1)}) {
            QVERIFY(!CoroTest::executar(regraAntiga.verificarLeitura(LeituraPeso{intruso})));
        }
        QVERIFY(!CoroTest::executar(regraAntiga.verificarLeitura(LeituraPeso{p})));
    }
    QCOMPARE(antigo.eventos, eventos);
    QCOMPARE(antigo.status, status);
    QCOMPARE(regraAntiga.peso(), pesoFinal);
}

void TstEstabilizadorPeso::rapida_data() {
    QTest::addColumn<QString>("respostas");
    QTest::addColumn<double>("tara");
    QTest::addColumn<QList<double>>("eventos");
    QTest::addColumn<int>("statusFinal");
    // Of the last stable weight: its readings and the time between the first and the last.
    QTest::addColumn<int>("leituras");
    QTest::addColumn<int>("faixa");

    using S = EnumStatusLeitura;
    const QString pesado = iguais(0.5, 5);
    // The span runs from the first reading to the last: 0 to 400 ms, which just meets the limit.
    // The next row, ending at 300 ms, does not.
    QTest::newRow("five readings 100 ms apart span 400 ms")
        << pesado << 0.0 << QList<double>{0.5} << int(S::pesado) << 5 << 400;
    QTest::newRow("four span 300 ms: not yet")
        << iguais(0.5, 4) << 0.0 << QList<double>{} << int(S::pesando) << 0 << 0;
    // Eight readings are plenty in number but cover only 7 * 50 = 350 ms. The ninth, in the next
    // row, brings the span to 400.
    QTest::newRow("many readings under 400 ms: not yet")
        << iguais(0.5, 8, 50) << 0.0 << QList<double>{} << int(S::pesando) << 0 << 0;
    QTest::newRow("nine readings 50 ms apart")
        << iguais(0.5, 9, 50) << 0.0 << QList<double>{0.5} << int(S::pesado) << 9 << 400;
    // Number and span are both required. Here 500 ms is long enough but two readings are not; the
    // next row adds a third at 1000 ms, and the span reported is then the real 1000 ms, not the
    // 400 ms minimum.
    QTest::newRow("two readings 500 ms apart are too few")
        << iguais(0.5, 2, 500) << 0.0 << QList<double>{} << int(S::pesando) << 0 << 0;
    QTest::newRow("three readings 500 ms apart")
        << iguais(0.5, 3, 500) << 0.0 << QList<double>{0.5} << int(S::pesado) << 3 << 1000;
    // Without the restart, the run would go from 0 to 700 ms and be stable. After the moving frame
    // it covers only 400 to 700, which is 300 ms.
    QTest::newRow("a frame marked moving restarts the run")
        << iguais(0.5, 4) + " 350:M " + iguais(0.5, 4, 100, 400) << 0.0 << QList<double>{}
        << int(S::pesando) << 0 << 0;
    QTest::newRow("after the moving frame, 400 ms more")
        << iguais(0.5, 4) + " 350:M " + iguais(0.5, 5, 100, 400) << 0.0 << QList<double>{0.5}
        << int(S::pesado) << 5 << 400;
    QTest::newRow("frames marked moving never weigh")
        << "0:M 100:M 200:M 300:M 400:M 500:M 600:M" << 0.0 << QList<double>{} << int(S::pesando)
        << 0 << 0;
    QTest::newRow("a different weight restarts the run")
        << iguais(0.5, 4) + " " + iguais(0.52, 5, 100, 400) << 0.0 << QList<double>{0.52}
        << int(S::pesado) << 5 << 400;
    QTest::newRow("no tolerance") << "0:0.5 100:0.5 200:0.5 300:0.5 400:0.5000001" << 0.0
                                  << QList<double>{} << int(S::pesando) << 0 << 0;
    // No 0.0 event either: emptying is announced only when the scale leaves another status, and
    // here it never left `semPeso`.
    QTest::newRow("empty scale answering 0: nothing")
        << iguais(0, 10) << 0.0 << QList<double>{} << int(S::semPeso) << 0 << 0;
    QTest::newRow("below the tare: nothing")
        << iguais(0.3, 10) << 0.35 << QList<double>{} << int(S::semPeso) << 0 << 0;
    // The limit is exclusive: 0.3 under a tare of 0.35 is an empty scale, while 0.35 itself is
    // weighed.
    QTest::newRow("the tare itself is a plate (refused later)")
        << iguais(0.35, 5) << 0.35 << QList<double>{0.35} << int(S::pesado) << 5 << 400;
    QTest::newRow("food added after weighed") << pesado + " " + iguais(0.6, 6, 100, 500) << 0.0
                                              << QList<double>{0.5} << int(S::pesado) << 5 << 400;
    QTest::newRow("moving after weighed: still weighed")
        << pesado + " 500:M 600:M 700:M" << 0.0 << QList<double>{0.5} << int(S::pesado) << 5 << 400;
    QTest::newRow("lifted: two empty answers")
        << pesado + " 500:0 600:0" << 0.0 << QList<double>{0.5, 0.0} << int(S::semPeso) << 5 << 400;
    // The empty answers at 700 and 900 do not add up to a lift, because the moving frame at 800
    // breaks their run just as the 0.5 at 600 does.
    QTest::newRow("one empty answer is a plate jiggled, not lifted")
        << pesado + " 500:0 600:0.5 700:0 800:M 900:0.000 1000:0.5" << 0.0 << QList<double>{0.5}
        << int(S::pesado) << 5 << 400;
    QTest::newRow("lifted to below the tare, or negative")
        << pesado + " 500:0.2 600:-0.004" << 0.35 << QList<double>{0.5, 0.0} << int(S::semPeso) << 5
        << 400;
    // The plate was never stable, yet the 0.0 event is still sent, since the status had left
    // `semPeso`. The readings and span stay 0 because they describe stable weights only.
    QTest::newRow("put and lifted before it settled")
        << "0:0.5 100:0.5 200:0 300:0" << 0.0 << QList<double>{0.0} << int(S::semPeso) << 0 << 0;
    QTest::newRow("the next plate after a lift")
        << pesado + " 500:0 600:0 " + iguais(0.7, 5, 100, 700) << 0.0
        << QList<double>{0.5, 0.0, 0.7} << int(S::pesado) << 5 << 400;
    // The new run covers 700 to 1000 ms, only 300. The expected 5 and 400 still belong to the
    // first weighing: neither the lift nor an unfinished run clears them.
    QTest::newRow("a lifted plate put back is weighed again from the start")
        << pesado + " 500:0 600:0 " + iguais(0.5, 4, 100, 700) << 0.0 << QList<double>{0.5, 0.0}
        << int(S::pesando) << 5 << 400;
}

void TstEstabilizadorPeso::rapida() {
    QFETCH(QString, respostas);
    QFETCH(double, tara);
    QFETCH(QList<double>, eventos);
    QFETCH(int, statusFinal);
    QFETCH(int, leituras);
    QFETCH(int, faixa);

    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    QCOMPARE(estabilizador.estabilizacao(), EnumEstabilizacao::rapida);
    estabilizador.definirLimiteVazio(tara);
    // The `::` is needed because the fetched column `leituras` hides the helper function of the
    // same name.
    for (const LeituraPeso &leitura : ::leituras(respostas)) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarLeitura(leitura)));
    }
    QCOMPARE(obs.eventos, eventos);
    QCOMPARE(estabilizador.status().value(), statusFinal);
    // Each stable weight is told once, with one `pesado`; an empty scale once, with `semPeso`.
    QCOMPARE(obs.status.count(EnumStatusLeitura::pesado), eventos.size() - eventos.count(0.0));
    // For the events {0.5, 0.0, 0.7} this expects one `semPeso`, and the line above expects 3 - 1
    // = 2 `pesado`.
    QCOMPARE(obs.status.count(EnumStatusLeitura::semPeso), eventos.count(0.0));
    QCOMPARE(estabilizador.leiturasDoUltimoPeso(), leituras);
    QCOMPARE(estabilizador.faixaDoUltimoPeso().count(), qint64(faixa));
}

void TstEstabilizadorPeso::rapidaSilencioEMovimento() {
    // Silence still means a scale that stopped answering; a scale that answers "moving" is
    // answering, and a weighed plate stays weighed meanwhile.
    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    for (const LeituraPeso &leitura : leituras(iguais(0.8, 5))) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarLeitura(leitura)));
    }
    QCOMPARE(obs.eventos, QList<double>{0.8});
    QElapsedTimer relogio;
    relogio.start();
    // 700 ms is more than twice the silence limit, so if answers without a weight did not count as
    // answers, the scale would be emptied inside this loop.
    while (relogio.elapsed() < 700) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarLeitura(LeituraPeso{})));
        // Waiting here runs the event loop, which lets the silence check fire between answers. A
        // plain sleep would block it and prove nothing.
        QTest::qWait(50);
    }
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::pesado));
    QCOMPARE(obs.eventos, QList<double>{0.8});
    relogio.restart();
    QTRY_COMPARE(obs.eventos, (QList<double>{0.8, 0.0}));
    QVERIFY2(relogio.elapsed() > 300, qPrintable(QString::number(relogio.elapsed())));
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::semPeso));
}

void TstEstabilizadorPeso::silencioEsvazia() {
    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    // Nothing reported yet and status semPeso: silence changes nothing.
    QTest::qWait(400);
    // The 400 ms wait is longer than the 300 ms limit, so an unwanted check would have shown
    // itself by now.
    QVERIFY(obs.status.isEmpty());
    QVERIFY(obs.eventos.isEmpty());

    for (int i = 0; i < 6; ++i) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(1.2)));
    }
    QCOMPARE(obs.eventos, QList<double>{1.2});
    // Reports in pesado only refresh the time: keep the plate "on" for a while.
    QElapsedTimer relogio;
    relogio.start();
    // Five waits of 100 ms make 500 ms in total, past the limit, but no single gap reaches 300 ms.
    // The weight changes from 1.2 to 1.5 to show that it is not weighed again.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(1.5)));
    }
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::pesado));
    // The clock restarts right after the last report, so the check below measures the silence
    // itself and not the time the plate spent on the scale.
    relogio.restart();
    QTRY_COMPARE(obs.eventos.size(), 2);
    QVERIFY2(relogio.elapsed() > 300, qPrintable(QString::number(relogio.elapsed())));
    QCOMPARE(obs.eventos[1], 0.0);
    QCOMPARE(obs.status.back(), EnumStatusLeitura::semPeso);
    QCOMPARE(estabilizador.peso(), 0.0);
    // Once empty, it stays quiet.
    QTest::qWait(400);
    QCOMPARE(obs.eventos.size(), 2);
    QCOMPARE(obs.status.count(EnumStatusLeitura::semPeso), 1);
}

void TstEstabilizadorPeso::esvaziadoNaoVerifica() {
    // An idle station must not wake up for the silence check while the scale is empty: the
    // check runs from the first report until the scale is found empty again.
    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    // Looks for active timers among the stabiliser's child objects. With no such child the answer
    // is false, so the checks that expect true are what give the others their meaning.
    const auto verificando = [&estabilizador] {
        const QList<QTimer *> timers = estabilizador.findChildren<QTimer *>();
        return std::any_of(timers.begin(), timers.end(), [](QTimer *t) { return t->isActive(); });
    };
    QVERIFY(!verificando());
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.4)));
    QVERIFY(verificando());
    QTRY_COMPARE(obs.eventos, QList<double>{0.0});
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::semPeso));
    QVERIFY(!verificando());
    // The next plate is checked again.
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.5)));
    QVERIFY(verificando());
    // The timer must stop on dispose itself, while the stabiliser still exists and a plate is
    // still on it.
    estabilizador.dispose();
    QVERIFY(!verificando());
}

void TstEstabilizadorPeso::pesoZeroContinuoEsvazia() {
    // A scale answering 0 kg reports nothing (the monitors drop it); from pesando, the
    // silence after the last non-zero weight empties the scale once.
    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    // The two weights differ, so nothing becomes stable, but either one is enough to leave
    // `semPeso` and make the later silence count as emptying.
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.3)));
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.1)));
    QTRY_COMPARE(obs.eventos, QList<double>{0.0});
    QCOMPARE(obs.status, (QList<EnumStatusLeitura::Valor>{EnumStatusLeitura::pesando,
                                                          EnumStatusLeitura::pesando,
                                                          EnumStatusLeitura::semPeso}));
    // The next plate starts from nothing.
    for (int i = 0; i < 6; ++i) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.1)));
    }
    QCOMPARE(obs.eventos, (QList<double>{0.0, 0.1}));
}

void TstEstabilizadorPeso::aguardaCallbackAntesDeComparar() {
    int chamadas = 0;
    EstabilizadorPeso estabilizador(
        [&chamadas](EnumStatusLeitura) -> QCoro::Task<> {
            ++chamadas;
            co_await esperar(60);
        },
        tempos);
    QElapsedTimer relogio;
    relogio.start();
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.7)));
    // Shows that verificarPeso does not finish before the callback does. The bound is 55 and not
    // 60 so that a timer firing slightly early does not fail the test.
    QVERIFY(relogio.elapsed() >= 55);
    QCOMPARE(estabilizador.peso(), 0.7);

    // Not awaited: the status is set at once, the comparison waits for the callback.
    auto tarefa = estabilizador.verificarPeso(0.9);
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::pesando));
    // The task starts at once and stops at the callback's wait. The new weight is stored only
    // after that, so the old 0.7 is still visible here.
    QCOMPARE(estabilizador.peso(), 0.7);
    QVERIFY(!CoroTest::executar(std::move(tarefa)));
    QCOMPARE(estabilizador.peso(), 0.9);
    QCOMPARE(chamadas, 2);
}

void TstEstabilizadorPeso::destruirDuranteCallback() {
    Observador obs;
    // Created on the heap so that the test can choose the moment of destruction, with a report
    // still in progress.
    auto *estabilizador = new EstabilizadorPeso(
        [&obs](EnumStatusLeitura s) -> QCoro::Task<> {
            // The status is recorded before the wait, so nothing captured is needed when the
            // coroutine resumes after the stabiliser has been deleted.
            obs.status << s;
            co_await esperar(50);
        },
        tempos);
    obs.ligar(*estabilizador);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!CoroTest::executar(estabilizador->verificarPeso(0.25)));
    }
    // The sixth report is waiting for the callback when the stabiliser goes away.
    auto tarefa = estabilizador->verificarPeso(0.25);
    // This report would have been the sixth equal one and so made the weight stable. Once resumed,
    // the task must notice the deletion and end without touching the object or sending the event.
    delete estabilizador;
    QVERIFY(!CoroTest::executar(std::move(tarefa)));
    QTest::qWait(400);
    QVERIFY(obs.eventos.isEmpty());
    // Six `pesando`, the last one recorded before the deletion. A `pesado` or `semPeso` sent
    // afterwards would make it seven.
    QCOMPARE(obs.status.size(), 6);

    // A disposed stabiliser neither reports nor empties.
    Observador obs2;
    EstabilizadorPeso outro(obs2.callback(), tempos);
    obs2.ligar(outro);
    QVERIFY(!CoroTest::executar(outro.verificarPeso(0.5)));
    outro.dispose();
    // The task still completes on a disposed stabiliser but leaves no trace: the callback is not
    // called for 0.6, and the wait that follows brings no `semPeso`.
    QVERIFY(!CoroTest::executar(outro.verificarPeso(0.6)));
    QTest::qWait(400);
    QCOMPARE(obs2.status, QList<EnumStatusLeitura::Valor>{EnumStatusLeitura::pesando});
    QVERIFY(obs2.eventos.isEmpty());
}

// Creates a QCoreApplication without a GUI, which the timers and coroutine waits need for their
// event loop. The .moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TstEstabilizadorPeso)
#include "tst_estabilizador_peso.moc"
