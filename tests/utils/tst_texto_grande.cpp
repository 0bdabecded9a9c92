// The large-text cache against QPainter::drawText itself: the same pixels, whether the mask is
// new, reused or recoloured, at whole and fractional places, and drawn directly where a mask
// would not be the same.
#include "theme/theme.h"
#include "widgets/texto_grande.h"

#include <QApplication>
#include <QPainter>
#include <QTest>

#include <cstdlib>
#include <functional>

namespace {

struct Cena {
    QSize tamanho{1400, 260};
    QColor fundo;
    QFont fonte;
    QColor cor;
    QRectF caixa;
    int alinhamento = Qt::AlignCenter;
    QTransform transformacao;
};

QFont fonte(const QString &familia, int px, bool negrito) {
    QFont f(familia);
    f.setPixelSize(px);
    f.setBold(negrito);
    return f;
}

// The scene painted with `desenhar` doing the text.
QImage pintar(const Cena &c, const std::function<void(QPainter &, const QString &)> &desenhar,
              const QString &texto) {
    QImage imagem(c.tamanho, QImage::Format_ARGB32_Premultiplied);
    imagem.fill(c.fundo);
    QPainter p(&imagem);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setTransform(c.transformacao);
    p.setFont(c.fonte);
    p.setPen(c.cor);
    desenhar(p, texto);
    return imagem;
}

QImage direto(const Cena &c, const QString &texto) {
    return pintar(
        c, [&c](QPainter &p, const QString &t) { p.drawText(c.caixa, c.alinhamento, t); }, texto);
}

QImage pelaCache(CacheTextoGrande &cache, const Cena &c, const QString &texto) {
    return pintar(
        c, [&](QPainter &p, const QString &t) { cache.desenhar(p, c.caixa, c.alinhamento, t); },
        texto);
}

// Blending a mask rounds twice where a direct fill rounds once, and at some fractional places
// Qt lays the glyphs out a 64th of a pixel apart: a few levels at the glyphs' edges. A text in the
// wrong place or colour differs by a hundred or more.
constexpr int tolerancia = 8;

// Largest difference of any channel, and how many pixels differ from the background.
struct Comparacao {
    int maiorDiferenca = 0;
    int pintados = 0;
};

Comparacao comparar(const QImage &a, const QImage &b, const QColor &fundo) {
    Comparacao r;
    for (int y = 0; y < a.height(); ++y) {
        const auto *la = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *lb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            for (int desloc : {0, 8, 16, 24}) {
                const int d =
                    std::abs(int((la[x] >> desloc) & 0xff) - int((lb[x] >> desloc) & 0xff));
                r.maiorDiferenca = std::max(r.maiorDiferenca, d);
            }
            r.pintados += la[x] != fundo.rgba() ? 1 : 0;
        }
    }
    return r;
}

} // namespace

class TstTextoGrande : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void igualAoTextoDireto_data();
    void igualAoTextoDireto();
    void memoriaLimitada();
};

void TstTextoGrande::initTestCase() {
    Theme::aplicar(*qApp);
}

void TstTextoGrande::igualAoTextoDireto_data() {
    QTest::addColumn<QFont>("fonteTexto");
    QTest::addColumn<QRectF>("caixa");
    QTest::addColumn<int>("alinhamento");
    QTest::addColumn<QTransform>("transformacao");
    QTest::addColumn<bool>("guardado");
    const QString normal = Theme::familiaFonte();
    const QString condensada = Theme::familiaFonteCondensada();
    const QRectF inteira(0, 0, 1400, 260);
    const QRectF fracionada(13.37, 21.6, 1371.25, 201.9);
    QTest::newRow("figura, caixa inteira")
        << fonte(normal, 117, true) << inteira << int(Qt::AlignCenter) << QTransform() << true;
    QTest::newRow("figura, caixa fracionada")
        << fonte(normal, 160, true) << fracionada << int(Qt::AlignCenter) << QTransform() << true;
    QTest::newRow("status condensado, pintor deslocado")
        << fonte(condensada, 107, true) << fracionada << int(Qt::AlignCenter | Qt::TextSingleLine)
        << QTransform::fromTranslate(7.5, -3.25) << true;
    QTest::newRow("à esquerda, regular")
        << fonte(normal, 90, false) << fracionada << int(Qt::AlignLeft | Qt::AlignVCenter)
        << QTransform() << true;
    // A slanted face inks past its advance: the mask must not cut it.
    QFont inclinada = fonte(normal, 150, true);
    inclinada.setItalic(true);
    QTest::newRow("inclinada") << inclinada << fracionada << int(Qt::AlignRight | Qt::AlignTop)
                               << QTransform() << true;
    // Qt keeps these glyphs itself; a scaled painter would blur a mask.
    QTest::newRow("pequeno") << fonte(normal, 40, true) << fracionada << int(Qt::AlignCenter)
                             << QTransform() << false;
    QTest::newRow("pintor ampliado")
        << fonte(normal, 80, true) << QRectF(0, 0, 450, 130) << int(Qt::AlignCenter)
        << QTransform::fromScale(2, 2) << false;
}

