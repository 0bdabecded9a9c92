/*
 * Checks the scale, printer, comanda, product and weighing stores with Qt Test: entity round
 * trips, change signals, derived flags and the record built from a weighing. Data starts as an
 * entity, goes into a store through a factory, is changed by setters or by a reload from another
 * entity, and comes back out as an entity to be compared. The weighing tests join a scale store, a
 * comandas store and a pair of products, then set a weight before reading the value or building
 * the record. Each test builds its own stores, so no state passes from one to another. Signal
 * counts accumulate within a test, so their expected numbers depend on the steps before them.
 */
#include "pesagem/pesagem_store.h"
#include "records/balanca_config/balanca_config_store.h"
#include "records/comandas_config/comandas_config_store.h"
#include "records/impressora_config/impressora_config_store.h"
#include "records/produto/produto_store.h"
#include "records/produto/produto_vendido_store.h"
#include "utils/app_exception.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <optional>

// Lets the optional travel inside a QVariant, which both setProperty("tipo", ...) and the "tipo"
// data column rely on. The macro has to stand at global scope, so it comes before the anonymous
// namespace.
Q_DECLARE_METATYPE(std::optional<EnumTipoComanda>)

namespace {

// Base fields with fixed, differing creation and change times, so a test can tell a record that
// was already saved from a fresh one. The creation time has 5 ms in it, giving the round trips a
// sub-second part to carry.
BaseEntityFields baseGravada() {
    BaseEntityFields base = BaseEntityFields::novo();
    base.dataHoraCriado = QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 5));
    base.dataHoraUltimaAlteracao = QDateTime(QDate(2024, 3, 2), QTime(9, 30, 0));
    return base;
}

// The fixed 3 is the number of decimal places of the unit, which the buffet test expects to find
// again in the finished record.
ProdutoEntity produto(const QString &descricao, double preco, const QString &id) {
    return ProdutoEntity{descricao, preco, id, 3};
}

// Fixture for the weighing tests. It keeps its own pointers to the scale and comandas stores that
// the weighing store also uses, so a test can change them from outside and see the effect. The
// external ids tell which product was chosen: 101 is sold by the kilo, 202 is the free buffet.
struct Pesagem {
    std::shared_ptr<BalancaConfigStore> balanca =
        BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo());
    std::shared_ptr<ComandasConfigStore> comandas =
        ComandasConfigStoreFactory::fromEntity(ComandasConfigEntity::novo());
    std::shared_ptr<PesagemStore> store;

    // The two shared stores have default initialisers, so they already exist when the constructor
    // body passes them on. The parameters are both doubles and easy to swap: price per kilo first,
    // free-buffet price second.
    Pesagem(double precoKg, double precoLivre) {
        store = std::make_shared<PesagemStore>(
            balanca, comandas, QStringLiteral("vinc-9"),
            ProdutoVendidoStoreFactory::fromEntity(ProdutoVendidoEntity{
                produto(QStringLiteral("Refeição por quilo"), precoKg, QStringLiteral("101")),
                produto(QStringLiteral("Buffet livre"), precoLivre, QStringLiteral("202"))}));
    }
};

} // namespace

// A slot ending in _data fills the table for the slot of the same name, which Qt Test then runs
// once per row. Renaming one of the two means renaming the other.
class TstStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void balancaIdaEVolta();
    void balancaSinaisEAtualizacaoEmTodosOsDonos();
    void impressoraIdaEVoltaEDerivados();
    void comandasIdaEVoltaEDerivados();

    void pesagemExemploDoBuffet_data();
    void pesagemExemploDoBuffet();
    void regraDoBuffetLivre_data();
    void regraDoBuffetLivre();
    void pesagemAcompanhaLojasCompartilhadas();
    void atendimentoPorTipoDeComanda_data();
    void atendimentoPorTipoDeComanda();
    void produtosIdaEVolta();
};

