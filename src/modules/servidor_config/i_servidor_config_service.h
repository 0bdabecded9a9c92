#pragma once

#include "records/vinculacao/vinculacao_entity.h"

#include <QCoroTask>

class IServidorConfigService {
public:
    virtual ~IServidorConfigService() = default;
    // The back-end of the stored pairing, asked whether it answers at the record's host and port
    // (an absent one passed as ""). True when it does; false or a failure otherwise.
    virtual QCoro::Task<bool> testarConexao(VinculacaoEntity vinculacao) = 0;
};
