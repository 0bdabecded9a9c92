/*
 * Talks to the pairing service over a WebSocket: asks for a code, then hands codes, pairing data
 * and refusals to the caller's callbacks. A request reuses the open connection when it can and
 * otherwise opens one, waiting on a helper that turns the socket's signals into a single result.
 * Received frames are dispatched by event name, and pairing data ends the connection. The current
 * socket pointer doubles as an identity check, so late signals from a replaced socket change
 * nothing. A refusal while connecting is thrown to the caller; afterwards it goes to the refusal
 * callback.
 */
#include "pairing/api_vinculacao.h"

#include "utils/erro_sistema.h"

#include "pairing/empresa_teste.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"
#include "utils/erro_sistema.h"
#include "utils/text_utils.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebSocket>
#include <QtDebug>

namespace {

// The end of one connection attempt. Every end is reported from the event loop, never from
// inside a signal of the socket, so the awaiting coroutine never resumes in the middle of the
// socket's (or its owner's) destruction.
class EsperaConexao : public QObject {
    Q_OBJECT

public:
    // Starts as pendente and changes once. The value encerrado means the socket was destroyed
    // before any other end was reported.
    enum class Resultado { pendente, conectado, falha, tempoEsgotado, encerrado };

    // Must be built before the socket is opened, or an early signal would be missed. The guard is
    // there because the socket can be deleted while this object still waits.
    EsperaConexao(QWebSocket *socket, std::chrono::milliseconds limite) {
        QPointer<QWebSocket> guarda(socket);
        connect(socket, &QWebSocket::connected, this, [this] { terminar(Resultado::conectado); });
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this, guarda](QAbstractSocket::SocketError erro) {
                    if (resultado != Resultado::pendente || !guarda) {
                        return;
                    }
                    // The details are copied before the end is reported, since the caller reads
                    // them later, when the socket may be gone.
                    this->erro = erro;
                    textoErro = guarda->errorString();
                    // A peer port means the TCP connection was made: a refused handshake is
                    // not a refused connection.
                    chegouAoServidor = guarda->peerPort() != 0;
                    terminar(Resultado::falha);
                });
        // A refused connection reports the disconnection before the error: the error decides.
        connect(socket, &QWebSocket::disconnected, this, [this, guarda] {
            // One turn of the event loop gives the error signal time to come first. If none does,
            // erro stays UnknownSocketError, so the caller does not mistake this end for a refused
            // connection.
            QTimer::singleShot(0, this, [this, guarda] {
                if (resultado == Resultado::pendente && guarda) {
                    textoErro = guarda->errorString();
                    chegouAoServidor = true;
                    terminar(Resultado::falha);
                }
            });
        });
        // The service's own disconnect(this) removes only its own slots, so this wait still hears
        // when the socket is deleted and does not sit until the time limit.
        connect(socket, &QObject::destroyed, this, [this] { terminar(Resultado::encerrado); });
        // The limit covers the handshake as well as the TCP connection, because QWebSocket reports
        // connected only after both.
        m_limite.setSingleShot(true);
        connect(&m_limite, &QTimer::timeout, this, [this] { terminar(Resultado::tempoEsgotado); });
        m_limite.start(limite);
    }

    Resultado resultado = Resultado::pendente;
    QAbstractSocket::SocketError erro = QAbstractSocket::UnknownSocketError;
    QString textoErro;
    bool chegouAoServidor = false;

    QCoro::Task<> aguardar() {
        // Tests m_avisado, not resultado: between the end and its queued report the signal is
        // still to come and can be awaited. Once it was emitted, waiting would hang, since it is
        // not emitted again.
        if (!m_avisado) {
            co_await qCoro(this, &EsperaConexao::terminado);
        }
    }

Q_SIGNALS:
    void terminado();

private:
    void terminar(Resultado fim) {
        // The first end wins: a connection completed just after the time limit does not turn
        // tempoEsgotado into conectado.
        if (resultado != Resultado::pendente) {
            return;
        }
        resultado = fim;
        m_limite.stop();
        // Queued on this object, so Qt drops the call if the object goes first. The flag is set
        // before the signal and nothing follows it, because the resumed coroutine may destroy this
        // object.
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_avisado = true;
                Q_EMIT terminado();
            },
            Qt::QueuedConnection);
    }

    QTimer m_limite;
    bool m_avisado = false;
};

