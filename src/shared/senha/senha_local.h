#pragma once

#include "database/sqlite_database.h"
#include "utils/app_exception.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

// A settings password kept as a salted, slow hash (PBKDF2-HMAC-SHA256): never the digits.
struct HashSenha {
    static constexpr int iteracoesPadrao = 200000;

    QByteArray sal;
    int iteracoes = iteracoesPadrao;
    QByteArray hash;

    // A fresh random salt and the hash of `senha`. Slow on purpose (tens of milliseconds).
    static HashSenha gerar(const QString &senha, int iteracoes = iteracoesPadrao);
    // Whether `senha` gives this hash; compared in constant time.
    bool confere(const QString &senha) const;
};

class CriptografiaIndisponivelException : public AppException {
public:
    using AppException::AppException;
};

// The hash of the last settings password the paired back-end accepted, in the settings database
// (table `senha_local`, one live row). It lets the station check the password while the
// back-end that owns it cannot be reached; a new pairing drops it.
class SenhaLocal {
public:
    static QString tabela() { return QStringLiteral("senha_local"); }
    static QString criarTabela();

    // The stored hash; none when no password was accepted since the pairing. A damaged row
    // counts as none.
    static std::optional<HashSenha> ler();
    // Replaces the stored hash by the one of `senha` (hashed on a worker thread).
    static QCoro::Task<> registrar(QString senha);
    // Checks `senha` against the stored hash (on a worker thread); false without one.
    static QCoro::Task<bool> conferir(QString senha);
    // Drops the stored hash inside `transacao` (a new pairing).
    static void apagar(DatabaseExecutor &executor);
    static void gravar(DatabaseExecutor &executor, const HashSenha &hash);
};
