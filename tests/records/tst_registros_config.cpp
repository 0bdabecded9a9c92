/*
 * Saves the scale, printer, ticket and link settings through their services into a temporary
 * database, and checks both the entity read back and the raw columns beneath it. Each test
 * function and each data row starts with a new folder and database, opened in init and released in
 * cleanup, so rows never see each other's records. Some tests go the other way and insert rows
 * with plain SQL, to see which stored values are accepted, which turn into a default or none, and
 * which raise an error naming table and column. The last test saves three records in one
 * transaction and expects all of them or none.
 */
#include "printer/enum_printer_type.h"
#include "receipt/enum_printer_mode.h"
#include "records/balanca_config/balanca_config_repository_local.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_repository_local.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_repository_local.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/leitura_registro.h"
#include "records/vinculacao/vinculacao_repository.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/banco_teste.h"

#include <QJsonArray>
#include <QtTest>

#include <memory>

// The entities travel as columns of the data functions, and QTest stores such columns through
// QMetaType.
Q_DECLARE_METATYPE(BalancaConfigEntity)
Q_DECLARE_METATYPE(ImpressoraConfigEntity)
Q_DECLARE_METATYPE(ComandasConfigEntity)
Q_DECLARE_METATYPE(VinculacaoEntity)

namespace {

// A new record with a chosen id (save stamps its creation time).
BaseEntityFields baseFixa(const QString &id) {
    BaseEntityFields base;
    base.id = id;
    return base;
}

// The enumeration values as (number, text) pairs in declaration order.
template <typename E> QList<QPair<int, QString>> tabela() {
    // Keeps the order of values(), so comparing with a literal list checks the order as well as
    // the contents.
    QList<QPair<int, QString>> pares;
    for (const E &valor : E::values()) {
        pares.append({valor.value(), valor.displayText()});
    }
    return pares;
}

} // namespace

class TstRegistrosConfig : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init and cleanup around every test function and, where there is data, around
    // every row.
    void init();
    void cleanup();

    void enumeracoes();
    void buscaPorNumeroComEsemValor();

    void balancaGravadaELida_data();
    void balancaGravadaELida();
    void linhaBalancaDeNovoTemValoresPadrao();
    void impressoraGravadaELida_data();
    void impressoraGravadaELida();
    void comandasGravadaELida_data();
    void comandasGravadaELida();
    void comandasSemTipoNaoGrava();
    void vinculacaoGravadaELida_data();
    void vinculacaoGravadaELida();

    void numerosArmazenadosLidosComoValor_data();
    void numerosArmazenadosLidosComoValor();
    void linhasNulasReescritas();
    void linhaIlegivelFalhaComMensagem_data();
    void linhaIlegivelFalhaComMensagem();
    void tresRegistrosNaMesmaTransacao();

private:
    // Declared before the database on purpose or not, the order counts: members are destroyed in
    // reverse, so the database handle goes before the folder that holds its file.
    std::unique_ptr<PastaDadosTemporaria> m_dir;
    std::shared_ptr<Database> m_db;
};

void TstRegistrosConfig::init() {
    // The folder has to exist before the database is opened, because the file is expected inside
    // it; the last check of this function confirms that it landed there.
    m_dir = std::make_unique<PastaDadosTemporaria>();
    QVERIFY(m_dir->isValid());
    // The same database the services use: they take no handle, yet the tests read their rows
    // through m_db and insert rows for them to read.
    m_db = BancoLocal().getDb();
    QVERIFY(QFile::exists(m_dir->path() + QStringLiteral("/databases/quilora.db")));
}

void TstRegistrosConfig::cleanup() {
    // The handle goes first; on Windows an open database file would keep the folder from being
    // removed.
    m_db.reset();
    m_dir.reset();
}

// The literal lists stand in an extra pair of parentheses because the preprocessor would otherwise
// split the macro's arguments at the commas inside the braces.
void TstRegistrosConfig::enumeracoes() {
    using Par = QPair<int, QString>;
    QCOMPARE(
        tabela<EnumEstabilizacao>(),
        (QList<Par>{{0, QStringLiteral("Rápida")}, {1, QStringLiteral("Como a balança antiga")}}));
    QCOMPARE(tabela<EnumTipoComanda>(), (QList<Par>{{0, QStringLiteral("Comanda Reutilizável")},
                                                    {1, QStringLiteral("Comanda Impressa")}}));
    QCOMPARE(EnumTipoComanda(EnumTipoComanda::comandaReutilizavel).descricao(),
             QStringLiteral("Ativa a leitura da comanda física."));
    QCOMPARE(EnumTipoComanda(EnumTipoComanda::comandaImpressa).descricao(),
             QStringLiteral("Ativa a impressão automática das comandas."));
    QCOMPARE(tabela<EnumTamanhoBobinaImpressora>(),
             (QList<Par>{{58, QStringLiteral("58MM")}, {80, QStringLiteral("80MM")}}));
    QCOMPARE(tabela<EnumPrinterType>(), (QList<Par>{{0, QStringLiteral("Impressão via bluetooth")},
                                                    {1, QStringLiteral("Impressão via USB")},
                                                    {2, QStringLiteral("Impressão via rede")},
                                                    {3, QStringLiteral("Impressão via SDK")}}));
    QCOMPARE(tabela<EnumPrinterMode>(), (QList<Par>{{0, QStringLiteral("Desabilitado (Padrão)")},
                                                    {1, QStringLiteral("Modo 1")},
                                                    {2, QStringLiteral("Modo 2")},
                                                    {3, QStringLiteral("Elgin")},
                                                    {4, QStringLiteral("POS")},
                                                    {6, QStringLiteral("Modo 3")}}));
    QCOMPARE(tabela<VinculacaoAplicativoEnum>(),
             (QList<Par>{{1, QStringLiteral("Trama")},
                         {2, QStringLiteral("Orbe")},
                         {3, QStringLiteral("Loja de testes")}}));
    // The back-end is chosen by position, not by the stored number.
    QCOMPARE(VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::trama).index(), 0);
    // The stored number of lojaTeste is 3 and its index 2; using one for the other would pick the
    // neighbouring back-end or run past the end.
    QCOMPARE(VinculacaoAplicativoEnum(VinculacaoAplicativoEnum::lojaTeste).index(), 2);
}

