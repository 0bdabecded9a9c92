// quilora-diagnostico vincular run as a process against a pairing service written here.
#include "support/rede_teste.h"
#include "support/servico_vinculacao_teste.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QtEndian>

#include <sys/resource.h>

namespace {

// The tests feed this same value to the tool, compare it with the key the service received, and
// search standard error for it to show that it is not echoed.
const QString chaveTeste = QStringLiteral("ZGlhZ25vc3RpY28rY2hhdmUvc2VjcmV0YT0=");

// One run of the tool, started by the constructor. The fake services live in the test's own
// thread, so tests wait by polling terminou() inside QTRY_VERIFY_WITH_TIMEOUT, which keeps the
// event loop turning; a blocking wait would stop the service from answering the process it waits
// for.
struct Execucao {
    QProcess processo;

    // `entrada` is written to standard input, which is then closed. `chaveAmbiente`, when
    // given, is the key of the environment; otherwise only the options and the input give the
    // address and key.
    explicit Execucao(const QStringList &argumentos, const QByteArray &entrada = {},
                      const QString &chaveAmbiente = {}) {
        // The child inherits the rest of the environment, but these variables are dropped so that
        // a value set in the shell running the tests cannot change a result.
        auto ambiente = QProcessEnvironment::systemEnvironment();
        ambiente.remove(QStringLiteral("QUILORA_VINCULACAO_WS_URL"));
        ambiente.remove(QStringLiteral("QUILORA_VINCULACAO_WS_CHAVE"));
        ambiente.remove(QStringLiteral("QUILORA_CNPJ_EMPRESA_TESTE"));
        if (!chaveAmbiente.isEmpty()) {
            ambiente.insert(QStringLiteral("QUILORA_VINCULACAO_WS_CHAVE"), chaveAmbiente);
        }
        processo.setProcessEnvironment(ambiente);
        processo.start(QStringLiteral(QUILORA_DIAGNOSTICO_EXE),
                       QStringList{QStringLiteral("vincular")} + argumentos);
        // start() returns before the process is up; QProcess buffers this input and closes the
        // channel only once it has been written. With an empty `entrada` the tool sees end of
        // input at once.
        processo.write(entrada);
        processo.closeWriteChannel();
    }
    // A failed check returns from the test early, possibly with the tool still running. Killing it
    // and waiting here keeps it from outliving its test.
    ~Execucao() {
        if (processo.state() != QProcess::NotRunning) {
            processo.kill();
            processo.waitForFinished();
        }
    }
    // Also true if the program could not be started, so callers must still check the exit code and
    // the output.
    bool terminou() const { return processo.state() == QProcess::NotRunning; }
    // Reading drains the process buffer, so the bytes are kept in m_saida and each call returns
    // everything printed so far. Decoding the whole buffer each time also keeps a UTF-8 character
    // split between two reads intact.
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

// A link message the tool accepts as it stands; the failure tests replace Host or Porta to make it
// invalid. The accented name shows that UTF-8 survives the trip from service to standard output.
QJsonObject dadosTrama() {
    return QJsonObject{{QStringLiteral("IdVinculacaoAplicativo"), QStringLiteral("v-77")},
                       {QStringLiteral("CpfCnpj"), QStringLiteral("12345678000195")},
                       {QStringLiteral("NomeEmpresa"), QStringLiteral("Cantina Ágape")},
                       {QStringLiteral("IdCliente"), 77},
                       {QStringLiteral("Aplicativo"), 1},
                       {QStringLiteral("Host"), QStringLiteral("10.1.2.3")},
                       {QStringLiteral("Porta"), QStringLiteral("5432")}};
}

// A pairing service that answers the handshake by hand and then sends one text frame whose
// header announces `tamanho` bytes, streaming the payload as fast as the client takes it (what
// QWebSocketServer cannot do without holding the whole frame).
class ServicoFrameGigante : public QObject {
public:
    // m_restante counts down while m_tamanho keeps the announced size. The filler is plain ASCII,
    // hence valid UTF-8, so a text frame made of it cannot be refused for its encoding.
    explicit ServicoFrameGigante(qint64 tamanho)
        : m_restante(tamanho)
        , m_tamanho(tamanho)
        , m_bloco(256 * 1024, 'a') {
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_servidor.nextPendingConnection();
            // Only the first connection is served. The socket is not deleted when it disconnects,
            // so m_socket stays set and a later attempt is aborted too.
            if (m_socket) {
                socket->abort();
                return;
            }
            m_socket = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this] { aoLer(); });
            // Each time the system takes some bytes, encher() tops the buffer up again; this
            // signal is what keeps the stream moving after the first fill.
            connect(socket, &QTcpSocket::bytesWritten, this, [this] { encher(); });
        });
    }
    // Port 0 lets the system pick a free port, so endereco() is meaningful only after this has
    // succeeded.
    bool ouvir() { return m_servidor.listen(QHostAddress::LocalHost, 0); }
    QString endereco() const {
        return QStringLiteral("ws://127.0.0.1:%1/api/v1").arg(m_servidor.serverPort());
    }
    // Payload bytes handed to the socket, including those still waiting in its buffer; the
    // handshake and the frame header are not counted.
    qint64 enviados() const { return m_tamanho - m_restante; }

