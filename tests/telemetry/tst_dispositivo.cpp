/*
 * Checks how the serial number and manufacturer are read from text files, how an outside command
 * is run and its second output line picked, and how the results are joined in one map. The source
 * tests write small files in a temporary folder, hand their paths to WindowsDevice through
 * definirFontes and run the task with resultadoOuErro, which turns an exception into text that can
 * be compared. The sources are set without an object and so outlast a test; cleanup puts the
 * defaults back.
 */
#include "telemetry/device_info_utils.h"
#include "telemetry/windows_device.h"

#include "support/coro_test.h"

#include <QCoreApplication>
#include <QFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Writes `conteudo` to `nome` in `dir`; a null text leaves the file missing. Returns the path.
QString arquivoFonte(const QTemporaryDir &dir, const QString &nome, const QString &conteudo) {
    const QString caminho = dir.filePath(nome);
    // Null and empty differ here: QString() creates no file, while "" is empty but not null and
    // creates a file of zero bytes.
    if (!conteudo.isNull()) {
        QFile arquivo(caminho);
        if (arquivo.open(QIODevice::WriteOnly)) {
            arquivo.write(conteudo.toUtf8());
        }
    }
    return caminho;
}

// Runs the task to its end and returns its value. On an exception the result is empty and *erro
// gets the message, or "outro erro" for a foreign type; on success *erro is left as it was, so
// callers pass in an empty string.
template <typename T> std::optional<T> resultadoOuErro(QCoro::Task<T> &&task, QString *erro) {
    std::optional<T> valor;
    // The task and the output pointer are parameters, not captures: parameters are kept in the
    // coroutine's own frame, while captures live in the lambda object and would depend on it at
    // each resume.
    auto wrapper = [](QCoro::Task<T> t, std::optional<T> *out) -> QCoro::Task<> {
        *out = co_await std::move(t);
    };
    // A null pointer means that nothing was thrown. It has to be tested first, since rethrowing a
    // null exception_ptr is undefined.
    const auto excecao = CoroTest::executar(wrapper(std::move(task), &valor));
    if (excecao) {
        try {
            std::rethrow_exception(excecao);
        } catch (const DispositivoException &e) {
            *erro = e.message();
        } catch (...) {
            *erro = QStringLiteral("outro erro");
        }
    }
    return valor;
}

} // namespace

class TstDispositivo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void serial_data();
    void serial();
    void manufacturer_data();
    void manufacturer();
    void segundaLinha_data();
    void segundaLinha();
    void executarLeSaidaDoProcesso();
    void executarProgramaInexistenteFalha();
    void getAllNaOrdem();
    void getAllSemFabricanteFalha();
};

// Qt Test runs this after each data row as well as after each plain test, also when a check
// failed, so temporary paths do not leak into the next run.
void TstDispositivo::cleanup() {
    WindowsDevice::definirFontes(WindowsDevice::fontesPadrao());
}

// The columns follow the order of preference: product_uuid, then product_serial, then machine-id.
// A later source counts only when the earlier ones give no text.
void TstDispositivo::serial_data() {
    // A null text is a missing file; an empty one an empty file.
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<QString>("bios");
    QTest::addColumn<QString>("machineId");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("erro");
    // One null string has two uses: as a source it means no file, as an expected value or error it
    // means none. QString compares null and empty as equal.
    const QString sem;
    const QString uuid = QStringLiteral("4C4C4544-0042-3510-8052-B4C04F564D32");
    const QString erro = QStringLiteral("Não foi possível obter o número de série do dispositivo.");
    QTest::newRow("uuid") << uuid + "\n"
                          << "BIOS123\n"
                          << "abc\n"
                          << uuid << sem;
    QTest::newRow("uuid vazio da o serial da BIOS") << ""
                                                    << "BIOS123\n"
                                                    << "abc"
                                                    << "BIOS123" << sem;
    // Blank text counts as no text: " \n\t" trims to nothing, so the next source is taken, and "
    // BIOS123  " comes back as "BIOS123".
    QTest::newRow("uuid so com espacos") << " \n\t"
                                         << "  BIOS123  "
                                         << "abc"
                                         << "BIOS123" << sem;
    QTest::newRow("sem uuid nem BIOS: machine-id") << sem << ""
                                                   << "0123abcd\n"
                                                   << "0123abcd" << sem;
    QTest::newRow("nada legivel") << sem << sem << sem << sem << erro;
    // Files that exist but hold only white space end in the same error as missing ones.
    QTest::newRow("tudo vazio") << ""
                                << "\n"
                                << " " << sem << erro;
}

