#include "dialogo_modal.h"

#include "theme/theme.h"

#include <QCoroSignal>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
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

const QColor corBarreira{0, 0, 0, 138};

} // namespace

DialogoModal::DialogoModal(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_janela(parent ? parent->window() : nullptr)
    , m_cartao(new QFrame(this))
    , m_conteudo(new QVBoxLayout)
    , m_botoes(new QHBoxLayout) {
    setAttribute(Qt::WA_TranslucentBackground);
    setModal(true);

    m_cartao->setObjectName(QStringLiteral("cartao"));
    m_cartao->setStyleSheet(
        QStringLiteral("#cartao { background-color: white; border-radius: 24px; }"));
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
    rotulo->setStyleSheet(QStringLiteral("color: black;"));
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

void DialogoModal::reject() {
    if (m_podeFechar) {
        QDialog::reject();
    }
}

void DialogoModal::showEvent(QShowEvent *event) {
    cobrirJanela();
    QDialog::showEvent(event);
}

void DialogoModal::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), corBarreira);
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

#include "dialogo_modal.moc"
