#pragma once

#include "pairing/aplicativo_vinculado_enum.h"
#include "pairing/vinculacao.h"
#include "utils/app_exception.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// A failure of the code exchange, with the text to show.
class VinculacaoException : public AppException {
public:
    using AppException::AppException;
};

// The client side of the pairing service.
class IApiVinculacao {
public:
    using OnCodigo = std::function<void(const CodigoVinculacao &)>;
    using OnVinculacao = std::function<void(const DadosAplicativo &)>;
    // The exchange ended after the socket opened, with a text for the screen: pairing data that
    // must not be stored, or a message of the service beyond the size limit. Nothing was stored.
    using OnRecusa = std::function<void(const QString &mensagem)>;

    virtual ~IApiVinculacao() = default;

    // Asks for a pairing code for `cpfCnpj` (punctuation allowed). Completes once the socket is
    // open and listened to, or once a new code was asked for on the open one; codes and the
    // pairing data (or the refusal) arrive later through the callbacks. Fails with
    // VinculacaoException, or with VinculacaoRecusadaException for a refusal that came before
    // the connection was done with.
    virtual QCoro::Task<> vincular(OnCodigo onCodigo, OnVinculacao onVinculacao, OnRecusa onRecusa,
                                   QString cpfCnpj, AplicativoVinculadoEnum aplicativo) = 0;
};
