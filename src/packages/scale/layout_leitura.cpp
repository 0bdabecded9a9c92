#include "layout_leitura.h"

#include "balanca_exception.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr QChar stx{0x02};
constexpr QChar etx{0x03};
constexpr QChar cr{0x0D};

// A decimal number as the scales write it: blanks around, an optional sign, digits with an
// optional point, an optional exponent. Nothing that is not a finite number (no NaN, no
// infinity) gets through: such a "weight" would be reported and sold.
std::optional<double> converterNumero(const QString &texto) {
    static const QRegularExpression formato(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    const QString limpo = texto.trimmed();
    if (!formato.match(limpo).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const double valor = limpo.toDouble(&ok);
    if (!ok || !std::isfinite(valor)) {
        return std::nullopt;
    }
    return valor;
}

QString mensagemNumeroInvalido(const QString &texto) {
    return QStringLiteral("Número inválido: \"%1\"").arg(texto);
}

} // namespace

double LayoutLeitura::all(const QByteArray &bytes, const BalancaConfig &config) {
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) > 0x7F) {
            throw BalancaException(TextosBalanca::respostaIlegivel);
        }
    }
    const QString texto = QString::fromLatin1(bytes);
    if (!config.modeloBalanca) {
        throw BalancaException(QStringLiteral("Modelo da balança não configurado."));
    }
    switch (*config.modeloBalanca) {
    case EnumModeloBalanca::toledo:
    case EnumModeloBalanca::upx:
    case EnumModeloBalanca::elgin:
    case EnumModeloBalanca::filizola:
        return toledo(texto);
    case EnumModeloBalanca::urano:
        return urano(texto);
    }
    throw BalancaException(QStringLiteral("Modelo da balança não configurado."));
}

double LayoutLeitura::toledo(const QString &text) {
    QStringList candidatos;
    bool temFrameCr = false;
    for (const QString &peca : text.split(stx)) {
        if (peca.isEmpty()) {
            continue;
        }
        const QChar fim = peca.back();
        if (fim == cr && peca.size() == 7) {
            candidatos << peca.left(6);
            temFrameCr = true;
        } else if (fim == etx && peca.size() == 6) {
            candidatos << peca.left(5);
        }
    }
    if (candidatos.isEmpty()) {
        throw LeituraBalancaPesoInstavelException();
    }
    // The most recent frame of the answer.
    const QString candidato = candidatos.back();
    // The status letters belong to the short frame only.
    if (!temFrameCr) {
        switch (candidato.front().unicode()) {
        case 'I':
            throw LeituraBalancaPesoInstavelException();
        case 'N':
            throw LeituraBalancaException(TextosBalanca::pesoNegativo, candidato);
        case 'S':
            throw LeituraBalancaException(TextosBalanca::pesoAcima, candidato);
        default:
            break;
        }
    }
    const std::optional<double> valor = converterNumero(candidato);
    if (!valor) {
        throw LeituraBalancaException(mensagemNumeroInvalido(candidato), candidato);
    }
    return candidato.contains(QLatin1Char('.')) ? *valor : *valor / 1000;
}

double LayoutLeitura::urano(const QString &text) {
    // One line per label; "." must not run into the next line (\r included).
    static const QRegularExpression linhaPeso(
        QStringLiteral("PESO([^\\r\\n]*?): ([^\\r\\n]*?)[k ]g"));
    std::optional<QString> numero;
    QString ultimo;
    for (auto it = linhaPeso.globalMatch(text); it.hasNext();) {
        ultimo = it.next().captured(2);
    }
    if (!ultimo.trimmed().isEmpty()) {
        numero = ultimo;
    } else {
        numero = uranoFallback(text);
    }
    if (!numero) {
        throw LeituraBalancaPesoInstavelException();
    }
    QString limpo = numero->trimmed();
    const bool virgulaDecimal = limpo.contains(QLatin1Char(','));
    limpo.remove(QLatin1Char('.'));
    limpo.replace(QLatin1Char(','), QLatin1Char('.'));
    if (limpo.trimmed().isEmpty()) {
        return 0;
    }
    const std::optional<double> valor = converterNumero(limpo);
    if (!valor) {
        throw LeituraBalancaException(mensagemNumeroInvalido(limpo), text);
    }
    return virgulaDecimal ? *valor : *valor / 1000;
}

std::optional<QString> LayoutLeitura::uranoFallback(const QString &text) {
    static const QRegularExpression numeroSolto(
        QStringLiteral("(ST|US)?[, ]*\\s*([+-]?\\d{1,6}[.,]\\d{3})\\s*(kg|g|K|G)?"),
        QRegularExpression::CaseInsensitiveOption);
    std::optional<QString> ultimo;
    for (auto it = numeroSolto.globalMatch(text); it.hasNext();) {
        QString grupo = it.next().captured(2);
        grupo.replace(QLatin1Char(','), QLatin1Char('.'));
        if (converterNumero(grupo).value_or(0) > 0) {
            return grupo;
        }
        ultimo = grupo;
    }
    return ultimo;
}
