// The dependency registry, modules with their imports, and the router over a tree of test
// modules: paths, relative paths, guards, empilhar/substituir/desempilhar, module lifetimes, child
// routes.
#include "core/router.h"
#include "support/coro_test.h"
#include "support/erro_teste.h"
#include "utils/async_guard.h"

#include <QCoroTimer>
#include <QStackedWidget>
#include <QtTest>

#include <memory>

using namespace std::chrono_literals;

namespace {

// --- registry ---------------------------------------------------------------------------------

class IRelogio {
public:
    virtual ~IRelogio() = default;
    virtual int agora() const = 0;
};

// Always answers 7, so a test that resolves `IRelogio` and reads 7 knows this implementation was
// delivered through the interface.
class RelogioFixo : public IRelogio {
public:
    int agora() const override { return 7; }
};

// Used mainly for its identity: two pages holding the same `Contador` were built from the same
// module scope, and different pointers mean different scopes. `valor` matters only where the
// object travels as a route argument.
struct Contador {
    int valor = 0;
};

// Each struct holds a pointer to the other, so one has to be declared ahead; `shared_ptr` accepts
// the incomplete type as a member. Their factories ask for each other, which gives the registry a
// cycle to detect.
struct Ovo;
struct Galinha {
    std::shared_ptr<Ovo> ovo;
};
struct Ovo {
    std::shared_ptr<Galinha> galinha;
};

// How many times each module registered itself, across the test.
QMap<QString, int> &registros() {
    // Lives for the whole process and `init()` does not reset it, so a test that counts
    // registrations has to clear it first.
    static QMap<QString, int> mapa;
    return mapa;
}

class ModuloBase : public Module {
public:
    // `binds` is const, so the count is kept outside the module. The two registrations differ on
    // purpose: the factory yields a new object per request, the singleton one shared object per
    // started module.
    void binds(Injector &injector) const override {
        ++registros()[QStringLiteral("base")];
        injector.addFactory<IRelogio>([](Injector &) { return std::make_shared<RelogioFixo>(); });
        injector.addSingleton<Contador>([](Injector &) { return std::make_shared<Contador>(); });
    }
};

class ModuloMeio : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<ModuloBase>()}; }
    void binds(Injector &) const override { ++registros()[QStringLiteral("meio")]; }
};

// Imports the base twice (directly and through the middle one).
class ModuloTopo : public Module {
public:
    // Forms a diamond: the base is reached directly and again through `ModuloMeio`. Registration
    // has to be deduplicated for the base count to stay at 1 instead of 2.
    std::vector<ModuleImport> imports() const override {
        return {importar<ModuloBase>(), importar<ModuloMeio>()};
    }
    void binds(Injector &) const override { ++registros()[QStringLiteral("topo")]; }
};

// --- routes -----------------------------------------------------------------------------------

// A page that says which route built it, with the argument it got and the module's counter.
class Pagina : public QWidget {
public:
    Pagina(QString nome, std::any argumento, std::shared_ptr<Contador> contador)
        : argumento(std::move(argumento))
        , contador(std::move(contador)) {
        // The object name carries the route's label; `nomeAtual()` reads it back to tell which
        // page is showing.
        setObjectName(std::move(nome));
    }
    std::any argumento;
    std::shared_ptr<Contador> contador;
};

// A page with an area for child routes.
class PaginaComFilhos : public Pagina, public IPaginaComFilhos {
public:
    using Pagina::Pagina;
    QStackedWidget *outletFilhos() override { return &area; }
    // A member that is also a Qt child of the page. Members are destroyed before the `QWidget`
    // base, so the area detaches itself from its parent before the parent would delete its
    // children.
    QStackedWidget area{this};
};

PageMaker pagina(const QString &nome) {
    // `nome` is captured by value because the maker is stored in the route and runs long after
    // `pagina()` has returned. The `has` check lets the same maker serve `ModuloRaiz`, which
    // registers no `Contador`: its pages get a null counter instead of a `DependenciaException`.
    return [nome](Injector &injector, const std::any &argumento) -> QWidget * {
        return new Pagina(nome, argumento,
                          injector.has<Contador>() ? injector.get<Contador>() : nullptr);
    };
}

// Whether the guarded routes may open; how often it was asked.
struct Portaria {
    bool aberta = true;
    bool falhar = false;
    int perguntas = 0;
    QStringList caminhos;
};

