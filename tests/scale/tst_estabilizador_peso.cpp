/*
 * Feeds invented weights to the stabiliser and checks when it announces a stable weight, when it
 * finds the scale empty and which statuses it passes on. CoroTest runs each verificarPeso task to
 * its end before the next starts, except where a test holds a task on purpose. Statuses come
 * through a callback that the stabiliser awaits, weights through the pesoEstavel signal;
 * Observador collects both. Silence is measured in real time, so the reports of a sequence must
 * follow each other well within the 300 ms set below.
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

// The callback and the connection both keep a pointer to this object, so it has to be declared
// before the stabiliser and thus be destroyed after it.
struct Observador {
    QList<EnumStatusLeitura::Valor> status;
    QList<double> eventos;

    // This callback never suspends, so a status is recorded before verificarPeso goes on to
    // compare the weight.
    EstabilizadorPeso::OnStatusChanged callback() {
        return [this](EnumStatusLeitura s) -> QCoro::Task<> {
            status << s;
            co_return;
        };
    }
    void ligar(EstabilizadorPeso &e) {
        QObject::connect(&e, &EstabilizadorPeso::pesoEstavel, &e,
                         [this](double p) { eventos << p; });
    }
};

QList<EnumStatusLeitura::Valor> repetir(EnumStatusLeitura::Valor v, int n) {
    // Parentheses choose the constructor with count and value: repetir(S::pesando, 3) is pesando
    // three times.
    return QList<EnumStatusLeitura::Valor>(n, v);
}

QCoro::Task<> esperar(int ms) {
    // Suspends without blocking, so the event loop and its timers go on during the wait.
    co_await QCoro::sleepFor(std::chrono::milliseconds(ms));
}

} // namespace

class TstEstabilizadorPeso : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enumeracao();
    void sequencias_data();
    void sequencias();
    void silencioEsvazia();
    void esvaziadoNaoVerifica();
    void pesoZeroContinuoEsvazia();
    void aguardaCallbackAntesDeComparar();
    void destruirDuranteCallback();
};

void TstEstabilizadorPeso::enumeracao() {
    QCOMPARE(EnumStatusLeitura::values().size(), 3);
    const QStringList textos{"Sem peso", "Pesando", "Pesado"};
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
    // Each of the six reports first passes on pesando. The sixth equal weight then completes the
    // count, which adds pesado and the single event of 0.35.
    QTest::newRow("six equal: one event")
        << QList<double>(6, 0.35) << QList<double>{0.35}
        << repetir(S::pesando, 6) + QList<S::Valor>{S::pesado} << 0.35;
    // The seventh report finds the status at pesado and adds neither status nor event.
    QTest::newRow("seven equal: still one")
        << QList<double>(7, 0.35) << QList<double>{0.35}
        << repetir(S::pesando, 6) + QList<S::Valor>{S::pesado} << 0.35;
    QTest::newRow("five equal: none")
        << QList<double>(5, 0.35) << QList<double>{} << repetir(S::pesando, 5) << 0.35;
    // The first 0.352 differs from 0.350 and counts as one, so the sixth 0.352, which is the
    // seventh report, completes the count.
    QTest::newRow("count restarts at a change")
        << QList<double>{0.350, 0.352, 0.352, 0.352, 0.352, 0.352, 0.352} << QList<double>{0.352}
        << repetir(S::pesando, 7) + QList<S::Valor>{S::pesado} << 0.352;
    // Two runs of five equal weights do not add up: the 0.6 between them starts the count again,
    // and neither run reaches six.
    QTest::newRow("an interruption restarts the count")
        << QList<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.6, 0.5, 0.5, 0.5, 0.5, 0.5} << QList<double>{}
        << repetir(S::pesando, 11) << 0.5;
    QTest::newRow("no tolerance") << QList<double>{0.5, 0.5, 0.5, 0.5, 0.5, 0.5000001}
                                  << QList<double>{} << repetir(S::pesando, 6) << 0.5000001;
    // Once the scale is at pesado, a new weight is ignored even if repeated six times; peso()
    // stays at 0.4. A new weighing has to wait until the scale was found empty.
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
        // executar gives back the exception of the task, so the negation means that it ended
        // normally.
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(p)));
    }
    QCOMPARE(obs.eventos, eventos);
    QCOMPARE(obs.status, status);
    QCOMPARE(estabilizador.peso(), pesoFinal);
    QCOMPARE(estabilizador.status().value(),
             int(eventos.isEmpty() ? EnumStatusLeitura::pesando : EnumStatusLeitura::pesado));
}

void TstEstabilizadorPeso::silencioEsvazia() {
    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    // Nothing reported yet and status semPeso: silence changes nothing.
    QTest::qWait(400);
    QVERIFY(obs.status.isEmpty());
    QVERIFY(obs.eventos.isEmpty());

    for (int i = 0; i < 6; ++i) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(1.2)));
    }
    QCOMPARE(obs.eventos, QList<double>{1.2});
    // Reports in pesado only refresh the time: keep the plate "on" for a while.
    QElapsedTimer relogio;
    relogio.start();
    // Five waits of 100 ms make 500 ms, more than the 300 ms of silence allowed, yet the scale is
    // not emptied because each report restarts the measure. The changed weight of 1.5 causes no
    // event either.
    for (int i = 0; i < 5; ++i) {
        QTest::qWait(100);
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(1.5)));
    }
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::pesado));
    relogio.restart();
    QTRY_COMPARE(obs.eventos.size(), 2);
    // Measured from just after the last report, so emptying may not come before the whole 300 ms
    // has passed.
    QVERIFY2(relogio.elapsed() > 300, qPrintable(QString::number(relogio.elapsed())));
    // Emptying is announced through the same signal as a weight, with the value 0.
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
    const auto verificando = [&estabilizador] {
        // Finds timers through Qt ownership, so the check only works while the stabiliser's timer
        // is its child object.
        const QList<QTimer *> timers = estabilizador.findChildren<QTimer *>();
        return std::any_of(timers.begin(), timers.end(), [](QTimer *t) { return t->isActive(); });
    };
    QVERIFY(!verificando());
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.4)));
    QVERIFY(verificando());
    // One report is far from six equal ones, so the only event is the 0 from emptying.
    QTRY_COMPARE(obs.eventos, QList<double>{0.0});
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::semPeso));
    QVERIFY(!verificando());
    // The next plate is checked again.
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.5)));
    QVERIFY(verificando());
    // Disposing must stop the check even in the middle of a weighing.
    estabilizador.dispose();
    QVERIFY(!verificando());
}

void TstEstabilizadorPeso::pesoZeroContinuoEsvazia() {
    // A scale answering 0 kg reports nothing (the monitors drop it); from pesando, the
    // silence after the last non-zero weight empties the scale once.
    Observador obs;
    EstabilizadorPeso estabilizador(obs.callback(), tempos);
    obs.ligar(estabilizador);
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.3)));
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.1)));
    QTRY_COMPARE(obs.eventos, QList<double>{0.0});
    // The extra parentheses keep the commas inside the braces from being taken as macro argument
    // separators.
    QCOMPARE(obs.status, (QList<EnumStatusLeitura::Valor>{EnumStatusLeitura::pesando,
                                                          EnumStatusLeitura::pesando,
                                                          EnumStatusLeitura::semPeso}));
    // The next plate starts from nothing.
    for (int i = 0; i < 6; ++i) {
        QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.1)));
    }
    // 0.1 was also the last weight before emptying; the six new reports still give exactly one
    // event.
    QCOMPARE(obs.eventos, (QList<double>{0.0, 0.1}));
}

void TstEstabilizadorPeso::aguardaCallbackAntesDeComparar() {
    int chamadas = 0;
    EstabilizadorPeso estabilizador(
        [&chamadas](EnumStatusLeitura) -> QCoro::Task<> {
            ++chamadas;
            // The long wait makes it measurable whether verificarPeso really awaits the callback.
            co_await esperar(60);
        },
        tempos);
    QElapsedTimer relogio;
    relogio.start();
    QVERIFY(!CoroTest::executar(estabilizador.verificarPeso(0.7)));
    // 5 ms below the 60 of the callback, as room for timer accuracy.
    QVERIFY(relogio.elapsed() >= 55);
    QCOMPARE(estabilizador.peso(), 0.7);

    // Not awaited: the status is set at once, the comparison waits for the callback.
    auto tarefa = estabilizador.verificarPeso(0.9);
    QCOMPARE(estabilizador.status().value(), int(EnumStatusLeitura::pesando));
    // The new weight must not be stored while the callback is still waiting; 0.9 appears only once
    // the task has ended.
    QCOMPARE(estabilizador.peso(), 0.7);
    QVERIFY(!CoroTest::executar(std::move(tarefa)));
    QCOMPARE(estabilizador.peso(), 0.9);
    QCOMPARE(chamadas, 2);
}

void TstEstabilizadorPeso::destruirDuranteCallback() {
    Observador obs;
    // Allocated with new because it has to be deleted while one of its tasks is suspended.
    auto *estabilizador = new EstabilizadorPeso(
        [&obs](EnumStatusLeitura s) -> QCoro::Task<> {
            // obs is used before the wait only. The lambda may be destroyed together with the
            // stabiliser while this coroutine is suspended, and its captures must not be touched
            // after that.
            obs.status << s;
            co_await esperar(50);
        },
        tempos);
    obs.ligar(*estabilizador);
    // Five equal reports, one short of an event; the sixth would complete the count if the
    // stabiliser lived on.
    for (int i = 0; i < 5; ++i) {
        QVERIFY(!CoroTest::executar(estabilizador->verificarPeso(0.25)));
    }
    // The sixth report is waiting for the callback when the stabiliser goes away.
    auto tarefa = estabilizador->verificarPeso(0.25);
    delete estabilizador;
    // The task outlives its object and must still end without an exception, leaving out the
    // comparison and the event.
    QVERIFY(!CoroTest::executar(std::move(tarefa)));
    QTest::qWait(400);
    QVERIFY(obs.eventos.isEmpty());
    QCOMPARE(obs.status.size(), 6);

    // A disposed stabiliser neither reports nor empties.
    Observador obs2;
    EstabilizadorPeso outro(obs2.callback(), tempos);
    obs2.ligar(outro);
    QVERIFY(!CoroTest::executar(outro.verificarPeso(0.5)));
    outro.dispose();
    // After dispose() a report is still accepted and its task completes, but no status is passed
    // on.
    QVERIFY(!CoroTest::executar(outro.verificarPeso(0.6)));
    QTest::qWait(400);
    QCOMPARE(obs2.status, QList<EnumStatusLeitura::Valor>{EnumStatusLeitura::pesando});
    QVERIFY(obs2.eventos.isEmpty());
}

QTEST_GUILESS_MAIN(TstEstabilizadorPeso)
#include "tst_estabilizador_peso.moc"
