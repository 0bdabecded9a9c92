/*
 * Starts the simulator as a child process and lets tests steer it and see what the service saw.
 * The constructor launches it, `iniciar` must then succeed before `endereco` holds a usable port,
 * and `comando` writes orders to its standard input. Output is collected in `linhas` only while
 * the event loop runs, so tests have to wait with calls that spin it.
 */
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTest>

// quilora-simulador-vinculacao run as a process on a free loopback port; its event lines are
// collected as they come.
class SimuladorProcesso {
public:
    explicit SimuladorProcesso(const QString &chave, int segundosExpiracao = 300) {
        QObject::connect(&m_processo, &QProcess::readyReadStandardOutput, &m_processo, [this] {
            m_pendente += m_processo.readAllStandardOutput();
            qsizetype fim;
            // One read may hold several lines or part of one. The unfinished tail stays in
            // m_pendente, so a multi-byte character split between reads is decoded whole.
            while ((fim = m_pendente.indexOf('\n')) >= 0) {
                linhas << QString::fromUtf8(m_pendente.left(fim));
                m_pendente.remove(0, fim + 1);
            }
        });
        m_processo.start(QStringLiteral(QUILORA_SIMULADOR_VINCULACAO_EXE),
                         {QStringLiteral("--porta"), QStringLiteral("0"), QStringLiteral("--chave"),
                          chave, QStringLiteral("--expiracao"),
                          QString::number(segundosExpiracao)});
    }

    ~SimuladorProcesso() { parar(); }

    // Waits for the first line, "porta N".
    bool iniciar() {
        if (!QTest::qWaitFor([this] { return !linhas.isEmpty(); }, 20000)) {
            return false;
        }
        const QString primeira = linhas.first();
        if (!primeira.startsWith(QLatin1String("porta "))) {
            return false;
        }
        // toUShort gives 0 for text that is no valid port, which counts as a failed start.
        m_porta = primeira.mid(6).toUShort();
        return m_porta != 0;
    }

    void parar() {
        if (m_processo.state() != QProcess::NotRunning) {
            m_processo.kill();
            m_processo.waitForFinished();
        }
    }

    QString endereco() const { return QStringLiteral("ws://127.0.0.1:%1/api/v1").arg(m_porta); }
    void comando(const QString &linha) { m_processo.write((linha + QLatin1Char('\n')).toUtf8()); }

    int quantas(const QString &linha) const { return static_cast<int>(linhas.count(linha)); }
    int comecam(const QString &inicio) const {
        int n = 0;
        for (const QString &linha : linhas) {
            n += linha.startsWith(inicio) ? 1 : 0;
        }
        return n;
    }
    // The codes sent, in order.
    QStringList codigos() const {
        QStringList codigos;
        for (const QString &linha : linhas) {
            if (linha.startsWith(QLatin1String("codigo "))) {
                // Takes only the second word, dropping whatever follows the code.
                codigos << linha.section(QLatin1Char(' '), 1, 1);
            }
        }
        return codigos;
    }

    QStringList linhas;

private:
    QProcess m_processo;
    QByteArray m_pendente;
    quint16 m_porta = 0;
};
