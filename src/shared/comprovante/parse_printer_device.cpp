/*
 * Builds a printer settings record from a listed device, filling in fixed starting values for what
 * the device does not tell.
 */
#include "comprovante/parse_printer_device.h"

namespace PrinterPluginBaseApp {

ImpressoraConfigEntity parseFromPrinterDevice(const PrinterDevice &device) {
    // Gives the address only for the device's own type: a network device yields none, none and its
    // address in the three calls below.
    const auto se = [&device](EnumPrinterType tipo) -> std::optional<QString> {
        if (device.tipo == tipo) {
            return device.endereco;
        }
        return std::nullopt;
    };
    BaseEntityFields base;
    base.id = QString();
    return ImpressoraConfigEntity(base, device.tipo, false, device.nome,
                                  se(EnumPrinterType::bluetooth), se(EnumPrinterType::usbSerial),
                                  se(EnumPrinterType::network), 32,
                                  EnumTamanhoBobinaImpressora::bobina58MM,
                                  EnumPrinterMode::desabilitado, false, false, false);
}

} // namespace PrinterPluginBaseApp
