/*
 * Plays a scale on the master side of a pseudo-terminal while another program opens the slave
 * side. ligar() creates the pair and starts the timer that polls for that program. A request byte
 * then travels from lerMaster() through responder() and enviarEmPedacos() to escrever();
 * continuous mode enters at enviarEmPedacos() from its own timer. montarQuadro() turns format,
 * condition and weight into bytes, and executarComando() changes the settings from text commands.
 * desligar() raises m_geracao, which makes replies and pieces still waiting on a timer discard
 * themselves, so they never reach a newly opened pair.
 */
#include "simulador_balanca.h"

#include <QFileInfo>
#include <QSocketNotifier>
#include <QStringList>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char stx = 0x02;
constexpr char etx = 0x03;
constexpr char cr = 0x0D;
constexpr char lf = 0x0A;

// How often the master side is checked for a program opening or closing the slave side.
constexpr int periodoVigiaMs = 20;

QByteArray repetir(char letra, int vezes) {
    return QByteArray(vezes, letra);
}

// Raw line on the slave side, so that nothing the scale sends is echoed or translated before a
// port opens it.
bool prepararEscravo(const QByteArray &caminho, QString *erro) {
    // O_NOCTTY keeps the port from becoming this process's controlling terminal. Closing the
    // descriptor below does not undo the settings, as the open master keeps the pair alive.
    const int fd = ::open(caminho.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *erro = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    termios modo{};
    bool ok = ::tcgetattr(fd, &modo) == 0;
    if (ok) {
        ::cfmakeraw(&modo);
        modo.c_cflag |= CLOCAL | CREAD;
        ok = ::tcsetattr(fd, TCSANOW, &modo) == 0;
    }
    if (!ok) {
        *erro = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return ok;
}

// Drops what the scale sent and nobody read: a real line loses it when the port closes.
void descartarNaoLido(const QString &caminho) {
    // Flushed from the slave end, because data sent by the scale waits in that end's input queue.
    // The slave is open just within this call, so the polling timer, on the same thread, does not
    // take it for a connected program.
    const int fd =
        ::open(caminho.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::tcflush(fd, TCIFLUSH);
        ::close(fd);
    }
}

// Whole-number argument of at least `minimo`. Text such as "12x", the empty string of a missing
// argument and a value beyond int all give nullopt.
std::optional<int> inteiro(const QString &texto, int minimo) {
    bool ok = false;
    const int valor = texto.toInt(&ok);
    if (!ok || valor < minimo) {
        return std::nullopt;
    }
    return valor;
}

} // namespace

SimuladorBalanca::SimuladorBalanca(QObject *parent)
    : QObject(parent) {
    m_vigia.setInterval(periodoVigiaMs);
    connect(&m_vigia, &QTimer::timeout, this, &SimuladorBalanca::verificarConexao);
    connect(&m_continuo, &QTimer::timeout, this, [this] {
        // Skipped while no program has the port open, so that unread frames do not pile up in the
        // line buffer.
        if (m_conectado && !m_silencioso) {
            enviarEmPedacos(resposta());
        }
    });
}

SimuladorBalanca::~SimuladorBalanca() {
    desligar();
}

// The descriptor and path are stored once the pair is fully prepared, so a failure leaves the
// scale off with the reason in m_erro. Calling it while on does nothing.
bool SimuladorBalanca::ligar() {
    if (ligado()) {
        return true;
    }
    const int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        m_erro = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char *nome = nullptr;
    // The slave cannot be opened until it is granted and unlocked. The error text is taken before
    // close(), which may overwrite errno.
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || (nome = ::ptsname(fd)) == nullptr) {
        m_erro = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    const QByteArray caminho(nome);
    // Opening and closing the slave once also puts the pair in its "nobody connected" state.
    if (!prepararEscravo(caminho, &m_erro)) {
        ::close(fd);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_master = fd;
    m_escravo = QString::fromLocal8Bit(caminho);
    m_conectado = false;
    m_leitura = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    // Off until verificarConexao() sees a program: once the slave is closed, read() fails with EIO
    // but the descriptor still counts as ready, so the notifier would fire without pause.
    m_leitura->setEnabled(false);
    connect(m_leitura, &QSocketNotifier::activated, this, &SimuladorBalanca::lerMaster);
    m_vigia.start();
    if (m_intervaloContinuo > 0) {
        m_continuo.start(m_intervaloContinuo);
    }
    atualizarLink();
    verificarConexao();
    return true;
}

// Can be called again when already off. m_link and m_intervaloContinuo keep their values, so a
// later ligar() restores the link and the continuous sending.
void SimuladorBalanca::desligar() {
    ++m_geracao;
    m_vigia.stop();
    m_continuo.stop();
    delete m_leitura;
    m_leitura = nullptr;
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
    m_conectado = false;
    removerLink();
}

// The signal is emitted here and not in ligar(), so the first path has to be read through
// caminhoEscravo(). On failure the scale stays off.
bool SimuladorBalanca::religar() {
    desligar();
    if (!ligar()) {
        return false;
    }
    Q_EMIT caminhoAlterado(m_escravo);
    return true;
}

bool SimuladorBalanca::definirLink(const QString &caminho) {
    // exists() follows links, so a dangling link gives false and may be replaced. An ordinary file
    // is refused before the old link is removed, which leaves both in place.
    const QFileInfo info(caminho);
    if (info.exists() && !info.isSymLink()) {
        m_erro = QStringLiteral("%1 existe e não é um link simbólico").arg(caminho);
        return false;
    }
    removerLink();
    m_link = caminho;
    if (ligado()) {
        atualizarLink();
        if (!QFileInfo(m_link).isSymLink()) {
            m_erro = QStringLiteral("não foi possível criar o link %1").arg(caminho);
            m_link.clear();
            return false;
        }
    }
    return true;
}

void SimuladorBalanca::atualizarLink() {
    if (m_link.isEmpty() || !ligado()) {
        return;
    }
    const QByteArray link = m_link.toLocal8Bit();
    // symlink() fails if the path exists, so an older link goes first. Anything other than a link
    // is left alone and makes symlink() fail.
    if (QFileInfo(m_link).isSymLink()) {
        ::unlink(link.constData());
    }
    if (::symlink(m_escravo.toLocal8Bit().constData(), link.constData()) != 0) {
        m_erro = QString::fromLocal8Bit(std::strerror(errno));
    }
}

void SimuladorBalanca::removerLink() {
    if (!m_link.isEmpty() && QFileInfo(m_link).isSymLink()) {
        ::unlink(m_link.toLocal8Bit().constData());
    }
}

void SimuladorBalanca::setModoContinuo(int intervaloMs) {
    m_intervaloContinuo = qMax(0, intervaloMs);
    if (m_intervaloContinuo > 0 && ligado()) {
        m_continuo.start(m_intervaloContinuo);
    } else {
        m_continuo.stop();
    }
}

// A new weight also ends a state such as unstable or overload.
void SimuladorBalanca::setPeso(double kg) {
    m_peso = kg;
    m_condicao = Condicao::normal;
}

void SimuladorBalanca::setPedacos(int pedacos, int intervaloMs) {
    m_pedacos = qMax(1, pedacos);
    m_intervaloPedacos = qMax(0, intervaloMs);
}

QByteArray SimuladorBalanca::resposta() const {
    const QByteArray um = quadro();
    QByteArray todos;
    for (int i = 0; i < m_quadrosPorResposta; ++i) {
        todos += um;
    }
    return todos;
}

QByteArray SimuladorBalanca::montarQuadro(Formato formato, Condicao condicao, double kg) {
    // The empty state forces zero whatever weight is stored. Rounding to whole grams turns 0.3506
    // kg into 351 and 0.0004 kg into 0.
    const double peso = condicao == Condicao::vazio ? 0.0 : kg;
    const long gramas = std::lround(peso * 1000.0);
    switch (formato) {
    case Formato::toledo: {
        // Five characters: the weight in grams, or the status letter five times. A weight the
        // field cannot hold is what the scale reports as overload.
        QByteArray campo;
        // State and number are tested together: 0.35 kg gives "00350", while 100 kg is 100000 g,
        // too long for the field, and gives "SSSSS".
        if (condicao == Condicao::instavel) {
            campo = repetir('I', 5);
        } else if (condicao == Condicao::negativo || gramas < 0) {
            campo = repetir('N', 5);
        } else if (condicao == Condicao::sobrecarga || gramas > 99999) {
            campo = repetir('S', 5);
        } else {
            campo = QByteArray::number(static_cast<qlonglong>(gramas)).rightJustified(5, '0');
        }
        return stx + campo + etx;
    }
    case Formato::toledoCr: {
        // Six characters: kilograms with three decimals; statuses as for the ETX frame.
        QByteArray campo;
        if (condicao == Condicao::instavel) {
            campo = repetir('I', 6);
        } else if (condicao == Condicao::negativo || gramas < 0) {
            campo = repetir('N', 6);
        } else if (condicao == Condicao::sobrecarga || gramas > 99999) {
            campo = repetir('S', 6);
        } else {
            // 99999 g is the largest weight that fits: 99.999 fills the six characters and 100.000
            // would need seven. The width in "%06.3f" counts the separator too, so 1250 g is
            // padded to two integer digits.
            char texto[16];
            std::snprintf(texto, sizeof texto, "%06.3f", static_cast<double>(gramas) / 1000.0);
            campo = texto;
        }
        return stx + campo + cr;
    }
    case Formato::urano: {
        // Unstable: the weight field is blank; overload: dashes; negative: a signed weight.
        QByteArray campo;
        if (condicao == Condicao::instavel) {
            campo = " ";
        } else if (condicao == Condicao::sobrecarga) {
            campo = "-----";
        } else {
            // The negative state supplies the sign, so a stored 0.35 kg is sent as "-0,350". This
            // format has no upper limit: the field grows with the number.
            const double valor = condicao == Condicao::negativo ? -std::fabs(peso) : peso;
            campo = QByteArray::number(valor, 'f', 3).replace('.', ',');
        }
        return QByteArray("PESO L: ") + campo + " kg" + cr + lf;
    }
    case Formato::toledoKg:
    case Formato::elgin:
    case Formato::filizola: {
        // Kilograms with a point: "01.250" (status letters as six characters).
        QByteArray campo;
        if (condicao == Condicao::instavel) {
            campo = repetir('I', 6);
        } else if (condicao == Condicao::negativo || gramas < 0) {
            campo = repetir('N', 6);
        } else if (condicao == Condicao::sobrecarga || gramas > 99999) {
            campo = repetir('S', 6);
        } else {
            char texto[16];
            std::snprintf(texto, sizeof texto, "%06.3f", static_cast<double>(gramas) / 1000.0);
            campo = texto;
        }
        if (formato == Formato::toledoKg) {
            return stx + campo + "kg" + etx;
        }
        if (formato == Formato::filizola) {
            // Weight in grams without a point, then a fixed price of 29.90 per kg and the total,
            // in cents.
            const bool pesoValido = campo.at(0) >= '0' && campo.at(0) <= '9';
            // Status letters stay as they are; a number is rewritten in grams, so 500 g becomes
            // "000500".
            if (pesoValido) {
                campo = QByteArray::number(static_cast<qlonglong>(gramas)).rightJustified(6, '0');
            }
            // 2990 cents per 1000 g is 2.99 cents per gram: 500 g costs 1495 cents, sent as
            // "001495". A status has no price, so its total is "000000".
            const long total = pesoValido ? std::lround(static_cast<double>(gramas) * 2.99) : 0;
            return stx + campo + QByteArray("002990") +
                   QByteArray::number(static_cast<qlonglong>(total)).rightJustified(6, '0') + etx;
        }
        return stx + campo + etx;
    }
    case Formato::uranoImpressora: {
        // An unstable weight still sends its number here and just lacks the star, unlike the urano
        // format with its blank field. Negative and overload go without the star too.
        const bool estavel = condicao == Condicao::normal || condicao == Condicao::vazio;
        QByteArray campo;
        if (condicao == Condicao::sobrecarga) {
            campo = "-----";
        } else {
            const double valor = condicao == Condicao::negativo ? -std::fabs(peso) : peso;
            campo = QByteArray::number(valor, 'f', 3).replace('.', ',');
        }
        // Each literal is split after \x1b because E is a hex digit and would be read as part of
        // the escape. The length 3 is explicit, as the second sequence ends in a zero byte that
        // would otherwise cut the string short.
        return QByteArray("\x1b"
                          "E\x01",
                          3) +
               (estavel ? "*" : " ") + "PESO: " + campo + "kg" +
               QByteArray("\x1b"
                          "E\x00",
                          3) +
               cr + lf;
    }
    }
    return {};
}

void SimuladorBalanca::enviarBytes(const QByteArray &bytes) {
    escrever(bytes);
}

void SimuladorBalanca::verificarConexao() {
    if (!ligado()) {
        return;
    }
    // With no events requested and a zero timeout, poll() returns at once and still reports
    // POLLHUP, which is set while no program holds the slave open.
    pollfd pfd{m_master, 0, 0};
    ::poll(&pfd, 1, 0);
    const bool conectado = (pfd.revents & POLLHUP) == 0;
    if (conectado && !m_conectado) {
        m_conectado = true;
        m_leitura->setEnabled(true);
    } else if (!conectado && m_conectado) {
        marcarDesconectado();
    }
}

// Reached from the polling timer or from a failed read, whichever notices first. The flush keeps
// the next program from reading an old weight.
void SimuladorBalanca::marcarDesconectado() {
    m_conectado = false;
    m_leitura->setEnabled(false);
    descartarNaoLido(m_escravo);
}

void SimuladorBalanca::lerMaster() {
    char buffer[256];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    if (n < 0) {
        if (errno != EAGAIN && errno != EINTR) {
            // EIO: the last program holding the slave side closed it.
            marcarDesconectado();
        }
        return;
    }
    // Each request byte gets its own reply, so two received together cause two; other bytes are
    // ignored. Requests are counted and signalled in silent and continuous mode as well, though
    // neither answers them.
    for (ssize_t i = 0; i < n; ++i) {
        if (buffer[i] == m_bytePedido) {
            ++m_pedidos;
            Q_EMIT pedidoRecebido();
            if (m_intervaloContinuo == 0) {
                responder();
            }
        }
    }
}

void SimuladorBalanca::responder() {
    if (m_silencioso) {
        return;
    }
    // Built before the delay, so the reply carries the weight at the time of the request even if a
    // command changes it meanwhile.
    const QByteArray bytes = resposta();
    if (m_atraso == 0) {
        enviarEmPedacos(bytes);
        return;
    }
    const quint64 geracao = m_geracao;
    QTimer::singleShot(m_atraso, this, [this, bytes, geracao] {
        if (geracao == m_geracao) {
            enviarEmPedacos(bytes);
        }
    });
}

void SimuladorBalanca::enviarEmPedacos(const QByteArray &bytes) {
    const int partes = qMin<int>(m_pedacos, static_cast<int>(bytes.size()));
    if (partes <= 1) {
        escrever(bytes);
        return;
    }
    // At most one piece per byte, so this is at least 1, and the last piece takes the remainder. A
    // 7-byte frame in 3 pieces with 20 ms between them goes out as 2 bytes at once, 2 after 20 ms
    // and 3 after 40 ms.
    const qsizetype tamanho = bytes.size() / partes;
    const quint64 geracao = m_geracao;
    for (int i = 0; i < partes; ++i) {
        const qsizetype inicio = i * tamanho;
        const QByteArray pedaco = i == partes - 1 ? bytes.mid(inicio) : bytes.mid(inicio, tamanho);
        if (i == 0) {
            escrever(pedaco);
            continue;
        }
        QTimer::singleShot(i * m_intervaloPedacos, this, [this, pedaco, geracao] {
            if (geracao == m_geracao) {
                escrever(pedaco);
            }
        });
    }
}

void SimuladorBalanca::escrever(const QByteArray &bytes) {
    if (!ligado() || bytes.isEmpty()) {
        return;
    }
    // A full line buffer means nobody reads: the rest is lost, as on a real line.
    const ssize_t n = ::write(m_master, bytes.constData(), static_cast<size_t>(bytes.size()));
    // Reports just the bytes the line took, which can be fewer than were given.
    if (n > 0) {
        Q_EMIT bytesEnviados(bytes.left(n));
    }
}

QString SimuladorBalanca::ajudaComandos() {
    return QStringLiteral(
        "Comandos (um por linha na entrada padrão):\n"
        "  peso KG            peso estável em quilogramas (ex.: peso 0.350)\n"
        "  vazio              balança sem prato (peso zero)\n"
        "  instavel           peso em movimento\n"
        "  negativo           peso negativo\n"
        "  sobrecarga         peso acima da capacidade\n"
        "  silencio on|off    não responde nada / volta a responder\n"
        "  atraso MS          espera MS milissegundos antes de cada resposta\n"
        "  pedacos K [MS]     envia cada resposta em K pedaços, MS ms entre eles (padrão 20)\n"
        "  quadros N          N quadros juntos em cada resposta\n"
        "  continua MS        envia a cada MS ms sem pedido (0: responde a cada 0x05)\n"
        "  formato toledo|toledo-cr|toledo-kg|elgin|filizola|urano|urano-impressora\n"
        "  pedido enq|eot     byte de pedido respondido (0x05 ou 0x04)\n"
        "  bytes HEX          envia os bytes dados em hexadecimal uma vez (ex.: bytes 0230300d)\n"
        "  desligar           desconecta a balança (fecha o pseudo-terminal)\n"
        "  religar            conecta de novo num novo pseudo-terminal e imprime o caminho\n"
        "  sair               encerra\n");
}

// Gives nullopt on success and for a blank line, otherwise the error text. The command name
// ignores case. Where the argument count is part of the condition, a wrong count falls through to
// the last branch: "vazio 1" is reported as unknown.
std::optional<QString> SimuladorBalanca::executarComando(const QString &linha) {
    const QStringList partes = linha.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (partes.isEmpty()) {
        return std::nullopt;
    }
    const QString comando = partes.first().toLower();
    const QStringList args = partes.mid(1);
    const auto usoErrado = [&comando]() -> std::optional<QString> {
        return QStringLiteral("uso incorreto do comando %1").arg(comando);
    };
    if (comando == QLatin1String("peso")) {
        bool ok = false;
        const double kg = args.value(0).toDouble(&ok);
        if (args.size() != 1 || !ok || !std::isfinite(kg) || kg < 0) {
            return QStringLiteral("peso inválido: informe quilogramas, ex.: peso 0.350");
        }
        setPeso(kg);
    } else if (comando == QLatin1String("vazio") && args.isEmpty()) {
        setCondicao(Condicao::vazio);
    } else if (comando == QLatin1String("instavel") && args.isEmpty()) {
        setCondicao(Condicao::instavel);
    } else if (comando == QLatin1String("negativo") && args.isEmpty()) {
        setCondicao(Condicao::negativo);
    } else if (comando == QLatin1String("sobrecarga") && args.isEmpty()) {
        setCondicao(Condicao::sobrecarga);
    } else if (comando == QLatin1String("silencio") && args.size() == 1 &&
               (args[0] == QLatin1String("on") || args[0] == QLatin1String("off"))) {
        setSilencioso(args[0] == QLatin1String("on"));
    } else if (comando == QLatin1String("atraso")) {
        const auto ms = inteiro(args.value(0), 0);
        if (args.size() != 1 || !ms) {
            return usoErrado();
        }
        setAtraso(*ms);
    } else if (comando == QLatin1String("pedacos")) {
        const auto k = inteiro(args.value(0), 1);
        const auto ms = args.size() > 1 ? inteiro(args[1], 0) : std::optional<int>(20);
        if (args.isEmpty() || args.size() > 2 || !k || !ms) {
            return usoErrado();
        }
        setPedacos(*k, *ms);
    } else if (comando == QLatin1String("quadros")) {
        const auto n = inteiro(args.value(0), 1);
        if (args.size() != 1 || !n) {
            return usoErrado();
        }
        setQuadrosPorResposta(*n);
    } else if (comando == QLatin1String("continua")) {
        const auto ms = inteiro(args.value(0), 0);
        if (args.size() != 1 || !ms) {
            return usoErrado();
        }
        setModoContinuo(*ms);
    } else if (comando == QLatin1String("formato") && args.size() == 1) {
        const auto formato = formatoPeloNome(args[0]);
        if (!formato) {
            return QStringLiteral("formato desconhecido: %1").arg(args[0]);
        }
        setFormato(*formato);
    } else if (comando == QLatin1String("pedido") && args.size() == 1) {
        const auto byte = bytePedidoPeloNome(args[0]);
        if (!byte) {
            return usoErrado();
        }
        setBytePedido(*byte);
    } else if (comando == QLatin1String("bytes") && args.size() == 1) {
        const auto decodificado = QByteArray::fromHex(args[0].toLatin1());
        // fromHex() skips characters that are not hexadecimal, so the result is converted back and
        // compared: "02zz" yields "02" and is rejected, as is the odd-length "235", which comes
        // back as "0235".
        if (decodificado.isEmpty() || decodificado.toHex() != args[0].toLower().toLatin1()) {
            return QStringLiteral("hexadecimal inválido: %1").arg(args[0]);
        }
        enviarBytes(decodificado);
    } else if (comando == QLatin1String("desligar") && args.isEmpty()) {
        desligar();
    } else if (comando == QLatin1String("religar") && args.isEmpty()) {
        if (!religar()) {
            return QStringLiteral("não foi possível abrir um pseudo-terminal: %1").arg(m_erro);
        }
    } else {
        return QStringLiteral("comando desconhecido: %1").arg(linha.trimmed());
    }
    return std::nullopt;
}

// Serves both the command line option and the "formato" command. Names match exactly, in lower
// case. A new format needs an entry here and a case in montarQuadro().
std::optional<SimuladorBalanca::Formato> SimuladorBalanca::formatoPeloNome(const QString &nome) {
    if (nome == QLatin1String("toledo")) {
        return Formato::toledo;
    }
    if (nome == QLatin1String("toledo-cr")) {
        return Formato::toledoCr;
    }
    if (nome == QLatin1String("urano")) {
        return Formato::urano;
    }
    if (nome == QLatin1String("toledo-kg")) {
        return Formato::toledoKg;
    }
    if (nome == QLatin1String("elgin")) {
        return Formato::elgin;
    }
    if (nome == QLatin1String("filizola")) {
        return Formato::filizola;
    }
    if (nome == QLatin1String("urano-impressora")) {
        return Formato::uranoImpressora;
    }
    return std::nullopt;
}

std::optional<char> SimuladorBalanca::bytePedidoPeloNome(const QString &nome) {
    if (nome == QLatin1String("enq")) {
        return pedido;
    }
    if (nome == QLatin1String("eot")) {
        return pedidoEot;
    }
    return std::nullopt;
}
