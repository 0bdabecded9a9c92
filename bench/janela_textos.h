#pragma once

// The weighing screen's yardstick: a minimal window with the same texts at the same sizes, in
// plain labels. Shared by the weighing screen's run (bench_janela_textos) and the bare steps of a
// weighing (bench_pesagem_ciclo).
#include <QColor>
#include <QLabel>
#include <QLocale>
#include <QPalette>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QWidget>

namespace bench {

inline QLabel *rotulo(QWidget *pai, int px, bool negrito) {
    auto *r = new QLabel(pai);
    QFont f = r->font();
    f.setPixelSize(px);
    f.setBold(negrito);
    r->setFont(f);
    r->setAlignment(Qt::AlignCenter);
    return r;
}

// The weighing screen's texts in plain labels.
class JanelaTextos : public QWidget {
public:
    JanelaTextos() {
        setWindowTitle(QStringLiteral("Janela"));
        setMinimumSize(1280, 720);
        setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(this);
        for (const QString &t : {QStringLiteral("PESO:"), QStringLiteral("VALOR A PAGAR:")}) {
            rotulo(this, 40, true)->setText(t);
        }
        m_peso = rotulo(this, 160, true);
        m_valor = rotulo(this, 160, true);
        m_tara = rotulo(this, 40, false);
        m_precoKg = rotulo(this, 40, false);
        m_status = rotulo(this, 64, true);
        for (QObject *filho : children()) {
            if (auto *r = qobject_cast<QLabel *>(filho)) {
                layout->addWidget(r);
            }
        }
        m_tara->setText(QStringLiteral("tara do prato: 0,000 Kg"));
        m_precoKg->setText(QStringLiteral("preço por Kg: R$ 59,90"));
        mostrar(0);
    }

    void trocar() {
        ++m_trocas;
        mostrar(m_trocas % 2 ? QRandomGenerator::global()->bounded(500) / 1000.0 : 0);
    }
    int trocas() const { return m_trocas; }

    // The plate of `kg` (0: the empty scale) with its price and status.
    void mostrar(double kg) {
        const QLocale br(QLocale::Portuguese, QLocale::Brazil);
        m_peso->setText(br.toString(kg, 'f', 3) + QStringLiteral(" Kg"));
        m_valor->setText(br.toCurrencyString(kg * 59.90, QStringLiteral("R$"), 2));
        m_status->setText(kg > 0 ? QStringLiteral("RETIRE O PRATO DA BALANÇA")
                                 : QStringLiteral("COLOQUE O PRATO NA BALANÇA"));
        QPalette p = palette();
        p.setColor(QPalette::Window, kg > 0 ? QColor(0x2E, 0x7D, 0x32) : QColor(0xEF, 0x6C, 0x00));
        setPalette(p);
    }

private:
    QLabel *m_peso;
    QLabel *m_valor;
    QLabel *m_tara;
    QLabel *m_precoKg;
    QLabel *m_status;
    int m_trocas = 0;
};

} // namespace bench
