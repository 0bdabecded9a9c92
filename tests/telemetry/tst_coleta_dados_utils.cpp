/*
 * Checks how application records become usage events: a sale with its scale, ticket and printer
 * settings, or a pairing, is turned into ordered JSON, completed from the stored pairing and
 * posted to a loopback server. The sending functions return at once and hand back no result, so
 * the tests watch the server's requests, the count of events under way and the console. Each test
 * gets a fresh data folder holding the database and the fake device files. cleanup() waits for
 * running events before it removes that folder.
 */
#include "coleta_dados/coleta_dados_utils.h"

#include "database/banco_local.h"
#include "records/vinculacao/vinculacao_service.h"
#include "telemetry/coleta_dados.h"
#include "telemetry/windows_device.h"

#include "support/apoio_telemetria.h"
#include "support/banco_teste.h"
#include "support/servidor_http_teste.h"
#include "utils/async_guard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

namespace {

const QByteArray kChave = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f9";

// The price by weight, 47.92, is 59.9 × 0.8, while the final price is 45. As the two differ,
// swapping them in the JSON would fail the comparison.
AtendimentoEntity atendimentoReutilizavel() {
    AtendimentoEntity atendimento;
    atendimento.produto.descricao = QStringLiteral("Buffet livre");
    atendimento.qtd = 1;
    atendimento.precoFinal = 45;
    atendimento.numeroAtendimento = QStringLiteral("157");
    atendimento.livre = true;
    atendimento.precoPesagem = 47.92;
    atendimento.precoVendaKg = 59.9;
    atendimento.peso = 0.8;
    atendimento.avulso = false;
    return atendimento;
}

// Tara and baud rate differ from what novo() gives, 0 and 4800 in the "valores ausentes" row, so a
// setting that was not copied shows up. Bits, sleep and tempoLimite keep their defaults of 8, 100
// and 3000.
BalancaConfigEntity balancaUrano() {
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    balanca.tara = 0.25;
    balanca.balancaConfig.modeloBalanca = EnumModeloBalanca::urano;
    balanca.balancaConfig.porta = QStringLiteral("COM3");
    balanca.balancaConfig.baudRate = 9600;
    balanca.balancaConfig.parity = EnumParity::even;
    balanca.balancaConfig.stopBits = EnumStopBits::two;
    return balanca;
}

// The event reports how many lines the ticket has, here 2, and not their text. enviarAtendimento
// is false because novo() gives true.
ComandasConfigEntity comandasReutilizaveis() {
    ComandasConfigEntity comandas = ComandasConfigEntity::novo();
    comandas.tipo = EnumTipoComanda::comandaReutilizavel;
    comandas.enviarAtendimento = false;
    comandas.itensComanda = {QStringLiteral("Obrigado"), QStringLiteral("Volte sempre")};
    return comandas;
}

// miniPdvElgin is a printer setting, yet the event lists it under "atendimento". The paper size
// goes out as the number 80 and the other choices as their display texts.
ImpressoraConfigEntity impressoraRede() {
    ImpressoraConfigEntity impressora = ImpressoraConfigEntity::novo();
    impressora.tipoComunicacaoImpressora = EnumPrinterType::network;
    impressora.habilitada = true;
    impressora.imprimirCodigoBarras = true;
    impressora.tamanhoBobinaImpressora = EnumTamanhoBobinaImpressora::bobina80MM;
    impressora.configuracao = EnumPrinterMode::modo3;
    impressora.miniPdvElgin = true;
    return impressora;
}

// Just the application and the client id vary, since these are the two values of a pairing that
// the events carry.
VinculacaoEntity pareamento(VinculacaoAplicativoEnum aplicativo, qint64 idCliente) {
    return VinculacaoEntity(BaseEntityFields::novo(), QStringLiteral("12345678000195"),
                            QStringLiteral("Restaurante"), std::nullopt, std::nullopt, false,
                            aplicativo, std::nullopt, QStringLiteral("vinc-1"), idCliente);
}

// Left without its last closing brace on purpose. The plain detail adds "}", while a sent event
// first adds "aplicativo" and "idCliente" and then closes both the detail and the body.
const char *const kDetalheCompleto =
    "{\"atendimento\":{\"numero\":\"157\",\"livre\":true,\"peso\":0.8,\"precoPesagem\":47.92,"
    "\"precoVenda\":59.9,\"precoFinal\":45,\"avulso\":false,\"miniPdvElgin\":true},"
    "\"balanca\":{\"tara\":0.25,\"modelo\":\"Urano\",\"porta\":\"COM3\",\"baudRate\":9600,"
    "\"stopBits\":\"Two\",\"parity\":\"Even\",\"bits\":8,\"sleep\":100,\"tempoLimite\":3000},"
    "\"impressora\":{\"habilitada\":true,\"imprimirCodigoBarras\":true,"
    "\"tipoComunicacaoImpressora\":\"Impressão via rede\",\"tamanhoBobina\":80,"
    "\"configuracao\":\"Modo 3\"},"
    "\"comanda\":{\"tipo\":\"Comanda Reutilizável\",\"enviarAtendimento\":false,\"qtdItens\":2}";

// Ends in a comma, ready for the event's fields to be appended. Version, serial and model must
// match what init() sets.
QByteArray inicioDoCorpo() {
    return QByteArrayLiteral("{\"versaoProduto\":\"1.2.3\",\"serialDispositivo\":\"SERIAL-9\","
                             "\"modeloDispositivo\":\"Bematech\",\"sistemaOperacional\":\"Linux\","
                             "\"versaoSistemaOperacional\":\"") +
           QSysInfo::prettyProductName().toUtf8() + QByteArrayLiteral("\",");
}

} // namespace

