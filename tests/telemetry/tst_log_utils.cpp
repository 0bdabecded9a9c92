/*
 * Checks the error log: the exact bytes of an entry, the file name of a day, the folder used, the
 * behaviour when that folder cannot be used, and which old files are swept away. For each test,
 * init builds a fresh temporary tree and points QUILORA_DADOS into it, so that LogUtils works
 * there; cleanup takes it down in reverse order. Tasks run through CoroTest::executar, whose null
 * result means that nothing was thrown, and CapturaConsole collects the messages printed
 * meanwhile.
 */
#include "logs/log_utils.h"

#include "support/apoio_telemetria.h"
#include "support/coro_test.h"
#include "utils/app_exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// An unreadable file and an empty one both give an empty array, so a comparison with expected
// content fails in either case.
QByteArray lerArquivo(const QString &caminho) {
    QFile arquivo(caminho);
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray();
}

// Returns void because a failing QVERIFY leaves the function with a plain return.
void criarArquivo(const QString &caminho, const QByteArray &conteudo = "x") {
    QFile arquivo(caminho);
    QVERIFY(arquivo.open(QIODevice::WriteOnly));
    arquivo.write(conteudo);
}

// Sets the modification time of a file or folder.
bool definirModificacao(const QString &caminho, const QDateTime &quando) {
    const qint64 ms = quando.toMSecsSinceEpoch();
    timespec tempos[2];
    // Index 0 is the access time and index 1 the modification time; both get the same value.
    tempos[0].tv_sec = tempos[1].tv_sec = ms / 1000;
    // The milliseconds left over become nanoseconds: 1500 ms gives 1 s and 500000000 ns.
    tempos[0].tv_nsec = tempos[1].tv_nsec = (ms % 1000) * 1000000;
    // Works on the path without opening it, which lets the same helper date folders too.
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
    void pastaNaPastaDeDados();
    void primeiroErroDoDiaCriaPastaESegundoAcrescenta();
    void erroCapturadoLevaTextoEStack();
    void pastaInutilizavelNaoFalha_data();
    void pastaInutilizavelNaoFalha();
    void apagaSoArquivosDeLogAntigos();
    void semPastaDeLogsNadaAcontece();

private:
    // A path inside the data folder of the test.
    QString dados(const QString &caminho = {}) const;

    // The working directory belongs to the process, not to the test, so the one found at the start
    // is kept for cleanup.
    QString m_diretorioOriginal;
    std::unique_ptr<QTemporaryDir> m_temp;
    std::unique_ptr<AmbienteTeste> m_ambiente;
};

// The data folder ("dados") and the working directory ("trabalho") are two folders side by
// side, so a log that followed the working directory would land in the wrong one.
void TstLogUtils::init() {
    m_diretorioOriginal = QDir::currentPath();
    m_temp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_temp->isValid());
    QVERIFY(QDir(m_temp->path()).mkpath(QStringLiteral("trabalho")));
    QVERIFY(QDir::setCurrent(m_temp->filePath(QStringLiteral("trabalho"))));
    m_ambiente = std::make_unique<AmbienteTeste>();
    // Only the variable is set; the folder "dados" itself is not created, and pastaNaPastaDeDados
    // relies on that to see it being made.
    m_ambiente->definir("QUILORA_DADOS",
                        QFile::encodeName(m_temp->filePath(QStringLiteral("dados"))));
}

void TstLogUtils::cleanup() {
    m_ambiente.reset();
    // The process steps out of the temporary folder before m_temp deletes it; otherwise its
    // working directory would no longer exist.
    QDir::setCurrent(m_diretorioOriginal);
    m_temp.reset();
}

QString TstLogUtils::dados(const QString &caminho) const {
    const QString pasta = m_temp->filePath(QStringLiteral("dados"));
    // A closing slash in the argument is kept: "logs/" gives ".../dados/logs/", while no argument
    // gives ".../dados" without one.
    return caminho.isEmpty() ? pasta : pasta + QLatin1Char('/') + caminho;
}

void TstLogUtils::nomeArquivo_data() {
    QTest::addColumn<QDate>("data");
    QTest::addColumn<QString>("esperado");
    // The name is day, month and a two-digit year, so 1999 becomes 99 and 2000 becomes 00 in the
    // rows below.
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
    // This folder does not exist yet, so gravar has to create it before writing.
    const QString pasta = m_temp->filePath(QStringLiteral("logs"));
    // The 59 seconds must be dropped and not rounded up: the entry shows 14:07.
    const QDateTime agora(QDate(2026, 3, 5), QTime(14, 7, 59));
    const QString arquivo =
        LogUtils::gravar(pasta, agora, QStringLiteral("Exception: Falha na balança"),
                         QStringLiteral("#0 lerPeso\n#1 main"));
    QCOMPARE(arquivo, pasta + QStringLiteral("/log_05-03-26.txt"));
    QCOMPARE(lerArquivo(arquivo), QByteArray(kEntradaEsperada));

    // The next entry starts on the line of the ten trailing spaces.
    LogUtils::gravar(pasta, agora, QStringLiteral("Exception: Falha na balança"),
                     QStringLiteral("#0 lerPeso\n#1 main"));
    // Entries follow each other with nothing in between, so two equal calls give the same bytes
    // twice.
    QCOMPARE(lerArquivo(arquivo), QByteArray(kEntradaEsperada) + QByteArray(kEntradaEsperada));
}

