#pragma once

#include "core/router.h"
#include "support/dialogos_teste.h"

#include <QStackedWidget>
#include <QWidget>

#include <memory>

// A plain page named `nome`: stands for a screen the test does not open.
inline QWidget *paginaSimples(const QString &nome) {
    auto *pagina = new QWidget;
    pagina->setObjectName(nome);
    return pagina;
}

// A route to a plain page named `nome`.
inline Route rotaSimples(const QString &path, const QString &nome) {
    return Route::page(path, [nome](Injector &, const std::any &) { return paginaSimples(nome); });
}

// Ends a test window's router: dialogs left open are closed, then the router and the pages go.
inline void desmontarJanela(QStackedWidget &janela, std::unique_ptr<Router> &router) {
    DialogosTeste::fecharDialogosRestantes();
    router.reset();
    while (janela.count() > 0) {
        delete janela.widget(0);
    }
}