void TstStores::balancaIdaEVolta() {
    BalancaConfigEntity entity = BalancaConfigEntity::novo();
    QCOMPARE(BalancaConfigStoreFactory::fromEntity(entity)->toEntity(), entity);

    // From here the entity moves away from its defaults, including an emptied optional parity, so
    // that a field lost on the way in or out shows up in the comparisons below.
    entity.base() = baseGravada();
    entity.tara = 0.315;
    entity.balancaConfig.porta = QStringLiteral("Automática");
    entity.balancaConfig.parity.reset();
    entity.balancaConfig.stopBits = EnumStopBits::two;
    entity.balancaConfig.leituraContinua = true;
    entity.balancaConfig.estabilizacao = EnumEstabilizacao::comoBalancaAntiga;
    const auto store = BalancaConfigStoreFactory::fromEntity(entity);
    QCOMPARE(store->estabilizacao(), EnumEstabilizacao::comoBalancaAntiga);
    QVERIFY(store->portaAutomatica());
    // The store keeps the base fields in their toStore() form, so the entity's base has to be
    // converted before the two can be compared.
    QCOMPARE(store->base(), entity.base().toStore());
    const BalancaConfigEntity volta = store->toEntity();
    QCOMPARE(volta.base(), entity.base());
    QCOMPARE(volta.balancaConfig, entity.balancaConfig);
    QCOMPARE(volta.tara, 0.315);
    // toEntity leaves the store as it was.
    QCOMPARE(store->toEntity(), volta);
}

void TstStores::balancaSinaisEAtualizacaoEmTodosOsDonos() {
    const auto store = BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo());
    // Two holders of the same store, as the settings page and the weighing controller.
    const std::shared_ptr<BalancaConfigStore> pagina = store;
    const std::shared_ptr<BalancaConfigStore> controller = store;
    QSignalSpy porta(pagina.get(), &BalancaConfigStore::portaChanged);
    QSignalSpy automatica(pagina.get(), &BalancaConfigStore::portaAutomaticaChanged);
    QSignalSpy tara(controller.get(), &BalancaConfigStore::taraChanged);
    QSignalSpy baud(controller.get(), &BalancaConfigStore::baudRateChanged);
    QSignalSpy paridade(controller.get(), &BalancaConfigStore::parityChanged);

    // One setter call drives two signals here: the port text changes, and with it the derived flag
    // for the automatic port.
    pagina->setPorta(QStringLiteral("Automática"));
    QCOMPARE(porta.size(), 1);
    QCOMPARE(automatica.size(), 1);
    QVERIFY(controller->portaAutomatica());
    // Setting the same text again must stay silent, so the count remains 1.
    pagina->setPorta(QStringLiteral("Automática"));
    QCOMPARE(porta.size(), 1);
    // The match with "Automática" is case sensitive. A lower-case first letter is a new port text
    // and also turns the flag off, which brings both counts to 2.
    pagina->setPorta(QStringLiteral("automática"));
    QCOMPARE(automatica.size(), 2);
    QVERIFY(!controller->portaAutomatica());
    // Through the property system too.
    QVERIFY(pagina->setProperty("tara", 0.45));
    QCOMPARE(tara.size(), 1);
    QCOMPARE(controller->tara(), 0.45);

    BalancaConfigEntity recarregada = BalancaConfigEntity::novo();
    recarregada.base() = baseGravada();
    recarregada.tara = 0.2;
    recarregada.balancaConfig.baudRate = 9600;
    recarregada.balancaConfig.parity = EnumParity::even;
    recarregada.balancaConfig.modeloBalanca = EnumModeloBalanca::filizola;
    // The reload writes into the existing object instead of replacing it, which is why both
    // holders see the new values. Fields that differ signal once more: tara goes from 0.45 to 0.2
    // for its second signal, and the port leaves "automática" for its third.
    store->atualizarInstanciaBalancaConfig(recarregada);
    QCOMPARE(tara.size(), 2);
    QCOMPARE(baud.size(), 1);
    QCOMPARE(paridade.size(), 1);
    QCOMPARE(porta.size(), 3);
    QCOMPARE(controller->toEntity(), recarregada);
    QCOMPARE(pagina->baudRate(), 9600);
    QCOMPARE(pagina->base().id, recarregada.base().id);
}

