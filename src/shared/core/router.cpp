#include "core/router.h"

#include "utils/coroutine_scope.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QStackedWidget>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace {

// Gives the keyboard to the page just shown: the part of it that took the keyboard when it
// showed (a field to type in) keeps it; otherwise the page itself gets it.
void focar(QWidget *pagina) {
    if (QWidget *parte = pagina->focusWidget(); parte && parte != pagina && parte->isVisible()) {
        parte->setFocus(Qt::OtherFocusReason);
    } else {
        pagina->setFocus(Qt::OtherFocusReason);
    }
}

QStringList segmentos(const QString &path) {
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

QString juntar(const QStringList &partes) {
    return partes.isEmpty() ? QStringLiteral("/")
                            : QLatin1Char('/') + partes.join(QLatin1Char('/')) + QLatin1Char('/');
}

bool comecaCom(const QStringList &alvo, const QStringList &prefixo) {
    return alvo.size() >= prefixo.size() &&
           std::equal(prefixo.begin(), prefixo.end(), alvo.begin());
}

// Keeps the modules a page was opened through alive until the page itself is gone, so nothing
// the page was given is destroyed under it.
class ModulosDaPagina : public QObject {
public:
    ModulosDaPagina(QObject *pagina, std::vector<std::shared_ptr<ModuleInstance>> modulos)
        : QObject(pagina)
        , m_modulos(std::move(modulos)) {}

private:
    std::vector<std::shared_ptr<ModuleInstance>> m_modulos;
};

// Says once that a page has left for good. Not the page's own signal: QCoro delivers an awaited
// signal through the sender's event queue, which a destroyed page no longer has.
class FimDaPagina : public QObject {
    Q_OBJECT

public:
    explicit FimDaPagina(QObject *pagina) {
        connect(pagina, &QObject::destroyed, this, [this] {
            Q_EMIT fim();
            deleteLater();
        });
    }

Q_SIGNALS:
    void fim();
};

// A module of the resolved path: where it is mounted and the guards of the route into it.
struct Elo {
    QString base;
    ModuleImport modulo;
    QList<GuardMaker> guards;
};

// Route tables are searched longest path first, so "/vincular" wins over the "/" that mounts
// another module at the same level.
std::vector<const Route *> porEspecificidade(const std::vector<Route> &rotas) {
    std::vector<const Route *> ordem;
    for (const Route &r : rotas) {
        ordem.push_back(&r);
    }
    // Equal lengths keep the declared order (the addresses follow it).
    std::sort(ordem.begin(), ordem.end(), [](const Route *a, const Route *b) {
        const qsizetype ta = segmentos(a->path).size();
        const qsizetype tb = segmentos(b->path).size();
        return ta != tb ? ta > tb : a < b;
    });
    return ordem;
}

// Finds the page route at `alvo` below `rotas` (declared by a module mounted at `base`).
bool buscar(const std::vector<Route> &rotas, const QStringList &base, const QStringList &alvo,
            std::vector<Elo> &elos, Route &pagina, QString &basePagina) {
    for (const Route *rota : porEspecificidade(rotas)) {
        const QStringList caminho = base + segmentos(rota->path);
        if (rota->pagina) {
            if (caminho == alvo) {
                pagina = *rota;
                basePagina = juntar(base);
                return true;
            }
            continue;
        }
        if (!rota->modulo || !comecaCom(alvo, caminho)) {
            continue;
        }
        const std::unique_ptr<Module> modulo = rota->modulo.criar();
        elos.push_back(Elo{juntar(caminho), rota->modulo, rota->guards});
        if (buscar(modulo->routes(), caminho, alvo, elos, pagina, basePagina)) {
            return true;
        }
        elos.pop_back();
    }
    return false;
}

// Runs `guards` (made from `injector`); the redirect of the first that refuses, else empty.
QCoro::Task<std::optional<QString>> recusa(const QList<GuardMaker> &guards, Injector &injector,
                                           QString path) {
    for (const GuardMaker &criar : guards) {
        const std::shared_ptr<RouteGuard> guard = criar(injector);
        // A guard that fails refuses.
        const Resultado<bool> pode = co_await capturar(guard->canActivate(path));
        if (!pode || !*pode) {
            co_return guard->redirectTo();
        }
    }
    co_return std::nullopt;
}

} // namespace

struct Router::Entrada {
    QString path;
    // The full path of the module that declared the page's route: relative paths start there.
    QString base;
    std::vector<QString> bases;
    std::vector<std::shared_ptr<ModuleInstance>> modulos;
    std::vector<Route> filhos;
    QPointer<QWidget> pagina;
    QString pathFilho;
    QPointer<QWidget> filho;