void TstLogUtils::pastaNaPastaDeDados() {
    // The path ends in a slash, so a file name can be appended directly, as
    // erroCapturadoLevaTextoEStack does.
    QCOMPARE(LogUtils::pastaLogs(), dados(QStringLiteral("logs/")));
    // Asking made the data folder, but not yet the log folder.
    QVERIFY(QDir(dados()).exists());
    QVERIFY(!QDir(dados(QStringLiteral("logs"))).exists());
}

void TstLogUtils::primeiroErroDoDiaCriaPastaESegundoAcrescenta() {
    // The name is put together here from the date format instead of by nomeArquivo, so the two
    // must agree.
    const QString caminho =
        dados(QStringLiteral("logs/log_") +
              QDate::currentDate().toString(QStringLiteral("dd-MM-yy")) + QStringLiteral(".txt"));
    QVERIFY(!QDir(dados(QStringLiteral("logs"))).exists());

    CapturaConsole console;
    QVERIFY(!CoroTest::executar(LogUtils::saveLog(QStringLiteral("Erro 1"), QStringLiteral("S1"))));
    QVERIFY(QFile::exists(caminho));
    const QByteArray primeiro = lerArquivo(caminho);
    QVERIFY(console.texto().contains(QStringLiteral("Log salvo em: ") + caminho));

    QVERIFY(!CoroTest::executar(LogUtils::saveLog(QStringLiteral("Erro 2"), QStringLiteral("S2"))));
    const QByteArray ambos = lerArquivo(caminho);
    // The first entry must still stand unchanged at the start: the second save appends and does
    // not rewrite.
    QVERIFY(ambos.startsWith(primeiro));

    // The clock is not fixed here, so digits stand for date and time and the rest is literal. The
    // 10 spaces that end the first entry run into the 11 that open the second, 21 in a row.
    // Without the multiline option, ^ and $ tie the pattern to the whole text.
    const QRegularExpression formato(
        QStringLiteral("^ {11}Data e hora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\\n {11}\\n {11}"
                       "Error: Erro 1\\n {11}\\n {11}Stack: S1\\n {11}\\n {11}\\n {12}\\n {10}"
                       " {11}Data e hora: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d\\n {11}\\n {11}"
                       "Error: Erro 2\\n {11}\\n {11}Stack: S2\\n {11}\\n {11}\\n {12}\\n {10}$"));
    QVERIFY2(formato.match(QString::fromUtf8(ambos)).hasMatch(), ambos.constData());
    QCOMPARE(QDir(dados(QStringLiteral("logs"))).entryList(QDir::Files).size(), 1);
    // Nothing in the working directory.
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList());
}

void TstLogUtils::erroCapturadoLevaTextoEStack() {
    std::exception_ptr erro;
    try {
        throw AppException(QStringLiteral("Porta fechada"));
    } catch (...) {
        // The pointer keeps the exception alive after the catch block, so stackTraceDoErro and
        // saveLog below look at the same error.
        erro = std::current_exception();
    }
    const QString stack = stackTraceDoErro(erro);
    QVERIFY(!stack.isEmpty());
    QVERIFY(!CoroTest::executar(LogUtils::saveLog(erro)));
    const QString conteudo = QString::fromUtf8(
        lerArquivo(LogUtils::pastaLogs() + LogUtils::nomeArquivo(QDate::currentDate())));
    // The thrown text is only "Porta fechada"; the "Exception: " in front is added on the way to
    // the log.
    QVERIFY(conteudo.contains(QStringLiteral("Error: Exception: Porta fechada\n")));
    QVERIFY(conteudo.contains(QStringLiteral("Stack: ") + stack + QStringLiteral("\n")));
}

void TstLogUtils::pastaInutilizavelNaoFalha_data() {
    QTest::addColumn<QString>("obstaculo");
    QTest::addColumn<bool>("obstaculoEhPasta");
    // May hold %1 in place of the temporary folder, because Qt Test builds the rows before init
    // has created that folder for the row; the test fills it in.
    QTest::addColumn<QString>("aviso");
    // "logs" is a plain file: the folder cannot be made.
    QTest::newRow("logs e um arquivo")
        << "dados/logs" << false << QStringLiteral("Não foi possível salvar o log em: ");
    // Today's file name is taken by a folder: the file cannot be opened.
    QTest::newRow("arquivo do dia e uma pasta")
        << QStringLiteral("dados/logs/") + LogUtils::nomeArquivo(QDate::currentDate()) << true
        << QStringLiteral("Não foi possível salvar o log em: ");
    // The data folder is a plain file: the reason names it.
    QTest::newRow("pasta de dados e um arquivo")
        << "dados" << false
        << QStringLiteral("Não foi possível salvar o log: Não foi possível criar a pasta de dados "
                          "do Quilora em \"%1/dados\"");
}

