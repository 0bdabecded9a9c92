/*
 * Moves printer settings between ImpressoraConfigEntity and its table row. `toMap` writes
 * enumerations as numbers, flags as 1 or 0 and absent connection texts as NULL; `fromMap` reads
 * the same columns back. A missing or unlisted roll width, printer type or mode throws, whereas an
 * unlisted code page falls back to text without accents. A new column needs both methods and the
 * table's definition.
 */
#include "records/impressora_config/impressora_config_repository_local.h"

#include "database/esquema_banco.h"
#include "records/leitura_registro.h"

namespace {

// Keeps an absent text, stored as NULL, apart from an empty one.
QVariant textoOuNulo(const std::optional<QString> &texto) {
    return texto ? QVariant(*texto) : QVariant();
}

// Printer type and mode have no usable fallback here: a record without them cannot print.
template <typename E> E enumeracaoObrigatoria(const LeitorRegistro &leitor, const QString &coluna) {
    // The full 64-bit number is kept for the error message: `numeroEnumeracaoOpcional` turns
    // 5000000000 into INT_MIN, which would hide what the row really holds.
    const auto numero = leitor.inteiro64Opcional(coluna);
    if (!numero) {
        // `falhar` does not return, so the code below can rely on the column holding a number.
        leitor.falhar(coluna, QStringLiteral("está vazia"));
    }
    const auto valor = leitor.numeroEnumeracaoOpcional(coluna);
    const std::optional<E> encontrado = E::getByValue(*valor);
    if (!encontrado) {
        leitor.falharValorDesconhecido(coluna, *numero);
    }
    return *encontrado;
}

} // namespace

void ImpressoraConfigRepositoryLocal::create(Batch &batch) const {
    batch.execute(EsquemaBanco::criarImpressoraConfig());
}

MapaColunas ImpressoraConfigRepositoryLocal::toMap(const ImpressoraConfigEntity &entity) const {
    MapaColunas map = baseFieldsToRepositoryMap(entity.base());
    map.insert(QStringLiteral("tipo_comunicacao_impressora"),
               entity.tipoComunicacaoImpressora.value());
    map.insert(QStringLiteral("configuracao"), entity.configuracao.value());
    map.insert(QStringLiteral("aumentar_fonte_impressao"), entity.aumentarFonteImpressao ? 1 : 0);
    map.insert(QStringLiteral("imprimir_codigo_barras"), entity.imprimirCodigoBarras ? 1 : 0);
    map.insert(QStringLiteral("impressora_habilitada"), entity.habilitada ? 1 : 0);
    map.insert(QStringLiteral("ip_comunicacao"), textoOuNulo(entity.ipComunicacao));
    map.insert(QStringLiteral("is_elgin_mini_pdv"), entity.miniPdvElgin ? 1 : 0);
    map.insert(QStringLiteral("nome_impressora"), entity.nomeImpressora);
    map.insert(QStringLiteral("numero_colunas"), entity.numeroColunas);
    map.insert(QStringLiteral("porta_comunicacao"), textoOuNulo(entity.portaComunicacao));
    map.insert(QStringLiteral("serial_impressora"), textoOuNulo(entity.serialImpressora));
    map.insert(QStringLiteral("tamanho_bobina_impressora"), entity.tamanhoBobinaImpressora.value());
    map.insert(QStringLiteral("acentuacao"), entity.acentuacao.value());
    map.insert(QStringLiteral("consultar_status"), entity.consultarStatus ? 1 : 0);
    return map;
}

ImpressoraConfigEntity ImpressoraConfigRepositoryLocal::fromMap(const MapaColunas &row) const {
    const LeitorRegistro leitor(row, tableName());
    const QString colunaBobina = QStringLiteral("tamanho_bobina_impressora");
    // Read first because it throws on NULL; the look-up below dereferences an optional that would
    // be empty for such a column.
    const qint64 numeroBobina = leitor.inteiro64(colunaBobina);
    const std::optional<EnumTamanhoBobinaImpressora> bobina =
        EnumTamanhoBobinaImpressora::getByValue(*leitor.numeroEnumeracaoOpcional(colunaBobina));
    if (!bobina) {
        // A stored 58 or 80 passes; 76 ends here, since no default width is assumed.
        leitor.falharValorDesconhecido(colunaBobina, numeroBobina);
    }
    // The three optional texts share a type, and so do the three closing flags: swapping two of
    // them still compiles and silently mixes up the settings. C++ does not fix the order in which
    // arguments are evaluated, so with several bad columns the one reported may vary.
    ImpressoraConfigEntity entity(
        baseFieldsFromRepositoryMap(row),
        enumeracaoObrigatoria<EnumPrinterType>(leitor,
                                               QStringLiteral("tipo_comunicacao_impressora")),
        leitor.booleano(QStringLiteral("impressora_habilitada")),
        leitor.texto(QStringLiteral("nome_impressora")),
        leitor.textoOpcional(QStringLiteral("serial_impressora")),
        leitor.textoOpcional(QStringLiteral("porta_comunicacao")),
        leitor.textoOpcional(QStringLiteral("ip_comunicacao")),
        leitor.inteiro(QStringLiteral("numero_colunas")), *bobina,
        enumeracaoObrigatoria<EnumPrinterMode>(leitor, QStringLiteral("configuracao")),
        leitor.booleano(QStringLiteral("aumentar_fonte_impressao")),
        leitor.booleano(QStringLiteral("is_elgin_mini_pdv")),
        leitor.booleano(QStringLiteral("imprimir_codigo_barras")));
    // A page number from a later version that this one does not know folds accents.
    entity.acentuacao = EnumAcentuacao::getByValue(leitor.inteiro(QStringLiteral("acentuacao")))
                            .value_or(EnumAcentuacao::semAcentos);
    // The constructor takes neither this flag nor the code page; without these two assignments a
    // saved choice would read back as the entity's default.
    entity.consultarStatus = leitor.booleano(QStringLiteral("consultar_status"));
    return entity;
}
