/*
 * Registers what pairing needs and builds its page together with the page's callbacks. Pairing
 * data goes to `concluir`, which stores it through `ConclusaoVinculacao` and then navigates.
 * Errors reported by the page are split in two: a refusal shows its own message, and the others
 * show one fixed text. The callbacks are ordinary functions, so they start their coroutines
 * without waiting for them.
 */
#include "vinculacao/vinculacao_module.h"

#include "core/router.h"
#include "dialogs/dialogo_modal.h"
#include "dialogs/error_dialog.h"
#include "guards/configuracao_route_guards.h"
#include "pairing/api_vinculacao.h"
#include "pesagem/pesagem_module.h"
#include "records/vinculacao/vinculacao_service.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "vinculacao/conclusao_vinculacao.h"
#include "vinculacao/vinculacao_controller.h"
#include "vinculacao/vinculacao_page.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// With the router gone this ends normally, so a pairing that was stored is not reported as failed.
QCoro::Task<> irParaPesagem(QPointer<Router> router) {
    if (router) {
        co_await router->substituir(QStringLiteral("vinculacao"));
    }
}

// The pairing data stored, then weighing; a failure is shown while the screen is still there.
QCoro::Task<> concluir(std::shared_ptr<ConclusaoVinculacao> conclusao, QPointer<Router> router,
                       QPointer<QWidget> pagina, DadosAplicativo dados) {
    // C++ does not allow co_await inside a catch block, so the exception is kept here and the
    // dialog is awaited after the block.
    std::exception_ptr erro;
    try {
        // Storing and navigating both happen inside this await, so a failure of either one ends up
        // in `erro`.
        co_await conclusao->onVinculacao(std::move(dados),
                                         [router] { return irParaPesagem(router); });
    } catch (...) {
        erro = std::current_exception();
    }
    // The page may have been destroyed or hidden during the await. The pointer is tested before
    // `isVisible` is called on it, and without a visible page the failure is not shown.
    if (erro && pagina && pagina->isVisible()) {
        co_await ErrorDialog::show(pagina, mensagemDoErro(erro));
    }
}

QCoro::Task<> codigoNaoEncontrado(QPointer<QWidget> pagina) {
    if (!pagina) {
        co_return;
    }
    // The failure itself is not shown: the installer only needs to try again.
    QPointer<DialogoModal> dialogo = new DialogoModal(pagina);
    dialogo->setObjectName(QStringLiteral("codigoNaoEncontradoDialog"));
    dialogo->definirTitulo(QStringLiteral("Código não encontrado"));
    auto *texto = new QLabel(QStringLiteral("Não foi possível encontrar o código de vinculação."),
                             dialogo->cartao());
    texto->setObjectName(QStringLiteral("mensagem"));
    texto->setWordWrap(true);
    texto->setStyleSheet(
        QStringLiteral("color: %1; font-size: 14pt;").arg(Theme::textoCinza.name()));
    dialogo->conteudo()->addWidget(texto);
    co_await exibirComBotao(dialogo, QStringLiteral("OK"));
}

// An exception_ptr does not reveal its type, so it is thrown again and sorted by the handlers. A
// null pointer throws nothing and gives false; exceptions of other types are swallowed by the
// empty handler and give false too.
bool ehVinculacaoRecusada(const std::exception_ptr &erro) {
    try {
        if (erro) {
            std::rethrow_exception(erro);
        }
    } catch (const VinculacaoRecusadaException &) {
        return true;
    } catch (...) {
    }
    return false;
}

} // namespace

void VinculacaoModule::binds(Injector &injector) const {
    injector.addFactory<IVinculacaoRepository>(
        [](Injector &) { return std::make_shared<VinculacaoRepository>(); });
    injector.addFactory<IVinculacaoService>([](Injector &i) {
        return std::make_shared<VinculacaoService>(i.get<IVinculacaoRepository>());
    });
    injector.addFactory<IApiVinculacao>(
        [](Injector &) { return std::make_shared<ApiVinculacao>(); });
    injector.addFactory<VinculacaoController>([](Injector &i) {
        // A function is passed instead of a value, so the question is asked at the time of the
        // request. A pairing stored after the controller was made therefore counts.
        return std::make_shared<VinculacaoController>(i.get<IApiVinculacao>(), [] {
            return VinculacaoRepository::jaVinculadaAEstabelecimento();
        });
    });
    injector.addFactory<ConclusaoVinculacao>([](Injector &i) {
        // This module does not bind the configuration service, so the injector must be able to
        // provide it from another binding.
        return std::make_shared<ConclusaoVinculacao>(i.get<IVinculacaoService>(),
                                                     i.get<IConfiguracaoService>());
    });
}

std::vector<Route> VinculacaoModule::routes() const {
    return {Route::page(
                QStringLiteral("/"),
                [](Injector &i, const std::any &) -> QWidget * {
                    // The callbacks need the page, made after them.
                    auto alvo = std::make_shared<QPointer<QWidget>>();
                    const QPointer<Router> router = i.get<Router>().get();
                    const std::shared_ptr<ConclusaoVinculacao> conclusao =
                        i.get<ConclusaoVinculacao>();
                    auto onVinculacao = [alvo, router, conclusao](const DadosAplicativo &dados) {
                        // The holder is read when the data arrives, not when the lambda is made.
                        // `concluir` takes the data by value, because the reference received here
                        // may end before the coroutine does.
                        AsyncGuard::iniciarSemAguardar(concluir(conclusao, router, *alvo, dados));
                    };
                    auto onError = [](QWidget *pagina, std::exception_ptr erro, QString) {
                        // Refused pairing data says why: the installer must have it corrected.
                        if (ehVinculacaoRecusada(erro)) {
                            // The message is taken from the exception before this callback
                            // returns, and the dialog then runs on its own.
                            AsyncGuard::iniciarSemAguardar(
                                ErrorDialog::show(pagina, mensagemDoErro(erro)));
                            return;
                        }
                        AsyncGuard::iniciarSemAguardar(codigoNaoEncontrado(pagina));
                    };
                    auto *pagina =
                        new VinculacaoPage(i.get<VinculacaoController>(), QStringLiteral("Quilora"),
                                           QStringLiteral(":/images/logo.svg"),
                                           QStringLiteral(":/images/background.svg"), onVinculacao,
                                           onError, AplicativoVinculadoEnum::quilora);
                    *alvo = pagina;
                    return pagina;
                }),
            Route::module<PesagemModule>(QStringLiteral("/vinculacao/"),
                                         {ConfiguracaoRouteGuards::maker()})};
}