void TstRegistrosConfig::buscaPorNumeroComEsemValor() {
    // Every listed number finds its own value.
    for (const auto &modo : EnumPrinterMode::values()) {
        // The value found is compared by number, so a lookup that returned a neighbour would be
        // noticed, not just one that returned nothing.
        QCOMPARE(EnumPrinterMode::getByValue(modo.value())->value(), modo.value());
        // Possible for each mode because no two of them share a text.
        QCOMPARE(EnumPrinterMode::getByText(modo.displayText())->value(), modo.value());
    }
    for (const auto &tipo : EnumPrinterType::values()) {
        QCOMPARE(EnumPrinterType::getByValue(tipo.value())->value(), tipo.value());
    }
    QCOMPARE(EnumTipoComanda::getByValue(1)->value(), 1);
    QCOMPARE(EnumTamanhoBobinaImpressora::getByValue(80)->value(), 80);
    QCOMPARE(VinculacaoAplicativoEnum::getByValue(2)->value(), 2);

    // Unlisted numbers give none.
    QVERIFY(!EnumPrinterMode::getByValue(5).has_value());
    // The list of modes jumps from 4 to 6, so 5 lies inside the range and still has no value; -1
    // lies below it.
    QVERIFY(!EnumPrinterMode::getByValue(-1).has_value());
    // The text must match in case: "Modo 1" exists, "modo 1" does not.
    QVERIFY(!EnumPrinterMode::getByText(QStringLiteral("modo 1")).has_value());
    // The text must also match in full: this is only the start of "Desabilitado (Padrão)".
    QVERIFY(!EnumPrinterMode::getByText(QStringLiteral("Desabilitado")).has_value());
    QVERIFY(!EnumPrinterType::getByValue(4).has_value());
    QVERIFY(!EnumTipoComanda::getByValue(2).has_value());
    // 0 and 1 are the positions of the two widths, not their numbers; 57, 59 and 81 are neighbours
    // of 58 and 80, so rounding to the nearest width is ruled out too.
    for (int numero : {0, 1, 57, 59, 81}) {
        QVERIFY(!EnumTamanhoBobinaImpressora::getByValue(numero).has_value());
    }
    // The numbers are 1 to 3, so 0 and 4 are the first ones outside on each side.
    for (int numero : {0, 4, -1}) {
        QVERIFY(!VinculacaoAplicativoEnum::getByValue(numero).has_value());
    }
}

void TstRegistrosConfig::balancaGravadaELida_data() {
    QTest::addColumn<BalancaConfigEntity>("entity");
    QTest::newRow("novo") << BalancaConfigEntity::novo();

    // Moves the fields away from their defaults, so a column that is not written or is swapped
    // with another shows up. With the defaults of novo() alone such a slip could pass unseen.
    BalancaConfigEntity extremos = BalancaConfigEntity::novo();
    // More decimals than a float can keep exactly, so the value comes back equal only if it stays
    // a double all the way.
    extremos.tara = 0.1234567;
    extremos.balancaConfig.modeloBalanca = EnumModeloBalanca::urano;
    extremos.balancaConfig.porta = QStringLiteral("Automática");
    extremos.balancaConfig.baudRate = 115200;
    extremos.balancaConfig.bits = 7;
    extremos.balancaConfig.parity = EnumParity::space;
    // Stored as 3, not as its position 2, so this also tells number and index apart.
    extremos.balancaConfig.stopBits = EnumStopBits::onePointFive;
    extremos.balancaConfig.sleep = 0;
    extremos.balancaConfig.tempoLimite = -1;
    extremos.balancaConfig.leituraContinua = true;
    extremos.balancaConfig.estabilizacao = EnumEstabilizacao::comoBalancaAntiga;
    QTest::newRow("extremos") << extremos;

    BalancaConfigEntity semSerial = BalancaConfigEntity::novo();
    // Parity and stop bits are optional. Unset must come back unset and not as 0, which is the
    // real value None of both enumerations.
    semSerial.balancaConfig.parity.reset();
    semSerial.balancaConfig.stopBits.reset();
    semSerial.tara = -0.5;
    QTest::newRow("sem paridade nem stop bits") << semSerial;
}

