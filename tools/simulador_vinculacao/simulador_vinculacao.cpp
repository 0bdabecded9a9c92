/*
 * Plays the server side of a pairing exchange over WebSocket, with a plain TCP server in front
 * that checks the key in the HTTP request. An accepted socket is handed to the WebSocket server,
 * which completes the handshake; then the address is checked and a first code goes out. From
 * there, incoming frames are logged or answered with a new code, while text commands send a
 * confirmation on, or close, the newest connection. That connection is shared state: each valid
 * one replaces the one before as the target of commands, though older ones stay open and are still
 * answered. Everything that happens is reported through the `linha` signal, and the work depends
 * on a running Qt event loop.
 */
#include "simulador_vinculacao/simulador_vinculacao.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

namespace {

// The compact form has no line breaks, so the same text serves as a frame and as part of a
// one-line event.
QString compacto(const QJsonObject &objeto) {
    return QString::fromUtf8(QJsonDocument(objeto).toJson(QJsonDocument::Compact));
}

QString novoCodigo() {
    static const char letras[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString codigo;
    for (int i = 0; i < 6; ++i) {
        // `sizeof letras` is 33 because it counts the terminating null; minus one, `bounded(32)`
        // gives an index from 0 to 31.
        codigo += QLatin1Char(letras[QRandomGenerator::global()->bounded(int(sizeof letras) - 1)]);
    }
    return codigo;
}

// The value of `nome` among the header lines of an HTTP request, or none.
std::optional<QByteArray> cabecalho(const QByteArray &requisicao, const QByteArray &nome) {
    const QList<QByteArray> linhas = requisicao.split('\n');
    // Starts at 1 to skip the request line. Splitting on '\n' leaves a '\r' at the end of each
    // line, which `trimmed` removes.
    for (qsizetype i = 1; i < linhas.size(); ++i) {
        const QByteArray linha = linhas[i].trimmed();
        const qsizetype doisPontos = linha.indexOf(':');
        // Header names are compared without regard to case, and the first match wins. Only the
        // first colon separates, so "Host: localhost:8080" yields "localhost:8080".
        if (doisPontos > 0 && linha.left(doisPontos).trimmed().toLower() == nome.toLower()) {
            return linha.mid(doisPontos + 1).trimmed();
        }
    }
    // None means the header is absent; a header present with no value gives an empty array
    // instead.
    return std::nullopt;
}

} // namespace

// Only `m_tcp` ever listens. `m_ws` gets its sockets from `_novaConexaoTcp` and announces each one
// after its handshake succeeds.
SimuladorVinculacao::SimuladorVinculacao(QString chave, int segundosExpiracao, QObject *parent)
    : QObject(parent)
    , m_chave(std::move(chave))
    , m_segundosExpiracao(segundosExpiracao)
    , m_ws(QStringLiteral("quilora-simulador-vinculacao"), QWebSocketServer::NonSecureMode) {
    connect(&m_tcp, &QTcpServer::newConnection, this, &SimuladorVinculacao::_novaConexaoTcp);
    connect(&m_ws, &QWebSocketServer::newConnection, this,
            &SimuladorVinculacao::_novaConexaoWebSocket);
}

bool SimuladorVinculacao::ouvir(quint16 porta) {
    return m_tcp.listen(QHostAddress::LocalHost, porta);
}

// The handshake is read before the WebSocket server sees it, so a wrong key is refused the way
// a web server refuses it: with an HTTP status, not after the connection was accepted.
void SimuladorVinculacao::_novaConexaoTcp() {
    // Drains the queue, since several connections may be waiting by the time the slot runs.
    while (QTcpSocket *socket = m_tcp.nextPendingConnection()) {
        // The lambda must disconnect itself, but its handle exists only once `connect` returns.
        // Sharing the handle lets the lambda, and the `disconnected` handler below, see the
        // assigned value.
        auto leitura = std::make_shared<QMetaObject::Connection>();
        *leitura = connect(socket, &QTcpSocket::readyRead, this, [this, socket, leitura] {
            // `peek` leaves the bytes in the socket, so the WebSocket server can still read the
            // whole handshake. If the blank line ending the headers has not arrived, the next
            // `readyRead` looks again from the start.
            const QByteArray requisicao = socket->peek(16384);
            if (!requisicao.contains("\r\n\r\n")) {
                return;
            }
            // The check runs once per socket; left connected, it would also run on later WebSocket
            // traffic. Disconnecting also makes `*leitura` test false, which marks the socket as
            // already dealt with.
            disconnect(*leitura);
            const auto chave = cabecalho(requisicao, QByteArrayLiteral("Chave"));
            if (!chave || QString::fromUtf8(*chave) != m_chave) {
                // Never the key itself, right or wrong.
                Q_EMIT linha(chave ? QStringLiteral("recusada chave-invalida")
                                   : QStringLiteral("recusada sem-chave"));
                socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n"
                              "Connection: close\r\n\r\n");
                // The socket closes after the pending response bytes are written, so the client
                // can still receive the 401.
                socket->disconnectFromHost();
                // The handler at the end of the loop skips this socket because `leitura` is
                // already disconnected, so the refused socket needs its own deletion.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                return;
            }
            // The WebSocket server takes ownership of the socket from here on.
            m_ws.handleConnection(socket);
        });
        // Covers a client that leaves before sending complete headers. After a refusal or a
        // handover the handle is empty and this does nothing, so the socket is not deleted from
        // two places.
        connect(socket, &QTcpSocket::disconnected, socket, [socket, leitura] {
            if (*leitura) {
                socket->deleteLater();
            }
        });
    }
}