void TstLogUtils::pastaInutilizavelNaoFalha() {
    QFETCH(QString, obstaculo);
    QFETCH(bool, obstaculoEhPasta);
    QFETCH(QString, aviso);
    const QString caminhoObstaculo = m_temp->filePath(obstaculo);
    if (obstaculoEhPasta) {
        QVERIFY(QDir().mkpath(caminhoObstaculo));
    } else {
        // Only the parent is made, since the obstacle's own name must be free for a plain file:
        // for "dados/logs" that parent is "dados".
        QVERIFY(QDir().mkpath(QFileInfo(caminhoObstaculo).path()));
        criarArquivo(caminhoObstaculo, "ocupado");
    }
    CapturaConsole console;
    QVERIFY(!CoroTest::executar(LogUtils::saveLog(QStringLiteral("Erro"), QStringLiteral("S"))));
    const QString texto = console.texto();
    QVERIFY2(texto.contains(aviso.replace(QStringLiteral("%1"), m_temp->path())),
             qPrintable(texto));
    QVERIFY(!texto.contains(QStringLiteral("Log salvo em:")));
    // A plain file in the way must be neither replaced nor written to.
    if (!obstaculoEhPasta) {
        QCOMPARE(lerArquivo(caminhoObstaculo), QByteArray("ocupado"));
    }
    // The background work of a failed log does not throw either.
    QVERIFY(!CoroTest::executar(LogUtils::deleteOldLogs()));
}

void TstLogUtils::apagaSoArquivosDeLogAntigos() {
    // The data folder's own path contains "log_": only file names may decide.
    AmbienteTeste ambiente;
    // Overrides the folder set by init for this test alone. The local object is destroyed when the
    // test returns, before cleanup resets the outer one.
    ambiente.definir("QUILORA_DADOS",
                     QFile::encodeName(m_temp->filePath(QStringLiteral("log_dados"))));
    const QString pasta = LogUtils::pastaLogs();
    QVERIFY(pasta.contains(QStringLiteral("/log_dados/")));
    // Makes the log folder as well, which the files below need because no log is saved in this
    // test.
    QVERIFY(QDir().mkpath(pasta + QStringLiteral("log_sub")));
    const QDateTime agora = QDateTime::currentDateTime();

    struct Caso {
        const char *nome;
        // Age relative to agora; a negative value puts the file in the future.
        qint64 idadeSegundos;
        bool fica;
    };
    const qint64 hora = 3600;
    const qint64 dia = 24 * hora;
    // The limit falls between 10 days 23 hours, which stays, and 11 days, which goes. "log_" may
    // stand anywhere in the name, so erro_log_antigo.txt goes, but case matters and LOG_ stays.
    // Files in subfolders are left alone however old they are.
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
        // The sign is turned: 11 days become agora minus 950400 s, and the -2 days of
        // log_futuro.txt become agora plus 172800 s.
        QVERIFY(definirModificacao(caminho, agora.addSecs(-caso.idadeSegundos)));
    }
    // Must come after the loop, because creating log_dentro.txt inside the folder renews the
    // folder's modification time.
    QVERIFY(definirModificacao(pasta + QStringLiteral("log_sub"), agora.addSecs(-30 * dia)));

    QVERIFY(!CoroTest::executar(LogUtils::deleteOldLogs()));

    for (const Caso &caso : casos) {
        QVERIFY2(QFile::exists(pasta + QLatin1String(caso.nome)) == caso.fica, caso.nome);
    }
    // The folder is old and has "log_" in its name, yet only files are removed.
    QVERIFY(QDir(pasta + QStringLiteral("log_sub")).exists());
}

void TstLogUtils::semPastaDeLogsNadaAcontece() {
    // Old and named like a log, but one level above the log folder: a sweep that fell back to the
    // data folder would delete it.
    const QString fora = dados(QStringLiteral("log_fora.txt"));
    QVERIFY(QDir().mkpath(dados()));
    criarArquivo(fora);
    QVERIFY(definirModificacao(fora, QDateTime::currentDateTime().addDays(-30)));
    QVERIFY(!CoroTest::executar(LogUtils::deleteOldLogs()));
    // Files outside the log folder are not the sweep's business.
    QVERIFY(QFile::exists(fora));
    // The sweep must not create the folder that it finds missing.
    QVERIFY(!QDir(dados(QStringLiteral("logs"))).exists());
}

QTEST_GUILESS_MAIN(TstLogUtils)
#include "tst_log_utils.moc"
