/*
 * Launches the diagnostic executable as a separate process and checks its exit code, its messages
 * and the ticket bytes it prints. `executar` is the way in for each test: it waits inside the Qt
 * event loop, because the printer that answers the tool is served by the same thread. A success is
 * exit code 0 followed by a check of the printed bytes; a reported failure is exit code 1 with an
 * `erro: ` message on stderr. The printer's counters add up over the runs within one test, and its
 * bytes may arrive after the tool has exited, so they are read only after waiting.
 */
#include "support/barcode/leitor_codigo_barras.h"
#include "support/impressora_captura.h"
#include "support/pagina_codigo.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// quilora-diagnostico imprimir-teste run as installers run it, printing to a capturing printer
// on loopback (or a file standing for a USB device); the ticket is read back from its bytes.
namespace {

// Outcome of one run. The default of -1 stands for a tool that did not start, crashed or ran out
// of time, so it matches neither the 0 nor the 1 that the tests expect.
struct Resultado {
    int codigo = -1;
    QString saida;
    QString erro;
};

// Runs the tool while this thread's event loop keeps serving the capturing printer.
Resultado executar(const QStringList &argumentos) {
    QProcess processo;
    processo.start(QStringLiteral(QUILORA_DIAGNOSTICO_EXE),
                   QStringList{QStringLiteral("imprimir-teste")} + argumentos);
    if (!processo.waitForStarted(10000)) {
        return {};
    }
    QDeadlineTimer limite(60000);
    // Waiting in steps of 20 ms lets events be handled between checks. A plain `waitForFinished`
    // would block this thread, and the printer could not accept or answer the tool's connection
    // meanwhile.
    while (processo.state() != QProcess::NotRunning && !limite.hasExpired()) {
        QTest::qWait(20);
    }
    if (processo.state() != QProcess::NotRunning) {
        // After 60 seconds the process is killed and waited for, so that no child outlives the
        // test and the QProcess is not destroyed while running. Its partial output is dropped.
        processo.kill();
        processo.waitForFinished();
        return {};
    }
    // `exitCode` has no meaning after a crash, so a crash is turned into -1. Both streams are
    // decoded as UTF-8, which the accented messages compared in `falhas` depend on.
    return {processo.exitStatus() == QProcess::NormalExit ? processo.exitCode() : -1,
            QString::fromUtf8(processo.readAllStandardOutput()),
            QString::fromUtf8(processo.readAllStandardError())};
}

// `bytes` read as the code page `pagina` by the C library's converter.
QString centro(const QString &texto, int colunas) {
    // Pads on the left only, and an odd remainder goes to the left. The name of 7 characters in 32
    // columns gets (32 - 7 + 1) / 2 = 13 spaces; the 18-character number gets 15 / 2 = 7.
    return QString((colunas - texto.size() + 1) / 2, QLatin1Char(' ')) + texto;
}

} // namespace

class TstImprimirTeste : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void imprimeNaImpressoraDeRede_data();
    void imprimeNaImpressoraDeRede();
    void imprimeNoDispositivoUsb();
    void falhas_data();
    void falhas();
    void impressoraQueNaoPodeImprimir_data();
    void impressoraQueNaoPodeImprimir();
    void acentuacao_data();
    void acentuacao();
};

void TstImprimirTeste::imprimeNaImpressoraDeRede_data() {
    QTest::addColumn<QStringList>("opcoes");
    QTest::addColumn<int>("colunas");
    QTest::addColumn<bool>("dobro");
    QTest::addColumn<QStringList>("codigos");
    QTest::addColumn<bool>("fonteReduzida");
    QTest::newRow("padrao") << QStringList() << 32 << false << QStringList() << false;
    QTest::newRow("48 colunas, codigo de barras, fonte grande")
        << QStringList{QStringLiteral("--colunas"),       QStringLiteral("48"),
                       QStringLiteral("--bobina"),        QStringLiteral("80"),
                       QStringLiteral("--codigo-barras"), QStringLiteral("--fonte-grande")}
        << 48 << true << QStringList{QStringLiteral("2000000012346")} << false;
    QTest::newRow("modo 3, codigo de barras")
        << QStringList{QStringLiteral("--modo"), QStringLiteral("6"),
                       QStringLiteral("--codigo-barras")}
        << 32 << false << QStringList{QStringLiteral("2000000012346")} << false;
    QTest::newRow("modo 4 (POS), fonte grande")
        << QStringList{QStringLiteral("--modo"), QStringLiteral("4"),
                       QStringLiteral("--fonte-grande")}
        << 32 << true << QStringList() << false;
}

