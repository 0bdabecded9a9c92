/*
 * Gives each weighing status its on-screen text, its two colours and its identifier as text, and
 * lists the statuses in one place. The methods only read m_valor and change nothing. A status
 * added to the enumeration needs a case in descricao and nome and an entry in values(); the colour
 * methods would treat it as orange until given a case.
 */
#include "app/modules/pesagem/enum_status_pesagem.h"

// The application's primary colour.
const QColor EnumStatusPesagem::laranja{0xFF, 0xA0, 0x08};
const QColor EnumStatusPesagem::verde{0x35, 0xAF, 0x68};
// A text colour only; corStatus does not return it.
const QColor EnumStatusPesagem::cinza{0x7D, 0x7D, 0x87};
const QColor EnumStatusPesagem::vermelho{0xF4, 0x43, 0x36};

QString EnumStatusPesagem::descricao() const {
    switch (m_valor) {
    case coloqueOPrato:
        return QStringLiteral("COLOQUE O PRATO NA BALANÇA");
    case aguardePesagem:
        return QStringLiteral("AGUARDE A PESAGEM");
    case retireOPrato:
        return QStringLiteral("RETIRE O PRATO DA BALANÇA");
    case aguardeImpressao:
        return QStringLiteral("AGUARDE A IMPRESSÃO");
    case leituraComanda:
        return QStringLiteral("APRESENTE A COMANDA NO LEITOR");
    case aguarde:
        return QStringLiteral("Aguarde...");
    case erroPesagemComTara:
        return QStringLiteral("ERRO: VALOR DO PESO MENOR OU IGUAL A TARA");
    case erroPesagemValorZerado:
        return QStringLiteral("ERRO: VALOR DO PEDIDO MENOR OU IGUAL A ZERO");
    case erroEnvioAtendimento:
        return QStringLiteral("NÃO FOI POSSÍVEL ENVIAR O ATENDIMENTO.");
    case detectandoPortaAutomaticamente:
        return QStringLiteral("DETECTANDO PORTA AUTOMATICAMENTE, COLOQUE UM PESO NA BALANÇA");
    case portaDetectadaRetireOPeso:
        return QStringLiteral("PORTA DETECTADA, RETIRE O PESO DA BALANÇA");
    }
    // Reached only by a value outside the cases above; the text is then empty.
    return {};
}

QColor EnumStatusPesagem::corStatus() const {
    switch (m_valor) {
    case retireOPrato:
    case portaDetectadaRetireOPeso:
        return verde;
    case erroPesagemComTara:
    case erroPesagemValorZerado:
    case erroEnvioAtendimento:
        return vermelho;
    // The six remaining statuses are prompts or waits, neither finished nor failed.
    default:
        return laranja;
    }
}

// Differs from corStatus in two statuses: retireOPrato and portaDetectadaRetireOPeso have a green
// status colour but grey text, while errors are red and the rest orange in both.
QColor EnumStatusPesagem::corTexto() const {
    switch (m_valor) {
    case retireOPrato:
    case portaDetectadaRetireOPeso:
        return cinza;
    case erroPesagemComTara:
    case erroPesagemValorZerado:
    case erroEnvioAtendimento:
        return vermelho;
    default:
        return laranja;
    }
}

// The identifier's own spelling, without accents or spaces, as opposed to the sentence that
// descricao gives.
QString EnumStatusPesagem::nome() const {
    switch (m_valor) {
    case coloqueOPrato:
        return QStringLiteral("coloqueOPrato");
    case aguardePesagem:
        return QStringLiteral("aguardePesagem");
    case retireOPrato:
        return QStringLiteral("retireOPrato");
    case aguardeImpressao:
        return QStringLiteral("aguardeImpressao");
    case leituraComanda:
        return QStringLiteral("leituraComanda");
    case aguarde:
        return QStringLiteral("aguarde");
    case erroPesagemComTara:
        return QStringLiteral("erroPesagemComTara");
    case erroPesagemValorZerado:
        return QStringLiteral("erroPesagemValorZerado");
    case erroEnvioAtendimento:
        return QStringLiteral("erroEnvioAtendimento");
    case detectandoPortaAutomaticamente:
        return QStringLiteral("detectandoPortaAutomaticamente");
    case portaDetectadaRetireOPeso:
        return QStringLiteral("portaDetectadaRetireOPeso");
    }
    return {};
}

const QList<EnumStatusPesagem> &EnumStatusPesagem::values() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid between calls.
    static const QList<EnumStatusPesagem> todos{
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
    return todos;
}
