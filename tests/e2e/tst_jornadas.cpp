// Journeys through the real `quilora` executable in a real X window: each one on a display of its
// own (Xvfb with openbox), over a data folder of its own, driven only by X input events, reading
// the screen through the program's probe and checking the settings database, the management
// system's PostgreSQL rows and the bytes at a loopback printer.
#include "estacao_teste.h"
#include "estado/estado_estacao.h"
#include "jornada.h"
#include "senha/senha_local.h"
#include "simulador_vinculacao_processo.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/coro_test.h"
#include "support/ouvinte_lotado.h"
#include "support/proxy_trama_mudo.h"
#include "support/rede_teste.h"
#include "support/servidor_trama_teste.h"
#include "support/socket_notificacao.h"
#include "utils/format_utils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString coloqueOPrato = QStringLiteral("COLOQUE O PRATO NA BALANÇA");
const QString retireOPrato = QStringLiteral("RETIRE O PRATO DA BALANÇA");

QString statusPesagem(const EstadoTela &e) {
    return semEspacosInvisiveis(
        e.propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoStatus")));
}

// The weighing screen alone, showing `status`.
bool pesagemCom(const EstadoTela &e, const QString &status) {
    return e.rota() == QLatin1String("/pesagem/") && e.janelas().size() == 1 &&
           statusPesagem(e) == status;
}

QString textoDe(const std::optional<QJsonObject> &no) {
    return no ? no->value(QStringLiteral("texto")).toString() : QString();
}

// Whether the check box of the form row named `nome` shows a check.
bool marcado(const EstadoTela &e, const QString &nome) {
    const auto linha = e.porNome(nome);
    if (!linha) {
        return false;
    }
    const QJsonArray filhos = linha->value(QStringLiteral("filhos")).toArray();
    for (const QJsonValue &filho : filhos) {
        const QJsonObject no = filho.toObject();
        if (no.value(QStringLiteral("classe")).toString() == QLatin1String("CaixaMarcacao")) {
            return no.value(QStringLiteral("propriedades"))
                .toObject()
                .value(QStringLiteral("checked"))
                .toBool();
        }
    }
    return false;
}

// Whether the process `pid` has a descriptor open on the device `caminho` (the pseudo-terminal
// of the scale).
bool descritorAberto(qint64 pid, const QString &caminho) {
    const QString alvo = QFileInfo(caminho).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString &fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == alvo) {
            return true;
        }
    }
    return false;
}

bool habilitado(const std::optional<QJsonObject> &no) {
    return no && no->value(QStringLiteral("habilitado")).toBool();
}

// The EAN-13 a scanner reads for these twelve digits: the digits and their check digit.
QString ean13(const QString &doze) {
    int soma = 0;
    for (int i = 0; i < 12; ++i) {
        soma += doze.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    }
    return doze + QString::number((10 - soma % 10) % 10);
}

// The status the program wrote to `pasta`; none while it is missing or not whole.
std::optional<EstadoEstacao> estadoGravado(const QString &pasta) {
    QFile arquivo(QDir(pasta).filePath(QStringLiteral("estado.json")));
    if (!arquivo.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QJsonDocument documento = QJsonDocument::fromJson(arquivo.readAll());
    return documento.isObject() ? EstadoEstacao::deJson(documento.object()) : std::nullopt;
}

// The status file as it is now, for a failure's message.
QByteArray textoEstado(const QString &pasta) {
    QFile arquivo(QDir(pasta).filePath(QStringLiteral("estado.json")));
    return arquivo.open(QIODevice::ReadOnly) ? arquivo.readAll() : QByteArray("(sem estado.json)");
}

// The value of the sample `nome` (no labels) in the program's quilora.prom; none without it.
std::optional<QString> amostraProm(const QString &pasta, const QString &nome) {
    QFile arquivo(QDir(pasta).filePath(QStringLiteral("quilora.prom")));
    if (!arquivo.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    for (const QString &linha : QString::fromUtf8(arquivo.readAll()).split(u'\n')) {
        if (linha.startsWith(nome + QLatin1Char(' '))) {
            return linha.mid(nome.size() + 1);
        }
    }
    return std::nullopt;
}

// Waits for quilora.prom to show `valor` for `nome`: it is written just after estado.json.
bool amostraChega(const QString &pasta, const QString &nome, const QString &valor) {
    return QTest::qWaitFor([&] { return amostraProm(pasta, nome) == valor; }, Jornada::limiteTela);
}

// `quilora-diagnostico estado` over the data folder of `pasta`, found as the program finds it
// (QUILORA_DADOS): its exit status and standard output.
std::pair<int, QString> diagnosticoEstado(const QString &pasta) {
    QProcess processo;
    QProcessEnvironment ambiente = QProcessEnvironment::systemEnvironment();
    ambiente.insert(QStringLiteral("QUILORA_DADOS"), pasta);
    processo.setProcessEnvironment(ambiente);
    processo.start(QStringLiteral(QUILORA_DIAGNOSTICO), {QStringLiteral("estado")});
    if (!processo.waitForFinished(Jornada::limiteTela) ||
        processo.exitStatus() != QProcess::NormalExit) {
        processo.kill();
        processo.waitForFinished();
        return {-1, QString::fromUtf8(processo.readAllStandardError())};
    }
    return {processo.exitCode(),
            QString::fromUtf8(processo.readAllStandardOutput() + processo.readAllStandardError())};
}

} // namespace

// A new journey takes a few lines: an EstacaoTeste with the records it starts from (none for a
// first start), a Jornada named after it, then steps of `j.esperar(condition on the probe's
// answer)`, real input (`j.clicarEm(estado, objectName)`, `j.clicarNoTexto(estado, text)`,
// `j.x().digitar(text)`, `j.x().tecla("Return")`), `j.capturar(screen)`, and checks of the
// settings database (`estacao.vinculacaoArmazenada()`), of PostgreSQL (`m_servidor`), of the
// scale simulator (`estacao.balanca`) and of the printer (`estacao.impressora.recebido`).
class TstJornadas : public QObject {
    Q_OBJECT

    std::unique_ptr<ServidorTramaTeste> m_servidor;

    // The start every paired journey passes: the splash with its message, then the weighing
    // screen over the whole screen, waiting for a plate.
    void passarPeloInicio(Jornada &j) {
        const auto splash = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/") &&
                   textoDe(e.porNome(QStringLiteral("mensagem"))) ==
                       QStringLiteral("Verificando vinculação...");
        });
        QVERIFY2(splash, "the splash screen with \"Verificando vinculação...\" never showed");
        QVERIFY(j.capturar(QStringLiteral("splash")));

        const auto pesagem =
            j.esperar([](const EstadoTela &e) { return pesagemCom(e, coloqueOPrato); });
        QVERIFY2(pesagem, "the weighing screen waiting for a plate never showed");
        verificarTelaCheia(j, *pesagem);
        QVERIFY(j.capturar(QStringLiteral("pesagem")));
    }

    // Starts the program of `j`, passes the start and waits for the scale's port to be open.
    void iniciarComBalanca(Jornada &j, EstacaoTeste &estacao) {
        QVERIFY2(j.iniciar(), qPrintable(j.erro()));
        passarPeloInicio(j);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return estacao.balanca.clienteConectado(); },
                                Jornada::limiteTela));
    }

    // The main window covers the whole screen, in Qt's view and in the X server's (where the
    // window manager put it, in its full-screen state).
    static void verificarTelaCheia(Jornada &j, const EstadoTela &e) {
        const auto janela = e.janelaPrincipal();
        QVERIFY(janela);
        const QRect tela(0, 0, SessaoX::largura, SessaoX::altura);
        QCOMPARE(e.tela(), tela);
        QVERIFY(janela->value(QStringLiteral("telaCheia")).toBool());
        QCOMPARE(EstadoTela::geometria(*janela), tela);
        const auto x = j.x().janela(j.app().pid(), QStringLiteral("Quilora"));
        QVERIFY2(x, "the X server shows no Quilora window");
        QCOMPARE(x->geometria, tela);
        QVERIFY2(x->estados.contains(QStringLiteral("_NET_WM_STATE_FULLSCREEN")),
                 qPrintable(x->estados.join(QLatin1Char(' '))));
    }

