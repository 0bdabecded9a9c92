#pragma once

#include "support/pseudo_terminal.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>

#include <chrono>
#include <memory>

// A scale played on the master side of a real pseudo-terminal, inside the event loop: every
// request byte (0x05 unless set) is counted (with its time) and answered with the next queued
// answer (or the standing one). An answer is a list of chunks written `intervalo` apart, the first
// one after `atraso`. Bytes sent while no one has the port open are lost, as on a real line.
class BalancaPty : public QObject {
    Q_OBJECT

public:
    struct Resposta {
        QList<QByteArray> chunks;
        std::chrono::milliseconds atraso{0};
        std::chrono::milliseconds intervalo{0};
    };

    BalancaPty();
    ~BalancaPty() override;

    bool valido() const { return m_pty.valido(); }
    QString porta() const { return m_pty.caminhoEscravo(); }

    // Answers in order, one per request; afterwards `respostaPadrao`.
    void enfileirar(const Resposta &resposta) { m_fila << resposta; }
    void enfileirar(const QByteArray &bytes) { m_fila << Resposta{{bytes}}; }
    // Answer when the queue is empty; none (silence) by default.
    void definirPadrao(const QByteArray &bytes) { m_padrao = bytes; }

    // The request byte this scale answers (ENQ unless set; EOT for some Urano models).
    void definirPedido(char pedido) { m_pedido = pedido; }

    // Sends bytes nobody asked for.
    void enviar(const QByteArray &bytes);
    // Sends `bytes` every `periodo` from now on (a continuously sending scale).
    void enviarContinuamente(const QByteArray &bytes, std::chrono::milliseconds periodo);
    // Closes the master side: the scale is unplugged.
    void desconectar();

    int pedidos() const { return m_instantes.size(); }
    // Times of the requests since construction, in ms.
    const QList<qint64> &instantesPedidos() const { return m_instantes; }
    // Every byte other than the request that reached the scale.
    const QByteArray &outrosBytes() const { return m_outros; }
    qint64 agora() const { return m_relogio.elapsed(); }

private:
    void lerPedidos();
    void responder(const Resposta &resposta);

    PseudoTerminal m_pty;
    std::unique_ptr<QSocketNotifier> m_notificador;
    QList<Resposta> m_fila;
    QByteArray m_padrao;
    QList<qint64> m_instantes;
    QByteArray m_outros;
    QElapsedTimer m_relogio;
    char m_pedido = 0x05;
};