// Qt Test runs init() and cleanup() around each test and each data row, so no test depends on a
// pairing saved by another.
class TstColetaDadosUtils : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void detalheAtendimento_data();
    void detalheAtendimento();
    void atendimentoComDispositivoVinculado();
    void atendimentoSemVinculacao();
    void vinculacaoSubstituiPeloRegistroSalvo();
    void servidorMortoNaoAtingeQuemChama();
    void sobFlagDeTesteNadaEnviadoNemLido();

private:
    void salvarPareamento(VinculacaoEntity vinculacao);
    void configurarEnvio(AmbienteTeste &ambiente, const QByteArray &url);

    // A pointer, so that init() can make a new folder for each test and cleanup() can delete it at
    // a chosen moment.
    std::unique_ptr<PastaDadosTemporaria> m_dados;
};

void TstColetaDadosUtils::init() {
    m_dados = std::make_unique<PastaDadosTemporaria>();
    QVERIFY(m_dados->isValid());
    // A connection left open would still lead to the previous test's database, so connections are
    // closed once the new folder is in place.
    BancoLocal::fecharConexoes();
    // Writes into the test's own folder, so the device files disappear together with the database.
    // The file is closed on return, before its path is used.
    const auto escrever = [this](const char *nome, const QByteArray &conteudo) {
        QFile arquivo(m_dados->path() + QLatin1Char('/') + QLatin1String(nome));
        arquivo.open(QIODevice::WriteOnly);
        arquivo.write(conteudo);
        return arquivo.fileName();
    };
    // The first list becomes serialDispositivo and the second modeloDispositivo, both expected
    // without the final newline.
    WindowsDevice::definirFontes(
        {{escrever("uuid", "SERIAL-9\n")}, {escrever("vendor", "Bematech\n")}});
    QCoreApplication::setApplicationVersion(QStringLiteral("1.2.3"));
    AsyncGuard::definirHandler({});
}

