// Every enumeration's numbers and texts, written out here apart from the tables they are read
// from: the settings database, the management server's columns, the cloud and the analytics
// payloads, the status file and the printed tickets keep them, so a slip in a table shows here.
#include "estado/estado_estacao.h"
#include "pairing/aplicativo_enum.h"
#include "pairing/aplicativo_vinculado_enum.h"
#include "pesagem/enum_status_pesagem.h"
#include "pesagem/fase_pesagem.h"
#include "printer/enum_printer_type.h"
#include "printer/status_impressora.h"
#include "receipt/enum_acentuacao.h"
#include "receipt/enum_printer_mode.h"
#include "records/comandas_config/enum_tipo_comanda.h"
#include "records/impressora_config/enum_tamanho_bobina_impressora.h"
#include "records/vinculacao/vinculacao_aplicativo_enum.h"
#include "scale/enum_estabilizacao.h"
#include "scale/enum_modelo_balanca.h"
#include "scale/enum_parity.h"
#include "scale/enum_status_leitura.h"
#include "scale/enum_stop_bits.h"
#include "telemetry/coleta_dados_evento_enum.h"
#include "telemetry/enum_aplicativo.h"

#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

// One value as it must stay: its number, its text and, where the enumeration has one, the
// other text that leaves the program (a description, a name in files or in the code).
struct Esperado {
    int numero;
    QString texto;
    // Empty by default, so a table whose enumeration has no second text can be written as {number,
    // text}. It is compared only when the caller passes a reader to conferir.
    QString outro = {};
};

using Conferir = std::function<void()>;

// The values in declaration order are exactly `esperados`; every number between and around
// them that no value carries is rejected; each value goes number -> value -> text, and back
// from its text where no other value shares it.
template <typename E>
void conferir(const QList<Esperado> &esperados,
              const std::function<QString(const E &)> &outro = {}) {
    // Collected in the order values() gives them, so an extra value, a lost one or two swapped
    // ones all stop the check here, before any lookup is tried.
    QList<int> numeros;
    for (const E &valor : E::values()) {
        numeros << valor.value();
    }
    QList<int> numerosEsperados;
    for (const Esperado &e : esperados) {
        numerosEsperados << e.numero;
    }
    // A failing QCOMPARE or QVERIFY returns from this function only. The closure that called it
    // goes on to its next statement, while QtTest has already marked the row as failed.
    QCOMPARE(numeros, numerosEsperados);

    // Both iterators are dereferenced below, so `esperados` must hold at least one row.
    const auto [menor, maior] =
        std::minmax_element(numerosEsperados.cbegin(), numerosEsperados.cend());
    // Starts one below the lower of 0 and the smallest number, and ends one above the largest.
    // {58, 80} is tried from -1 to 81, and a table from -1 to 6 is tried from -2 to 7, so -1 and 0
    // are covered for each enumeration.
    for (int numero = std::min(*menor, 0) - 1; numero <= *maior + 1; ++numero) {
        // Checks both directions at once: a listed number must be found and an unlisted one must
        // give none. The number tried is the failure message, since the loop would otherwise not
        // say where it stopped.
        QVERIFY2(E::getByValue(numero).has_value() == numerosEsperados.contains(numero),
                 qPrintable(QString::number(numero)));
    }

    for (qsizetype posicao = 0; posicao < esperados.size(); ++posicao) {
        const Esperado &e = esperados.at(posicao);
        // getByValue returns an optional; the check after it must come before the first `valor->`,
        // because reading an empty optional is undefined.
        const std::optional<E> valor = E::getByValue(e.numero);
        QVERIFY2(valor.has_value(), qPrintable(QString::number(e.numero)));
        QCOMPARE(valor->value(), e.numero);
        // The index is the place in the declaration, not the number: in EnumStopBits the number 3
        // has index 2 and the number 2 has index 3.
        QCOMPARE(valor->index(), posicao);
        QCOMPARE(valor->displayText(), e.texto);
        // An empty std::function converts to false, so tables without a reader skip this
        // comparison instead of calling nothing, which would throw std::bad_function_call.
        if (outro) {
            QCOMPARE(outro(*valor), e.outro);
        }
        // A lookup by text can return just one value, so the way back is tested only for texts
        // that occur once. EstadoImpressora gives 0 and 6 the same text; the count is 2 for both
        // and the lookup is left out.
        const auto mesmoTexto =
            std::count_if(esperados.cbegin(), esperados.cend(),
                          [&e](const Esperado &o) { return o.texto == e.texto; });
        if (mesmoTexto == 1) {
            QCOMPARE(E::getByText(e.texto)->value(), e.numero);
        }
    }
    // An unknown text must give none, not fall back to some default value.
    QVERIFY(!E::getByText(QStringLiteral("nenhum valor tem este texto")).has_value());
}

} // namespace

