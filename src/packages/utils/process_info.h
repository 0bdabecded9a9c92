#pragma once

// Facts about the running process, for the benchmarks and the start-up measurements.
namespace ProcessInfo {

// Resident memory of this process in KiB, or -1 where the system does not tell (Linux only).
long residenteKb();

} // namespace ProcessInfo
