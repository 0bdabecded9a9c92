#include "backends/quilora_encrypter_aes.h"

#include "utils/deployment_settings.h"

#include <openssl/evp.h>

#include <memory>

namespace {

struct LiberarContexto {
    void operator()(EVP_CIPHER_CTX *contexto) const { EVP_CIPHER_CTX_free(contexto); }
};

// The message names the setting, never its value.
void exigirTamanho(const QByteArray &valor, int tamanho, DeploymentSettings::Chave chave) {
    if (valor.size() != tamanho) {
        throw CriptografiaException(
            QStringLiteral("A configuração \"%1\" deve ter %2 bytes, mas tem %3.")
                .arg(DeploymentSettings::descricao(chave))
                .arg(tamanho)
                .arg(valor.size()));
    }
}

} // namespace

QuiloraEncrypterAes::QuiloraEncrypterAes(QString chave, QString iv)
    : m_chave(std::move(chave))
    , m_iv(std::move(iv)) {}

QString QuiloraEncrypterAes::encrypt(const QString &texto) const {
    using Chave = DeploymentSettings::Chave;
    const QByteArray chave =
        (m_chave ? *m_chave : DeploymentSettings::instance().obter(Chave::AesChave)).toUtf8();
    const QByteArray iv =
        (m_iv ? *m_iv : DeploymentSettings::instance().obter(Chave::AesIv)).toUtf8();
    exigirTamanho(chave, tamanhoChave, Chave::AesChave);
    exigirTamanho(iv, tamanhoIv, Chave::AesIv);
    return QString::fromLatin1(enc(chave, iv, texto.toUtf8()).toBase64());
}

QByteArray QuiloraEncrypterAes::enc(const QByteArray &chave, const QByteArray &iv,
                                    const QByteArray &dados) {
    // A new cipher context per call: nothing of one encryption reaches the next.
    std::unique_ptr<EVP_CIPHER_CTX, LiberarContexto> contexto(EVP_CIPHER_CTX_new());
    if (!contexto) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    const auto *chaveBytes = reinterpret_cast<const unsigned char *>(chave.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    // EVP pads with PKCS7 by default.
    if (EVP_EncryptInit_ex(contexto.get(), EVP_aes_256_cbc(), nullptr, chaveBytes, ivBytes) != 1) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    QByteArray saida(dados.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto *saidaBytes = reinterpret_cast<unsigned char *>(saida.data());
    int escritos = 0;
    if (EVP_EncryptUpdate(contexto.get(), saidaBytes, &escritos,
                          reinterpret_cast<const unsigned char *>(dados.constData()),
                          static_cast<int>(dados.size())) != 1) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    int finais = 0;
    if (EVP_EncryptFinal_ex(contexto.get(), saidaBytes + escritos, &finais) != 1) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    saida.truncate(escritos + finais);
    return saida;
}
