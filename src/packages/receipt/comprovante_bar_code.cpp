#include "receipt/comprovante_bar_code.h"

#include "receipt/fonte_digitos.h"

#include <QTransform>

#include <algorithm>
#include <array>

namespace {

constexpr int alturaDaFaixa = 24;
constexpr int limiteLowHigh = 8388608;

// Modules of one digit, most significant first: L (odd parity, left half), G (even parity, left
// half) and R (right half).
constexpr std::array<const char *, 10> padraoL = {"0001101", "0011001", "0010011", "0111101",
                                                  "0100011", "0110001", "0101111", "0111011",
                                                  "0110111", "0001011"};
constexpr std::array<const char *, 10> padraoG = {"0100111", "0110011", "0011011", "0100001",
                                                  "0011101", "0111001", "0000101", "0010001",
                                                  "0001001", "0010111"};
constexpr std::array<const char *, 10> padraoR = {"1110010", "1100110", "1101100", "1000010",
                                                  "1011100", "1001110", "1010000", "1000100",
                                                  "1001000", "1110100"};
// L/G choice of the six left digits, selected by the first digit (which has no bars).
constexpr std::array<const char *, 10> paridade = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL",
                                                   "LGLLGG", "LGGLLG", "LGGGLL", "LGLGLG",
                                                   "LGLGGL", "LGGLGL"};

int digitoVerificador(QStringView doze) {
    int soma = 0;
    for (int i = 0; i < 12; ++i) {
        soma += doze.at(i).digitValue() * (i % 2 == 0 ? 1 : 3);
    }
    return (10 - soma % 10) % 10;
}

// The 95 modules of the symbol: start guard, six left digits, centre guard, six right digits,
// end guard. '1' is a bar.
QByteArray modulos(const QString &codigo) {
    QByteArray m = "101";
    const int primeiro = codigo.at(0).digitValue();
    for (int i = 1; i <= 6; ++i) {
        const int d = codigo.at(i).digitValue();
        m += paridade[primeiro][i - 1] == 'L' ? padraoL[d] : padraoG[d];
    }
    m += "01010";
    for (int i = 7; i <= 12; ++i) {
        m += padraoR[codigo.at(i).digitValue()];
    }
    m += "101";
    return m;
}

bool moduloDeGuarda(int modulo) {
    return modulo < 3 || (modulo >= 45 && modulo < 50) || modulo >= 92;
}

// Row access instead of setPixel, which detaches and checks on every call.
QRgb *pixels(QImage &imagem, int y) {
    return reinterpret_cast<QRgb *>(imagem.scanLine(y));
}

void desenharDigito(QImage &imagem, int digito, int x, int y) {
    for (int gy = 0; gy < FonteDigitos::altura; ++gy) {
        for (int gx = 0; gx < FonteDigitos::largura; ++gx) {
            if (FonteDigitos::pixel(digito, gx, gy)) {
                pixels(imagem, y + gy)[x + gx] = qRgb(0, 0, 0);
            }
        }
    }
}

// Invert, flip horizontally, rotate by 270 degrees: the picture becomes h wide and w tall, one
// image row per printed column.
QImage asImage(const QImage &desenho) {
    QImage imagem = desenho.convertToFormat(QImage::Format_RGB32);
    imagem.invertPixels();
    imagem = imagem.mirrored(true, false);
    return imagem.transformed(QTransform().rotate(270));
}

// Every 8 luminance bytes become one byte, the first in the most significant bit.
QByteArray packBitsIntoBytes(const QByteArray &luminancia) {
    QByteArray bytes(luminancia.size() / 8, '\0');
    for (qsizetype i = 0; i < luminancia.size(); ++i) {
        if (static_cast<unsigned char>(luminancia.at(i)) > 127) {
            bytes[i / 8] = static_cast<char>(bytes.at(i / 8) | (0x80 >> (i % 8)));
        }
    }
    return bytes;
}

// Widens the image to the next multiple of the band height (always at least one more dot: the
// printers were tuned to that blank column) on black, cuts it into strips from the left and
// gives each strip's grey values row by row.
QList<QByteArray> toColumnFormat(const QImage &imagem) {
    const int largura = imagem.width() + alturaDaFaixa - imagem.width() % alturaDaFaixa;
    const QImage original = imagem.convertToFormat(QImage::Format_Grayscale8);
    QImage cinza(largura, imagem.height(), QImage::Format_Grayscale8);
    cinza.fill(0);
    for (int y = 0; y < cinza.height(); ++y) {
        std::copy_n(original.constScanLine(y), original.width(), cinza.scanLine(y));
    }
    QList<QByteArray> faixas;
    for (int x = 0; x < largura; x += alturaDaFaixa) {
        QByteArray luminancia;
        luminancia.reserve(alturaDaFaixa * cinza.height());
        for (int y = 0; y < cinza.height(); ++y) {
            luminancia.append(reinterpret_cast<const char *>(cinza.constScanLine(y)) + x,
                              alturaDaFaixa);
        }
        faixas.append(luminancia);
    }
    return faixas;
}

} // namespace