void TstDispositivo::serial() {
    QFETCH(QString, uuid);
    QFETCH(QString, bios);
    QFETCH(QString, machineId);
    QFETCH(QString, esperado);
    QFETCH(QString, erro);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The first list holds the serial sources in order of preference, the second those of the
    // manufacturer, which this test does not read.
    WindowsDevice::definirFontes(
        {{arquivoFonte(dir, "product_uuid", uuid), arquivoFonte(dir, "product_serial", bios),
          arquivoFonte(dir, "machine-id", machineId)},
         {}});
    QString erroObtido;
    const auto serial = resultadoOuErro(WindowsDevice::serial(), &erroObtido);
    QCOMPARE(erroObtido, erro);
    // A failed task has no value, so value_or gives a null string that matches the empty
    // expectation of the error rows.
    QCOMPARE(serial.value_or(QString()), esperado);
}

void TstDispositivo::manufacturer_data() {
    QTest::addColumn<QString>("vendor");
    QTest::addColumn<QString>("boardVendor");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<QString>("erro");
    const QString sem;
    const QString erro = QStringLiteral("Não foi possível obter o fabricante do dispositivo.");
    QTest::newRow("sys_vendor") << "LENOVO\n"
                                << "Outro"
                                << "LENOVO" << sem;
    QTest::newRow("sys_vendor vazio") << ""
                                      << "Dell Inc.\n"
                                      << "Dell Inc." << sem;
    QTest::newRow("nada legivel") << sem << sem << sem << erro;
}

void TstDispositivo::manufacturer() {
    QFETCH(QString, vendor);
    QFETCH(QString, boardVendor);
    QFETCH(QString, esperado);
    QFETCH(QString, erro);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowsDevice::definirFontes({{},
                                  {arquivoFonte(dir, "sys_vendor", vendor),
                                   arquivoFonte(dir, "board_vendor", boardVendor)}});
    QString erroObtido;
    const auto fabricante = resultadoOuErro(WindowsDevice::manufacturer(), &erroObtido);
    QCOMPARE(erroObtido, erro);
    QCOMPARE(fabricante.value_or(QString()), esperado);
}

void TstDispositivo::segundaLinha_data() {
    QTest::addColumn<QString>("saida");
    QTest::addColumn<QString>("esperado");
    QTest::addColumn<bool>("falha");
    // Two \r precede each \n. If every \r ended a line, the second line would be empty instead of
    // the UUID; the padding spaces must go too.
    QTest::newRow("uuid do wmic")
        << "UUID                                  \r\r\n4C4C4544-0042-3510-8052-B4C04F564D32  "
           "\r\r\n\r\r\n"
        << "4C4C4544-0042-3510-8052-B4C04F564D32" << false;
    // A second line that exists but is blank is a valid empty answer, unlike the rows below, where
    // there is no second line and an exception is due.
    QTest::newRow("segunda linha vazia") << "UUID  \r\r\n   \r\r\n\r\r\n"
                                         << "" << false;
    QTest::newRow("fabricante") << "Manufacturer\nDell Inc.\n"
                                << "Dell Inc." << false;
    QTest::newRow("so o cabecalho") << "SerialNumber  "
                                    << "" << true;
    QTest::newRow("saida vazia") << ""
                                 << "" << true;
}

