/*
 * Gathers helpers for tests and adds one that soft-deletes the pairing.
 */
#pragma once

#include "records/vinculacao/vinculacao_entity.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/coro_test.h"
#include "support/erro_teste.h"
#include "support/registros_teste.h"

#include <QCoroTask>

#include <exception>
#include <optional>
#include <utility>

// Soft-deletes the stored pairing record, as the settings do.
inline void apagarVinculacao() {
    VinculacaoService servico;
    // Needs a stored pairing: the result is dereferenced directly, so call salvarVinculacao first.
    VinculacaoEntity vinculacao = *servico.getFirst();
    vinculacao.base().dataHoraDeletado = QDateTime::currentDateTime();
    servico.deletar(vinculacao);
}
