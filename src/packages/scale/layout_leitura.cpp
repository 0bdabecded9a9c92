#include "layout_leitura.h"

#include "balanca_exception.h"

#include <algorithm>
#include <cmath>

// Every parser here walks the answer a fixed number of times: a scale (or anything else on the
// line) must not be able to hold the UI thread with a long answer, so no backtracking regular
// expressions.

namespace {

constexpr QChar stx{0x02};
constexpr QChar etx{0x03};
constexpr QChar cr{0x0D};
constexpr QChar lf{0x0A};
constexpr char esc = 0x1B;

// Longest weight field of a frame; a longer frame (weight, price and total) has the weight in
// its first characters.
constexpr qsizetype campoMaximo = 8;
constexpr qsizetype campoMinimo = 5;
constexpr qsizetype quadroComPreco = 10;
constexpr qsizetype pesoDoQuadroComPreco = 6;

bool digito(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool minusculaIgual(QChar c, char letra) {
    return c.toLower() == QLatin1Char(letra);
}

// A decimal number as the scales write it: blanks around, an optional sign, digits with an
// optional point, an optional exponent. Nothing that is not a finite number (no NaN, no
// infinity) gets through: such a "weight" would be reported and sold.
std::optional<double> converterNumero(const QString &texto) {
    const QString limpo = texto.trimmed();
    qsizetype i = 0;
    const qsizetype n = limpo.size();
    if (i < n && (limpo[i] == QLatin1Char('+') || limpo[i] == QLatin1Char('-'))) {
        ++i;
    }
    qsizetype digitos = 0;
    for (; i < n && digito(limpo[i]); ++i) {
        ++digitos;
    }
    if (i < n && limpo[i] == QLatin1Char('.')) {
        ++i;
        for (; i < n && digito(limpo[i]); ++i) {
            ++digitos;
        }
    }
    if (digitos == 0) {
        return std::nullopt;
    }
    if (i < n && (limpo[i] == QLatin1Char('e') || limpo[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (limpo[i] == QLatin1Char('+') || limpo[i] == QLatin1Char('-'))) {
            ++i;
        }
        const qsizetype inicioExpoente = i;
        for (; i < n && digito(limpo[i]); ++i) {
        }
        if (i == inicioExpoente) {
            return std::nullopt;
        }
    }
    if (i != n) {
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

// The weight field of one frame's content (what lies between STX and its end): 5 to 8
// characters, optionally followed by "kg"; a longer frame carries price and total after the
// weight, which is its first 6 characters. None when the content is no weight frame.
std::optional<QString> campoDoQuadro(const QString &conteudo) {
    qsizetype fim = conteudo.size();
    const bool comUnidade = fim >= 2 && minusculaIgual(conteudo[fim - 2], 'k') &&
                            minusculaIgual(conteudo[fim - 1], 'g');
    if (comUnidade) {
        fim -= 2;
        while (fim > 0 && conteudo[fim - 1] == QLatin1Char(' ')) {
            --fim;
        }
        if (fim > 0 && fim <= campoMaximo) {
            return conteudo.left(fim);
        }
    }
    if (conteudo.size() >= campoMinimo && conteudo.size() <= campoMaximo) {
        return conteudo;
    }
    if (conteudo.size() > quadroComPreco) {
        // Weight, price and total: the weight field is a number or a status, never text.
        const QString campo = conteudo.left(pesoDoQuadroComPreco);
        const bool status = campo.front() == QLatin1Char('I') ||
                            campo.front() == QLatin1Char('N') || campo.front() == QLatin1Char('S');
        const bool numero = std::all_of(campo.cbegin(), campo.cend(), [](QChar c) {
            return digito(c) || QStringView(u" .,+-").contains(c);
        });
        if (status || numero) {
            return campo;
        }
    }
    return std::nullopt;
}

} // namespace

QByteArray LayoutLeitura::semCodigosEsc(const QByteArray &bytes) {
    if (!bytes.contains(esc)) {
        return bytes;
    }
    QByteArray limpo;
    limpo.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        if (bytes[i] != esc) {
            limpo += bytes[i++];
            continue;
        }
        // ESC @ (reset) and the cuts have no parameter, ESC p (drawer) three; the print modes
        // (ESC ! n, ESC E n, ESC a n, ...) one.
        const char comando = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        qsizetype tamanho = 3;
        if (comando == '@' || comando == 'i' || comando == 'm') {
            tamanho = 2;
        } else if (comando == 'p') {
            tamanho = 5;
        }
        i += tamanho;
    }
    return limpo;
}

bool LayoutLeitura::quadroAberto(const QByteArray &bytes, EnumModeloBalanca modelo) {
    if (bytes.isEmpty()) {
        return false;
    }
    for (const char byte : bytes) {
        if (static_cast<unsigned char>(byte) > 0x7F) {
            return false;
        }
    }
    if (modelo.linhasUrano()) {
        return bytes.back() != '\r' && bytes.back() != '\n';
    }
    const qsizetype fim = std::max(bytes.lastIndexOf('\x03'), bytes.lastIndexOf('\r'));
    return bytes.lastIndexOf('\x02') > fim;
}

bool LayoutLeitura::quadroReconhecido(const QByteArray &bytes, EnumModeloBalanca modelo) {
    BalancaConfig config;
    config.modeloBalanca = modelo;
    try {
        all(bytes, config);
        return true;
    } catch (const LeituraBalancaPesoInstavelException &) {
    } catch (const LeituraBalancaException &) {
        // Negative, overload, or a frame of the right shape that is no number.
        return true;
    } catch (const BalancaException &) {
        return false;
    }
    // Moving, or nothing at all: a moving frame is a frame.
    const QString texto = QString::fromLatin1(bytes);
    if (modelo.linhasUrano()) {
        return texto.contains(QLatin1String("PESO"));
    }
    const QList<QStringView> pecas = QStringView(texto).split(stx);
    for (qsizetype i = 1; i < pecas.size(); ++i) {
        const QStringView peca = pecas[i];
        qsizetype fim = 0;
        while (fim < peca.size() && peca[fim] != etx && peca[fim] != cr) {
            ++fim;
        }
        if (fim < peca.size() && campoDoQuadro(peca.left(fim).toString())) {
            return true;
        }
    }
    return false;
}

double LayoutLeitura::all(const QByteArray &bytes, const BalancaConfig &config) {
    if (!config.modeloBalanca) {
        throw BalancaException(QStringLiteral("Modelo da balança não configurado."));
    }
    const bool linhas = config.modeloBalanca->linhasUrano();
    // A printer-style line's ESC parameters may be any byte; only the text is checked.
    for (const char byte : linhas ? semCodigosEsc(bytes) : bytes) {
        if (static_cast<unsigned char>(byte) > 0x7F) {
            throw BalancaException(TextosBalanca::respostaIlegivel);
        }
    }
    const QString texto = QString::fromLatin1(bytes);
    switch (*config.modeloBalanca) {
    case EnumModeloBalanca::toledo:
    case EnumModeloBalanca::upx:
    case EnumModeloBalanca::elgin:
    case EnumModeloBalanca::filizola:
        return toledo(texto);
    case EnumModeloBalanca::urano:
    case EnumModeloBalanca::uranoEot:
        return urano(texto);
    }
    throw BalancaException(QStringLiteral("Modelo da balança não configurado."));
}

double LayoutLeitura::toledo(const QString &text) {
    std::optional<QString> candidato;
    const QList<QStringView> pecas = QStringView(text).split(stx);
    for (qsizetype i = 0; i < pecas.size(); ++i) {
        const QStringView peca = pecas[i];
        if (peca.isEmpty()) {
            continue;
        }
        if (i == 0) {
            // Bytes before the first STX: the tail of a cut frame counts only in the exact
            // shapes of a whole frame without its STX.
            const QChar fim = peca.back();
            if ((fim == cr && peca.size() == 7) || (fim == etx && peca.size() == 6)) {
                candidato = peca.chopped(1).toString();
            }
            continue;
        }
        qsizetype fim = 0;
        while (fim < peca.size() && peca[fim] != etx && peca[fim] != cr) {
            ++fim;
        }
        if (fim == peca.size()) {
            // Cut: its end has not arrived.
            continue;
        }
        if (const auto campo = campoDoQuadro(peca.left(fim).toString())) {
            candidato = campo;
        }
    }
    if (!candidato) {
        throw LeituraBalancaPesoInstavelException();
    }
    // The most recent frame of the answer decides.
    switch (candidato->front().unicode()) {
    case 'I':
        throw LeituraBalancaPesoInstavelException();
    case 'N':
        throw LeituraBalancaException(TextosBalanca::pesoNegativo, *candidato);
    case 'S':
        throw LeituraBalancaException(TextosBalanca::pesoAcima, *candidato);
    default:
        break;
    }
    QString numero = *candidato;
    numero.replace(QLatin1Char(','), QLatin1Char('.'));
    const std::optional<double> valor = converterNumero(numero);
    if (!valor) {
        throw LeituraBalancaException(mensagemNumeroInvalido(*candidato), *candidato);
    }
    // Decimal places as the frame writes them; without a point the field is in grams.
    return numero.contains(QLatin1Char('.')) ? *valor : *valor / 1000;
}

double LayoutLeitura::urano(const QString &text) {
    const bool impressora = text.contains(QChar(esc));
    const QString limpo = impressora ? QString::fromLatin1(semCodigosEsc(text.toLatin1())) : text;

    // Each line: "PESO", the label up to ": ", the number up to "kg" or " g"; the last such
    // line wins. A printer-style line marks a stable weight with "*" before PESO.
    std::optional<QString> ultimo;
    bool ultimoComEstrela = false;
    const QStringView todo(limpo);
    qsizetype inicioLinha = 0;
    while (inicioLinha <= todo.size()) {
        qsizetype fimLinha = inicioLinha;
        while (fimLinha < todo.size() && todo[fimLinha] != cr && todo[fimLinha] != lf) {
            ++fimLinha;
        }
        const QStringView linha = todo.mid(inicioLinha, fimLinha - inicioLinha);
        qsizetype pos = 0;
        for (;;) {
            const qsizetype peso = linha.indexOf(QLatin1String("PESO"), pos);
            if (peso < 0) {
                break;
            }
            const bool estrela = linha.mid(pos, peso - pos).contains(QLatin1Char('*'));
            const qsizetype doisPontos = linha.indexOf(QLatin1Char(':'), peso + 4);
            if (doisPontos < 0) {
                break;
            }
            qsizetype unidade = -1;
            qsizetype depois = -1;
            for (qsizetype j = doisPontos + 1; j + 1 < linha.size(); ++j) {
                if (minusculaIgual(linha[j + 1], 'g') &&
                    (minusculaIgual(linha[j], 'k') || linha[j] == QLatin1Char(' '))) {
                    unidade = j;
                    depois = j + 2;
                    break;
                }
            }
            if (unidade < 0) {
                break;
            }
            ultimo = linha.mid(doisPontos + 1, unidade - doisPontos - 1).toString();
            ultimoComEstrela = estrela;
            pos = depois;
        }
        inicioLinha = fimLinha + 1;
    }

    std::optional<QString> numero;
    if (ultimo && !ultimo->trimmed().isEmpty()) {
        if (impressora && !ultimoComEstrela) {
            throw LeituraBalancaPesoInstavelException();
        }
        numero = ultimo;
    } else {
        numero = uranoFallback(limpo);
    }
    if (!numero) {
        throw LeituraBalancaPesoInstavelException();
    }
    QString valorTexto = numero->trimmed();
    const bool virgulaDecimal = valorTexto.contains(QLatin1Char(','));
    valorTexto.remove(QLatin1Char('.'));
    valorTexto.replace(QLatin1Char(','), QLatin1Char('.'));
    if (valorTexto.trimmed().isEmpty()) {
        return 0;
    }
    const std::optional<double> valor = converterNumero(valorTexto);
    if (!valor) {
        throw LeituraBalancaException(mensagemNumeroInvalido(valorTexto), text);
    }
    return virgulaDecimal ? *valor : *valor / 1000;
}

std::optional<QString> LayoutLeitura::uranoFallback(const QString &text) {
    // Numbers with one to six integer digits (the last six of a longer run) and exactly three
    // decimals after "." or ",", with the sign just before them, left to right without
    // overlapping: what a search for [+-]?\d{1,6}[.,]\d{3} finds.
    std::optional<QString> ultimo;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!digito(text[i])) {
            ++i;
            continue;
        }
        const qsizetype inicioRun = i;
        while (i < n && digito(text[i])) {
            ++i;
        }
        const qsizetype fimRun = i;
        const bool separador =
            i < n && (text[i] == QLatin1Char('.') || text[i] == QLatin1Char(','));
        const bool tresDecimais = separador && i + 3 < n && digito(text[i + 1]) &&
                                  digito(text[i + 2]) && digito(text[i + 3]);
        if (!tresDecimais) {
            continue;
        }
        qsizetype inicio = std::max(inicioRun, fimRun - 6);
        if (inicio == inicioRun && inicio > 0 &&
            (text[inicio - 1] == QLatin1Char('+') || text[inicio - 1] == QLatin1Char('-'))) {
            --inicio;
        }
        const qsizetype fim = fimRun + 4;
        QString grupo = text.mid(inicio, fim - inicio);
        grupo.replace(QLatin1Char(','), QLatin1Char('.'));
        if (converterNumero(grupo).value_or(0) > 0) {
            return grupo;
        }
        ultimo = grupo;
        i = fim;
    }
    return ultimo;
}
