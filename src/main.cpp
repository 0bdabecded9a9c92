#include "app/startup.h"

int main(int argc, char **argv) {
    QuiloraApplication app(argc, argv);
    return Startup::executar(app);
}
