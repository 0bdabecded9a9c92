/*
 * Runs a private virtual X display for one test journey and drives it through command line tools
 * run as child processes. iniciar must succeed first: it fills m_display, and ambiente hands that
 * value to the window manager and to the tools. Input, window queries and screenshots then go
 * through executar, which turns a tool's start failure, timeout, crash or non-zero exit into an
 * empty optional. The server and the window manager stay running in members until the destructor
 * ends them.
 */
#include "sessao_x.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace {

// Generous: a loaded machine under the sanitizers starts a server slowly.
constexpr int limiteInicioMs = 30000;

} // namespace

SessaoX::~SessaoX() {
    // The window manager is a client of the display, so it ends first; stopping the server first
    // would cut its connection.
    encerrar(m_gerenciador);
    encerrar(m_xvfb);
}

// Accepts a null pointer, as after a failed or bare start, and leaves the pointer null. A process
// that ignores the polite request is killed after 5 seconds, so one call can block for about 10.
void SessaoX::encerrar(std::unique_ptr<QProcess> &processo) {
    if (!processo) {
        return;
    }
    if (processo->state() != QProcess::NotRunning) {
        // A terminated X server removes its socket and lock file; killed, it leaves them.
        processo->terminate();
        if (!processo->waitForFinished(5000)) {
            processo->kill();
            processo->waitForFinished(5000);
        }
    }
    processo.reset();
}

QStringList SessaoX::ferramentasAusentes() {
    QStringList ausentes;
    for (const char *nome : {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(nome)).isEmpty()) {
            ausentes << QString::fromLatin1(nome);
        }
    }
    return ausentes;
}

QProcessEnvironment SessaoX::ambiente() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The rest of the caller's environment, such as PATH, is kept. WAYLAND_DISPLAY goes because a
    // toolkit could otherwise open its window on the desktop's Wayland session, and XAUTHORITY
    // because it names the credentials of another display.
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("XAUTHORITY"));
    return env;
}

