#pragma once

#include <QString>

#include <pqxx/pqxx>

#include <memory>

// The PostgreSQL server that scripts/start-postgres.sh started, seen by the tests through a
// connection of their own (application name "quilora_teste", never counted as the product's).
// While it lives it holds an advisory lock, so two test or benchmark processes never rebuild the
// stand-in tables under each other.
class ServidorTramaTeste {
public:
    // Empty when the server's variables are set; otherwise what is missing and how to fix it.
    static QString ambienteAusente();

    ServidorTramaTeste();

    // The server for a test case: null with the reason in `ausente` when it is not set up;
    // otherwise connected, with the product's database password set to the server's.
    static std::unique_ptr<ServidorTramaTeste> paraOsTestes(QString &ausente);

    QString host() const { return m_host; }
    QString porta() const { return m_porta; }

    // Drops and recreates the stand-in tables.
    void recriarEsquema();
    // Fresh tables holding a working store: products at 59.90/kg and 49.90 free buffet, the
    // password "1234", pairing "vinc-1" and comanda 15.
    void recriarLoja();
    pqxx::result executar(const std::string &sql);
    // Value of the first column of the first row, as text ("" for NULL).
    QString valor(const std::string &sql);
    long long contar(const std::string &sql);
    // Connections of the product (application name "Quilora") open on the server right now.
    long long conexoesQuilora();
    // Waits until the product has no connection open, running the test's events meanwhile; the
    // server drops a closed backend from its statistics a moment after the client went away.
    bool semConexoesQuilora(int limiteMs = 3000);

    // A new connection of the tests, e.g. to hold a lock while the product works.
    std::unique_ptr<pqxx::connection> novaConexao() const;

private:
    QString m_host;
    QString m_porta;
    QString m_senha;
    std::unique_ptr<pqxx::connection> m_admin;
};
