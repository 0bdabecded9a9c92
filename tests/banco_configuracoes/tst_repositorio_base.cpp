/*
 * Runs a generic repository, service and transaction layer against a real SQLite database, using
 * one small record type with its own table. Before a test, a temporary folder and a new table are
 * set up, and afterwards the connection is dropped before the folder. Tests write through the
 * repository or the service, then compare three views: the record in memory, the record read back,
 * and the raw rows. The recurring rule is that a creation time marks a record as stored, a
 * deletion time hides it from normal reads, and a failed write leaves both record and table as
 * they were.
 */
#include "database/esquema_banco.h"
#include "entity/base_entity_fields.h"
#include "entity/i_base_entity.h"
#include "repository/base_repository_local.h"
#include "service/base_service.h"
#include "support/banco_teste.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

#include <sqlite3.h>

namespace {

// A small record of its own table, to exercise the generic layer.
struct EntidadeTeste : IBaseEntity {
    // Holds the id and the three timestamps; both base() overloads return this same member by
    // reference, so changes made through base() persist in the record.
    BaseEntityFields m_base;
    QString nome;
    int quantidade = 0;

    BaseEntityFields &base() override { return m_base; }
    const BaseEntityFields &base() const override { return m_base; }

    // The result has an id but no timestamps. The missing creation time is what makes saveOrUpdate
    // insert it instead of updating.
    static EntidadeTeste novo(const QString &nome, int quantidade) {
        EntidadeTeste e;
        e.m_base = BaseEntityFields::novo();
        e.nome = nome;
        e.quantidade = quantidade;
        return e;
    }
};

class EntidadeTesteRepository : public BaseRepositoryLocal<EntidadeTeste> {
public:
    QString tableName() const override { return QStringLiteral("entidade_teste"); }
    // Only queues the statement; the table exists once the batch is executed. The shared columns
    // come first, so the positional INSERTs in the tests must supply id, creation, deletion, last
    // change, nome, quantidade, in that order.
    void create(Batch &batch) const override {
        batch.execute(QStringLiteral("CREATE TABLE entidade_teste (") +
                      EsquemaBanco::colunasBase(tableName()) +
                      QStringLiteral(", nome TEXT NOT NULL, quantidade INTEGER NOT NULL)"));
    }
    // Starts from the shared fields and adds its own under the exact column names used in create.
    // A field added to the record has to be added here, in fromMap and in create together.
    MapaColunas toMap(const EntidadeTeste &entity) const override {
        MapaColunas map = baseFieldsToRepositoryMap(entity.base());
        map.insert(QStringLiteral("nome"), entity.nome);
        map.insert(QStringLiteral("quantidade"), entity.quantidade);
        return map;
    }
    // Inverse of toMap. It also converts raw rows from linhas(), which lets a test compare a
    // stored row with a record without going through getFirst.
    EntidadeTeste fromMap(const MapaColunas &row) const override {
        EntidadeTeste e;
        e.m_base = baseFieldsFromRepositoryMap(row);
        e.nome = row.value(QStringLiteral("nome")).toString();
        e.quantidade = row.value(QStringLiteral("quantidade")).toInt();
        return e;
    }
};

class EntidadeTesteService : public BaseService<EntidadeTeste> {
public:
    // The service owns a repository instance separate from the fixture's m_repository. Tests can
    // still write through one and read through the other, because both work on the same database.
    EntidadeTesteService()
        : BaseService(std::make_shared<EntidadeTesteRepository>()) {}
};

// Expected stored form: date, T, time and exactly three millisecond digits, with no zone suffix.
// The anchors reject extra text, so 2024-05-17T13:45:02.000 matches and 2024-05-17T13:45:02 does
// not.
const QRegularExpression
    formatoDataHora(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));

} // namespace

