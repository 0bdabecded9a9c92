// quilora-diagnostico vincular run as a process against a pairing service written here.
#include "support/rede_teste.h"
#include "support/servico_vinculacao_teste.h"

#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString chaveTeste = QStringLiteral("ZGlhZ25vc3RpY28rY2hhdmUvc2VjcmV0YT0=");

struct Execucao {
    QProcess processo;

    explicit Execucao(const QStringList &argumentos) {
        auto ambiente = QProcessEnvironment::systemEnvironment();
        // Only the options give the address and key.
        ambiente.remove(QStringLiteral("QUILORA_VINCULACAO_WS_URL"));
        ambiente.remove(QStringLiteral("QUILORA_VINCULACAO_WS_CHAVE"));
        ambiente.remove(QStringLiteral("QUILORA_CNPJ_EMPRESA_TESTE"));
        processo.setProcessEnvironment(ambiente);
        processo.start(QStringLiteral(QUILORA_DIAGNOSTICO_EXE),
                       QStringList{QStringLiteral("vincular")} + argumentos);
    }
    ~Execucao() {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished();
        }
    }
    bool terminou() const { return processo.state() == QProcess::NotRunning; }
    QStringList linhas() {
        m_saida += processo.readAllStandardOutput();
        return QString::fromUtf8(m_saida).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString erro() {
        m_erro += processo.readAllStandardError();
        return QString::fromUtf8(m_erro);
    }

private:
    QByteArray m_saida;
    QByteArray m_erro;
};

QJsonObject dadosTrama() {
    return QJsonObject{{QStringLiteral("IdVinculacaoAplicativo"), QStringLiteral("v-77")},
                       {QStringLiteral("CpfCnpj"), QStringLiteral("12345678000195")},
                       {QStringLiteral("NomeEmpresa"), QStringLiteral("Cantina Ágape")},
                       {QStringLiteral("IdCliente"), 77},
                       {QStringLiteral("Aplicativo"), 1},
                       {QStringLiteral("Host"), QStringLiteral("10.1.2.3")},
                       {QStringLiteral("Porta"), QStringLiteral("5432")}};
}

QString compacto(const QJsonObject &objeto) {
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

} // namespace

class TstDiagnosticoVincular : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void codigoRenovadoEVinculacao();
    void empresaTeste();
    void falhas_data();
    void falhas();
};

// A first code that expires in 1 s is renewed on the same connection; the second is confirmed.
void TstDiagnosticoVincular::codigoRenovadoEVinculacao() {
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    const QDateTime primeira = QDateTime::currentDateTimeUtc().addSecs(1);
    const QDateTime segunda = QDateTime::currentDateTimeUtc().addSecs(120);
    servico.aoConectar = [&](int c) {
        servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("PRIM01"), primeira));
    };
    servico.aoReceber = [&](int c, const QString &frame) {
        if (frame.contains(QLatin1String("codigo-expirado"))) {
            servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("SEG002"), segunda));
            servico.enviar(c, ServicoVinculacaoTeste::vinculacao(dadosTrama()));
        }
    };
    Execucao execucao({QStringLiteral("--cpf-cnpj"), QStringLiteral("12.345.678/0001-95"),
                       QStringLiteral("--endereco"), servico.endereco(QStringLiteral("/api/v1")),
                       QStringLiteral("--chave"), chaveTeste, QStringLiteral("--segundos"),
                       QStringLiteral("60")});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 30000);
    const QString erro = execucao.erro();
    QCOMPARE(execucao.processo.exitCode(), 0);
    QCOMPARE(execucao.linhas(),
             (QStringList{QStringLiteral("codigo PRIM01 ") + primeira.toString(Qt::ISODateWithMs),
                          QStringLiteral("codigo SEG002 ") + segunda.toString(Qt::ISODateWithMs),
                          QStringLiteral("vinculacao ") + compacto(dadosTrama())}));
    QVERIFY(!erro.contains(QLatin1String("erro: ")));
    QVERIFY(!erro.contains(chaveTeste));

    QCOMPARE(servico.conexoes().size(), 1);
    const auto &conexao = servico.conexoes().first();
    QCOMPARE(conexao.url.path(), QStringLiteral("/api/v1/gerar-codigo/12345678000195"));
    QCOMPARE(conexao.url.query(), QStringLiteral("aplicativo=2"));
    QCOMPARE(conexao.chave, chaveTeste.toUtf8());
    QCOMPARE(servico.quantos(0, QStringLiteral("codigo-expirado")), 1);
    for (const QString &frame : conexao.recebidos) {
        const QString evento = QJsonDocument::fromJson(frame.toUtf8())
                                   .object()
                                   .value(QStringLiteral("evento"))
                                   .toString();
        QVERIFY2(evento == QLatin1String("codigo-expirado") || evento == QLatin1String("ping"),
                 qPrintable(frame));
    }
}

