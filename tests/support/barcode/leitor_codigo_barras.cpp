/*
 * Turns printer bytes back into text lines, pictures and cuts, then reads the bar codes in the
 * pictures. One pass walks the stream while holding the current font, code page, unfinished line
 * and pending bands. Bands pile up until text, a cut or the end of the stream closes them into one
 * picture, which is scanned for EAN-13 on the spot. Bytes it cannot interpret are logged as errors
 * with their offset, and reading goes on after them, except for a truncated band, which ends the
 * pass.
 */
#include "support/barcode/leitor_codigo_barras.h"

#include <QPainter>

#include <zbar.h>

#include <iconv.h>
#include <memory>
#include <optional>

namespace LeitorCodigoBarras {

namespace {

struct Faixa {
    int colunas = 0;
    int pontos = 0; // 8 or 24 dots tall
    QByteArray dados;
};

// The picture is as wide as the widest band and as tall as all of them together; narrower bands
// leave white paper on their right.
QImage empilhar(const QList<Faixa> &faixas) {
    int largura = 0;
    int altura = 0;
    for (const Faixa &f : faixas) {
        largura = std::max(largura, f.colunas);
        altura += f.pontos;
    }
    QImage imagem(largura, altura, QImage::Format_Grayscale8);
    imagem.fill(255);
    int topo = 0;
    for (const Faixa &f : faixas) {
        const int bytesPorColuna = f.pontos / 8;
        for (int coluna = 0; coluna < f.colunas; ++coluna) {
            for (int ponto = 0; ponto < f.pontos; ++ponto) {
                // Data runs column by column, top dot in the highest bit. In a 24-dot band, dot 9
                // of column 2 is in byte 2 * 3 + 1 = 7, under mask 0x40.
                const auto byte =
                    static_cast<unsigned char>(f.dados.at(coluna * bytesPorColuna + ponto / 8));
                if (byte & (0x80 >> (ponto % 8))) {
                    imagem.scanLine(topo + ponto)[coluna] = 0;
                }
            }
        }
        topo += f.pontos;
    }
    return imagem;
}

} // namespace

QStringList ImpressoLido::textos() const {
    QStringList t;
    for (const LinhaImpressa &l : linhas) {
        t << l.texto;
    }
    return t;
}

QStringList ImpressoLido::codigos() const {
    QStringList c;
    for (const ImagemImpressa &i : imagens) {
        c << i.codigos;
    }
    return c;
}

ImpressoLido ler(const QByteArray &bytes) {
    ImpressoLido lido;
    int fonte = 0;
    QByteArray linha;
    QList<Faixa> faixas;
    bool emImagem = false; // the last thing printed was a band

    const auto fecharImagem = [&] {
        if (!faixas.isEmpty()) {
            ImagemImpressa img;
            img.imagem = empilhar(faixas);
            img.faixas = static_cast<int>(faixas.size());
            img.codigos = decodificarEan13(img.imagem);
            lido.imagens << img;
            faixas.clear();
        }
        emImagem = false;
    };
    const auto byteEm = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };

    // The code page chosen with ESC t n (none: UTF-8, the folded text of "Sem acentos").
    std::optional<int> pagina;
    // Runs when a line ends, so the whole line is decoded with the page in force at that moment.
    const auto texto = [&pagina](const QByteArray &linhaBytes) {
        if (!pagina) {
            return QString::fromUtf8(linhaBytes);
        }
        // Only 2, 3 and 16 are ever stored in pagina, so the last case stands for 16.
        const char *nome = *pagina == 3 ? "CP860" : *pagina == 2 ? "CP850" : "CP1252";
        iconv_t conversor = iconv_open("UTF-8", nome);
        QByteArray entrada = linhaBytes;
        // Four bytes is the longest UTF-8 character, so one input byte never outgrows its share of
        // the output.
        QByteArray saida(linhaBytes.size() * 4 + 4, '\0');
        char *de = entrada.data();
        size_t restantes = static_cast<size_t>(entrada.size());
        char *para = saida.data();
        size_t livres = static_cast<size_t>(saida.size());
        const size_t r = iconv(conversor, &de, &restantes, &para, &livres);
        iconv_close(conversor);
        if (r == static_cast<size_t>(-1)) {
            return QStringLiteral("<página %1 inválida>").arg(*pagina);
        }
        // iconv leaves the count of unused bytes in livres; the rest is the converted text.
        return QString::fromUtf8(saida.constData(), saida.size() - static_cast<qsizetype>(livres));
    };