class TstRepositorioBase : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void getAllEGetFirstIgnoramExcluidos();
    void saveOrUpdateInsereDepoisAltera();
    void updateReviveRegistroExcluido();
    void saveDeIdExistenteFalhaComErroDeRestricao();
    void updateSemLinhaFalha();
    void deletarSemDataHoraFalhaSemComando();
    void falhaNaSegundaDeTresGravacoesNaoMudaNada();
    void tresGravacoesNaMesmaTransacao();
    void camposBaseDaLinha_data();
    void camposBaseDaLinha();
    void mapaDosCamposBaseEmOrdem();

    void novoGeraUuidVersao1();
    void camposBaseParaJsonEStore();

private:
    // Reads the table directly, so soft-deleted rows are included and values appear exactly as
    // stored. Checks on deleted rows need this, since getFirst and getAll skip them.
    QList<MapaColunas> linhas() const {
        return m_db->rawQuery(QStringLiteral("SELECT * FROM entidade_teste"));
    }

    // Declared before m_db so that even plain destruction, which runs in reverse order, closes the
    // connection before the folder goes.
    std::unique_ptr<PastaDadosTemporaria> m_dir;
    std::shared_ptr<Database> m_db;
    EntidadeTesteRepository m_repository;
    EntidadeTesteService m_service;
};

// QtTest calls this before each test function and again for each data row, so tests start with an
// empty table and may reuse fixed ids. The folder is created before the database is obtained.
void TstRepositorioBase::init() {
    m_dir = std::make_unique<PastaDadosTemporaria>();
    QVERIFY(m_dir->isValid());
    m_db = BancoLocal().getDb();
    Batch batch;
    m_repository.create(batch);
    m_db->executarBatch(batch);
}

void TstRepositorioBase::cleanup() {
    // Releases the fixture's hold on the connection first, so the database file is not kept open
    // by it while the folder is being removed.
    m_db.reset();
    m_dir.reset();
}

void TstRepositorioBase::getAllEGetFirstIgnoramExcluidos() {
    // The placeholders are the id, the deletion time and nome; creation time, last change and
    // quantidade are fixed. Passing a date as the second value makes a deleted row, and passing a
    // null makes a live one.
    const QString inserir = QStringLiteral(
        "INSERT INTO entidade_teste VALUES (?, '2024-01-01T10:00:00.000', ?, NULL, ?, 1)");
    m_db->execute(inserir, {QStringLiteral("excluido"), QStringLiteral("2024-01-02T10:00:00.000"),
                            QStringLiteral("a")});
    // The table holds one row here, but it is deleted, so the list must be empty and getFirst must
    // return no value rather than the hidden row.
    QVERIFY(m_repository.getAll().isEmpty());
    QVERIFY(!m_repository.getFirst().has_value());
    QVERIFY(!m_service.getFirst().has_value());

    m_db->execute(inserir, {QStringLiteral("vivo"), QVariant(), QStringLiteral("b")});
    const auto todos = m_repository.getAll();
    QCOMPARE(todos.size(), 1);
    QCOMPARE(todos.first().base().id, QStringLiteral("vivo"));
    QCOMPARE(todos.first().nome, QStringLiteral("b"));
    QCOMPARE(m_service.getFirst()->base().id, QStringLiteral("vivo"));
}

