#include "receipt/comprovante.h"

#include "receipt/comprovante_bar_code.h"

namespace {

// Texts come from peers and settings (company name, service number, comanda items): a control
// character among them would reach the printer as a command (ESC, GS: cut, reset, cash drawer).
// Only the builder's own commands may carry those bytes.
QString semControle(QString texto) {
    texto.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    return texto;
}

} // namespace

Comprovante::Comprovante(int numeroColunas, const ComandosImpressora &config,
                         EnumAcentuacao acentuacao)
    : m_numeroColunas(numeroColunas)
    , m_config(config)
    , m_acentuacao(acentuacao) {
    if (numeroColunas < 1) {
        // Wrapping by zero columns would never end.
        throw ComprovanteException(
            QStringLiteral("Número de colunas inválido: %1").arg(numeroColunas));
    }
    initialize();
}

void Comprovante::initialize() {
    m_bytes.append(m_config.comandoInicializacao());
    m_bytes.append(m_acentuacao.comandoSelecao());
}

void Comprovante::text(const QString &texto, const ComprovanteTextoOpcoes &opcoes) {
    if (opcoes.bold || opcoes.dobroAltura) {
        m_bytes.append(m_config.comandoDeFonteAdaptativo(opcoes.bold, opcoes.dobroAltura));
    }
    const QStringList partes = texto.split(u'\n');
    for (const QString &parte : partes) {
        alinhamentoDoTexto(m_acentuacao.codificar(semControle(parte)), opcoes.alignment);
        m_bytes.append(m_config.comandoAvancoLinha());
    }
    m_bytes.append(m_config.comandoRetornaFontePadrao());
}

void Comprovante::alinhamentoDoTexto(const QByteArray &linha, ComprovanteAlignment alignment) {
    const qsizetype colunas = m_numeroColunas;
    QByteArrayView resto(linha);
    while (resto.size() > colunas) {
        m_bytes.append(resto.first(colunas));
        m_bytes.append(m_config.comandoAvancoLinha());
        resto = resto.sliced(colunas);
    }
    const qsizetype livres = colunas - resto.size();
    switch (alignment) {
    case ComprovanteAlignment::left:
        break;
    case ComprovanteAlignment::center:
        // Half rounded away from zero: 27 free columns give 14 spaces.
        m_bytes.append(QByteArray((livres + 1) / 2, ' '));
        break;
    case ComprovanteAlignment::right:
        m_bytes.append(QByteArray(livres, ' '));
        break;
    }
    m_bytes.append(resto);
}

void Comprovante::textLeftAndRight(const QString &esquerda, const QString &direitaRecebida,
                                   const ComprovanteFonteOpcoes &opcoes) {
    const qsizetype colunas = m_numeroColunas;
    // Measured as printed; a line break would split the line.
    QString textoEsquerda = semControle(esquerda);
    const QString direita = semControle(direitaRecebida);
    if (textoEsquerda.size() + direita.size() >= colunas - 1) {
        if (direita.size() > colunas - 1) {
            textoEsquerda.clear();
        } else {
            textoEsquerda = textoEsquerda.left(colunas - 1 - direita.size());
        }
    }
    const qsizetype total = textoEsquerda.size() + direita.size();
    if (total < colunas) {
        textoEsquerda += QString(colunas - total, u' ');
    }
    text(textoEsquerda + direita, {ComprovanteAlignment::left, opcoes.bold, opcoes.dobroAltura});
}

void Comprovante::line(int n) {
    for (int i = 0; i < n; ++i) {
        m_bytes.append(m_config.comandoAvancoLinha());
    }
}

void Comprovante::hr(const QString &texto) {
    // An empty text has no character to repeat: the rule is left blank.
    const QString imprimivel = semControle(texto);
    text(imprimivel.isEmpty() ? QString() : QString(m_numeroColunas, imprimivel.at(0)));
}

void Comprovante::cut() {
    line(5);
    m_bytes.append(m_config.comandoCorte());
}

QCoro::Task<> Comprovante::barCode(const QString &codigo) {
    ComprovanteBarCode barCode(codigo, m_numeroColunas, m_config);
    const QByteArray faixas = co_await barCode.builder();
    m_bytes.append(faixas);
}

QCoro::Task<QByteArray> Comprovante::getBytes() {
    // A copy on purpose: QCoro 0.8 moves from a non-const lvalue given to co_return, which would
    // empty the buffer.
    co_return QByteArray(m_bytes);
}