void TstStores::impressoraIdaEVoltaEDerivados() {
    for (const auto &entity : {ImpressoraConfigEntity::novo(), ImpressoraConfigEntity::mock()}) {
        QCOMPARE(ImpressoraConfigFactory::fromEntity(entity)->toEntity(), entity);
    }
    // Differs from the mock in connection type, address and the Elgin flag, so that loading it
    // over the mock has to raise those signals once each.
    ImpressoraConfigEntity rede(
        baseGravada(), EnumPrinterType::network, true, QStringLiteral("Caixa"),
        QStringLiteral("AA:BB"), std::nullopt, QStringLiteral("10.0.0.2:9100"), 48,
        EnumTamanhoBobinaImpressora::bobina80MM, EnumPrinterMode::elgin, true, true, false);
    const auto store = ImpressoraConfigFactory::fromEntity(ImpressoraConfigEntity::mock());
    QVERIFY(store->isUSB());
    QVERIFY(!store->isRede());
    QVERIFY(store->impressoraHabilitada());
    QCOMPARE(store->nomeImpressora(), QStringLiteral("Impressora Mock"));

    QSignalSpy usb(store.get(), &ImpressoraConfigStore::isUSBChanged);
    QSignalSpy redeSpy(store.get(), &ImpressoraConfigStore::isRedeChanged);
    QSignalSpy bluetooth(store.get(), &ImpressoraConfigStore::isBluetoothChanged);
    QSignalSpy ip(store.get(), &ImpressoraConfigStore::ipComunicacaoChanged);
    QSignalSpy elgin(store.get(), &ImpressoraConfigStore::isElginMiniPdvChanged);
    store->atualizarInstanciaImpressoraConfig(rede);
    QCOMPARE(usb.size(), 1);
    QCOMPARE(redeSpy.size(), 1);
    // Neither the USB mock nor the network record is Bluetooth, so this flag stays false
    // throughout. A derived signal must fire only when its own value changes, not whenever the
    // connection type does.
    QCOMPARE(bluetooth.size(), 0);
    QCOMPARE(ip.size(), 1);
    QCOMPARE(elgin.size(), 1);
    QVERIFY(store->isRede());
    QVERIFY(!store->isUSB());
    QVERIFY(store->isElginMiniPdv());
    QCOMPARE(store->toEntity(), rede);

    // One row per connection type, each with a single flag set, so the flags are shown to exclude
    // each other. The loop reuses one store, which also checks that the flag of the previous type
    // is cleared.
    const struct {
        EnumPrinterType tipo;
        bool bt, usb, rede, sdk;
    } casos[] = {{EnumPrinterType::bluetooth, true, false, false, false},
                 {EnumPrinterType::usbSerial, false, true, false, false},
                 {EnumPrinterType::network, false, false, true, false},
                 {EnumPrinterType::sdk, false, false, false, true}};
    for (const auto &caso : casos) {
        store->setTipoComunicacaoImpressora(caso.tipo);
        QCOMPARE(store->isBluetooth(), caso.bt);
        QCOMPARE(store->isUSB(), caso.usb);
        QCOMPARE(store->isRede(), caso.rede);
        QCOMPARE(store->isSDK(), caso.sdk);
    }
}

