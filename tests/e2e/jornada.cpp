/*
 * Starts a program on an X display, asks it over a local socket for its widget trees as JSON, and
 * turns those answers into searches, waits, mouse clicks and screenshots for a test. EstadoTela is
 * one answer and searches it depth first; ExecucaoQuilora owns the process and fetches answers;
 * Jornada joins a run to its display and names the output and picture files. A click uses the
 * geometry from an answer already fetched, so a test waits for a state first and then clicks on
 * that same state. The display must be up before the program starts, and the program ends before
 * the display goes.
 */
#include "jornada.h"

#include <csignal>
#include <sys/types.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTest>

#include <utility>

namespace {

QString textoDe(const QJsonObject &no) {
    return no.value(QStringLiteral("texto")).toString();
}

// The first node where `f` holds, with the nodes above it (outermost first) in `caminho`.
bool percorrerComCaminho(const QJsonObject &no, const std::function<bool(const QJsonObject &)> &f,
                         QList<QJsonObject> &caminho) {
    // The node goes on the path before the test, so on success the match itself is the last entry
    // and its parent stands just before it.
    caminho << no;
    if (f(no)) {
        return true;
    }
    const QJsonArray filhos = no.value(QStringLiteral("filhos")).toArray();
    for (const QJsonValue &filho : filhos) {
        if (percorrerComCaminho(filho.toObject(), f, caminho)) {
            return true;
        }
    }
    // Undoes the push once the whole subtree failed, so a false result leaves the path as the
    // caller passed it.
    caminho.removeLast();
    return false;
}

// Depth first, parent before children: with several matches the outermost, earliest one wins.
// `achado` is written only on success.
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
    // Tests for the key, not for an empty value: a field that is present but blank still adds an
    // empty string, while a node without text adds nothing.
    if (no.contains(QStringLiteral("texto"))) {
        textos << textoDe(no);
    }
    const QJsonArray filhos = no.value(QStringLiteral("filhos")).toArray();
    for (const QJsonValue &filho : filhos) {
        juntarTextos(filho.toObject(), textos);
    }
}

} // namespace

// Works on its own copy of the text, so the caller's string keeps its U+200B characters.
QString semEspacosInvisiveis(QString texto) {
    return texto.remove(QChar(0x200B));
}

QRect EstadoTela::tela() const {
    const QJsonArray r = m_json.value(QStringLiteral("tela")).toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

// The array holds x, y, width and height. A missing or short one gives zeros, since out-of-range
// JSON elements read as undefined and convert to 0, so a node without geometry has its centre at
// (0, 0).
QRect EstadoTela::geometria(const QJsonObject &no) {
    const QJsonArray r = no.value(QStringLiteral("geometria")).toArray();
    return QRect(r.at(0).toInt(), r.at(1).toInt(), r.at(2).toInt(), r.at(3).toInt());
}

// Goes through the windows in the order the answer lists them and returns a copy of the first
// match, so a widget name present in two windows resolves to the earlier window.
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

// Looks at the top-level windows only; a nested widget of the same name does not count.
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
        // Without the key check, a search for an empty text would match the first node that has no
        // text at all.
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
    // A missing widget and a missing property both give an empty string, so a caller cannot tell
    // them apart by the result.
    if (!no) {
        return {};
    }
    const QJsonValue v = no->value(QStringLiteral("propriedades")).toObject().value(propriedade);
    // Values that are not strings go through QVariant: true becomes "true" and 12 becomes "12", so
    // callers compare text in each case.
    return v.isString() ? v.toString() : v.toVariant().toString();
}

std::optional<QJsonObject> EstadoTela::item(const QString &texto) const {
    std::optional<QJsonObject> achado;
    // The search is run for its side effect: procurar() would return the list that holds the row,
    // while the caller needs the row with its own geometry, which the lambda stores in `achado`.
    procurar([&texto, &achado](const QJsonObject &no) {
        const QJsonArray itens = no.value(QStringLiteral("itens")).toArray();
        for (const QJsonValue &i : itens) {
            if (textoDe(i.toObject()) == texto) {
                achado = i.toObject();
                return true;
            }
        }
        return false;
    });
    return achado;
}