void TstImprimirTeste::imprimeNaImpressoraDeRede() {
    QFETCH(QStringList, opcoes);
    QFETCH(int, colunas);
    QFETCH(bool, dobro);
    QFETCH(QStringList, codigos);
    QFETCH(bool, fonteReduzida);
    ImpressoraCaptura captura;
    captura.status = ImpressoraCaptura::statusPronta();
    // Taken on both sides of the run, because the ticket carries the time of printing and the
    // minute may change while the tool runs.
    const QDateTime antes = QDateTime::currentDateTime();
    const Resultado r = executar(QStringList{QStringLiteral("--rede"), captura.conexao()} + opcoes);
    const QDateTime depois = QDateTime::currentDateTime();
    QVERIFY2(r.codigo == 0, qPrintable(r.erro));
    // The status question on a connection of its own, then the ticket.
    QTRY_COMPARE(captura.encerradas, 2);
    // The three status questions share one connection, so two connections are the whole traffic.
    QCOMPARE(captura.conexoes, 2);
    QCOMPARE(captura.pedidosStatus, 3);

    const auto lido = LeitorCodigoBarras::ler(captura.recebido);
    QCOMPARE(lido.erros, QStringList());
    QCOMPARE(lido.cortes, 1);
    QCOMPARE(lido.codigos(), codigos);
    const QString espacos(colunas, QLatin1Char(' '));
    // Centred lines end with their text, left-aligned ones are padded to the full width, and a
    // blank separator is a whole line of spaces. These differ from the empty strings that the
    // final line feeds give.
    QStringList esperado{centro(QStringLiteral("Quilora"), colunas),
                         centro(QStringLiteral("11.222.333/0001-81"), colunas), espacos};
    // Runs parallel to `esperado`: each line added there needs its flag here, or the checks below
    // compare the wrong rows. Without a barcode both lists reach 10 entries, with one 12.
    QList<bool> dobros{dobro, dobro, false};
    if (!codigos.isEmpty()) {
        esperado << QStringLiteral("Atendimento: 1234") << espacos;
        dobros << dobro << false;
    }
    esperado << QStringLiteral("Peso: 2,000 kg").leftJustified(colunas)
             << QStringLiteral("Preco por kg: R$ 50,00").leftJustified(colunas)
             << QStringLiteral("Total: R$ 100,00").leftJustified(colunas) << espacos
             << QString(colunas, QLatin1Char('='))
             << espacos
             // The test ticket's accented capitals, folded without a code page.
             << QStringLiteral("Acentos: CAOAEIOUAEOA");
    dobros << dobro << dobro << dobro << false << false << false << false;
    const QStringList textos = lido.textos();
    // The extra 1 is the date line and the 5 are the empty lines of the final feed, so 16 lines
    // without a barcode and 18 with one. A mismatch ends the test here, before the indexed reads
    // below could run past the end.
    QCOMPARE(textos.size(), esperado.size() + 1 + 5);
    QCOMPARE(textos.mid(0, esperado.size()), esperado);
    for (qsizetype i = 0; i < dobros.size(); ++i) {
        QCOMPARE(lido.linhas.at(i).dobroAltura, dobros.at(i));
        QCOMPARE(lido.linhas.at(i).fonteReduzida, fonteReduzida);
    }
    // Only the total is bold.
    for (qsizetype i = 0; i < lido.linhas.size(); ++i) {
        QCOMPARE(lido.linhas.at(i).negrito,
                 lido.linhas.at(i).texto.startsWith(QLatin1String("Total")));
    }
    const QString data = textos.at(esperado.size());
    const QString formato = QStringLiteral("dd/MM/yyyy HH:mm");
    QVERIFY2(data == QStringLiteral("Data/Hora: ") + antes.toString(formato) ||
                 data == QStringLiteral("Data/Hora: ") + depois.toString(formato),
             qPrintable(data));
    QCOMPARE(lido.linhas.at(esperado.size()).dobroAltura, dobro);
    QCOMPARE(textos.mid(esperado.size() + 1), QStringList(5, QString()));
    QVERIFY(r.saida.contains(QLatin1String("comprovante de teste enviado")));
}