void TstRegistrosConfig::balancaGravadaELida() {
    QFETCH(BalancaConfigEntity, entity);
    BalancaConfigService service;
    // The entity is passed by reference and the save writes the creation time into it, as the next
    // check shows. The later comparison is therefore made with the stamped object, not with the
    // one from the data row.
    service.saveOrUpdate(entity);
    QVERIFY(entity.base().dataHoraCriado.has_value());
    const auto lida = service.getFirst();
    QVERIFY(lida.has_value());
    // The parts are compared before the whole, so that a failure says which part differs.
    QCOMPARE(lida->balancaConfig, entity.balancaConfig);
    QCOMPARE(lida->tara, entity.tara);
    QVERIFY(*lida == entity);

    // A second save of the read record updates the same row.
    BalancaConfigEntity alterada = *lida;
    // None of the rows uses 9600, so the change is a real one in each of them.
    alterada.balancaConfig.baudRate = 9600;
    service.saveOrUpdate(alterada);
    // Asks for all rows because getFirst could not tell an update from a second insert.
    const auto todas = BalancaConfigRepositoryLocal().getAll();
    QCOMPARE(todas.size(), 1);
    QCOMPARE(todas.first().balancaConfig.baudRate, 9600);
    QVERIFY(todas.first() == alterada);
}

// Reads the columns with SQL, past the repository, so that a mistake made in the same way when
// writing and reading cannot cancel itself out.
void TstRegistrosConfig::linhaBalancaDeNovoTemValoresPadrao() {
    BalancaConfigEntity entity = BalancaConfigEntity::novo();
    BalancaConfigService().saveOrUpdate(entity);
    // typeof gives SQLite's storage class. It is asked for because 0.0 and an integer 0 could
    // compare as equal, while the column must hold a real.
    const auto linhas = m_db->rawQuery(
        QStringLiteral("SELECT porta, baud_rate, bits, parity, stop_bits, sleep, tempo_limite, "
                       "tara, leitura_continua, modelo_balanca, typeof(tara) AS tipo_tara, "
                       "id_balanca_config, estabilizacao FROM balanca_config"));
    QCOMPARE(linhas.size(), 1);
    const MapaColunas &linha = linhas.first();
    QCOMPARE(linha.value(QStringLiteral("porta")), QVariant(QStringLiteral("COM1")));
    // Integers are expected as qlonglong because SQLite's integers have up to 64 bits.
    QCOMPARE(linha.value(QStringLiteral("baud_rate")), QVariant(qlonglong(4800)));
    QCOMPARE(linha.value(QStringLiteral("bits")), QVariant(qlonglong(8)));
    // Enumerations are stored by number: parity 0 is None, and stop_bits 1 in the next check is
    // One.
    QCOMPARE(linha.value(QStringLiteral("parity")), QVariant(qlonglong(0)));
    QCOMPARE(linha.value(QStringLiteral("stop_bits")), QVariant(qlonglong(1)));
    QCOMPARE(linha.value(QStringLiteral("sleep")), QVariant(qlonglong(100)));
    QCOMPARE(linha.value(QStringLiteral("tempo_limite")), QVariant(qlonglong(3000)));
    QCOMPARE(linha.value(QStringLiteral("tara")), QVariant(0.0));
    QCOMPARE(linha.value(QStringLiteral("tipo_tara")), QVariant(QStringLiteral("real")));
    // SQLite has no boolean type; false is stored as 0 and true as 1.
    QCOMPARE(linha.value(QStringLiteral("leitura_continua")), QVariant(qlonglong(0)));
    QCOMPARE(linha.value(QStringLiteral("modelo_balanca")), QVariant(qlonglong(0)));
    // "Rápida".
    QCOMPARE(linha.value(QStringLiteral("estabilizacao")), QVariant(qlonglong(0)));
    QCOMPARE(linha.value(QStringLiteral("id_balanca_config")), QVariant(entity.base().id));
    QCOMPARE(entity.base().id.size(), 36);
}

void TstRegistrosConfig::impressoraGravadaELida_data() {
    QTest::addColumn<ImpressoraConfigEntity>("entity");
    // The width is written out by hand for each row, so the check of the column does not lean on
    // the conversion under test.
    QTest::addColumn<qlonglong>("bobinaGravada");
    QTest::newRow("novo") << ImpressoraConfigEntity::novo() << 58LL;
    QTest::newRow("mock") << ImpressoraConfigEntity::mock() << 58LL;
    // The quote and the two hyphens in the name would end a text or start a comment if the value
    // were pasted into the SQL; they must come back unchanged. One optional text is left unset
    // between others that are set, which would show a shift between columns.
    ImpressoraConfigEntity tudoLigado(
        baseFixa(QStringLiteral("imp-1")), EnumPrinterType::network, true,
        QStringLiteral("Cozinha 'A'; --"), QStringLiteral("00:11:22:33:44:55"), std::nullopt,
        QStringLiteral("192.168.0.50:9100"), 48, EnumTamanhoBobinaImpressora::bobina80MM,
        EnumPrinterMode::modo3, true, true, true);
    // Set on the object afterwards, since the constructor call above does not carry these two
    // fields.
    tudoLigado.acentuacao = EnumAcentuacao::wpc1252;
    tudoLigado.consultarStatus = true;
    QTest::newRow("rede, tudo ligado") << tudoLigado << 80LL;
    // The texts here are given but empty, in contrast to the unset one in the row before. The two
    // must stay apart in the database, which the test checks on ip_comunicacao.
    QTest::newRow("sdk, textos vazios")
        << ImpressoraConfigEntity(baseFixa(QStringLiteral("imp-2")), EnumPrinterType::sdk, false,
                                  QString(), QString(), QString(), QString(), 0,
                                  EnumTamanhoBobinaImpressora::bobina58MM, EnumPrinterMode::pos,
                                  false, true, false)
        << 58LL;
}

