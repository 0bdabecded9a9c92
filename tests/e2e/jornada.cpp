#include "jornada.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QTest>

#include <utility>

namespace {

QString textoDe(const QJsonObject &no) {
    return no.value(QStringLiteral("texto")).toString();
}

bool percorrer(const QJsonObject &no, const std::function<bool(const QJsonObject &)> &f,
               QJsonObject &achado) {
    if (f(no)) {
        achado = no;
        return true;
    }
    const QJsonArray filhos = no.value(QStringLiteral("filhos")).toArray();
    for (const QJsonValue &filho : filhos) {
        if (percorrer(filho.toObject(), f, achado)) {
            return true;
        }
    }
    return false;
}

void juntarTextos(const QJsonObject &no, QStringList &textos) {
    if (no.contains(QStringLiteral("texto"))) {
        textos << textoDe(no);
    }
    const QJsonArray filhos = no.value(QStringLiteral("filhos")).toArray();
    for (const QJsonValue &filho : filhos) {
        juntarTextos(filho.toObject(), textos);
    }
}

} // namespace

QString semEspacosInvisiveis(QString texto) {
    return texto.remove(QChar(0x200B));
}

QRect EstadoTela::tela() const {
    const QJsonArray r = m_json.value(QStringLiteral("tela")).toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

QRect EstadoTela::geometria(const QJsonObject &no) {
    const QJsonArray r = no.value(QStringLiteral("geometria")).toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

std::optional<QJsonObject>
EstadoTela::procurar(const std::function<bool(const QJsonObject &)> &f) const {
    const QJsonArray js = janelas();
    for (const QJsonValue &janela : js) {
        QJsonObject achado;
        if (percorrer(janela.toObject(), f, achado)) {
            return achado;
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> EstadoTela::janelaPrincipal() const {
    const QJsonArray js = janelas();
    for (const QJsonValue &janela : js) {
        if (janela.toObject().value(QStringLiteral("nome")).toString() ==
            QLatin1String("appWidget")) {
            return janela.toObject();
        }
    }
    return std::nullopt;
}

std::optional<QJsonObject> EstadoTela::porNome(const QString &nome) const {
    return procurar([&nome](const QJsonObject &no) {
        return no.value(QStringLiteral("nome")).toString() == nome;
    });
}

std::optional<QJsonObject> EstadoTela::porTexto(const QString &texto) const {
    return procurar([&texto](const QJsonObject &no) {
        return no.contains(QStringLiteral("texto")) && textoDe(no) == texto;
    });
}

std::optional<QJsonObject> EstadoTela::porClasse(const QString &classe) const {
    return procurar([&classe](const QJsonObject &no) {
        return no.value(QStringLiteral("classe")).toString() == classe;
    });
}

QStringList EstadoTela::textos() const {
    QStringList textos;
    const QJsonArray js = janelas();
    for (const QJsonValue &janela : js) {
        juntarTextos(janela.toObject(), textos);
    }
    return textos;
}

QString EstadoTela::propriedade(const QString &nome, const QString &propriedade) const {
    const auto no = porNome(nome);
    if (!no) {
        return {};
    }
    const QJsonValue v = no->value(QStringLiteral("propriedades")).toObject().value(propriedade);
    return v.isString() ? v.toString() : v.toVariant().toString();
}

ExecucaoQuilora::ExecucaoQuilora(SessaoX &sessao, QString pastaDados, QString arquivoSaida)
    : m_sessao(sessao)
    , m_pastaDados(std::move(pastaDados))
    , m_arquivoSaida(std::move(arquivoSaida))
    , m_sonda(m_dirSonda.filePath(QStringLiteral("sonda"))) {}

ExecucaoQuilora::~ExecucaoQuilora() {
    if (m_processo && m_processo->state() != QProcess::NotRunning) {
        m_processo->terminate();
        if (!m_processo->waitForFinished(10000)) {
            m_processo->kill();
            m_processo->waitForFinished(5000);
        }
    }
}

bool ExecucaoQuilora::iniciar() {
    if (!m_dirSonda.isValid()) {
        m_erro = QStringLiteral("no temporary folder for the probe");
        return false;
    }
    QProcessEnvironment env = m_sessao.ambiente();
    // The test itself runs offscreen; the program under test opens a real X window.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUILORA_DADOS"), m_pastaDados);
    env.insert(QStringLiteral("QUILORA_SONDA"), m_sonda);
    env.insert(QStringLiteral("QUILORA_EXECUCAO_TESTE"), QStringLiteral("1"));
    m_processo = std::make_unique<QProcess>();
    m_processo->setProcessEnvironment(env);
    QDir().mkpath(QFileInfo(m_arquivoSaida).absolutePath());
    m_processo->setProcessChannelMode(QProcess::MergedChannels);
    m_processo->setStandardOutputFile(m_arquivoSaida);
    m_processo->start(QStringLiteral(QUILORA_EXECUTAVEL), {});
    if (!m_processo->waitForStarted(30000)) {
        m_erro = QStringLiteral("quilora did not start: ") + m_processo->errorString();
        return false;
    }
    return true;
}

bool ExecucaoQuilora::rodando() const {
    return m_processo && m_processo->state() == QProcess::Running;
}

qint64 ExecucaoQuilora::pid() const {
    return m_processo ? m_processo->processId() : 0;
}

std::optional<EstadoTela> ExecucaoQuilora::estado(int limiteMs) {
    if (!rodando()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(m_sonda);
    // The event loop keeps running meanwhile, for the test's own scale and printer.
    if (!QTest::qWaitFor(
            [&socket] {
                return socket.state() == QLocalSocket::ConnectedState ||
                       socket.state() == QLocalSocket::UnconnectedState;
            },
            limiteMs) ||
        socket.state() != QLocalSocket::ConnectedState) {
        return std::nullopt;
    }
    socket.write("estado\n");
    QByteArray linha;
    const bool respondeu = QTest::qWaitFor(
        [&socket, &linha] {
            linha += socket.readAll();
            return linha.endsWith('\n') || socket.state() != QLocalSocket::ConnectedState;
        },
        limiteMs);
    if (!respondeu || !linha.endsWith('\n')) {
        return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(linha);
    if (!doc.isObject()) {
        return std::nullopt;
    }
    m_ultimo = EstadoTela(doc.object());
    return m_ultimo;
}

std::optional<EstadoTela>
ExecucaoQuilora::esperar(const std::function<bool(const EstadoTela &)> &condicao, int limiteMs) {
    QDeadlineTimer prazo(limiteMs);
    while (!prazo.hasExpired() && rodando()) {
        const std::optional<EstadoTela> e = estado();
        if (qEnvironmentVariableIsSet("QUILORA_E2E_RASTRO")) {
            qDebug().noquote() << (e ? e->rota() + QLatin1Char(' ') +
                                           e->textos().join(QLatin1Char('|'))
                                     : QStringLiteral("(no answer)"));
        }
        if (e && condicao(*e)) {
            return e;
        }
        QTest::qWait(100);
    }
    return std::nullopt;
}

Jornada::Jornada(QString nome, QString pastaDados)
    : m_nome(std::move(nome))
    , m_pastaDados(std::move(pastaDados)) {
    // Screenshots of an earlier run of this journey would mix with this run's.
    QDir pasta(pastaCapturas());
    const QStringList antigas = pasta.entryList({m_nome + QStringLiteral("_*.png")}, QDir::Files);
    for (const QString &antiga : antigas) {
        pasta.remove(antiga);
    }
}

Jornada::~Jornada() {
    if (QTest::currentTestFailed() && m_app) {
        m_sessao.capturar(QStringLiteral("%1/%2_falha.png").arg(pastaCapturas(), m_nome));
        const std::optional<EstadoTela> ultimo =
            m_app->rodando() ? m_app->estado(5000) : m_app->ultimoEstado();
        qWarning().noquote() << "last screen probe answer:"
                             << (ultimo
                                     ? QJsonDocument(ultimo->json()).toJson(QJsonDocument::Indented)
                                     : QByteArray("none"));
        qWarning().noquote() << "program output in"
                             << QStringLiteral("%1/%2_saida.txt").arg(pastaCapturas(), m_nome);
    }
    // The program goes before its display.
    m_app.reset();
}

QString Jornada::encerrar() {
    m_app.reset();
    QFile saida(QStringLiteral("%1/%2_saida.txt").arg(pastaCapturas(), m_nome));
    if (!saida.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no program output");
    }
    const QString texto = QString::fromLocal8Bit(saida.readAll());
    for (const char *marca : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        if (texto.contains(QLatin1String(marca))) {
            return texto;
        }
    }
    return {};
}

QString Jornada::pastaCapturas() const {
    return QStringLiteral(QUILORA_CAPTURAS);
}

bool Jornada::iniciar(bool comGerenciador) {
    if (!m_sessao.iniciar(comGerenciador)) {
        m_erro = m_sessao.erro();
        return false;
    }
    m_app = std::make_unique<ExecucaoQuilora>(
        m_sessao, m_pastaDados, QStringLiteral("%1/%2_saida.txt").arg(pastaCapturas(), m_nome));
    if (!m_app->iniciar()) {
        m_erro = m_app->erro();
        return false;
    }
    return true;
}

std::optional<EstadoTela> Jornada::esperar(const std::function<bool(const EstadoTela &)> &condicao,
                                           int limiteMs) {
    return m_app->esperar(condicao, limiteMs);
}

std::optional<EstadoTela> Jornada::esperarRota(const QString &rota, int limiteMs) {
    return esperar(
        [&rota](const EstadoTela &e) { return e.rota() == rota && e.janelas().size() == 1; },
        limiteMs);
}

bool Jornada::capturar(const QString &tela) {
    ++m_capturas;
    return m_sessao.capturar(
        QStringLiteral("%1/%2_%3_%4.png").arg(pastaCapturas(), m_nome).arg(m_capturas).arg(tela));
}

bool Jornada::clicarEm(const EstadoTela &estado, const QString &nome) {
    const std::optional<QJsonObject> no = estado.porNome(nome);
    return no && clicar(*no);
}

bool Jornada::clicarNoTexto(const EstadoTela &estado, const QString &texto) {
    const std::optional<QJsonObject> no = estado.porTexto(texto);
    return no && clicar(*no);
}

bool Jornada::clicar(const QJsonObject &no) {
    const QPoint c = EstadoTela::centro(no);
    return m_sessao.clicar(c.x(), c.y());
}
