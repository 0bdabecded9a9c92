#pragma once

#include "pairing/i_api_vinculacao.h"
#include "utils/coroutine_scope.h"
#include "utils/limites_tempo.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <optional>

class QTimer;
class QWebSocket;

// The pairing service over a WebSocket: at most one open socket and one ping timer. The socket
// is closed after the pairing data, after any failure and after a failed ping; when the service
// closes it, it is forgotten, so the next `vincular` connects anew. Every frame is written to
// the console (its first 2 KiB); the access key never is, in a frame or in an error.
class ApiVinculacao : public QObject, public IApiVinculacao {
    Q_OBJECT

public:
    static inline const QString mensagemConexaoRecusada =
        QStringLiteral("Não foi possível conectar ao servidor.");
    static inline const QString mensagemTempoExcedido =
        QStringLiteral("Tempo de conexão excedido.");
    static inline const QString prefixoErro = QStringLiteral("Erro ao buscar código: ");
    static inline const QString mensagemGrandeDemais =
        QStringLiteral("O serviço de vinculação enviou uma mensagem maior que o limite de 64 KiB. "
                       "A vinculação não foi salva.");
    // The largest frame and message taken from the service; a larger one ends the connection
    // before it is read, whatever length its header claims.
    static constexpr qint64 tamanhoMaximoMensagem = 64 * 1024;

    struct Parametros {
        // The service's base address and access key; empty: the deployment settings
        // (VinculacaoWsUrl, VinculacaoWsChave), read when connecting.
        QString endereco;
        QString chave;
        std::chrono::milliseconds intervaloPing{30000};
        // From the start of the connection to the end of the handshake.
        std::chrono::milliseconds limiteConexao = LimitesTempo::conexaoVinculacao;
    };

    ApiVinculacao();
    explicit ApiVinculacao(Parametros parametros, QObject *parent = nullptr);
    ~ApiVinculacao() override;

    // The test company's CPF/CNPJ pairs with the test store at once, without any connection
    // (pairing/empresa_teste.h). Otherwise: connects when no socket is held, or asks for a new
    // code ("codigo-expirado") on the held one. While a connection is still being made, a
    // further call sends nothing: the code comes on that connection.
    QCoro::Task<> vincular(OnCodigo onCodigo, OnVinculacao onVinculacao, OnRecusa onRecusa,
                           QString cpfCnpj, AplicativoVinculadoEnum aplicativo) override;

    // A socket is held (being opened or open).
    bool possuiWebSocket() const { return m_socket != nullptr; }

    // The address for `cpfCnpj`: base + "/gerar-codigo/" + its digits + "?aplicativo=" + code.
    static QString endereco(const QString &base, const QString &cpfCnpj,
                            AplicativoVinculadoEnum aplicativo);

Q_SIGNALS:
    // The held socket was closed and forgotten (by either side).
    void webSocketFechado();

private:
    QCoro::Task<> _conectar(QString cpfCnpj, AplicativoVinculadoEnum aplicativo);
    void _fecharWebSocket();
    void _receberFrame(QWebSocket *socket, const QString &frame);
    void _aoDesconectar(QWebSocket *socket);
    void _enviarPing();
    // Ends the exchange with `mensagem` for the screen.
    void _recusar(const QString &mensagem);
    // Sends `evento` on the open socket; false when it could not be sent.
    bool _enviar(const QString &evento);
    QString _ocultarChave(QString texto) const;

    Parametros m_parametros;
    QWebSocket *m_socket = nullptr;
    bool m_conectando = false;
    QTimer *m_ping = nullptr;
    OnCodigo m_onCodigo;
    OnVinculacao m_onVinculacao;
    OnRecusa m_onRecusa;
    // A refusal that came while the connection was still being made.
    std::optional<QString> m_recusaAoConectar;
    // The key of the connection held, to keep it out of every text written or thrown.
    QString m_chave;
    CoroutineScope m_escopo;
};