// One shared state for all guards: the router obtains them through a `GuardMaker`, so the test has
// no handle on the instance and sets or reads it here.
Portaria &portaria() {
    static Portaria p;
    return p;
}

class GuardTeste : public RouteGuard {
public:
    QCoro::Task<bool> canActivate(QString path) override {
        // Counted and recorded before the first suspension, so a call that later throws still
        // shows up in `perguntas` and `caminhos`.
        ++portaria().perguntas;
        portaria().caminhos << path;
        // A guard that really waits, as one reading a database on a worker would.
        co_await QCoro::sleepFor(5ms);
        // Tested before `aberta`, so a failure wins even when the gate is open: with `aberta` and
        // `falhar` both true the coroutine throws and never returns true.
        if (portaria().falhar) {
            throw AppException(QStringLiteral("consulta falhou"));
        }
        co_return portaria().aberta;
    }
    QString redirectTo() const override { return QStringLiteral("/negado/"); }
};

GuardMaker guardTeste() {
    return [](Injector &) { return std::make_shared<GuardTeste>(); };
}

class ModuloFilho : public Module {
public:
    // Registers its own `Contador` although the modules that mount it already have one through
    // `ModuloBase`. The nearer registration wins, which is how a test can tell that this module
    // was started with a scope of its own.
    void binds(Injector &injector) const override {
        injector.addSingleton<Contador>([](Injector &) { return std::make_shared<Contador>(); });
    }
    std::vector<Route> routes() const override {
        return {Route::page(QStringLiteral("/"), pagina(QStringLiteral("filho")))};
    }
};

class ModuloLoja : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<ModuloBase>()}; }
    // Paths are relative to wherever the module is mounted. The root mounts this one at `/loja`
    // and `/guardada`, so the same `/` route answers as `/loja/` and as `/guardada/`, and `/filho`
    // becomes `/loja/filho/`.
    std::vector<Route> routes() const override {
        return {
            Route::page(QStringLiteral("/"), pagina(QStringLiteral("loja"))),
            Route::page(QStringLiteral("/detalhe/"), pagina(QStringLiteral("detalhe"))),
            Route::module<ModuloFilho>(QStringLiteral("/filho")),
        };
    }
};

class ModuloPainel : public Module {
public:
    std::vector<ModuleImport> imports() const override { return {importar<ModuloBase>()}; }
    std::vector<Route> routes() const override {
        return {
            Route::page(QStringLiteral("/"),
                        [](Injector &injector, const std::any &argumento) -> QWidget * {
                            // Asks for `Contador` without checking `has`, since the imported
                            // `ModuloBase` registers it.
                            return new PaginaComFilhos(QStringLiteral("painel"), argumento,
                                                       injector.get<Contador>());
                        },
                        {Route::page(QStringLiteral("/texto/"), pagina(QStringLiteral("texto"))),
                         Route::module<ModuloFilho>(QStringLiteral("/filho/"))})};
    }
};

class ModuloRaiz : public Module {
public:
    // `/loja` and `/guardada` mount the same module and differ only in the guard, so any
    // difference between them comes from the guard alone. `/negado` is the target of
    // `GuardTeste::redirectTo()` and has no guard itself, so a refusal does not lead to a second
    // question.
    std::vector<Route> routes() const override {
        return {
            Route::page(QStringLiteral("/"), pagina(QStringLiteral("inicio"))),
            Route::page(QStringLiteral("/negado"), pagina(QStringLiteral("negado"))),
            Route::module<ModuloLoja>(QStringLiteral("/loja")),
            Route::module<ModuloLoja>(QStringLiteral("/guardada"), {guardTeste()}),
            Route::module<ModuloPainel>(QStringLiteral("/painel")),
        };
    }
};

} // namespace

class TstRouter : public QObject {
    Q_OBJECT

private:
    // The router is given a raw pointer to this window, so the window is declared first and
    // therefore destroyed last.
    std::unique_ptr<QStackedWidget> m_janela;
    std::unique_ptr<Router> m_router;