private:
    void aoLer() {
        // The request may arrive in pieces, so it is gathered until the blank line that ends the
        // HTTP headers. Once m_aberto is set, whatever the client sends is stored but gets no
        // answer.
        m_pedido += m_socket->readAll();
        if (m_aberto || !m_pedido.contains("\r\n\r\n")) {
            return;
        }
        m_aberto = true;
        const QRegularExpression chave(QStringLiteral("Sec-WebSocket-Key: *([^\r]+)"),
                                       QRegularExpression::CaseInsensitiveOption);
        const QByteArray valor = chave.match(QString::fromLatin1(m_pedido)).captured(1).toLatin1();
        // The WebSocket handshake requires the SHA-1 of the client's key followed by this fixed
        // GUID, in Base64. A client drops the connection if the value does not match, and the
        // frame would never be read.
        const QByteArray aceite =
            QCryptographicHash::hash(valor + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11",
                                     QCryptographicHash::Sha1)
                .toBase64();
        m_socket->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
                        "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
                        aceite + "\r\n\r\n");
        // 0x81 marks a final text frame; 0x7f means unmasked, with the length in the next eight
        // bytes, big-endian. For 100 MiB (104857600) those bytes are 00 00 00 00 06 40 00 00.
        QByteArray cabecalho("\x81\x7f", 2);
        cabecalho.append(8, '\0');
        qToBigEndian<quint64>(quint64(m_tamanho), cabecalho.data() + 2);
        m_socket->write(cabecalho);
        encher();
    }
    void encher() {
        // At most about 1.25 MiB is queued: a block of 256 KiB is added only while less than 1 MiB
        // waits. Without this limit the loop would queue the whole payload at once, and enviados()
        // would report the full size even if the client had read nothing.
        while (m_aberto && m_socket && m_restante > 0 &&
               m_socket->state() == QAbstractSocket::ConnectedState &&
               m_socket->bytesToWrite() < 1024 * 1024) {
            // The last block is cut to what remains, so the payload never exceeds the announced
            // length.
            const qint64 n = std::min<qint64>(m_restante, m_bloco.size());
            m_socket->write(m_bloco.constData(), n);
            m_restante -= n;
        }
    }

    QTcpServer m_servidor;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_pedido;
    bool m_aberto = false;
    qint64 m_restante;
    const qint64 m_tamanho;
    const QByteArray m_bloco;
};

// The largest resident size of the child processes that ended so far, in KiB.
long maiorMemoriaFilhos() {
    // RUSAGE_CHILDREN covers only children that have ended and been waited for, and ru_maxrss is
    // the peak of the largest one, not a sum. The figure can therefore only stay or grow from one
    // run to the next.
    rusage uso{};
    getrusage(RUSAGE_CHILDREN, &uso);
    return uso.ru_maxrss;
}

QString compacto(const QJsonObject &objeto) {
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

} // namespace

// Each test starts a local service or picks a closed port, runs the tool against it, and judges it
// by exit code, standard output and standard error. Qt Test calls the slots in declaration order,
// which the memory test depends on.
class TstDiagnosticoVincular : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // First: it reads the peak memory of every child process so far.
    void frameGiganteRecusado();
    void codigoRenovadoEVinculacao();
    void empresaTeste();
    // Qt Test pairs this with falhas() by the _data suffix and runs falhas() once per row.
    void falhas_data();
    void falhas();
};

