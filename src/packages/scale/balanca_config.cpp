#include "balanca_config.h"

#include "utils/tabela_enum.h"

namespace {

const TabelaEnum<EnumModeloBalanca> &tabelaModelo() {
    using enum EnumModeloBalanca::Valor;
    static const TabelaEnum<EnumModeloBalanca> linhas{
        {toledo, u"Toledo"},     {upx, u"UPX"},     {elgin, u"Elgin"},
        {filizola, u"Filizola"}, {urano, u"Urano"}, {uranoEot, u"Urano EOT"},
    };
    return linhas;
}

const TabelaEnum<EnumParity> &tabelaParidade() {
    using enum EnumParity::Valor;
    static const TabelaEnum<EnumParity> linhas{
        {none, u"None", u"Nenhuma verificação de paridade ocorre."},
        {odd, u"Odd",
         u"Define o bit de paridade de modo que a contagem de bits definida seja um número ímpar."},
        {even, u"Even",
         u"Define o bit de paridade de modo que a contagem de bits definida seja um número par."},
        {mark, u"Mark", u"Deixa o bit de paridade definido como 1."},
        {space, u"Space", u"Deixa o bit de paridade definido como 0."},
    };
    return linhas;
}

const TabelaEnum<EnumStopBits> &tabelaStopBits() {
    using enum EnumStopBits::Valor;
    static const TabelaEnum<EnumStopBits> linhas{
        {none, u"None",
         u"Os bits de parada não são usados. Este valor não tem o suporte desta propriedade "
         u"StopBits."},
        {one, u"One", u"Um bit de parada é usado."},
        {onePointFive, u"OnePointFive", u"1.5 bits de parada são usados."},
        {two, u"Two", u"Dois bits de parada são usados."},
    };
    return linhas;
}

} // namespace

QString EnumModeloBalanca::displayText() const {
    return tabelaModelo().linha(m_valor).texto.toString();
}

QString EnumModeloBalanca::nome() const {
    return displayText().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::optional<EnumModeloBalanca> EnumModeloBalanca::porNome(const QString &nome) {
    const QString procurado = nome.trimmed().toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
    for (const EnumModeloBalanca &modelo : values()) {
        if (modelo.nome() == procurado) {
            return modelo;
        }
    }
    return std::nullopt;
}

const QList<EnumModeloBalanca> &EnumModeloBalanca::values() {
    return tabelaModelo().valores();
}

std::optional<EnumModeloBalanca> EnumModeloBalanca::getByValue(int value) {
    return tabelaModelo().porNumero(value);
}

QString EnumParity::displayText() const {
    return tabelaParidade().linha(m_valor).texto.toString();
}

QString EnumParity::descricao() const {
    return tabelaParidade().linha(m_valor).descricao.toString();
}

const QList<EnumParity> &EnumParity::values() {
    return tabelaParidade().valores();
}

std::optional<EnumParity> EnumParity::getByValue(int value) {
    return tabelaParidade().porNumero(value);
}

QString EnumStopBits::displayText() const {
    return tabelaStopBits().linha(m_valor).texto.toString();
}

QString EnumStopBits::descricao() const {
    return tabelaStopBits().linha(m_valor).descricao.toString();
}

const QList<EnumStopBits> &EnumStopBits::values() {
    return tabelaStopBits().valores();
}

std::optional<EnumStopBits> EnumStopBits::getByValue(int value) {
    return tabelaStopBits().porNumero(value);
}

std::optional<QString> BalancaConfig::faltando() const {
    if (!modeloBalanca) {
        return textoSemModelo;
    }
    if (!porta || porta->trimmed().isEmpty()) {
        return textoSemPorta;
    }
    if (!parity) {
        return textoSemParity;
    }
    if (!stopBits) {
        return textoSemStopBits;
    }
    return std::nullopt;
}