void TstRegistrosConfig::impressoraGravadaELida() {
    QFETCH(ImpressoraConfigEntity, entity);
    QFETCH(qlonglong, bobinaGravada);
    ImpressoraConfigService service;
    service.saveOrUpdate(entity);
    const auto lida = service.getFirst();
    QVERIFY(lida.has_value());
    // Field by field first, so a failure names the field; the whole entity is compared at the end
    // to cover the rest.
    QCOMPARE(lida->nomeImpressora, entity.nomeImpressora);
    QCOMPARE(lida->serialImpressora, entity.serialImpressora);
    QCOMPARE(lida->portaComunicacao, entity.portaComunicacao);
    QCOMPARE(lida->ipComunicacao, entity.ipComunicacao);
    QCOMPARE(lida->configuracao.value(), entity.configuracao.value());
    QVERIFY(*lida == entity);

    const auto linha = m_db->rawQuery(QStringLiteral("SELECT * FROM impressora_config")).first();
    // The column keeps the width itself, 58 or 80, not the position 0 or 1.
    QCOMPARE(linha.value(QStringLiteral("tamanho_bobina_impressora")), QVariant(bobinaGravada));
    QCOMPARE(linha.value(QStringLiteral("impressora_habilitada")),
             QVariant(qlonglong(entity.habilitada ? 1 : 0)));
    QCOMPARE(linha.value(QStringLiteral("is_elgin_mini_pdv")),
             QVariant(qlonglong(entity.miniPdvElgin ? 1 : 0)));
    // Compared by number: modo3 has to be stored as 6, since its position 5 would be unreadable
    // later.
    QCOMPARE(linha.value(QStringLiteral("configuracao")),
             QVariant(qlonglong(entity.configuracao.value())));
    // A NULL column reads as an invalid QVariant. So an unset address must be NULL, while an empty
    // one must be stored as an empty text, although Qt binds a null QString as NULL if nothing
    // prevents it.
    QCOMPARE(linha.value(QStringLiteral("ip_comunicacao")).isValid(),
             entity.ipComunicacao.has_value());
    QCOMPARE(linha.value(QStringLiteral("acentuacao")),
             QVariant(qlonglong(entity.acentuacao.value())));
    QCOMPARE(linha.value(QStringLiteral("consultar_status")),
             QVariant(qlonglong(entity.consultarStatus ? 1 : 0)));
}

void TstRegistrosConfig::comandasGravadaELida_data() {
    QTest::addColumn<ComandasConfigEntity>("entity");
    QTest::addColumn<QString>("itensGravados");
    ComandasConfigEntity novo = ComandasConfigEntity::novo();
    // novo() leaves the type unset, and a record without a type cannot be saved, so the row has to
    // choose one.
    novo.tipo = EnumTipoComanda::comandaReutilizavel;
    QTest::newRow("novo com tipo") << novo << QStringLiteral("[]");
    QTest::newRow("mock") << ComandasConfigEntity::mock() << QStringLiteral("[]");
    QTest::newRow("itens com aspas e acentos")
        << ComandasConfigEntity(baseFixa(QStringLiteral("cmd-1")), EnumTipoComanda::comandaImpressa,
                                false,
                                {QStringLiteral("Obrigado!"), QStringLiteral("\"Volte\" sempre"),
                                 QString(), QStringLiteral("Açaí ]")})
        << QStringLiteral("[\"Obrigado!\",\"\\\"Volte\\\" sempre\",\"\",\"Açaí ]\"]");
}

void TstRegistrosConfig::comandasGravadaELida() {
    QFETCH(ComandasConfigEntity, entity);
    QFETCH(QString, itensGravados);
    ComandasConfigService service;
    service.saveOrUpdate(entity);
    const auto lida = service.getFirst();
    QVERIFY(lida.has_value());
    QCOMPARE(lida->itensComanda, entity.itensComanda);
    QCOMPARE(lida->enviarAtendimento, entity.enviarAtendimento);
    QVERIFY(*lida == entity);
    const auto linha = m_db->rawQuery(QStringLiteral("SELECT * FROM comandas_config")).first();
    // Compared as text, so the compact form without blanks between items is part of what must
    // stay.
    QCOMPARE(linha.value(QStringLiteral("item_comanda")).toString(), itensGravados);
    // Reads the optional type directly, so each data row must have one.
    QCOMPARE(linha.value(QStringLiteral("tipo")), QVariant(qlonglong(entity.tipo->value())));
}

void TstRegistrosConfig::comandasSemTipoNaoGrava() {
    ComandasConfigEntity entity = ComandasConfigEntity::novo();
    // Pins the starting point: with the type unset and all else at its defaults, the type is the
    // sole reason for the refusal that follows.
    QVERIFY(!entity.tipo.has_value());
    QVERIFY(entity.enviarAtendimento);
    QVERIFY(entity.itensComanda.isEmpty());
    // The save must throw and not fill in a type of its own.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, ComandasConfigService().saveOrUpdate(entity));
    // The failed save must not leave a creation time on the caller's object, which would make it
    // look stored.
    QVERIFY(!entity.base().dataHoraCriado.has_value());
    QVERIFY(m_db->rawQuery(QStringLiteral("SELECT * FROM comandas_config")).isEmpty());
}

