#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdio>

class PesagemPage;

// A measuring hook for the fleet benchmark (QUILORA_BENCH_FROTA naming a file): the weighing
// screen's sales as the station shows them, one line each as it happens, and, with
// QUILORA_BENCH_COMANDAS listing comanda numbers, a card reader that types one of them (digits
// and Enter, as key presses) a moment after the screen asks for the comanda. Nothing else
// changes; without the variable nothing of it exists.
//
// Lines: "pronta <ns>" when the weighing screen first shows; "enviado <ns estável> <ns enviado>
// <ns esperando o cartão> <comanda or -> <id_produto> <qtd> <preço> <ns início do envio>" for each
// sale the back-end stored; "falha <ns> <texto>" for a send that ended without it. Monotonic
// nanoseconds, one clock for every process of the machine.
class EstacaoFrota : public QObject {
public:
    static constexpr const char *variavelAmbiente = "QUILORA_BENCH_FROTA";

    static EstacaoFrota *iniciarSeSolicitada(QObject *parent);
    ~EstacaoFrota() override;

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override;

private:
    EstacaoFrota(std::FILE *arquivo, QStringList comandas, QObject *parent);
    void acompanhar(PesagemPage *pagina);
    void passarCartao(int venda);
    void escrever(const QString &linha);

    std::FILE *m_arquivo;
    QStringList m_comandas;
    QPointer<PesagemPage> m_pagina;
    // Follows the weighing controller's sale signals, not its phases.
    int m_venda = 0;
    bool m_aguardandoCartao = false;
    long long m_estavelNs = 0;
    long long m_pedidoCartaoNs = 0;
    long long m_esperaCartaoNs = 0;
    long long m_envioNs = 0;
    bool m_pronta = false;
};
