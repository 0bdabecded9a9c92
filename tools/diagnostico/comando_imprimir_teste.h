#pragma once

#include "records/impressora_config/impressora_config_entity.h"

#include <QCoroTask>
#include <QStringList>

// imprimir-teste: the test ticket of the printer settings page, on a printer given by options.
QCoro::Task<int> comandoImprimirTeste(QStringList argumentos);

// The printer record of the options: enabled, the rest from ImpressoraConfigEntity::novo().
// Throws AppException with the Portuguese text of a wrong option.
ImpressoraConfigEntity impressoraDasOpcoes(const QStringList &argumentos);
