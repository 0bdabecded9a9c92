#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QRectF>
#include <QRgb>
#include <QString>

#include <vector>

class QPainter;

// Large texts kept as coverage masks between paints. Qt's raster engine caches glyphs only up to
// 64 px and fills larger ones as paths on every paint, which made the weighing screen's figures
// and status line most of its CPU; a mask is filled once and then only blended in its colour.
// What it draws is what QPainter::drawText(caixa, alinhamento, texto) draws with the painter's
// font and pen.
class CacheTextoGrande {
public:
    // Smaller texts are left to Qt's own glyph cache.
    static constexpr int pxMinimo = 65;

    // The masks are dropped least recently used first once they pass `limiteBytes`; besides them
    // the cache keeps one buffer of 256 KiB.
    explicit CacheTextoGrande(qsizetype limiteBytes = 512 * 1024);

    void desenhar(QPainter &p, const QRectF &caixa, int alinhamento, const QString &texto);

    qsizetype entradas() const { return m_entradas.size(); }
    qsizetype bytes() const { return m_bytes; }
    // Texts filled into a mask so far: the ones drawn from a kept mask are not counted.
    qsizetype rasterizacoes() const { return m_rasterizacoes; }
    void definirLimite(qsizetype limiteBytes);

private:
    struct Entrada {
        // Coverage only (Alpha8): a quarter of the memory of the coloured pixels.
        QImage mascara;
        // Where the mask's first pixel stands, from the whole device pixel under the box.
        QPoint origem;
        quint64 uso = 0;
    };

    static bool cacheavel(const QPainter &p);
    // The buffer as an image of `largura` × `linhas`, and how many rows of that width fit it.
    QImage rascunho(int largura, int linhas);
    static int linhasPorFaixa(int largura);
    Entrada rasterizar(const QPainter &p, const QRectF &local, int alinhamento,
                       const QString &texto);
    void guardar(const QString &chave, Entrada entrada);
    // Drops the least recently used masks, never `manter`'s, until within the limit.
    void liberar(const QString &manter);

    QHash<QString, Entrada> m_entradas;
    qsizetype m_limite;
    qsizetype m_bytes = 0;
    quint64 m_relogio = 0;
    qsizetype m_rasterizacoes = 0;
    // The pen's colour, premultiplied, at each coverage.
    QRgb m_tabela[256] = {};
    QRgb m_corTabela = 0;
    bool m_tabelaPronta = false;
    std::vector<quint32> m_rascunho;
};