// The name "ping" becomes {"evento":"ping"}.
QString evento(const QString &nome) {
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("evento"), nome}})
                                 .toJson(QJsonDocument::Compact));
}

} // namespace

ApiVinculacao::ApiVinculacao()
    : ApiVinculacao(Parametros{}) {}

ApiVinculacao::ApiVinculacao(Parametros parametros, QObject *parent)
    : QObject(parent)
    , m_parametros(std::move(parametros)) {}

ApiVinculacao::~ApiVinculacao() {
    // Coroutines are cancelled before the socket goes. The slots are disconnected before abort,
    // which may signal a disconnection at once and would otherwise call back into an object being
    // destroyed. The ping timer is a child and is deleted by Qt.
    m_escopo.cancel();
    if (m_socket != nullptr) {
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
        m_socket = nullptr;
    }
}

QString ApiVinculacao::endereco(const QString &base, const QString &cpfCnpj,
                                AplicativoVinculadoEnum aplicativo) {
    // With digits 123 and an application value of 2, the base is followed by
    // /gerar-codigo/123?aplicativo=2. The base must not end in a slash, as the path brings its
    // own.
    return base + QStringLiteral("/gerar-codigo/") + TextUtils::extractNumbers(cpfCnpj) +
           QStringLiteral("?aplicativo=") + QString::number(aplicativo.value());
}

QCoro::Task<> ApiVinculacao::vincular(OnCodigo onCodigo, OnVinculacao onVinculacao,
                                      OnRecusa onRecusa, QString cpfCnpj,
                                      AplicativoVinculadoEnum aplicativo) {
    // The test company is answered locally: both callbacks run before this returns, with a time
    // 300 seconds ahead, and no socket is opened.
    if (TextUtils::extractNumbers(cpfCnpj).trimmed() == EmpresaTeste::cpfCnpj()) {
        const DadosAplicativo dados = EmpresaTeste::dadosAplicativo();
        onCodigo(CodigoVinculacao{QString(), QDateTime::currentDateTime().addSecs(300)});
        onVinculacao(dados);
        co_return;
    }
    // Stored before the test below, so a call made during a connection replaces the callbacks that
    // connection will use, then returns without waiting for it.
    m_onCodigo = std::move(onCodigo);
    m_onVinculacao = std::move(onVinculacao);
    m_onRecusa = std::move(onRecusa);
    if (m_conectando) {
        co_return;
    }
    // An open connection only needs the event to ask for another code, which arrives later as a
    // frame. If sending fails, the condition is false and a new connection is made.
    if (m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState &&
        _enviar(QStringLiteral("codigo-expirado"))) {
        co_return;
    }
    // No socket, or one that can no longer send: a new connection.
    _fecharWebSocket();
    // Completes when the connection is open, not when the code arrives.
    co_await _conectar(std::move(cpfCnpj), aplicativo);
}

