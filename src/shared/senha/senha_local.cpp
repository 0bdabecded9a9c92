/*
 * Turns a password into a salted PBKDF2 hash and keeps it in the settings database, so that a
 * later entry can be checked by repeating the derivation. When a password is registered, the hash
 * is computed on a worker thread first, and only then is the old row retired and the new one
 * inserted in one transaction. A check runs the other way: the live row is read on the calling
 * side, and its salt and iteration count go to the worker with the typed password. The workers
 * only compute; they do not touch the database.
 */
#include "senha/senha_local.h"

#include "backends/libcrypto.h"
#include "database/banco_local.h"
#include "database/data_hora_texto.h"
#include "entity/base_entity_fields.h"
#include "records/leitura_registro.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Sizes in bytes. A stored hash of another length than `tamanhoHash` is refused by both `ler` and
// `confere`, so changing that constant invalidates the rows already written.
constexpr int tamanhoSal = 16;
constexpr int tamanhoHash = 32;

// libcrypto's calls, loaded at first use like the password cipher's: a station that never
// stores a password hash does not keep OpenSSL in memory.
struct Pbkdf2 {
    // `decltype` takes the exact signatures from the OpenSSL headers without creating a link-time
    // reference to the functions.
    decltype(&PKCS5_PBKDF2_HMAC) derivar;
    decltype(&EVP_sha256) sha256;
    decltype(&RAND_bytes) aleatorio;
};

// The static is initialised once even when two workers arrive together. An exception thrown while
// it is being built leaves it uninitialised, so the next call tries again.
const Pbkdf2 &funcoes() {
    static const Pbkdf2 f = [] {
        Pbkdf2 p{};
        LibCrypto::carregar(
            [&p](QLibrary &b) {
                using LibCrypto::resolver;
                return resolver(b, p.derivar, "PKCS5_PBKDF2_HMAC") &&
                       resolver(b, p.sha256, "EVP_sha256") &&
                       resolver(b, p.aleatorio, "RAND_bytes");
            },
            [](const QString &motivo) { throw CriptografiaIndisponivelException(motivo); });
        return p;
    }();
    return f;
}

// The lengths are passed explicitly, so zero bytes in the salt do not cut it short. The size of
// `saida` decides how many bytes are derived.
QByteArray derivar(const QString &senha, const QByteArray &sal, int iteracoes) {
    const QByteArray texto = senha.toUtf8();
    QByteArray saida(tamanhoHash, '\0');
    const Pbkdf2 &f = funcoes();
    if (f.derivar(texto.constData(), int(texto.size()),
                  reinterpret_cast<const unsigned char *>(sal.constData()), int(sal.size()),
                  iteracoes, f.sha256(), int(saida.size()),
                  reinterpret_cast<unsigned char *>(saida.data())) != 1) {
        throw CriptografiaIndisponivelException(
            QStringLiteral("Não foi possível calcular o resumo da senha."));
    }
    return saida;
}

QString colunaId() {
    return QStringLiteral("id_") + SenhaLocal::tabela();
}

// Runs `funcao` on a worker thread; its failure comes back here as it was thrown.
template <typename F> QCoro::Task<std::invoke_result_t<F>> emWorker(F funcao) {
    using R = std::invoke_result_t<F>;
    // The exception travels as a plain value because QtConcurrent would deliver one that is not a
    // QException as QUnhandledException, and callers could no longer catch it by its type.
    auto resultado =
        co_await QtConcurrent::run([funcao]() -> std::pair<std::optional<R>, std::exception_ptr> {
            try {
                return {funcao(), nullptr};
            } catch (...) {
                return {std::nullopt, std::current_exception()};
            }
        });
    if (resultado.second) {
        std::rethrow_exception(resultado.second);
    }
    co_return std::move(*resultado.first);
}

} // namespace

HashSenha HashSenha::gerar(const QString &senha, int iteracoes) {
    HashSenha h;
    h.iteracoes = iteracoes;
    h.sal = QByteArray(tamanhoSal, '\0');
    // Anything but 1 means the buffer was not filled; going on would hash with a salt of sixteen
    // zeros.
    if (funcoes().aleatorio(reinterpret_cast<unsigned char *>(h.sal.data()), tamanhoSal) != 1) {
        throw CriptografiaIndisponivelException(
            QStringLiteral("Não foi possível gerar números aleatórios para a senha."));
    }
    h.hash = derivar(senha, h.sal, iteracoes);
    return h;
}