    Injector *injector(ModuleInstance &raiz) const {
        return modulos.empty() ? &raiz.injector() : &modulos.back()->injector();
    }
};

struct Router::Resolucao {
    QString path;
    std::vector<Elo> elos;
    Route pagina;
    QString base;
};

Router::Router(QStackedWidget *outlet, std::unique_ptr<Module> raiz, QObject *parent)
    : QObject(parent)
    , m_outlet(outlet)
    , m_raiz(std::make_shared<ModuleInstance>(std::move(raiz)))
    , m_escopo(std::make_unique<CoroutineScope>()) {
    // Pages ask the registry for the router that shows them. Not owned: the router outlives
    // every page on its stack.
    m_raiz->injector().addInstance(std::shared_ptr<Router>(std::shared_ptr<Router>(), this));
}

Router::~Router() = default;

QString Router::normalizar(const QString &path) {
    return juntar(segmentos(path));
}

QString Router::absoluto(const QString &path) const {
    if (path.startsWith(QLatin1Char('/')) || m_pilha.empty()) {
        return normalizar(path);
    }
    return normalizar(m_pilha.back()->base + path);
}

Router::Resolucao Router::resolver(const QString &path) const {
    Resolucao r;
    r.path = normalizar(path);
    if (!buscar(m_raiz->module().routes(), {}, segmentos(r.path), r.elos, r.pagina, r.base)) {
        throw RotaNaoEncontradaException(r.path);
    }
    return r;
}

QCoro::Task<QPointer<QWidget>> Router::abrir(QString path, std::any argumento, Modo modo) {
    // A guard may redirect to a route that is guarded again; a loop ends here.
    for (int redirecionamentos = 0; redirecionamentos < 8; ++redirecionamentos) {
        const Resolucao r = resolver(absoluto(path));

        // The modules on the way: those the page beneath already started are shared with it.
        const Entrada *abaixo = nullptr;
        if (modo == Modo::empilhar && !m_pilha.empty()) {
            abaixo = m_pilha.back().get();
        } else if (modo == Modo::substituir && m_pilha.size() > 1) {
            abaixo = m_pilha[m_pilha.size() - 2].get();
        }
        auto entrada = std::make_unique<Entrada>();
        entrada->path = r.path;
        entrada->base = r.base;
        entrada->filhos = r.pagina.filhos;
        bool compartilhando = abaixo != nullptr;
        for (size_t i = 0; i < r.elos.size(); ++i) {
            const Elo &elo = r.elos[i];
            compartilhando = compartilhando && i < abaixo->modulos.size() &&
                             abaixo->bases[i] == elo.base &&
                             abaixo->modulos[i]->tipo() == elo.modulo.tipo;
            std::shared_ptr<ModuleInstance> modulo =
                compartilhando
                    ? abaixo->modulos[i]
                    : std::make_shared<ModuleInstance>(
                          elo.modulo.criar(), entrada->injector(*m_raiz)->shared_from_this());
            entrada->bases.push_back(elo.base);
            entrada->modulos.push_back(std::move(modulo));
        }

        std::optional<QString> redirecionar;
        for (size_t i = 0; i < r.elos.size() && !redirecionar; ++i) {
            redirecionar = co_await m_escopo->guard(
                recusa(r.elos[i].guards, entrada->modulos[i]->injector(), r.path));
        }
        if (!redirecionar) {
            redirecionar = co_await m_escopo->guard(
                recusa(r.pagina.guards, *entrada->injector(*m_raiz), r.path));
        }
        if (redirecionar) {
            path = *redirecionar;
            continue;
        }

        QWidget *pagina = r.pagina.pagina(*entrada->injector(*m_raiz), argumento);
        new ModulosDaPagina(pagina, entrada->modulos);
        entrada->pagina = pagina;
        if (modo == Modo::navegar) {
            while (!m_pilha.empty()) {
                remover(*m_pilha.back());
                m_pilha.pop_back();
            }
        } else if (modo == Modo::substituir && !m_pilha.empty()) {
            remover(*m_pilha.back());
            m_pilha.pop_back();
        }
        m_pilha.push_back(std::move(entrada));
        m_outlet->addWidget(pagina);
        m_outlet->setCurrentWidget(pagina);
        focar(pagina);
        Q_EMIT pilhaMudou();
        co_return QPointer<QWidget>(pagina);
    }
    throw AppException(QStringLiteral("Redirecionamentos demais a partir de ") + path);
}

QCoro::Task<> Router::navegar(QString path, std::any argumento) {
    co_await abrir(std::move(path), std::move(argumento), Modo::navegar);
}

QCoro::Task<> Router::substituir(QString path, std::any argumento) {
    co_await abrir(std::move(path), std::move(argumento), Modo::substituir);
}

