#pragma once

#include "utils/enumeracao.h"

#include <QColor>
#include <QMetaType>

// The status of the weighing screen: the text of its status bar (the display text) and its two
// colours.
struct TabelaEnumStatusPesagem {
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

    static const QColor laranja;
    static const QColor verde;
    static const QColor cinza;
    // Also the colour any error message forces on both colours.
    static const QColor vermelho;

    struct Linha {
        Valor valor;
        QStringView nome;
        QStringView texto;
        const QColor *corStatus;
        const QColor *corTexto;
    };
    static constexpr Linha linhas[]{
        {coloqueOPrato, u"coloqueOPrato", u"COLOQUE O PRATO NA BALANÇA", &laranja, &laranja},
        {aguardePesagem, u"aguardePesagem", u"AGUARDE A PESAGEM", &laranja, &laranja},
        {retireOPrato, u"retireOPrato", u"RETIRE O PRATO DA BALANÇA", &verde, &cinza},
        {aguardeImpressao, u"aguardeImpressao", u"AGUARDE A IMPRESSÃO", &laranja, &laranja},
        {leituraComanda, u"leituraComanda", u"APRESENTE A COMANDA NO LEITOR", &laranja, &laranja},
        {aguarde, u"aguarde", u"Aguarde...", &laranja, &laranja},
        {erroPesagemComTara, u"erroPesagemComTara", u"ERRO: VALOR DO PESO MENOR OU IGUAL A TARA",
         &vermelho, &vermelho},
        {erroPesagemValorZerado, u"erroPesagemValorZerado",
         u"ERRO: VALOR DO PEDIDO MENOR OU IGUAL A ZERO", &vermelho, &vermelho},
        {erroEnvioAtendimento, u"erroEnvioAtendimento", u"NÃO FOI POSSÍVEL ENVIAR O ATENDIMENTO.",
         &vermelho, &vermelho},
        {detectandoPortaAutomaticamente, u"detectandoPortaAutomaticamente",
         u"DETECTANDO PORTA AUTOMATICAMENTE, COLOQUE UM PESO NA BALANÇA", &laranja, &laranja},
        {portaDetectadaRetireOPeso, u"portaDetectadaRetireOPeso",
         u"PORTA DETECTADA, RETIRE O PESO DA BALANÇA", &verde, &cinza},
    };
};

class EnumStatusPesagem : public Enumeracao<EnumStatusPesagem, TabelaEnumStatusPesagem> {
public:
    using Enumeracao::Enumeracao;

    constexpr EnumStatusPesagem()
        : Enumeracao(coloqueOPrato) {}

    // Background of the whole screen and of its status bar.
    QColor corStatus() const { return *linha().corStatus; }
    // Colour of the weight and value figures.
    QColor corTexto() const { return *linha().corTexto; }
    // The name in the code, for logs and test output.
    QString nome() const { return linha().nome.toString(); }
};

Q_DECLARE_METATYPE(EnumStatusPesagem)