void TstRepositorioBase::saveOrUpdateInsereDepoisAltera() {
    auto entidade = EntidadeTeste::novo(QStringLiteral("prato"), 1);
    const QDateTime antes = QDateTime::currentDateTime();

    // The record has no creation time yet, so this inserts. The call returns the very object it
    // was given, with its timestamps filled in, not a copy.
    EntidadeTeste &salva = m_service.saveOrUpdate(entidade);
    QCOMPARE(&salva, &entidade);
    QVERIFY(entidade.base().dataHoraCriado.has_value());
    // One millisecond of slack keeps the comparison from depending on sub-millisecond rounding of
    // the clock.
    QVERIFY(*entidade.base().dataHoraCriado >= antes.addMSecs(-1));
    QVERIFY(!entidade.base().dataHoraUltimaAlteracao.has_value());
    const QDateTime criado = *entidade.base().dataHoraCriado;

    auto gravadas = linhas();
    QCOMPARE(gravadas.size(), 1);
    const QString textoCriado =
        gravadas.first().value(QStringLiteral("data_hora_criado")).toString();
    QVERIFY2(formatoDataHora.match(textoCriado).hasMatch(), qPrintable(textoCriado));
    // A NULL column arrives as an invalid QVariant, which distinguishes it from an empty string.
    QVERIFY(!gravadas.first().value(QStringLiteral("data_hora_ultima_alteracao")).isValid());
    // What was stored reads back as the same record, to the millisecond.
    QCOMPARE(m_repository.getFirst()->base(), entidade.base());

    // Values are bound, never part of the statement.
    entidade.nome = QStringLiteral("x'); DROP TABLE entidade_teste; --");
    entidade.quantidade = 2;
    // The creation time is now set, so the same call becomes an update: the row count stays at
    // one, and only the last-change time is new among the timestamps.
    m_service.saveOrUpdate(entidade);

    QCOMPARE(*entidade.base().dataHoraCriado, criado);
    QVERIFY(entidade.base().dataHoraUltimaAlteracao.has_value());
    // Not strictly greater, because both calls can fall within the same millisecond.
    QVERIFY(*entidade.base().dataHoraUltimaAlteracao >= criado);
    gravadas = linhas();
    QCOMPARE(gravadas.size(), 1);
    QCOMPARE(gravadas.first().value(QStringLiteral("data_hora_criado")).toString(), textoCriado);
    const QString textoAlterado =
        gravadas.first().value(QStringLiteral("data_hora_ultima_alteracao")).toString();
    QVERIFY2(formatoDataHora.match(textoAlterado).hasMatch(), qPrintable(textoAlterado));
    const auto lida = m_repository.getFirst();
    QCOMPARE(lida->base(), entidade.base());
    QCOMPARE(lida->nome, entidade.nome);
    QCOMPARE(lida->quantidade, 2);
}

void TstRepositorioBase::updateReviveRegistroExcluido() {
    auto entidade = EntidadeTeste::novo(QStringLiteral("prato"), 1);
    m_repository.save(entidade);

    // The caller must set the deletion time; deletar writes the value found in the record.
    entidade.base().dataHoraDeletado = QDateTime::currentDateTime();
    m_service.deletar(entidade);
    QVERIFY(!m_repository.getFirst().has_value());
    QCOMPARE(linhas().first().value(QStringLiteral("data_hora_deletado")).toString(),
             DataHoraTexto::escrever(*entidade.base().dataHoraDeletado));
    // Deleting an already deleted record still reports one affected row, so the statement finds
    // the row by id whether or not it is deleted.
    QCOMPARE(m_repository.deletar(entidade), 1);

    // Updating brings the record back: the deletion time is cleared in memory as well as in the
    // row, and getFirst sees it again.
    m_repository.update(entidade);
    QVERIFY(!entidade.base().dataHoraDeletado.has_value());
    QVERIFY(!linhas().first().value(QStringLiteral("data_hora_deletado")).isValid());
    QCOMPARE(m_repository.getFirst()->base().id, entidade.base().id);
}

void TstRepositorioBase::saveDeIdExistenteFalhaComErroDeRestricao() {
    auto entidade = EntidadeTeste::novo(QStringLiteral("prato"), 1);
    m_repository.save(entidade);
    auto copia = entidade;
    // Cleared so that a creation time left behind by the failed save would be noticed below.
    copia.base().dataHoraCriado.reset();
    copia.nome = QStringLiteral("outro");

    try {
        m_repository.save(copia);
        QFAIL("a chave primária repetida deveria falhar");
    } catch (const DatabaseException &e) {
        // This is SQLite's extended result code, not the general SQLITE_CONSTRAINT. The message
        // says UNIQUE even for a primary key, so the code is what tells the two cases apart.
        QCOMPARE(e.codigo(), SQLITE_CONSTRAINT_PRIMARYKEY);
        QVERIFY2(e.message().contains(
                     QStringLiteral("UNIQUE constraint failed: entidade_teste.id_entidade_teste")),
                 qPrintable(e.message()));
    }
    // The failed save left the record new, so saveOrUpdate would not turn it into an update.
    QVERIFY(!copia.base().dataHoraCriado.has_value());
    QCOMPARE(linhas().size(), 1);
    QCOMPARE(linhas().first().value(QStringLiteral("nome")).toString(), QStringLiteral("prato"));
}

