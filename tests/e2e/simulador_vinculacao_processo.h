#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

// The pairing service as an installer runs it: the `quilora-simulador-vinculacao` executable on
// a free loopback port, confirming codes on commands written to its standard input and telling
// each event on a line of its standard output. Ended when it goes.
class SimuladorVinculacaoProcesso {
public:
    SimuladorVinculacaoProcesso();
    ~SimuladorVinculacaoProcesso();
    SimuladorVinculacaoProcesso(const SimuladorVinculacaoProcesso &) = delete;
    SimuladorVinculacaoProcesso &operator=(const SimuladorVinculacaoProcesso &) = delete;

    // Starts it and waits for its port; false with the reason in `erro()`.
    bool iniciar(int limiteMs);
    QString erro() const { return m_erro; }

    // The deployment settings that point the program at it.
    QString endereco() const;
    QString chave() const { return m_chave; }

    // One command line ("trama HOST PORTA", ...).
    bool comandar(const QString &comando);
    // The first line not yet taken that begins with `prefixo` + " ", waiting up to `limiteMs`;
    // the lines before it are taken too.
    std::optional<QString> esperarLinha(const QString &prefixo, int limiteMs);
    // Every line it printed so far that begins with `prefixo` + " ".
    QStringList linhas(const QString &prefixo);
    // Everything it printed so far, for a failure's message.
    QString saida() const { return m_todas.join(QLatin1Char('\n')); }

private:
    void lerSaida();

    QProcess m_processo;
    QString m_chave;
    quint16 m_porta = 0;
    QByteArray m_parcial;
    QStringList m_pendentes;
    QStringList m_todas;
    QString m_erro;
};
