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
    return new EstacaoFrota(
        arquivo, qEnvironmentVariable("QUILORA_BENCH_COMANDAS").split(u',', Qt::SkipEmptyParts),
        parent);
}

EstacaoFrota::EstacaoFrota(std::FILE *arquivo, QStringList comandas, QObject *parent)
    : QObject(parent)
    , m_arquivo(arquivo)
    , m_comandas(std::move(comandas))
    , m_fase(FasePesagem::carregando) {
    qApp->installEventFilter(this);
}

EstacaoFrota::~EstacaoFrota() {
    std::fclose(m_arquivo);
}

bool EstacaoFrota::eventFilter(QObject *objeto, QEvent *evento) {
    if (evento->type() == QEvent::Show && objeto->objectName() == QLatin1String("pesagemPage")) {
        if (auto *pagina = qobject_cast<PesagemPage *>(objeto); pagina && pagina != m_pagina) {
            acompanhar(pagina);
        }
    }
    return false;
}

void EstacaoFrota::acompanhar(PesagemPage *pagina) {
    m_pagina = pagina;
    PesagemController *controller = pagina->controller().get();
    m_fase = controller->fase();
    connect(controller, &PesagemController::faseMudou, this,
            [this](FasePesagem fase) { faseMudou(fase); });
    connect(controller, &PesagemController::atendimentoEnviado, this,
            [this](const AtendimentoEntity &atendimento) {
                m_enviou = true;
                // The typed comanda; none for a printed one.
                const QString comanda = atendimento.numeroAtendimento.value_or(QStringLiteral("-"));
                escrever(QStringLiteral("enviado %1 %2 %3 %4 %5 %6 %7 %8")
                             .arg(m_estavelNs)
                             .arg(ProcessInfo::relogioNs())
                             .arg(m_esperaCartaoNs)
                             .arg(comanda, atendimento.produto.idExterno)
                             .arg(atendimento.qtd, 0, 'f', 3)
                             .arg(atendimento.precoFinal, 0, 'f', 2)
                             .arg(m_envioNs));
            });
    if (!m_pronta) {
        m_pronta = true;
        escrever(QStringLiteral("pronta %1").arg(ProcessInfo::relogioNs()));
    }
}

void EstacaoFrota::faseMudou(FasePesagem fase) {
    const FasePesagem antes = m_fase;
    m_fase = fase;
    const long long agora = ProcessInfo::relogioNs();
    const bool emVenda =
        antes == FasePesagem::vendendo || antes == FasePesagem::aguardandoComanda ||
        antes == FasePesagem::aguardandoImpressora || antes == FasePesagem::enviando;
    if (fase == FasePesagem::vendendo && !emVenda) {
        // A stable plate: a new sale starts here.
        ++m_venda;
        m_estavelNs = agora;
        m_esperaCartaoNs = 0;
    } else if (fase == FasePesagem::aguardandoComanda) {
        m_pedidoCartaoNs = agora;
        if (!m_comandas.isEmpty()) {
            // The customer takes a moment to hold the card to the reader.
            const int venda = m_venda;
            QTimer::singleShot(100 + QRandomGenerator::global()->bounded(300), this,
                               [this, venda] { passarCartao(venda); });
        }
    } else if (antes == FasePesagem::aguardandoComanda) {
        m_esperaCartaoNs = agora - m_pedidoCartaoNs;
    } else if (fase == FasePesagem::enviando) {
        m_enviou = false;
        m_envioNs = agora;
    }
    if (antes == FasePesagem::enviando && fase != FasePesagem::descartado && !m_enviou) {
        // The controller shows the failure's text right after leaving the phase.
        QTimer::singleShot(0, this, [this, agora] {
            escrever(QStringLiteral("falha %1 %2")
                         .arg(agora)
                         .arg(m_pagina ? m_pagina->controller()->mensagemErro().simplified()
                                       : QString()));
        });
    }
}

void EstacaoFrota::passarCartao(int venda) {
    if (venda != m_venda || m_fase != FasePesagem::aguardandoComanda || !m_pagina) {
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
        QCoreApplication::postEvent(destino,
                                    new QKeyEvent(QEvent::KeyPress, codigo, Qt::NoModifier, texto));
        QCoreApplication::postEvent(
            destino, new QKeyEvent(QEvent::KeyRelease, codigo, Qt::NoModifier, texto));
    };
    for (const QChar digito : numero) {
        tecla(Qt::Key_0 + digito.digitValue(), QString(digito));
    }
    tecla(Qt::Key_Return, QStringLiteral("\r"));
}

void EstacaoFrota::escrever(const QString &linha) {
    std::fputs(qPrintable(linha + QLatin1Char('\n')), m_arquivo);
    std::fflush(m_arquivo);
}