private Q_SLOTS:
    void initTestCase() {
        if (const QStringList ausentes = SessaoX::ferramentasAusentes(); !ausentes.isEmpty()) {
            QFAIL(qPrintable(QStringLiteral("missing %1: run scripts/install-deps.sh")
                                 .arg(ausentes.join(QStringLiteral(", ")))));
        }
        // The scan every journey's end makes: the screens' system texts seen in the field.
        QCOMPARE(
            ExecucaoQuilora::palavrasEmIngles(
                {QStringLiteral("CONNECTION REFUSED"), QStringLiteral("SOCKET OPERATION TIMED OUT"),
                 QStringLiteral("INPUT/OUTPUT ERROR"), QStringLiteral("COLOQUE O PRATO NA BALANÇA"),
                 QStringLiteral("Não foi possível conectar ao servidor local: a conexão foi "
                                "recusada.")})
                .size(),
            3);
        QString ausente;
        m_servidor = ServidorTramaTeste::paraOsTestes(ausente);
        if (!m_servidor) {
            QFAIL(qPrintable(ausente));
        }
    }

    void init() { m_servidor->recriarLoja(); }

    // A first start: the splash, the pairing screen about 2.3 s later, and the test company's
    // number typed at once (the field has the keyboard, as the README says) with Enter pairs
    // with the test store, whose records open the weighing at once.
    void primeiraPartidaPareiaComALojaTeste() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.liberarBanco();

        // systemd's notification socket: ready only once weighing shows, here at the pairing's
        // own route, never while the pairing screen waits for a person.
        QTemporaryDir pastaSocket;
        QVERIFY(pastaSocket.isValid());
        SocketNotificacao notificacoes(pastaSocket.filePath(QStringLiteral("notificacao")));
        QVERIFY(notificacoes.valido());
        Jornada j(QStringLiteral("primeira_partida"), estacao.dados.path());
        j.definirVariavel(QStringLiteral("NOTIFY_SOCKET"), notificacoes.caminho());
        j.definirVariavel(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("30000000"));
        QElapsedTimer relogio;
        relogio.start();
        QVERIFY2(j.iniciar(), qPrintable(j.erro()));
        const auto vincular = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/vincular/") &&
                   e.porNome(QStringLiteral("campoCpfCnpj"));
        });
        QVERIFY2(vincular, "the pairing screen never showed");
        QVERIFY2(relogio.elapsed() >= 2300 * 95 / 100,
                 qPrintable(QString::number(relogio.elapsed())));
        QCOMPARE(textoDe(vincular->porNome(QStringLiteral("instrucao"))),
                 QStringLiteral("Insira os dados para vincular o aplicativo."));
        QVERIFY(j.capturar(QStringLiteral("vinculacao")));
        const auto comFoco = j.esperar([](const EstadoTela &e) {
            const auto campo = e.porNome(QStringLiteral("campoCpfCnpj"));
            return campo && campo->value(QStringLiteral("foco")).toBool();
        });
        QVERIFY2(comFoco, "the CPF/CNPJ field never got the keyboard");

        QVERIFY(j.x().digitar(QStringLiteral("11222333000181")));
        const auto digitado = j.esperar([](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("campoCpfCnpj"))) ==
                   QStringLiteral("11.222.333/0001-81");
        });
        QVERIFY2(digitado, "the typed number never showed with its mask");
        const QList<MensagemNotificacao> naVinculacao = notificacoes.coletar(0);
        QVERIFY(!naVinculacao.isEmpty());
        for (const MensagemNotificacao &m : naVinculacao) {
            QVERIFY2(!m.texto.split('\n').contains("READY=1"), "ready on the pairing screen");
        }
        QVERIFY(j.x().tecla(QStringLiteral("Return")));
        const auto pesagem = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/vincular/vinculacao/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("pesagemPage"));
        });
        QVERIFY2(pesagem, "the weighing screen of the test store never showed");
        QVERIFY2(notificacoes.esperar("READY=1", Jornada::limiteTela),
                 "no READY=1 once weighing showed after the pairing");
        // The status names the screen shown, not the pairing's route it shows at.
        QTRY_VERIFY2_WITH_TIMEOUT(
            estadoGravado(estacao.dados.path()) &&
                estadoGravado(estacao.dados.path())->tela == QLatin1String("pesagem"),
            textoEstado(estacao.dados.path()).constData(), Jornada::limiteTela);
        QVERIFY(j.capturar(QStringLiteral("pesagem")));
        const auto vinculacao = estacao.vinculacaoArmazenada();
        QVERIFY(vinculacao);
        QCOMPARE(vinculacao->aplicativo, VinculacaoAplicativoEnum::lojaTeste);
        QCOMPARE(vinculacao->cpfCnpj, QStringLiteral("11222333000181"));
        QVERIFY(estacao.balancaArmazenada());
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // The gear button of a device paired with the local management system: a wrong password is
    // refused with its text, the right one (the management database's) opens the settings, and
    // leaving them goes through the start again to weighing.
    void engrenagemSenhaEConfiguracoes() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca();
        estacao.salvarImpressora(false);
        estacao.salvarComandas();
        estacao.salvarVinculacaoTrama(m_servidor->host(), m_servidor->porta());
        estacao.liberarBanco();

        Jornada j(QStringLiteral("engrenagem"), estacao.dados.path());
        iniciarComBalanca(j, estacao);
        if (QTest::currentTestFailed()) {
            return;
        }

        auto pesagem = j.app().estado();
        QVERIFY(pesagem);
        QVERIFY(j.clicarEm(*pesagem, QStringLiteral("botaoConfiguracoes")));
        const auto senha = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/autenticacao/") && e.janelas().size() == 1 &&
                   e.porTexto(QStringLiteral("Digite a senha de acesso:"));
        });
        QVERIFY2(senha, "the password screen never showed");
        QCOMPARE(textoDe(senha->porNome(QStringLiteral("mensagemErro"))), QString());
        QVERIFY(j.capturar(QStringLiteral("senha")));

        QVERIFY(j.x().digitar(QStringLiteral("9999")));
        const auto recusada = j.esperar([](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("mensagemErro"))) ==
                   QStringLiteral("Senha inválida");
        });
        QVERIFY2(recusada, "a wrong password was not refused with \"Senha inválida\"");
        QCOMPARE(recusada->rota(), QStringLiteral("/pesagem/autenticacao/"));
        QVERIFY(j.capturar(QStringLiteral("senha_recusada")));

        // The right one is the management database's.
        QCOMPARE(m_servidor->valor("SELECT senha FROM config_quilora"), QStringLiteral("1234"));
        QVERIFY(j.x().digitar(QStringLiteral("1234")));
        const auto configuracoes = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/configuracoes/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("configuracaoPage")) && !e.rotaFilha().isEmpty();
        });
        QVERIFY2(configuracoes, "the right password did not open the settings");
        QVERIFY(configuracoes->porTexto(QStringLiteral("Configurações")));
        QCOMPARE(configuracoes->rotaFilha(), QStringLiteral("/configuracoes/balanca_config/"));
        QVERIFY(j.capturar(QStringLiteral("configuracoes")));

        // The settings replaced the weighing: its monitor closed the scale's port, and nothing
        // asks the scale for a weight while they are open.
        QVERIFY2(QTest::qWaitFor([&] { return !estacao.balanca.clienteConectado(); },
                                 Jornada::limiteTela),
                 "the weighing screen kept the scale's port open under the settings");
        const int pedidos = estacao.balanca.pedidosRecebidos();
        QTest::qWait(5000);
        QCOMPARE(estacao.balanca.pedidosRecebidos(), pedidos);
        QVERIFY2(!descritorAberto(j.app().pid(), estacao.balanca.caminhoEscravo()),
                 "Quilora still holds a descriptor of the scale's port");
        // So the page's communication test is the port's only user, and works every time.
        estacao.balanca.setPeso(0.350);
        for (int i = 0; i < 3; ++i) {
            const auto pagina = j.app().estado();
            QVERIFY(pagina);
            QVERIFY(j.clicarEm(*pagina, QStringLiteral("testarComunicacao")));
            const auto sucesso = j.esperar([](const EstadoTela &e) {
                return e.porNome(QStringLiteral("successDialog")) &&
                       e.porTexto(QStringLiteral("OK"));
            });
            QVERIFY2(sucesso, qPrintable(QStringLiteral("communication test %1 failed").arg(i)));
            QVERIFY(textoDe(sucesso->porNome(QStringLiteral("mensagem")))
                        .startsWith(QStringLiteral("Comunicação realizada com sucesso!")));
            QVERIFY(j.clicarNoTexto(*sucesso, QStringLiteral("OK")));
            QVERIFY(j.esperar([](const EstadoTela &e) {
                return !e.porNome(QStringLiteral("successDialog")) &&
                       e.porNome(QStringLiteral("testarComunicacao"));
            }));
        }
        estacao.balanca.setPeso(0);
        // Escape has nothing to go back to: the edits are still there to save.
        QVERIFY(j.x().tecla(QStringLiteral("Escape")));
        QTest::qWait(500);
        const auto aposEscape = j.app().estado();
        QVERIFY(aposEscape);
        QCOMPARE(aposEscape->rota(), QStringLiteral("/configuracoes/"));

        QVERIFY(j.clicarEm(*aposEscape, QStringLiteral("voltar")));
        const auto volta =
            j.esperar([](const EstadoTela &e) { return pesagemCom(e, coloqueOPrato); });
        QVERIFY2(volta, "leaving the settings did not return to weighing");
        QVERIFY(j.capturar(QStringLiteral("pesagem_de_novo")));
        // Weighing opened anew asks the scale again.
        QVERIFY(QTest::qWaitFor([&] { return estacao.balanca.pedidosRecebidos() > pedidos; },
                                Jornada::limiteTela));

        // Leaving stored the records again: still one of each, the scale on the simulator.
        const auto balanca = estacao.balancaArmazenada();
        QVERIFY(balanca);
        QCOMPARE(balanca->balancaConfig.porta, estacao.balanca.link());
        const auto vinculacao = estacao.vinculacaoArmazenada();
        QVERIFY(vinculacao);
        QCOMPARE(vinculacao->porta, std::optional<QString>(m_servidor->porta()));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 0LL);
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // The test store on a bare display (no window manager, so nothing acts on the full-screen
    // request): the window still covers the screen; the gear button takes any four digits there.
    void lojaTesteSemGerenciador() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca();
        estacao.salvarImpressora(false);
        estacao.salvarComandas();
        estacao.salvarVinculacaoLojaTeste();
        estacao.liberarBanco();

        Jornada j(QStringLiteral("loja_teste_sem_gerenciador"), estacao.dados.path());
        QVERIFY2(j.iniciar(false), qPrintable(j.erro()));
        const auto pesagem = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("pesagemPage")) &&
                   EstadoTela::geometria(*e.janelaPrincipal()) ==
                       QRect(0, 0, SessaoX::largura, SessaoX::altura);
        });
        QVERIFY2(pesagem, "the weighing screen never covered the bare display");
        QVERIFY(pesagem->janelaPrincipal()->value(QStringLiteral("telaCheia")).toBool());
        const auto x = j.x().janela(j.app().pid(), QStringLiteral("Quilora"));
        QVERIFY2(x, "the X server shows no Quilora window");
        QCOMPARE(x->geometria, QRect(0, 0, SessaoX::largura, SessaoX::altura));
        QVERIFY(j.capturar(QStringLiteral("pesagem")));

        QVERIFY(j.clicarEm(*pesagem, QStringLiteral("botaoConfiguracoes")));
        const auto senha = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/autenticacao/") &&
                   e.porNome(QStringLiteral("autenticacaoPage"));
        });
        QVERIFY2(senha, "the password screen never showed");
        // Without a window manager nothing gives the window the keyboard: a click does.
        QVERIFY(j.clicarEm(*senha, QStringLiteral("instrucao")));
        QVERIFY(j.x().digitar(QStringLiteral("0000")));
        const auto configuracoes = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/configuracoes/") && e.janelas().size() == 1 &&
                   !e.rotaFilha().isEmpty();
        });
        QVERIFY2(configuracoes, "the test store did not take the password");
        QVERIFY(j.capturar(QStringLiteral("configuracoes")));
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // The kiosk through its wrapper (the build tree's, running this quilora; no user manager
    // reachable, so its own loop): the settings opened with the password offer "FECHAR O
    // QUILORA", which ends Quilora with status 3 and the wrapper with it, nothing started again.
    void quiosqueFechadoPelasConfiguracoes() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca();
        estacao.salvarImpressora(false);
        estacao.salvarComandas();
        estacao.salvarVinculacaoLojaTeste();
        estacao.liberarBanco();
        QTemporaryDir run;
        QVERIFY(run.isValid());

        Jornada j(QStringLiteral("quiosque_fechar"), estacao.dados.path());
        j.definirPrograma(QStringLiteral(QUILORA_QUIOSQUE_BIN));
        j.definirVariavel(QStringLiteral("XDG_RUNTIME_DIR"), run.path());
        j.definirVariavel(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                          QStringLiteral("unix:path=") + run.filePath(QStringLiteral("bus")));
        QVERIFY2(j.iniciar(), qPrintable(j.erro()));
        const auto pesagem = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("botaoConfiguracoes"));
        });
        QVERIFY2(pesagem, "the weighing screen never showed");
        QVERIFY(j.clicarEm(*pesagem, QStringLiteral("botaoConfiguracoes")));
        const auto senha = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/autenticacao/") &&
                   e.porNome(QStringLiteral("autenticacaoPage"));
        });
        QVERIFY2(senha, "the password screen never showed");
        QVERIFY(j.clicarEm(*senha, QStringLiteral("instrucao")));
        QVERIFY(j.x().digitar(QStringLiteral("0000")));
        const auto configuracoes = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/configuracoes/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("fecharQuilora"));
        });
        QVERIFY2(configuracoes, "the kiosk's settings offered no FECHAR O QUILORA");
        QVERIFY(j.capturar(QStringLiteral("configuracoes")));
        QVERIFY(j.clicarEm(*configuracoes, QStringLiteral("fecharQuilora")));

        QCOMPARE(j.app().esperarFim(Jornada::limiteTela), std::optional<int>(0));
        const QString saida = j.saida();
        QVERIFY2(saida.contains(QStringLiteral("o Quilora foi fechado pelas configurações")),
                 qPrintable(saida));
        QVERIFY2(!saida.contains(QStringLiteral("abrindo de novo")), qPrintable(saida));
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    void telasDePontoDeVenda_data() {
        QTest::addColumn<QSize>("tela");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
    }

    // The test store on screens point-of-sale PCs ship with, under a window manager without a
    // compositor: the window takes the screen, the open drop-down shows its highlighted row in
    // orange, and a dialog stands on the page dimmed, never on black.
    void telasDePontoDeVenda() {
        QFETCH(QSize, tela);
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca();
        estacao.salvarImpressora(false);
        estacao.salvarComandas();
        estacao.salvarVinculacaoLojaTeste();
        estacao.liberarBanco();

        const QString nome = QStringLiteral("tela_%1x%2").arg(tela.width()).arg(tela.height());
        Jornada j(nome, estacao.dados.path());
        j.definirTela(tela);
        QVERIFY2(j.iniciar(), qPrintable(j.erro()));
        const QRect inteira(QPoint(0, 0), tela);
        const auto pesagem = j.esperar([&inteira](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("pesagemPage")) &&
                   EstadoTela::geometria(*e.janelaPrincipal()) == inteira;
        });
        QVERIFY2(pesagem, "the weighing screen never covered the screen");
        const auto x = j.x().janela(j.app().pid(), QStringLiteral("Quilora"));
        QVERIFY2(x, "the X server shows no Quilora window");
        QCOMPARE(x->geometria, inteira);
        QVERIFY(j.capturar(QStringLiteral("pesagem")));

        QVERIFY(j.clicarEm(*pesagem, QStringLiteral("botaoConfiguracoes")));
        const auto senha = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/autenticacao/") &&
                   e.porNome(QStringLiteral("autenticacaoPage"));
        });
        QVERIFY2(senha, "the password screen never showed");
        QVERIFY(j.capturar(QStringLiteral("senha")));
        QVERIFY(j.x().digitar(QStringLiteral("0000")));
        const auto configuracoes = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/configuracoes/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("Modelo")) && e.porTexto(QStringLiteral("Balança"));
        });
        QVERIFY2(configuracoes, "the test store did not take the password");
        QVERIFY(j.capturar(QStringLiteral("configuracoes")));

        // The drop-down's highlighted row (the chosen model) in the theme's orange.
        QVERIFY(j.clicarEm(*configuracoes, QStringLiteral("Modelo")));
        const auto lista = j.esperar(
            [](const EstadoTela &e) { return e.item(QStringLiteral("Toledo")).has_value(); });
        QVERIFY2(lista, "the drop-down never opened");
        const QString caminhoLista = j.pastaCapturas() + QLatin1Char('/') + nome + "_lista.png";
        QVERIFY(j.x().capturar(caminhoLista));
        const QImage imagemLista(caminhoLista);
        const QRect linha = EstadoTela::geometria(*lista->item(QStringLiteral("Toledo")))
                                .intersected(imagemLista.rect());
        int laranjas = 0;
        for (int y = linha.top(); y <= linha.bottom(); ++y) {
            for (int xx = linha.left(); xx <= linha.right(); ++xx) {
                const QColor cor = imagemLista.pixelColor(xx, y);
                laranjas += qAbs(cor.red() - 0xFF) < 12 && qAbs(cor.green() - 0xA0) < 12 &&
                                    qAbs(cor.blue() - 0x08) < 12
                                ? 1
                                : 0;
            }
        }
        QVERIFY2(!linha.isEmpty() && laranjas > linha.width() * linha.height() / 2,
                 qPrintable(QStringLiteral("%1 orange pixels in the row").arg(laranjas)));
        QVERIFY(j.x().tecla(QStringLiteral("Escape")));
        QVERIFY(j.esperar(
            [](const EstadoTela &e) { return !e.item(QStringLiteral("Toledo")).has_value(); }));

        // A dialog over the settings: around it the page, dimmed.
        const auto semLista = j.app().estado();
        QVERIFY(semLista);
        QVERIFY(j.clicarEm(*semLista, QStringLiteral("naoEncontrei")));
        const auto opcoes = j.esperar([](const EstadoTela &e) {
            return e.janelas().size() == 2 && e.porNome(QStringLiteral("opcoesPortaDialog"));
        });
        QVERIFY2(opcoes, "the \"Opções\" dialog never opened");
        // The barrier is taken again a moment after the page beneath changes.
        QTest::qWait(500);
        const QString caminhoDialogo =
            j.pastaCapturas() + QLatin1Char('/') + nome + "_opcoes_dialog.png";
        QVERIFY(j.x().capturar(caminhoDialogo));
        const QImage imagemDialogo(caminhoDialogo);
        // The side menu's white, under the barrier's black at 138/255: about 117.
        const QColor canto = imagemDialogo.pixelColor(4, tela.height() - 4);
        QVERIFY2(qGray(canto.rgb()) > 90 && qGray(canto.rgb()) < 145,
                 qPrintable(QStringLiteral("the barrier is %1").arg(canto.name())));
        QVERIFY(j.x().tecla(QStringLiteral("Escape")));
        QVERIFY(j.esperar([](const EstadoTela &e) { return e.janelas().size() == 1; }));
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // A device paired with the local management system whose server does not answer at start:
    // the server dialog holds the start, neither Escape nor a click outside dismisses it, a
    // wrong address is refused, and the server's real address saved opens the weighing screen.
    void servidorForaDoArNoInicio() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca();
        estacao.salvarImpressora(false);
        estacao.salvarComandas();
        const QString portaFechada = portaFechadaTeste();
        estacao.salvarVinculacaoTrama(QStringLiteral("127.0.0.1"), portaFechada);
        // The settings password the management database accepted before it went away.
        QVERIFY(!rodar(SenhaLocal::registrar(QStringLiteral("1234"))));
        estacao.liberarBanco();

        Jornada j(QStringLiteral("servidor_fora"), estacao.dados.path());
        QVERIFY2(j.iniciar(), qPrintable(j.erro()));
        const auto dialogo = j.esperar([](const EstadoTela &e) {
            return e.porNome(QStringLiteral("servidorConfigDialog")) &&
                   e.janelaAtiva() == QLatin1String("ServidorConfigDialog");
        });
        QVERIFY2(dialogo, "the server dialog never showed");
        QCOMPARE(dialogo->rota(), QStringLiteral("/"));
        QVERIFY(dialogo->porTexto(QStringLiteral("Reconfigurar servidor")));
        QVERIFY(dialogo->porTexto(QStringLiteral("SALVAR")));
        QVERIFY(!dialogo->porTexto(QStringLiteral("CANCELAR")));
        QCOMPARE(textoDe(dialogo->porNome(QStringLiteral("ip"))), QStringLiteral("127.0.0.1"));
        QCOMPARE(textoDe(dialogo->porNome(QStringLiteral("porta"))), portaFechada);
        QVERIFY(j.capturar(QStringLiteral("servidor_dialogo")));

        // The stored (closed) address is refused with its text; the dialog stays.
        QVERIFY(j.clicarNoTexto(*dialogo, QStringLiteral("SALVAR")));
        const auto erro = j.esperar([](const EstadoTela &e) {
            return e.porNome(QStringLiteral("errorDialog")) != std::nullopt;
        });
        QVERIFY2(erro, "a closed port was not refused");
        QVERIFY(erro->porTexto(QStringLiteral("Não foi possível conectar com o servidor no IP e "
                                              "Porta informados, por favor tente novamente.")));
        QVERIFY(j.capturar(QStringLiteral("servidor_recusado")));
        QVERIFY(j.clicarNoTexto(*erro, QStringLiteral("FECHAR")));
        const auto deVolta = j.esperar([](const EstadoTela &e) {
            return !e.porNome(QStringLiteral("errorDialog")) &&
                   e.porNome(QStringLiteral("servidorConfigDialog")) &&
                   e.porTexto(QStringLiteral("SALVAR")) &&
                   e.porTexto(QStringLiteral("SALVAR"))
                       ->value(QStringLiteral("habilitado"))
                       .toBool();
        });
        QVERIFY2(deVolta, "the server dialog did not come back after the error");

        // Escape, then the port typed anew: once the typed text shows, the Escape before it
        // was handled (X input arrives in order), and the dialog is still there.
        QVERIFY(j.clicarEm(*deVolta, QStringLiteral("porta")));
        QVERIFY(j.x().tecla(QStringLiteral("Escape")));
        QVERIFY(j.x().tecla(QStringLiteral("ctrl+a")));
        QVERIFY(j.x().tecla(QStringLiteral("BackSpace")));
        QVERIFY(j.x().digitar(QStringLiteral("1")));
        const auto aposEscape = j.esperar([](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("porta"))) == QLatin1String("1");
        });
        QVERIFY2(aposEscape, "the port field did not take the typed text");
        QVERIFY2(aposEscape->porNome(QStringLiteral("servidorConfigDialog")),
                 "Escape dismissed the server dialog");
        QCOMPARE(aposEscape->rota(), QStringLiteral("/"));

        // A click on the shade outside the card, then the real port.
        QVERIFY(j.x().clicar(10, 10));
        QVERIFY(j.clicarEm(*aposEscape, QStringLiteral("porta")));
        QVERIFY(j.x().tecla(QStringLiteral("ctrl+a")));
        QVERIFY(j.x().digitar(m_servidor->porta()));
        const auto aposClique = j.esperar([this](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("porta"))) == m_servidor->porta();
        });
        QVERIFY2(aposClique, "the port field did not take the server's port");
        QVERIFY2(aposClique->porNome(QStringLiteral("servidorConfigDialog")),
                 "a click outside dismissed the server dialog");
        QCOMPARE(aposClique->rota(), QStringLiteral("/"));
        // Another address needs the settings password: refused without it, nothing saved.
        QVERIFY(j.clicarNoTexto(*aposClique, QStringLiteral("SALVAR")));
        const auto semSenha = j.esperar([](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("erroSenha"))) ==
                   QStringLiteral("Digite a senha de acesso para alterar o endereço.");
        });
        QVERIFY2(semSenha, "another address was taken without the password");
        QCOMPARE(semSenha->rota(), QStringLiteral("/"));
        QVERIFY(j.clicarEm(*semSenha, QStringLiteral("senha")));
        QVERIFY(j.x().digitar(QStringLiteral("1234")));
        QVERIFY(j.capturar(QStringLiteral("servidor_corrigido")));

        QVERIFY(j.clicarNoTexto(*semSenha, QStringLiteral("SALVAR")));
        const auto pesagem =
            j.esperar([](const EstadoTela &e) { return pesagemCom(e, coloqueOPrato); });
        QVERIFY2(pesagem, "the weighing screen did not open after a working address was saved");
        verificarTelaCheia(j, *pesagem);
        QVERIFY(j.capturar(QStringLiteral("pesagem")));

        const auto vinculacao = estacao.vinculacaoArmazenada();
        QVERIFY(vinculacao);
        QCOMPARE(vinculacao->host, std::optional<QString>(QStringLiteral("127.0.0.1")));
        QCOMPARE(vinculacao->porta, std::optional<QString>(m_servidor->porta()));
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // A device paired on its screens with the local management system through the pairing
    // service: the settings open without a password, the installer picks a scale model and types
    // the scale's port, chooses printed comandas on a network printer, and leaving them opens
    // the weighing, where a plate is priced, stored in PostgreSQL and printed with its number.
    void vinculacaoComSistemaLocalEConfiguracaoNaTela() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        // Not the model a fresh configuration starts with: the weighing works only once the
        // installer's choice was stored and used.
        estacao.balanca.setFormato(SimuladorBalanca::Formato::urano);
        estacao.liberarBanco();
        SimuladorVinculacaoProcesso servico;
        QVERIFY2(servico.iniciar(Jornada::limiteTela), qPrintable(servico.erro()));

        Jornada j(QStringLiteral("vinculacao_sistema_local"), estacao.dados.path());
        j.definirVariavel(QStringLiteral("QUILORA_VINCULACAO_WS_URL"), servico.endereco());
        j.definirVariavel(QStringLiteral("QUILORA_VINCULACAO_WS_CHAVE"), servico.chave());
        QVERIFY2(j.iniciar(), qPrintable(j.erro()));

        // Pairing: the establishment's CNPJ, the code the service issued, its confirmation.
        const auto vincular = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/vincular/") && e.janelas().size() == 1 &&
                   e.porNome(QStringLiteral("campoCpfCnpj"));
        });
        QVERIFY2(vincular, "the pairing screen never showed");
        QVERIFY(j.clicarEm(*vincular, QStringLiteral("campoCpfCnpj")));
        QVERIFY(j.x().digitar(QStringLiteral("12345678000195")));
        const auto digitado = j.esperar([](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("campoCpfCnpj"))) ==
                   QStringLiteral("12.345.678/0001-95");
        });
        QVERIFY2(digitado, "the typed CNPJ never showed with its mask");
        QVERIFY(j.capturar(QStringLiteral("vinculacao_cnpj")));
        QVERIFY(j.x().tecla(QStringLiteral("Return")));

        // A first code that comes late (a slow machine) is replaced by the next one the screen
        // asks for: the screen shows the service's newest.
        const auto comCodigo = j.esperar([&servico](const EstadoTela &e) {
            const QStringList codigos = servico.linhas(QStringLiteral("codigo"));
            return !codigos.isEmpty() && e.rota() == QLatin1String("/vincular/") &&
                   e.janelas().size() == 1 && e.porNome(QStringLiteral("qrCode")) &&
                   textoDe(e.porNome(QStringLiteral("codigo"))) ==
                       codigos.last().section(QLatin1Char(' '), 1, 1);
        });
        QVERIFY2(comCodigo, qPrintable(QStringLiteral("the service's code never showed on the "
                                                      "pairing screen; the service said: ") +
                                       servico.saida()));
        QVERIFY(servico.saida().contains(QStringLiteral("conexao /api/v1/gerar-codigo/"
                                                        "12345678000195?aplicativo=2")));
        QVERIFY(j.capturar(QStringLiteral("vinculacao_codigo")));

        // The code confirmed in the management system: it records the pairing, and the
        // service sends the pairing data with the local server's address.
        QVERIFY(servico.comandar(
            QStringLiteral("trama %1 %2").arg(m_servidor->host(), m_servidor->porta())));
        const auto linhaDados =
            servico.esperarLinha(QStringLiteral("vinculacao"), Jornada::limiteTela);
        QVERIFY2(linhaDados, qPrintable(QStringLiteral("the service sent no pairing data: ") +
                                        servico.saida()));
        const QJsonObject dados =
            QJsonDocument::fromJson(linhaDados->section(QLatin1Char(' '), 1).toUtf8()).object();
        const QString idVinculacao =
            dados.value(QStringLiteral("IdVinculacaoAplicativo")).toString();
        QVERIFY(!idVinculacao.isEmpty());
        m_servidor->executar("INSERT INTO config_quilora_vinculacao (id_vinculacao) VALUES ('" +
                             idVinculacao.toStdString() + "')");

        // No scale configuration yet: the settings open at once, without the password.
        const auto balanca = j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/configuracoes/") && e.janelas().size() == 1 &&
                   e.rotaFilha() == QLatin1String("/configuracoes/balanca_config/") &&
                   e.porNome(QStringLiteral("balancaConfigPage"));
        });
        QVERIFY2(balanca, "pairing did not open the scale settings");
        QVERIFY(!balanca->porTexto(QStringLiteral("Digite a senha de acesso:")));
        // A local server: its page is in the menu.
        QVERIFY(balanca->porNome(QStringLiteral("linhaMenu_servidor_config")));
        QVERIFY(j.capturar(QStringLiteral("configuracoes_sem_senha")));

        // The scale model, from the drop-down's list.
        QVERIFY(j.clicarEm(*balanca, QStringLiteral("Modelo")));
        const auto lista = j.esperar([](const EstadoTela &e) {
            return e.item(QStringLiteral("Urano")) && e.item(QStringLiteral("Toledo"));
        });
        QVERIFY2(lista, "the list of scale models never opened");
        QVERIFY(j.capturar(QStringLiteral("modelos")));
        QVERIFY(j.clicarNoItem(*lista, QStringLiteral("Urano")));
        const auto comModelo = j.esperar([](const EstadoTela &e) {
            return e.janelas().size() == 1 &&
                   e.propriedade(QStringLiteral("Modelo"), QStringLiteral("currentText")) ==
                       QLatin1String("Urano");
        });
        QVERIFY2(comModelo, "the chosen model never showed");

        // The scale's port is no serial port of the system's list: typed by hand.
        const auto comNaoEncontrei = j.mostrar(QStringLiteral("naoEncontrei"));
        QVERIFY2(comNaoEncontrei, "the \"port not found\" link never came into view");
        QVERIFY(j.clicarEm(*comNaoEncontrei, QStringLiteral("naoEncontrei")));
        // Clicked once the window manager gave the dialog the keyboard: it is on screen.
        const auto opcoes = j.esperar([](const EstadoTela &e) {
            return e.janelaAtiva() == QLatin1String("OpcoesPortaDialog") &&
                   e.porNome(QStringLiteral("informarManualmente"));
        });
        QVERIFY2(opcoes, "the port options dialog never showed");
        QVERIFY(opcoes->porTexto(QStringLiteral("Opções")));
        QVERIFY(j.capturar(QStringLiteral("opcoes_porta")));
        QVERIFY(j.clicarEm(*opcoes, QStringLiteral("informarManualmente")));
        const auto informar = j.esperar([](const EstadoTela &e) {
            return !e.porNome(QStringLiteral("opcoesPortaDialog")) &&
                   e.janelaAtiva() == QLatin1String("InformarPortaDialog") &&
                   e.porNome(QStringLiteral("porta"));
        });
        QVERIFY2(informar, "the manual port dialog never showed");
        QVERIFY(informar->porTexto(QStringLiteral("Informar porta")));
        QVERIFY(j.clicarEm(*informar, QStringLiteral("porta")));
        const QString portaBalanca = estacao.balanca.link();
        QVERIFY(j.x().digitar(portaBalanca));
        const auto portaDigitada = j.esperar([&portaBalanca](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("porta"))) == portaBalanca;
        });
        QVERIFY2(portaDigitada, "the typed port never showed");
        QVERIFY(j.capturar(QStringLiteral("informar_porta")));
        QVERIFY(j.clicarNoTexto(*portaDigitada, QStringLiteral("Confirmar")));
        const auto comPorta = j.esperar([&portaBalanca](const EstadoTela &e) {
            return e.janelas().size() == 1 && e.janelaAtiva() == QLatin1String("AppWidget") &&
                   e.propriedade(QStringLiteral("Porta"), QStringLiteral("placeholderText")) ==
                       portaBalanca;
        });
        QVERIFY2(comPorta, "the typed port never showed as the scale's port");
        QCOMPARE(comPorta->propriedade(QStringLiteral("Modelo"), QStringLiteral("currentText")),
                 QStringLiteral("Urano"));
        QVERIFY(j.capturar(QStringLiteral("balanca")));

        // The printer: enabled, on the network, at the loopback printer, with the bar code.
        QVERIFY(j.clicarEm(*comPorta, QStringLiteral("linhaMenu_impressora_config")));
        const auto impressora = j.esperar([](const EstadoTela &e) {
            return e.rotaFilha() == QLatin1String("/configuracoes/impressora_config/") &&
                   e.porNome(QStringLiteral("habilitarImpressao"));
        });
        QVERIFY2(impressora, "the printer page never opened");
        QVERIFY(j.clicarEm(*impressora, QStringLiteral("habilitarImpressao")));
        const auto habilitada = j.esperar([](const EstadoTela &e) {
            return e.propriedade(QStringLiteral("habilitarImpressao"), QStringLiteral("checked")) ==
                       QLatin1String("true") &&
                   habilitado(e.porTexto(QStringLiteral("Impressão via rede")));
        });
        QVERIFY2(habilitada, "printing was not switched on");
        QVERIFY(j.clicarNoTexto(*habilitada, QStringLiteral("Impressão via rede")));
        const auto rede = j.esperar([](const EstadoTela &e) {
            return habilitado(e.porNome(QStringLiteral("host"))) &&
                   habilitado(e.porNome(QStringLiteral("porta")));
        });
        QVERIFY2(rede, "the network printer's fields never showed");
        QVERIFY(j.clicarEm(*rede, QStringLiteral("host")));
        QVERIFY(j.x().digitar(QStringLiteral("127.0.0.1")));
        QVERIFY(j.clicarEm(*rede, QStringLiteral("porta")));
        const QString portaImpressora = QString::number(estacao.impressora.porta());
        QVERIFY(j.x().digitar(portaImpressora));
        const auto endereco = j.esperar([&portaImpressora](const EstadoTela &e) {
            return textoDe(e.porNome(QStringLiteral("host"))) == QLatin1String("127.0.0.1") &&
                   textoDe(e.porNome(QStringLiteral("porta"))) == portaImpressora;
        });
        QVERIFY2(endereco, "the printer's address never showed as typed");
        const auto comCodigoBarras = j.mostrar(QStringLiteral("imprimirCodigoBarras"));
        QVERIFY2(comCodigoBarras, "the bar code option never came into view");
        QVERIFY(j.clicarEm(*comCodigoBarras, QStringLiteral("imprimirCodigoBarras")));
        const auto impressoraPronta = j.esperar(
            [](const EstadoTela &e) { return marcado(e, QStringLiteral("imprimirCodigoBarras")); });
        QVERIFY2(impressoraPronta, "the bar code option was not ticked");
        QVERIFY(j.capturar(QStringLiteral("impressora")));

        // Printed comandas, each service sent to the management system.
        QVERIFY(j.clicarEm(*impressoraPronta, QStringLiteral("linhaMenu_comandas_config")));
        const auto comandas = j.esperar([](const EstadoTela &e) {
            return e.rotaFilha() == QLatin1String("/configuracoes/comandas_config/") &&
                   e.porTexto(QStringLiteral("Comanda Impressa"));
        });
        QVERIFY2(comandas, "the comandas page never opened");
        QVERIFY(!comandas->porNome(QStringLiteral("editorItens")));
        QVERIFY(j.clicarNoTexto(*comandas, QStringLiteral("Comanda Impressa")));
        const auto impressa = j.esperar([](const EstadoTela &e) {
            return e.porNome(QStringLiteral("editorItens")) &&
                   marcado(e, QStringLiteral("enviarAtendimento")) &&
                   habilitado(e.porNome(QStringLiteral("enviarAtendimento")));
        });
        QVERIFY2(impressa, "printed comandas were not chosen");
        QVERIFY(j.capturar(QStringLiteral("comandas")));

        // Leaving saves everything and starts again: the pairing holds, the server answers.
        QVERIFY(j.clicarEm(*impressa, QStringLiteral("voltar")));
        passarPeloInicio(j);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return estacao.balanca.clienteConectado(); },
                                Jornada::limiteTela));

        estacao.balanca.setPeso(0.400);
        const auto pesado =
            j.esperar([](const EstadoTela &e) { return pesagemCom(e, retireOPrato); });
        QVERIFY2(pesado, "the plate was never weighed");
        QCOMPARE(pesado->propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoPeso")),
                 FormatUtils::numberFormat(0.4) + QStringLiteral(" Kg"));
        QCOMPARE(pesado->propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoValor")),
                 FormatUtils::money(23.96));
        QCOMPARE(pesado->propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoPrecoKg")),
                 FormatUtils::money(59.90));
        QVERIFY(j.capturar(QStringLiteral("pesado")));

        // The service as the management system holds it, and the ticket that carries it.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 1LL);
        QCOMPARE(m_servidor->valor("SELECT qtd FROM atendimento_item"), QStringLiteral("0.4000"));
        QCOMPARE(m_servidor->valor("SELECT id_produto FROM atendimento_item"), QStringLiteral("2"));
        const QString numero = m_servidor->valor("SELECT numero_atendimento FROM atendimento");
        QVERIFY(!numero.isEmpty());
        // A printed comanda is no comanda card of the system: a service of its own.
        QCOMPARE(m_servidor->valor("SELECT id_comanda FROM atendimento"), QString());
        const QString codigoBarras =
            ean13(QStringLiteral("3") + numero.rightJustified(11, QLatin1Char('0')));
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto lido = LeitorCodigoBarras::ler(estacao.impressora.recebido);
                         return lido.textos().contains(QStringLiteral("Atendimento: #") + numero) &&
                                lido.codigos().contains(codigoBarras) && lido.cortes > 0;
                     },
                     Jornada::limiteTela),
                 qPrintable(QStringLiteral("the ticket of service %1 (bar code %2) never reached "
                                           "the printer; it read: %3")
                                .arg(numero, codigoBarras,
                                     LeitorCodigoBarras::ler(estacao.impressora.recebido)
                                         .textos()
                                         .join(QLatin1Char('|')))));
        QCOMPARE(estacao.impressora.conexoes, 1);
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));

        // What the installer chose, as the settings file holds it.
        const auto vinculacao = estacao.vinculacaoArmazenada();
        QVERIFY(vinculacao);
        QCOMPARE(vinculacao->aplicativo, VinculacaoAplicativoEnum::trama);
        QCOMPARE(vinculacao->cpfCnpj, QStringLiteral("12345678000195"));
        QCOMPARE(vinculacao->idVinculacaoAplicativo, idVinculacao);
        QCOMPARE(vinculacao->host, std::optional<QString>(m_servidor->host()));
        QCOMPARE(vinculacao->porta, std::optional<QString>(m_servidor->porta()));
        QVERIFY(vinculacao->servidorLocal);
        const auto balancaSalva = estacao.balancaArmazenada();
        QVERIFY(balancaSalva);
        QCOMPARE(balancaSalva->balancaConfig.modeloBalanca,
                 std::optional<EnumModeloBalanca>(EnumModeloBalanca::urano));
        QCOMPARE(balancaSalva->balancaConfig.porta, std::optional<QString>(portaBalanca));
        const auto impressoraSalva = estacao.impressoraArmazenada();
        QVERIFY(impressoraSalva);
        QVERIFY(impressoraSalva->habilitada);
        QCOMPARE(impressoraSalva->tipoComunicacaoImpressora,
                 EnumPrinterType(EnumPrinterType::network));
        QCOMPARE(impressoraSalva->ipComunicacao,
                 std::optional<QString>(estacao.impressora.conexao()));
        QVERIFY(impressoraSalva->imprimirCodigoBarras);
        const auto comandasSalvas = estacao.comandasArmazenadas();
        QVERIFY(comandasSalvas);
        QCOMPARE(comandasSalvas->tipo,
                 std::optional<EnumTipoComanda>(EnumTipoComanda::comandaImpressa));
        QVERIFY(comandasSalvas->enviarAtendimento);
    }

    // A plate on the simulated scale of a device paired with the local management system, with
    // printed comandas on a loopback network printer: the screen prices it, PostgreSQL holds
    // the service and the ticket carries its number; taking the plate away starts over.
    void pratoPesadoImpressoERegistrado() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca(0.1);
        estacao.salvarImpressora(true);
        estacao.salvarComandas();
        estacao.salvarVinculacaoTrama(m_servidor->host(), m_servidor->porta());
        estacao.liberarBanco();

        Jornada j(QStringLiteral("prato"), estacao.dados.path());
        iniciarComBalanca(j, estacao);
        if (QTest::currentTestFailed()) {
            return;
        }

        estacao.balanca.setPeso(0.555);
        const auto pesado =
            j.esperar([](const EstadoTela &e) { return pesagemCom(e, retireOPrato); });
        QVERIFY2(pesado, "the plate was never weighed");
        QCOMPARE(pesado->propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoPeso")),
                 FormatUtils::numberFormat(0.455) + QStringLiteral(" Kg"));
        QCOMPARE(pesado->propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoValor")),
                 FormatUtils::money(27.25));
        QCOMPARE(pesado->propriedade(QStringLiteral("pesagemPage"), QStringLiteral("textoPrecoKg")),
                 FormatUtils::money(59.90));
        QVERIFY(j.capturar(QStringLiteral("pesado")));

        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL);
        QCOMPARE(m_servidor->valor("SELECT qtd FROM atendimento_item"), QStringLiteral("0.4550"));
        QCOMPARE(m_servidor->valor("SELECT id_produto FROM atendimento_item"), QStringLiteral("2"));
        const QString numero = m_servidor->valor("SELECT numero_atendimento FROM atendimento");
        QVERIFY(!numero.isEmpty());
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         return LeitorCodigoBarras::ler(estacao.impressora.recebido)
                             .textos()
                             .join(QLatin1Char('\n'))
                             .contains(QStringLiteral("#") + numero);
                     },
                     Jornada::limiteTela),
                 "the ticket with the service number never reached the printer");
        QCOMPARE(estacao.impressora.conexoes, 1);

        estacao.balanca.setPeso(0);
        const auto vazio =
            j.esperar([](const EstadoTela &e) { return pesagemCom(e, coloqueOPrato); });
        QVERIFY2(vazio, "taking the plate away did not start a new weighing");
        QVERIFY(j.capturar(QStringLiteral("prato_retirado")));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 1LL);
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // The station's status while its scale is unplugged and plugged in again on another
    // pseudo-terminal behind the same stable link (as /dev/serial/by-id keeps a cable's name):
    // the status file and `quilora-diagnostico estado` say connected, then disconnected (exit
    // status 1), then connected again (exit status 0). The status is written every 500 ms here.
    void estadoComBalancaReligadaNoMesmoLink() {
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca();
        estacao.salvarImpressora(false);
        estacao.salvarComandas();
        estacao.salvarVinculacaoTrama(m_servidor->host(), m_servidor->porta());
        estacao.liberarBanco();
        const QString pasta = estacao.dados.path();

        Jornada j(QStringLiteral("estado"), pasta);
        j.definirVariavel(QStringLiteral("QUILORA_ESTADO_INTERVALO_MS"), QStringLiteral("500"));
        iniciarComBalanca(j, estacao);
        if (QTest::currentTestFailed()) {
            return;
        }
        // Connected, read, on the weighing screen, the management server answered (the start's
        // pairing check asked it).
        const auto saudavel = [&](const QDateTime &leituraApos) {
            const auto e = estadoGravado(pasta);
            return e && e->balancaConectada && e->ultimaLeitura &&
                   *e->ultimaLeitura > leituraApos && e->servidorAlcancavel == true &&
                   e->tela == QLatin1String("pesagem");
        };
        QVERIFY2(QTest::qWaitFor([&] { return saudavel(QDateTime()); }, Jornada::limiteTela),
                 textoEstado(pasta).constData());
        const auto primeiro = estadoGravado(pasta);
        QVERIFY(primeiro);
        QCOMPARE(primeiro->versao, QStringLiteral(QUILORA_VERSAO));
        QVERIFY(primeiro->ultimaRespostaServidor);
        QVERIFY(!primeiro->vendaEmAndamentoDesde);
        // Written again and again from the event loop, not only when something changed.
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto e = estadoGravado(pasta);
                         return e && e->escritoEm > primeiro->escritoEm;
                     },
                     Jornada::limiteTela),
                 textoEstado(pasta).constData());
        QVERIFY(
            amostraChega(pasta, QStringLiteral("quilora_balanca_conectada"), QStringLiteral("1")));
        QVERIFY(amostraChega(pasta, QStringLiteral("quilora_servidor_alcancavel"),
                             QStringLiteral("1")));
        {
            const auto [codigo, saida] = diagnosticoEstado(pasta);
            QVERIFY2(codigo == 0, qPrintable(saida));
            QVERIFY2(saida.contains(QStringLiteral("Balança: conectada, última leitura há ")),
                     qPrintable(saida));
            QVERIFY2(saida.contains(QStringLiteral("Servidor: respondendo")), qPrintable(saida));
        }

        // A plate sold: the status keeps its time, and no sale is left in flight.
        const QDateTime antesDaVenda = QDateTime::currentDateTime();
        estacao.balanca.setPeso(0.555);
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto e = estadoGravado(pasta);
                         return e && e->ultimaVenda && *e->ultimaVenda >= antesDaVenda &&
                                !e->vendaEmAndamentoDesde;
                     },
                     Jornada::limiteTela),
                 textoEstado(pasta).constData());
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL);
        estacao.balanca.setPeso(0);
        QVERIFY(j.esperar([](const EstadoTela &e) { return pesagemCom(e, coloqueOPrato); }));

        // Unplugged: the pseudo-terminal hangs up and the link goes with it.
        const QString primeiroEscravo = estacao.balanca.caminhoEscravo();
        estacao.balanca.desligar();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         const auto e = estadoGravado(pasta);
                         return e && !e->balancaConectada;
                     },
                     Jornada::limiteTela),
                 textoEstado(pasta).constData());
        QVERIFY(
            amostraChega(pasta, QStringLiteral("quilora_balanca_conectada"), QStringLiteral("0")));
        {
            const auto [codigo, saida] = diagnosticoEstado(pasta);
            QVERIFY2(codigo == 1, qPrintable(saida));
            QVERIFY2(saida.contains(QStringLiteral("Balança: desconectada")), qPrintable(saida));
            QVERIFY2(saida.contains(QStringLiteral("Última venda: ") +
                                    antesDaVenda.toString(QStringLiteral("dd/MM/yyyy"))),
                     qPrintable(saida));
        }

        // Plugged in again: another pseudo-terminal (the freed one's number is held by other
        // devices meanwhile, so the kernel hands out a new name), the same link pointed at it.
        std::vector<std::unique_ptr<SimuladorBalanca>> ocupantes;
        while (ocupantes.size() < 64) {
            ocupantes.push_back(std::make_unique<SimuladorBalanca>());
            QVERIFY(ocupantes.back()->ligar());
            if (ocupantes.back()->caminhoEscravo() == primeiroEscravo) {
                break;
            }
        }
        const QDateTime religada = QDateTime::currentDateTime();
        QVERIFY(estacao.balanca.religar());
        QVERIFY(estacao.balanca.caminhoEscravo() != primeiroEscravo);
        QCOMPARE(QFileInfo(estacao.balanca.link()).symLinkTarget(),
                 estacao.balanca.caminhoEscravo());
        QVERIFY2(QTest::qWaitFor([&] { return saudavel(religada); }, Jornada::limiteTela),
                 textoEstado(pasta).constData());
        QVERIFY(descritorAberto(j.app().pid(), estacao.balanca.caminhoEscravo()));
        {
            const auto [codigo, saida] = diagnosticoEstado(pasta);
            QVERIFY2(codigo == 0, qPrintable(saida));
            QVERIFY2(saida.contains(QStringLiteral("Balança: conectada")), qPrintable(saida));
        }
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }

    // The station killed (SIGKILL) at each point of a sale and started again with the plate still
    // on the scale, paired with the management server through a relay that can hold the sale's
    // COMMIT on its way there or the server's answer on its way back. The cashier does what the
    // screen says, and the server ends with exactly one item for that plate.
    void vendaInterrompidaCobradaUmaVez_data() {
        QTest::addColumn<QString>("ponto");
        QTest::addColumn<bool>("impressa");
        QTest::newRow("asking for the card") << QStringLiteral("cartao") << false;
        QTest::newRow("COMMIT not yet at the server") << QStringLiteral("commitAntes") << false;
        QTest::newRow("committed, the answer lost") << QStringLiteral("commitDepois") << false;
        QTest::newRow("printing the printed comanda") << QStringLiteral("impressao") << true;
    }

    void vendaInterrompidaCobradaUmaVez() {
        QFETCH(QString, ponto);
        QFETCH(bool, impressa);
        ProxyTramaMudo proxy(m_servidor->host(), m_servidor->porta().toUShort());
        QVERIFY(proxy.escutando());
        // A printer that never takes the connection: the ticket is on its way when killed.
        OuvinteLotado presa;
        QVERIFY(presa.porta != 0);
        EstacaoTeste estacao;
        QVERIFY(estacao.valida());
        estacao.salvarBalanca(0.1);
        ImpressoraConfigEntity impressora = estacao.salvarImpressora(true);
        if (ponto == QLatin1String("impressao")) {
            impressora.ipComunicacao = presa.conexao();
        }
        impressora.consultarStatus = false;
        ImpressoraConfigService().saveOrUpdate(impressora);
        ComandasConfigEntity comandas = ComandasConfigEntity::mock();
        if (!impressa) {
            comandas.tipo = EnumTipoComanda::comandaReutilizavel;
        }
        ComandasConfigService().saveOrUpdate(comandas);
        estacao.salvarVinculacaoTrama(m_servidor->host(), QString::number(proxy.porta()));
        estacao.liberarBanco();
        if (ponto == QLatin1String("commitAntes")) {
            proxy.emudecerEm("COMMIT", ProxyTramaMudo::Silencio::antesDoServidor);
        } else if (ponto == QLatin1String("commitDepois")) {
            proxy.emudecerEm("COMMIT", ProxyTramaMudo::Silencio::depoisDoServidor);
        }
        const auto itens = [this] {
            return m_servidor->contar("SELECT count(*) FROM atendimento_item");
        };
        const QString cartao = QStringLiteral("APRESENTE A COMANDA NO LEITOR");

        Jornada j(QStringLiteral("queda_") + ponto, estacao.dados.path());
        iniciarComBalanca(j, estacao);
        if (QTest::currentTestFailed()) {
            return;
        }
        estacao.balanca.setPeso(0.555);
        if (!impressa) {
            QVERIFY2(j.esperar([&](const EstadoTela &e) { return pesagemCom(e, cartao); }),
                     "the card was never asked for");
            if (ponto != QLatin1String("cartao")) {
                QVERIFY(j.x().digitar(QStringLiteral("15")));
                QVERIFY(j.x().tecla(QStringLiteral("Return")));
            }
        }
        if (ponto.startsWith(QLatin1String("commit"))) {
            QVERIFY2(QTest::qWaitFor([&] { return proxy.emudeceu(); }, Jornada::limiteTela),
                     "the sale's COMMIT never came");
        }
        if (ponto == QLatin1String("commitDepois") || ponto == QLatin1String("impressao")) {
            QVERIFY2(QTest::qWaitFor([&] { return itens() == 1; }, Jornada::limiteTela),
                     "the server never committed the sale");
        }
        if (ponto == QLatin1String("impressao")) {
            // The ticket is on its way to the printer that does not take it.
            QTest::qWait(500);
        }
        QVERIFY(j.capturar(QStringLiteral("antes_da_queda")));

        QVERIFY2(j.reiniciarAposMatar(), qPrintable(j.erro()));
        QVERIFY2(j.esperar([](const EstadoTela &e) {
            return e.rota() == QLatin1String("/pesagem/") && e.janelas().size() == 1;
        }),
                 "the weighing screen never came back");
        QVERIFY(QTest::qWaitFor([&] { return estacao.balanca.clienteConectado(); },
                                Jornada::limiteTela));

        if (ponto == QLatin1String("cartao") || ponto == QLatin1String("commitAntes")) {
            // Nothing was stored: the plate is sold again (the local server rolls back the
            // unfinished transaction first), the card asked again.
            const auto pedido =
                j.esperar([&](const EstadoTela &e) { return pesagemCom(e, cartao); });
            QVERIFY2(pedido, "after the restart the card was never asked for again");
            QCOMPARE(itens(), 0LL);
            QVERIFY(j.x().digitar(QStringLiteral("15")));
            QVERIFY(j.x().tecla(QStringLiteral("Return")));
            QVERIFY2(j.esperar([](const EstadoTela &e) { return pesagemCom(e, retireOPrato); }),
                     "the sale after the restart never ended");
        } else {
            // Stored before the kill: the plate is not sold again.
            const auto retire =
                j.esperar([](const EstadoTela &e) { return pesagemCom(e, retireOPrato); });
            QVERIFY2(retire, "the stored plate did not ask to be lifted");
            QVERIFY2(!j.esperar([&](const EstadoTela &e) { return pesagemCom(e, cartao); }, 3000),
                     "the stored plate was offered for sale again");
            if (ponto == QLatin1String("impressao")) {
                const QString numero =
                    m_servidor->valor("SELECT numero_atendimento FROM atendimento");
                const QString oferta =
                    QStringLiteral("Atendimento #") + numero +
                    QStringLiteral(" registrado, mas a comanda não foi impressa");
                QVERIFY2(j.esperar([&](const EstadoTela &e) {
                    return textoDe(e.porNome(QStringLiteral("textoReimpressao"))) == oferta;
                }),
                         "the lost ticket was not offered for reprint");
            }
        }
        QVERIFY(j.capturar(QStringLiteral("depois_da_queda")));
        QCOMPARE(itens(), 1LL);

        estacao.balanca.setPeso(0);
        QVERIFY2(j.esperar([](const EstadoTela &e) { return pesagemCom(e, coloqueOPrato); }),
                 "lifting the plate did not start a new weighing");
        QCOMPARE(itens(), 1LL);
        // The journal is closed, and the settings file is whole.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return estacao.consultar(QStringLiteral(
                           "SELECT count(*) FROM venda_pendente WHERE data_hora_deletado IS "
                           "NULL")) == QStringLiteral("0");
            },
            10000));
        QCOMPARE(estacao.consultar(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const QString relato = j.encerrar();
        QVERIFY2(relato.isEmpty(), qPrintable(relato));
    }
};

QTEST_GUILESS_MAIN(TstJornadas)
#include "tst_jornadas.moc"
