// The writer of the station's status on its own (the journeys run it inside the real program):
// its writes from the event loop, the back-ends' answers, the password lockout read from its
// file, the last sale kept across a restart, and a folder it cannot write to.
#include "app/registro_estado.h"

#include "estado/respostas_servidor.h"
#include "senha/bloqueio_senha.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

constexpr int limite = 30000;

std::optional<EstadoEstacao> lido(const QString &pasta) {
    QFile arquivo(QDir(pasta).filePath(QString::fromLatin1(RegistroEstado::arquivoJson)));
    if (!arquivo.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return EstadoEstacao::deJson(QJsonDocument::fromJson(arquivo.readAll()).object());
}

QString prom(const QString &pasta) {
    QFile arquivo(QDir(pasta).filePath(QString::fromLatin1(RegistroEstado::arquivoPrometheus)));
    return arquivo.open(QIODevice::ReadOnly) ? QString::fromUtf8(arquivo.readAll()) : QString();
}

} // namespace

class TstRegistroEstado : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void escreveAoIniciarEDeNovoPeloRelogio() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        RegistroEstado registro(pasta.path(), nullptr, std::chrono::milliseconds(100));
        const auto primeiro = lido(pasta.path());
        QVERIFY2(primeiro, "nothing written at once");
        QVERIFY(prom(pasta.path()).contains(QStringLiteral("\nquilora_balanca_conectada 0\n")));
        QVERIFY(!primeiro->balancaConectada);
        QVERIFY(!primeiro->servidorAlcancavel);
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto e = lido(pasta.path());
                return e && e->escritoEm > primeiro->escritoEm;
            },
            limite));
        // No temporary file left beside them.
        QCOMPARE(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral("estado.json"), QStringLiteral("quilora.prom")}));
    }

    // No answer since a moment, then an answer: the moment goes, the answer's time comes.
    void respostasDoServidor() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        RegistroEstado registro(pasta.path(), nullptr, std::chrono::hours(1));
        const QDateTime antes = QDateTime::currentDateTime();
        RespostasServidor::semResposta(QStringLiteral("a conexão foi recusada"));
        RespostasServidor::semResposta(QStringLiteral("tempo esgotado"));
        // Written soon after the change, long before the hour.
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto e = lido(pasta.path());
                return e && e->servidorAlcancavel == false;
            },
            limite));
        QVERIFY(registro.escrever());
        auto e = lido(pasta.path());
        QVERIFY(e->servidorSemRespostaDesde && *e->servidorSemRespostaDesde >= antes.addMSecs(-1));
        QCOMPARE(e->falhaServidor, QStringLiteral("tempo esgotado"));
        const QDateTime desde = *e->servidorSemRespostaDesde;
        RespostasServidor::semResposta(QStringLiteral("de novo"));
        QVERIFY(registro.escrever());
        // Silent since the first request left unanswered, not the last.
        QCOMPARE(lido(pasta.path())->servidorSemRespostaDesde, std::optional<QDateTime>(desde));

        RespostasServidor::respondeu();
        QVERIFY(registro.escrever());
        e = lido(pasta.path());
        QCOMPARE(e->servidorAlcancavel, std::optional<bool>(true));
        QVERIFY(!e->servidorSemRespostaDesde);
        QVERIFY(e->falhaServidor.isEmpty());
        QVERIFY(e->ultimaRespostaServidor && *e->ultimaRespostaServidor >= desde);
        QVERIFY(prom(pasta.path()).contains(QStringLiteral("\nquilora_servidor_alcancavel 1\n")));
    }

    // The password screen's own file, as it leaves it after five wrong passwords.
    void bloqueioDaSenha() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        RegistroEstado registro(pasta.path(), nullptr, std::chrono::hours(1));
        QVERIFY(!lido(pasta.path())->senhaBloqueada());
        BloqueioSenha bloqueio(QDir(pasta.path()).filePath(QStringLiteral("bloqueio_senha.json")));
        for (int i = 0; i < BloqueioSenha::tentativasLivres; ++i) {
            bloqueio.registrarFalha();
        }
        QVERIFY(bloqueio.restante());
        QVERIFY(registro.escrever());
        const auto e = lido(pasta.path());
        QVERIFY(e->senhaBloqueada());
        const qint64 restante = e->escritoEm.secsTo(*e->senhaBloqueadaAte);
        QVERIFY2(restante > 0 && restante <= BloqueioSenha::primeiraEspera.count(),
                 qPrintable(QString::number(restante)));
        QVERIFY(prom(pasta.path()).contains(QStringLiteral("\nquilora_senha_bloqueada 1\n")));
        bloqueio.registrarSucesso();
        QVERIFY(registro.escrever());
        QVERIFY(!lido(pasta.path())->senhaBloqueada());
    }

    // A restart keeps the time of the last sale the previous run wrote, nothing else of it.
    void ultimaVendaSobreviveAoReinicio() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        EstadoEstacao anterior;
        anterior.escritoEm = QDateTime::currentDateTime().addSecs(-600);
        anterior.ultimaVenda = anterior.escritoEm.addSecs(-30);
        anterior.balancaConectada = true;
        anterior.servidorAlcancavel = true;
        QFile arquivo(QDir(pasta.path()).filePath(QStringLiteral("estado.json")));
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.write(QJsonDocument(anterior.paraJson()).toJson());
        arquivo.close();

        RegistroEstado registro(pasta.path(), nullptr, std::chrono::hours(1));
        const auto e = lido(pasta.path());
        QVERIFY(e);
        QCOMPARE(e->ultimaVenda, anterior.ultimaVenda);
        QVERIFY(e->escritoEm > anterior.escritoEm);
        QVERIFY(!e->balancaConectada);
        QVERIFY(!e->servidorAlcancavel);
    }

    // The store's collector reads the files as another user; a file that cannot replace the old
    // one leaves nothing half-written beside it.
    void legiveisPorOutrosENadaSobraNaFalha() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        const mode_t anterior = ::umask(022);
        RegistroEstado registro(pasta.path(), nullptr, std::chrono::hours(1));
        ::umask(anterior);
        for (const char *nome : {RegistroEstado::arquivoJson, RegistroEstado::arquivoPrometheus}) {
            const QFileDevice::Permissions p =
                QFile::permissions(QDir(pasta.path()).filePath(QLatin1String(nome)));
            QVERIFY2(p.testFlag(QFileDevice::ReadOther) && p.testFlag(QFileDevice::ReadGroup),
                     nome);
        }

        const QString prom =
            QDir(pasta.path()).filePath(QLatin1String(RegistroEstado::arquivoPrometheus));
        QVERIFY(QFile::remove(prom));
        QVERIFY(QDir(pasta.path()).mkdir(QLatin1String(RegistroEstado::arquivoPrometheus)));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("estado da estação")));
        QVERIFY(!registro.escrever());
        QCOMPARE(QDir(pasta.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("estado.json")});
    }

    void pastaSemEscrita() {
        QTemporaryDir pasta;
        QVERIFY(pasta.isValid());
        // A file where the folder should be: nothing can be written below it.
        const QString caminho = QDir(pasta.path()).filePath(QStringLiteral("arquivo"));
        QFile arquivo(caminho);
        QVERIFY(arquivo.open(QIODevice::WriteOnly));
        arquivo.close();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("estado da estação")));
        RegistroEstado registro(caminho, nullptr, std::chrono::hours(1));
        QVERIFY(!registro.escrever());
        QVERIFY(!registro.escrever());
    }
};

QTEST_GUILESS_MAIN(TstRegistroEstado)
#include "tst_registro_estado.moc"
