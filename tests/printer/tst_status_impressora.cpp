// The printer's status question (DLE EOT 1, 2, 4) against a printer on loopback answering a
// chosen state, and the reading of the answers.
#include "printer/status_impressora.h"
#include "support/coro_test.h"
#include "support/impressora_captura.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(EstadoImpressora)

namespace {

// Runs the asynchronous query to its end and hands the state back as a plain value, so a test can
// compare it on one line. The default limit of 800 ms applies when a test is not about timing.
EstadoImpressora consultar(const QString &conexao, std::chrono::milliseconds limite = 800ms) {
    EstadoImpressora estado = EstadoImpressora::pronta;
    // The text and the limit are taken by value, so the coroutine frame holds its own copies
    // across the suspension. The result leaves through `saida`, which points at `estado`; that
    // local must stay alive until the run below has ended.
    auto tarefa = [](QString c, std::chrono::milliseconds l,
                     EstadoImpressora *saida) -> QCoro::Task<> {
        *saida = co_await StatusImpressora::consultarRede(c, l);
    };
    const auto erro = CoroTest::executar(tarefa(conexao, limite, &estado));
    // QCOMPARE and QVERIFY leave with a bare return and cannot be used in a function that returns
    // a value. Aborting also keeps the initial `pronta` from being returned as if a printer had
    // answered it.
    if (erro) {
        qFatal("consultarRede failed");
    }
    return estado;
}

} // namespace

// Qt Test pairs a slot with the one of the same name plus `_data` and runs it once per row. The
// last two slots have no table and run once.
class TstStatusImpressora : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void interpretar_data();
    void interpretar();
    void impressoraNaRede_data();
    void impressoraNaRede();
    void impressoraQueNaoResponde();
    void impressoraDesligada();
};

// A row holds the answers in the order of the requests 1, 2 and 4. The idle byte is 0x12, bits 1
// and 4 set, and a condition adds bits to it: 0x1e is 0x12 plus bits 2 and 3 (0x0c).
void TstStatusImpressora::interpretar_data() {
    QTest::addColumn<QByteArray>("respostas");
    QTest::addColumn<EstadoImpressora::Valor>("estado");
    QTest::newRow("pronta") << QByteArray("\x12\x12\x12", 3) << EstadoImpressora::pronta;
    QTest::newRow("papel no fim (bits 2 e 3)")
        << QByteArray("\x12\x12\x1e", 3) << EstadoImpressora::poucoPapel;
    QTest::newRow("só um bit de papel no fim")
        << QByteArray("\x12\x12\x16", 3) << EstadoImpressora::poucoPapel;
    QTest::newRow("sem papel no sensor")
        << QByteArray("\x12\x12\x72", 3) << EstadoImpressora::semPapel;
    QTest::newRow("parou por falta de papel")
        << QByteArray("\x1a\x32\x12", 3) << EstadoImpressora::semPapel;
    QTest::newRow("sem papel vence tampa aberta")
        << QByteArray("\x1a\x36\x72", 3) << EstadoImpressora::semPapel;
    // The meaning of a byte depends on its position: 0x16 as the second answer is an open cover,
    // while the same 0x16 as the third is paper near its end.
    QTest::newRow("tampa aberta") << QByteArray("\x1a\x16\x12", 3) << EstadoImpressora::tampaAberta;
    QTest::newRow("erro") << QByteArray("\x1a\x52\x12", 3) << EstadoImpressora::erro;
    // The first byte has bit 3 set (0x1a), but the other two give no cause, so the general state
    // remains.
    QTest::newRow("offline") << QByteArray("\x1a\x12\x12", 3) << EstadoImpressora::offline;
    QTest::newRow("offline vence papel no fim")
        << QByteArray("\x1a\x12\x1e", 3) << EstadoImpressora::offline;
    QTest::newRow("respostas incompletas")
        << QByteArray("\x12\x12", 2) << EstadoImpressora::semResposta;
    QTest::newRow("nada") << QByteArray() << EstadoImpressora::semResposta;
    // A device that echoes what it gets, or answers text, is no status.
    QTest::newRow("eco do pedido")
        << QByteArray("\x10\x04\x01", 3) << EstadoImpressora::semResposta;
    // Three bytes are not enough to count as an answer. "O" is 0x4f, with bit 4 clear, while the
    // status bytes accepted above have both bits 1 and 4 set.
    QTest::newRow("texto") << QByteArray("OK\r", 3) << EstadoImpressora::semResposta;
}