// The test company needs no service at all.
void TstDiagnosticoVincular::empresaTeste() {
    Execucao execucao({QStringLiteral("--cpf-cnpj"), QStringLiteral("11.222.333/0001-81"),
                       QStringLiteral("--endereco"),
                       QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste(),
                       QStringLiteral("--chave"), chaveTeste});
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 30000);
    QCOMPARE(execucao.processo.exitCode(), 0);
    const QStringList linhas = execucao.linhas();
    QCOMPARE(linhas.size(), 2);
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^codigo  \d{4}-\d\d-\d\dT[\d:.]+Z$)"))
                 .match(linhas[0])
                 .hasMatch(),
             qPrintable(linhas[0]));
    QVERIFY(linhas[1].startsWith(QLatin1String("vinculacao {")));
    const QJsonObject dados = QJsonDocument::fromJson(linhas[1].mid(11).toUtf8()).object();
    QCOMPARE(dados.value(QStringLiteral("Aplicativo")).toInt(), 3);
    QCOMPARE(dados.value(QStringLiteral("CpfCnpj")).toString(), QStringLiteral("11222333000181"));
}

void TstDiagnosticoVincular::falhas_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("codigos");
    QTest::newRow("porta recusada") << "recusada"
                                    << "erro: Não foi possível conectar ao servidor." << 0;
    QTest::newRow("sem vinculação no prazo") << "silencio"
                                             << "erro: Nenhuma vinculação recebida em 2 s." << 1;
    QTest::newRow("sem cpf") << "sem-cpf"
                             << "erro: informe o CPF ou CNPJ com --cpf-cnpj" << 0;
    QTest::newRow("segundos inválidos") << "segundos"
                                        << "erro: valor inválido para --segundos: 0" << 0;
}

void TstDiagnosticoVincular::falhas() {
    QFETCH(QString, caso);
    QFETCH(QString, erro);
    QFETCH(int, codigos);
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    servico.aoConectar = [&](int c) {
        servico.enviar(
            c, ServicoVinculacaoTeste::codigo(QStringLiteral("ESPERA"),
                                              QDateTime::currentDateTimeUtc().addSecs(300)));
    };
    QStringList argumentos{QStringLiteral("--cpf-cnpj"), QStringLiteral("12345678000195"),
                           QStringLiteral("--chave"), chaveTeste, QStringLiteral("--endereco")};
    argumentos << (caso == QLatin1String("recusada")
                       ? QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()
                       : servico.endereco());
    argumentos << QStringLiteral("--segundos")
               << (caso == QLatin1String("segundos") ? QStringLiteral("0") : QStringLiteral("2"));
    if (caso == QLatin1String("sem-cpf")) {
        argumentos.remove(0, 2);
    }
    Execucao execucao(argumentos);
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 30000);
    QCOMPARE(execucao.processo.exitCode(), 1);
    const QString textoErro = execucao.erro();
    QVERIFY2(textoErro.split(QLatin1Char('\n')).contains(erro), qPrintable(textoErro));
    QVERIFY(!textoErro.contains(chaveTeste));
    QCOMPARE(execucao.linhas().filter(QRegularExpression(QStringLiteral("^codigo "))).size(),
             codigos);
}

QTEST_GUILESS_MAIN(TstDiagnosticoVincular)
#include "tst_diagnostico_vincular.moc"