    Router &router() { return *m_router; }
    QString nomeAtual() const {
        return m_router->paginaAtual() ? m_router->paginaAtual()->objectName() : QString();
    }
    // Runs the task and hands back the exception it ended with. A null pointer means no error,
    // hence the `!ir(...)` used for navigations that should succeed.
    std::exception_ptr ir(QCoro::Task<> tarefa) { return rodar(std::move(tarefa), 5s); }

private Q_SLOTS:
    // Qt Test calls this before each test function and each data row, so no guard answer, question
    // count or page stack carries over to the next one.
    void init() {
        portaria() = Portaria{};
        m_janela = std::make_unique<QStackedWidget>();
        m_router = std::make_unique<Router>(m_janela.get(), std::make_unique<ModuloRaiz>());
    }
    void cleanup() {
        // The router goes first, while the window it points to still exists.
        m_router.reset();
        m_janela.reset();
    }

    void fabricaSingletonEInterface() {
        Injector injector;
        injector.addFactory<IRelogio>([](Injector &) { return std::make_shared<RelogioFixo>(); });
        injector.addSingleton<Contador>([](Injector &) { return std::make_shared<Contador>(); });
        const auto relogio = injector.get<IRelogio>();
        QCOMPARE(relogio->agora(), 7);
        // `relogio` keeps the first object alive during the comparison, so the second one cannot
        // be allocated at the same address and look equal.
        QVERIFY(injector.get<IRelogio>() != relogio);
        QCOMPARE(injector.get<Contador>(), injector.get<Contador>());
        // A later registration replaces the earlier one.
        auto outro = std::make_shared<Contador>();
        // The singleton was already built by the `get` calls above, so this also shows that a
        // replacement takes effect over an instance already in use.
        injector.addInstance(outro);
        QCOMPARE(injector.get<Contador>(), outro);
    }

    void registroAcimaEErros() {
        auto pai = std::make_shared<Injector>();
        pai->addSingleton<Contador>([](Injector &) { return std::make_shared<Contador>(); });
        Injector filho(pai);
        QVERIFY(filho.has<Contador>());
        // The child has no registration of its own and delegates upwards; it must receive the
        // parent's instance, not build a second one from the same factory.
        QCOMPARE(filho.get<Contador>(), pai->get<Contador>());
        QVERIFY(!filho.has<IRelogio>());

        // Keeps the exception as a pointer so that both its type and its message can be checked
        // afterwards; an empty pointer means `get` did not throw.
        const std::exception_ptr ausente = [&] {
            try {
                filho.get<IRelogio>();
            } catch (...) {
                return std::current_exception();
            }
            return std::exception_ptr();
        }();
        QVERIFY(ehDoTipo<DependenciaException>(ausente));
        QVERIFY(mensagemDoErro(ausente).startsWith(QStringLiteral("Dependência não registrada: ")));

        // Registering the pair is harmless, because factories run only on request. `get<Galinha>`
        // starts its factory, that asks for `Ovo`, and the `Ovo` factory asks for `Galinha` while
        // it is still being built: this is where the error must come instead of endless recursion.
        Injector ciclo;
        ciclo.addSingleton<Galinha>(
            [](Injector &i) { return std::make_shared<Galinha>(Galinha{i.get<Ovo>()}); });
        ciclo.addSingleton<Ovo>(
            [](Injector &i) { return std::make_shared<Ovo>(Ovo{i.get<Galinha>()}); });
        bool circular = false;
        try {
            ciclo.get<Galinha>();
        } catch (const DependenciaException &e) {
            circular = e.message().startsWith(QStringLiteral("Dependência circular: "));
        }
        QVERIFY(circular);
    }

    // Each module registers once however often it is imported; its singletons live as long as
    // the started module.
    void importsUmaVezESingletonsDoModulo() {
        registros().clear();
        std::weak_ptr<Contador> contador;
        {
            const ModuleInstance topo(std::make_unique<ModuloTopo>());
            QCOMPARE(registros().value(QStringLiteral("base")), 1);
            QCOMPARE(registros().value(QStringLiteral("meio")), 1);
            QCOMPARE(registros().value(QStringLiteral("topo")), 1);
            // Only a weak reference is kept, so the `!expired()` check that follows proves the
            // started module itself owns the singleton. The inner scope then ends the module, and
            // the reference must expire.
            contador = topo.injector().get<Contador>();
            QVERIFY(!contador.expired());
            QCOMPARE(topo.injector().get<IRelogio>()->agora(), 7);
        }
        QVERIFY(contador.expired());
    }