void SimuladorVinculacao::_novaConexaoWebSocket() {
    while (QWebSocket *socket = m_ws.nextPendingConnection()) {
        const QUrl url = socket->requestUrl();
        // The anchors demand the exact path, and the digits are captured with no limit on their
        // number. "/api/v1/gerar-codigo/123?aplicativo=2" captures "123" and gives "2" as
        // `aplicativo`.
        static const QRegularExpression caminho(QStringLiteral("^/api/v1/gerar-codigo/(\\d+)$"));
        const auto encontrado = caminho.match(url.path());
        const QString aplicativo = QUrlQuery(url).queryItemValue(QStringLiteral("aplicativo"));
        // Emitted before the address is judged, so a bad address produces this line and then
        // "recusada endereco".
        Q_EMIT linha(QStringLiteral("conexao ") + url.path() + QLatin1Char('?') + url.query());
        if (!encontrado.hasMatch() || aplicativo.isEmpty()) {
            Q_EMIT linha(QStringLiteral("recusada endereco"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated,
                          QStringLiteral("Endereço inválido"));
            // This socket never got the handlers below, so it is deleted here and its end gives no
            // "desconexao" line.
            socket->deleteLater();
            continue;
        }
        // The digits are kept per socket because the confirmation must return those of its own
        // connection.
        m_cpfCnpj.insert(socket, encontrado.captured(1));
        m_atual = socket;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &frame) { _receber(socket, frame); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // Without this the table would keep a dangling pointer as key, which a later socket at
            // the same address could match.
            m_cpfCnpj.remove(socket);
            Q_EMIT linha(QStringLiteral("desconexao"));
            // Deletion is deferred because the socket is still emitting its signal. Once it is
            // gone, `m_atual` becomes null if it pointed here; it does not return to an older
            // connection.
            socket->deleteLater();
        });
        _enviarCodigo(socket);
    }
}

// Sends a fresh code with its expiry, now plus `m_segundosExpiracao`, in UTC. Neither is stored: a
// confirmation goes by connection, not by code.
void SimuladorVinculacao::_enviarCodigo(QWebSocket *socket) {
    const QString codigo = novoCodigo();
    const QString expiracao =
        QDateTime::currentDateTimeUtc().addSecs(m_segundosExpiracao).toString(Qt::ISODateWithMs);
    socket->sendTextMessage(compacto(
        {{QStringLiteral("evento"), QStringLiteral("codigo")},
         {QStringLiteral("data"), QJsonObject{{QStringLiteral("codigo"), codigo},
                                              {QStringLiteral("dataExpiracao"), expiracao}}}}));
    Q_EMIT linha(QStringLiteral("codigo %1 %2").arg(codigo, expiracao));
}

// Text that is not a JSON object, or has no string "evento", gives an empty event name and ends in
// the last branch. A "ping" is reported but gets no reply.
void SimuladorVinculacao::_receber(QWebSocket *socket, const QString &frame) {
    const QString evento =
        QJsonDocument::fromJson(frame.toUtf8()).object().value(QStringLiteral("evento")).toString();
    if (evento == QLatin1String("ping")) {
        Q_EMIT linha(QStringLiteral("ping"));
    } else if (evento == QLatin1String("codigo-expirado")) {
        Q_EMIT linha(QStringLiteral("codigo-expirado"));
        _enviarCodigo(socket);
    } else {
        // `simplified` turns line breaks and runs of spaces into single spaces, which keeps the
        // event on one line.
        Q_EMIT linha(QStringLiteral("frame ") + frame.simplified());
    }
}