void TstColetaDadosUtils::cleanup() {
    // The events a test started end inside it, never in the next one's capture.
    QTRY_COMPARE(ColetaDados::eventosEmAndamento(), 0);
    // Has to come after the wait above: an event still under way may need the device files or the
    // database in this folder.
    m_dados.reset();
    WindowsDevice::definirFontes(WindowsDevice::fontesPadrao());
    QCoreApplication::setApplicationVersion(QString());
}

// Reads the record back, because the events take their client from what is stored. A failed
// QVERIFY returns from this helper alone: the calling test is marked as failed but goes on
// running.
void TstColetaDadosUtils::salvarPareamento(VinculacaoEntity vinculacao) {
    VinculacaoService service;
    service.saveOrUpdate(vinculacao);
    QVERIFY(service.getFirst().has_value());
}

// Removes the suite's flag so that events are really sent. The changes belong to the caller's
// AmbienteTeste and last as long as that object does.
void TstColetaDadosUtils::configurarEnvio(AmbienteTeste &ambiente, const QByteArray &url) {
    ambiente.remover(ColetaDados::variavelExecucaoTeste());
    ambiente.definir("QUILORA_ANALYTICS_URL", url);
    ambiente.definir("QUILORA_ANALYTICS_CHAVE", kChave);
}

void TstColetaDadosUtils::detalheAtendimento_data() {
    QTest::addColumn<AtendimentoEntity>("atendimento");
    QTest::addColumn<BalancaConfigEntity>("balanca");
    QTest::addColumn<ComandasConfigEntity>("comandas");
    QTest::addColumn<ImpressoraConfigEntity>("impressora");
    QTest::addColumn<QByteArray>("esperado");

    // The added "}" closes the detail, which has no "aplicativo" or "idCliente" at this stage;
    // those join it when the event is sent.
    QTest::newRow("comanda reutilizavel")
        << atendimentoReutilizavel() << balancaUrano() << comandasReutilizaveis()
        << impressoraRede() << QByteArray(kDetalheCompleto) + "}";

    // Printed comanda (no number), and settings without model, parity, stop bits, port or type.
    AtendimentoEntity impresso = atendimentoReutilizavel();
    // Without a number the key stays and its value becomes null.
    impresso.numeroAtendimento.reset();
    impresso.livre = false;
    impresso.avulso = true;
    impresso.precoFinal = 41.93;
    BalancaConfigEntity semEscolhas = BalancaConfigEntity::novo();
    // These four choices are cleared and must come out as null, whereas plain numbers such as tara
    // 0 and baudRate 4800 keep the values from novo().
    semEscolhas.balancaConfig.modeloBalanca.reset();
    semEscolhas.balancaConfig.parity.reset();
    semEscolhas.balancaConfig.stopBits.reset();
    semEscolhas.balancaConfig.porta.reset();
    // Shows the defaults of novo() too: a disabled USB printer with 58 paper, and a ticket of no
    // type with 0 lines that still sends the sale.
    QTest::newRow("valores ausentes")
        << impresso << semEscolhas << ComandasConfigEntity::novo() << ImpressoraConfigEntity::novo()
        << QByteArray("{\"atendimento\":{\"numero\":null,\"livre\":false,\"peso\":0.8,"
                      "\"precoPesagem\":47.92,\"precoVenda\":59.9,\"precoFinal\":41.93,"
                      "\"avulso\":true,\"miniPdvElgin\":false},"
                      "\"balanca\":{\"tara\":0,\"modelo\":null,\"porta\":null,\"baudRate\":4800,"
                      "\"stopBits\":null,\"parity\":null,\"bits\":8,\"sleep\":100,"
                      "\"tempoLimite\":3000},"
                      "\"impressora\":{\"habilitada\":false,\"imprimirCodigoBarras\":false,"
                      "\"tipoComunicacaoImpressora\":\"Impressão via USB\",\"tamanhoBobina\":58,"
                      "\"configuracao\":\"Desabilitado (Padrão)\"},"
                      "\"comanda\":{\"tipo\":null,\"enviarAtendimento\":true,\"qtdItens\":0}}");
}