    // `completo` is the normalised form the router reports, with a slash at both ends: `loja` and
    // `/loja/` both give `/loja/`.
    void caminhosCompletos_data() {
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QString>("completo");
        QTest::newRow("root") << "/"
                              << "inicio"
                              << "/";
        QTest::newRow("module root") << "/loja/"
                                     << "loja"
                                     << "/loja/";
        QTest::newRow("without slashes") << "loja"
                                         << "loja"
                                         << "/loja/";
        QTest::newRow("page of a module") << "/loja/detalhe"
                                          << "detalhe"
                                          << "/loja/detalhe/";
        QTest::newRow("module in a module") << "/loja/filho/"
                                            << "filho"
                                            << "/loja/filho/";
    }

    void caminhosCompletos() {
        QFETCH(QString, caminho);
        QFETCH(QString, pagina);
        QFETCH(QString, completo);
        QVERIFY(!ir(router().navegar(caminho)));
        QCOMPARE(nomeAtual(), pagina);
        QCOMPARE(router().caminhoAtual(), completo);
        QCOMPARE(router().tamanhoPilha(), 1);
    }

    void rotaDesconhecida() {
        QVERIFY(!ir(router().navegar(QStringLiteral("/"))));
        // `ir` can wait for this push only because it fails. A successful `empilhar` stays pending
        // until its page leaves the stack. The failure must leave the page already showing in
        // place, so the stack remains at 1.
        const std::exception_ptr erro = ir(router().empilhar(QStringLiteral("/loja/nada/")));
        QVERIFY(ehDoTipo<RotaNaoEncontradaException>(erro));
        QCOMPARE(mensagemDoErro(erro), QStringLiteral("Rota não encontrada: /loja/nada/"));
        QCOMPARE(router().tamanhoPilha(), 1);
    }

    // A relative path starts at the module that declared the current page; `empilhar` shares the
    // started modules below it, a new navigation starts them again.
    void relativoEModulosCompartilhados() {
        QVERIFY(!ir(router().navegar(QStringLiteral("/loja/"))));
        // Weak, so that the test does not itself prolong the life of the module's singleton. The
        // `static_cast` relies on this route being built by `pagina()`, which creates a `Pagina`.
        const std::weak_ptr<Contador> contadorLoja =
            static_cast<Pagina *>(router().paginaAtual())->contador;
        QVERIFY(!contadorLoja.expired());

        bool voltou = false;
        // The lambda takes its data as parameters, not captures. Parameters are copied into the
        // coroutine frame, while captures would belong to the temporary lambda object, gone at the
        // end of this statement although the coroutine is still suspended.
        AsyncGuard::iniciarSemAguardar([](Router *r, bool *fim) -> QCoro::Task<> {
            co_await r->empilhar(QStringLiteral("detalhe"));
            *fim = true;
        }(m_router.get(), &voltou));
        // Checked without turning the event loop: with no guard to wait for, the page must already
        // be on the stack when the call above returns, while the coroutine itself remains
        // suspended.
        QCOMPARE(router().caminhoAtual(), QStringLiteral("/loja/detalhe/"));
        QCOMPARE(static_cast<Pagina *>(router().paginaAtual())->contador, contadorLoja.lock());
        QVERIFY(!voltou);

        // The pushed page leaving the stack completes `empilhar`.
        QVERIFY(router().podeDesempilhar());
        router().desempilhar();
        QTRY_VERIFY(voltou);
        QCOMPARE(router().caminhoAtual(), QStringLiteral("/loja/"));
        QVERIFY(!router().podeDesempilhar());

        QVERIFY(!ir(router().navegar(QStringLiteral("/loja/"))));
        // `lock()` gives either the old counter or null if it is already gone; the new page's
        // counter must differ from both.
        QVERIFY(static_cast<Pagina *>(router().paginaAtual())->contador != contadorLoja.lock());
        // The first visit's module, with its singleton, ends with its page.
        QTRY_VERIFY(contadorLoja.expired());
    }

    void substituirTrocaOTopo() {
        QVERIFY(!ir(router().navegar(QStringLiteral("/"))));
        // Started without waiting, since it completes only when the page leaves the stack.
        AsyncGuard::iniciarSemAguardar(router().empilhar(QStringLiteral("/loja/")));
        QCOMPARE(router().tamanhoPilha(), 2);
        QVERIFY(!ir(router().substituir(QStringLiteral("detalhe"))));
        QCOMPARE(router().tamanhoPilha(), 2);
        QCOMPARE(router().caminhoAtual(), QStringLiteral("/loja/detalhe/"));
        // What appears underneath tells replacing from pushing: had `detalhe` been pushed over
        // `loja`, the page now on top would be `loja`.
        router().desempilhar();
        QCOMPARE(nomeAtual(), QStringLiteral("inicio"));
    }

