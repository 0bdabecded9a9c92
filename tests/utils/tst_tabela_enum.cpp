/*
 * Checks a TabelaEnum from both directions: from an enum value to its position, text and
 * description, and from a number or a text back to the value. One data row drives all these
 * lookups, and a position of -1 marks a value that has no line in the table.
 */
#include "utils/tabela_enum.h"

#include <QtTest>

namespace {

// Numbers out of declaration order, and one enumerator the table leaves out, as a number read
// from a damaged record would be.
class Cor {
public:
    enum Valor : int { azul = 3, verde = 1, foraDaTabela = 9 };

    // The implicit conversions to and from Valor let the test pass bare enumerators and cast the
    // results to int.
    constexpr Cor(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

private:
    Valor m_valor;
};

const TabelaEnum<Cor> &tabela() {
    // Built on the first call and shared by the rows after it. The order here sets the positions:
    // azul is 0 although its number is 3.
    static const TabelaEnum<Cor> linhas{
        {Cor::azul, u"Azul", u"Cor do céu."},
        {Cor::verde, u"Verde"},
    };
    return linhas;
}

} // namespace

class TstTabelaEnum : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void buscas_data();
    void buscas();
};

void TstTabelaEnum::buscas_data() {
    QTest::addColumn<int>("numero");
    QTest::addColumn<int>("posicao");
    QTest::addColumn<QString>("texto");
    QTest::addColumn<QString>("descricao");
    QTest::newRow("primeira linha")
        << 3 << 0 << QStringLiteral("Azul") << QStringLiteral("Cor do céu.");
    QTest::newRow("sem descricao") << 1 << 1 << QStringLiteral("Verde") << QString();
    QTest::newRow("fora da tabela") << 9 << -1 << QString() << QString();
}

void TstTabelaEnum::buscas() {
    QFETCH(int, numero);
    QFETCH(int, posicao);
    QFETCH(QString, texto);
    QFETCH(QString, descricao);
    const Cor cor(static_cast<Cor::Valor>(numero));
    const bool listada = posicao >= 0;

    QCOMPARE(tabela().posicao(cor), posicao);
    // A value without a line still gets a line back, with empty texts.
    QCOMPARE(tabela().linha(cor).texto.toString(), texto);
    QCOMPARE(tabela().linha(cor).descricao.toString(), descricao);
    // Guards the index, since -1 would be out of range for at().
    if (listada) {
        QCOMPARE(int(tabela().valores().at(posicao)), numero);
    }

    const auto porNumero = tabela().porNumero(numero);
    QCOMPARE(porNumero.has_value(), listada);
    const auto porTexto = tabela().porTexto(texto);
    QCOMPARE(porTexto.has_value(), listada);
    if (listada) {
        QCOMPARE(int(*porNumero), numero);
        QCOMPARE(int(*porTexto), numero);
    }
}

QTEST_GUILESS_MAIN(TstTabelaEnum)
#include "tst_tabela_enum.moc"
