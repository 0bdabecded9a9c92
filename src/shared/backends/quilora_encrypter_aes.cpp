/*
 * Encrypts a text with AES-256 in CBC mode and returns it as Base64. `encrypt` picks the key and
 * IV, from the constructor or else from the deployment settings, checks their sizes and passes raw
 * bytes to `enc`, which runs OpenSSL's init, update and final steps in that order. The OpenSSL
 * functions come from a table filled once through `LibCrypto::carregar`. Every failure found here
 * leaves as a `CriptografiaException`.
 */
#include "backends/quilora_encrypter_aes.h"

#include "backends/libcrypto.h"
#include "utils/deployment_settings.h"

#include <openssl/evp.h>

#include <memory>

namespace {

// libcrypto's cipher calls, loaded on the first encryption: a station that never sends the
// settings password to the cloud does not keep OpenSSL in memory.
struct Evp {
    // `decltype` takes each pointer's type from the OpenSSL header without linking to the
    // function.
    decltype(&EVP_CIPHER_CTX_new) novoContexto;
    decltype(&EVP_CIPHER_CTX_free) liberarContexto;
    decltype(&EVP_aes_256_cbc) aes256Cbc;
    decltype(&EVP_EncryptInit_ex) iniciar;
    decltype(&EVP_EncryptUpdate) atualizar;
    decltype(&EVP_EncryptFinal_ex) finalizar;
};

const Evp &evp() {
    // Initialised once, even with concurrent first calls. If loading throws, the static stays
    // uninitialised and the next call tries again.
    static const Evp funcoes = [] {
        Evp e{};
        LibCrypto::carregar(
            [&e](QLibrary &b) {
                using LibCrypto::resolver;
                // `&&` stops at the first missing symbol, and the library is then refused as a
                // whole, so a half-filled table is never returned.
                return resolver(b, e.novoContexto, "EVP_CIPHER_CTX_new") &&
                       resolver(b, e.liberarContexto, "EVP_CIPHER_CTX_free") &&
                       resolver(b, e.aes256Cbc, "EVP_aes_256_cbc") &&
                       resolver(b, e.iniciar, "EVP_EncryptInit_ex") &&
                       resolver(b, e.atualizar, "EVP_EncryptUpdate") &&
                       resolver(b, e.finalizar, "EVP_EncryptFinal_ex");
            },
            [](const QString &motivo) { throw CriptografiaException(motivo); });
        return e;
    }();
    return funcoes;
}

// Lets `unique_ptr` free the context through the loaded function on every exit, exceptions
// included.
struct LiberarContexto {
    void operator()(EVP_CIPHER_CTX *contexto) const { evp().liberarContexto(contexto); }
};

// The message names the setting, never its value.
void exigirTamanho(const QByteArray &valor, int tamanho, DeploymentSettings::Chave chave) {
    // OpenSSL gets bare pointers and reads the length the cipher dictates, so a short value would
    // be read past its end.
    if (valor.size() != tamanho) {
        throw CriptografiaException(
            QStringLiteral("A configuração \"%1\" deve ter %2 bytes, mas tem %3.")
                .arg(DeploymentSettings::descricao(chave))
                .arg(tamanho)
                .arg(valor.size()));
    }
}

} // namespace

// Sizes are not checked here; a wrong one shows up in `encrypt`.
QuiloraEncrypterAes::QuiloraEncrypterAes(QString chave, QString iv)
    : m_chave(std::move(chave))
    , m_iv(std::move(iv)) {}

QString QuiloraEncrypterAes::encrypt(const QString &texto) const {
    using Chave = DeploymentSettings::Chave;
    // The size that counts is in UTF-8 bytes, not characters: "é" takes two.
    const QByteArray chave =
        (m_chave ? *m_chave : DeploymentSettings::instance().obter(Chave::AesChave)).toUtf8();
    const QByteArray iv =
        (m_iv ? *m_iv : DeploymentSettings::instance().obter(Chave::AesIv)).toUtf8();
    exigirTamanho(chave, tamanhoChave, Chave::AesChave);
    exigirTamanho(iv, tamanhoIv, Chave::AesIv);
    // Base64 is pure ASCII, so Latin-1 converts it without loss.
    return QString::fromLatin1(enc(chave, iv, texto.toUtf8()).toBase64());
}

QByteArray QuiloraEncrypterAes::enc(const QByteArray &chave, const QByteArray &iv,
                                    const QByteArray &dados) {
    const Evp &e = evp();
    // A new cipher context per call: nothing of one encryption reaches the next.
    std::unique_ptr<EVP_CIPHER_CTX, LiberarContexto> contexto(e.novoContexto());
    if (!contexto) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    const auto *chaveBytes = reinterpret_cast<const unsigned char *>(chave.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(iv.constData());
    // EVP pads with PKCS7 by default.
    if (e.iniciar(contexto.get(), e.aes256Cbc(), nullptr, chaveBytes, ivBytes) != 1) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    // Padding adds 1 to 16 bytes, so the output is longer than the input; the extra block leaves
    // room for it. A 20-byte text gives 16 bytes from the update and 16 from the final step; an
    // empty one gives 0 and 16.
    QByteArray saida(dados.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto *saidaBytes = reinterpret_cast<unsigned char *>(saida.data());
    int escritos = 0;
    if (e.atualizar(contexto.get(), saidaBytes, &escritos,
                    reinterpret_cast<const unsigned char *>(dados.constData()),
                    static_cast<int>(dados.size())) != 1) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    int finais = 0;
    // The last block goes right after what the update wrote.
    if (e.finalizar(contexto.get(), saidaBytes + escritos, &finais) != 1) {
        throw CriptografiaException(QStringLiteral("Falha ao criptografar a senha."));
    }
    // Drops the uninitialised tail of the buffer, which must not reach the Base64 text.
    saida.truncate(escritos + finais);
    return saida;
}
