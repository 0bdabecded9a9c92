#include "pesagem/enum_status_pesagem.h"

#include <iterator>

// The application's primary colour.
const QColor EnumStatusPesagem::laranja{0xFF, 0xA0, 0x08};
const QColor EnumStatusPesagem::verde{0x35, 0xAF, 0x68};
const QColor EnumStatusPesagem::cinza{0x7D, 0x7D, 0x87};
const QColor EnumStatusPesagem::vermelho{0xF4, 0x43, 0x36};

namespace {

struct Dados {
    const char *nome;
    const char *descricao;
    const QColor *corStatus;
    const QColor *corTexto;
};

// One row per value, in declaration order.
const Dados &dados(EnumStatusPesagem::Valor valor) {
    using E = EnumStatusPesagem;
    static const Dados tabela[] = {
        {"coloqueOPrato", "COLOQUE O PRATO NA BALANÇA", &E::laranja, &E::laranja},
        {"aguardePesagem", "AGUARDE A PESAGEM", &E::laranja, &E::laranja},
        {"retireOPrato", "RETIRE O PRATO DA BALANÇA", &E::verde, &E::cinza},
        {"aguardeImpressao", "AGUARDE A IMPRESSÃO", &E::laranja, &E::laranja},
        {"leituraComanda", "APRESENTE A COMANDA NO LEITOR", &E::laranja, &E::laranja},
        {"aguarde", "Aguarde...", &E::laranja, &E::laranja},
        {"erroPesagemComTara", "ERRO: VALOR DO PESO MENOR OU IGUAL A TARA", &E::vermelho,
         &E::vermelho},
        {"erroPesagemValorZerado", "ERRO: VALOR DO PEDIDO MENOR OU IGUAL A ZERO", &E::vermelho,
         &E::vermelho},
        {"erroEnvioAtendimento", "NÃO FOI POSSÍVEL ENVIAR O ATENDIMENTO.", &E::vermelho,
         &E::vermelho},
        {"detectandoPortaAutomaticamente",
         "DETECTANDO PORTA AUTOMATICAMENTE, COLOQUE UM PESO NA BALANÇA", &E::laranja, &E::laranja},
        {"portaDetectadaRetireOPeso", "PORTA DETECTADA, RETIRE O PESO DA BALANÇA", &E::verde,
         &E::cinza},
    };
    static_assert(std::size(tabela) == E::portaDetectadaRetireOPeso + 1);
    return tabela[valor];
}

} // namespace

QString EnumStatusPesagem::descricao() const {
    return QString::fromUtf8(dados(m_valor).descricao);
}

QColor EnumStatusPesagem::corStatus() const {
    return *dados(m_valor).corStatus;
}

QColor EnumStatusPesagem::corTexto() const {
    return *dados(m_valor).corTexto;
}

QString EnumStatusPesagem::nome() const {
    return QString::fromLatin1(dados(m_valor).nome);
}

const QList<EnumStatusPesagem> &EnumStatusPesagem::values() {
    static const QList<EnumStatusPesagem> todos = [] {
        QList<EnumStatusPesagem> lista;
        for (int v = coloqueOPrato; v <= portaDetectadaRetireOPeso; ++v) {
            lista << EnumStatusPesagem(static_cast<Valor>(v));
        }
        return lista;
    }();
    return todos;
}
