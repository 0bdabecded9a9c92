// Sending services to the local management database: the back-end as the weighing screen uses it
// (coroutines on the UI thread, libpq on workers) against the same statements run directly with
// libpqxx from plain threads, with 1 and with 8 senders on distinct comandas, each sender on one
// connection kept between its services on both sides. Prints ms per service, services per second
// and the ratio of the two times.
// Needs the server of scripts/start-postgres.sh (bench/run.sh starts it).
#include "database/banco_local.h"
#include "hub/hub_atendimento_trama.h"
#include "records/vinculacao/vinculacao_service.h"
#include "utils/app_exception.h"
#include "utils/deployment_settings.h"

#include "servico_direto.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <pqxx/pqxx>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::string conexaoDireta(const char *aplicacao) {
    return QStringLiteral("host=%1 port=%2 dbname=OrnaDB user=postgres password=%3 "
                          "sslmode=prefer application_name=%4")
        .arg(qEnvironmentVariable("QUILORA_PG_TESTE_HOST"),
             qEnvironmentVariable("QUILORA_PG_TESTE_PORTA"),
             qEnvironmentVariable("QUILORA_TRAMA_SENHA_BANCO"), QString::fromLatin1(aplicacao))
        .toStdString();
}

void prepararTabelas(pqxx::connection &admin, int comandas) {
    QFile arquivo(QStringLiteral(QUILORA_TRAMA_ESQUEMA_SQL));
    if (!arquivo.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the stand-in tables");
    }
    pqxx::nontransaction n(admin);
    n.exec(arquivo.readAll().toStdString());
    n.exec("INSERT INTO prod_unidade (id_prod_unidade, numero_casas_decimais) VALUES (1, 3);"
           "INSERT INTO produto (id_produto, descricao, preco_venda, id_prod_unidade) "
           "VALUES (2, 'Buffet por quilo', 59.90, 1);"
           "INSERT INTO config_quilora_vinculacao VALUES ('vinc-bench');"
           "INSERT INTO comanda (numero) SELECT g FROM generate_series(1, " +
           std::to_string(comandas * 2) + ") g");
}

AtendimentoEntity atendimento(int comanda) {
    AtendimentoEntity a;
    a.produto = ProdutoEntity{QStringLiteral("Buffet por quilo"), 59.9, QStringLiteral("2"), 3};
    a.qtd = 0.412;
    a.numeroAtendimento = QString::number(comanda);
    a.idVinculacao = QStringLiteral("vinc-bench");
    return a;
}

QCoro::Task<> remetente(HubAtendimentoTrama *hub, int comanda, int envios, int *falhas) {
    for (int i = 0; i < envios; ++i) {
        AtendimentoEntity a = atendimento(comanda);
        try {
            co_await hub->enviarAtendimento(a);
        } catch (const AppException &e) {
            std::fprintf(stderr, "%s\n", qPrintable(e.message()));
            ++*falhas;
        }
    }
}

using Hubs = std::vector<std::unique_ptr<HubAtendimentoTrama>>;

QCoro::Task<> rodarHub(const Hubs *hubs, int envios, int *falhas) {
    std::vector<QCoro::Task<>> tarefas;
    for (std::size_t r = 0; r < hubs->size(); ++r) {
        tarefas.push_back(remetente((*hubs)[r].get(), static_cast<int>(r) + 1, envios, falhas));
    }
    for (auto &t : tarefas) {
        co_await std::move(t);
    }
}

// Each sender's hub keeps its connection from one round to the next.
double medirHub(const Hubs &hubs, int envios) {
    int falhas = 0;
    QEventLoop laco;
    QElapsedTimer relogio;
    relogio.start();
    auto tudo = [](const Hubs *h, int e, int *f, QEventLoop *fim) -> QCoro::Task<> {
        co_await rodarHub(h, e, f);
        // Queued: the sends may all end before the loop below has started.
        QMetaObject::invokeMethod(fim, &QEventLoop::quit, Qt::QueuedConnection);
    };
    auto tarefa = tudo(&hubs, envios, &falhas, &laco);
    // Sleeps in the event loop while the workers wait for the server, as the application does
    // (a polling loop here would take a core from the server and the workers). Bounded: every
    // statement has the back-end's own time limits.
    laco.exec();
    const double ms = static_cast<double>(relogio.nsecsElapsed()) / 1e6;
    if (falhas) {
        throw std::runtime_error("hub sending failed");
    }
    return ms;
}