// Lets QTest keep the closure in a data column, whose values go through QMetaType. The macro
// specialises a template of the global namespace, so it has to stand outside the unnamed namespace
// above.
Q_DECLARE_METATYPE(Conferir)

class TstEnumeracoes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs this slot with numerosETextos by the `_data` suffix and runs it first to get
    // the rows; renaming one without the other leaves the test without data.
    void numerosETextos_data();
    void numerosETextos();
};

// Each row carries a closure that fixes the enumeration's type inside it. That is how a single
// test function can check unrelated types, with the row name telling which one failed.
void TstEnumeracoes::numerosETextos_data() {
    QTest::addColumn<Conferir>("conferir");

    // The closures capture nothing, so they stay valid after this function has returned and the
    // rows are run later.
    QTest::newRow("EnumStatusPesagem (nome)") << Conferir([] {
        conferir<EnumStatusPesagem>(
            {
                {0, QStringLiteral("COLOQUE O PRATO NA BALANÇA"), QStringLiteral("coloqueOPrato")},
                {1, QStringLiteral("AGUARDE A PESAGEM"), QStringLiteral("aguardePesagem")},
                {2, QStringLiteral("RETIRE O PRATO DA BALANÇA"), QStringLiteral("retireOPrato")},
                {3, QStringLiteral("AGUARDE A IMPRESSÃO"), QStringLiteral("aguardeImpressao")},
                {4, QStringLiteral("APRESENTE A COMANDA NO LEITOR"),
                 QStringLiteral("leituraComanda")},
                {5, QStringLiteral("Aguarde..."), QStringLiteral("aguarde")},
                {6, QStringLiteral("ERRO: VALOR DO PESO MENOR OU IGUAL A TARA"),
                 QStringLiteral("erroPesagemComTara")},
                {7, QStringLiteral("ERRO: VALOR DO PEDIDO MENOR OU IGUAL A ZERO"),
                 QStringLiteral("erroPesagemValorZerado")},
                {8, QStringLiteral("NÃO FOI POSSÍVEL ENVIAR O ATENDIMENTO."),
                 QStringLiteral("erroEnvioAtendimento")},
                {9, QStringLiteral("DETECTANDO PORTA AUTOMATICAMENTE, COLOQUE UM PESO NA BALANÇA"),
                 QStringLiteral("detectandoPortaAutomaticamente")},
                {10, QStringLiteral("PORTA DETECTADA, RETIRE O PESO DA BALANÇA"),
                 QStringLiteral("portaDetectadaRetireOPeso")},
            },
            [](const EnumStatusPesagem &s) { return s.nome(); });
    });
    // No reader is passed, so the third member of these rows stays empty and is not looked at.
    QTest::newRow("FasePesagem") << Conferir([] {
        conferir<FasePesagem>({
            {0, QStringLiteral("carregando")},
            {1, QStringLiteral("repetindoCarga")},
            {2, QStringLiteral("aguardandoBalanca")},
            {3, QStringLiteral("aguardandoPrato")},
            {4, QStringLiteral("pesando")},
            {5, QStringLiteral("vendendo")},
            {6, QStringLiteral("aguardandoComanda")},
            {7, QStringLiteral("aguardandoImpressora")},
            {8, QStringLiteral("enviando")},
            {9, QStringLiteral("mostrandoResultado")},
            {10, QStringLiteral("descartado")},
        });
    });
    // Numbering starts at 1 here, so the range check also requires that 0, which a cleared column
    // could hold, finds no value.
    QTest::newRow("AplicativoEnum") << Conferir([] {
        conferir<AplicativoEnum>({
            {1, QStringLiteral("Trama")},
            {2, QStringLiteral("Orbe")},
            {3, QStringLiteral("Loja Teste")},
            {4, QStringLiteral("Outro aplicativo")},
        });
    });
    // With 2 as the single value, the numbers tried are -1 to 3, and all but 2 must be refused.
    QTest::newRow("AplicativoVinculadoEnum") << Conferir([] {
        conferir<AplicativoVinculadoEnum>({{2, QStringLiteral("Quilora")}});
    });
    QTest::newRow("VinculacaoAplicativoEnum") << Conferir([] {
        conferir<VinculacaoAplicativoEnum>({
            {1, QStringLiteral("Trama")},
            {2, QStringLiteral("Orbe")},
            {3, QStringLiteral("Loja de testes")},
        });
    });
    QTest::newRow("EnumPrinterType") << Conferir([] {
        conferir<EnumPrinterType>({
            {0, QStringLiteral("Impressão via bluetooth")},
            {1, QStringLiteral("Impressão via USB")},
            {2, QStringLiteral("Impressão via rede")},
            {3, QStringLiteral("Impressão via SDK")},
        });
    });
    // There is no 5: the range check runs from -1 to 7 and requires 5 to be refused. "Modo 3" has
    // the number 6 at index 5, while 3 belongs to "Elgin".
    QTest::newRow("EnumPrinterMode") << Conferir([] {
        conferir<EnumPrinterMode>({
            {0, QStringLiteral("Desabilitado (Padrão)")},
            {1, QStringLiteral("Modo 1")},
            {2, QStringLiteral("Modo 2")},
            {3, QStringLiteral("Elgin")},
            {4, QStringLiteral("POS")},
            {6, QStringLiteral("Modo 3")},
        });
    });
    // The second text joins the name and the selection command in hexadecimal: 1b is ESC, 74 is
    // the letter t and the last byte is the table number, so 1b7410 selects table 16.
    QTest::newRow("EnumAcentuacao (nome e ESC t n)") << Conferir([] {
        conferir<EnumAcentuacao>(
            {
                {0, QStringLiteral("Sem acentos"), QStringLiteral("sem ")},
                {1, QStringLiteral("PC860"), QStringLiteral("pc860 1b7403")},
                {2, QStringLiteral("PC850"), QStringLiteral("pc850 1b7402")},
                {3, QStringLiteral("WPC1252"), QStringLiteral("wpc1252 1b7410")},
            },
            [](const EnumAcentuacao &a) {
                // The blank is added even when the command is empty, which is why the row for no
                // accents expects "sem " with a blank at its end.
                return a.nome() + u' ' + QString::fromLatin1(a.comandoSelecao().toHex());
            });
    });
    // The number is the width shown in the text, not a position, so 0, 1 and everything from 59 to
    // 79 must be refused.
    QTest::newRow("EnumTamanhoBobinaImpressora") << Conferir([] {
        conferir<EnumTamanhoBobinaImpressora>({
            {58, QStringLiteral("58MM")},
            {80, QStringLiteral("80MM")},
        });
    });
    QTest::newRow("EnumTipoComanda (descricao)") << Conferir([] {
        conferir<EnumTipoComanda>(
            {
                {0, QStringLiteral("Comanda Reutilizável"),
                 QStringLiteral("Ativa a leitura da comanda física.")},
                {1, QStringLiteral("Comanda Impressa"),
                 QStringLiteral("Ativa a impressão automática das comandas.")},
            },
            [](const EnumTipoComanda &t) { return t.descricao(); });
    });
    // The name is a separate lower-case word, not derived from the display text by lower-casing
    // alone: "Urano EOT" has a hyphen in "urano-eot".
    QTest::newRow("EnumModeloBalanca (nome)") << Conferir([] {
        conferir<EnumModeloBalanca>(
            {
                {0, QStringLiteral("Toledo"), QStringLiteral("toledo")},
                {1, QStringLiteral("UPX"), QStringLiteral("upx")},
                {2, QStringLiteral("Elgin"), QStringLiteral("elgin")},
                {3, QStringLiteral("Filizola"), QStringLiteral("filizola")},
                {4, QStringLiteral("Urano"), QStringLiteral("urano")},
                {5, QStringLiteral("Urano EOT"), QStringLiteral("urano-eot")},
            },
            [](const EnumModeloBalanca &m) { return m.nome(); });
    });
    QTest::newRow("EnumEstabilizacao") << Conferir([] {
        conferir<EnumEstabilizacao>({
            {0, QStringLiteral("Rápida")},
            {1, QStringLiteral("Como a balança antiga")},
        });
    });
    QTest::newRow("EnumParity (descricao)") << Conferir([] {
        conferir<EnumParity>(
            {
                {0, QStringLiteral("None"),
                 QStringLiteral("Nenhuma verificação de paridade ocorre.")},
                {1, QStringLiteral("Odd"),
                 QStringLiteral("Define o bit de paridade de modo que a contagem de bits definida "
                                "seja um número ímpar.")},
                {2, QStringLiteral("Even"),
                 QStringLiteral("Define o bit de paridade de modo que a contagem de bits definida "
                                "seja um número par.")},
                {3, QStringLiteral("Mark"),
                 QStringLiteral("Deixa o bit de paridade definido como 1.")},
                {4, QStringLiteral("Space"),
                 QStringLiteral("Deixa o bit de paridade definido como 0.")},
            },
            [](const EnumParity &p) { return p.descricao(); });
    });
    // The numbers go to the port as the count of stop bits: 1.5 is 3, after 2 in number but
    // before it in the drop-down.
    QTest::newRow("EnumStopBits (descricao)") << Conferir([] {
        // The rows follow values(), hence 0, 1, 3, 2. Sorting them by number would fail the first
        // comparison and the index checks.
        conferir<EnumStopBits>(
            {
                {0, QStringLiteral("None"),
                 QStringLiteral("Os bits de parada não são usados. Este valor não tem o suporte "
                                "desta propriedade StopBits.")},
                {1, QStringLiteral("One"), QStringLiteral("Um bit de parada é usado.")},
                {3, QStringLiteral("OnePointFive"),
                 QStringLiteral("1.5 bits de parada são usados.")},
                {2, QStringLiteral("Two"), QStringLiteral("Dois bits de parada são usados.")},
            },
            [](const EnumStopBits &s) { return s.descricao(); });
    });
    QTest::newRow("EnumStatusLeitura") << Conferir([] {
        conferir<EnumStatusLeitura>({
            {0, QStringLiteral("Sem peso")},
            {1, QStringLiteral("Pesando")},
            {2, QStringLiteral("Pesado")},
        });
    });
    QTest::newRow("ColetaDadosEventoEnum") << Conferir([] {
        conferir<ColetaDadosEventoEnum>({
            {1, QStringLiteral("Vinculou aplicativo")},
            {2, QStringLiteral("Enviou atendimento")},
        });
    });
    // A single value far from zero: everything from -1 to 10, and 12, must find nothing.
    QTest::newRow("EnumAplicativo") << Conferir([] {
        conferir<EnumAplicativo>({{11, QStringLiteral("Quilora")}});
    });
    // The screen's text, and whether it stops the sale.
    QTest::newRow("EstadoImpressora (impede)") << Conferir([] {
        // Little paper (1) warns but lets printing go on; 2 to 5 stop it; 0 and 6 do not.
        conferir<EstadoImpressora>(
            {
                {0, QString(), QStringLiteral("não")},
                {1, QStringLiteral("O PAPEL DA IMPRESSORA ESTÁ NO FIM"), QStringLiteral("não")},
                {2, QStringLiteral("IMPRESSORA SEM PAPEL"), QStringLiteral("sim")},
                {3, QStringLiteral("IMPRESSORA COM A TAMPA ABERTA"), QStringLiteral("sim")},
                {4, QStringLiteral("IMPRESSORA DESLIGADA OU DESCONECTADA"), QStringLiteral("sim")},
                {5, QStringLiteral("IMPRESSORA COM ERRO"), QStringLiteral("sim")},
                {6, QString(), QStringLiteral("não")},
            },
            [](const EstadoImpressora &e) {
                // The boolean becomes a word because the second column of the table holds text.
                return e.impedeImpressao() ? QStringLiteral("sim") : QStringLiteral("não");
            });
    });
    // The installer's report, and the status file's word (read back by its name).
    QTest::newRow("EstadoEstacao::Impressora (nome)") << Conferir([] {
        using I = EstadoEstacao::Impressora;
        // The lowest number is -1, so the range check starts at -2 and -1 has to be found here,
        // unlike in the other tables.
        conferir<I>(
            {
                {-1, QStringLiteral("ainda não consultada"), QStringLiteral("desconhecida")},
                {0, QStringLiteral("pronta"), QStringLiteral("pronta")},
                {1, QStringLiteral("pouco papel"), QStringLiteral("pouco_papel")},
                {2, QStringLiteral("sem papel"), QStringLiteral("sem_papel")},
                {3, QStringLiteral("tampa aberta"), QStringLiteral("tampa_aberta")},
                {4, QStringLiteral("desligada (offline)"), QStringLiteral("offline")},
                {5, QStringLiteral("em erro"), QStringLiteral("erro")},
                {6, QStringLiteral("não respondeu ao pedido de status"),
                 QStringLiteral("sem_resposta")},
            },
            [](const I &i) {
                // Reads the name back through porNome and returns it only if the same value comes
                // out. Otherwise the replacement text differs from the expected name, so the
                // comparison in conferir fails and shows the cause.
                const std::optional<I> lida = I::porNome(i.nome());
                return lida && *lida == i ? i.nome() : QStringLiteral("não lido de volta");
            });
        // Names are matched with their case: "pronta" is known, "Pronta" is not.
        QVERIFY(!I::porNome(QStringLiteral("Pronta")).has_value());
        // Every answer of the printer is one of these, under its own number.
        for (const EstadoImpressora &e : EstadoImpressora::values()) {
            // Holds the two enumerations to the same numbers 0 to 6, so adding a printer answer
            // needs a value here too. The -1 has no counterpart, as it means that nothing was
            // asked yet.
            QCOMPARE(I::de(e).value(), e.value());
        }
    });
}

void TstEnumeracoes::numerosETextos() {
    // The name must match the column added above. From here on the local variable hides the
    // function template of the same name, so the call below runs the row's closure.
    QFETCH(Conferir, conferir);
    conferir();
}

// Runs the test with a QCoreApplication, so it needs no display.
QTEST_GUILESS_MAIN(TstEnumeracoes)
#include "tst_enumeracoes.moc"
