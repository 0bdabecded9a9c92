// The benchmarks' card reader on its real local socket: what a request types into the focused
// field, and what it refuses.
#include "instrumentacao/teclado_local.h"

#include <QLineEdit>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TstTecladoLocal : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void pedidoDigitaNoCampoComFoco_data();
    void pedidoDigitaNoCampoComFoco();
    void semJanelaNadaEDigitado();
};

void TstTecladoLocal::pedidoDigitaNoCampoComFoco_data() {
    QTest::addColumn<QByteArray>("pedido");
    QTest::addColumn<QByteArray>("resposta");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<int>("enters");
    QTest::newRow("comanda") << QByteArray("digitar 0042\n") << QByteArray("ok") << "0042" << 1;
    QTest::newRow("letras e digitos")
        << QByteArray("digitar Ab9\n") << QByteArray("ok") << "Ab9" << 1;
    QTest::newRow("sem texto") << QByteArray("digitar\n") << QByteArray("erro pedido desconhecido")
                               << QString() << 0;
    QTest::newRow("outro pedido") << QByteArray("estado\n")
                                  << QByteArray("erro pedido desconhecido") << QString() << 0;
}

void TstTecladoLocal::pedidoDigitaNoCampoComFoco() {
    QFETCH(QByteArray, pedido);
    QFETCH(QByteArray, resposta);
    QFETCH(QString, digitado);
    QFETCH(int, enters);
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    TecladoLocal teclado;
    QVERIFY2(teclado.escutar(pasta.filePath(QStringLiteral("teclado"))),
             qPrintable(teclado.erro()));

    QLineEdit campo;
    campo.show();
    campo.activateWindow();
    campo.setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&campo));
    QSignalSpy enter(&campo, &QLineEdit::returnPressed);

    QLocalSocket cliente;
    cliente.connectToServer(pasta.filePath(QStringLiteral("teclado")));
    QVERIFY(cliente.waitForConnected(5000));
    cliente.write(pedido);
    QTRY_VERIFY(cliente.canReadLine());
    QCOMPARE(cliente.readLine().trimmed(), resposta);
    // The key presses were posted before the answer: delivered at the next turn of the loop.
    QTRY_COMPARE(enter.count(), enters);
    QCoreApplication::processEvents();
    QCOMPARE(campo.text(), digitado);
}

void TstTecladoLocal::semJanelaNadaEDigitado() {
    QTemporaryDir pasta;
    QVERIFY(pasta.isValid());
    TecladoLocal teclado;
    QVERIFY(teclado.escutar(pasta.filePath(QStringLiteral("teclado"))));
    QLocalSocket cliente;
    cliente.connectToServer(pasta.filePath(QStringLiteral("teclado")));
    QVERIFY(cliente.waitForConnected(5000));
    cliente.write("digitar 101\n");
    QTRY_VERIFY(cliente.canReadLine());
    QCOMPARE(cliente.readLine().trimmed(), QByteArray("erro nada com o foco do teclado"));
}

QTEST_MAIN(TstTecladoLocal)
#include "tst_teclado_local.moc"
