/*
 * Builds the ordered description of the machine and the installed application. getAll() awaits the
 * serial number and then the manufacturer, so a failure of either ends it before the map is made.
 * The version and system fields are read afterwards, without suspending.
 */
#include "telemetry/device_info_utils.h"

#include "telemetry/windows_device.h"

#include <QCoreApplication>
#include <QSysInfo>

#ifdef _WIN32
#include <QSettings>
#endif

QString DeviceInfoUtils::versaoProduto() {
    const QString versao = QCoreApplication::applicationVersion();
    // QStringLiteral needs a literal, so the build must define QUILORA_VERSAO as a quoted string.
    return versao.isEmpty() ? QStringLiteral(QUILORA_VERSAO) : versao;
}

QString DeviceInfoUtils::sistemaOperacional() {
#ifdef _WIN32
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QSysInfo::kernelType();
#endif
}

QString DeviceInfoUtils::versaoSistemaOperacional() {
#ifdef _WIN32
    // The edition name ("Windows 10 Pro") is only in the registry; QSysInfo gives the version.
    const QSettings registro(
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
        QSettings::NativeFormat);
    const QString produto = registro.value(QStringLiteral("ProductName")).toString();
    // A missing or empty ProductName falls through to the QSysInfo text, which is also what
    // systems other than Windows use.
    if (!produto.isEmpty()) {
        return produto;
    }
#endif
    return QSysInfo::prettyProductName();
}

QCoro::Task<MapaJson> DeviceInfoUtils::getAll() {
    const QString serial = co_await WindowsDevice::serial();
    const QString fabricante = co_await WindowsDevice::manufacturer();
    MapaJson mapa;
    mapa.inserir(QStringLiteral("versaoProduto"), versaoProduto())
        .inserir(QStringLiteral("serialDispositivo"), serial)
        .inserir(QStringLiteral("modeloDispositivo"), fabricante)
        .inserir(QStringLiteral("sistemaOperacional"), sistemaOperacional())
        .inserir(QStringLiteral("versaoSistemaOperacional"), versaoSistemaOperacional());
    co_return mapa;
}