void TstRepositorioBase::updateSemLinhaFalha() {
    // Looks stored (has a creation time) but no row has its id: reporting success would lose it.
    auto entidade = EntidadeTeste::novo(QStringLiteral("prato"), 1);
    entidade.base().dataHoraCriado = QDateTime::currentDateTime();
    const auto antes = entidade.base();

    // The update matches zero rows and that must raise an error. The comparison after it also
    // proves that no last-change time stays in the record.
    QVERIFY_THROWS_EXCEPTION(DatabaseException, m_service.saveOrUpdate(entidade));
    QCOMPARE(entidade.base(), antes);
    QVERIFY(linhas().isEmpty());
}

void TstRepositorioBase::deletarSemDataHoraFalhaSemComando() {
    auto entidade = EntidadeTeste::novo(QStringLiteral("prato"), 1);
    m_repository.save(entidade);
    // Created after the save so that the INSERT is not recorded. An empty list then shows that
    // both deletar calls threw before sending any SQL.
    GravadorSql gravador;

    QVERIFY_THROWS_EXCEPTION(AppException, m_repository.deletar(entidade));
    QVERIFY_THROWS_EXCEPTION(AppException, m_service.deletar(entidade));

    QVERIFY(gravador.comandos().isEmpty());
    QVERIFY(m_repository.getFirst().has_value());
}

void TstRepositorioBase::falhaNaSegundaDeTresGravacoesNaoMudaNada() {
    auto existente = EntidadeTeste::novo(QStringLiteral("antes"), 1);
    m_repository.save(existente);
    const auto existenteAntes = existente;

    auto primeira = EntidadeTeste::novo(QStringLiteral("nova"), 2);
    auto segunda = EntidadeTeste::novo(QStringLiteral("repetida"), 3);
    // Sharing the existing id while having no creation time sends this record down the insert
    // path, where it breaks the primary key. The first insert has succeeded by then and must be
    // rolled back.
    segunda.base().id = existente.base().id;
    // A copy of a stored record keeps its creation time, so this item would be an update.
    auto terceira = existente;
    terceira.nome = QStringLiteral("depois");
    const auto primeiraAntes = primeira;
    const auto segundaAntes = segunda;

    QVERIFY_THROWS_EXCEPTION(
        DatabaseException,
        salvarTodosEmTransacao(*m_db, itemTransacao<EntidadeTeste>(m_service, primeira),
                               itemTransacao<EntidadeTeste>(m_service, segunda),
                               itemTransacao<EntidadeTeste>(m_service, terceira)));

    const auto gravadas = linhas();
    QCOMPARE(gravadas.size(), 1);
    QCOMPARE(m_repository.fromMap(gravadas.first()).base(), existenteAntes.base());
    QCOMPARE(gravadas.first().value(QStringLiteral("nome")).toString(), QStringLiteral("antes"));
    // The records are as they were too: the first is still new and will be inserted next time.
    QCOMPARE(primeira.base(), primeiraAntes.base());
    QCOMPARE(segunda.base(), segundaAntes.base());
    QCOMPARE(terceira.base(), existenteAntes.base());
    // The connection is free again.
    QCOMPARE(m_db->rawUpdate(QStringLiteral("UPDATE entidade_teste SET quantidade = 9")), 1);
}