void TstDispositivo::segundaLinha() {
    QFETCH(QString, saida);
    QFETCH(QString, esperado);
    QFETCH(bool, falha);
    try {
        const QString linha = WindowsDevice::segundaLinha(saida, QStringLiteral("wmic bios get x"));
        // Reached only when nothing was thrown, so a row that expects a failure stops here instead
        // of passing unnoticed.
        QVERIFY(!falha);
        QCOMPARE(linha, esperado);
    } catch (const DispositivoException &e) {
        QVERIFY(falha);
        QCOMPARE(e.message(),
                 QStringLiteral("Resposta inesperada do comando \"wmic bios get x\"."));
    }
}

void TstDispositivo::executarLeSaidaDoProcesso() {
    // The shell's printf turns the escapes into real \r and \n. The word sent to the error stream
    // must not show up in the result, and the output must come back untrimmed; trimming is left to
    // segundaLinha.
    const auto saida = CoroTest::resultado(WindowsDevice::executar(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("printf 'Manufacturer  \\r\\r\\nDell Inc.  \\r\\r\\n'; "
                        "echo ruido >&2")}));
    QVERIFY(saida.has_value());
    QCOMPARE(*saida, QStringLiteral("Manufacturer  \r\r\nDell Inc.  \r\r\n"));
    QCOMPARE(WindowsDevice::segundaLinha(*saida, QStringLiteral("x")), QStringLiteral("Dell Inc."));
}

void TstDispositivo::executarProgramaInexistenteFalha() {
    QString erro;
    const auto saida = resultadoOuErro(
        WindowsDevice::executar(QStringLiteral("/nao/existe/wmic"), {QStringLiteral("bios")}),
        &erro);
    QVERIFY(!saida.has_value());
    // The message names the program alone, without its arguments.
    QCOMPARE(erro, QStringLiteral("Não foi possível executar o comando \"/nao/existe/wmic\"."));
}

void TstDispositivo::getAllNaOrdem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WindowsDevice::definirFontes({{arquivoFonte(dir, "product_uuid", "UUID-1\n")},
                                  {arquivoFonte(dir, "sys_vendor", "Positivo\n")}});
    QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
    const auto mapa = CoroTest::resultado(DeviceInfoUtils::getAll());
    // Reset before the first check, because a failing QVERIFY returns at once and would leave the
    // version set for the whole process.
    QCoreApplication::setApplicationVersion(QString());
    QVERIFY(mapa.has_value());
    // The order is checked on the map itself, since QJsonObject sorts its keys and would hide a
    // wrong order.
    QCOMPARE(mapa->chaves(), QStringList({"versaoProduto", "serialDispositivo", "modeloDispositivo",
                                          "sistemaOperacional", "versaoSistemaOperacional"}));
    const QJsonObject objeto = mapa->toJsonObject();
    QCOMPARE(objeto.value("versaoProduto").toString(), QStringLiteral("9.8.7"));
    QCOMPARE(objeto.value("serialDispositivo").toString(), QStringLiteral("UUID-1"));
    QCOMPARE(objeto.value("modeloDispositivo").toString(), QStringLiteral("Positivo"));
    QCOMPARE(objeto.value("sistemaOperacional").toString(), QStringLiteral("Linux"));
    QCOMPARE(objeto.value("versaoSistemaOperacional").toString(), QSysInfo::prettyProductName());
}

void TstDispositivo::getAllSemFabricanteFalha() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The serial is readable and sys_vendor is missing, so the error must come from the
    // manufacturer, and it fails the whole map instead of leaving one entry out.
    WindowsDevice::definirFontes({{arquivoFonte(dir, "product_uuid", "UUID-1")},
                                  {arquivoFonte(dir, "sys_vendor", QString())}});
    QString erro;
    QVERIFY(!resultadoOuErro(DeviceInfoUtils::getAll(), &erro).has_value());
    QCOMPARE(erro, QStringLiteral("Não foi possível obter o fabricante do dispositivo."));
}

QTEST_GUILESS_MAIN(TstDispositivo)
#include "tst_dispositivo.moc"