void TstRegistrosConfig::vinculacaoGravadaELida_data() {
    QTest::addColumn<VinculacaoEntity>("entity");
    // Holds one of each JSON kind that could lose its type on the way: a boolean, an integer, a
    // fraction, a list of mixed items and a nested object.
    QJsonObject detalhes{{QStringLiteral("servidorLocal"), true},
                         {QStringLiteral("versao"), 3},
                         {QStringLiteral("lista"), QJsonArray{1, QStringLiteral("b")}},
                         {QStringLiteral("aninhado"), QJsonObject{{QStringLiteral("x"), 1.5}}}};
    QTest::newRow("trama com detalhes") << VinculacaoEntity(
        baseFixa(QStringLiteral("v-1")), QStringLiteral("12345678000195"),
        QStringLiteral("Restaurante Sabor & Cia"), QStringLiteral("192.168.0.10"),
        QStringLiteral("5432"), true, VinculacaoAplicativoEnum::trama, detalhes,
        QStringLiteral("abc-123"), 42);
    // The customer number is 2^53 + 1, the first whole number a double cannot hold; passing
    // through a double would give 9007199254740992. Host and port are unset here.
    QTest::newRow("orbe sem detalhes nem host") << VinculacaoEntity(
        BaseEntityFields::novo(), QStringLiteral("52998224725"), QStringLiteral("Pé de Fava"),
        std::nullopt, std::nullopt, false, VinculacaoAplicativoEnum::orbe, std::nullopt,
        QStringLiteral("x"), 9007199254740993LL);
    // An empty JSON object is still a value, so it must not be stored as NULL like the unset one
    // in the row before. The customer number is negative to check the sign.
    QTest::newRow("loja de testes, detalhes vazios") << VinculacaoEntity(
        BaseEntityFields::novo(), QString(), QString(), QString(), QString(), false,
        VinculacaoAplicativoEnum::lojaTeste, QJsonObject(), QString(), -1);
}

void TstRegistrosConfig::vinculacaoGravadaELida() {
    QFETCH(VinculacaoEntity, entity);
    VinculacaoService service;
    service.saveOrUpdate(entity);
    const auto lida = service.getFirst();
    QVERIFY(lida.has_value());
    // Compared as an optional, so unset and empty details count as different.
    QCOMPARE(lida->detalhes, entity.detalhes);
    QCOMPARE(lida->idCliente, entity.idCliente);
    QCOMPARE(lida->host, entity.host);
    QVERIFY(*lida == entity);
    const auto linha = m_db->rawQuery(QStringLiteral("SELECT * FROM vinculacao")).first();
    // NULL in the column exactly when the entity has no details; an empty object has to leave a
    // text there.
    QCOMPARE(linha.value(QStringLiteral("detalhes")).isValid(), entity.detalhes.has_value());
    QCOMPARE(linha.value(QStringLiteral("aplicativo")),
             QVariant(qlonglong(entity.aplicativo.value())));
    QCOMPARE(linha.value(QStringLiteral("servidor_local")),
             QVariant(qlonglong(entity.servidorLocal ? 1 : 0)));
}

// Numbers written by hand, as an older version or another tool may have left them.
void TstRegistrosConfig::numerosArmazenadosLidosComoValor_data() {
    // The first five columns are what the row stores and the last five what must be read from it,
    // in the same order. The stored rule is a plain int because no row puts NULL there.
    QTest::addColumn<QVariant>("modelo");
    QTest::addColumn<QVariant>("parity");
    QTest::addColumn<QVariant>("stopBits");
    QTest::addColumn<QVariant>("leitura");
    QTest::addColumn<int>("estabilizacao");
    QTest::addColumn<int>("modeloLido");
    QTest::addColumn<int>("parityLida");
    QTest::addColumn<int>("stopBitsLido");
    QTest::addColumn<bool>("leituraLida");
    QTest::addColumn<int>("estabilizacaoLida");
    const QVariant nulo;
    // -1 stands for none.
    // A rule number no value carries (a later version's) reads as the default, "Rápida".
    QTest::newRow("mark, two") << QVariant(4) << QVariant(3) << QVariant(2) << QVariant(1) << 1 << 4
                               << 3 << 2 << true << 1;
    // The counterpart with the highest parity, 4, and stop bits 3, which is OnePointFive although
    // its position is 2.
    QTest::newRow("space, onePointFive") << QVariant(1) << QVariant(4) << QVariant(3) << QVariant(0)
                                         << 0 << 1 << 4 << 3 << false << 0;
    // 9, 5 and 7 belong to no model, parity or stop bits and read as none. The continuous reading
    // flag is 2, and only 1 counts as true.
    QTest::newRow("desconhecidos viram nenhum") << QVariant(9) << QVariant(5) << QVariant(7)
                                                << QVariant(2) << 7 << -1 << -1 << -1 << false << 0;
    // Parity and stop bits accept NULL as none, and a NULL flag reads as false. The model is
    // given, because NULL is an error there.
    QTest::newRow("nulos") << QVariant(2) << nulo << nulo << nulo << 1 << 2 << -1 << -1 << false
                           << 1;
    // The low 32 bits of 2^40 and of -2^40 are all 0, so cutting the number down to an int would
    // turn them into the valid value 0. Reading them as none shows that the range is checked
    // first. The rule -1 falls back to the default 0.
    QTest::newRow("fora do int") << QVariant(qlonglong(1) << 40) << QVariant(-(qlonglong(1) << 40))
                                 << QVariant(0) << QVariant(qlonglong(1) << 32) << -1 << -1 << -1
                                 << 0 << false << 0;
}

