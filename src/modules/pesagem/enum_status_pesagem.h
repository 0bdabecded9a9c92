#pragma once

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>

// The status of the weighing screen: the text of its status bar and its two colours.
class EnumStatusPesagem {
public:
    enum Valor : int {
        coloqueOPrato,
        aguardePesagem,
        retireOPrato,
        aguardeImpressao,
        leituraComanda,
        aguarde,
        erroPesagemComTara,
        erroPesagemValorZerado,
        erroEnvioAtendimento,
        detectandoPortaAutomaticamente,
        portaDetectadaRetireOPeso,
    };

    constexpr EnumStatusPesagem(Valor valor = coloqueOPrato)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    // The status bar's text.
    QString descricao() const;
    // Background of the whole screen and of its status bar.
    QColor corStatus() const;
    // Colour of the weight and value figures.
    QColor corTexto() const;
    // The name in the code, for logs and test output.
    QString nome() const;

    static const QList<EnumStatusPesagem> &values();

    static const QColor laranja;
    static const QColor verde;
    static const QColor cinza;
    // Also the colour any error message forces on both colours.
    static const QColor vermelho;

private:
    Valor m_valor;
};

Q_DECLARE_METATYPE(EnumStatusPesagem)
