#pragma once

#include <QString>

class Batch;

// The tables of quilora.db, in their current form. The configuration repositories add these
// same statements in their create(batch), so the text lives in one place.
namespace EsquemaBanco {

// The first four columns of every table: "id_" + table, then the three timestamps.
QString colunasBase(const QString &tabela);

QString criarBalancaConfig();
QString criarVinculacao();
QString criarImpressoraConfig();
QString criarComandasConfig();

// The creation step of a new file: the four settings tables, in this order, and the password
// hash.
void criarTabelas(Batch &batch);

} // namespace EsquemaBanco
