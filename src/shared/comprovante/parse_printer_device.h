#pragma once

#include "printer/printer_device.h"
#include "records/impressora_config/impressora_config_entity.h"

// The application side of PrinterPluginBase: the printer package knows no settings records.
namespace PrinterPluginBaseApp {

// A new, not yet stored printer record (identifier "") for a listed device: its type and name,
// its address in the connection field of its type, switched off, 32 columns, 58 mm, default
// commands, no options.
ImpressoraConfigEntity parseFromPrinterDevice(const PrinterDevice &device);

} // namespace PrinterPluginBaseApp
