#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

// A real pseudo-terminal pair. The test holds the master side and plays the scale; the code
// under test opens `caminhoEscravo()` as its serial port.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();

    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    bool valido() const { return m_master >= 0; }
    QString caminhoEscravo() const { return m_escravo; }
    int master() const { return m_master; }

    // Writes everything to the line (as the scale sending).
    bool escrever(const QByteArray &bytes);
    // Reads from the line until `quantidade` bytes arrived or `limite` passed.
    QByteArray lerAte(int quantidade, std::chrono::milliseconds limite = std::chrono::seconds(2));
    // Reads whatever arrives within `limite`.
    QByteArray lerDurante(std::chrono::milliseconds limite);
    // Closes the master side: the scale is unplugged.
    void desconectar();

private:
    int m_master = -1;
    QString m_escravo;
};
