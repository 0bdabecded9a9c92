/*
 * Checks the fixed tables of the scale settings (model, parity and stop bits) and the rule that
 * tells an automatic port from a named one. Qt Test runs each `_data` slot first and then calls
 * the slot of the same name once per row, so the column names and types there must match the
 * QFETCH calls. A row reaches an entry by its position in values(), compares number and texts,
 * then goes back from the number through getByValue. No state passes from one slot to another.
 */
#include "scale/balanca_config.h"

#include <QTest>

class TstBalancaConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modeloBalanca_data();
    void modeloBalanca();
    void parity_data();
    void parity();
    void stopBits_data();
    void stopBits();
    void valuesNaOrdemDeDeclaracao();
    void getByValueDesconhecido_data();
    void getByValueDesconhecido();
    void portaAutomatica_data();
    void portaAutomatica();
};

void TstBalancaConfig::modeloBalanca_data() {
    QTest::addColumn<int>("indice");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("texto");
    // Position and number are separate columns although they agree in every row here; they are two
    // different properties, as the stop bits show further down.
    QTest::newRow("toledo") << 0 << 0 << "Toledo";
    QTest::newRow("upx") << 1 << 1 << "UPX";
    QTest::newRow("elgin") << 2 << 2 << "Elgin";
    QTest::newRow("filizola") << 3 << 3 << "Filizola";
    QTest::newRow("urano") << 4 << 4 << "Urano";
    QTest::newRow("urano eot") << 5 << 5 << "Urano EOT";
}

void TstBalancaConfig::modeloBalanca() {
    QFETCH(int, indice);
    QFETCH(int, numero);
    QFETCH(QString, texto);
    const EnumModeloBalanca modelo = EnumModeloBalanca::values().at(indice);
    QCOMPARE(modelo.value(), numero);
    QCOMPARE(modelo.displayText(), texto);
    const auto achado = EnumModeloBalanca::getByValue(numero);
    // QVERIFY leaves the slot on failure, so the optional is not dereferenced when the number was
    // not found.
    QVERIFY(achado.has_value());
    QCOMPARE(achado->displayText(), texto);
    // The tools take the lower-case name, blanks as hyphens, and also the display text.
    QCOMPARE(EnumModeloBalanca::porNome(modelo.nome()), achado);
    // Upper case shows that the search by display text ignores case: "URANO EOT" must find the
    // same entry as "Urano EOT".
    QCOMPARE(EnumModeloBalanca::porNome(texto.toUpper()), achado);
    QVERIFY(!modelo.nome().contains(QLatin1Char(' ')));
    // Only uranoEot expects byte 4 as its request; the other five rows expect byte 5.
    QCOMPARE(modelo.bytePedido(), numero == EnumModeloBalanca::uranoEot ? '\x04' : '\x05');
}

void TstBalancaConfig::parity_data() {
    QTest::addColumn<int>("indice");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("descricao");
    QTest::newRow("none") << 0 << 0 << "None"
                          << "Nenhuma verificação de paridade ocorre.";
    // Adjacent literals are joined, so the blank that ends the first piece belongs to the expected
    // text.
    QTest::newRow("odd") << 1 << 1 << "Odd"
                         << "Define o bit de paridade de modo que a contagem de bits definida "
                            "seja um número ímpar.";
    QTest::newRow("even") << 2 << 2 << "Even"
                          << "Define o bit de paridade de modo que a contagem de bits definida "
                             "seja um número par.";
    QTest::newRow("mark") << 3 << 3 << "Mark"
                          << "Deixa o bit de paridade definido como 1.";
    QTest::newRow("space") << 4 << 4 << "Space"
                           << "Deixa o bit de paridade definido como 0.";
}

void TstBalancaConfig::parity() {
    QFETCH(int, indice);
    QFETCH(int, numero);
    QFETCH(QString, texto);
    QFETCH(QString, descricao);
    const EnumParity paridade = EnumParity::values().at(indice);
    QCOMPARE(paridade.value(), numero);
    QCOMPARE(paridade.displayText(), texto);
    QCOMPARE(paridade.descricao(), descricao);
    const auto achado = EnumParity::getByValue(numero);
    QVERIFY(achado.has_value());
    QCOMPARE(achado->displayText(), texto);
}