void TstStatusImpressora::interpretar() {
    QFETCH(QByteArray, respostas);
    QFETCH(EstadoImpressora::Valor, estado);
    const EstadoImpressora esperado = estado;
    QCOMPARE(StatusImpressora::interpretar(respostas), esperado);
    // Only paper end, cover open, offline and error stop a sale; each says why on screen.
    const bool impede = esperado == EstadoImpressora::semPapel ||
                        esperado == EstadoImpressora::tampaAberta ||
                        esperado == EstadoImpressora::offline || esperado == EstadoImpressora::erro;
    QCOMPARE(esperado.impedeImpressao(), impede);
    // Having a message and stopping a sale are separate: `poucoPapel` has a text but does not stop
    // printing.
    QCOMPARE(esperado.displayText().isEmpty(),
             esperado == EstadoImpressora::pronta || esperado == EstadoImpressora::semResposta);
}

void TstStatusImpressora::impressoraNaRede_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<EstadoImpressora::Valor>("estado");
    QTest::addColumn<QString>("texto");
    QTest::newRow("pronta") << ImpressoraCaptura::statusPronta() << EstadoImpressora::pronta
                            << QString();
    QTest::newRow("sem papel") << ImpressoraCaptura::statusSemPapel() << EstadoImpressora::semPapel
                               << QStringLiteral("IMPRESSORA SEM PAPEL");
    QTest::newRow("pouco papel") << ImpressoraCaptura::statusPoucoPapel()
                                 << EstadoImpressora::poucoPapel
                                 << QStringLiteral("O PAPEL DA IMPRESSORA ESTÁ NO FIM");
    QTest::newRow("tampa aberta") << ImpressoraCaptura::statusTampaAberta()
                                  << EstadoImpressora::tampaAberta
                                  << QStringLiteral("IMPRESSORA COM A TAMPA ABERTA");
    QTest::newRow("offline") << ImpressoraCaptura::statusOffline() << EstadoImpressora::offline
                             << QStringLiteral("IMPRESSORA DESLIGADA OU DESCONECTADA");
}

// The three requests go out on one connection; nothing of them is taken for ticket bytes.
void TstStatusImpressora::impressoraNaRede() {
    QFETCH(QByteArray, status);
    QFETCH(EstadoImpressora::Valor, estado);
    const EstadoImpressora esperado = estado;
    QFETCH(QString, texto);
    // A new capture printer for each row starts the counters afresh. Its status has to be set
    // before the query, because the answers are given while `consultar` runs.
    ImpressoraCaptura impressora;
    impressora.status = status;
    QCOMPARE(consultar(impressora.conexao()), esperado);
    QCOMPARE(impressora.pedidosStatus, 3);
    QCOMPARE(impressora.conexoes, 1);
    QCOMPARE(impressora.recebido, QByteArray());
    QCOMPARE(esperado.displayText(), texto);
}

// A printer that takes the connection and answers nothing is printed to as before, after the
// short limit.
void TstStatusImpressora::impressoraQueNaoResponde() {
    ImpressoraCaptura impressora;
    QElapsedTimer relogio;
    relogio.start();
    // No status is set here, so the query ends by its limit of 300 ms. The unanswered requests
    // then appear in `recebido`, which shows that the whole of `pedido` was sent.
    QCOMPARE(consultar(impressora.conexao(), 300ms), EstadoImpressora::semResposta);
    // The lower bound proves that the query waited, with 20 ms of slack for a timer that fires
    // early. The wide upper bound tolerates a slow machine and still catches a query that ignores
    // its limit.
    QVERIFY2(relogio.elapsed() >= 280 && relogio.elapsed() < 3000,
             qPrintable(QString::number(relogio.elapsed())));
    QCOMPARE(impressora.recebido, StatusImpressora::pedido);
}

// Nobody at the printer's address: it is offline, and the sale must wait.
void TstStatusImpressora::impressoraDesligada() {
    // Listening without a port number lets the system choose a free one. It must be read before
    // `close()`, since a closed server reports port 0; afterwards the connection finds no
    // listener.
    QTcpServer reservado;
    QVERIFY(reservado.listen(QHostAddress::LocalHost));
    const quint16 porta = reservado.serverPort();
    reservado.close();
    QCOMPARE(consultar(QStringLiteral("127.0.0.1:%1").arg(porta)), EstadoImpressora::offline);
}

QTEST_GUILESS_MAIN(TstStatusImpressora)
#include "tst_status_impressora.moc"