    void guardas_data() {
        QTest::addColumn<bool>("aberta");
        QTest::addColumn<bool>("falhar");
        QTest::addColumn<QString>("pagina");
        QTest::addColumn<QString>("completo");
        QTest::newRow("admitted") << true << false << "loja"
                                  << "/guardada/";
        QTest::newRow("refused: redirect") << false << false << "negado"
                                           << "/negado/";
        // The gate is open here on purpose, so only the exception can account for the redirect.
        QTest::newRow("failed: counts as refused") << true << true << "negado"
                                                   << "/negado/";
    }

    void guardas() {
        QFETCH(bool, aberta);
        QFETCH(bool, falhar);
        QFETCH(QString, pagina);
        QFETCH(QString, completo);
        portaria().aberta = aberta;
        portaria().falhar = falhar;
        // Neither a refusal nor a guard that throws reaches the caller: navigation ends without
        // error, on the redirect page.
        QVERIFY(!ir(router().navegar(QStringLiteral("/guardada/"))));
        QCOMPARE(nomeAtual(), pagina);
        QCOMPARE(router().caminhoAtual(), completo);
        QCOMPARE(portaria().perguntas, 1);
        QCOMPARE(portaria().caminhos, QStringList{QStringLiteral("/guardada/")});
        // An unguarded route asks nothing.
        QVERIFY(!ir(router().navegar(QStringLiteral("/loja/"))));
        QCOMPARE(portaria().perguntas, 1);
    }

    // The nested area shows one child route at a time, built with the argument it was given,
    // from a module started under the page's own.
    void rotasFilhasComArgumento() {
        QVERIFY(!ir(router().navegar(QStringLiteral("/painel/"))));
        auto *painel = dynamic_cast<PaginaComFilhos *>(router().paginaAtual());
        QVERIFY(painel);

        auto dado = std::make_shared<Contador>(Contador{41});
        // The relative name resolves under the page's own path, giving `/painel/texto/`. The
        // argument travels in a `std::any`, so the `any_cast` below has to name the exact stored
        // type, `std::shared_ptr<Contador>`, to read back the 41.
        QVERIFY(!ir(router().navegarFilho(QStringLiteral("texto"), dado)));
        QCOMPARE(router().caminhoFilhoAtual(), QStringLiteral("/painel/texto/"));
        auto *texto = static_cast<Pagina *>(router().filhoAtual());
        QCOMPARE(painel->area.currentWidget(), texto);
        QCOMPARE(std::any_cast<std::shared_ptr<Contador>>(texto->argumento)->valor, 41);
        // Built in the page's module: the same singleton.
        QCOMPARE(texto->contador, painel->contador);

        // A `QPointer` turns null when its widget is deleted, which shows that the replaced child
        // is destroyed and not merely hidden. The later check polls, so the deletion may wait for
        // the event loop.
        const QPointer<QWidget> anterior = texto;
        // The leading slash does not make this an absolute path: child routes are looked up below
        // the current page, so the result is `/painel/filho/`.
        QVERIFY(!ir(router().navegarFilho(QStringLiteral("/filho/"))));
        QCOMPARE(router().caminhoFilhoAtual(), QStringLiteral("/painel/filho/"));
        auto *filho = static_cast<Pagina *>(router().filhoAtual());
        QCOMPARE(filho->objectName(), QStringLiteral("filho"));
        QVERIFY(filho->contador != painel->contador);
        QVERIFY(!filho->argumento.has_value());
        QTRY_VERIFY(anterior.isNull());
        // Child routes change only the nested area; after two of them the main stack still holds
        // just the panel.
        QCOMPARE(router().tamanhoPilha(), 1);

        QVERIFY(ehDoTipo<RotaNaoEncontradaException>(
            ir(router().navegarFilho(QStringLiteral("nada")))));
        QVERIFY(!ir(router().navegar(QStringLiteral("/"))));
        // The root page has no area for children, so the name that worked under the panel must now
        // end in an error.
        QVERIFY(ir(router().navegarFilho(QStringLiteral("texto"))));
    }
};

QTEST_MAIN(TstRouter)
#include "tst_router.moc"
