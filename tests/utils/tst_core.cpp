/*
 * Covers three basics of the program: errors of tasks that nobody awaits, the text made from an
 * exception, and the deployment settings. The settings tests write small ini files to a temporary
 * directory, set environment variables, load, and check which source supplied the value.
 * Environment variables belong to the whole process, so a test that sets one removes it again
 * right after loading, before another row or test can see it.
 */
#include "support/coro_test.h"
#include "utils/app_exception.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace std::chrono_literals;

class TstCore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void erroSemAguardarVaiParaOGuardaEOProgramaContinua();
    void mensagemDoErroRemovePrefixo();
    void configuracaoLidaDoArquivoEDoAmbiente();
    void configuracaoAusenteNaoMostraValores();
    void precedenciaAmbienteArquivoLocalArquivoSistema_data();
    void precedenciaAmbienteArquivoLocalArquivoSistema();
    void arquivoSemPermissaoDitoNaFalta();
};

// Fails after a real suspension. The flag is written through a pointer after the wait, so the
// caller's variable has to live until the coroutine has finished.
static QCoro::Task<> falhaDepoisDeEsperar(bool *chegou) {
    co_await QCoro::sleepFor(20ms);
    *chegou = true;
    throw AppException(QStringLiteral("Falha tardia"));
}

void TstCore::erroSemAguardarVaiParaOGuardaEOProgramaContinua() {
    QStringList recebidos;
    QStringList stacks;
    // Returns the handler that was in place before. The new one collects message and stack side by
    // side, so the same index in both lists belongs to the same error.
    auto anterior = AsyncGuard::definirHandler([&](const std::exception_ptr &e) {
        recebidos << mensagemDoErro(e);
        stacks << stackTraceDoErro(e);
    });
    bool chegou = false;
    // Comes back at the first suspension, about 20 ms before the task throws, so nothing has been
    // recorded at this point.
    AsyncGuard::iniciarSemAguardar(falhaDepoisDeEsperar(&chegou));
    // Synchronous failure before the first suspension is caught too.
    AsyncGuard::iniciarSemAguardar([]() -> QCoro::Task<> {
        throw std::runtime_error("imediato");
        // Not reached, but its presence makes the lambda a coroutine. Without it the exception
        // would leave the call itself instead of being held in the task.
        co_return;
    }());
    // The second task is reported first: it failed during its start, while the first one still
    // needs the event loop to run before its timer can fire.
    QCOMPARE(recebidos, QStringList{QStringLiteral("imediato")});
    QTRY_VERIFY(chegou);
    // The flag is set just before the throw, so seeing it does not yet prove that the handler ran.
    // The list is waited for separately.
    QTRY_COMPARE(recebidos.size(), 2);
    QCOMPARE(recebidos.at(1), QStringLiteral("Falha tardia"));
    // Our own errors carry the stack where they were made.
    QVERIFY(stacks.at(1).contains(QStringLiteral("#0")));
    // Puts the earlier handler back, since the lambda refers to lists that are local to this test.
    AsyncGuard::definirHandler(anterior);
}

void TstCore::mensagemDoErroRemovePrefixo() {
    QCOMPARE(mensagemDoErro(std::make_exception_ptr(AppException(QStringLiteral("Sem peso")))),
             QStringLiteral("Sem peso"));
    // A leading "Exception: " is technical noise for the user and is cut off, leaving X.
    QCOMPARE(mensagemDoErro(std::make_exception_ptr(std::runtime_error("Exception: X"))),
             QStringLiteral("X"));
    // An int can be thrown too but carries no message, so a general text takes its place. The null
    // pointer below stands for no error and gives an empty text.
    QCOMPARE(mensagemDoErro(std::make_exception_ptr(42)), QStringLiteral("Erro desconhecido"));
    QCOMPARE(mensagemDoErro(nullptr), QString());
}

void TstCore::configuracaoLidaDoArquivoEDoAmbiente() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quilora.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[deployment]\norbe_cloud_url=https://nuvem.exemplo/api\naes_iv=0123456789abcdef\n");
    f.close();

    // Set while the file also has an aes_iv, so both sources compete for the same key.
    qputenv("QUILORA_AES_IV", "fedcba9876543210");
    const auto settings = DeploymentSettings::carregar(ini);
    // Removed before the values are read. That the environment value is still returned below shows
    // it was taken over during loading.
    qunsetenv("QUILORA_AES_IV");

    using C = DeploymentSettings::Chave;
    QCOMPARE(settings.obter(C::OrbeCloudUrl), QStringLiteral("https://nuvem.exemplo/api"));
    QCOMPARE(settings.obter(C::AesIv), QStringLiteral("fedcba9876543210")); // environment wins
    // Neither source in this test sets this key, and possui() reports that without throwing.
    QVERIFY(!settings.possui(C::AnalyticsChave));

    // A missing file is not an error: the environment alone still counts.
    qputenv("QUILORA_TRAMA_SENHA_BANCO", "segredo123");
    const auto soAmbiente = DeploymentSettings::carregar(dir.filePath(QStringLiteral("nada.ini")));
    qunsetenv("QUILORA_TRAMA_SENHA_BANCO");
    QCOMPARE(soAmbiente.obter(C::TramaSenhaBanco), QStringLiteral("segredo123"));
}