void TstColetaDadosUtils::detalheAtendimento() {
    QFETCH(AtendimentoEntity, atendimento);
    QFETCH(BalancaConfigEntity, balanca);
    QFETCH(ComandasConfigEntity, comandas);
    QFETCH(ImpressoraConfigEntity, impressora);
    QFETCH(QByteArray, esperado);
    // Compares the serialized bytes, so the order of keys and the form of numbers, such as 45
    // without decimals, count as well. Neither server nor database takes part.
    QCOMPARE(
        ColetaDadosUtils::detalheAtendimento(atendimento, balanca, comandas, impressora).toJson(),
        esperado);
}

void TstColetaDadosUtils::atendimentoComDispositivoVinculado() {
    // Saved before the event starts, because the application and client id are looked up in the
    // stored pairing and are not passed in.
    salvarPareamento(pareamento(VinculacaoAplicativoEnum::orbe, 4321));
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    // chopped(1) takes off the last character, the slash that ends the server's address, so that
    // the path appended to it does not begin with two.
    configurarEnvio(ambiente, servidor.url().toString().chopped(1).toUtf8());

    // The service goes in as a shared pointer: the call returns before the event is over, when
    // this temporary no longer exists.
    ColetaDadosUtils::enviouAtendimento(std::make_shared<VinculacaoService>(),
                                        atendimentoReutilizavel(), balancaUrano(),
                                        comandasReutilizaveis(), impressoraRede());
    QTRY_COMPARE(servidor.requisicoes().size(), 1);
    const auto &requisicao = servidor.requisicoes().at(0);
    QCOMPARE(requisicao.caminho, QByteArray("/Main/Inserir"));
    QCOMPARE(requisicao.header("Chave"), kChave);
    // The client id appears twice and in two forms, as the text "4321" beside the event's name and
    // as the number 4321 at the end of the detail.
    QCOMPARE(requisicao.corpo,
             inicioDoCorpo() +
                 "\"evento\":\"Enviou atendimento\",\"idCliente\":\"4321\",\"produto\":\"Quilora\","
                 "\"detalhe\":" +
                 QByteArray(kDetalheCompleto) + ",\"aplicativo\":\"Orbe\",\"idCliente\":4321}}");
}

void TstColetaDadosUtils::atendimentoSemVinculacao() {
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    configurarEnvio(ambiente, servidor.url().toString().chopped(1).toUtf8());

    ColetaDadosUtils::enviouAtendimento(std::make_shared<VinculacaoService>(),
                                        atendimentoReutilizavel(), balancaUrano(),
                                        comandasReutilizaveis(), impressoraRede());
    QTRY_COMPARE(servidor.requisicoes().size(), 1);
    // With no pairing stored the event is still sent. The outer client id falls back to the text
    // "0", while in the detail both values are null.
    QCOMPARE(servidor.requisicoes().at(0).corpo,
             inicioDoCorpo() +
                 "\"evento\":\"Enviou atendimento\",\"idCliente\":\"0\",\"produto\":\"Quilora\","
                 "\"detalhe\":" +
                 QByteArray(kDetalheCompleto) + ",\"aplicativo\":null,\"idCliente\":null}}");
}

