#include "pairing/vinculacao.h"

#include "utils/validators.h"

#include <cmath>

namespace {

// The noreturn mark lets `textoOpcional` end in this call with no return after it.
[[noreturn]] void falhar(const QString &chave) {
    throw ConversaoVinculacaoException(
        QStringLiteral("Campo \"%1\" ausente ou inválido nos dados da vinculação.").arg(chave));
}

QString texto(const QJsonObject &map, const QString &chave) {
    const QJsonValue valor = map.value(chave);
    // An absent key reads as undefined, which is no string either, so absence and a wrong type
    // fail alike. An empty string passes.
    if (!valor.isString()) {
        falhar(chave);
    }
    return valor.toString();
}

// Integral JSON numbers only: 7.5 is not an id.
qint64 inteiro(const QJsonObject &map, const QString &chave) {
    const QJsonValue valor = map.value(chave);
    if (!valor.isDouble()) {
        falhar(chave);
    }
    const double numero = valor.toDouble();
    // The bound lies just below 2^53 (about 9.007e15), up to which a double holds whole numbers
    // exactly, so the cast below neither overflows nor rounds. 7.0 passes as 7.
    if (!std::isfinite(numero) || std::trunc(numero) != numero || std::abs(numero) > 9.0e15) {
        falhar(chave);
    }
    return static_cast<qint64>(numero);
}

// An optional text: absent or null gives none; a number is taken as its text (a port may come
// as 5432), anything else fails.
std::optional<QString> textoOpcional(const QJsonObject &map, const QString &chave) {
    const QJsonValue valor = map.value(chave);
    if (valor.isUndefined() || valor.isNull()) {
        return std::nullopt;
    }
    if (valor.isString()) {
        return valor.toString();
    }
    if (valor.isDouble()) {
        // Goes through the integer check, so 5432 becomes "5432" while 5432.5 fails under the same
        // key.
        return QString::number(inteiro(map, chave));
    }
    falhar(chave);
}

// A peer's text quoted in a message: short and on one line.
QString citado(const QString &valor) {
    // The cut comes first, so 64 is an upper bound: if two of those characters are line breaks, 62
    // remain.
    QString texto = valor.left(64);
    texto.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return texto;
}

// Blank means not given; anything else must be a host (or a port) the connection can use as it
// is.
void validarEndereco(const DadosAplicativo &dados) {
    if (dados.host && !dados.host->isEmpty() && !EnderecoServidor::hostValido(*dados.host)) {
        throw VinculacaoRecusadaException(
            QStringLiteral("O serviço de vinculação enviou um endereço de servidor inválido: "
                           "\"%1\". A vinculação não foi salva.")
                .arg(citado(*dados.host)));
    }
    // Reached only when the host passed, so with both invalid the message names the host.
    if (dados.porta && !dados.porta->isEmpty() && !EnderecoServidor::porta(*dados.porta)) {
        throw VinculacaoRecusadaException(
            QStringLiteral("O serviço de vinculação enviou uma porta inválida: \"%1\". A "
                           "vinculação não foi salva.")
                .arg(citado(*dados.porta)));
    }
}

} // namespace

CodigoVinculacao CodigoVinculacao::fromMap(const QJsonObject &map) {
    CodigoVinculacao vinculacao;
    vinculacao.codigo = texto(map, QStringLiteral("codigo"));
    const QString expiracao = texto(map, QStringLiteral("dataExpiracao"));
    // Unreadable text gives an invalid date, not an exception; the check below turns it into a
    // failure.
    vinculacao.dataExpiracao = QDateTime::fromString(expiracao, Qt::ISODateWithMs);
    if (!vinculacao.dataExpiracao.isValid()) {
        falhar(QStringLiteral("dataExpiracao"));
    }
    return vinculacao;
}

DadosAplicativo DadosAplicativo::fromMap(const QJsonObject &map) {
    DadosAplicativo dados;
    dados.idVinculacaoAplicativo = texto(map, QStringLiteral("IdVinculacaoAplicativo"));
    dados.cpfCnpj = texto(map, QStringLiteral("CpfCnpj"));
    dados.nomeEmpresa = texto(map, QStringLiteral("NomeEmpresa"));
    dados.idCliente = inteiro(map, QStringLiteral("IdCliente"));
    const qint64 aplicativo = inteiro(map, QStringLiteral("Aplicativo"));
    if (aplicativo < 0 || aplicativo > 1000) {
        falhar(QStringLiteral("Aplicativo"));
    }
    const auto conhecido = AplicativoEnum::getByValue(static_cast<int>(aplicativo));
    if (!conhecido) {
        throw ConversaoVinculacaoException(
            QStringLiteral("Aplicativo desconhecido na vinculação: %1.").arg(aplicativo));
    }
    dados.aplicativo = *conhecido;
    dados.host = textoOpcional(map, QStringLiteral("Host"));
    dados.porta = textoOpcional(map, QStringLiteral("Porta"));
    const QJsonValue detalhes = map.value(QStringLiteral("Detalhes"));
    if (detalhes.isObject()) {
        dados.detalhes = detalhes.toObject();
    } else if (!detalhes.isUndefined() && !detalhes.isNull()) {
        falhar(QStringLiteral("Detalhes"));
    }
    validarEndereco(dados);
    return dados;
}

QJsonObject DadosAplicativo::toMap() const {
    QJsonObject map{
        {QStringLiteral("IdVinculacaoAplicativo"), idVinculacaoAplicativo},
        {QStringLiteral("CpfCnpj"), cpfCnpj},
        {QStringLiteral("NomeEmpresa"), nomeEmpresa},
        {QStringLiteral("IdCliente"), idCliente},
        {QStringLiteral("Aplicativo"), aplicativo.value()},
    };
    // Tests presence, not content: a host that is set but empty is written as "" and reads back as
    // set.
    if (host) {
        map.insert(QStringLiteral("Host"), *host);
    }
    if (porta) {
        map.insert(QStringLiteral("Porta"), *porta);
    }
    if (detalhes) {
        map.insert(QStringLiteral("Detalhes"), *detalhes);
    }
    return map;
}