void TstRegistrosConfig::numerosArmazenadosLidosComoValor() {
    QFETCH(QVariant, modelo);
    QFETCH(QVariant, parity);
    QFETCH(QVariant, stopBits);
    QFETCH(QVariant, leitura);
    QFETCH(int, estabilizacao);
    QFETCH(int, modeloLido);
    QFETCH(int, parityLida);
    QFETCH(int, stopBitsLido);
    QFETCH(bool, leituraLida);
    QFETCH(int, estabilizacaoLida);
    // Names no columns, so the values follow the table's column order: id, creation time, two
    // NULLs, then the scale's own columns with the rule last. A new or moved column means changing
    // this and the other inserts of this kind.
    m_db->execute(QStringLiteral("INSERT INTO balanca_config VALUES ('b', "
                                 "'2024-01-01T10:00:00.000', NULL, NULL, ?, 'COM3', 9600, 8, ?, "
                                 "?, 100, 3000, 0.25, ?, ?)"),
                  {modelo, parity, stopBits, leitura, estabilizacao});
    const auto lida = BalancaConfigService().getFirst();
    QVERIFY(lida.has_value());
    const BalancaConfig &config = lida->balancaConfig;
    // Maps an empty optional to -1, which is free for this because the three enumerations number
    // their values from 0.
    auto numero = [](const auto &valor) { return valor ? valor->value() : -1; };
    QCOMPARE(numero(config.modeloBalanca), modeloLido);
    QCOMPARE(numero(config.parity), parityLida);
    QCOMPARE(numero(config.stopBits), stopBitsLido);
    QCOMPARE(config.leituraContinua, leituraLida);
    // Not an optional: an unknown number has to become a usable rule, so there is no -1 case here.
    QCOMPARE(config.estabilizacao.value(), estabilizacaoLida);
    // A fixed value between the varying columns, to show that odd neighbours do not disturb the
    // rest of the row.
    QCOMPARE(lida->tara, 0.25);
}

void TstRegistrosConfig::linhasNulasReescritas() {
    // After the two NULLs come the flag for sending the sale (1), the type (0) and the list of
    // items, left NULL.
    m_db->execute(QStringLiteral("INSERT INTO comandas_config VALUES ('c', "
                                 "'2024-01-01T10:00:00.000', NULL, NULL, 1, 0, NULL)"));
    // The last value, 5, is the local server flag; 3 is the application and 7 the customer number.
    // Host, port and details are NULL.
    m_db->execute(QStringLiteral("INSERT INTO vinculacao VALUES ('v', '2024-01-01T10:00:00.000', "
                                 "NULL, NULL, '1', 'Empresa', NULL, NULL, 3, NULL, 'idv', 7, 5)"));
    auto comandas = ComandasConfigService().getFirst();
    QVERIFY(comandas.has_value());
    QVERIFY(comandas->itensComanda.isEmpty());
    QVERIFY(comandas->enviarAtendimento);
    QCOMPARE(comandas->tipo->value(), int(EnumTipoComanda::comandaReutilizavel));
    ComandasConfigService().saveOrUpdate(*comandas);
    // A NULL list reads as empty and is written back as "[]", so saving an untouched record does
    // change the column.
    QCOMPARE(m_db->rawQuery(QStringLiteral("SELECT item_comanda FROM comandas_config"))
                 .first()
                 .value(QStringLiteral("item_comanda")),
             QVariant(QStringLiteral("[]")));

    auto vinculacao = VinculacaoService().getFirst();
    QVERIFY(vinculacao.has_value());
    QVERIFY(!vinculacao->detalhes.has_value());
    QVERIFY(!vinculacao->host.has_value());
    // Only 1 is true.
    QVERIFY(!vinculacao->servidorLocal);
    // The 3 from the insert, checked beside the flag to show that it was read from its own column.
    QCOMPARE(vinculacao->aplicativo.value(), int(VinculacaoAplicativoEnum::lojaTeste));
    VinculacaoService().saveOrUpdate(*vinculacao);
    const auto linha = m_db->rawQuery(QStringLiteral("SELECT * FROM vinculacao")).first();
    // Details differ from the item list: unset stays NULL when the record is saved again.
    QVERIFY(!linha.value(QStringLiteral("detalhes")).isValid());
    // The 5 was read as false, so the rewrite stores 0 and the original number is gone.
    QCOMPARE(linha.value(QStringLiteral("servidor_local")), QVariant(qlonglong(0)));
}