bool SessaoX::iniciar(bool comGerenciador) {
    if (const QStringList ausentes = ferramentasAusentes(); !ausentes.isEmpty()) {
        m_erro = QStringLiteral("missing %1 (scripts/install-deps.sh installs them)")
                     .arg(ausentes.join(QStringLiteral(", ")));
        return false;
    }
    m_xvfb = std::make_unique<QProcess>();
    // Standard output must carry the display number alone, since it is parsed below; standard
    // error is kept apart for the failure message.
    m_xvfb->setProcessChannelMode(QProcess::SeparateChannels);
    // The server picks a free display number and writes it on its standard output.
    m_xvfb->start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(m_tamanho.width()).arg(m_tamanho.height()),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!m_xvfb->waitForStarted(limiteInicioMs)) {
        m_erro = QStringLiteral("Xvfb did not start: ") + m_xvfb->errorString();
        return false;
    }
    QByteArray saida;
    QDeadlineTimer prazo(limiteInicioMs);
    // The number can arrive in pieces, so reading goes on to the newline: "12" followed by "3\n"
    // must give 123, not 12. Waiting in 200 ms slices lets the loop notice a server that has
    // exited before the deadline.
    while (!saida.contains('\n') && !prazo.hasExpired() && m_xvfb->state() == QProcess::Running) {
        m_xvfb->waitForReadyRead(200);
        saida += m_xvfb->readAllStandardOutput();
    }
    bool ok = false;
    const int numero = saida.trimmed().toInt(&ok);
    if (!ok) {
        m_erro = QStringLiteral("Xvfb gave no display number: ") +
                 QString::fromLocal8Bit(m_xvfb->readAllStandardError());
        return false;
    }
    m_display = QStringLiteral(":%1").arg(numero);

    if (!comGerenciador) {
        return true;
    }
    m_gerenciador = std::make_unique<QProcess>();
    // Needs m_display, so this can only come after the display number has been read.
    m_gerenciador->setProcessEnvironment(ambiente());
    m_gerenciador->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_gerenciador->setStandardOutputFile(QProcess::nullDevice());
    m_gerenciador->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_gerenciador->waitForStarted(limiteInicioMs)) {
        m_erro = QStringLiteral("openbox did not start: ") + m_gerenciador->errorString();
        return false;
    }
    // Ready once it announces itself on the root window (EWMH).
    const bool pronto = QTest::qWaitFor(
        [this] {
            const auto r =
                executar(QStringLiteral("xprop"),
                         {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            // An exited manager also ends the wait, to fail at once instead of after the full
            // limit; that is why its state is checked again below.
            return (r && r->contains("window id")) || m_gerenciador->state() != QProcess::Running;
        },
        limiteInicioMs);
    if (!pronto || m_gerenciador->state() != QProcess::Running) {
        m_erro = QStringLiteral("openbox did not take the display");
        return false;
    }
    return true;
}

// A successful tool that prints nothing returns an empty array, which is still a value, so callers
// test has_value() for success. The limit applies to the start and to the run separately.
std::optional<QByteArray> SessaoX::executar(const QString &programa, const QStringList &argumentos,
                                            int limiteMs) {
    QProcess p;
    p.setProcessEnvironment(ambiente());
    p.start(programa, argumentos);
    if (!p.waitForStarted(limiteMs)) {
        return std::nullopt;
    }
    // Waiting in the event loop keeps the test's own servers (printer, scale) answering.
    const bool terminou =
        QTest::qWaitFor([&p] { return p.state() == QProcess::NotRunning; }, limiteMs);
    if (!terminou) {
        p.kill();
        p.waitForFinished(5000);
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

bool SessaoX::clicar(int x, int y) {
    // With --sync xdotool waits for the pointer to move before it clicks, so the click lands at
    // the new position. Button 1 is the left one.
    return executar(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(x),
                     QString::number(y), QStringLiteral("click"), QStringLiteral("1")})
        .has_value();
}

bool SessaoX::tecla(const QString &nome) {
    return executar(QStringLiteral("xdotool"), {QStringLiteral("key"), nome}).has_value();
}

bool SessaoX::digitar(const QString &texto) {
    // The pause between keys is 80 ms. The "--" ends the options, so a text such as "-5" is typed
    // and not read as a flag.
    return executar(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                                QStringLiteral("80"), QStringLiteral("--"), texto})
        .has_value();
}

QString SessaoX::janelaEmFoco() {
    // The first xdotool command selects the focused window and the second reports on it. The text
    // is returned unparsed, in lines such as "WIDTH=1280".
    const auto r = executar(QStringLiteral("xdotool"),
                            {QStringLiteral("getwindowfocus"), QStringLiteral("getwindowgeometry"),
                             QStringLiteral("--shell")});
    return r ? QString::fromLocal8Bit(*r) : QString();
}

std::optional<SessaoX::JanelaX> SessaoX::janela(qint64 pid, const QString &titulo) {
    // xdotool takes the name as a regular expression, so the title is escaped and anchored: "Total
    // (1)" matches its parentheses literally, and a longer title containing it does not match the
    // pattern.
    const auto ids =
        executar(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                  QStringLiteral("--pid"), QString::number(pid), QStringLiteral("--name"),
                  QLatin1Char('^') + QRegularExpression::escape(titulo) + QLatin1Char('$')});
    if (!ids || ids->trimmed().isEmpty()) {
        return std::nullopt;
    }
    JanelaX j;
    // xdotool prints one id per line; when there are several, the first is used.
    j.id = QString::fromLatin1(ids->trimmed().split('\n').first());
    const auto info = executar(QStringLiteral("xwininfo"), {QStringLiteral("-id"), j.id});
    if (!info) {
        return std::nullopt;
    }
    // "Absolute upper-left X:  0", "Width: 1280", ...
    const auto campo = [&info](const char *nome) {
        // The multiline option lets the anchors match at each line, so "Width" finds "  Width:
        // 1280" and gives 1280, but not the "Border width" line. A minus sign is accepted because
        // a window can start left of or above the screen. A field that is not found gives -1.
        const QRegularExpression re(QStringLiteral("^\\s*%1:\\s*(-?\\d+)\\s*$")
                                        .arg(QRegularExpression::escape(QLatin1String(nome))),
                                    QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = re.match(QString::fromLocal8Bit(*info));
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    j.geometria = QRect(campo("Absolute upper-left X"), campo("Absolute upper-left Y"),
                        campo("Width"), campo("Height"));
    const auto estado = executar(QStringLiteral("xprop"),
                                 {QStringLiteral("-id"), j.id, QStringLiteral("_NET_WM_STATE")});
    // A failed query still returns the window, with no states. The atoms follow the equals sign,
    // separated by commas: "= A, B" gives "A" and "B". A window without the property has no equals
    // sign in the answer, so its list stays empty too.
    if (estado) {
        const QString texto = QString::fromLocal8Bit(*estado);
        const qsizetype igual = texto.indexOf(QLatin1Char('='));
        if (igual >= 0) {
            for (const QString &atomo : texto.mid(igual + 1).split(QLatin1Char(','))) {
                if (!atomo.trimmed().isEmpty()) {
                    j.estados << atomo.trimmed();
                }
            }
        }
    }
    return j;
}

bool SessaoX::capturar(const QString &caminho) {
    QDir().mkpath(QFileInfo(caminho).absolutePath());
    // The size is read only after import has succeeded, and an empty file counts as a failure. A
    // folder that could not be made shows up here, as import then cannot write its file.
    return executar(QStringLiteral("import"),
                    {QStringLiteral("-window"), QStringLiteral("root"), caminho})
               .has_value() &&
           QFileInfo(caminho).size() > 0;
}
