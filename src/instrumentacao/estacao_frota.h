#pragma once

#include <QObject>
#include <QPointer>

#include <cstdio>

class PesagemController;
class Router;

// A measuring hook for the fleet benchmark (QUILORA_BENCH_FROTA naming a file): the weighing
// screen's sales as the station shows them, one line each as it happens, from the weighing
// controller's sale signals. Nothing else changes; without the variable nothing of it exists.
// The benchmark's card reader answers the "comanda" lines through the local keyboard
// (TecladoLocal), as a customer holds the card to the reader.
//
// Lines: "pronta <ns>" when the weighing screen first shows; "comanda <ns> <venda>" when sale
// <venda> asks for its comanda; "enviado <ns estável> <ns enviado> <ns esperando o cartão>
// <comanda or -> <id_produto> <qtd> <preço> <ns início do envio>" for each sale the back-end
// stored; "falha <ns> <texto>" for a send that ended without it. Monotonic nanoseconds, one clock
// for every process of the machine.
class EstacaoFrota : public QObject {
public:
    static constexpr const char *variavelAmbiente = "QUILORA_BENCH_FROTA";

    static EstacaoFrota *iniciarSeSolicitada(Router *router, QObject *parent);
    ~EstacaoFrota() override;

private:
    EstacaoFrota(std::FILE *arquivo, Router *router, QObject *parent);
    void telaMudou();
    void acompanhar(PesagemController *controller);
    void escrever(const QString &linha);

    std::FILE *m_arquivo;
    QPointer<Router> m_router;
    // A new controller comes with each weighing page.
    QPointer<PesagemController> m_controller;
    long long m_estavelNs = 0;
    long long m_pedidoCartaoNs = 0;
    long long m_esperaCartaoNs = 0;
    long long m_envioNs = 0;
    bool m_pronta = false;
};
