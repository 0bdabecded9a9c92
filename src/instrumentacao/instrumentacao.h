#pragma once

class QWidget;
class Router;

// The measuring and testing hooks of a development build: the screen probe of the tests that
// drive the executable, the benchmarks' keyboard, sales log and start-up measurements. Each
// starts only when its environment variable asks for it. A build without QUILORA_INSTRUMENTACAO
// (the Debian package's) has none of them.
namespace Instrumentacao {

// On the main window and its router, before the first navigation.
void instalar(QWidget &janela, Router &router);

} // namespace Instrumentacao
