/*
 * Gives the main window and the router to the four starters; the probe and the keyboard become the
 * window's children and die with it.
 */
#include "instrumentacao.h"

#include "estacao_frota.h"
#include "medicao_inicio.h"
#include "sonda_tela.h"
#include "teclado_local.h"

#include <QWidget>

namespace Instrumentacao {

void instalar(QWidget &janela, Router &router) {
    SondaTela::iniciarSeSolicitada(&router, &janela);
    TecladoLocal::iniciarSeSolicitado(&janela);
    EstacaoFrota::iniciarSeSolicitada(&router, &janela);
    MedicaoInicio::iniciarSeSolicitada(janela);
}

} // namespace Instrumentacao
