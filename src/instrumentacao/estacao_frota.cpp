/*
 * Appends clock-stamped lines about the weighing screen's sales to the file an environment
 * variable names. A change of the router's stack leads to the page on show and its controller,
 * whose signals drive the rest. The earlier signals of a sale leave times in members, and the
 * later ones combine them into a line, so the values of one sale stay until the next overwrites
 * them.
 */
#include "estacao_frota.h"

#include "core/router.h"
#include "pesagem/pesagem_controller.h"
#include "pesagem/pesagem_page.h"
#include "utils/process_info.h"

#include <QDebug>
#include <QFile>
#include <QTimer>

EstacaoFrota *EstacaoFrota::iniciarSeSolicitada(Router *router, QObject *parent) {
    const QString caminho = qEnvironmentVariable(variavelAmbiente);
    if (caminho.isEmpty()) {
        return nullptr;
    }
    // Append mode keeps the lines already in the file. The object built below takes over the
    // handle and closes it in its destructor.
    std::FILE *arquivo = std::fopen(QFile::encodeName(caminho).constData(), "a");
    if (arquivo == nullptr) {
        qWarning().noquote() << "QUILORA_BENCH_FROTA: não foi possível abrir" << caminho;
        return nullptr;
    }
    return new EstacaoFrota(arquivo, router, parent);
}

EstacaoFrota::EstacaoFrota(std::FILE *arquivo, Router *router, QObject *parent)
    : QObject(parent)
    , m_arquivo(arquivo)
    , m_router(router) {
    connect(router, &Router::pilhaMudou, this, &EstacaoFrota::telaMudou);
}

EstacaoFrota::~EstacaoFrota() {
    std::fclose(m_arquivo);
}

void EstacaoFrota::telaMudou() {
    // Weighing may show below another route (after a pairing): the page tells, not the path.
    auto *pagina = m_router ? qobject_cast<PesagemPage *>(m_router->paginaAtual()) : nullptr;
    if (pagina == nullptr) {
        return;
    }
    acompanhar(pagina->controller().get());
    if (!m_pronta) {
        // Set before the timer fires, so a second stack change in between does not queue another
        // line.
        m_pronta = true;
        // Once the page just made current has been shown by the loop.
        QTimer::singleShot(0, this, [this] {
            escrever(QStringLiteral("pronta %1").arg(ProcessInfo::relogioNs()));
        });
    }
}

void EstacaoFrota::acompanhar(PesagemController *controller) {
    // The stack can change with the same controller current; connecting again would write its
    // sales twice.
    if (controller == nullptr || controller == m_controller) {
        return;
    }
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
    }
    m_controller = controller;
    connect(controller, &PesagemController::vendaIniciada, this, [this](int) {
        // A stable plate: a new sale starts here.
        m_estavelNs = ProcessInfo::relogioNs();
        // A sale that asks for no comanda then reports a wait of 0, not the previous sale's.
        m_esperaCartaoNs = 0;
    });
    connect(controller, &PesagemController::comandaSolicitada, this, [this](int venda) {
        m_pedidoCartaoNs = ProcessInfo::relogioNs();
        escrever(QStringLiteral("comanda %1 %2").arg(m_pedidoCartaoNs).arg(venda));
    });
    connect(controller, &PesagemController::comandaConfirmada, this,
            [this](int) { m_esperaCartaoNs = ProcessInfo::relogioNs() - m_pedidoCartaoNs; });
    connect(controller, &PesagemController::envioIniciado, this,
            [this](int) { m_envioNs = ProcessInfo::relogioNs(); });
    connect(controller, &PesagemController::envioConcluido, this,
            [this](int, bool armazenado, const QString &falha) {
                // A stored sale gets its line from atendimentoEnviado below. simplified() turns
                // line breaks in the text into spaces, keeping one failure on one line.
                if (!armazenado) {
                    escrever(QStringLiteral("falha %1 %2")
                                 .arg(ProcessInfo::relogioNs())
                                 .arg(falha.simplified()));
                }
            });
    connect(controller, &PesagemController::atendimentoEnviado, this,
            [this](const AtendimentoEntity &atendimento) {
                // The typed comanda; none for a printed one.
                const QString comanda = atendimento.numeroAtendimento.value_or(QStringLiteral("-"));
                // One call fills %4 and %5 together. A quantity of 0.5 is written 0.500 and a
                // price of 12.5 as 12.50.
                escrever(QStringLiteral("enviado %1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(m_estavelNs)
                             .arg(ProcessInfo::relogioNs())
                             .arg(m_esperaCartaoNs)
                             .arg(comanda, atendimento.produto.idExterno)
                             .arg(atendimento.qtd, 0, 'f', 3)
                             .arg(atendimento.precoFinal, 0, 'f', 2)
                             .arg(m_envioNs));
            });
}

void EstacaoFrota::escrever(const QString &linha) {
    std::fputs(qPrintable(linha + QLatin1Char('\n')), m_arquivo);
    // Flushed per line, so another process following the file sees it without waiting for the
    // buffer to fill.
    std::fflush(m_arquivo);
}