bool HashSenha::confere(const QString &senha) const {
    // A default-constructed HashSenha ends here. The size test also keeps the loop below inside
    // `calculado`, which has exactly `tamanhoHash` bytes.
    if (hash.size() != tamanhoHash || sal.isEmpty() || iteracoes <= 0) {
        return false;
    }
    // Uses the count stored with the hash, not the default, so hashes made with another count
    // still match.
    const QByteArray calculado = derivar(senha, sal, iteracoes);
    // Constant time: every byte is looked at whatever the first difference.
    unsigned char diferenca = 0;
    for (qsizetype i = 0; i < hash.size(); ++i) {
        // Equal bytes give 0 and any other pair leaves bits set for good: 0x41 against 0x43 gives
        // 0x02, and later equal bytes do not clear it.
        diferenca |= static_cast<unsigned char>(hash[i] ^ calculado[i]);
    }
    return diferenca == 0;
}

QString SenhaLocal::criarTabela() {
    return QStringLiteral("CREATE TABLE senha_local (id_senha_local TEXT PRIMARY KEY NOT NULL, "
                          "data_hora_criado TEXT NOT NULL, data_hora_deletado TEXT, "
                          "data_hora_ultima_alteracao TEXT, iteracoes INTEGER NOT NULL, "
                          "sal TEXT NOT NULL, hash TEXT NOT NULL)");
}

std::optional<HashSenha> SenhaLocal::ler() {
    const auto linhas = BancoLocal().getDb()->rawQuery(
        QStringLiteral("SELECT * FROM senha_local WHERE data_hora_deletado IS NULL "
                       "ORDER BY data_hora_criado DESC LIMIT 1"));
    if (linhas.isEmpty()) {
        return std::nullopt;
    }
    try {
        const LeitorRegistro leitor(linhas.first(), tabela());
        HashSenha h;
        h.iteracoes = leitor.inteiro(QStringLiteral("iteracoes"));
        h.sal = QByteArray::fromBase64(leitor.texto(QStringLiteral("sal")).toLatin1());
        h.hash = QByteArray::fromBase64(leitor.texto(QStringLiteral("hash")).toLatin1());
        // `fromBase64` skips invalid characters by default instead of failing, so damaged text
        // shows up here as an empty salt or a wrong hash length.
        if (h.iteracoes <= 0 || h.sal.isEmpty() || h.hash.size() != tamanhoHash) {
            return std::nullopt;
        }
        return h;
    } catch (const RegistroInvalidoException &) {
        return std::nullopt;
    }
}

void SenhaLocal::apagar(DatabaseExecutor &executor) {
    executor.rawUpdate(QStringLiteral("UPDATE senha_local SET data_hora_deletado = ? "
                                      "WHERE data_hora_deletado IS NULL"),
                       {DataHoraTexto::escrever(QDateTime::currentDateTime())});
}

// Both statements must run in one transaction, as `registrar` does: if the insert fails, the
// rollback brings the previous row back to life.
void SenhaLocal::gravar(DatabaseExecutor &executor, const HashSenha &hash) {
    apagar(executor);
    MapaColunas linha;
    // Retired rows stay in the table, so each new row needs a key of its own.
    linha.insert(colunaId(), BaseEntityFields::gerarUuid());
    linha.insert(QStringLiteral("data_hora_criado"),
                 DataHoraTexto::escrever(QDateTime::currentDateTime()));
    linha.insert(QStringLiteral("data_hora_deletado"), QVariant());
    linha.insert(QStringLiteral("data_hora_ultima_alteracao"), QVariant());
    linha.insert(QStringLiteral("iteracoes"), hash.iteracoes);
    linha.insert(QStringLiteral("sal"), QString::fromLatin1(hash.sal.toBase64()));
    linha.insert(QStringLiteral("hash"), QString::fromLatin1(hash.hash.toBase64()));
    executor.insert(tabela(), linha);
}

QCoro::Task<> SenhaLocal::registrar(QString senha) {
    // Hashing comes before the transaction, so the database is not held during the slow part and a
    // failed derivation leaves the old row live.
    const HashSenha hash = co_await emWorker([senha] { return HashSenha::gerar(senha); });
    BancoLocal().getDb()->emTransacao([&](Transacao &transacao) { gravar(transacao, hash); });
}

QCoro::Task<bool> SenhaLocal::conferir(QString senha) {
    // Without a stored hash the answer comes at once, with no derivation. A libcrypto failure in
    // the worker reaches the awaiting caller as an exception, not as false.
    const std::optional<HashSenha> hash = ler();
    if (!hash) {
        co_return false;
    }
    const bool confere = co_await emWorker([h = *hash, senha] { return h.confere(senha); });
    co_return confere;
}
