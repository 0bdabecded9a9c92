// `quilora-diagnostico estado` as an installer runs it: the real executable over a data folder
// holding the status Quilora writes (or none, or a broken one), found by --pasta or by Quilora's
// own folder rules (QUILORA_DADOS).
#include "estado/estado_estacao.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Resultado {
    // Stays -1 when the process does not start, times out or crashes; the tests expect 0 or 1, so
    // such a run fails on the code comparison.
    int codigo = -1;
    QString saida;
    QString erro;
};

// Puts the subcommand before the given arguments and waits for the process to end. An empty
// `dados` leaves the inherited environment as it is; otherwise the variable is replaced for the
// child process only.
Resultado executar(const QStringList &argumentos, const QString &dados = {}) {
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    if (!dados.isEmpty()) {
        ambiente.insert(QStringLiteral("QUILORA_DADOS"), dados);
    }
    processo.setProcessEnvironment(ambiente);
    processo.start(QStringLiteral(QUILORA_DIAGNOSTICO_EXE),
                   QStringList{QStringLiteral("estado")} + argumentos);
    Resultado resultado;
    // Generous: it only reads a file, but a sanitizer build on a busy machine starts slowly.
    if (!processo.waitForFinished(60000) || processo.exitStatus() != QProcess::NormalExit) {
        // After a timeout the child is still running, so it is killed and waited for before
        // `processo` is destroyed.
        processo.kill();
        processo.waitForFinished();
        return resultado;
    }
    resultado.codigo = processo.exitCode();
    resultado.saida = QString::fromUtf8(processo.readAllStandardOutput());
    resultado.erro = QString::fromUtf8(processo.readAllStandardError());
    return resultado;
}

// Written just now by a station where the scale and the back-end are well.
EstadoEstacao agoraSaudavel() {
    EstadoEstacao e;
    e.versao = QStringLiteral("0.1.0");
    e.tela = QStringLiteral("pesagem");
    e.escritoEm = QDateTime::currentDateTime();
    e.balancaConectada = true;
    // The "tudo bem" row expects this gap as text: 300 ms before the writing reads "há 0,3 s".
    // Change both together.
    e.ultimaLeitura = e.escritoEm.addMSecs(-300);
    e.servidorAlcancavel = true;
    e.ultimaRespostaServidor = e.escritoEm.addSecs(-2);
    return e;
}

QByteArray comoArquivo(const EstadoEstacao &e) {
    return QJsonDocument(e.paraJson()).toJson();
}

} // namespace

// QTest carries column values in QVariant, so the type must be known to the meta-type system. The
// macro has to stay outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<QByteArray>)

class TstDiagnosticoEstado : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QTest builds the whole table before running the first row, so the timestamps inside the
    // files age while earlier rows run.
    void estado_data() {
        QTest::addColumn<std::optional<QByteArray>>("arquivo");
        QTest::addColumn<int>("codigo");
        // A line of standard output, or the start of standard error.
        QTest::addColumn<QString>("saida");
        // Empty means a report is expected, even with exit code 1: a station in trouble is still
        // reported on standard output. Non-empty means no report at all.
        QTest::addColumn<QString>("erro");

        QTest::newRow("tudo bem") << std::optional(comoArquivo(agoraSaudavel())) << 0
                                  << "Balança: conectada, última leitura há 0,3 s"
                                  << "";
        EstadoEstacao e = agoraSaudavel();
        e.balancaConectada = false;
        e.falhaBalanca = QStringLiteral("porta fechada");
        // The expected text stops before the time, which differs on every run.
        QTest::newRow("balança fora")
            << std::optional(comoArquivo(e)) << 1 << "Balança: desconectada, última leitura às "
            << "";
        e = agoraSaudavel();
        e.servidorAlcancavel = false;
        e.servidorSemRespostaDesde = e.escritoEm.addSecs(-20);
        QTest::newRow("servidor fora")
            << std::optional(comoArquivo(e)) << 1 << "Servidor: sem resposta desde "
            << "";
        e = agoraSaudavel();
        // Only the writing time moves back. Scale and server still say they are well, so the exit
        // code 1 here comes from the age of the status alone.
        e.escritoEm = e.escritoEm.addSecs(-120);
        QTest::newRow("Quilora parado")
            << std::optional(comoArquivo(e)) << 1 << "Quilora parado ou travado: "
            << "";
        e = agoraSaudavel();
        e.impressora = EstadoEstacao::Impressora::semPapel;
        QTest::newRow("sem papel não é queda")
            << std::optional(comoArquivo(e)) << 0 << "Impressora: sem papel"
            << "";
        // An empty optional writes no file, which is different from writing an empty one.
        QTest::newRow("sem arquivo") << std::optional<QByteArray>() << 1 << ""
                                     << "erro: não há estado em ";
        QTest::newRow("cortado") << std::optional(comoArquivo(agoraSaudavel()).left(40)) << 1 << ""
                                 << "erro: ";
        // Parses as JSON but is not a status, unlike the row above, whose text ends after 40
        // bytes.
        QTest::newRow("outro JSON") << std::optional(QByteArray("{\"balanca\": 1}")) << 1 << ""
                                    << "erro: ";
    }

    // The same answer whether the folder is named with --pasta or found as Quilora finds it.
    void estado() {
        QFETCH(std::optional<QByteArray>, arquivo);
        QFETCH(int, codigo);
        QFETCH(QString, saida);
        QFETCH(QString, erro);
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        // `f` closes at the end of this block, which flushes the content to disk before the child
        // process reads it.
        if (arquivo) {
            QFile f(QDir(pasta.path()).filePath(QStringLiteral("estado.json")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QCOMPARE(f.write(*arquivo), arquivo->size());
        }
        // The first run names the folder only by option, the second only by environment variable;
        // both must pass the same checks.
        for (const Resultado &r :
             {executar({QStringLiteral("--pasta"), pasta.path()}), executar({}, pasta.path())}) {
            const QByteArray tudo = (r.saida + r.erro).toUtf8();
            QCOMPARE(r.codigo, codigo);
            if (!saida.isEmpty()) {
                bool achou = false;
                // Any line may match, so the rows do not depend on the order of the report.
                for (const QString &linha : r.saida.split(u'\n')) {
                    achou = achou || linha.startsWith(saida);
                }
                QVERIFY2(achou, tudo.constData());
            }
            // The leading line break in the search below counts "Senha: " only at the start of a
            // line, and never on the first one.
            if (erro.isEmpty()) {
                QVERIFY2(r.erro.isEmpty(), tudo.constData());
                // Every subject, one line each.
                QCOMPARE(r.saida.count(QStringLiteral("\nSenha: ")), 1);
            } else {
                QVERIFY2(r.erro.startsWith(erro), tudo.constData());
                QVERIFY2(r.saida.isEmpty(), tudo.constData());
            }
        }
    }

    void opcaoInvalida() {
        const Resultado r = executar({QStringLiteral("--porta"), QStringLiteral("x")});
        QCOMPARE(r.codigo, 1);
        QVERIFY2(r.erro.startsWith(QStringLiteral("erro: opção inválida")), qPrintable(r.erro));
    }
};

QTEST_GUILESS_MAIN(TstDiagnosticoEstado)
#include "tst_diagnostico_estado.moc"