void TstRepositorioBase::tresGravacoesNaMesmaTransacao() {
    auto existente = EntidadeTeste::novo(QStringLiteral("antes"), 1);
    m_repository.save(existente);
    auto primeira = EntidadeTeste::novo(QStringLiteral("a"), 2);
    auto segunda = EntidadeTeste::novo(QStringLiteral("b"), 3);
    existente.nome = QStringLiteral("depois");
    // Starts recording after the setup save, so the counts cover the transaction alone: one BEGIN,
    // one COMMIT, two inserts for the new records and one update for the stored one.
    GravadorSql gravador;

    salvarTodosEmTransacao(*m_db, itemTransacao<EntidadeTeste>(m_service, primeira),
                           itemTransacao<EntidadeTeste>(m_service, segunda),
                           itemTransacao<EntidadeTeste>(m_service, existente));

    QCOMPARE(gravador.contar(QStringLiteral("BEGIN")), 1);
    QCOMPARE(gravador.contar(QStringLiteral("COMMIT")), 1);
    QCOMPARE(gravador.contar(QStringLiteral("INSERT")), 2);
    QCOMPARE(gravador.contar(QStringLiteral("UPDATE")), 1);
    QVERIFY(primeira.base().dataHoraCriado && segunda.base().dataHoraCriado);
    QVERIFY(existente.base().dataHoraUltimaAlteracao.has_value());
    const auto todos = m_repository.getAll();
    QCOMPARE(todos.size(), 3);
    for (const auto &lido : todos) {
        // Pairs rows with records by id, so the check does not depend on the order getAll returns
        // them in.
        const EntidadeTeste &esperado = lido.base().id == primeira.base().id  ? primeira
                                        : lido.base().id == segunda.base().id ? segunda
                                                                              : existente;
        QCOMPARE(lido.base(), esperado.base());
        QCOMPARE(lido.nome, esperado.nome);
    }
}

void TstRepositorioBase::camposBaseDaLinha_data() {
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<QVariant>("criado");
    QTest::addColumn<QVariant>("alterado");
    QTest::addColumn<QString>("idEsperado");
    QTest::addColumn<bool>("temCriado");
    QTest::addColumn<bool>("temAlterado");
    QTest::newRow("id nulo") << QVariant() << QVariant(QStringLiteral("2024-05-17T13:45:02.123"))
                             << QVariant() << QString() << true << false;
    // A single space and an empty string both have to read as no timestamp, not as an invalid
    // date.
    QTest::newRow("texto em branco")
        << QVariant(QStringLiteral("a")) << QVariant(QStringLiteral(" ")) << QVariant(QString())
        << QStringLiteral("a") << false << false;
    // An integer id becomes its decimal text, 42 to "42", and a timestamp with six fractional
    // digits is still accepted.
    QTest::newRow("id numerico") << QVariant(qlonglong(42)) << QVariant()
                                 << QVariant(QStringLiteral("2024-05-17T13:45:02.123456"))
                                 << QStringLiteral("42") << false << true;
}

void TstRepositorioBase::camposBaseDaLinha() {
    QFETCH(QVariant, id);
    QFETCH(QVariant, criado);
    QFETCH(QVariant, alterado);
    QFETCH(QString, idEsperado);
    QFETCH(bool, temCriado);
    QFETCH(bool, temAlterado);
    const MapaColunas linha{{QStringLiteral("id_entidade_teste"), id},
                            {QStringLiteral("data_hora_criado"), criado},
                            {QStringLiteral("data_hora_deletado"), QVariant()},
                            {QStringLiteral("data_hora_ultima_alteracao"), alterado}};

    const BaseEntityFields base = m_repository.baseFieldsFromRepositoryMap(linha);

    // QString treats null and empty as equal in comparisons, so a null id in the row may come back
    // as either form.
    QVERIFY(!base.id.isNull() || idEsperado.isEmpty());
    QCOMPARE(base.id, idEsperado);
    QCOMPARE(base.dataHoraCriado.has_value(), temCriado);
    QCOMPARE(base.dataHoraUltimaAlteracao.has_value(), temAlterado);
    QVERIFY(!base.dataHoraDeletado.has_value());

    // The same through a real row: a blank timestamp in the file reads as none.
    m_db->execute(QStringLiteral("INSERT INTO entidade_teste VALUES ('r', ?, NULL, ?, 'n', 1)"),
                  {QStringLiteral("2024-05-17T13:45:02.000"), alterado});
    QCOMPARE(m_repository.getFirst()->base().dataHoraUltimaAlteracao.has_value(), temAlterado);
}