void TstRegistrosConfig::linhaIlegivelFalhaComMensagem_data() {
    // `tabela` also decides which service reads the row, `coluna` is the column the error must
    // name, and `trecho` is a piece of its message.
    QTest::addColumn<QString>("tabela");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("coluna");
    QTest::addColumn<QString>("trecho");
    // The last column, the stabilisation rule, is "Rápida" in every row but its own.
    const QString balanca = QStringLiteral("INSERT INTO balanca_config VALUES ('b', "
                                           "'2024-01-01T10:00:00.000', NULL, NULL, %1, 0)");
    // Fixes all columns but the last, so the rule can be given a bad value while the others stay
    // readable.
    const QString balancaRegra = QStringLiteral(
        "INSERT INTO balanca_config VALUES ('b', '2024-01-01T10:00:00.000', NULL, NULL, 0, "
        "'COM1', 4800, 8, 0, 1, 100, 3000, 0, 0, %1)");
    // Filled in two steps: the inner template gets its own markers first, and the finished list of
    // values then replaces the single %1 here.
    const QString impressora = QStringLiteral(
        "INSERT INTO impressora_config VALUES ('i', '2024-01-01T10:00:00.000', NULL, NULL, %1)");
    const QString comandas = QStringLiteral("INSERT INTO comandas_config VALUES ('c', "
                                            "'2024-01-01T10:00:00.000', NULL, NULL, %1)");
    const QString vinculacao = QStringLiteral("INSERT INTO vinculacao VALUES ('v', "
                                              "'2024-01-01T10:00:00.000', NULL, NULL, %1)");
    const QString vazia = QStringLiteral("está vazia");

    QTest::newRow("balança sem porta")
        << "balanca_config" << balanca.arg("0, NULL, 4800, 8, 0, 1, 100, 3000, 0, 0") << "porta"
        << vazia;
    // NULL is refused although an unknown model number only reads as none: an empty column and an
    // unfamiliar number are treated differently.
    QTest::newRow("balança sem modelo")
        << "balanca_config" << balanca.arg("NULL, 'COM1', 4800, 8, 0, 1, 100, 3000, 0, 0")
        << "modelo_balanca" << vazia;
    QTest::newRow("balança sem tara")
        << "balanca_config" << balanca.arg("0, 'COM1', 4800, 8, 0, 1, 100, 3000, NULL, 0") << "tara"
        << vazia;
    // SQLite keeps a text that is no number as text even in an integer column, so the reader has
    // to check the type itself.
    QTest::newRow("balança baud rate texto")
        << "balanca_config" << balanca.arg("0, 'COM1', 'rápido', 8, 0, 1, 100, 3000, 0, 0")
        << "baud_rate"
        << "deveria ter um número inteiro, mas tem um texto";
    // 100.5 stays a real in SQLite because turning it into an integer would lose the half; the
    // reader must refuse it and not round it.
    QTest::newRow("balança sleep real")
        << "balanca_config" << balanca.arg("0, 'COM1', 4800, 8, 0, 1, 100.5, 3000, 0, 0") << "sleep"
        << "deveria ter um número inteiro, mas tem um número real";
    // Parity may be NULL or an unknown number, but a text is still an error.
    QTest::newRow("balança paridade texto")
        << "balanca_config" << balanca.arg("0, 'COM1', 4800, 8, 'par', 1, 100, 3000, 0, 0")
        << "parity"
        << "mas tem um texto";
    // x'00' is SQLite's notation for a blob, which is not converted to text when stored.
    QTest::newRow("balança porta binária")
        << "balanca_config" << balanca.arg("0, x'00', 4800, 8, 0, 1, 100, 3000, 0, 0") << "porta"
        << "deveria ter um texto, mas tem dados binários";
    QTest::newRow("balança estabilização texto")
        << "balanca_config" << balancaRegra.arg("'rápida'") << "estabilizacao"
        << "deveria ter um número inteiro, mas tem um texto";

    // The markers are the connection type, the paper width and the mode, in this order; the
    // remaining values are valid, so just the chosen one can fail.
    const QString impressoraValida =
        QStringLiteral("%1, 'Nome', NULL, 'COM1', NULL, 32, %2, 0, 0, %3, 0, 0, 0, 0");
    // For the printer an unknown number is an error, whereas the scale's model, parity and stop
    // bits read as none in that case.
    QTest::newRow("impressora tipo desconhecido")
        << "impressora_config" << impressora.arg(impressoraValida.arg("9", "58", "0"))
        << "tipo_comunicacao_impressora"
        << "tem o valor desconhecido 9";
    // The gap in the list of modes: 5 lies between two valid numbers and must still be refused.
    QTest::newRow("impressora modo 5")
        << "impressora_config" << impressora.arg(impressoraValida.arg("1", "58", "5"))
        << "configuracao"
        << "tem o valor desconhecido 5";
    // 0 here and 1 in the next row are positions of the two widths; they must not be taken for 58
    // and 80.
    QTest::newRow("impressora bobina 0")
        << "impressora_config" << impressora.arg(impressoraValida.arg("1", "0", "0"))
        << "tamanho_bobina_impressora"
        << "tem o valor desconhecido 0";
    QTest::newRow("impressora bobina 1")
        << "impressora_config" << impressora.arg(impressoraValida.arg("1", "1", "0"))
        << "tamanho_bobina_impressora"
        << "tem o valor desconhecido 1";

    QTest::newRow("comandas JSON quebrado")
        << "comandas_config" << comandas.arg("1, 0, '[\"a\",'") << "item_comanda"
        << "não tem uma lista JSON válida";
    // Valid JSON, but an object where a list is needed, so parsing without error is not enough.
    QTest::newRow("comandas JSON objeto")
        << "comandas_config" << comandas.arg("1, 0, '{\"a\":1}'") << "item_comanda"
        << "não tem uma lista JSON válida";
    // The first item is a text and the second a number: each item is checked, and the number is
    // not turned into "2".
    QTest::newRow("comandas item número")
        << "comandas_config" << comandas.arg("1, 0, '[\"a\", 2]'") << "item_comanda"
        << "tem um item que não é texto";
    // An empty text is not the same as NULL: NULL reads as an empty list, while this is no JSON at
    // all and fails.
    QTest::newRow("comandas texto vazio")
        << "comandas_config" << comandas.arg("1, 0, ''") << "item_comanda"
        << "não tem uma lista JSON válida";

    // %1 is the application and %2 the details; the second takes an SQL literal, so a text has to
    // bring its own quotes.
    const QString vinculacaoValida =
        QStringLiteral("'1', 'Empresa', NULL, NULL, %1, %2, 'idv', 7, 0");
    QTest::newRow("vinculação aplicativo 4")
        << "vinculacao" << vinculacao.arg(vinculacaoValida.arg("4", "NULL")) << "aplicativo"
        << "tem o valor desconhecido 4";
    // With the row for 4 this covers both sides of the valid numbers 1 to 3.
    QTest::newRow("vinculação aplicativo 0")
        << "vinculacao" << vinculacao.arg(vinculacaoValida.arg("0", "NULL")) << "aplicativo"
        << "tem o valor desconhecido 0";
    // The reverse of the ticket items: here a list is valid JSON but an object is required.
    QTest::newRow("vinculação detalhes lista")
        << "vinculacao" << vinculacao.arg(vinculacaoValida.arg("1", "'[1]'")) << "detalhes"
        << "não tem um objeto JSON válido";
    QTest::newRow("vinculação detalhes quebrados")
        << "vinculacao" << vinculacao.arg(vinculacaoValida.arg("1", "'{\"a\":'")) << "detalhes"
        << "não tem um objeto JSON válido";
    // Writes its values out in full because the template above fixes the customer number at 7.
    QTest::newRow("vinculação id cliente texto")
        << "vinculacao"
        << vinculacao.arg(QStringLiteral("'1', 'Empresa', NULL, NULL, 1, NULL, 'idv', 'x', 0"))
        << "id_cliente"
        << "deveria ter um número inteiro, mas tem um texto";
}