// Returns none on success and the error text otherwise. Words are case-sensitive, and a blank line
// counts as success. Commands without arguments also test the word count, so "outro x" falls
// through to the unknown-command error.
std::optional<QString> SimuladorVinculacao::executarComando(const QString &comando) {
    const QStringList partes = comando.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partes.isEmpty()) {
        return std::nullopt;
    }
    const QString &nome = partes.first();
    if (nome == QLatin1String("trama")) {
        if (partes.size() != 3) {
            return QStringLiteral("uso: trama HOST PORTA");
        }
        // Both arguments are passed on as strings without validation: "trama localhost 5000" sends
        // "Porta" as "5000", not as a number.
        return _confirmar(
            1, {{QStringLiteral("Host"), partes[1]}, {QStringLiteral("Porta"), partes[2]}});
    }
    if (nome == QLatin1String("orbe")) {
        // With no argument "Detalhes" is left out altogether, which is a different message from
        // sending "ServidorLocal" as false.
        if (partes.size() == 1) {
            return _confirmar(2, {});
        }
        if (partes.size() == 2 &&
            (partes[1] == QLatin1String("true") || partes[1] == QLatin1String("false"))) {
            return _confirmar(2, {{QStringLiteral("Detalhes"),
                                   QJsonObject{{QStringLiteral("ServidorLocal"),
                                                partes[1] == QLatin1String("true")}}}});
        }
        return QStringLiteral("uso: orbe [true|false]");
    }
    if (nome == QLatin1String("loja-teste") && partes.size() == 1) {
        return _confirmar(3, {});
    }
    if (nome == QLatin1String("outro") && partes.size() == 1) {
        return _confirmar(4, {});
    }
    if (nome == QLatin1String("fechar") && partes.size() == 1) {
        if (!m_atual) {
            return QStringLiteral("nenhuma conexão aberta");
        }
        m_atual->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Encerrada"));
        return std::nullopt;
    }
    return QStringLiteral("comando desconhecido: %1").arg(comando.trimmed());
}

// Sends the pairing data on the newest connection, with `extras` added at the top level of "data".
// An extra with the same name as a fixed field would replace it.
std::optional<QString> SimuladorVinculacao::_confirmar(int aplicativo, const QJsonObject &extras) {
    // The state is tested as well as the pointer, because a socket that is closing still exists
    // until its deferred deletion.
    if (!m_atual || m_atual->state() != QAbstractSocket::ConnectedState) {
        return QStringLiteral("nenhuma conexão aberta");
    }
    // The counter rises only after the connection check, so failed commands use no number: the
    // first confirmation is "sim-1", the next "sim-2", whichever connection receives it.
    QJsonObject data{
        {QStringLiteral("IdVinculacaoAplicativo"), QStringLiteral("sim-%1").arg(++m_vinculacoes)},
        {QStringLiteral("CpfCnpj"), m_cpfCnpj.value(m_atual)},
        {QStringLiteral("NomeEmpresa"), QStringLiteral("Restaurante Simulado")},
        {QStringLiteral("IdCliente"), 42},
        {QStringLiteral("Aplicativo"), aplicativo},
    };
    for (auto it = extras.begin(); it != extras.end(); ++it) {
        data.insert(it.key(), it.value());
    }
    m_atual->sendTextMessage(compacto({{QStringLiteral("evento"), QStringLiteral("vinculacao")},
                                       {QStringLiteral("data"), data}}));
    Q_EMIT linha(QStringLiteral("vinculacao ") + compacto(data));
    return std::nullopt;
}

// Written by hand, so it must change along with `executarComando`. The last entry, `sair`, is
// carried out by `main`.
QString SimuladorVinculacao::ajudaComandos() {
    return QStringLiteral(
        "Comandos (entrada padrão, um por linha), sobre a conexão mais recente:\n"
        "  trama HOST PORTA   confirma o código com o sistema de gestão local (Aplicativo 1)\n"
        "  orbe               confirma com a nuvem (Aplicativo 2), sem \"ServidorLocal\"\n"
        "  orbe true|false    confirma com a nuvem, \"Detalhes\": {\"ServidorLocal\": true|false}\n"
        "  loja-teste         confirma com a loja teste (Aplicativo 3)\n"
        "  outro              confirma com o quarto aplicativo (Aplicativo 4)\n"
        "  fechar             o serviço fecha a conexão\n"
        "  sair               encerra o simulador\n");
}

// Describes the texts given to `linha`, plus the "porta" line that `main` prints itself. A change
// to an emitted line needs the same change here.
QString SimuladorVinculacao::ajudaLinhas() {
    return QStringLiteral(
        "Linhas da saída padrão, uma por evento:\n"
        "  porta N                    a primeira: a porta em que ouve (em 127.0.0.1)\n"
        "  conexao CAMINHO?CONSULTA   uma conexão aceita (o endereço pedido)\n"
        "  recusada chave-invalida    aperto de mão recusado (HTTP 401): chave errada\n"
        "  recusada sem-chave         aperto de mão recusado (HTTP 401): sem o cabeçalho Chave\n"
        "  recusada endereco          conexão fechada: caminho ou consulta fora do esperado\n"
        "  codigo CODIGO EXPIRACAO    código enviado, expiração ISO 8601 em UTC\n"
        "  codigo-expirado            pedido de novo código recebido\n"
        "  ping                       ping recebido\n"
        "  frame TEXTO                outra mensagem recebida\n"
        "  vinculacao JSON            dados da vinculação enviados (o objeto \"data\")\n"
        "  desconexao                 a conexão terminou\n"
        "Erros de comando: \"erro: \" e o motivo na saída de erro.\n");
}
