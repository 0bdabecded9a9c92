/*
 * Paints a small check box and builds a form row around it whose value may also be unset. The
 * row's m_valor is the truth and the box only mirrors it: a tap on either ends in alternar(),
 * which stores the new value, validates it and then reports it. Values set through setValue() only
 * change the display, and the message label is driven by validate() through mostrarErro().
 */
#include "checkbox_form_field.h"

#include "theme/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {}

CaixaMarcacao::CaixaMarcacao(QWidget *parent)
    : QAbstractButton(parent) {
    setObjectName(QStringLiteral("caixaMarcacao"));
    setCheckable(true);
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
}

void CaixaMarcacao::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Of the 22 px square this leaves 18 x 18, and the outline's 2 px pen reaches 1 px beyond that
    // without being clipped.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::primaria);
        p.drawRoundedRect(area, 3, 3);
        QPainterPath marca;
        // The check mark is placed in fractions of the square, so it follows its size: the first
        // point is at 2 + 18 * 0.2 = 5.6 across and 2 + 18 * 0.52 = 11.36 down.
        marca.moveTo(area.left() + area.width() * 0.2, area.top() + area.height() * 0.52);
        marca.lineTo(area.left() + area.width() * 0.42, area.top() + area.height() * 0.74);
        marca.lineTo(area.left() + area.width() * 0.8, area.top() + area.height() * 0.3);
        p.setPen(QPen(Theme::sobrePrimaria, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(marca);
    } else {
        p.setPen(QPen(Theme::textoCinza, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(area, 3, 3);
    }
}

CheckboxFormField::CheckboxFormField(std::optional<bool> initialValue, AoMudar onChanged,
                                     Validador validator, QWidget *parent)
    : CheckboxFormField(titulo, QString(), initialValue, std::move(onChanged), parent) {
    // Set after the delegated constructor has run, so the initial value is not validated until the
    // first tap or validate() call.
    m_validador = std::move(validator);
}

CheckboxFormField::CheckboxFormField(const QString &tituloLinha, const QString &descricao,
                                     std::optional<bool> initialValue, AoMudar onChanged,
                                     QWidget *parent)
    : QWidget(parent)
    , m_valor(initialValue)
    , m_aoMudar(std::move(onChanged))
    , m_caixa(new CaixaMarcacao(this))
    , m_titulo(new QLabel(tituloLinha, this))
    , m_subtitulo(new QLabel(this))
    , m_descricao(new QLabel(descricao, this)) {
    setObjectName(QStringLiteral("checkboxFormField"));
    setCursor(Qt::PointingHandCursor);
    m_caixa->setChecked(m_valor.value_or(false));
    // The box only reports the tap; the field decides the value.
    connect(m_caixa, &QAbstractButton::clicked, this, [this] {
        // The button has already toggled itself when clicked arrives. It is put back to the stored
        // value first, so alternar() alone decides what is shown.
        m_caixa->setChecked(m_valor.value_or(false));
        alternar();
    });

    m_titulo->setObjectName(QStringLiteral("titulo"));
    QFont fonte(Theme::familiaFonte());
    fonte.setPointSize(14);
    m_titulo->setFont(fonte);
    m_titulo->setWordWrap(true);
    m_subtitulo->setObjectName(QStringLiteral("subtitulo"));
    m_subtitulo->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12pt;").arg(Theme::erro.name()));
    m_subtitulo->setVisible(false);
    m_descricao->setObjectName(QStringLiteral("descricao"));
    m_descricao->setWordWrap(true);
    m_descricao->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12pt;").arg(Theme::textoCinza.name()));
    m_descricao->setVisible(!descricao.isEmpty());

    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(m_titulo);
    textos->addWidget(m_descricao);
    textos->addWidget(m_subtitulo);
    auto *linha = new QHBoxLayout(this);
    linha->setContentsMargins(16, 12, 24, 12);
    linha->setSpacing(16);
    linha->addWidget(m_caixa, 0, Qt::AlignVCenter);
    linha->addLayout(textos, 1);
}

void CheckboxFormField::setValue(std::optional<bool> valor) {
    m_valor = valor;
    // setChecked() does not emit clicked, so this cannot loop back into alternar(). A message
    // already on show stays until the next validate().
    m_caixa->setChecked(valor.value_or(false));
}

std::optional<QString> CheckboxFormField::validate() {
    // Without a validator the result is empty, which also clears an earlier message.
    m_erro = m_validador ? m_validador(m_valor) : std::nullopt;
    mostrarErro();
    return m_erro;
}

void CheckboxFormField::mouseReleaseEvent(QMouseEvent *event) {
    // A press that is dragged off the row and released outside changes nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        alternar();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CheckboxFormField::alternar() {
    // true gives false, false gives true, and an unset value gives false, so the first tap on an
    // unset field leaves the box unchecked but the value set.
    const bool novo = !m_valor.value_or(true);
    m_valor = novo;
    m_caixa->setChecked(novo);
    // Validated before reporting, so listeners that read errorText() find the result for the new
    // value. The signal goes out before the callback.
    validate();
    Q_EMIT valueChanged(novo);
    if (m_aoMudar) {
        m_aoMudar(novo);
    }
}

void CheckboxFormField::mostrarErro() {
    m_subtitulo->setText(m_erro.value_or(QString()));
    m_subtitulo->setVisible(m_erro.has_value());
    // A dense row when the message is shown.
    layout()->setContentsMargins(16, m_erro ? 4 : 12, 24, m_erro ? 4 : 12);
}