void TstColetaDadosUtils::vinculacaoSubstituiPeloRegistroSalvo() {
    // The stored record decides "aplicativo" and "idCliente", in the places the event gave them.
    salvarPareamento(pareamento(VinculacaoAplicativoEnum::lojaTeste, 77));
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    configurarEnvio(ambiente, servidor.url().toString().chopped(1).toUtf8());

    // The argument says trama and 9, but the record saved above says lojaTeste and 77, and 77 must
    // appear in both places of the body.
    ColetaDadosUtils::vinculacao(std::make_shared<VinculacaoService>(),
                                 pareamento(VinculacaoAplicativoEnum::trama, 9));
    QTRY_COMPARE(servidor.requisicoes().size(), 1);
    QCOMPARE(servidor.requisicoes().at(0).corpo,
             inicioDoCorpo() +
                 "\"evento\":\"Vinculou aplicativo\",\"idCliente\":\"77\",\"produto\":\"Quilora\","
                 "\"detalhe\":{\"idCliente\":77,\"aplicativo\":\"Loja de testes\"}}");
    // Building the detail does not consult the database: with 77 still stored, the result keeps
    // the 9 and "Trama" it was given. The replacement belongs to the sending step.
    QCOMPARE(ColetaDadosUtils::detalheVinculacao(pareamento(VinculacaoAplicativoEnum::trama, 9))
                 .toJson(),
             QByteArray("{\"idCliente\":9,\"aplicativo\":\"Trama\"}"));
}

void TstColetaDadosUtils::servidorMortoNaoAtingeQuemChama() {
    QTcpServer reservado;
    QVERIFY(reservado.listen(QHostAddress::LocalHost, 0));
    // The port is read while the server listens and then released, so connecting to it is refused
    // at once instead of running into a time limit.
    const quint16 porta = reservado.serverPort();
    reservado.close();
    AmbienteTeste ambiente;
    configurarEnvio(ambiente, QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(porta));

    // Nothing of an earlier test may still be on its way to the console.
    QTRY_COMPARE(ColetaDados::eventosEmAndamento(), 0);
    CapturaConsole console;
    QElapsedTimer relogio;
    relogio.start();
    ColetaDadosUtils::enviouAtendimento(std::make_shared<VinculacaoService>(),
                                        atendimentoReutilizavel(), balancaUrano(),
                                        comandasReutilizaveis(), impressoraRede());
    // A second kind of event, so that both sending functions are shown to keep a failure away from
    // their caller.
    ColetaDadosUtils::vinculacao(std::make_shared<VinculacaoService>(),
                                 pareamento(VinculacaoAplicativoEnum::orbe, 1));
    // One limit covers both calls: neither may wait for its connection to fail.
    QVERIFY2(relogio.elapsed() < 500, qPrintable(QString::number(relogio.elapsed())));
    // Both events have to be over before the console is read. Two failed sends must leave two
    // lines, one for each.
    QTRY_COMPARE(ColetaDados::eventosEmAndamento(), 0);
    QCOMPARE(console.texto().count(
                 QStringLiteral("Não foi possível enviar o evento de uso: Connection refused")),
             2);
    QVERIFY(!console.texto().contains(QString::fromLatin1(kChave)));
}

void TstColetaDadosUtils::sobFlagDeTesteNadaEnviadoNemLido() {
    ServidorHttpTeste servidor;
    AmbienteTeste ambiente;
    configurarEnvio(ambiente, servidor.url().toString().chopped(1).toUtf8());
    // Must follow configurarEnvio(), which removes this flag. In the opposite order the flag would
    // be gone and both events would be sent.
    ambiente.definir(ColetaDados::variavelExecucaoTeste(), "1");

    ColetaDadosUtils::enviouAtendimento(std::make_shared<VinculacaoService>(),
                                        atendimentoReutilizavel(), balancaUrano(),
                                        comandasReutilizaveis(), impressoraRede());
    ColetaDadosUtils::vinculacao(std::make_shared<VinculacaoService>(),
                                 pareamento(VinculacaoAplicativoEnum::orbe, 1));
    // Gives a request sent by mistake time to arrive, since checking straight away would find none
    // in any case.
    QTest::qWait(300);
    QCOMPARE(servidor.requisicoes().size(), 0);
    // Not even the settings database was opened.
    QVERIFY(!QFile::exists(BancoLocal::caminhoBanco()));
}

// Supplies a main() with a QCoreApplication, whose event loop the detached events need, and no
// display. The .moc include is there because the test class is declared in this .cpp.
QTEST_GUILESS_MAIN(TstColetaDadosUtils)
#include "tst_coleta_dados_utils.moc"