void TstStores::comandasIdaEVoltaEDerivados() {
    const ComandasConfigEntity novo = ComandasConfigEntity::novo();
    const auto store = ComandasConfigStoreFactory::fromEntity(novo);
    // A new comandas record has no type at all, which is a state of its own: neither derived flag
    // is true.
    QVERIFY(!store->tipo().has_value());
    QVERIFY(!store->isComandaReutilizavel());
    QVERIFY(!store->isComandaImpressa());
    QVERIFY(store->enviarAtendimento());
    QCOMPARE(store->toEntity(), novo);

    QSignalSpy tipo(store.get(), &ComandasConfigStore::tipoChanged);
    QSignalSpy reutilizavel(store.get(), &ComandasConfigStore::isComandaReutilizavelChanged);
    QSignalSpy impressa(store.get(), &ComandasConfigStore::isComandaImpressaChanged);
    QSignalSpy itens(store.get(), &ComandasConfigStore::itensComandaChanged);
    store->setConfigComanda(EnumTipoComanda::comandaReutilizavel);
    QVERIFY(store->isComandaReutilizavel());
    QCOMPARE(reutilizavel.size(), 1);
    QCOMPARE(impressa.size(), 0);
    // The variant wraps the whole optional, the form in which the store holds its type, and not
    // the bare enum value.
    QVERIFY(store->setProperty("tipo", QVariant::fromValue(std::optional<EnumTipoComanda>(
                                           EnumTipoComanda::comandaImpressa))));
    QVERIFY(store->isComandaImpressa());
    QVERIFY(!store->isComandaReutilizavel());
    // The type was set twice. The reusable flag went on and then off, giving 2, while the printed
    // flag only went on, giving 1.
    QCOMPARE(tipo.size(), 2);
    QCOMPARE(reutilizavel.size(), 2);
    QCOMPARE(impressa.size(), 1);

    // The store holds a copy of the items: changing the record later does not reach it.
    ComandasConfigEntity gravada(baseGravada(), EnumTipoComanda::comandaImpressa, false,
                                 {QStringLiteral("Linha 1"), QStringLiteral("Linha 2")});
    store->atualizarInstanciaComandasConfig(gravada);
    QCOMPARE(itens.size(), 1);
    // The loaded record has the type the store already had, so only the items signal and the type
    // count stays at 2.
    QCOMPARE(tipo.size(), 2);
    gravada.itensComanda.append(QStringLiteral("depois"));
    QCOMPARE(store->itensComanda().size(), 2);
    const ComandasConfigEntity volta = store->toEntity();
    // Timestamps come along, so saving the refreshed store updates the stored row.
    QCOMPARE(volta.base(), gravada.base());
    QVERIFY(volta.base().dataHoraCriado.has_value());
    QCOMPARE(volta.itensComanda,
             (QStringList{QStringLiteral("Linha 1"), QStringLiteral("Linha 2")}));
    QVERIFY(!volta.enviarAtendimento);

    // Clearing the type must drop the printed flag as well, back to the state of a new record.
    store->setConfigComanda(std::nullopt);
    QVERIFY(!store->isComandaImpressa());
    QVERIFY(!store->isComandaReutilizavel());
}

void TstStores::pesagemExemploDoBuffet_data() {
    QTest::addColumn<double>("peso");
    QTest::addColumn<double>("valorVenda");
    QTest::addColumn<bool>("livre");
    QTest::addColumn<QString>("idProduto");
    QTest::addColumn<double>("qtd");
    QTest::addColumn<double>("precoFinal");
    // 59.90 × 0.8 = 47.92 reaches the free-buffet price of 45, so one unit of product 202 is sold
    // at 45. In the next row 59.90 × 0.7 = 41.93 stays below it, so 0.7 of product 101 is sold at
    // the weighed value.
    QTest::newRow("0,800 kg: buffet livre")
        << 0.8 << 47.92 << true << QStringLiteral("202") << 1.0 << 45.0;
    QTest::newRow("0,700 kg: por quilo")
        << 0.7 << 41.93 << false << QStringLiteral("101") << 0.7 << 41.93;
}

void TstStores::pesagemExemploDoBuffet() {
    QFETCH(double, peso);
    QFETCH(double, valorVenda);
    QFETCH(bool, livre);
    QFETCH(QString, idProduto);
    QFETCH(double, qtd);
    QFETCH(double, precoFinal);
    Pesagem p(59.90, 45.00);
    p.store->setPeso(peso);
    QCOMPARE(p.store->precoVendaKg(), 59.90);
    // Not rounded: exactly the product of the two doubles.
    QCOMPARE(p.store->valorVenda(), 59.90 * peso);
    // The table holds decimal values worked out by hand, while the store holds a binary product,
    // so a small tolerance is allowed.
    QVERIFY(qAbs(p.store->valorVenda() - valorVenda) < 1e-9);
    QCOMPARE(p.store->isBuffetLivre(), livre);

    const AtendimentoEntity atendimento = p.store->toAtendimento();
    QCOMPARE(atendimento.livre, livre);
    QCOMPARE(atendimento.produto.idExterno, idProduto);
    QCOMPARE(atendimento.produto.casasDecimaisUnidade, 3);
    QCOMPARE(atendimento.qtd, qtd);
    QVERIFY(qAbs(atendimento.precoFinal - precoFinal) < 1e-9);
    // The weighed value is kept even when the free buffet wins: at 0.8 kg the record has about
    // 47.92 here and 45 as its final price.
    QCOMPARE(atendimento.precoPesagem, 59.90 * peso);
    QCOMPARE(atendimento.precoVendaKg, 59.90);
    QCOMPARE(atendimento.peso, peso);
    QCOMPARE(atendimento.idVinculacao, QStringLiteral("vinc-9"));
    // No comanda type set: no number, not avulso.
    QVERIFY(!atendimento.numeroAtendimento.has_value());
    QVERIFY(!atendimento.avulso);
}

