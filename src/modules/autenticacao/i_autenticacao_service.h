#pragma once

#include <QCoroTask>
#include <QString>

class IAutenticacaoService {
public:
    virtual ~IAutenticacaoService() = default;
    // Completes when the back-end accepts the settings password; fails otherwise.
    virtual QCoro::Task<> validarSenha(QString senha) = 0;
};
