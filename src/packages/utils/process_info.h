#pragma once

#include <chrono>

// Facts about the running process, for the benchmarks and the start-up measurements.
namespace ProcessInfo {

// Resident memory of this process in KiB, or -1 where the system does not tell (Linux only).
long residenteKb();

// User plus system CPU time of this process so far, in milliseconds.
double cpuMs();

// Wall-clock time in nanoseconds since the epoch, comparable with `date +%s%N` in a script.
long long relogioNs();

// The designed pauses of the start screen as they really lasted, added up, so the start-up
// figure can be given without them. Only counted: nothing reads it outside the measurement.
void somarPausa(std::chrono::nanoseconds duracao);
std::chrono::nanoseconds pausas();

} // namespace ProcessInfo