// The rule under test: the free buffet applies when its price is above zero and the weighed value
// is equal to or greater than that price. The rows sit on and around both limits.
void TstStores::regraDoBuffetLivre_data() {
    QTest::addColumn<double>("precoKg");
    QTest::addColumn<double>("precoLivre");
    QTest::addColumn<double>("peso");
    QTest::addColumn<bool>("livre");
    // 60 × 0.75 is exactly 45 in binary floating point.
    QTest::newRow("igual ao preço livre") << 60.0 << 45.0 << 0.75 << true;
    // 60 × 0.749 = 44.94, just under 45.
    QTest::newRow("um grama abaixo") << 60.0 << 45.0 << 0.749 << false;
    QTest::newRow("acima") << 60.0 << 45.0 << 2.0 << true;
    // The value of 300 is far above 0, yet a price of zero or less means there is no free buffet,
    // so the sale stays by the kilo.
    QTest::newRow("sem buffet livre, preço 0") << 60.0 << 0.0 << 5.0 << false;
    QTest::newRow("sem buffet livre, preço negativo") << 60.0 << -1.0 << 5.0 << false;
    QTest::newRow("peso zero") << 60.0 << 45.0 << 0.0 << false;
    // Here 0 ≥ 0 would hold, so the comparison alone is not enough; the check that the price is
    // positive decides this row.
    QTest::newRow("peso zero e preço 0") << 60.0 << 0.0 << 0.0 << false;
    QTest::newRow("preço por quilo zero") << 0.0 << 45.0 << 3.0 << false;
    // 60 × 0.001 = 0.06 is above 0.01, so even a tiny positive price counts as a real one.
    QTest::newRow("livre mínimo positivo") << 60.0 << 0.01 << 0.001 << true;
}

void TstStores::regraDoBuffetLivre() {
    QFETCH(double, precoKg);
    QFETCH(double, precoLivre);
    QFETCH(double, peso);
    QFETCH(bool, livre);
    Pesagem p(precoKg, precoLivre);
    p.store->setPeso(peso);
    // The flag, the chosen product and the final price must agree, since each of them depends on
    // the same rule.
    QCOMPARE(p.store->isBuffetLivre(), livre);
    QCOMPARE(p.store->toAtendimento().livre, livre);
    QCOMPARE(p.store->toAtendimento().produto.idExterno,
             livre ? QStringLiteral("202") : QStringLiteral("101"));
    QCOMPARE(p.store->toAtendimento().precoFinal, livre ? precoLivre : precoKg * peso);
}

