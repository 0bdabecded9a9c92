/*
 * Takes the bytes of a receipt to the printer and then holds the caller back while a modo1 printer
 * catches up. Network, Bluetooth and sdk plugins are awaited directly, and the pause is an awaited
 * timer. USB goes through a worker that writes, sleeps for the same computed pause and hands back
 * its error as a value. In both cases imprimir() completes only after the pause.
 */
#include "comprovante/impressao_comprovante_service.h"

#include "printer/printer_exception.h"
#include "printer/printer_plugin_base.h"
#include "printer/printer_usb_serial.h"

#include <QCoroFuture>
#include <QCoroTimer>
#include <QThread>
#include <QtConcurrent>

#include <exception>
#include <memory>
#include <utility>

namespace {

// What a USB sending carries to its worker: copies only, nothing shared with the caller.
struct PrinterParams {
    // Shared ownership keeps the plugin alive until the worker is done, even if the coroutine that
    // started it is gone.
    std::shared_ptr<PrinterUsbSerial> plugin;
    QByteArray bytes;
    ImpressoraConfigEntity impressoraConfig;
    ComandosImpressora config;
};

// Runs on the worker; its single answer is no error or the error.
std::exception_ptr enviarNoWorker(PrinterParams params) {
    // Errors are returned, not thrown: QtConcurrent would replace an exception that is not a
    // QException with QUnhandledException, and the caller would lose its type.
    try {
        PrintParams print;
        print.conexao =
            ImpressaoComprovanteService::getStringConnectionImpressora(params.impressoraConfig);
        // A deep copy: the worker shares no buffer with the caller.
        print.bytes = QByteArray(params.bytes.constData(), params.bytes.size());
        print.envioRapido = params.config.envioRapido();
        params.plugin->imprimir(print);
        const auto espera = ImpressaoComprovanteService::esperaAposEnvio(
            print.bytes, params.impressoraConfig, params.config);
        // Sleeping here blocks only the worker, and the future finishes after the pause.
        if (espera.count() > 0) {
            QThread::msleep(static_cast<unsigned long>(espera.count()));
        }
        return nullptr;
    } catch (const std::exception &) {
        return std::current_exception();
    } catch (...) {
        return std::make_exception_ptr(
            AppException(QStringLiteral("Erro desconhecido na impressão USB.")));
    }
}

} // namespace

// Only the receipt is held by reference, so it must outlive this object and a running imprimir().
ImpressaoComprovanteService::ImpressaoComprovanteService(Comprovante &comprovante,
                                                         ImpressoraConfigEntity impressoraConfig,
                                                         ComandosImpressora config)
    : m_comprovante(comprovante)
    , m_impressoraConfig(std::move(impressoraConfig))
    , m_config(std::move(config)) {}

std::optional<QString>
ImpressaoComprovanteService::getStringConnectionImpressora(const ImpressoraConfigEntity &i) {
    switch (i.tipoComunicacaoImpressora) {
    case EnumPrinterType::bluetooth:
        return i.serialImpressora;
    case EnumPrinterType::usbSerial:
        return i.portaComunicacao;
    case EnumPrinterType::network:
        return i.ipComunicacao;
    case EnumPrinterType::sdk:
        break;
    }
    return std::nullopt;
}

std::chrono::milliseconds
ImpressaoComprovanteService::esperaAposEnvio(const QByteArray &bytes,
                                             const ImpressoraConfigEntity &impressora,
                                             const ComandosImpressora &config) {
    // The empty check also protects the at(0) below.
    if (impressora.configuracao != EnumPrinterMode::modo1 ||
        config.comandoAvancoLinha().isEmpty()) {
        return std::chrono::milliseconds(0);
    }
    // Counts the first byte of the feed command wherever it occurs. With 20 such bytes in a
    // 3000-byte buffer the pause is 20 * 140 + 700 = 3500 ms; in a 5001-byte buffer it is 4100 ms.
    const qsizetype avancos = bytes.count(config.comandoAvancoLinha().at(0));
    const int extra = bytes.size() <= 5000 ? 700 : 1300;
    return std::chrono::milliseconds(avancos * 140 + extra);
}

QCoro::Task<> ImpressaoComprovanteService::_smartDelay(const QByteArray &bytes) {
    const auto espera = esperaAposEnvio(bytes, m_impressoraConfig, m_config);
    if (espera.count() > 0) {
        co_await QCoro::sleepFor(espera);
    }
}

QCoro::Task<> ImpressaoComprovanteService::imprimir() {
    if (!m_impressoraConfig.habilitada) {
        throw PrinterDisabledException(QStringLiteral("Impressora não habilitada."));
    }
    const EnumPrinterType tipo = m_impressoraConfig.tipoComunicacaoImpressora;
    std::shared_ptr<IPrinterPlugin> plugin =
        co_await PrinterPluginBase::getPluginByPrinterType(tipo);

    if (tipo != EnumPrinterType::usbSerial) {
        PrintParams print;
        print.conexao = getStringConnectionImpressora(m_impressoraConfig);
        print.bytes = co_await m_comprovante.getBytes();
        print.envioRapido = m_config.envioRapido();
        // Kept because print is moved away on the next line, while the pause is computed from the
        // same bytes.
        const QByteArray bytes = print.bytes;
        co_await plugin->print(std::move(print));
        co_await _smartDelay(bytes);
        co_return;
    }

    PrinterParams params;
    // The worker calls the blocking imprimir() of PrinterUsbSerial, so another plugin type is
    // refused before the receipt's bytes are requested.
    params.plugin = std::dynamic_pointer_cast<PrinterUsbSerial>(plugin);
    if (!params.plugin) {
        throw PrinterException(QStringLiteral("Comunicação com a impressora não suportada."));
    }
    // Fetched before the worker starts, so the worker never touches the referenced receipt.
    params.bytes = co_await m_comprovante.getBytes();
    params.impressoraConfig = m_impressoraConfig;
    params.config = m_config;
    // Arguments are passed, not captured: the worker owns its copy.
    QFuture<std::exception_ptr> resposta = QtConcurrent::run(&enviarNoWorker, std::move(params));
    const std::exception_ptr erro = co_await resposta;
    // Rethrown on this side, so a USB failure reaches the caller as an exception, as with the
    // other transports.
    if (erro) {
        std::rethrow_exception(erro);
    }
}