QCoro::Task<> ApiVinculacao::_conectar(QString cpfCnpj, AplicativoVinculadoEnum aplicativo) {
    // Values given in the parameters win over the deployment settings. A setting that cannot be
    // read ends the attempt here, before there is a socket to close.
    QString base;
    try {
        base =
            m_parametros.endereco.isEmpty()
                ? DeploymentSettings::instance().obter(DeploymentSettings::Chave::VinculacaoWsUrl)
                : m_parametros.endereco;
        // Kept in a member because _ocultarChave needs it to mask later log and error texts.
        m_chave =
            m_parametros.chave.isEmpty()
                ? DeploymentSettings::instance().obter(DeploymentSettings::Chave::VinculacaoWsChave)
                : m_parametros.chave;
    } catch (const AppException &e) {
        throw VinculacaoException(prefixoErro + e.message());
    }

    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    // Qt's default takes frames of up to 2 GiB into memory.
    socket->setMaxAllowedIncomingFrameSize(tamanhoMaximoMensagem);
    // A message may be split over several frames, so the limit per frame alone would not bound the
    // whole.
    socket->setMaxAllowedIncomingMessageSize(tamanhoMaximoMensagem);
    // Set before the slots are connected, because they compare the socket they captured with this
    // member.
    m_socket = socket;
    m_conectando = true;
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, socket](const QString &frame) { _receberFrame(socket, frame); });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] { _aoDesconectar(socket); });

    QNetworkRequest request{QUrl(endereco(base, cpfCnpj, aplicativo))};
    request.setRawHeader(QByteArrayLiteral("Chave"), m_chave.toUtf8());
    EsperaConexao espera(socket, m_parametros.limiteConexao);
    socket->open(request);
    // While this is suspended, frames may arrive and the socket may be closed, so the state is
    // examined again below.
    co_await m_escopo.guard(espera.aguardar());

    m_conectando = false;
    // Taken and cleared in one step, so the next attempt does not inherit it. It comes before the
    // switch because a refused connection may also have ended as conectado or falha.
    if (std::optional<QString> recusa = std::exchange(m_recusaAoConectar, std::nullopt)) {
        // Refused before this resumed: the caller reports it, not the callback.
        _fecharWebSocket();
        throw VinculacaoRecusadaException(*recusa);
    }
    switch (espera.resultado) {
    case EsperaConexao::Resultado::conectado:
        break;
    case EsperaConexao::Resultado::tempoEsgotado:
        _fecharWebSocket();
        throw VinculacaoException(mensagemTempoExcedido);
    case EsperaConexao::Resultado::falha:
        _fecharWebSocket();
        if (espera.erro == QAbstractSocket::ConnectionRefusedError && !espera.chegouAoServidor) {
            throw VinculacaoException(mensagemConexaoRecusada);
        }
        {
            // What happened in the station's words; the socket's own text (key hidden) to the
            // log.
            const QString alvo = QStringLiteral("o serviço de vinculação");
            // The service answered the handshake with a refusal of the key.
            const bool acessoRecusado =
                espera.chegouAoServidor && (espera.textoErro.contains(QLatin1String("401")) ||
                                            espera.textoErro.contains(QLatin1String("403")));
            // The handshake's status is looked for in the socket's error text: one containing 403
            // after reaching the server is reported as an authentication failure, anything else by
            // its socket error.
            const QString texto =
                acessoRecusado ? ErroSistema::rede(QNetworkReply::AuthenticationRequiredError, alvo)
                               : ErroSistema::socket(espera.erro, alvo);
            ErroSistema::registrar(texto, QStringLiteral("%1 (QAbstractSocket %2)")
                                              .arg(_ocultarChave(espera.textoErro))
                                              .arg(int(espera.erro)));
            throw VinculacaoException(prefixoErro + texto);
        }
    // Reached when the socket was destroyed before any other end.
    default:
        _fecharWebSocket();
        throw VinculacaoException(prefixoErro + QStringLiteral("conexão encerrada."));
    }
    if (m_socket != socket) {
        // Closed by the service before this resumed: the next request connects anew.
        co_return;
    }
    // Made only once connected; each connection has its own timer, removed by _fecharWebSocket.
    m_ping = new QTimer(this);
    connect(m_ping, &QTimer::timeout, this, &ApiVinculacao::_enviarPing);
    m_ping->start(m_parametros.intervaloPing);
}

void ApiVinculacao::_fecharWebSocket() {
    const bool havia = m_socket != nullptr;
    if (m_socket != nullptr) {
        // The member is cleared and the slots disconnected before closing, so the closing itself
        // does not come back through _aoDesconectar.
        QWebSocket *socket = std::exchange(m_socket, nullptr);
        socket->disconnect(this);
        // A connected socket gets the closing handshake; one still connecting is simply dropped.
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->close();
        } else {
            socket->abort();
        }
        // Deferred because this can run inside one of the socket's own signals; the timer below is
        // deferred for the same reason, as a failed ping closes from its timeout.
        socket->deleteLater();
    }
    if (m_ping != nullptr) {
        m_ping->stop();
        std::exchange(m_ping, nullptr)->deleteLater();
    }
    m_conectando = false;
    // Announced last, with the state already cleared, and only if there was a socket: repeated
    // calls stay silent.
    if (havia) {
        Q_EMIT webSocketFechado();
    }
}