void TstStores::pesagemAcompanhaLojasCompartilhadas() {
    Pesagem p(50.0, 45.0);
    QSignalSpy valor(p.store.get(), &PesagemStore::valorVendaChanged);
    QSignalSpy livre(p.store.get(), &PesagemStore::isBuffetLivreChanged);
    QSignalSpy tara(p.store.get(), &PesagemStore::temTaraConfiguradaChanged);
    QSignalSpy precoKg(p.store.get(), &PesagemStore::precoVendaKgChanged);
    QSignalSpy peso(p.store.get(), &PesagemStore::pesoChanged);
    QSignalSpy comanda(p.store.get(), &PesagemStore::numeroComandaChanged);

    p.store->setPeso(0.5);
    QCOMPARE(peso.size(), 1);
    QCOMPARE(valor.size(), 1);
    QCOMPARE(p.store->valorVenda(), 25.0);
    QVERIFY(!p.store->isBuffetLivre());
    // An unchanged weight must not signal, neither for the weight nor for the value derived from
    // it.
    p.store->setPeso(0.5);
    QCOMPARE(peso.size(), 1);
    QCOMPARE(valor.size(), 1);
    QVERIFY(p.store->setProperty("numeroComanda", QStringLiteral("0042")));
    QCOMPARE(comanda.size(), 1);

    // The weighing controller's stores are the same objects: refreshing them reaches here.
    QVERIFY(!p.store->temTaraConfigurada());
    BalancaConfigEntity comTara = BalancaConfigEntity::novo();
    comTara.tara = 0.3;
    p.balanca->atualizarInstanciaBalancaConfig(comTara);
    QVERIFY(p.store->temTaraConfigurada());
    QCOMPARE(tara.size(), 1);
    // Only a tara above zero counts as configured. Going from 0.3 to -0.1 turns the flag off, the
    // second change; going on to 0.0 leaves it off, so the count stays at 2.
    p.balanca->setTara(-0.1);
    QVERIFY(!p.store->temTaraConfigurada());
    p.balanca->setTara(0.0);
    QVERIFY(!p.store->temTaraConfigurada());
    QCOMPARE(tara.size(), 2);

    // A new price per kg moves the value and may cross the free-buffet price.
    p.store->produto()->produtoPesado()->setPrecoVenda(100.0);
    QCOMPARE(precoKg.size(), 1);
    QCOMPARE(p.store->valorVenda(), 50.0);
    QVERIFY(p.store->isBuffetLivre());
    QCOMPARE(livre.size(), 1);
    p.store->produto()->produtoLivre()->setPrecoVenda(0.0);
    QVERIFY(!p.store->isBuffetLivre());
    QCOMPARE(livre.size(), 2);

    // Replacing a product of the pair: the store follows the new one, not the old one.
    const auto antigo = p.store->produto()->produtoPesado();
    p.store->produto()->setProdutoPesado(ProdutoStoreFactory::fromEntity(
        produto(QStringLiteral("Novo"), 10.0, QStringLiteral("7"))));
    QCOMPARE(p.store->precoVendaKg(), 10.0);
    QCOMPARE(p.store->valorVenda(), 5.0);
    antigo->setPrecoVenda(999.0);
    QCOMPARE(p.store->precoVendaKg(), 10.0);

    // Replacing the whole pair.
    p.store->setProduto(ProdutoVendidoStoreFactory::fromEntity(
        {produto(QStringLiteral("Kg"), 80.0, QStringLiteral("1")),
         produto(QStringLiteral("Livre"), 40.0, QStringLiteral("2"))}));
    // 80 × 0.5 = 40 equals the new free price exactly, so the free buffet applies. The weight set
    // at the start survives the change of products.
    QCOMPARE(p.store->valorVenda(), 40.0);
    QVERIFY(p.store->isBuffetLivre());

    // The scale store is the only null argument here, so the exception comes from that one.
    // Replacing the product pair with null is refused in the same way.
    QVERIFY_THROWS_EXCEPTION(AppException,
                             PesagemStore(nullptr, p.comandas, QString(), p.store->produto()));
    QVERIFY_THROWS_EXCEPTION(AppException, p.store->setProduto(nullptr));
}