void TstBalancaConfig::stopBits_data() {
    QTest::addColumn<int>("indice");
    QTest::addColumn<int>("numero");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("descricao");
    QTest::newRow("none") << 0 << 0 << "None"
                          << "Os bits de parada não são usados. Este valor não tem o suporte "
                             "desta propriedade StopBits.";
    QTest::newRow("one") << 1 << 1 << "One"
                         << "Um bit de parada é usado.";
    // Position and number part ways here: onePointFive stands third (index 2) with number 3, while
    // two stands fourth (index 3) with number 2. Using one in place of the other would swap these
    // two settings.
    QTest::newRow("onePointFive") << 2 << 3 << "OnePointFive"
                                  << "1.5 bits de parada são usados.";
    QTest::newRow("two") << 3 << 2 << "Two"
                         << "Dois bits de parada são usados.";
}

void TstBalancaConfig::stopBits() {
    QFETCH(int, indice);
    QFETCH(int, numero);
    QFETCH(QString, texto);
    QFETCH(QString, descricao);
    const EnumStopBits stop = EnumStopBits::values().at(indice);
    QCOMPARE(stop.value(), numero);
    // The conversion to int must give the number and not the position, for instance 3 for
    // onePointFive.
    QCOMPARE(static_cast<int>(stop), numero);
    QCOMPARE(stop.displayText(), texto);
    QCOMPARE(stop.descricao(), descricao);
    const auto achado = EnumStopBits::getByValue(numero);
    QVERIFY(achado.has_value());
    QCOMPARE(achado->displayText(), texto);
}

void TstBalancaConfig::valuesNaOrdemDeDeclaracao() {
    const QList<EnumStopBits> esperado{EnumStopBits::none, EnumStopBits::one,
                                       EnumStopBits::onePointFive, EnumStopBits::two};
    // The sizes are compared first, so at(i) in the loop stays in range.
    QCOMPARE(EnumStopBits::values().size(), esperado.size());
    for (qsizetype i = 0; i < esperado.size(); ++i) {
        QVERIFY(EnumStopBits::values().at(i) == esperado.at(i));
    }
    // An entry appended at the end would leave every indexed row above passing; these counts make
    // it show up, as a reminder to add its row.
    QCOMPARE(EnumModeloBalanca::values().size(), 6);
    QCOMPARE(EnumParity::values().size(), 5);
}

void TstBalancaConfig::getByValueDesconhecido_data() {
    QTest::addColumn<int>("numero");
    QTest::newRow("negativo") << -1;
    // 6 is the first number past the models (0 to 5) and is also beyond parity (0 to 4) and stop
    // bits (0 to 3).
    QTest::newRow("seis") << 6;
    QTest::newRow("grande") << 1000;
}

void TstBalancaConfig::getByValueDesconhecido() {
    QFETCH(int, numero);
    QVERIFY(!EnumModeloBalanca::getByValue(numero).has_value());
    QVERIFY(!EnumParity::getByValue(numero).has_value());
    QVERIFY(!EnumStopBits::getByValue(numero).has_value());
    // Numbers that exist only in another enumeration.
    QVERIFY(!EnumStopBits::getByValue(4).has_value());
}

void TstBalancaConfig::portaAutomatica_data() {
    QTest::addColumn<std::optional<QString>>("porta");
    QTest::addColumn<bool>("automatica");
    QTest::newRow("exata") << std::optional<QString>(QStringLiteral("Automática")) << true;
    // This row and the next two each differ from the exact word in one way: case, accent, trailing
    // blank. All must count as an ordinary port name.
    QTest::newRow("minuscula") << std::optional<QString>(QStringLiteral("automática")) << false;
    QTest::newRow("sem acento") << std::optional<QString>(QStringLiteral("Automatica")) << false;
    QTest::newRow("com espaco") << std::optional<QString>(QStringLiteral("Automática ")) << false;
    QTest::newRow("porta") << std::optional<QString>(QStringLiteral("COM3")) << false;
    // With no port set the answer is false, not an error.
    QTest::newRow("nenhuma") << std::optional<QString>() << false;
}

void TstBalancaConfig::portaAutomatica() {
    QFETCH(std::optional<QString>, porta);
    QFETCH(bool, automatica);
    BalancaConfig config;
    config.porta = porta;
    QCOMPARE(config.portaAutomatica(), automatica);
}

// The test needs no window, so a core application is enough. The moc include below is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TstBalancaConfig)
#include "tst_balanca_config.moc"