void ApiVinculacao::_receberFrame(QWebSocket *socket, const QString &frame) {
    // At most 2 KiB of a frame goes to the console.
    constexpr qsizetype maximoEscrito = 2048;
    qInfo().noquote() << QStringLiteral("Vinculação: ") +
                             _ocultarChave(frame.size() > maximoEscrito
                                               ? frame.left(maximoEscrito) + QStringLiteral("...")
                                               : frame);
    // Text that is not a JSON object yields an empty name, matches no event and is only logged.
    const QJsonDocument documento = QJsonDocument::fromJson(frame.toUtf8());
    const QJsonObject objeto = documento.object();
    const QString nome = objeto.value(QStringLiteral("evento")).toString();
    const QJsonObject data = objeto.value(QStringLiteral("data")).toObject();
    // A callback may destroy this object or start another connection, so both the object and its
    // socket are checked before members are used again.
    QPointer<ApiVinculacao> guarda(this);
    try {
        if (nome == QLatin1String("codigo")) {
            const CodigoVinculacao vinculacao = CodigoVinculacao::fromMap(data);
            if (m_onCodigo) {
                m_onCodigo(vinculacao);
            }
        } else if (nome == QLatin1String("vinculacao")) {
            const DadosAplicativo dados = DadosAplicativo::fromMap(data);
            if (m_onVinculacao) {
                m_onVinculacao(dados);
            }
            if (guarda && m_socket == socket) {
                _fecharWebSocket();
            }
        }
    } catch (const VinculacaoRecusadaException &e) {
        if (guarda && m_socket == socket) {
            _recusar(e.message());
        }
    } catch (const ConversaoVinculacaoException &e) {
        // Not for the screen: written down and ignored.
        qWarning().noquote() << QStringLiteral("Frame de vinculação ignorado: ") +
                                    _ocultarChave(e.message());
    } catch (...) {
        // An exception must not leave a slot and unwind through Qt's event handling, so the rest
        // is reported here.
        AsyncGuard::reportarErroNaoTratado(std::current_exception());
    }
}

void ApiVinculacao::_aoDesconectar(QWebSocket *socket) {
    if (m_socket != socket) {
        return;
    }
    // Qt closed it for a frame or message past the limit.
    if (socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData) {
        // Comes before the connecting test because _recusar handles both cases itself.
        _recusar(mensagemGrandeDemais);
        return;
    }
    if (m_conectando) {
        // While connecting, the connection's own wait reports it.
        return;
    }
    qInfo().noquote() << QStringLiteral("Vinculação: conexão encerrada pelo serviço.");
    _fecharWebSocket();
}

void ApiVinculacao::_recusar(const QString &mensagem) {
    const QString texto = _ocultarChave(mensagem);
    qWarning().noquote() << QStringLiteral("Vinculação recusada: ") + texto;
    if (m_conectando) {
        // The connection's wait has not resumed yet: `vincular` fails with it.
        m_recusaAoConectar = texto;
        _fecharWebSocket();
        return;
    }
    // Closed before the callback, which can therefore ask for a new pairing straight away.
    _fecharWebSocket();
    // The callback may end this object: nothing after it.
    if (const OnRecusa onRecusa = m_onRecusa) {
        // Called through a local copy: a new vincular inside the callback would replace m_onRecusa
        // while it is running.
        onRecusa(texto);
    }
}

void ApiVinculacao::_enviarPing() {
    if (m_socket == nullptr || m_conectando) {
        return;
    }
    if (!_enviar(QStringLiteral("ping"))) {
        // The error text is read first, since closing clears m_socket. A failed ping raises no
        // error to the caller; the next vincular connects again.
        qWarning().noquote() << QStringLiteral("Erro ao enviar ping: ") +
                                    _ocultarChave(m_socket->errorString());
        _fecharWebSocket();
    }
}

bool ApiVinculacao::_enviar(const QString &nome) {
    if (m_socket == nullptr || m_socket->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    const QString texto = evento(nome);
    // True means the socket accepted the text, not that the service received it.
    return m_socket->sendTextMessage(texto) > 0;
}

QString ApiVinculacao::_ocultarChave(QString texto) const {
    // Replacing an empty text would insert the mask between the characters.
    if (m_chave.isEmpty()) {
        return texto;
    }
    const QString oculta = QStringLiteral("[chave oculta]");
    texto.replace(m_chave, oculta);
    // As a JSON text may escape it.
    QString escapada = m_chave;
    // A key a/b may appear in JSON as a\/b, which the first replacement does not match.
    escapada.replace(QLatin1Char('/'), QLatin1String("\\/"));
    texto.replace(escapada, oculta);
    return texto;
}

#include "api_vinculacao.moc"