// A 100 MiB frame from the service: the tool ends with a clear error, and its memory stays
// near that of a run that received one small frame (Qt's default would take the whole frame,
// several times over).
void TstDiagnosticoVincular::frameGiganteRecusado() {
    // --endereco comes last so that each run can append the address of its own service.
    const QStringList argumentos{QStringLiteral("--cpf-cnpj"), QStringLiteral("12345678000195"),
                                 QStringLiteral("--chave"),    QStringLiteral("-"),
                                 QStringLiteral("--segundos"), QStringLiteral("60"),
                                 QStringLiteral("--endereco")};
    ServicoVinculacaoTeste pequeno;
    QVERIFY(pequeno.ouvir());
    // The invalid Host makes the baseline run fail too, so it covers connecting, receiving a frame
    // and reporting an error, as the giant-frame run does.
    pequeno.aoConectar = [&](int c) {
        QJsonObject dados = dadosTrama();
        dados.insert(QStringLiteral("Host"), QStringLiteral("x,/tmp/s"));
        pequeno.enviar(c, ServicoVinculacaoTeste::vinculacao(dados));
    };
    {
        Execucao base(argumentos + QStringList{pequeno.endereco()}, chaveTeste.toUtf8() + '\n');
        QTRY_VERIFY_WITH_TIMEOUT(base.terminou(), 30000);
        QCOMPARE(base.processo.exitCode(), 1);
    }
    // Must be read after the small run has ended and before the next one starts, because the peak
    // cannot be attributed to a run afterwards.
    const long memoriaBase = maiorMemoriaFilhos();

    ServicoFrameGigante servico(100LL * 1024 * 1024);
    QVERIFY(servico.ouvir());
    Execucao execucao(argumentos + QStringList{servico.endereco()}, chaveTeste.toUtf8() + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 60000);
    QCOMPARE(execucao.processo.exitCode(), 1);
    const QString erro = execucao.erro();
    // The list's contains() compares whole lines, so the message must match exactly, though other
    // lines may surround it.
    QVERIFY2(erro.split(QLatin1Char('\n'))
                 .contains(QStringLiteral("erro: O serviço de vinculação enviou uma mensagem "
                                          "maior que o limite de 64 KiB. A vinculação não foi "
                                          "salva.")),
             qPrintable(erro));
    // A short standard error shows that the frame's content was not copied into the message.
    QVERIFY2(erro.size() < 8192, qPrintable(QString::number(erro.size())));
    const long memoria = maiorMemoriaFilhos();
    // The margin is 32 MiB. With a baseline of 40000 KiB the limit is 72768 KiB, while holding the
    // 102400 KiB payload would go well past it.
    QVERIFY2(memoria < memoriaBase + 32 * 1024,
             qPrintable(
                 QStringLiteral("%1 KiB, %2 KiB without the frame").arg(memoria).arg(memoriaBase)));
    // Some payload must be left unsent: the tool has to hang up during the stream, not read it to
    // the end and then complain.
    QVERIFY2(servico.enviados() < 100LL * 1024 * 1024,
             qPrintable(QString::number(servico.enviados())));
}

