#include "widgets/texto_grande.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace {

// The one buffer of coloured pixels, for rasterising and for blending: a weighing screen's figure
// in one band, a long status line in a few.
constexpr qsizetype limiteRascunho = 256 * 1024;

} // namespace

CacheTextoGrande::CacheTextoGrande(qsizetype limiteBytes)
    : m_limite(limiteBytes) {}

bool CacheTextoGrande::cacheavel(const QPainter &p) {
    const QFont &fonte = p.font();
    const QPen &caneta = p.pen();
    // Fonts in points would be resolved at another resolution on the mask; a scaled or rotated
    // painter would blur the mask.
    return fonte.pixelSize() >= pxMinimo && p.deviceTransform().type() <= QTransform::TxTranslate &&
           p.compositionMode() == QPainter::CompositionMode_SourceOver &&
           caneta.style() == Qt::SolidLine && caneta.brush().style() == Qt::SolidPattern;
}

QImage CacheTextoGrande::rascunho(int largura, int linhas) {
    const size_t pixels = size_t(largura) * size_t(linhas);
    if (m_rascunho.size() < pixels) {
        m_rascunho.resize(pixels);
    }
    return QImage(reinterpret_cast<uchar *>(m_rascunho.data()), largura, linhas, largura * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

int CacheTextoGrande::linhasPorFaixa(int largura) {
    return std::max(1, int(limiteRascunho / (qsizetype(largura) * 4)));
}

CacheTextoGrande::Entrada CacheTextoGrande::rasterizar(const QPainter &p, const QRectF &local,
                                                       int alinhamento, const QString &texto) {
    const QFontMetricsF fm(p.font());
    const QRectF logico = fm.boundingRect(local, alinhamento, texto);
    // Glyphs may ink a little beyond the text's logical box: a margin around it, widened when ink
    // reaches its edge, and cropped away afterwards.
    for (qreal folga = std::ceil(fm.height() / 16);; folga *= 2) {
        const QRect area = logico.adjusted(-folga, -folga, folga, folga).toAlignedRect();
        const int largura = area.width();
        const int altura = area.height();
        QImage cobertura(largura, altura, QImage::Format_Alpha8);
        // Painted in bands of premultiplied ARGB: into any other format Qt splits each fill
        // among its worker threads, dozens of thread switches per text.
        for (int y0 = 0; y0 < altura; y0 += linhasPorFaixa(largura)) {
            const int linhas = std::min(linhasPorFaixa(largura), altura - y0);
            QImage faixa = rascunho(largura, linhas);
            faixa.fill(Qt::transparent);
            {
                QPainter m(&faixa);
                m.setClipRect(0, 0, largura, linhas);
                m.setRenderHints(p.renderHints());
                m.setLayoutDirection(p.layoutDirection());
                m.setFont(p.font());
                m.setPen(QColor(Qt::black));
                // Whole pixels only: the glyphs fall on the same subpixel places as on the
                // device.
                m.translate(-area.left(), -(area.top() + y0));
                m.drawText(local, alinhamento, texto);
            }
            for (int y = 0; y < linhas; ++y) {
                const auto *origem = reinterpret_cast<const QRgb *>(faixa.constScanLine(y));
                uchar *destino = cobertura.scanLine(y0 + y);
                for (int x = 0; x < largura; ++x) {
                    destino[x] = uchar(qAlpha(origem[x]));
                }
            }
        }

        // The inked box: rows with any coverage, and in them the first and last covered column.
        int topo = altura;
        int base = -1;
        int esquerda = largura;
        int direita = -1;
        for (int y = 0; y < altura; ++y) {
            const uchar *linha = cobertura.constScanLine(y);
            const uchar *fim = linha + largura;
            const uchar *primeiro = std::find_if(linha, fim, [](uchar a) { return a != 0; });
            if (primeiro == fim) {
                continue;
            }
            const auto ultimo =
                std::find_if(std::make_reverse_iterator(fim), std::make_reverse_iterator(primeiro),
                             [](uchar a) { return a != 0; });
            topo = std::min(topo, y);
            base = y;
            esquerda = std::min(esquerda, int(primeiro - linha));
            direita = std::max(direita, int(ultimo.base() - linha) - 1);
        }
        Entrada entrada;
        if (base < 0) {
            return entrada;
        }
        const bool cortado =
            topo == 0 || esquerda == 0 || base == altura - 1 || direita == largura - 1;
        if (cortado && folga < fm.height() * 4) {
            continue;
        }
        entrada.mascara = cobertura.copy(esquerda, topo, direita - esquerda + 1, base - topo + 1);
        entrada.origem = area.topLeft() + QPoint(esquerda, topo);
        return entrada;
    }
}

void CacheTextoGrande::definirLimite(qsizetype limiteBytes) {
    m_limite = limiteBytes;
    liberar(QString());
}

void CacheTextoGrande::guardar(const QString &chave, Entrada entrada) {
    const qsizetype tamanho = entrada.mascara.sizeInBytes();
    m_entradas.insert(chave, std::move(entrada));
    m_bytes += tamanho;
    liberar(chave);
}

void CacheTextoGrande::liberar(const QString &manter) {
    while (m_bytes > m_limite && !m_entradas.isEmpty()) {
        auto maisAntiga = m_entradas.end();
        quint64 uso = std::numeric_limits<quint64>::max();
        for (auto it = m_entradas.begin(); it != m_entradas.end(); ++it) {
            if (it.key() != manter && it->uso < uso) {
                uso = it->uso;
                maisAntiga = it;
            }
        }
        if (maisAntiga == m_entradas.end()) {
            break;
        }
        m_bytes -= maisAntiga->mascara.sizeInBytes();
        m_entradas.erase(maisAntiga);
    }
}

void CacheTextoGrande::desenhar(QPainter &p, const QRectF &caixa, int alinhamento,
                                const QString &texto) {
    if (texto.isEmpty()) {
        return;
    }
    if (!cacheavel(p)) {
        p.drawText(caixa, alinhamento, texto);
        return;
    }
    // The mask is kept for the box's place within a device pixel: the same text at another
    // fraction of a pixel is drawn with other coverage.
    const QTransform dispositivo = p.deviceTransform();
    const QPointF deslocamento(dispositivo.dx(), dispositivo.dy());
    const QPointF canto = caixa.topLeft() + deslocamento;
    const QPoint inteiro(qFloor(canto.x()), qFloor(canto.y()));
    const QRectF local(canto - QPointF(inteiro), caixa.size());
    const QChar sep(u'\x1f');
    const QString chave =
        p.font().key() + sep + QString::number(alinhamento) + sep +
        QString::number(local.x(), 'g', 17) + sep + QString::number(local.y(), 'g', 17) + sep +
        QString::number(local.width(), 'g', 17) + sep + QString::number(local.height(), 'g', 17) +
        sep + QString::number(int(p.layoutDirection())) + sep +
        QString::number(int(p.renderHints())) + sep + texto;

    auto it = m_entradas.find(chave);
    Entrada avulsa;
    Entrada *entrada = nullptr;
    if (it != m_entradas.end()) {
        entrada = &*it;
    } else {
        avulsa = rasterizar(p, local, alinhamento, texto);
        ++m_rasterizacoes;
        if (avulsa.mascara.sizeInBytes() <= m_limite) {
            guardar(chave, std::move(avulsa));
            entrada = &m_entradas[chave];
        } else {
            // Too large to keep: drawn this once.
            entrada = &avulsa;
        }
    }
    entrada->uso = ++m_relogio;
    if (entrada->mascara.isNull()) {
        return;
    }
    const QRgb cor = p.pen().color().rgba();
    if (!m_tabelaPronta || m_corTabela != cor) {
        const int alfa = qAlpha(cor);
        for (int i = 0; i < 256; ++i) {
            m_tabela[i] =
                qPremultiply(qRgba(qRed(cor), qGreen(cor), qBlue(cor), (i * alfa + 127) / 255));
        }
        m_corTabela = cor;
        m_tabelaPronta = true;
    }
    // Coloured a band at a time into premultiplied pixels, which Qt blends on its fast path
    // (an alpha-only or indexed image goes through its generic one, ten times slower).
    const QImage &mascara = entrada->mascara;
    const int largura = mascara.width();
    const QPointF destino = QPointF(inteiro + entrada->origem) - deslocamento;
    for (int y0 = 0; y0 < mascara.height(); y0 += linhasPorFaixa(largura)) {
        const int linhas = std::min(linhasPorFaixa(largura), mascara.height() - y0);
        QImage faixa = rascunho(largura, linhas);
        for (int y = 0; y < linhas; ++y) {
            const uchar *origem = mascara.constScanLine(y0 + y);
            auto *linha = reinterpret_cast<QRgb *>(faixa.scanLine(y));
            for (int x = 0; x < largura; ++x) {
                linha[x] = m_tabela[origem[x]];
            }
        }
        p.drawImage(destino + QPointF(0, y0), faixa);
    }
}
