#include "logs/log_utils.h"

#include "apoio_telemetria.h"
#include "support/coro_test.h"
#include "utils/app_exception.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

QByteArray lerArquivo(const QString &caminho) {
    QFile arquivo(caminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

void criarArquivo(const QString &caminho, const QByteArray &conteudo = "x") {
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.write(conteudo);
}

// Sets the modification time of a file or folder.
bool definirModificacao(const QString &caminho, const QDateTime &quando) {
    const qint64 ms = quando.toMSecsSinceEpoch();
    timespec tempos[2];
    tempos[0].tv_sec = tempos[1].tv_sec = ms / 1000;
    tempos[0].tv_nsec = tempos[1].tv_nsec = (ms % 1000) * 1000000;
    return ::utimensat(AT_FDCWD, QFile::encodeName(caminho).constData(), tempos, 0) == 0;
}

// One entry as it must appear in the file, with every space written out.
const char *const kEntradaEsperada = "           Data e hora: 05/03/2026 14:07\n"
                                     "           \n"
                                     "           Error: Exception: Falha na balança\n"
                                     "           \n"
                                     "           Stack: #0 lerPeso\n#1 main\n"
                                     "           \n"
                                     "           \n"
                                     "            \n"
                                     "          ";

} // namespace

class TstLogUtils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void nomeArquivo_data();
    void nomeArquivo();
    void entradaByteAByte();
    void pastaNoDiretorioDeTrabalho();
    void primeiroErroDoDiaCriaPastaESegundoAcrescenta();
    void erroCapturadoLevaTextoEStack();
    void pastaInutilizavelNaoFalha_data();
    void pastaInutilizavelNaoFalha();
    void apagaSoArquivosDeLogAntigos();
    void semPastaDeLogsNadaAcontece();

private:
    QString m_diretorioOriginal;
    std::unique_ptr<QTemporaryDir> m_temp;
};

void TstLogUtils::init() {
    m_diretorioOriginal = QDir::currentPath();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    QVERIFY(QDir::setCurrent(m_temp->path()));
}

void TstLogUtils::cleanup() {
    QDir::setCurrent(m_diretorioOriginal);
    m_temp.reset();
}

void TstLogUtils::nomeArquivo_data() {
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QString>("esperado");
    QTest::newRow("5 de marco de 2026") << QDate(2026, 3, 5) << "log_05-03-26.txt";
    QTest::newRow("ultimo dia de 1999") << QDate(1999, 12, 31) << "log_31-12-99.txt";
    QTest::newRow("primeiro dia de 2000") << QDate(2000, 1, 1) << "log_01-01-00.txt";
}

void TstLogUtils::nomeArquivo() {
    QFETCH(QDate, data);
    QFETCH(QString, esperado);
    QCOMPARE(LogUtils::nomeArquivo(data), esperado);
}

void TstLogUtils::entradaByteAByte() {
    const QString pasta = m_temp->filePath(QStringLiteral("logs"));
    const QDateTime agora(QDate(2026, 3, 5), QTime(14, 7, 59));
    const QString arquivo =
        LogUtils::gravar(pasta, agora, QStringLiteral("Exception: Falha na balança"),
                         QStringLiteral("#0 lerPeso\n#1 main"));
    QCOMPARE(arquivo, pasta + QStringLiteral("/log_05-03-26.txt"));
    QCOMPARE(lerArquivo(arquivo), QByteArray(kEntradaEsperada));

    // The next entry starts on the line of the ten trailing spaces.
    LogUtils::gravar(pasta, agora, QStringLiteral("Exception: Falha na balança"),
                     QStringLiteral("#0 lerPeso\n#1 main"));
    QCOMPARE(lerArquivo(arquivo), QByteArray(kEntradaEsperada) + QByteArray(kEntradaEsperada));
}

void TstLogUtils::pastaNoDiretorioDeTrabalho() {
    QCOMPARE(LogUtils::pastaLogs(), QDir::currentPath() + QStringLiteral("/logs/"));
}

void TstLogUtils::primeiroErroDoDiaCriaPastaESegundoAcrescenta() {
    const QString caminho = m_temp->filePath(
        QStringLiteral("logs/log_") + QDate::currentDate().toString(QStringLiteral("dd-MM-yy")) +
        QStringLiteral(".txt"));
    QVERIFY(!QDir(m_temp->filePath(QStringLiteral("logs"))).exists());

    CapturaConsole console;
    QVERIFY(!CoroTest::executar(LogUtils::saveLog(QStringLiteral("Erro 1"), QStringLiteral("S1"))));
    QVERIFY(QFile::exists(caminho));
    const QByteArray primeiro = lerArquivo(caminho);
    QVERIFY(console.texto().contains(QStringLiteral("Log salvo em: ") + caminho));

    QVERIFY(!CoroTest::executar(LogUtils::saveLog(QStringLiteral("Erro 2"), QStringLiteral("S2"))));
    const QByteArray ambos = lerArquivo(caminho);
    QVERIFY(ambos.startsWith(primeiro));

    const QRegularExpression formato(
        QStringLiteral("^ {11}Data e hora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\\n {11}\\n {11}"
                       "Error: Erro 1\\n {11}\\n {11}Stack: S1\\n {11}\\n {11}\\n {12}\\n {10}"
                       " {11}Data e hora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\\n {11}\\n {11}"
                       "Error: Erro 2\\n {11}\\n {11}Stack: S2\\n {11}\\n {11}\\n {12}\\n {10}$"));
    QVERIFY2(formato.match(QString::fromUtf8(ambos)).hasMatch(), ambos.constData());
    QCOMPARE(QDir(m_temp->filePath(QStringLiteral("logs"))).entryList(QDir::Files).size(), 1);
}

