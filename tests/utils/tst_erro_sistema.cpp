/*
 * Checks how ErroSistema turns an errno or a Qt network error into a FalhaSistemaException that
 * carries two texts, a message in Portuguese and a technical detail. Each slot ending in _data
 * fills a table, and Qt Test runs the slot of the same name once per row. The errno test also
 * installs a recording callback in ErroSistema, which has to be in place before the failure is
 * built and is taken out right after.
 */
#include "utils/erro_sistema.h"

#include <QtTest>

#include <cerrno>

// What a person reads for each cause of a failure (the paths that raise them are tested where
// they live: the scale's port, the printers, the cloud, the management database, the pairing
// service, the settings database), and the technical text kept for the log.
class TstErroSistema : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void causasDoSistema_data();
    void causasDoSistema();
    void causasDeRede_data();
    void causasDeRede();
};

void TstErroSistema::causasDoSistema_data() {
    QTest::addColumn<int>("codigo");
    QTest::addColumn<QString>("esperado");
    // EIO and ENOENT expect the same sentence, because the advice to the reader is the same: check
    // the cable and the power.
    QTest::newRow("aparelho desligado (EIO)")
        << EIO
        << "A porta serial não está disponível: verifique o cabo e se o aparelho está "
           "ligado.";
    QTest::newRow("aparelho ausente (ENOENT)")
        << ENOENT
        << "A porta serial não está disponível: verifique o cabo e se o aparelho está "
           "ligado.";
    QTest::newRow("em uso (EBUSY)") << EBUSY << "A porta serial está em uso por outro programa.";
    QTest::newRow("sem permissão (EACCES)")
        << EACCES
        << "Sem permissão para usar a porta serial: peça ao instalador para liberar o "
           "acesso deste usuário.";
    QTest::newRow("disco cheio (ENOSPC)")
        << ENOSPC << "Disco cheio: não há espaço para gravar a porta serial.";
    // A code with no sentence of its own falls back to a general one that shows the number.
    QTest::newRow("outro")
        << EINVAL << QStringLiteral("Falha ao usar a porta serial (código %1).").arg(EINVAL);
}

void TstErroSistema::causasDoSistema() {
    QFETCH(int, codigo);
    QFETCH(QString, esperado);
    QStringList registrados;
    ErroSistema::definirRegistro([&registrados](const QString &mensagem, const QString &detalhe) {
        registrados << mensagem << detalhe;
    });
    const FalhaSistemaException falha =
        ErroSistema::falhaSistema(codigo, QStringLiteral("a porta serial"));
    // The callback holds a reference to the local list, so it is removed before the first check: a
    // failing QCOMPARE returns at once and would leave the callback pointing at a dead list.
    ErroSistema::definirRegistro({});
    QCOMPARE(falha.message(), esperado);
    // The system's own text and number, for the log only.
    QVERIFY(falha.detalheTecnico().contains(QStringLiteral("errno %1").arg(codigo)));
    QVERIFY(!falha.message().contains(QString::fromLocal8Bit(std::strerror(codigo))));
    // Exactly two entries means the callback ran once, with the message first and the detail
    // second.
    QCOMPARE(registrados, (QStringList{esperado, falha.detalheTecnico()}));
}

void TstErroSistema::causasDeRede_data() {
    // The error travels as a plain int and is cast back to NetworkError in the test.
    QTest::addColumn<int>("erro");
    QTest::addColumn<QString>("trecho");
    // The expected column holds only a fragment of the message. This one includes the service name
    // the test passes in, so it also checks that the name is inserted.
    QTest::newRow("recusada") << int(QNetworkReply::ConnectionRefusedError)
                              << "o servidor da nuvem recusou a conexão";
    QTest::newRow("tempo esgotado") << int(QNetworkReply::TimeoutError) << "não respondeu a tempo";
    QTest::newRow("endereço não encontrado")
        << int(QNetworkReply::HostNotFoundError) << "Endereço não encontrado";
    QTest::newRow("TLS") << int(QNetworkReply::SslHandshakeFailedError) << "conexão segura";
    QTest::newRow("acesso recusado")
        << int(QNetworkReply::AuthenticationRequiredError) << "recusou o acesso";
    QTest::newRow("sem rede") << int(QNetworkReply::UnknownNetworkError)
                              << "Sem conexão com a rede";
}

void TstErroSistema::causasDeRede() {
    QFETCH(int, erro);
    QFETCH(QString, trecho);
    const FalhaSistemaException falha =
        ErroSistema::falhaRede(static_cast<QNetworkReply::NetworkError>(erro),
                               QStringLiteral("o servidor da nuvem"), QStringLiteral("Qt text"));
    QVERIFY2(falha.message().contains(trecho), qPrintable(falha.message()));
    QVERIFY(falha.detalheTecnico().startsWith(QStringLiteral("Qt text")));
}

QTEST_GUILESS_MAIN(TstErroSistema)
#include "tst_erro_sistema.moc"