void TstRepositorioBase::mapaDosCamposBaseEmOrdem() {
    auto base = BaseEntityFields::novo();
    base.dataHoraCriado = QDateTime(QDate(2024, 5, 17), QTime(13, 45, 2, 0));
    const MapaColunas mapa = m_repository.baseFieldsToRepositoryMap(base);

    // The map puts the last change before the deletion time, while the table has them the other
    // way round. Values from this map must therefore be matched to columns by name, not by
    // position.
    QCOMPARE(mapa.colunas(),
             (QStringList{QStringLiteral("id_entidade_teste"), QStringLiteral("data_hora_criado"),
                          QStringLiteral("data_hora_ultima_alteracao"),
                          QStringLiteral("data_hora_deletado")}));
    QCOMPARE(mapa.value(QStringLiteral("id_entidade_teste")).toString(), base.id);
    QCOMPARE(mapa.value(QStringLiteral("data_hora_criado")),
             QVariant(QStringLiteral("2024-05-17T13:45:02.000")));
    QVERIFY(!mapa.value(QStringLiteral("data_hora_ultima_alteracao")).isValid());
    QVERIFY(!mapa.value(QStringLiteral("data_hora_deletado")).isValid());
    QCOMPARE(m_repository.idColumnName(), QStringLiteral("id_entidade_teste"));
}

void TstRepositorioBase::novoGeraUuidVersao1() {
    // The third group must start with 1, the version, and the fourth with 8, 9, a or b, the
    // variant. Upper-case digits and braces are rejected.
    const QRegularExpression formato(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-1[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> ids;
    for (int i = 0; i < 200; ++i) {
        const auto base = BaseEntityFields::novo();
        QCOMPARE(base.id.size(), 36);
        QVERIFY2(formato.match(base.id).hasMatch(), qPrintable(base.id));
        QVERIFY(!base.dataHoraCriado && !base.dataHoraDeletado && !base.dataHoraUltimaAlteracao);
        ids.insert(base.id);
    }
    // Version 1 ids are built from the clock, so a tight loop checks that ids generated almost at
    // the same instant still differ.
    QCOMPARE(ids.size(), 200);
}

void TstRepositorioBase::camposBaseParaJsonEStore() {
    auto base = BaseEntityFields::novo();
    base.dataHoraCriado = QDateTime(QDate(2024, 5, 17), QTime(13, 45, 2, 7));
    base.atualizarDataHoraUltimaAlteracao();
    QVERIFY(base.dataHoraUltimaAlteracao.has_value());

    const QJsonObject json = base.toJson();
    // QJsonObject returns its keys sorted, so this order is alphabetical and says nothing about
    // insertion order.
    QCOMPARE(json.keys(),
             (QStringList{QStringLiteral("dataHoraCriado"), QStringLiteral("dataHoraDeletado"),
                          QStringLiteral("dataHoraUltimaAlteracao"), QStringLiteral("id")}));
    QCOMPARE(json.value(QStringLiteral("id")).toString(), base.id);
    QCOMPARE(json.value(QStringLiteral("dataHoraCriado")).toString(),
             QStringLiteral("2024-05-17T13:45:02.007"));
    // The key must be present with a JSON null; a missing key would give an undefined value, for
    // which isNull is false.
    QVERIFY(json.value(QStringLiteral("dataHoraDeletado")).isNull());
    QCOMPARE(json.value(QStringLiteral("dataHoraUltimaAlteracao")).toString(),
             DataHoraTexto::escrever(*base.dataHoraUltimaAlteracao));

    const BaseStoreFields store = base.toStore();
    QCOMPARE(store.id, base.id);
    QCOMPARE(store.dataHoraCriado, base.dataHoraCriado);
    QCOMPARE(store.dataHoraUltimaAlteracao, base.dataHoraUltimaAlteracao);
    // Converting to the store form and back must lose nothing, including the absent deletion time.
    QCOMPARE(store.toBaseEntityFields(), base);
}

QTEST_GUILESS_MAIN(TstRepositorioBase)
#include "tst_repositorio_base.moc"
