#include "dialogo_modal.h"

#include "theme/theme.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Lives in the awaiting coroutine's frame, so the awaited signal's sender never dies under it.
// Emits once: a dialog that finishes and is then destroyed must not resume the coroutine twice.
class FimDialogo : public QObject {
    Q_OBJECT

public:
    void encerrar(int resultado) {
        if (!m_encerrado) {
            m_encerrado = true;
            Q_EMIT fim(resultado);
        }
    }

Q_SIGNALS:
    void fim(int resultado);

private:
    bool m_encerrado = false;
};

// How often at most the picture of the window beneath is taken again while it changes.
constexpr std::chrono::milliseconds intervaloFundo{100};

// The dialogs open now, in the order they opened: a later one stands on the earlier ones.
QList<QPointer<DialogoModal>> &abertos() {
    static QList<QPointer<DialogoModal>> lista;
    return lista;
}

} // namespace

DialogoModal::DialogoModal(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_janela(parent ? parent->window() : nullptr)
    , m_cartao(new QFrame(this))
    , m_conteudo(new QVBoxLayout)
    , m_botoes(new QHBoxLayout)
    , m_atualizacaoFundo(new QTimer(this)) {
    setModal(true);
    // Every pixel is painted: the barrier covers the whole dialog.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_atualizacaoFundo->setSingleShot(true);
    m_atualizacaoFundo->setInterval(intervaloFundo);
    connect(m_atualizacaoFundo, &QTimer::timeout, this, &DialogoModal::atualizarFundo);

    m_cartao->setObjectName(QStringLiteral("cartao"));
    m_cartao->setStyleSheet(QStringLiteral("#cartao { background-color: %1; border-radius: 24px; }")
                                .arg(Theme::superficie.name()));
    m_cartao->setMinimumWidth(280);
    m_cartao->setMaximumWidth(560);

    auto *colunaCartao = new QVBoxLayout(m_cartao);
    colunaCartao->setContentsMargins(24, 24, 24, 16);
    colunaCartao->setSpacing(16);
    m_conteudo->setSpacing(16);
    colunaCartao->addLayout(m_conteudo);
    m_botoes->addStretch();
    colunaCartao->addLayout(m_botoes);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 24, 40, 24);
    layout->addWidget(m_cartao, 0, Qt::AlignCenter);

    if (m_janela) {
        m_janela->installEventFilter(this);
    }
}

QLabel *DialogoModal::definirTitulo(const QString &titulo) {
    auto *rotulo = new QLabel(titulo, m_cartao);
    rotulo->setObjectName(QStringLiteral("titulo"));
    QFont fonte(Theme::familiaFonte());
    fonte.setPointSize(18);
    fonte.setWeight(QFont::DemiBold);
    rotulo->setFont(fonte);
    rotulo->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::texto.name()));
    m_conteudo->insertWidget(0, rotulo);
    return rotulo;
}

QPushButton *DialogoModal::adicionarBotaoTexto(const QString &texto) {
    auto *botao = new QPushButton(texto, m_cartao);
    botao->setFlat(true);
    botao->setAutoDefault(false);
    botao->setCursor(Qt::PointingHandCursor);
    m_botoes->addWidget(botao);
    return botao;
}

void DialogoModal::manterRotulosInteiros() {
    for (QPushButton *botao : m_cartao->findChildren<QPushButton *>()) {
        botao->setMinimumWidth(botao->sizeHint().width());
    }
}

void DialogoModal::reject() {
    if (m_podeFechar) {
        QDialog::reject();
    }
}

void DialogoModal::showEvent(QShowEvent *event) {
    cobrirJanela();
    abertos().removeAll(this);
    abertos().append(this);
    observarJanelaAbaixo();
    atualizarFundo();
    QDialog::showEvent(event);
}

void DialogoModal::hideEvent(QHideEvent *event) {
    // The window beneath takes the keyboard back (a field typed in before the dialog, the
    // comanda reader's keys): not every window manager gives it back by itself.
    if (QWidget *abaixo = janelaAbaixo(); abaixo && abaixo->isVisible()) {
        abaixo->activateWindow();
    }
    abertos().removeAll(this);
    m_atualizacaoFundo->stop();
    if (m_observada && m_observada != m_janela) {
        m_observada->removeEventFilter(this);
    }
    m_observada.clear();
    m_fundo = QPixmap();
    QDialog::hideEvent(event);
}

void DialogoModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    if (m_fundo.isNull()) {
        // Nothing beneath to show (a dialog without a visible window): the page's colour, dimmed.
        p.fillRect(rect(), Theme::fundoPagina);
        p.fillRect(rect(), Theme::barreira);
        return;
    }
    p.drawPixmap(0, 0, m_fundo);
}

QWidget *DialogoModal::janelaAbaixo() const {
    const QList<QPointer<DialogoModal>> &lista = abertos();
    const qsizetype posicao = lista.indexOf(this);
    for (qsizetype i = (posicao < 0 ? lista.size() : posicao) - 1; i >= 0; --i) {
        DialogoModal *outro = lista.at(i);
        if (outro && outro->isVisible() && outro->m_janela == m_janela) {
            return outro;
        }
    }
    return m_janela;
}

void DialogoModal::observarJanelaAbaixo() {
    QWidget *abaixo = janelaAbaixo();
    if (abaixo == m_observada) {
        return;
    }
    // The main window is watched from the start, for its size.
    if (m_observada && m_observada != m_janela) {
        m_observada->removeEventFilter(this);
    }
    m_observada = abaixo;
    if (m_observada && m_observada != m_janela) {
        m_observada->installEventFilter(this);
    }
}

void DialogoModal::atualizarFundo() {
    QWidget *abaixo = m_observada;
    if (!abaixo || !abaixo->isVisible()) {
        m_fundo = QPixmap();
        update();
        return;
    }
    QPixmap imagem(size() * devicePixelRatioF());
    imagem.setDevicePixelRatio(devicePixelRatioF());
    imagem.fill(Theme::fundoPagina);
    {
        QPainter p(&imagem);
        // Where the window beneath lies in this dialog (the same place, as both cover the
        // main window).
        p.drawPixmap(abaixo->geometry().topLeft() - geometry().topLeft(), abaixo->grab());
        p.fillRect(QRect(QPoint(0, 0), size()), Theme::barreira);
    }
    m_fundo = imagem;
    update();
}

void DialogoModal::mousePressEvent(QMouseEvent *event) {
    if (!m_cartao->geometry().contains(event->position().toPoint())) {
        if (m_fecharAoTocarFora) {
            reject();
        }
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool DialogoModal::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_janela && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        cobrirJanela();
    }
    if (watched == m_observada && isVisible()) {
        switch (event->type()) {
        case QEvent::UpdateRequest: // something beneath was repainted
        case QEvent::Resize:
            if (!m_atualizacaoFundo->isActive()) {
                m_atualizacaoFundo->start();
            }
            break;
        case QEvent::Hide: // the dialog beneath closed first: the one under it shows now
            QTimer::singleShot(0, this, [this] {
                if (isVisible()) {
                    observarJanelaAbaixo();
                    atualizarFundo();
                }
            });
            break;
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void DialogoModal::cobrirJanela() {
    if (m_janela && m_janela->isVisible()) {
        setGeometry(m_janela->geometry());
    } else {
        adjustSize();
    }
}

QCoro::Task<int> exibirEAguardar(DialogoModal *dialogo) {
    FimDialogo fim;
    QObject::connect(dialogo, &QDialog::finished, &fim, &FimDialogo::encerrar);
    QObject::connect(dialogo, &QObject::destroyed, &fim,
                     [f = &fim] { f->encerrar(QDialog::Rejected); });
    dialogo->open();
    const int resultado = co_await qCoro(&fim, &FimDialogo::fim);
    co_return resultado;
}

QCoro::Task<> exibirComBotao(QPointer<DialogoModal> dialogo, QString botao) {
    QObject::connect(dialogo->adicionarBotaoTexto(botao), &QPushButton::clicked, dialogo,
                     &QDialog::accept);
    co_await exibirEAguardar(dialogo);
    if (dialogo) {
        dialogo->deleteLater();
    }
}

#include "dialogo_modal.moc"
