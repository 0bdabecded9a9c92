#pragma once

#include "database/banco_local.h"
#include "database/sqlite_database.h"
#include "support/ambiente_teste.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Every test keeps its data in a temporary data folder of its own (QUILORA_DADOS, put back
// afterwards), so "databases/quilora.db" is a fresh real file, the error logs land in "logs"
// there, and nothing reaches the user's data folder; the shared connections are closed between
// tests.
class PastaDadosTemporaria {
public:
    PastaDadosTemporaria() { m_ambiente.definir("QUILORA_DADOS", QFile::encodeName(m_dir.path())); }
    ~PastaDadosTemporaria() { BancoLocal::fecharConexoes(); }
    PastaDadosTemporaria(const PastaDadosTemporaria &) = delete;
    PastaDadosTemporaria &operator=(const PastaDadosTemporaria &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    AmbienteTeste m_ambiente;
};

// Records the text of every statement run while it lives.
class GravadorSql {
public:
    GravadorSql() {
        m_anterior = Database::definirObservadorSql([this](const QString &sql) { m_sql << sql; });
    }
    ~GravadorSql() { Database::definirObservadorSql(std::move(m_anterior)); }

    const QStringList &comandos() const { return m_sql; }
    qsizetype contar(const QString &inicio) const {
        qsizetype n = 0;
        for (const auto &sql : m_sql) {
            n += sql.trimmed().startsWith(inicio, Qt::CaseInsensitive) ? 1 : 0;
        }
        return n;
    }
    void limpar() { m_sql.clear(); }

private:
    QStringList m_sql;
    Database::ObservadorSql m_anterior;
};