// The same statements straight on libpqxx, in the hub's order and in one transaction as the
// hub runs them, on one connection kept by each sender as the hub keeps its own.
void remetenteDireto(pqxx::connection &c, int comanda, int envios) {
    for (int i = 0; i < envios; ++i) {
        pqxx::work w(c);
        const std::string codigo = bench::inicioDoServico(w);
        w.exec_params("SELECT id_comanda FROM comanda WHERE numero = $1 FOR UPDATE", comanda);
        auto aberto = w.exec_params(
            "SELECT atendimento.id_atendimento FROM atendimento LEFT JOIN comanda ON "
            "comanda.id_comanda = atendimento.id_comanda WHERE comanda.numero = $1 AND "
            "atendimento.inativo = FALSE AND atendimento.id_caixa IS NULL LIMIT 1",
            comanda);
        long long id = 0;
        if (!aberto.empty()) {
            id = aberto[0][0].as<long long>();
        } else {
            auto idComanda =
                w.exec_params("SELECT id_comanda FROM comanda WHERE numero = $1 LIMIT 1", comanda);
            auto novo = w.exec_params(
                "INSERT INTO atendimento (data_hora_abertura, id_comanda) VALUES ($1, $2) "
                "RETURNING id_atendimento, numero_atendimento",
                QDateTime::currentDateTime()
                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                    .toStdString(),
                idComanda[0][0].as<long long>());
            id = novo[0][0].as<long long>();
        }
        auto fechamento =
            w.exec_params("SELECT em_fechamento FROM atendimento WHERE id_atendimento = $1", id);
        if (fechamento[0][0].as<bool>()) {
            throw std::runtime_error("closing");
        }
        w.exec_params("INSERT INTO atendimento_item (id_atendimento, id_produto, qtd, "
                      "preco_bruto_unitario, desconto_percentual, data_hora_inclusao, "
                      "acrescimo_reais_unitario, codigo_pedido) VALUES ($1, $2, $3, $4, $5, $6, "
                      "$7, $8)",
                      id, "2", "0.412", "59.9", "0",
                      QDateTime::currentDateTime()
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
                          .toStdString(),
                      "0", codigo);
        // The transaction's id, which the hub reads before every COMMIT to settle a lost answer.
        w.exec("SELECT txid_current()");
        w.commit();
    }
}

using Conexoes = std::vector<std::unique_ptr<pqxx::connection>>;

double medirDireto(Conexoes &conexoes, int envios) {
    const int remetentes = static_cast<int>(conexoes.size());
    QElapsedTimer relogio;
    relogio.start();
    std::vector<std::thread> threads;
    for (int r = 0; r < remetentes; ++r) {
        // Comandas apart from the hub's, so both start from a comanda without a service.
        threads.emplace_back(remetenteDireto, std::ref(*conexoes[r]), remetentes + r + 1, envios);
    }
    for (auto &t : threads) {
        t.join();
    }
    return static_cast<double>(relogio.nsecsElapsed()) / 1e6;
}

double mediana(std::vector<double> valores) {
    std::sort(valores.begin(), valores.end());
    const std::size_t n = valores.size();
    return n % 2 ? valores[n / 2] : (valores[n / 2 - 1] + valores[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUILORA_PG_TESTE_HOST") ||
        qEnvironmentVariableIsEmpty("QUILORA_TRAMA_SENHA_BANCO")) {
        std::fprintf(stderr, "source scripts/start-postgres.sh first\n");
        return 2;
    }
    const int envios = argc > 1 ? std::atoi(argv[1]) : 200;
    // The pairing goes into a settings database of its own.
    QTemporaryDir dir;
    qputenv("QUILORA_DADOS", QFile::encodeName(dir.path()));
    DeploymentSettings::recarregar();
    VinculacaoEntity vinculacao(
        BaseEntityFields::novo(), QStringLiteral("12345678000199"), QStringLiteral("Bench"),
        qEnvironmentVariable("QUILORA_PG_TESTE_HOST"),
        qEnvironmentVariable("QUILORA_PG_TESTE_PORTA"), true, VinculacaoAplicativoEnum::trama,
        std::nullopt, QStringLiteral("vinc-bench"), 1);
    auto servico = std::make_shared<VinculacaoService>();
    servico->saveOrUpdate(vinculacao);

    pqxx::connection admin(conexaoDireta("quilora_teste"));
    {
        pqxx::nontransaction n(admin);
        n.exec("SELECT pg_advisory_lock(5432915)");
    }
    try {
        for (const int remetentes : {1, 8}) {
            // Short rounds of the two sides in turn, so that the load of the machine and the
            // growth of the tables weigh on both alike; the connections are opened before, kept
            // by each sender on both sides, and not timed.
            constexpr int rodadas = 20;
            const int porRodada = std::max(1, envios / remetentes / rodadas);
            const int total = porRodada * remetentes * rodadas;
            prepararTabelas(admin, remetentes);
            Hubs hubs;
            Conexoes conexoes;
            for (int r = 0; r < remetentes; ++r) {
                hubs.push_back(std::make_unique<HubAtendimentoTrama>(servico));
                conexoes.push_back(
                    std::make_unique<pqxx::connection>(conexaoDireta("quilora_bench_direto")));
            }
            medirHub(hubs, 2); // warm-up: threads, the hubs' connections, first statements
            medirDireto(conexoes, 2);
            prepararTabelas(admin, remetentes);
            double hub = 0;
            double direto = 0;
            std::vector<double> razoes;
            for (int r = 0; r < rodadas; ++r) {
                const double h = medirHub(hubs, porRodada);
                const double d = medirDireto(conexoes, porRodada);
                hub += h;
                direto += d;
                razoes.push_back(h / d);
            }
            std::sort(razoes.begin(), razoes.end());
            std::printf("trama envio, %d sender%s, %d services: hub %.2f ms/service %.0f/s, "
                        "libpqxx %.2f ms/service %.0f/s, ratio %.2f (goal <= 1.05), rounds of %d: "
                        "median %.2f, %.2f to %.2f\n",
                        remetentes, remetentes == 1 ? "" : "s", total, hub * remetentes / total,
                        total * 1000.0 / hub, direto * remetentes / total, total * 1000.0 / direto,
                        hub / direto, porRodada * remetentes, mediana(razoes), razoes.front(),
                        razoes.back());
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "benchmark failed: %s\n", e.what());
        return 1;
    }
    BancoLocal::fecharConexoes();
    return 0;
}