void TstTextoGrande::igualAoTextoDireto() {
    QFETCH(QFont, fonteTexto);
    QFETCH(QRectF, caixa);
    QFETCH(int, alinhamento);
    QFETCH(QTransform, transformacao);
    QFETCH(bool, guardado);
    CacheTextoGrande cache;
    Cena cena;
    cena.fonte = fonteTexto;
    cena.caixa = caixa;
    cena.alinhamento = alinhamento;
    cena.transformacao = transformacao;
    // Starting and ending with glyphs that ink past their advance.
    const QString texto = QStringLiteral("jÇÃ 0,455 Kgf");

    // White on orange, then the same mask in orange on white, then white again.
    struct Cores {
        QColor fundo;
        QColor cor;
    };
    const QList<Cores> cores{{QColor(0xFF, 0xA0, 0x08), Qt::white},
                             {Qt::white, QColor(0xFF, 0xA0, 0x08)},
                             {QColor(0x35, 0xAF, 0x68), QColor(255, 255, 255, 128)}};
    for (const Cores &c : cores) {
        cena.fundo = c.fundo;
        cena.cor = c.cor;
        const QImage esperado = direto(cena, texto);
        const Comparacao r = comparar(esperado, pelaCache(cache, cena, texto), cena.fundo);
        QVERIFY2(r.pintados > 2000, qPrintable(QString::number(r.pintados)));
        QVERIFY2(r.maiorDiferenca <= tolerancia, qPrintable(QString::number(r.maiorDiferenca)));
        QCOMPARE(cache.entradas(), guardado ? 1 : 0);
    }
}

void TstTextoGrande::memoriaLimitada() {
    Cena cena;
    cena.fundo = Qt::white;
    cena.cor = Qt::black;
    cena.fonte = fonte(Theme::familiaFonte(), 120, true);
    cena.caixa = QRectF(0, 0, 900, 260);

    // Each figure's mask is some tens of KiB: a limit of 150 KiB keeps a few of them.
    const qsizetype limite = 150 * 1024;
    CacheTextoGrande cache(limite);
    for (int i = 0; i < 20; ++i) {
        const QString texto = QStringLiteral("0,%1 Kg").arg(100 + i * 37);
        const Comparacao r =
            comparar(direto(cena, texto), pelaCache(cache, cena, texto), cena.fundo);
        QVERIFY(r.pintados > 2000);
        QVERIFY2(r.maiorDiferenca <= tolerancia, qPrintable(QString::number(r.maiorDiferenca)));
        QVERIFY2(cache.bytes() <= limite, qPrintable(QString::number(cache.bytes())));
    }
    QVERIFY(cache.entradas() >= 2 && cache.entradas() < 20);
    // What keeps coming back stays while the rest passes through: the empty scale's figure
    // between plates is filled once.
    const QString vazio = QStringLiteral("0,000 Kg");
    const qsizetype antes = cache.rasterizacoes();
    for (int i = 0; i < 10; ++i) {
        pelaCache(cache, cena, vazio);
        pelaCache(cache, cena, QStringLiteral("0,%1 Kg").arg(500 + i * 41));
    }
    QCOMPARE(cache.rasterizacoes() - antes, 11);

    // A smaller screen lowers the limit: what is over it goes at once.
    cache.definirLimite(60 * 1024);
    QVERIFY2(cache.bytes() <= 60 * 1024, qPrintable(QString::number(cache.bytes())));
    QVERIFY(cache.entradas() >= 1);

    // A mask larger than the whole limit is drawn and not kept.
    CacheTextoGrande pequena(1000);
    const QString texto = QStringLiteral("R$ 88,88");
    const Comparacao r = comparar(direto(cena, texto), pelaCache(pequena, cena, texto), cena.fundo);
    QVERIFY(r.pintados > 2000);
    QVERIFY(r.maiorDiferenca <= tolerancia);
    QCOMPARE(pequena.entradas(), 0);
    QCOMPARE(pequena.bytes(), 0);
}

QTEST_MAIN(TstTextoGrande)
#include "tst_texto_grande.moc"
