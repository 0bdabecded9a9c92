#pragma once

#include "database/sqlite_database.h"

#include <QString>

#include <memory>

// Opens quilora.db. Cheap to create: every caller makes a new one when it needs the database.
// The connection itself is shared by the whole process, and creation or upgrade of the file
// runs only on the first open (done by start-up before any screen reads it).
class BancoLocal {
public:
    static constexpr int versaoBanco = 7;
    static QString nomeArquivo() { return QStringLiteral("quilora.db"); }

    // "databases" in the data folder (PastaDados, which fails when it cannot be made).
    static QString diretorioBancos();
    static QString caminhoBanco();

    // The open database: opens, creates or upgrades it on first use, then the same connection.
    std::shared_ptr<Database> getDb();

    // The upgrade step from `versaoAntiga` (1 to 6) to the current version, for a file that
    // holds the tables named in `tabelas`.
    static void upgrade(Batch &batch, int versaoAntiga, const QStringList &tabelas);

    // Test hook: closes every shared connection, so the next getDb opens (and migrates) again.
    static void fecharConexoes();

private:
    std::shared_ptr<Database> m_db;
    bool m_vacuumPendente = false;
};