// A first code that expires in 1 s is renewed on the same connection; the second is confirmed.
void TstDiagnosticoVincular::codigoRenovadoEVinculacao() {
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    // Both instants are kept because the expected output repeats them to the millisecond.
    const QDateTime primeira = QDateTime::currentDateTimeUtc().addSecs(1);
    const QDateTime segunda = QDateTime::currentDateTimeUtc().addSecs(120);
    servico.aoConectar = [&](int c) {
        servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("PRIM01"), primeira));
    };
    servico.aoReceber = [&](int c, const QString &frame) {
        // The second code and the link are sent only in reply to the expiry notice, so a tool that
        // never reports it runs out of time. Pings fall through unanswered.
        if (frame.contains(QLatin1String("codigo-expirado"))) {
            servico.enviar(c, ServicoVinculacaoTeste::codigo(QStringLiteral("SEG002"), segunda));
            servico.enviar(c, ServicoVinculacaoTeste::vinculacao(dadosTrama()));
        }
    };
    // The CNPJ is given with punctuation here; the path checked below must carry only its digits,
    // 12345678000195.
    Execucao execucao({QStringLiteral("--cpf-cnpj"), QStringLiteral("12.345.678/0001-95"),
                       QStringLiteral("--endereco"), servico.endereco(QStringLiteral("/api/v1")),
                       QStringLiteral("--chave"), QStringLiteral("-"), QStringLiteral("--segundos"),
                       QStringLiteral("60")},
                      chaveTeste.toUtf8() + '\n');
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 30000);
    const QString erro = execucao.erro();
    QCOMPARE(execucao.processo.exitCode(), 0);
    QCOMPARE(execucao.linhas(),
             (QStringList{QStringLiteral("codigo PRIM01 ") + primeira.toString(Qt::ISODateWithMs),
                          QStringLiteral("codigo SEG002 ") + segunda.toString(Qt::ISODateWithMs),
                          QStringLiteral("vinculacao ") + compacto(dadosTrama())}));
    QVERIFY(!erro.contains(QLatin1String("erro: ")));
    QVERIFY(!erro.contains(chaveTeste));

    // A single connection shows that the renewal did not reconnect.
    QCOMPARE(servico.conexoes().size(), 1);
    const auto &conexao = servico.conexoes().first();
    QCOMPARE(conexao.url.path(), QStringLiteral("/api/v1/gerar-codigo/12345678000195"));
    QCOMPARE(conexao.url.query(), QStringLiteral("aplicativo=2"));
    // The key was sent with a trailing newline, which must not reach the service.
    QCOMPARE(conexao.chave, chaveTeste.toUtf8());
    QCOMPARE(servico.quantos(0, QStringLiteral("codigo-expirado")), 1);
    // Pings depend on timing, so they are allowed but not counted. A frame that is not a JSON
    // object yields an empty `evento` and fails.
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
    // The address points to a closed port, so any attempt to reach the service would fail. The key
    // comes from the environment and standard input is empty.
    Execucao execucao({QStringLiteral("--cpf-cnpj"), QStringLiteral("11.222.333/0001-81"),
                       QStringLiteral("--endereco"),
                       QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()},
                      {}, chaveTeste);
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 30000);
    QCOMPARE(execucao.processo.exitCode(), 0);
    const QStringList linhas = execucao.linhas();
    QCOMPARE(linhas.size(), 2);
    // The two spaces after `codigo` are deliberate: the code itself is empty and only its expiry,
    // in UTC, follows.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^codigo  \d{4}-\d\d-\d\dT[\d:.]+Z$)"))
                 .match(linhas[0])
                 .hasMatch(),
             qPrintable(linhas[0]));
    QVERIFY(linhas[1].startsWith(QLatin1String("vinculacao {")));
    // "vinculacao " is 11 characters long, so mid(11) starts at the opening brace.
    const QJsonObject dados = QJsonDocument::fromJson(linhas[1].mid(11).toUtf8()).object();
    QCOMPARE(dados.value(QStringLiteral("Aplicativo")).toInt(), 3);
    QCOMPARE(dados.value(QStringLiteral("CpfCnpj")).toString(), QStringLiteral("11222333000181"));
}

void TstDiagnosticoVincular::falhas_data() {
    // `caso` picks the variation built in falhas(), `erro` is a complete line of standard error,
    // and `codigos` is how many code lines must be printed before the failure: 0 when the tool
    // stops before receiving one, 1 when it got as far as the service.
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("erro");
    QTest::addColumn<int>("codigos");
    QTest::newRow("porta recusada") << "recusada"
                                    << "erro: Não foi possível conectar ao servidor." << 0;
    // The 2 s in the message is the --segundos value that falhas() passes.
    QTest::newRow("sem vinculação no prazo") << "silencio"
                                             << "erro: Nenhuma vinculação recebida em 2 s." << 1;
    QTest::newRow("sem cpf") << "sem-cpf"
                             << "erro: informe o CPF ou CNPJ com --cpf-cnpj" << 0;
    QTest::newRow("segundos inválidos") << "segundos"
                                        << "erro: valor inválido para --segundos: 0" << 0;
    QTest::newRow("chave na linha de comando")
        << "chave-literal"
        << "erro: a chave não é aceita na linha de comando: use --chave - e digite-a (ou "
           "envie-a pela entrada padrão), ou deixe-a nas configurações de implantação "
           "(vinculacao_ws_chave, QUILORA_VINCULACAO_WS_CHAVE)"
        << 0;
    QTest::newRow("entrada vazia") << "entrada-vazia"
                                   << "erro: chave vazia na entrada padrão" << 0;
    QTest::newRow("host inválido")
        << "host"
        << "erro: O serviço de vinculação enviou um endereço de servidor inválido: \"@h\". A "
           "vinculação não foi salva."
        << 1;
    QTest::newRow("porta inválida")
        << "porta"
        << "erro: O serviço de vinculação enviou uma porta inválida: \"5432a\". A vinculação "
           "não foi salva."
        << 1;
}