    qsizetype i = 0;
    const qsizetype n = bytes.size();
    while (i < n) {
        const unsigned char b = byteEm(i);
        if (b == 0x0a) {
            // emImagem stays set here, so bands separated by line feeds still join into one
            // picture, and further empty feeds make no lines either.
            if (emImagem && linha.isEmpty()) {
                ++i;
                continue;
            }
            fecharImagem();
            // The flags come from the last font byte: 24 gives bold and double height, 1 the
            // reduced font.
            lido.linhas << LinhaImpressa{texto(linha), (fonte & 8) != 0, (fonte & 16) != 0,
                                         (fonte & 1) != 0};
            linha.clear();
            ++i;
        } else if (b == 0x1b && i + 1 < n) {
            const unsigned char c = byteEm(i + 1);
            if (c == 0x40) {
                fonte = 0;
                ++lido.inicializacoes;
                i += 2;
            } else if (c == 0x21 && i + 2 < n) {
                fonte = byteEm(i + 2);
                i += 3;
            } else if (c == 0x6d || c == 0x69) {
                fecharImagem();
                ++lido.cortes;
                i += 2;
            } else if (c == 0x32) {
                // Line spacing prints nothing, so the pending picture stays open and a following
                // LF still counts as its feed.
                i += 2;
            } else if (c == 0x74 && i + 2 < n) {
                const int n2 = byteEm(i + 2);
                if (n2 == 2 || n2 == 3 || n2 == 16) {
                    pagina = n2;
                } else {
                    // The page chosen earlier stays in force.
                    lido.erros << QStringLiteral("página %1 em %2").arg(n2).arg(i);
                }
                i += 3;
            } else if (c == 0x33 && i + 2 < n) {
                i += 3;
            } else if (c == 0x2a && i + 4 < n) {
                const unsigned char modo = byteEm(i + 2);
                Faixa f;
                // The width comes low byte first: 44 and 1 make 44 + 256 = 300 columns, which at
                // 24 dots take 900 bytes.
                f.colunas = byteEm(i + 3) + 256 * byteEm(i + 4);
                f.pontos = (modo & 0x20) ? 24 : 8;
                const qsizetype tamanho = qsizetype(f.colunas) * f.pontos / 8;
                if (i + 5 + tamanho > n) {
                    lido.erros << QStringLiteral("faixa cortada em %1").arg(i);
                    // Leaves the whole loop, since the rest is only part of a band; the bands and
                    // text read before it are still delivered below.
                    break;
                }
                f.dados = bytes.mid(i + 5, tamanho);
                faixas << f;
                emImagem = true;
                i += 5 + tamanho;
            } else {
                lido.erros << QStringLiteral("ESC %1 em %2").arg(c).arg(i);
                i += 2;
            }
        } else if (b == 0x1d && i + 2 < n && byteEm(i + 1) == 0x56) {
            fecharImagem();
            ++lido.cortes;
            const unsigned char m = byteEm(i + 2);
            // Modes 65 and 66 carry one more byte, the feed distance, which would otherwise be
            // read as text or a control.
            i += (m == 65 || m == 66) ? 4 : 3;
        } else if (b == 0x00) {
            // Some modes send a lone zero where others cut: the printer ignores it.
            ++i;
        } else if (b < 0x20) {
            lido.erros << QStringLiteral("controle %1 em %2").arg(b).arg(i);
            ++i;
        } else {
            // Text ends the picture above it, so bands printed after this line start a new one.
            fecharImagem();
            linha.append(static_cast<char>(b));
            ++i;
        }
    }
    fecharImagem();
    // Text without a closing LF still counts as a line.
    if (!linha.isEmpty()) {
        lido.linhas << LinhaImpressa{texto(linha), (fonte & 8) != 0, (fonte & 16) != 0,
                                     (fonte & 1) != 0};
    }
    return lido;
}

namespace {

// The codes of one symbology zbar reads in a picture.
QStringList decodificar(const QImage &imagem, zbar::zbar_symbol_type_t tipo) {
    // A quiet margin as paper around the print.
    constexpr int margem = 20;
    QImage cinza(imagem.width() + 2 * margem, imagem.height() + 2 * margem,
                 QImage::Format_Grayscale8);
    cinza.fill(255);
    {
        // The block ends the painter before the pixels are read.
        QPainter pintor(&cinza);
        pintor.drawImage(margem, margem, imagem.convertToFormat(QImage::Format_Grayscale8));
    }
    // zbar wants the rows without padding.
    QByteArray y800;
    y800.reserve(qsizetype(cinza.width()) * cinza.height());
    for (int y = 0; y < cinza.height(); ++y) {
        // QImage pads rows to four bytes: a 101-pixel row takes 104, and only the first 101 are
        // copied.
        y800.append(reinterpret_cast<const char *>(cinza.constScanLine(y)), cinza.width());
    }

    std::unique_ptr<zbar::zbar_image_scanner_t, decltype(&zbar::zbar_image_scanner_destroy)>
        scanner(zbar::zbar_image_scanner_create(), &zbar::zbar_image_scanner_destroy);
    // Everything is switched off first, so that only the requested symbology is left on.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), tipo, zbar::ZBAR_CFG_ENABLE, 1);

    std::unique_ptr<zbar::zbar_image_t, decltype(&zbar::zbar_image_destroy)> img(
        zbar::zbar_image_create(), &zbar::zbar_image_destroy);
    zbar::zbar_image_set_format(img.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(img.get(), static_cast<unsigned>(cinza.width()),
                              static_cast<unsigned>(cinza.height()));
    // With no cleanup handler zbar does not own the buffer; y800 is declared before img and so
    // outlives it.
    zbar::zbar_image_set_data(img.get(), y800.constData(), static_cast<unsigned long>(y800.size()),
                              nullptr);

    QStringList codigos;
    if (zbar::zbar_scan_image(scanner.get(), img.get()) > 0) {
        for (const zbar::zbar_symbol_t *s = zbar::zbar_image_first_symbol(img.get()); s;
             s = zbar::zbar_symbol_next(s)) {
            if (zbar::zbar_symbol_get_type(s) == tipo) {
                codigos << QString::fromLatin1(zbar::zbar_symbol_get_data(s));
            }
        }
    }
    return codigos;
}

} // namespace

QStringList decodificarEan13(const QImage &imagem) {
    return decodificar(imagem, zbar::ZBAR_EAN13);
}

QStringList decodificarQrCode(const QImage &imagem) {
    return decodificar(imagem, zbar::ZBAR_QRCODE);
}

} // namespace LeitorCodigoBarras
