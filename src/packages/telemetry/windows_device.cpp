/*
 * Reads the serial number and the maker of the machine. On Windows each value comes from the
 * second output line of a wmic run; elsewhere it comes from the first non-blank file of a list,
 * without suspending. Those lists sit in a process-wide static that starts as fontesPadrao() and
 * can be exchanged at run time. Failures raised here reach the awaiting caller as
 * DispositivoException.
 */
#include "telemetry/windows_device.h"

#include <QCoroProcess>
#include <QFile>
#include <QProcess>

#include <memory>
#include <utility>

namespace {

WindowsDevice::Fontes &fontesAtuais() {
    // Built on the first call; returning a reference lets definirFontes() swap the content in
    // place.
    static WindowsDevice::Fontes fontes = WindowsDevice::fontesPadrao();
    return fontes;
}

struct DeleteLater {
    void operator()(QObject *objeto) const { objeto->deleteLater(); }
};

#ifdef _WIN32
QCoro::Task<QString> linhaDoWmic(QStringList argumentos) {
    // The joined text serves only the error message; the process is started with the separate
    // argument list.
    const QString comando = QStringLiteral("wmic ") + argumentos.join(QLatin1Char(' '));
    const QString saida = co_await WindowsDevice::executar(QStringLiteral("wmic"), argumentos);
    co_return WindowsDevice::segundaLinha(saida, comando);
}
#endif

} // namespace

WindowsDevice::Fontes WindowsDevice::fontesPadrao() {
    // The DMI serial files are usually readable by root only, so an ordinary account tends to get
    // its value from /etc/machine-id.
    return Fontes{
        {QStringLiteral("/sys/class/dmi/id/product_uuid"),
         QStringLiteral("/sys/class/dmi/id/product_serial"), QStringLiteral("/etc/machine-id")},
        {QStringLiteral("/sys/class/dmi/id/sys_vendor"),
         QStringLiteral("/sys/class/dmi/id/board_vendor")},
    };
}

WindowsDevice::Fontes WindowsDevice::definirFontes(Fontes fontes) {
    return std::exchange(fontesAtuais(), std::move(fontes));
}

QString WindowsDevice::primeiroConteudo(const QStringList &arquivos) {
    for (const QString &caminho : arquivos) {
        QFile arquivo(caminho);
        // A file that is missing or closed to this user is passed over like a blank one, so the
        // next path is tried.
        if (!arquivo.open(QIODevice::ReadOnly)) {
            continue;
        }
        // Identity files are one short line; a bound keeps a wrong path from reading a device.
        const QString conteudo = QString::fromUtf8(arquivo.read(4096)).trimmed();
        if (!conteudo.isEmpty()) {
            return conteudo;
        }
    }
    return {};
}

QString WindowsDevice::segundaLinha(const QString &saida, const QString &comando) {
    const QStringList linhas = saida.split(QLatin1Char('\n'));
    // Splitting text without a line break yields one element, so empty output also fails here
    // instead of reaching at(1).
    if (linhas.size() < 2) {
        throw DispositivoException(
            QStringLiteral("Resposta inesperada do comando \"%1\".").arg(comando));
    }
    // For "UUID\r\nAB12  \r\n" this element is "AB12  \r"; trimming drops the padding and the
    // carriage return. A blank value comes back empty rather than as an error.
    return linhas.at(1).trimmed();
}

QCoro::Task<QString> WindowsDevice::executar(QString programa, QStringList argumentos) {
    // Deleted later: the finished signal that resumes this coroutine is still being delivered.
    std::unique_ptr<QProcess, DeleteLater> processo(new QProcess);
    processo->setProcessChannelMode(QProcess::SeparateChannels);
    processo->start(programa, argumentos, QIODevice::ReadOnly);
    // Starting is synchronous in QProcess anyway (fork/exec, CreateProcess); only the run itself
    // is awaited. A failed start reports at once here, where the awaited form waits 30 s.
    if (!processo->waitForStarted()) {
        throw DispositivoException(
            QStringLiteral("Não foi possível executar o comando \"%1\".").arg(programa));
    }
    // -1 sets no time limit, so the coroutine stays suspended for as long as the program runs.
    co_await qCoro(processo.get()).waitForFinished(-1);
    // This tests for a crash, not for the exit code: a program that ends with a nonzero code still
    // has its output returned.
    if (processo->exitStatus() != QProcess::NormalExit) {
        throw DispositivoException(
            QStringLiteral("O comando \"%1\" terminou de forma inesperada.").arg(programa));
    }
    co_return QString::fromLocal8Bit(processo->readAllStandardOutput());
}

QCoro::Task<QString> WindowsDevice::serial() {
#ifdef _WIN32
    const QString uuid = co_await linhaDoWmic(
        {QStringLiteral("csproduct"), QStringLiteral("get"), QStringLiteral("UUID")});
    const QString bios = co_await linhaDoWmic(
        {QStringLiteral("bios"), QStringLiteral("get"), QStringLiteral("serialnumber")});
    co_return uuid.isEmpty() ? bios : uuid;
#else
    const QString serial = primeiroConteudo(fontesAtuais().arquivosSerial);
    if (serial.isEmpty()) {
        throw DispositivoException(
            QStringLiteral("Não foi possível obter o número de série do dispositivo."));
    }
    co_return serial;
#endif
}

QCoro::Task<QString> WindowsDevice::manufacturer() {
#ifdef _WIN32
    co_return co_await linhaDoWmic(
        {QStringLiteral("computersystem"), QStringLiteral("get"), QStringLiteral("manufacturer")});
#else
    const QString fabricante = primeiroConteudo(fontesAtuais().arquivosFabricante);
    if (fabricante.isEmpty()) {
        throw DispositivoException(
            QStringLiteral("Não foi possível obter o fabricante do dispositivo."));
    }
    co_return fabricante;
#endif
}
