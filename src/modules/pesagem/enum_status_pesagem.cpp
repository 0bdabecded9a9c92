/*
 * Keeps the text, name and two colours of each weighing status in one static table, which the
 * accessors look up by the stored value. The rows hold views and pointers, so an accessor makes
 * its own QString or QColor on each call. A new status needs a row here as well as its enumerator.
 */
#include "pesagem/enum_status_pesagem.h"

#include "theme/theme.h"
#include "utils/tabela_enum.h"

const QColor EnumStatusPesagem::laranja = Theme::primaria;
const QColor EnumStatusPesagem::verde = Theme::statusVerde;
const QColor EnumStatusPesagem::cinza = Theme::statusCinza;
const QColor EnumStatusPesagem::vermelho = Theme::statusVermelho;

namespace {

struct Linha {
    EnumStatusPesagem::Valor valor;
    // A view owns no text; the rows use string literals, which live as long as the program.
    QStringView nome;
    QStringView descricao;
    // Points at the class's colour constants instead of copying them, so the table can be built
    // before they are initialised and still give their value when read later.
    const QColor *corStatus;
    const QColor *corTexto;
};

const TabelaEnum<EnumStatusPesagem, Linha> &tabela() {
    using E = EnumStatusPesagem;
    using enum EnumStatusPesagem::Valor;
    // Built on the first call and shared by later ones. The green rows pair with grey figures:
    // retireOPrato gives verde for corStatus and cinza for corTexto, while the other rows repeat
    // one colour.
    static const TabelaEnum<EnumStatusPesagem, Linha> linhas{
        {coloqueOPrato, u"coloqueOPrato", u"COLOQUE O PRATO NA BALANÇA", &E::laranja, &E::laranja},
        {aguardePesagem, u"aguardePesagem", u"AGUARDE A PESAGEM", &E::laranja, &E::laranja},
        {retireOPrato, u"retireOPrato", u"RETIRE O PRATO DA BALANÇA", &E::verde, &E::cinza},
        {aguardeImpressao, u"aguardeImpressao", u"AGUARDE A IMPRESSÃO", &E::laranja, &E::laranja},
        {leituraComanda, u"leituraComanda", u"APRESENTE A COMANDA NO LEITOR", &E::laranja,
         &E::laranja},
        {aguarde, u"aguarde", u"Aguarde...", &E::laranja, &E::laranja},
        {erroPesagemComTara, u"erroPesagemComTara", u"ERRO: VALOR DO PESO MENOR OU IGUAL A TARA",
         &E::vermelho, &E::vermelho},
        {erroPesagemValorZerado, u"erroPesagemValorZerado",
         u"ERRO: VALOR DO PEDIDO MENOR OU IGUAL A ZERO", &E::vermelho, &E::vermelho},
        {erroEnvioAtendimento, u"erroEnvioAtendimento", u"NÃO FOI POSSÍVEL ENVIAR O ATENDIMENTO.",
         &E::vermelho, &E::vermelho},
        {detectandoPortaAutomaticamente, u"detectandoPortaAutomaticamente",
         u"DETECTANDO PORTA AUTOMATICAMENTE, COLOQUE UM PESO NA BALANÇA", &E::laranja, &E::laranja},
        {portaDetectadaRetireOPeso, u"portaDetectadaRetireOPeso",
         u"PORTA DETECTADA, RETIRE O PESO DA BALANÇA", &E::verde, &E::cinza},
    };
    return linhas;
}

} // namespace

QString EnumStatusPesagem::descricao() const {
    return tabela().linha(m_valor).descricao.toString();
}

QColor EnumStatusPesagem::corStatus() const {
    return *tabela().linha(m_valor).corStatus;
}

QColor EnumStatusPesagem::corTexto() const {
    return *tabela().linha(m_valor).corTexto;
}

QString EnumStatusPesagem::nome() const {
    return tabela().linha(m_valor).nome.toString();
}

const QList<EnumStatusPesagem> &EnumStatusPesagem::values() {
    return tabela().valores();
}
