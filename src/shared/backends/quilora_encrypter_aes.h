#pragma once

#include "utils/app_exception.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Encrypts the settings password before it is sent to the cloud: AES-256-CBC with PKCS7
// padding, answered in standard Base64. The cloud decrypts with the same key and IV, so both
// come from the deployment settings and the IV is fixed (equal passwords give equal texts).
class QuiloraEncrypterAes {
public:
    static constexpr int tamanhoChave = 32;
    static constexpr int tamanhoIv = 16;

    // Key and IV are read from the deployment settings at every call.
    QuiloraEncrypterAes() = default;
    // Fixed key and IV texts (their UTF-8 bytes are used).
    QuiloraEncrypterAes(QString chave, QString iv);

    // Base64 of the ciphertext of the UTF-8 bytes of `texto`. Throws ConfiguracaoAusenteException
    // when the key or the IV is not configured and CriptografiaException when one has the wrong
    // size or the cipher fails.
    QString encrypt(const QString &texto) const;

private:
    static QByteArray enc(const QByteArray &chave, const QByteArray &iv, const QByteArray &dados);

    std::optional<QString> m_chave;
    std::optional<QString> m_iv;
};

class CriptografiaException : public AppException {
public:
    using AppException::AppException;
};
