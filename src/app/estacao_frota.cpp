/*
 * Records the weighing page's sales as text lines and can play the part of a card reader. An
 * application-wide event filter waits for the page to be shown, then acompanhar connects to its
 * controller. The signals stamp times into members, and atendimentoEnviado gathers them into one
 * line. Those members describe a single sale at a time, so vendaIniciada has to come before the
 * other signals of its sale.
 */
#include "app/estacao_frota.h"

#include "pesagem/pesagem_controller.h"
#include "pesagem/pesagem_page.h"
#include "utils/process_info.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QKeyEvent>
#include <QRandomGenerator>
#include <QTimer>

EstacaoFrota *EstacaoFrota::iniciarSeSolicitada(QObject *parent) {
    const QString caminho = qEnvironmentVariable(variavelAmbiente);
    if (caminho.isEmpty()) {
        return nullptr;
    }
    std::FILE *arquivo = std::fopen(QFile::encodeName(caminho).constData(), "a");
    if (arquivo == nullptr) {
        qWarning().noquote() << "QUILORA_BENCH_FROTA: não foi possível abrir" << caminho;
        return nullptr;
    }
    // An unset or empty list leaves no numbers, and then no card is typed.
    return new EstacaoFrota(
        arquivo, qEnvironmentVariable("QUILORA_BENCH_COMANDAS").split(u',', Qt::SkipEmptyParts),
        parent);
}

EstacaoFrota::EstacaoFrota(std::FILE *arquivo, QStringList comandas, QObject *parent)
    : QObject(parent)
    , m_arquivo(arquivo)
    , m_comandas(std::move(comandas)) {
    qApp->installEventFilter(this);
}

EstacaoFrota::~EstacaoFrota() {
    std::fclose(m_arquivo);
}

bool EstacaoFrota::eventFilter(QObject *objeto, QEvent *evento) {
    if (evento->type() == QEvent::Show && objeto->objectName() == QLatin1String("pesagemPage")) {
        // The same page shown again is skipped, or its signals would be connected twice.
        if (auto *pagina = qobject_cast<PesagemPage *>(objeto); pagina && pagina != m_pagina) {
            acompanhar(pagina);
        }
    }
    // Watching only: the event goes on to its receiver.
    return false;
}

void EstacaoFrota::acompanhar(PesagemPage *pagina) {
    m_pagina = pagina;
    PesagemController *controller = pagina->controller().get();
    connect(controller, &PesagemController::vendaIniciada, this, [this](int venda) {
        // A stable plate: a new sale starts here.
        m_venda = venda;
        m_aguardandoCartao = false;
        m_estavelNs = ProcessInfo::relogioNs();
        // Stays 0 for a sale that never asks for a card.
        m_esperaCartaoNs = 0;
    });
    connect(controller, &PesagemController::comandaSolicitada, this, [this](int venda) {
        m_pedidoCartaoNs = ProcessInfo::relogioNs();
        m_aguardandoCartao = true;
        // The delay falls between 100 and 399 ms; the sale number goes along so that passarCartao
        // can tell a late timer from a current one.
        if (!m_comandas.isEmpty()) {
            // The customer takes a moment to hold the card to the reader.
            QTimer::singleShot(100 + QRandomGenerator::global()->bounded(300), this,
                               [this, venda] { passarCartao(venda); });
        }
    });
    connect(controller, &PesagemController::comandaConfirmada, this, [this](int) {
        m_aguardandoCartao = false;
        m_esperaCartaoNs = ProcessInfo::relogioNs() - m_pedidoCartaoNs;
    });
    connect(controller, &PesagemController::envioIniciado, this,
            [this](int) { m_envioNs = ProcessInfo::relogioNs(); });
    connect(controller, &PesagemController::envioConcluido, this,
            [this](int, bool armazenado, const QString &falha) {
                // Success writes nothing here; its line comes from atendimentoEnviado.
                // simplified() folds line breaks in the text, which keeps a failure on one line.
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
                // The two-string arg() fills %4 and %5 together; quantity has three decimals and
                // price two, so 0.45 and 31.5 become 0.450 and 31.50.
                escrever(QStringLiteral("enviado %1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(m_estavelNs)
                             .arg(ProcessInfo::relogioNs())
                             .arg(m_esperaCartaoNs)
                             .arg(comanda, atendimento.produto.idExterno)
                             .arg(atendimento.qtd, 0, 'f', 3)
                             .arg(atendimento.precoFinal, 0, 'f', 2)
                             .arg(m_envioNs));
            });
    // Written once per object, even when a new page is followed later.
    if (!m_pronta) {
        m_pronta = true;
        escrever(QStringLiteral("pronta %1").arg(ProcessInfo::relogioNs()));
    }
}

void EstacaoFrota::passarCartao(int venda) {
    // The sale may have changed, been confirmed or lost its page while the timer ran.
    if (venda != m_venda || !m_aguardandoCartao || !m_pagina) {
        return;
    }
    const QString numero =
        m_comandas.at(QRandomGenerator::global()->bounded(static_cast<int>(m_comandas.size())));
    // Key presses where a keyboard-emulating reader's go: the focused widget, else the page.
    QWidget *destino = QApplication::focusWidget();
    if (destino == nullptr || !m_pagina->isAncestorOf(destino)) {
        destino = m_pagina;
    }
    const auto tecla = [destino](int codigo, const QString &texto) {
        // The event queue takes ownership of posted events and delivers them in order, after this
        // method has returned.
        QCoreApplication::postEvent(destino,
                                    new QKeyEvent(QEvent::KeyPress, codigo, Qt::NoModifier, texto));
        QCoreApplication::postEvent(
            destino, new QKeyEvent(QEvent::KeyRelease, codigo, Qt::NoModifier, texto));
    };
    for (const QChar digito : numero) {
        // The digit 7 gives Qt::Key_0 + 7, which is Qt::Key_7.
        tecla(Qt::Key_0 + digito.digitValue(), QString(digito));
    }
    tecla(Qt::Key_Return, QStringLiteral("\r"));
}

void EstacaoFrota::escrever(const QString &linha) {
    std::fputs(qPrintable(linha + QLatin1Char('\n')), m_arquivo);
    // Flushed per line, so each one leaves the buffer as it happens.
    std::fflush(m_arquivo);
}
