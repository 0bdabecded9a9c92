#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QUrl>

#include <chrono>
#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on 127.0.0.1 (a free port) for tests that need a real peer. It answers
// every request with the configured response (or the handler's), keeps connections alive and
// records what it received. A response `emSilencio()` is never sent: the request hangs.
//
//     ServidorHttpTeste servidor;
//     QVERIFY(servidor.escutando());
//     servidor.definirResposta(ServidorHttpTeste::Resposta(404, "Not Found"));
//     ... GET servidor.url("/v1/x") ...
//     QCOMPARE(servidor.requisicoes().at(0).caminho, "/v1/x");
class ServidorHttpTeste : public QObject {
    Q_OBJECT

public:
    struct Requisicao {
        QByteArray metodo;
        // Path with query, as sent ("/v1/x?a=1").
        QByteArray caminho;
        // Header names in lower case.
        QHash<QByteArray, QByteArray> headers;
        QByteArray corpo;

        QByteArray header(const QByteArray &nome) const { return headers.value(nome.toLower()); }
    };

    struct Resposta {
        explicit Resposta(int status = 200, QByteArray reason = "OK", QByteArray corpo = {})
            : status(status)
            , reason(std::move(reason))
            , corpo(std::move(corpo)) {}
        Resposta &comHeader(const QByteArray &nome, const QByteArray &valor) {
            headers.append({nome, valor});
            return *this;
        }
        Resposta &comAtraso(std::chrono::milliseconds espera) {
            atraso = espera;
            return *this;
        }
        Resposta &semResponder() {
            fecharSemResponder = true;
            return *this;
        }
        Resposta &emSilencio() {
            silencio = true;
            return *this;
        }

        int status;
        QByteArray reason;
        QByteArray corpo;
        QList<QPair<QByteArray, QByteArray>> headers;
        // Wait before answering.
        std::chrono::milliseconds atraso{0};
        // Drop the connection instead of answering.
        bool fecharSemResponder = false;
        // Never answer, and keep the connection open: a server that stopped responding.
        bool silencio = false;
    };

    using Manipulador = std::function<Resposta(const Requisicao &)>;

    explicit ServidorHttpTeste(QObject *parent = nullptr);
    ~ServidorHttpTeste() override;

    bool escutando() const { return m_servidor.isListening(); }
    quint16 porta() const { return m_servidor.serverPort(); }
    // http://127.0.0.1:<porta><caminho>
    QUrl url(const QString &caminho = QStringLiteral("/")) const;

    // The answer to every request from now on.
    void definirResposta(Resposta resposta);
    // Computes the answer per request (overrides definirResposta while set).
    void definirManipulador(Manipulador manipulador);

    const QList<Requisicao> &requisicoes() const { return m_requisicoes; }
    void limparRequisicoes() { m_requisicoes.clear(); }

    // Stops listening and drops every open connection.
    void fechar();

Q_SIGNALS:
    // A complete request arrived (it is already in requisicoes()).
    void requisicaoRecebida();

private:
    void aoConectar();
    void processar(QTcpSocket *socket);
    void responder(QTcpSocket *socket, const Requisicao &requisicao);
    static void escrever(QTcpSocket *socket, const Resposta &resposta, bool manterConexao);

    QTcpServer m_servidor;
    Resposta m_resposta;
    Manipulador m_manipulador;
    QList<Requisicao> m_requisicoes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};
