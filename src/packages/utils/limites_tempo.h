#pragma once

#include <chrono>

// Every time limit of a network or device wait in the packages layer, in one place. Each is at
// most 30 s, so no screen waits longer than that on one of them. The classes that wait take
// their limit as a parameter that defaults to the value here; tests pass shorter ones.
namespace LimitesTempo {

// No single wait may be longer than this.
inline constexpr std::chrono::milliseconds maximo{30000};

// An HTTP request of the cloud API (or of the local server that serves it), from the start of
// the connection to the end of the answer.
inline constexpr std::chrono::milliseconds requisicaoHttp{15000};
// The reachability test of a server address (the settings button's server check).
inline constexpr std::chrono::milliseconds testeConexao{10000};
// A network printer: until the connection is made.
inline constexpr std::chrono::milliseconds conexaoImpressora{8000};
// A network printer: from the connection until it took every byte and the connection closed.
inline constexpr std::chrono::milliseconds envioImpressora{15000};
// The pairing service's WebSocket: from the start of the connection to the end of its handshake.
inline constexpr std::chrono::milliseconds conexaoVinculacao{15000};
// A USB printer: writing the whole ticket to the device.
inline constexpr std::chrono::milliseconds escritaUsb{15000};

static_assert(requisicaoHttp <= maximo && testeConexao <= maximo && conexaoImpressora <= maximo &&
              envioImpressora <= maximo && escritaUsb <= maximo && conexaoVinculacao <= maximo);

} // namespace LimitesTempo