void TstCore::configuracaoAusenteNaoMostraValores() {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("quilora.ini"));
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The value is made of blanks, which must be treated like a key that was left out.
    f.write("[deployment]\naes_chave=   \n");
    f.close();
    const auto settings = DeploymentSettings::carregar(ini);
    try {
        settings.obter(DeploymentSettings::Chave::AesChave);
        QFAIL("a blank value must count as missing");
    } catch (const ConfiguracaoAusenteException &e) {
        QVERIFY(e.message().startsWith(QStringLiteral("Configuração de implantação ausente: ")));
        // The message names the environment variable that would supply the value, so whoever
        // installs the program knows what to set.
        QVERIFY(e.message().contains(QStringLiteral("QUILORA_AES_CHAVE")));
    }
}

namespace {

// Writes a [deployment] file with `linha` as its body, or no file for a null `linha`.
QString escreverIni(const QTemporaryDir &dir, const QString &nome, const QByteArray &linha) {
    // The path is returned even when no file is written, so a test can pass on the name of an
    // absent file. An empty result is kept for a file that could not be opened.
    const QString caminho = dir.filePath(nome);
    if (!linha.isNull()) {
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly)) {
            return {};
        }
        f.write("[deployment]\n" + linha + "\n");
    }
    return caminho;
}

} // namespace

void TstCore::precedenciaAmbienteArquivoLocalArquivoSistema_data() {
    // Null: no such file / variable. Blank lines in a file count as not set.
    QTest::addColumn<QByteArray>("sistema");
    QTest::addColumn<QByteArray>("local");
    QTest::addColumn<QByteArray>("ambiente");
    QTest::addColumn<QString>("esperado");
    // A default QByteArray is null, which differs from an array that is empty but present.
    // escreverIni and the test body both rely on that difference.
    const QByteArray nenhum;
    QTest::newRow("so o sistema") << QByteArray("aes_iv=sistema") << nenhum << nenhum
                                  << QStringLiteral("sistema");
    QTest::newRow("local vence o sistema")
        << QByteArray("aes_iv=sistema") << QByteArray("aes_iv=local") << nenhum
        << QStringLiteral("local");
    // A blank local value does not hide the system file, so the search goes on to the next source.
    QTest::newRow("local em branco deixa o sistema")
        << QByteArray("aes_iv=sistema") << QByteArray("aes_iv=   ") << nenhum
        << QStringLiteral("sistema");
    QTest::newRow("ambiente vence os dois")
        << QByteArray("aes_iv=sistema") << QByteArray("aes_iv=local") << QByteArray("ambiente")
        << QStringLiteral("ambiente");
    QTest::newRow("ambiente vazio apaga os arquivos")
        << QByteArray("aes_iv=sistema") << QByteArray("aes_iv=local") << QByteArray("")
        << QString();
    QTest::newRow("so o local") << nenhum << QByteArray("aes_iv=local") << nenhum
                                << QStringLiteral("local");
    QTest::newRow("nada") << nenhum << nenhum << nenhum << QString();
}

void TstCore::precedenciaAmbienteArquivoLocalArquivoSistema() {
    QFETCH(QByteArray, sistema);
    QFETCH(QByteArray, local);
    QFETCH(QByteArray, ambiente);
    QFETCH(QString, esperado);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString arquivoSistema = escreverIni(dir, QStringLiteral("sistema.ini"), sistema);
    const QString arquivoLocal = escreverIni(dir, QStringLiteral("quilora.ini"), local);
    // A failed write would look like a missing file and give a misleading result further down, so
    // it is caught here.
    QVERIFY(!arquivoSistema.isEmpty() && !arquivoLocal.isEmpty());

    // Null leaves the variable unset, while an empty array sets it without a value. The latter
    // still takes precedence over both files, which is why that row expects no text.
    if (!ambiente.isNull()) {
        qputenv("QUILORA_AES_IV", ambiente);
    }
    // The local file comes first and the system file second; swapping them would reverse the
    // result of the row where both have a value.
    const auto settings = DeploymentSettings::carregar(arquivoLocal, arquivoSistema);
    qunsetenv("QUILORA_AES_IV");
    // Uses the variant that gives an empty text for a missing key, so rows without a value can be
    // compared like the others instead of needing a catch.
    QCOMPARE(settings.obterOuVazio(DeploymentSettings::Chave::AesIv), esperado);
}

// The system file readable by root and its group only, run by a user outside the group: the
// missing value says why.
void TstCore::arquivoSemPermissaoDitoNaFalta() {
    // Permission bits do not stop root from reading, so the failure this test needs could not be
    // produced.
    if (::geteuid() == 0) {
        QSKIP("root reads any file");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString sistema = escreverIni(dir, QStringLiteral("sistema.ini"), "aes_iv=segredo");
    // Leaves write permission for the owner and removes reading for everyone. The test process
    // owns the file, so it is shut out just as a user outside the group would be.
    QVERIFY(QFile::setPermissions(sistema, QFileDevice::WriteOwner));
    // The local file does not exist, so the unreadable system file is the one place that has the
    // key.
    const auto settings =
        DeploymentSettings::carregar(dir.filePath(QStringLiteral("nada.ini")), sistema);
    try {
        settings.obter(DeploymentSettings::Chave::AesIv);
        QFAIL("an unreadable file gave a value");
    } catch (const ConfiguracaoAusenteException &e) {
        // The reason, with the path of the file, must close the message, so the user learns that
        // the value may exist and that access is what is lacking.
        QVERIFY2(
            e.message().endsWith(QStringLiteral("Sem permissão para ler %1: no pacote Debian, o "
                                                "usuário que roda o Quilora precisa estar no "
                                                "grupo quilora.")
                                     .arg(sistema)),
            qPrintable(e.message()));
    }
}

// The QCoreApplication created here supplies the event loop that the delayed coroutine needs for
// its timer.
QTEST_GUILESS_MAIN(TstCore)
#include "tst_core.moc"
