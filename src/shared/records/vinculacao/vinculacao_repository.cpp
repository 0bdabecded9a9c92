/*
 * Maps pairing records to rows of `vinculacao` and back, and keeps the last live one read in
 * memory. Rows are written through toMap and read through fromMap, which refuses an application
 * number it does not know. getFirst compares the table's present mark with the one kept beside the
 * record and runs the base class's query only when they differ. The kept record is shared by all
 * instances of the repository in the process.
 */
#include "records/vinculacao/vinculacao_repository.h"

#include "database/banco_local.h"

#include "database/esquema_banco.h"
#include "records/leitura_registro.h"

namespace {

// The last record read, and the mark of the table it was read under. UI thread only, as the
// connection.
struct Lida {
    // None until a read succeeds. An empty optional equals no mark, so the first getFirst goes to
    // the table.
    std::optional<Database::MarcaTabela> marca;
    // None beside a set mark is an answer too: the table had no live row, and that is remembered
    // as well.
    std::optional<VinculacaoEntity> vinculacao;
};

Lida &lida() {
    static Lida ultima;
    return ultima;
}

QVariant textoOuNulo(const std::optional<QString> &texto) {
    return texto ? QVariant(*texto) : QVariant();
}

} // namespace

void VinculacaoRepository::create(Batch &batch) const {
    batch.execute(EsquemaBanco::criarVinculacao());
}

MapaColunas VinculacaoRepository::toMap(const VinculacaoEntity &entity) const {
    MapaColunas map = baseFieldsToRepositoryMap(entity.base());
    map.insert(QStringLiteral("cpf_cnpj"), entity.cpfCnpj);
    map.insert(QStringLiteral("nome_empresa"), entity.nomeEmpresa);
    // The enumerator's number (orbe is 2), not its index() (orbe is 1): fromMap looks the
    // application up by this value.
    map.insert(QStringLiteral("aplicativo"), entity.aplicativo.value());
    map.insert(QStringLiteral("host"), textoOuNulo(entity.host));
    map.insert(QStringLiteral("porta"), textoOuNulo(entity.porta));
    map.insert(QStringLiteral("servidor_local"), entity.servidorLocal ? 1 : 0);
    map.insert(QStringLiteral("detalhes"),
               entity.detalhes ? QVariant(textoJson(*entity.detalhes)) : QVariant());
    map.insert(QStringLiteral("id_vinculacao_aplicativo"), entity.idVinculacaoAplicativo);
    map.insert(QStringLiteral("id_cliente"), entity.idCliente);
    return map;
}

VinculacaoEntity VinculacaoRepository::fromMap(const MapaColunas &row) const {
    const LeitorRegistro leitor(row, tableName());
    const QString colunaAplicativo = QStringLiteral("aplicativo");
    const qint64 numeroAplicativo = leitor.inteiro64(colunaAplicativo);
    const std::optional<VinculacaoAplicativoEnum> aplicativo =
        VinculacaoAplicativoEnum::getByValue(*leitor.numeroEnumeracaoOpcional(colunaAplicativo));
    // The dereference of `aplicativo` below relies on this call leaving by exception. A stored 7,
    // for example, matches no enumerator and ends here.
    if (!aplicativo) {
        leitor.falharValorDesconhecido(colunaAplicativo, numeroAplicativo);
    }
    return VinculacaoEntity(
        baseFieldsFromRepositoryMap(row), leitor.texto(QStringLiteral("cpf_cnpj")),
        leitor.texto(QStringLiteral("nome_empresa")), leitor.textoOpcional(QStringLiteral("host")),
        leitor.textoOpcional(QStringLiteral("porta")),
        leitor.booleano(QStringLiteral("servidor_local")), *aplicativo,
        leitor.objetoJson(QStringLiteral("detalhes")),
        leitor.texto(QStringLiteral("id_vinculacao_aplicativo")),
        leitor.inteiro64(QStringLiteral("id_cliente")));
}

std::optional<VinculacaoEntity> VinculacaoRepository::getFirst() {
    const std::shared_ptr<Database> db = getDb();
    // Marked before the read: a commit landing between the two makes the next mark differ.
    const Database::MarcaTabela marca = db->marcaTabela(tableName());
    if (lida().marca == marca) {
        return lida().vinculacao;
    }
    // A row that cannot be read throws and leaves nothing kept.
    lida() = {};
    // The base version maps every live row before taking the first, so one unreadable live row
    // fails the call even when it is not the first.
    std::optional<VinculacaoEntity> vinculacao = BaseRepositoryLocal::getFirst();
    lida() = {marca, vinculacao};
    return vinculacao;
}

bool VinculacaoRepository::jaVinculadaAEstabelecimento() {
    // No condition on data_hora_deletado, so soft-deleted pairings count. Rows with only
    // application 3 give false; a single 1 or 2 gives true.
    const auto linhas = BancoLocal().getDb()->rawQuery(
        QStringLiteral("SELECT 1 FROM vinculacao WHERE aplicativo <> ? LIMIT 1"),
        {int(VinculacaoAplicativoEnum::lojaTeste)});
    return !linhas.isEmpty();
}