void TstRegistrosConfig::linhaIlegivelFalhaComMensagem() {
    QFETCH(QString, tabela);
    QFETCH(QString, insert);
    QFETCH(QString, coluna);
    QFETCH(QString, trecho);
    m_db->execute(insert);
    // A try block instead of the QVERIFY_THROWS_EXCEPTION used elsewhere, since the parts of the
    // exception are examined as well. An exception of another type is not caught here and fails
    // the test.
    try {
        // The last branch takes every other table name as vinculacao, so rows for a further table
        // need a branch of their own.
        if (tabela == QStringLiteral("balanca_config")) {
            BalancaConfigService().getFirst();
        } else if (tabela == QStringLiteral("impressora_config")) {
            ImpressoraConfigService().getFirst();
        } else if (tabela == QStringLiteral("comandas_config")) {
            ComandasConfigService().getFirst();
        } else {
            VinculacaoService().getFirst();
        }
        // Reached only if the read did not throw, which means a bad row was accepted.
        QFAIL("a linha deveria ser ilegível");
    } catch (const RegistroInvalidoException &e) {
        QCOMPARE(e.tabela(), tabela);
        QCOMPARE(e.coluna(), coluna);
        // The blank after %2 ends the column name, so a longer name that merely starts the same
        // way does not pass.
        QVERIFY2(e.message().startsWith(
                     QStringLiteral("Não foi possível ler o registro de %1: a coluna %2 ")
                         .arg(tabela, coluna)),
                 qPrintable(e.message()));
        // Only a piece is compared, because the data rows give the reason and not the whole
        // sentence.
        QVERIFY2(e.message().contains(trecho), qPrintable(e.message()));
        // toString puts "Exception: " before the text that message() gives without it.
        QVERIFY(e.toString().startsWith(QStringLiteral("Exception: Não foi possível")));
    }
}

void TstRegistrosConfig::tresRegistrosNaMesmaTransacao() {
    BalancaConfigService balanca;
    ImpressoraConfigService impressora;
    ComandasConfigService comandas;
    BalancaConfigEntity b = BalancaConfigEntity::novo();
    ImpressoraConfigEntity i = ImpressoraConfigEntity::mock();
    // Left without a type and placed last in the call, so the scale and printer records are
    // handled before the failure.
    ComandasConfigEntity c = ComandasConfigEntity::novo();
    // No comanda type: the third save fails and takes the other two with it.
    QVERIFY_THROWS_EXCEPTION(DatabaseException,
                             salvarTodosEmTransacao(*m_db, itemTransacao(balanca, b),
                                                    itemTransacao(impressora, i),
                                                    itemTransacao(comandas, c)));
    // Nothing of the first two records may remain, although each of them could have been saved
    // alone.
    QVERIFY(!balanca.getFirst().has_value());
    QVERIFY(!impressora.getFirst().has_value());
    // The object in memory must match the database again: after the rollback it carries no
    // creation time.
    QVERIFY(!b.base().dataHoraCriado.has_value());

    // The same three objects are used again, which shows that the failed attempt left them fit to
    // be saved.
    c.tipo = EnumTipoComanda::comandaImpressa;
    salvarTodosEmTransacao(*m_db, itemTransacao(balanca, b), itemTransacao(impressora, i),
                           itemTransacao(comandas, c));
    // Compared with the caller's objects after the save, so what the transaction wrote and what it
    // left in memory must agree.
    QVERIFY(*balanca.getFirst() == b);
    QVERIFY(*impressora.getFirst() == i);
    QVERIFY(*comandas.getFirst() == c);
}

// No window is needed, so the tests run with a QCoreApplication alone.
QTEST_GUILESS_MAIN(TstRegistrosConfig)
#include "tst_registros_config.moc"