void TstImprimirTeste::imprimeNoDispositivoUsb() {
    QTemporaryDir dir;
    const QString caminho = dir.filePath(QStringLiteral("lp0"));
    {
        // The file is created empty and closed at the end of the block, before the tool opens the
        // path, as a device node would already be there. It keeps the bytes but gives no reply,
        // and the run must still end with 0.
        QFile f(caminho);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    const Resultado r =
        executar({QStringLiteral("--usb"), caminho, QStringLiteral("--codigo-barras"),
                  QStringLiteral("--modo"), QStringLiteral("3")});
    QVERIFY2(r.codigo == 0, qPrintable(r.erro));
    QFile f(caminho);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto lido = LeitorCodigoBarras::ler(bytes);
    QCOMPARE(lido.erros, QStringList());
    QCOMPARE(lido.codigos(), QStringList{QStringLiteral("2000000012346")});
    QVERIFY(lido.textos().contains(QStringLiteral("Atendimento: 1234")));
    // The cut of the "Elgin" mode: GS V 1.
    QVERIFY(bytes.endsWith(QByteArray("\n\n\n\n\n\x1d\x56\x01")));
}

void TstImprimirTeste::falhas_data() {
    QTest::addColumn<QStringList>("argumentos");
    QTest::addColumn<QString>("erro");
    // Listening on a free port and closing it again gives a port number that nothing should answer
    // on when the rows run, without fixing a number that may be in use.
    QTcpServer fechado;
    QVERIFY(fechado.listen(QHostAddress::LocalHost));
    const QString semNinguem = QStringLiteral("127.0.0.1:%1").arg(fechado.serverPort());
    fechado.close();
    QTest::newRow("nada escutando")
        << QStringList{QStringLiteral("--rede"), semNinguem, QStringLiteral("--sem-status")}
        << QStringLiteral("A impressora recusou a comunicação. Verifique o IP configurado.\nIP "
                          "configurado: \"%1\"")
               .arg(semNinguem);
    // Asked for its status first, a printer nobody answers for is offline.
    QTest::newRow("nada escutando, status")
        << QStringList{QStringLiteral("--rede"), semNinguem}
        << QStringLiteral("IMPRESSORA DESLIGADA OU DESCONECTADA");
    // There is no `--sem-status` here, yet the expected error is not the offline one: a malformed
    // address is reported as such even when the status would be asked first.
    QTest::newRow("porta nao numerica")
        << QStringList{QStringLiteral("--rede"), QStringLiteral("127.0.0.1:abc")}
        << QStringLiteral("O IP da impressora não está no formato correto.\nIP configurado: "
                          "\"127.0.0.1:abc\"");
    QTest::newRow("usb inexistente")
        << QStringList{QStringLiteral("--usb"), QStringLiteral("/nao/existe/lp0"),
                       QStringLiteral("--sem-status")}
        << QStringLiteral("A conexão serial não foi iniciada.");
    QTest::newRow("usb inexistente, status")
        << QStringList{QStringLiteral("--usb"), QStringLiteral("/nao/existe/lp0")}
        << QStringLiteral("IMPRESSORA DESLIGADA OU DESCONECTADA");
    // From here on the expected error is about the arguments, so the rows need no printer on port
    // 9100.
    QTest::newRow("acentuacao desconhecida")
        << QStringList{QStringLiteral("--rede"), QStringLiteral("127.0.0.1:9100"),
                       QStringLiteral("--acentuacao"), QStringLiteral("cp437")}
        << QStringLiteral("valor inválido para --acentuacao: cp437");
    QTest::newRow("sem impressora")
        << QStringList{QStringLiteral("--colunas"), QStringLiteral("32")}
        << QStringLiteral("informe a impressora com --rede HOST:PORTA "
                          "ou --usb CAMINHO (apenas um)");
    // Both at once gives the same message as neither, since exactly one is required.
    QTest::newRow("duas impressoras")
        << QStringList{QStringLiteral("--rede"), QStringLiteral("127.0.0.1:9100"),
                       QStringLiteral("--usb"), QStringLiteral("/dev/null")}
        << QStringLiteral(
               "informe a impressora com --rede HOST:PORTA ou --usb CAMINHO (apenas um)");
    QTest::newRow("modo sem valor de modo")
        << QStringList{QStringLiteral("--rede"), QStringLiteral("127.0.0.1:9100"),
                       QStringLiteral("--modo"), QStringLiteral("5")}
        << QStringLiteral("valor inválido para --modo: 5");
    QTest::newRow("bobina invalida")
        << QStringList{QStringLiteral("--rede"), QStringLiteral("127.0.0.1:9100"),
                       QStringLiteral("--bobina"), QStringLiteral("76")}
        << QStringLiteral("valor inválido para --bobina: 76");
    QTest::newRow("opcao desconhecida")
        << QStringList{QStringLiteral("--rede"), QStringLiteral("127.0.0.1:9100"),
                       QStringLiteral("--cor")}
        << QStringLiteral("opção desconhecida: --cor");
}

void TstImprimirTeste::falhas() {
    QFETCH(QStringList, argumentos);
    QFETCH(QString, erro);
    const Resultado r = executar(argumentos);
    // A crash or a timeout gives -1, so 1 shows that the tool itself reported the failure.
    QCOMPARE(r.codigo, 1);
    QVERIFY2(r.erro.contains(QStringLiteral("erro: ") + erro + QLatin1Char('\n')),
             qPrintable(r.erro));
    QVERIFY(!r.saida.contains(QLatin1String("enviado")));
}

void TstImprimirTeste::impressoraQueNaoPodeImprimir_data() {
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QString>("erro");
    QTest::newRow("sem papel") << ImpressoraCaptura::statusSemPapel()
                               << QStringLiteral("IMPRESSORA SEM PAPEL");
    QTest::newRow("tampa aberta") << ImpressoraCaptura::statusTampaAberta()
                                  << QStringLiteral("IMPRESSORA COM A TAMPA ABERTA");
    QTest::newRow("offline") << ImpressoraCaptura::statusOffline()
                             << QStringLiteral("IMPRESSORA DESLIGADA OU DESCONECTADA");
}

// The installer hears what the weighing screen would show, and nothing is printed.
void TstImprimirTeste::impressoraQueNaoPodeImprimir() {
    QFETCH(QByteArray, status);
    QFETCH(QString, erro);
    ImpressoraCaptura captura;
    captura.status = status;
    const Resultado r = executar({QStringLiteral("--rede"), captura.conexao()});
    QCOMPARE(r.codigo, 1);
    QCOMPARE(r.erro, QStringLiteral("erro: ") + erro + QLatin1Char('\n'));
    QCOMPARE(captura.pedidosStatus, 3);
    // An absence cannot be waited for, so a late second connection gets 100 ms to show up before
    // the counters are read.
    QTest::qWait(100);
    QCOMPARE(captura.conexoes, 1);
    QCOMPARE(captura.recebido, QByteArray());

    // Told not to ask, it prints (the printer takes the bytes whatever it said).
    const Resultado semStatus =
        executar({QStringLiteral("--rede"), captura.conexao(), QStringLiteral("--sem-status")});
    QVERIFY2(semStatus.codigo == 0, qPrintable(semStatus.erro));
    QTRY_VERIFY(!captura.recebido.isEmpty());
    // The counter covers both runs, so a 3 that has not grown shows that the second run asked
    // nothing.
    QCOMPARE(captura.pedidosStatus, 3);
}

void TstImprimirTeste::acentuacao_data() {
    QTest::addColumn<QString>("opcao");
    QTest::addColumn<QByteArray>("selecao");
    QTest::addColumn<QByteArray>("pagina");
    // Each selection is ESC, `t` and the page number, here 3. The last column names the same page
    // for the decoder, so the two must be changed together.
    QTest::newRow("pc860") << QStringLiteral("pc860") << QByteArray("\x1b\x74\x03", 3)
                           << QByteArray("CP860");
    QTest::newRow("pc850") << QStringLiteral("pc850") << QByteArray("\x1b\x74\x02", 3)
                           << QByteArray("CP850");
    QTest::newRow("wpc1252") << QStringLiteral("wpc1252") << QByteArray("\x1b\x74\x10", 3)
                             << QByteArray("CP1252");
}

// The page chosen right after ESC @, and the test line in it: a standard decoder of that page
// reads the accented capitals back.
void TstImprimirTeste::acentuacao() {
    QFETCH(QString, opcao);
    QFETCH(QByteArray, selecao);
    QFETCH(QByteArray, pagina);
    ImpressoraCaptura captura;
    const Resultado r =
        executar({QStringLiteral("--rede"), captura.conexao(), QStringLiteral("--sem-status"),
                  QStringLiteral("--acentuacao"), opcao});
    QVERIFY2(r.codigo == 0, qPrintable(r.erro));
    // One connection, not two, as the status question is left out. Its closing marks the end of
    // the ticket, so the bytes can be searched.
    QTRY_COMPARE(captura.encerradas, 1);
    QVERIFY(captura.recebido.startsWith(QByteArray("\x1b\x40", 2) + selecao));
    // The label is plain ASCII and has the same bytes in all three pages, so it can be found
    // before decoding.
    const qsizetype inicio = captura.recebido.indexOf("Acentos: ");
    QVERIFY(inicio > 0);
    const QByteArray linha =
        captura.recebido.mid(inicio, captura.recebido.indexOf('\n', inicio) - inicio);
    QCOMPARE(decodificarPagina(linha, pagina.constData()), QStringLiteral("Acentos: ÇÃÕÁÉÍÓÚÂÊÔÀ"));
}

// Gives the tests a QCoreApplication, whose event loop `executar` needs, without requiring a
// display.
QTEST_GUILESS_MAIN(TstImprimirTeste)
#include "tst_imprimir_teste.moc"