ComprovanteBarCode::ComprovanteBarCode(QString codigo, int numeroColunas,
                                       const ComandosImpressora &config)
    : m_codigo(std::move(codigo))
    , m_numeroColunas(numeroColunas)
    , m_config(config) {}

QString ComprovanteBarCode::validarEan13(const QString &codigo) {
    for (const QChar c : codigo) {
        if (c < u'0' || c > u'9') {
            throw ComprovanteException(
                QStringLiteral("O código de barras EAN-13 deve conter apenas dígitos."));
        }
    }
    if (codigo.size() != 12 && codigo.size() != 13) {
        throw ComprovanteException(
            QStringLiteral("O código de barras EAN-13 deve ter 12 ou 13 dígitos."));
    }
    const QString completo = codigo.left(12) + QString::number(digitoVerificador(codigo));
    if (codigo.size() == 13 && completo != codigo) {
        throw ComprovanteException(
            QStringLiteral("Dígito verificador do código de barras EAN-13 inválido."));
    }
    return completo;
}

QByteArray ComprovanteBarCode::intLowHigh(int valor) {
    if (valor < 0 || valor > limiteLowHigh) {
        throw ComprovanteException(
            QStringLiteral("Number too large. Can only output up to 8388608 in 2 bytes"));
    }
    QByteArray bytes;
    bytes.append(static_cast<char>(valor % 256));
    bytes.append(static_cast<char>((valor / 256) % 256));
    return bytes;
}

QImage ComprovanteBarCode::desenhar() const {
    const QString codigo = validarEan13(m_codigo);
    const int w = m_numeroColunas < 48 ? 350 : 550;
    const int h = w * 2 / 5;
    const int b = w * 4 / 5;
    const int x0 = (w - b) / 2;

    QImage imagem(w, h, QImage::Format_RGB32);
    imagem.fill(qRgb(255, 255, 255));

    // Whole-dot modules keep every bar the same width; at least nine modules of quiet zone on
    // each side inside the drawing width.
    const int modulo = b / (95 + 18);
    const int inicio = x0 + (b - 95 * modulo) / 2;
    const int topoDoTexto = h - FonteDigitos::altura - 2;
    const int fimDasBarras = topoDoTexto - 3;
    const int fimDasGuardas = topoDoTexto + FonteDigitos::altura / 2;

    const QByteArray barras = modulos(codigo);
    for (int i = 0; i < barras.size(); ++i) {
        if (barras.at(i) != '1') {
            continue;
        }
        const int fim = moduloDeGuarda(i) ? fimDasGuardas : fimDasBarras;
        for (int y = 0; y < fim; ++y) {
            QRgb *linha = pixels(imagem, y);
            std::fill(linha + inicio + i * modulo, linha + inicio + (i + 1) * modulo,
                      qRgb(0, 0, 0));
        }
    }

    // First digit in the quiet zone, the others centred under their seven modules.
    desenharDigito(imagem, codigo.at(0).digitValue(), inicio - 2 * modulo - FonteDigitos::largura,
                   topoDoTexto);
    const int largura = 7 * modulo;
    for (int i = 1; i <= 12; ++i) {
        const int celula = i <= 6 ? 3 + 7 * (i - 1) : 50 + 7 * (i - 7);
        const int x = inicio + celula * modulo + (largura - FonteDigitos::largura) / 2;
        desenharDigito(imagem, codigo.at(i).digitValue(), x, topoDoTexto);
    }
    return imagem;
}

QByteArray ComprovanteBarCode::construir() const {
    const QImage rodada = asImage(desenhar());
    QByteArray cabecalho = m_config.comandoImagem() + m_config.densidadeImagem();
    cabecalho += intLowHigh(rodada.height());

    QByteArray saida;
    for (const QByteArray &faixa : toColumnFormat(rodada)) {
        saida.append("\x1b\x33\x10", 3);
        saida.append(cabecalho);
        saida.append(packBitsIntoBytes(faixa));
        if (m_config.avancoAposFaixa()) {
            saida.append(m_config.comandoAvancoLinha());
        }
        saida.append("\x1b\x32", 2);
    }
    return saida;
}

QCoro::Task<QByteArray> ComprovanteBarCode::builder() {
    co_return construir();
}
