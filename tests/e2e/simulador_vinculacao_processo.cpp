/*
 * Runs the pairing service as a child process and exchanges text lines with it. Its output arrives
 * in chunks, is cut into whole lines, and each line enters two lists: one that waiting consumes
 * and one that keeps the history. `iniciar` must succeed before the address is usable.
 */
#include "simulador_vinculacao_processo.h"

#include <QRandomGenerator>
#include <QTest>

SimuladorVinculacaoProcesso::SimuladorVinculacaoProcesso() {
    // A key of the deployed form (32 Base64 characters), new on every run.
    QByteArray bytes;
    // Base64 turns 3 bytes into 4 characters, so 24 bytes give exactly 32, without padding.
    for (int i = 0; i < 24; ++i) {
        bytes.append(char(QRandomGenerator::global()->bounded(256)));
    }
    m_chave = QString::fromLatin1(bytes.toBase64());
    m_processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QObject::connect(&m_processo, &QProcess::readyReadStandardOutput, &m_processo,
                     [this] { lerSaida(); });
}

// Ends the process here because `m_processo`, declared first, is destroyed after the buffers its
// output signal fills.
SimuladorVinculacaoProcesso::~SimuladorVinculacaoProcesso() {
    if (m_processo.state() == QProcess::NotRunning) {
        return;
    }
    m_processo.write("sair\n");
    if (!m_processo.waitForFinished(10000)) {
        m_processo.kill();
        m_processo.waitForFinished(5000);
    }
}

bool SimuladorVinculacaoProcesso::iniciar(int limiteMs) {
    m_processo.start(
        QStringLiteral(QUILORA_SIMULADOR_VINCULACAO),
        {QStringLiteral("--chave"), m_chave, QStringLiteral("--porta"), QStringLiteral("0")});
    if (!m_processo.waitForStarted(limiteMs)) {
        m_erro = QStringLiteral("the pairing service did not start: ") + m_processo.errorString();
        return false;
    }
    // Port 0 lets the system choose; a reply such as "porta 40123" yields 40123. Without a reply
    // `ok` stays false.
    const std::optional<QString> porta = esperarLinha(QStringLiteral("porta"), limiteMs);
    bool ok = false;
    m_porta = porta ? quint16(porta->section(QLatin1Char(' '), 1, 1).toUInt(&ok)) : 0;
    if (!ok || m_porta == 0) {
        m_erro = QStringLiteral("the pairing service gave no port: ") + saida();
        return false;
    }
    return true;
}

QString SimuladorVinculacaoProcesso::endereco() const {
    return QStringLiteral("ws://127.0.0.1:%1/api/v1").arg(m_porta);
}

bool SimuladorVinculacaoProcesso::comandar(const QString &comando) {
    // True means the whole line was queued for writing, not that the service acted on it.
    const QByteArray linha = comando.toUtf8() + '\n';
    return m_processo.state() == QProcess::Running && m_processo.write(linha) == linha.size();
}

// A chunk "porta 40" stays in `m_parcial` until "123\n" completes it; decoding whole lines also
// keeps split UTF-8 characters intact.
void SimuladorVinculacaoProcesso::lerSaida() {
    m_parcial += m_processo.readAllStandardOutput();
    qsizetype fim;
    while ((fim = m_parcial.indexOf('\n')) >= 0) {
        const QString linha = QString::fromUtf8(m_parcial.left(fim)).trimmed();
        m_parcial.remove(0, fim + 1);
        m_pendentes << linha;
        m_todas << linha;
    }
}

// Searches the history, so lines already taken by `esperarLinha` are found too.
QStringList SimuladorVinculacaoProcesso::linhas(const QString &prefixo) {
    lerSaida();
    QStringList achadas;
    for (const QString &linha : std::as_const(m_todas)) {
        if (linha.startsWith(prefixo + QLatin1Char(' '))) {
            achadas << linha;
        }
    }
    return achadas;
}

std::optional<QString> SimuladorVinculacaoProcesso::esperarLinha(const QString &prefixo,
                                                                 int limiteMs) {
    std::optional<QString> achada;
    const auto procurar = [&] {
        lerSaida();
        while (!m_pendentes.isEmpty()) {
            const QString linha = m_pendentes.takeFirst();
            if (linha.startsWith(prefixo + QLatin1Char(' '))) {
                achada = linha;
                return true;
            }
        }
        // An ended process stops the wait early, after its last lines were searched; `achada` then
        // stays empty.
        return m_processo.state() == QProcess::NotRunning;
    };
    // The event loop keeps running meanwhile, for the test's own scale and printer.
    static_cast<void>(QTest::qWaitFor(procurar, limiteMs));
    return achada;
}
