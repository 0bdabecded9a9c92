#include "utils/enumeracao.h"

#include <QtTest>

namespace {

// Numbers out of declaration order, and one enumerator the table leaves out, as a number read
// from a damaged record would be.
struct TabelaCor {
    enum Valor : int { azul = 3, verde = 1, foraDaTabela = 9 };
    static constexpr LinhaEnum<Valor> linhas[]{
        {azul, u"Azul", u"Cor do céu."},
        {verde, u"Verde"},
    };
};

class Cor : public Enumeracao<Cor, TabelaCor> {
public:
    using Enumeracao::Enumeracao;
};

// Still a constant: a value, its number and its position are known at compile time.
static_assert(Cor(Cor::verde).value() == 1);
static_assert(Cor(Cor::verde).index() == 1);
static_assert(Cor::getByValue(3).has_value() && *Cor::getByValue(3) == Cor::azul);
static_assert(!Cor::getByValue(9).has_value());

int ramo(Cor cor) {
    switch (cor) {
    case Cor::azul:
        return 1;
    case Cor::verde:
        return 2;
    case Cor::foraDaTabela:
        break;
    }
    return 0;
}

} // namespace

class TstEnumeracao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buscas_data();
    void buscas();
    void comoOEnumerador();
};

void TstEnumeracao::buscas_data() {
    QTest::addColumn<int>("numero");
    QTest::addColumn<int>("posicao");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("descricao");
    QTest::newRow("primeira linha")
        << 3 << 0 << QStringLiteral("Azul") << QStringLiteral("Cor do céu.");
    QTest::newRow("sem descricao") << 1 << 1 << QStringLiteral("Verde") << QString();
    QTest::newRow("fora da tabela") << 9 << -1 << QString() << QString();
}

void TstEnumeracao::buscas() {
    QFETCH(int, numero);
    QFETCH(int, posicao);
    QFETCH(QString, texto);
    QFETCH(QString, descricao);
    const Cor cor(static_cast<Cor::Valor>(numero));
    const bool listada = posicao >= 0;

    QCOMPARE(cor.index(), posicao);
    QCOMPARE(cor.displayText(), texto);
    QCOMPARE(cor.linha().descricao.toString(), descricao);
    if (listada) {
        QCOMPARE(Cor::values().at(posicao).value(), numero);
    }

    const auto porNumero = Cor::getByValue(numero);
    QCOMPARE(porNumero.has_value(), listada);
    const auto porTexto = Cor::getByText(texto);
    QCOMPARE(porTexto.has_value(), listada);
    if (listada) {
        QCOMPARE(porNumero->value(), numero);
        QCOMPARE(porTexto->value(), numero);
    }
}

// Call sites switch over a value, compare it and pass it as its enumerator or as int.
void TstEnumeracao::comoOEnumerador() {
    QCOMPARE(Cor::values().size(), 2);
    QCOMPARE(ramo(Cor::values().at(0)), 1);
    QCOMPARE(ramo(Cor::values().at(1)), 2);
    QCOMPARE(ramo(Cor(Cor::foraDaTabela)), 0);

    const Cor azul = Cor::azul;
    QVERIFY(azul == Cor::azul);
    QVERIFY(azul != Cor(Cor::verde));
    const Cor::Valor enumerador = azul;
    QCOMPARE(enumerador, Cor::azul);
    const int numero = azul;
    QCOMPARE(numero, 3);
    QCOMPARE(Cor::values().indexOf(Cor::verde), 1);
}

QTEST_GUILESS_MAIN(TstEnumeracao)
#include "tst_enumeracao.moc"
