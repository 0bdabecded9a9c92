#pragma once

// The kiosk start of a point-of-sale station: the window cannot be closed (Alt+F4, the window
// manager's close) and F11 does not leave full screen; the only way out is the settings' own,
// behind the password, which ends the process with `codigoSaida` so the kiosk wrapper does not
// start it again.
namespace ModoQuiosque {

inline constexpr int codigoSaida = 3;

// Whether the deployment setting "quiosque" (QUILORA_QUIOSQUE) is on: "1", "sim", "true".
bool ativo();

} // namespace ModoQuiosque