std::optional<QJsonObject> EstadoTela::areaRolavelDe(const QString &nome) const {
    const QJsonArray js = janelas();
    for (const QJsonValue &janela : js) {
        QList<QJsonObject> caminho;
        if (!percorrerComCaminho(
                janela.toObject(),
                [&nome](const QJsonObject &no) {
                    return no.value(QStringLiteral("nome")).toString() == nome;
                },
                caminho)) {
            continue;
        }
        // Walks from the widget's parent outwards, so with nested scroll areas the innermost one
        // is found. For the path window, area, viewport, content, widget the size is 5: i starts
        // at 3 (content), matches at 2 (viewport) and returns entry 1 (area). Stopping at 1 keeps
        // i - 1 a valid index.
        for (qsizetype i = caminho.size() - 2; i >= 1; --i) {
            if (caminho[i].value(QStringLiteral("nome")).toString() ==
                QLatin1String("qt_scrollarea_viewport")) {
                return caminho[i - 1];
            }
        }
        // The first widget of that name decides: when it lies in no scroll area, later windows are
        // not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

QString ExecucaoQuilora::executavel() {
    const QString outro = qEnvironmentVariable("QUILORA_E2E_EXECUTAVEL");
    // A variable that is set but empty counts as unset and leaves the path fixed at build time.
    return outro.isEmpty() ? QStringLiteral(QUILORA_EXECUTAVEL) : outro;
}

// `m_dirSonda` must stay declared before `m_sonda` in the class: members are initialised in
// declaration order, and the socket path is built from the folder. The folder is unique to this
// object, so two runs never share a socket.
ExecucaoQuilora::ExecucaoQuilora(SessaoX &sessao, QString pastaDados, QString arquivoSaida,
                                 QProcessEnvironment extras, QString programa)
    : m_sessao(sessao)
    , m_pastaDados(std::move(pastaDados))
    , m_arquivoSaida(std::move(arquivoSaida))
    , m_extras(std::move(extras))
    , m_programa(programa.isEmpty() ? executavel() : std::move(programa))
    , m_sonda(m_dirSonda.filePath(QStringLiteral("sonda"))) {}

ExecucaoQuilora::~ExecucaoQuilora() {
    // Asks with SIGTERM first and gives the program 10 s to end; only then comes SIGKILL, with a
    // bounded wait so that a stuck process cannot block the test for good.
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
    // Starts from the session's environment, so the session must already be running when this is
    // called.
    QProcessEnvironment env = m_sessao.ambiente();
    // The test itself runs offscreen; the program under test opens a real X window.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUILORA_DADOS"), m_pastaDados);
    env.insert(QStringLiteral("QUILORA_SONDA"), m_sonda);
    env.insert(QStringLiteral("QUILORA_EXECUCAO_TESTE"), QStringLiteral("1"));
    // Inserted last, so a variable set by the journey replaces one of the same name set above.
    env.insert(m_extras);
    m_processo = std::make_unique<QProcess>();
    m_processo->setProcessEnvironment(env);
    // The output file cannot be opened in a folder that does not exist, so the folder is made
    // before the start.
    QDir().mkpath(QFileInfo(m_arquivoSaida).absolutePath());
    // Standard error joins standard output in one file; sanitizer reports are written to standard
    // error, and Jornada::encerrar() looks for them there.
    m_processo->setProcessChannelMode(QProcess::MergedChannels);
    m_processo->setStandardOutputFile(m_arquivoSaida);
    m_processo->start(m_programa, {});
    if (!m_processo->waitForStarted(30000)) {
        m_erro = QStringLiteral("quilora did not start (%1): %2")
                     .arg(m_programa, m_processo->errorString());
        return false;
    }
    return true;
}

void ExecucaoQuilora::matar() {
    if (!rodando()) {
        return;
    }
    ::kill(static_cast<pid_t>(m_processo->processId()), SIGKILL);
    // Waits until the process has been collected, so a new run over the same data folder does not
    // overlap with this one.
    m_processo->waitForFinished(10000);
}

// True only in the Running state: a process still starting, already ended or never created gives
// false.
bool ExecucaoQuilora::rodando() const {
    return m_processo && m_processo->state() == QProcess::Running;
}

qint64 ExecucaoQuilora::pid() const {
    return m_processo ? m_processo->processId() : 0;
}

// Waits with the event loop running. A timeout, a crash or a death by signal gives no value, so a
// returned code always belongs to a normal exit.
std::optional<int> ExecucaoQuilora::esperarFim(int limiteMs) {
    if (!m_processo || !QTest::qWaitFor([this] { return !rodando(); }, limiteMs) ||
        m_processo->exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    return m_processo->exitCode();
}

// Opens a fresh connection for each request, sends one line and reads one line of JSON back.
// Connecting and answering each get the full `limiteMs`, so a call may take up to twice that. A
// failure at any step gives none and leaves the last good answer in `m_ultimo`.
std::optional<EstadoTela> ExecucaoQuilora::estado(int limiteMs) {
    if (!rodando()) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(m_sonda);
    // The event loop keeps running meanwhile, for the test's own scale and printer.
    if (!QTest::qWaitFor(
            [&socket] {
                // Unconnected also ends the wait: a refused connection, as when the program is not
                // listening yet, fails at once instead of using up the limit.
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
            // The answer may arrive in pieces, so they are gathered until the newline. Reading
            // comes before the state check, so bytes that arrived just before a disconnect still
            // count.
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
    // Only texts present in an answer are remembered; one that appears and goes between two
    // requests is not recorded.
    for (const QString &texto : m_ultimo->textos()) {
        m_textosVistos.insert(texto);
    }
    return m_ultimo;
}

// Returns the whole texts that contain a listed word, not the words themselves. The \b limits
// demand whole words: "Server closed" matches, while "servidor" does not match "server".
QStringList ExecucaoQuilora::palavrasEmIngles(const QSet<QString> &textos) {
    // Words of Qt's, the system's and libpq's messages that no Portuguese screen text uses.
    static const QRegularExpression ingles(
        QStringLiteral("\\b(error|failed|failure|refused|timed out|timeout|connection|socket|"
                       "host|unreachable|denied|permission|device|input/output|operation|"
                       "unknown|invalid|not found|no such|network|server|closed|busy|"
                       "cancel(l)?ed)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList achadas;
    for (const QString &texto : textos) {
        if (ingles.match(texto).hasMatch()) {
            achadas << texto;
        }
    }
    // A QSet has no fixed order; sorting makes the message the same from run to run.
    achadas.sort();
    return achadas;
}

std::optional<EstadoTela>
ExecucaoQuilora::esperar(const std::function<bool(const EstadoTela &)> &condicao, int limiteMs) {
    QDeadlineTimer prazo(limiteMs);
    // Stops early when the program ends, since no later answer could come. The deadline is checked
    // only between requests, so one slow request can run past it.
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
        // Spaces the requests out and lets the test's event loop work between them.
        QTest::qWait(100);
    }
    // Reached on timeout or when the program ended; the last answer received stays available
    // through ultimoEstado().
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
    // Must run while program and display are both alive, as the picture shows the failed screen.
    // After encerrar() there is no program object left, so this part is skipped.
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
    // The texts live in the program object, so they are judged before the reset below destroys it.
    const QStringList ingles =
        m_app ? ExecucaoQuilora::palavrasEmIngles(m_app->textosVistos()) : QStringList();
    // Ending the program first lets whatever it writes while closing reach the file before it is
    // read.
    m_app.reset();
    if (!ingles.isEmpty()) {
        return QStringLiteral("English text on screen: ") + ingles.join(QStringLiteral(" | "));
    }
    QFile saida(
        m_execucoes <= 1
            ? QStringLiteral("%1/%2_saida.txt").arg(pastaCapturas(), m_nome)
            : QStringLiteral("%1/%2_saida_%3.txt").arg(pastaCapturas(), m_nome).arg(m_execucoes));
    if (!saida.open(QIODevice::ReadOnly)) {
        return QStringLiteral("no program output");
    }
    const QString texto = QString::fromLocal8Bit(saida.readAll());
    // One marker is enough to return the complete output, so the test's failure message carries
    // the full report.
    for (const char *marca : {"AddressSanitizer", "LeakSanitizer", "runtime error:"}) {
        if (texto.contains(QLatin1String(marca))) {
            return texto;
        }
    }
    return {};
}

// Follows the file naming of reiniciarAposMatar(): run 1 uses "_saida.txt", run 2 "_saida_2.txt".
// The two and encerrar() must change together. A file that cannot be opened reads as empty.
QString Jornada::saida() const {
    QFile arquivo(
        m_execucoes <= 1
            ? QStringLiteral("%1/%2_saida.txt").arg(pastaCapturas(), m_nome)
            : QStringLiteral("%1/%2_saida_%3.txt").arg(pastaCapturas(), m_nome).arg(m_execucoes));
    return arquivo.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(arquivo.readAll())
                                             : QString();
}

QString Jornada::pastaCapturas() const {
    return QStringLiteral(QUILORA_CAPTURAS);
}

bool Jornada::iniciar(bool comGerenciador) {
    // The display comes first because the program takes its environment from the session.
    if (!m_sessao.iniciar(comGerenciador)) {
        m_erro = m_sessao.erro();
        return false;
    }
    // On the first start there is no program to kill, so this only counts the run and starts it.
    return reiniciarAposMatar();
}

bool Jornada::reiniciarAposMatar() {
    if (m_app) {
        m_app->matar();
    }
    // Each run writes its own output file; the last one is what encerrar() reads.
    ++m_execucoes;
    const QString saida =
        m_execucoes == 1
            ? QStringLiteral("%1/%2_saida.txt").arg(pastaCapturas(), m_nome)
            : QStringLiteral("%1/%2_saida_%3.txt").arg(pastaCapturas(), m_nome).arg(m_execucoes);
    // A new object means a new probe socket and an empty set of seen texts, so encerrar() judges
    // the English words of the last run only.
    m_app = std::make_unique<ExecucaoQuilora>(m_sessao, m_pastaDados, saida, m_extras, m_programa);
    if (!m_app->iniciar()) {
        m_erro = m_app->erro();
        return false;
    }
    return true;
}

std::optional<EstadoTela> Jornada::esperar(const std::function<bool(const EstadoTela &)> &condicao,
                                           int limiteMs) {
    // Needs a program object, so it may be called only after iniciar() and before encerrar().
    return m_app->esperar(condicao, limiteMs);
}

std::optional<EstadoTela> Jornada::esperarRota(const QString &rota, int limiteMs) {
    return esperar(
        [&rota](const EstadoTela &e) { return e.rota() == rota && e.janelas().size() == 1; },
        limiteMs);
}

bool Jornada::capturar(const QString &tela) {
    // Counted before the attempt, so a failed screenshot still uses up its number and the later
    // ones keep their places in the sequence.
    ++m_capturas;
    return m_sessao.capturar(
        QStringLiteral("%1/%2_%3_%4.png").arg(pastaCapturas(), m_nome).arg(m_capturas).arg(tela));
}

bool Jornada::clicarEm(const EstadoTela &estado, const QString &nome) {
    const std::optional<QJsonObject> no = estado.porNome(nome);
    // A name absent from the given answer returns false and no click is sent.
    return no && clicar(*no);
}

bool Jornada::clicarNoTexto(const EstadoTela &estado, const QString &texto) {
    const std::optional<QJsonObject> no = estado.porTexto(texto);
    return no && clicar(*no);
}

bool Jornada::clicar(const QJsonObject &no) {
    // The geometry is used directly as display coordinates. For 10, 20, 100, 40 the click lands at
    // (59, 39), as QRect rounds the centre down.
    const QPoint c = EstadoTela::centro(no);
    return m_sessao.clicar(c.x(), c.y());
}

bool Jornada::clicarNoItem(const EstadoTela &estado, const QString &texto) {
    const std::optional<QJsonObject> item = estado.item(texto);
    return item && clicar(*item);
}

// Repeats ask, compare, turn one wheel step: each round takes a new answer, because the positions
// change with the scrolling. Gives up after 60 steps or as soon as the program does not answer.
std::optional<EstadoTela> Jornada::mostrar(const QString &nome) {
    // A wheel step moves a few lines; a long page takes a few dozen at most.
    for (int passo = 0; passo < 60; ++passo) {
        const std::optional<EstadoTela> e = m_app->estado();
        if (!e) {
            return std::nullopt;
        }
        const std::optional<QJsonObject> no = e->porNome(nome);
        const std::optional<QJsonObject> area = e->areaRolavelDe(nome);
        if (!no || !area) {
            // A widget outside any scroll area cannot be moved, so the answer is returned as it
            // is; a widget that is not there gives none.
            return no ? e : std::nullopt;
        }
        QRect janela;
        std::optional<QJsonObject> barra;
        for (const QJsonValue &v : area->value(QStringLiteral("filhos")).toArray()) {
            const QJsonObject filho = v.toObject();
            const QString nomeFilho = filho.value(QStringLiteral("nome")).toString();
            if (nomeFilho == QLatin1String("qt_scrollarea_viewport")) {
                janela = EstadoTela::geometria(filho);
            } else if (nomeFilho == QLatin1String("qt_scrollarea_vcontainer")) {
                // The scroll bar lies inside a container next to the viewport, not directly under
                // the area. It stays unset when the answer lists no vertical bar.
                for (const QJsonValue &b : filho.value(QStringLiteral("filhos")).toArray()) {
                    if (b.toObject().value(QStringLiteral("classe")).toString() ==
                        QLatin1String("QScrollBar")) {
                        barra = b.toObject();
                    }
                }
            }
        }
        const QRect alvo = EstadoTela::geometria(*no);
        // A widget taller than the viewport can never fit whole, so its centre being visible is
        // enough; otherwise the loop would turn until its limit.
        if (janela.contains(alvo) ||
            (alvo.height() > janela.height() && janela.contains(alvo.center()))) {
            return e;
        }
        // Without a scroll bar everything fits already: nothing to turn.
        if (!barra) {
            return std::nullopt;
        }
        // Over the scroll bar, never over the page: a drop-down under the pointer would take
        // the wheel as a change of its value. X buttons 4 and 5 are the wheel's steps.
        const QPoint c = EstadoTela::centro(*barra);
        // With the viewport's top at 100, a widget whose top is at 80 needs a step up (button 4);
        // one at 700 needs a step down (button 5).
        const QString botao = alvo.top() < janela.top() ? QStringLiteral("4") : QStringLiteral("5");
        if (!m_sessao
                 .executar(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                            QString::number(c.x()), QString::number(c.y()), QStringLiteral("click"),
                            botao})
                 .has_value()) {
            return std::nullopt;
        }
        // The page moves once the program handled the wheel; the next answer shows where.
        QTest::qWait(100);
    }
    return std::nullopt;
}
