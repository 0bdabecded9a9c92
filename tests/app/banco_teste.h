#pragma once

#include "database/banco_local.h"
#include "database/sqlite_database.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Every test runs in a temporary working directory of its own, so "databases/quilora.db" is a
// fresh real file, and the shared connections are closed between tests.
class DiretorioTrabalhoTemporario {
public:
    DiretorioTrabalhoTemporario()
        : m_anterior(QDir::currentPath()) {
        QDir::setCurrent(m_dir.path());
    }
    ~DiretorioTrabalhoTemporario() {
        BancoLocal::fecharConexoes();
        QDir::setCurrent(m_anterior);
    }
    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_anterior;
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