QCoro::Task<> Router::empilhar(QString path, std::any argumento) {
    const QPointer<QWidget> pagina =
        co_await abrir(std::move(path), std::move(argumento), Modo::empilhar);
    if (pagina) {
        auto *fim = new FimDaPagina(pagina);
        co_await qCoro(fim, &FimDaPagina::fim);
    }
}

QCoro::Task<> Router::navegarFilho(QString path, std::any argumento) {
    if (m_pilha.empty()) {
        throw RotaNaoEncontradaException(path);
    }
    Entrada *entrada = m_pilha.back().get();
    auto *host = dynamic_cast<IPaginaComFilhos *>(entrada->pagina.data());
    if (!host) {
        throw AppException(QStringLiteral("A página ") + entrada->path +
                           QStringLiteral(" não mostra rotas filhas."));
    }
    const QStringList alvo = segmentos(path);
    std::vector<Elo> elos;
    Route rota;
    QString base;
    if (!buscar(entrada->filhos, {}, alvo, elos, rota, base)) {
        throw RotaNaoEncontradaException(entrada->path + alvo.join(QLatin1Char('/')));
    }
    std::vector<std::shared_ptr<ModuleInstance>> modulos;
    Injector *injector = entrada->injector(*m_raiz);
    for (const Elo &elo : elos) {
        modulos.push_back(
            std::make_shared<ModuleInstance>(elo.modulo.criar(), injector->shared_from_this()));
        injector = &modulos.back()->injector();
        std::optional<QString> redirecionar =
            co_await m_escopo->guard(recusa(elo.guards, *injector, entrada->path + path));
        if (redirecionar) {
            co_await navegar(*redirecionar);
            co_return;
        }
    }
    // The page may have left the stack while a guard ran.
    if (m_pilha.empty() || m_pilha.back().get() != entrada || !entrada->pagina) {
        co_return;
    }
    QWidget *filho = rota.pagina(*injector, argumento);
    new ModulosDaPagina(filho, std::move(modulos));
    QStackedWidget *area = host->outletFilhos();
    if (entrada->filho) {
        area->removeWidget(entrada->filho);
        entrada->filho->deleteLater();
    }
    entrada->filho = filho;
    entrada->pathFilho = entrada->path + juntar(alvo).mid(1);
    area->addWidget(filho);
    area->setCurrentWidget(filho);
    Q_EMIT pilhaMudou();
}

void Router::remover(Entrada &entrada) {
    if (entrada.pagina) {
        if (m_outlet) {
            m_outlet->removeWidget(entrada.pagina);
        }
        entrada.pagina->deleteLater();
    }
}

void Router::desempilhar() {
    if (!podeDesempilhar()) {
        return;
    }
    remover(*m_pilha.back());
    m_pilha.pop_back();
    QWidget *atual = m_pilha.back()->pagina;
    if (atual) {
        m_outlet->setCurrentWidget(atual);
        focar(atual);
    }
    Q_EMIT pilhaMudou();
}

bool Router::podeDesempilhar() const {
    return m_outlet && m_pilha.size() > 1;
}

QCoro::Task<bool> Router::desempilharSePuder() {
    if (!podeDesempilhar()) {
        co_return false;
    }
    const QPointer<QWidget> topo = m_pilha.back()->pagina;
    if (auto *pagina = dynamic_cast<IPaginaRota *>(topo.data())) {
        const bool pode = co_await m_escopo->guard(pagina->podeSair());
        // The page may have gone, or another route come, while the page was deciding.
        if (!topo || !pode || paginaAtual() != topo) {
            co_return false;
        }
    }
    desempilhar();
    co_return true;
}

QString Router::caminhoAtual() const {
    return m_pilha.empty() ? QString() : m_pilha.back()->path;
}

QString Router::caminhoFilhoAtual() const {
    return m_pilha.empty() || !m_pilha.back()->filho ? QString() : m_pilha.back()->pathFilho;
}

QWidget *Router::paginaAtual() const {
    return m_pilha.empty() ? nullptr : m_pilha.back()->pagina.data();
}

QWidget *Router::filhoAtual() const {
    return m_pilha.empty() ? nullptr : m_pilha.back()->filho.data();
}

bool Router::naPilha(const QWidget *pagina) const {
    return pagina && std::any_of(m_pilha.begin(), m_pilha.end(), [pagina](const auto &entrada) {
               return entrada->pagina.data() == pagina;
           });
}

int Router::tamanhoPilha() const {
    return static_cast<int>(m_pilha.size());
}

Injector &Router::injector() const {
    return m_raiz->injector();
}

#include "router.moc"