void TstDiagnosticoVincular::falhas() {
    QFETCH(QString, caso);
    QFETCH(QString, erro);
    QFETCH(int, codigos);
    ServicoVinculacaoTeste servico;
    QVERIFY(servico.ouvir());
    servico.aoConectar = [&](int c) {
        // Every connection first gets a code valid for 300 s, far longer than the run, so no
        // renewal disturbs the count. Only the host and porta cases then send a link; in the
        // others the service stays silent.
        servico.enviar(
            c, ServicoVinculacaoTeste::codigo(QStringLiteral("ESPERA"),
                                              QDateTime::currentDateTimeUtc().addSecs(300)));
        QJsonObject dados = dadosTrama();
        if (caso == QLatin1String("host")) {
            dados.insert(QStringLiteral("Host"), QStringLiteral("@h"));
        } else if (caso == QLatin1String("porta")) {
            dados.insert(QStringLiteral("Porta"), QStringLiteral("5432a"));
        } else {
            return;
        }
        servico.enviar(c, ServicoVinculacaoTeste::vinculacao(dados));
    };
    const bool literal = caso == QLatin1String("chave-literal");
    QStringList argumentos{QStringLiteral("--cpf-cnpj"), QStringLiteral("12345678000195"),
                           QStringLiteral("--chave"), literal ? chaveTeste : QStringLiteral("-"),
                           QStringLiteral("--endereco")};
    argumentos << (caso == QLatin1String("recusada")
                       ? QStringLiteral("ws://127.0.0.1:") + portaFechadaTeste()
                       : servico.endereco());
    argumentos << QStringLiteral("--segundos")
               << (caso == QLatin1String("segundos") ? QStringLiteral("0") : QStringLiteral("2"));
    if (caso == QLatin1String("sem-cpf")) {
        // Removes the option and its value together, which works only while --cpf-cnpj is the
        // first pair in the list.
        argumentos.remove(0, 2);
    }
    // One case takes the key from the environment instead of standard input.
    const bool chaveDoAmbiente = caso == QLatin1String("porta");
    if (chaveDoAmbiente) {
        // removeAll() matches whole arguments, so removing "-" takes out only the value of --chave
        // and leaves the other options alone.
        argumentos.removeAll(QStringLiteral("--chave"));
        argumentos.removeAll(QStringLiteral("-"));
    }
    // A lone newline is a line that was read but holds no key, unlike input that ends without one.
    Execucao execucao(argumentos,
                      caso == QLatin1String("entrada-vazia") ? QByteArray("\n")
                                                             : chaveTeste.toUtf8() + '\n',
                      chaveDoAmbiente ? chaveTeste : QString());
    QTRY_VERIFY_WITH_TIMEOUT(execucao.terminou(), 30000);
    QCOMPARE(execucao.processo.exitCode(), 1);
    const QString textoErro = execucao.erro();
    QVERIFY2(textoErro.split(QLatin1Char('\n')).contains(erro), qPrintable(textoErro));
    // Applies to every row, including the one that passes the key as an argument: the refusal must
    // not repeat it.
    QVERIFY(!textoErro.contains(chaveTeste));
    QCOMPARE(execucao.linhas().filter(QRegularExpression(QStringLiteral("^codigo "))).size(),
             codigos);
    QVERIFY(execucao.linhas().filter(QRegularExpression(QStringLiteral("^vinculacao "))).isEmpty());
    // A printed code implies a connection, so first() has an element here. The porta row also
    // proves that the key from the environment was the one used.
    if (codigos > 0) {
        QCOMPARE(servico.conexoes().first().chave, chaveTeste.toUtf8());
    }
}

// The guiless main creates a QCoreApplication: sockets and processes get their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TstDiagnosticoVincular)
#include "tst_diagnostico_vincular.moc"