void TstLogUtils::erroCapturadoLevaTextoEStack() {
    std::exception_ptr erro;
    try {
        throw AppException(QStringLiteral("Porta fechada"));
    } catch (...) {
        erro = std::current_exception();
    }
    const QString stack = stackTraceDoErro(erro);
    QVERIFY(!stack.isEmpty());
    QVERIFY(!CoroTest::executar(LogUtils::saveLog(erro)));
    const QString conteudo = QString::fromUtf8(
        lerArquivo(LogUtils::pastaLogs() + LogUtils::nomeArquivo(QDate::currentDate())));
    QVERIFY(conteudo.contains(QStringLiteral("Error: Exception: Porta fechada\n")));
    QVERIFY(conteudo.contains(QStringLiteral("Stack: ") + stack + QStringLiteral("\n")));
}

void TstLogUtils::pastaInutilizavelNaoFalha_data() {
    QTest::addColumn<QString>("obstaculo");
    QTest::addColumn<bool>("obstaculoEhPasta");
    // "logs" is a plain file: the folder cannot be made.
    QTest::newRow("logs e um arquivo") << "logs" << false;
    // Today's file name is taken by a folder: the file cannot be opened.
    QTest::newRow("arquivo do dia e uma pasta")
        << QStringLiteral("logs/") + LogUtils::nomeArquivo(QDate::currentDate()) << true;
}

void TstLogUtils::pastaInutilizavelNaoFalha() {
    QFETCH(QString, obstaculo);
    QFETCH(bool, obstaculoEhPasta);
    if (obstaculoEhPasta) {
        QVERIFY(QDir(m_temp->path()).mkpath(obstaculo));
    } else {
        criarArquivo(m_temp->filePath(obstaculo), "ocupado");
    }
    CapturaConsole console;
    QVERIFY(!CoroTest::executar(LogUtils::saveLog(QStringLiteral("Erro"), QStringLiteral("S"))));
    const QString texto = console.texto();
    QVERIFY2(texto.contains(QStringLiteral("Não foi possível salvar o log em: ")),
             qPrintable(texto));
    QVERIFY(!texto.contains(QStringLiteral("Log salvo em:")));
    if (!obstaculoEhPasta) {
        QCOMPARE(lerArquivo(m_temp->filePath(obstaculo)), QByteArray("ocupado"));
    }
    // The background work of a failed log does not throw either.
    QVERIFY(!CoroTest::executar(LogUtils::deleteOldLogs()));
}

void TstLogUtils::apagaSoArquivosDeLogAntigos() {
    // The working directory's own path contains "log_": only file names may decide.
    QVERIFY(QDir(m_temp->path()).mkpath(QStringLiteral("log_trabalho/logs/log_sub")));
    QVERIFY(QDir::setCurrent(m_temp->filePath(QStringLiteral("log_trabalho"))));
    const QString pasta = LogUtils::pastaLogs();
    const QDateTime agora = QDateTime::currentDateTime();

    struct Caso {
        const char *nome;
        qint64 idadeSegundos;
        bool fica;
    };
    const qint64 hora = 3600;
    const qint64 dia = 24 * hora;
    const Caso casos[] = {
        {"log_recente.txt", hora, true},
        {"log_dez_dias_23h.txt", 10 * dia + 23 * hora, true},
        {"log_onze_dias.txt", 11 * dia, false},
        {"log_trinta_dias.txt", 30 * dia, false},
        {"erro_log_antigo.txt", 30 * dia, false},
        {"log_futuro.txt", -2 * dia, true},
        {"antigo.txt", 30 * dia, true},
        {"LOG_maiusculo.txt", 30 * dia, true},
        {"log_sub/log_dentro.txt", 30 * dia, true},
    };
    for (const Caso &caso : casos) {
        const QString caminho = pasta + QLatin1String(caso.nome);
        criarArquivo(caminho);
        QVERIFY(definirModificacao(caminho, agora.addSecs(-caso.idadeSegundos)));
    }
    QVERIFY(definirModificacao(pasta + QStringLiteral("log_sub"), agora.addSecs(-30 * dia)));

    QVERIFY(!CoroTest::executar(LogUtils::deleteOldLogs()));

    for (const Caso &caso : casos) {
        QVERIFY2(QFile::exists(pasta + QLatin1String(caso.nome)) == caso.fica, caso.nome);
    }
    QVERIFY(QDir(pasta + QStringLiteral("log_sub")).exists());
}

void TstLogUtils::semPastaDeLogsNadaAcontece() {
    criarArquivo(m_temp->filePath(QStringLiteral("log_fora.txt")));
    QVERIFY(definirModificacao(m_temp->filePath(QStringLiteral("log_fora.txt")),
                               QDateTime::currentDateTime().addDays(-30)));
    QVERIFY(!CoroTest::executar(LogUtils::deleteOldLogs()));
    // Files outside the log folder are not the sweep's business.
    QVERIFY(QFile::exists(m_temp->filePath(QStringLiteral("log_fora.txt"))));
    QVERIFY(!QDir(m_temp->filePath(QStringLiteral("logs"))).exists());
}

QTEST_GUILESS_MAIN(TstLogUtils)
#include "tst_log_utils.moc"