void TstStores::atendimentoPorTipoDeComanda_data() {
    QTest::addColumn<std::optional<EnumTipoComanda>>("tipo");
    QTest::addColumn<QString>("digitado");
    QTest::addColumn<bool>("temNumero");
    QTest::addColumn<bool>("avulso");
    QTest::newRow("reutilizável") << std::optional<EnumTipoComanda>(
                                         EnumTipoComanda::comandaReutilizavel)
                                  << QStringLiteral("0123") << true << false;
    // For a reusable comanda the number is present even when nothing was typed: the optional then
    // holds an empty string. Code that reads the record cannot take has_value() to mean that a
    // number was entered.
    QTest::newRow("reutilizável sem número")
        << std::optional<EnumTipoComanda>(EnumTipoComanda::comandaReutilizavel) << QString() << true
        << false;
    // A printed comanda drops the typed number and marks the record as avulso. With no type, as in
    // the last row, the number is dropped too but avulso stays false.
    QTest::newRow("impressa ignora o digitado")
        << std::optional<EnumTipoComanda>(EnumTipoComanda::comandaImpressa)
        << QStringLiteral("0123") << false << true;
    QTest::newRow("sem tipo") << std::optional<EnumTipoComanda>() << QStringLiteral("0123") << false
                              << false;
}

void TstStores::atendimentoPorTipoDeComanda() {
    QFETCH(std::optional<EnumTipoComanda>, tipo);
    QFETCH(QString, digitado);
    QFETCH(bool, temNumero);
    QFETCH(bool, avulso);
    Pesagem p(59.90, 45.0);
    // 59.90 × 0.512 is about 30.67, below 45, so every row is sold by the kilo and the quantity
    // equals the weight.
    p.store->setPeso(0.512);
    p.store->setNumeroComanda(digitado);
    // Changed through the shared store after the weighing store was built.
    p.comandas->setConfigComanda(tipo);
    const AtendimentoEntity atendimento = p.store->toAtendimento();
    QCOMPARE(atendimento.numeroAtendimento.has_value(), temNumero);
    if (temNumero) {
        QCOMPARE(*atendimento.numeroAtendimento, digitado);
    }
    QCOMPARE(atendimento.avulso, avulso);
    QCOMPARE(atendimento.qtd, 0.512);
    QCOMPARE(atendimento.precoFinal, 59.90 * 0.512);
    // The store is not changed by building the record.
    QCOMPARE(p.store->numeroComanda(), digitado);
    QCOMPARE(p.store->peso(), 0.512);
}

void TstStores::produtosIdaEVolta() {
    // A new product has 2 decimal places, unlike the 3 used by the helper above. The extra
    // parentheses keep the commas inside the braces from splitting the macro's arguments.
    QCOMPARE(ProdutoEntity::novo(), (ProdutoEntity{QString(), 0.0, QString(), 2}));
    QCOMPARE(ProdutoVendidoEntity::novo().produtoLivre, ProdutoEntity::novo());
    // The two products differ in every field, decimal places included, so a swap of the pair would
    // make the round trip fail.
    const ProdutoVendidoEntity par{
        produto(QStringLiteral("Kg"), 69.9, QStringLiteral("a")),
        ProdutoEntity{QStringLiteral("Livre"), 49.9, QStringLiteral("b"), 0}};
    const auto store = ProdutoVendidoStoreFactory::fromEntity(par);
    QCOMPARE(store->produtoPesado()->descricao(), QStringLiteral("Kg"));
    QCOMPARE(store->produtoLivre()->casasDecimaisUnidade(), 0);
    QCOMPARE(store->toEntity(), par);
    // The spies watch the product held inside the pair. They see the later changes because
    // produtoLivre() hands out that same object on each call, not a fresh copy.
    QSignalSpy preco(store->produtoLivre().get(), &ProdutoStore::precoVendaChanged);
    QSignalSpy descricao(store->produtoLivre().get(), &ProdutoStore::descricaoChanged);
    store->produtoLivre()->setPrecoVenda(49.9);
    QCOMPARE(preco.size(), 0);
    store->produtoLivre()->setPrecoVenda(39.9);
    store->produtoLivre()->setDescricao(QStringLiteral("Livre 2"));
    QCOMPARE(preco.size(), 1);
    QCOMPARE(descricao.size(), 1);
    // Changes made through the setters must reach the entity, while the id and the 0 decimal
    // places stay as loaded.
    QCOMPARE(store->produtoLivre()->toEntity(),
             (ProdutoEntity{QStringLiteral("Livre 2"), 39.9, QStringLiteral("b"), 0}));
}

// Generates a main() that runs without a GUI application. The moc include after it is needed
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstStores)
#include "tst_stores.moc"
