// Whole weighings, one after another, through the weighing route of the application: a scale
// simulator on a pseudo-terminal (its own process) gets a plate, the screen weighs it, prices it,
// sends the service to the local management database (the PostgreSQL server of
// scripts/start-postgres.sh), prints the comanda ticket (to /dev/null as a USB printer) and goes
// back to "COLOQUE O PRATO" once the plate is lifted. The polling and the stabiliser run with
// short periods (injected, as the tests do) so that hundreds of weighings fit in minutes.
//
// Prints:
//   - the answer: from reading the scale answer that makes the weight stable to the paint of the
//     screen showing that weight and its price (the program's QUILORA_BENCH_MARCAS hook), median
//     and 99th percentile;
//   - the cost of one weighing: CPU time from the stable weight to the service sent and the
//     ticket printed, against the same steps done bare in the same process right after each
//     weighing (the service's statements straight on libpqxx, the sales journal's writes on bare
//     SQLite, the ticket built and written, a repaint of the weighing screen's yardstick window
//     showing the plate's texts); and, for context, the same with a minimal window without text
//     repainted instead;
//   - with 2000 weighings or more, the soak: resident memory, open descriptors and time per
//     weighing over the first and the last thousand.
//
// The soak also runs in the test store (--loja-teste), whose weighings the screen simulates by
// itself (a weight every round of its loop, nothing sent or printed), its rounds shortened the
// same way.
//
// Usage: bench_pesagem_ciclo --simulador PATH [--pesagens N] [--custo N]   (default 300 weighings)
//        bench_pesagem_ciclo --loja-teste [--pesagens N]                   (default 5000)
#include "app/app_module.h"
#include "comprovante/comprovante_documento.h"
#include "core/router.h"
#include "database/banco_local.h"
#include "janela_textos.h"
#include "marcas/marcas_tempo.h"
#include "pesagem/pesagem_controller.h"
#include "pesagem/pesagem_page.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "servico_direto.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"
#include "utils/process_info.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QUuid>

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;

namespace {

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

int descritoresAbertos() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                                .size());
}

double mediana(std::vector<double> v) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double percentil(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    const auto i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

std::string conexaoDireta() {
    return QStringLiteral("host=%1 port=%2 dbname=OrnaDB user=postgres password=%3 "
                          "sslmode=prefer application_name=quilora_bench_direto")
        .arg(qEnvironmentVariable("QUILORA_PG_TESTE_HOST"),
             qEnvironmentVariable("QUILORA_PG_TESTE_PORTA"),
             qEnvironmentVariable("QUILORA_TRAMA_SENHA_BANCO"))
        .toStdString();
}

void prepararBanco() {
    QFile arquivo(QStringLiteral(QUILORA_TRAMA_ESQUEMA_SQL));
    if (!arquivo.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("cannot read the stand-in tables");
    }
    pqxx::connection admin(conexaoDireta());
    pqxx::nontransaction n(admin);
    n.exec(arquivo.readAll().toStdString());
    n.exec("INSERT INTO prod_unidade (id_prod_unidade, numero_casas_decimais) VALUES (1, 3);"
           "INSERT INTO produto (id_produto, descricao, preco_venda, id_prod_unidade) "
           "VALUES (1, 'Buffet livre', 79.90, 1), (2, 'Buffet por quilo', 59.90, 1);"
           "INSERT INTO config_quilora (senha, id_produto_buffet_livre, "
           "produto_buffet_livre_habilitado, id_produto_buffet_kg) VALUES ('1234', 1, TRUE, 2);"
           "INSERT INTO config_quilora_vinculacao VALUES ('vinc-bench');"
           "INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Quilora')");
}

// The service of a printed comanda, as the back-end stores it, straight on libpqxx: the same
// statements in one transaction (the pairing check, the look for an item stored by an earlier
// send, the service, its item, the transaction's id), on the connection kept between services
// as the back-end keeps its own.
void servicoDireto(pqxx::connection &c, double peso) {
    pqxx::work w(c);
    const std::string codigo = bench::inicioDoServico(w);
    const auto agora = [] {
        return QDateTime::currentDateTime()
            .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))
            .toStdString();
    };
    const auto novo = w.exec_params("INSERT INTO atendimento (data_hora_abertura) VALUES ($1) "
                                    "RETURNING id_atendimento, numero_atendimento",
                                    agora());
    const long long id = novo[0][0].as<long long>();
    const auto fechamento =
        w.exec_params("SELECT em_fechamento FROM atendimento WHERE id_atendimento = $1", id);
    if (fechamento[0][0].as<bool>()) {
        throw std::runtime_error("closing");
    }
    w.exec_params("INSERT INTO atendimento_item (id_atendimento, id_produto, qtd, "
                  "preco_bruto_unitario, desconto_percentual, data_hora_inclusao, "
                  "acrescimo_reais_unitario, codigo_pedido) VALUES ($1, $2, $3, $4, $5, $6, $7, "
                  "$8)",
                  id, "2", QString::number(peso, 'g', 17).toStdString(), "59.9", "0", agora(), "0",
                  codigo);
    w.exec("SELECT txid_current()");
    w.commit();
}

// The sales journal's writes of the same weighing on bare SQLite, as durable as the station's
// (rollback journal, full sync): the earlier plate's row closed, the new one written before the
// send, its transaction id before COMMIT, then stored with its number, then printed. One kept
// connection, statements prepared once.
class DiarioDireto {
public:
    explicit DiarioDireto(const QString &caminho) {
        if (sqlite3_open_v2(QFile::encodeName(caminho).constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            throw std::runtime_error("cannot open the bare journal");
        }
        executar("PRAGMA journal_mode = DELETE; PRAGMA synchronous = FULL;"
                 "CREATE TABLE IF NOT EXISTS venda (id TEXT PRIMARY KEY NOT NULL, criado TEXT NOT "
                 "NULL, deletado TEXT, alterado TEXT, peso REAL NOT NULL, valor REAL NOT NULL, "
                 "txid INTEGER, situacao INTEGER NOT NULL, numero TEXT, atendimento TEXT NOT "
                 "NULL)");
        m_fechar = preparar("UPDATE venda SET deletado = ?1 WHERE deletado IS NULL AND "
                            "situacao IN (1, 2)");
        m_abrir = preparar("INSERT INTO venda (id, criado, peso, valor, situacao, atendimento) "
                           "VALUES (?1, ?2, ?3, ?4, 0, ?5)");
        m_txid = preparar("UPDATE venda SET txid = ?2, alterado = ?3 WHERE id = ?1");
        m_registrar = preparar("UPDATE venda SET situacao = 1, numero = ?2, atendimento = ?4, "
                               "alterado = ?3 WHERE id = ?1");
        m_concluir = preparar("UPDATE venda SET situacao = 2, alterado = ?2 WHERE id = ?1");
    }
    ~DiarioDireto() {
        for (sqlite3_stmt *st : {m_fechar, m_abrir, m_txid, m_registrar, m_concluir}) {
            sqlite3_finalize(st);
        }
        sqlite3_close(m_db);
    }
    DiarioDireto(const DiarioDireto &) = delete;
    DiarioDireto &operator=(const DiarioDireto &) = delete;

    // `atendimento`: the service as the station writes it down, about the size of its JSON.
    void venda(const std::string &codigo, double peso, const std::string &atendimento) {
        const std::string agora = QDateTime::currentDateTime()
                                      .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))
                                      .toStdString();
        texto(m_fechar, 1, agora);
        passo(m_fechar);
        texto(m_abrir, 1, codigo);
        texto(m_abrir, 2, agora);
        sqlite3_bind_double(m_abrir, 3, peso);
        sqlite3_bind_double(m_abrir, 4, peso * 59.9);
        texto(m_abrir, 5, atendimento);
        passo(m_abrir);
        texto(m_txid, 1, codigo);
        sqlite3_bind_int64(m_txid, 2, ++m_ultimoTxid);
        texto(m_txid, 3, agora);
        passo(m_txid);
        texto(m_registrar, 1, codigo);
        texto(m_registrar, 2, "#5001");
        texto(m_registrar, 3, agora);
        texto(m_registrar, 4, atendimento);
        passo(m_registrar);
        texto(m_concluir, 1, codigo);
        texto(m_concluir, 2, agora);
        passo(m_concluir);
    }

private:
    void executar(const char *sql) {
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
    }
    sqlite3_stmt *preparar(const char *sql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &st, nullptr) != SQLITE_OK) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
        return st;
    }
    static void texto(sqlite3_stmt *st, int i, const std::string &valor) {
        sqlite3_bind_text(st, i, valor.data(), static_cast<int>(valor.size()), SQLITE_TRANSIENT);
    }
    void passo(sqlite3_stmt *st) {
        const int r = sqlite3_step(st);
        sqlite3_reset(st);
        if (r != SQLITE_DONE) {
            throw std::runtime_error(sqlite3_errmsg(m_db));
        }
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_fechar = nullptr;
    sqlite3_stmt *m_abrir = nullptr;
    sqlite3_stmt *m_txid = nullptr;
    sqlite3_stmt *m_registrar = nullptr;
    sqlite3_stmt *m_concluir = nullptr;
    long long m_ultimoTxid = 0;
};

// The ticket of the same weighing laid out, turned into bytes and written to the same sink.
QCoro::Task<qsizetype> ticketDireto(AtendimentoEntity atendimento,
                                    ImpressoraConfigEntity impressora, VinculacaoEntity vinculacao,
                                    ComandasConfigEntity comandas) {
    ImprimirComandaDocumento d(std::move(atendimento), std::move(impressora), std::move(vinculacao),
                               std::move(comandas));
    co_await d.montar();
    const QByteArray bytes = co_await d.comprovante.getBytes();
    const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        [[maybe_unused]] const auto escrito =
            ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
        ::close(fd);
    }
    co_return bytes.size();
}

// The stable-making reading of each plate and the first paint showing its weight, from the
// program's time marks: readings ('L') are followed by their weight ('P'). As the stored
// "Rápida" rule: the weight is stable at the first of its equal weights in a row that is the third
// or later and comes `faixa` or more after the first.
std::vector<double> latencias(const QString &arquivo, std::chrono::milliseconds faixa) {
    QFile f(arquivo);
    std::vector<double> resultado;
    if (!f.open(QIODevice::ReadOnly)) {
        return resultado;
    }
    qint64 ultimaLeitura = 0;
    double anterior = -1;
    int iguais = 0;
    qint64 inicio = 0;
    bool marcado = false;
    std::optional<std::pair<qint64, double>> estavel;
    while (!f.atEnd()) {
        const QList<QByteArray> campos = f.readLine().trimmed().split(' ');
        if (campos.size() != 3) {
            continue;
        }
        const char evento = campos[0].at(0);
        const qint64 ns = campos[1].toLongLong();
        const double valor = campos[2].toDouble();
        if (evento == 'L') {
            ultimaLeitura = ns;
        } else if (evento == 'P') {
            if (iguais == 0 || valor != anterior) {
                anterior = valor;
                iguais = 1;
                inicio = ns;
                marcado = false;
            } else {
                ++iguais;
            }
            if (!marcado && iguais >= 3 && ns - inicio >= std::chrono::nanoseconds(faixa).count() &&
                valor >= 0.001) {
                estavel = {ultimaLeitura, valor};
                marcado = true;
            }
        } else if (evento == 'T' && estavel && std::abs(valor - estavel->second) < 1e-9) {
            resultado.push_back(static_cast<double>(ns - estavel->first) / 1e6);
            estavel.reset();
        }
    }
    return resultado;
}

struct Soma {
    double libpqxx = 0;
    double diario = 0;
    double ticket = 0;
    double repaint = 0;
    // The weighing screen's yardstick window showing this plate's texts, repainted.
    double repaintTextos = 0;
};

class Ciclo : public QObject {
public:
    // The accelerated pace's span of equal readings ("Rápida", the stored default), a few polls.
    static constexpr std::chrono::milliseconds faixaEstavel{60};

    enum class Fase { livre, pesando, vendendo, enviando, retirando, fim };

    Ciclo(PesagemController &controller, QProcess *simulador, QWidget &minima,
          bench::JanelaTextos &textos, int pesagens, int custo)
        : m_lojaTeste(simulador == nullptr)
        , m_controller(controller)
        , m_simulador(simulador)
        , m_minima(minima)
        , m_textos(textos)
        , m_pesagens(pesagens)
        , m_custo(custo)
        , m_conexao(conexaoDireta()) {
        connect(&controller, &PesagemController::telaMudou, this,
                [this, ultimo = controller.status()]() mutable {
                    if (m_controller.status() != ultimo) {
                        ultimo = m_controller.status();
                        aoMudar(ultimo);
                    }
                });
        // Bounded: a weighing that does not end within this fails the run.
        m_vigia.setSingleShot(true);
        m_vigia.setInterval(20s);
        connect(&m_vigia, &QTimer::timeout, this, [this] {
            // A scale error's restart may have left the screen ready without a new status.
            if (m_fase == Fase::retirando &&
                m_controller.status() == EnumStatusPesagem::coloqueOPrato) {
                concluir();
                return;
            }
            falhar(QStringLiteral("weighing %1 did not end (phase %2, status %3, error \"%4\")")
                       .arg(m_feitas + 1)
                       .arg(static_cast<int>(m_fase))
                       .arg(static_cast<int>(m_controller.status()))
                       .arg(PesagemPage::textoDoErro(m_controller.mensagemErro())));
        });
    }

    void iniciar() {
        // The monitor opens the port a moment after the screen: the first plate waits for it.
        QTimer::singleShot(500ms, this, [this] { porPrato(); });
    }

    int codigo() const { return m_codigo; }

    // Paints of the weighing screen while a weighing is being sold and sent.
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (evento->type() == QEvent::Paint &&
            (m_fase == Fase::vendendo || m_fase == Fase::enviando)) {
            ++m_pinturas;
        }
        return QObject::eventFilter(objeto, evento);
    }

    void imprimir() const {
        if (!m_lojaTeste) {
            imprimirPesagens();
        }
        if (m_marcos.size() >= 2) {
            const Marco &primeiro = m_marcos.front();
            const Marco &ultimo = m_marcos.back();
            const char *onde = m_lojaTeste ? "test store" : "local database";
            std::printf("soak, %s, %d weighings: resident %ld KiB after the first 1000, %ld KiB "
                        "at the end, growth %ld KiB (goal < 2048)\n",
                        onde, m_feitas, primeiro.rssKb, ultimo.rssKb,
                        ultimo.rssKb - primeiro.rssKb);
            std::printf("soak, %s, %d weighings: open descriptors %d after the first 1000, %d at "
                        "the end, growth %d (goal 0)\n",
                        onde, m_feitas, primeiro.descritores, ultimo.descritores,
                        ultimo.descritores - primeiro.descritores);
            const double t0 = mediaTempo(0, 1000);
            const double t1 = mediaTempo(m_feitas - 1000, m_feitas);
            std::printf("soak, %s, %d weighings: %.2f ms per weighing over the first 1000, %.2f ms "
                        "over the last 1000, ratio %.3f (goal 0.9 to 1.1)\n",
                        onde, m_feitas, t0, t1, t0 > 0 ? t1 / t0 : 0);
            const double c0 = mediaTempo(0, 1000, true);
            const double c1 = mediaTempo(m_feitas - 1000, m_feitas, true);
            std::printf("soak, %s, %d weighings: CPU %.2f ms per weighing over the first 1000, "
                        "%.2f ms over the last 1000, ratio %.3f\n",
                        onde, m_feitas, c0, c1, c0 > 0 ? c1 / c0 : 0);
        }
        std::fflush(stdout);
    }

    void imprimirPesagens() const {
        const std::vector<double> lat = latencias(m_arquivoMarcas, faixaEstavel);
        std::printf("answer (stable reading to painted weight and price): %zu weighings, median "
                    "%.2f ms, p99 %.2f ms (goal p99 <= 10 ms)\n",
                    lat.size(), mediana(lat), percentil(lat, 0.99));
        std::vector<double> libpqxx, diario, ticket, repaint, soma, repaintTextos, somaTextos;
        for (const Soma &s : m_somas) {
            libpqxx.push_back(s.libpqxx);
            ticket.push_back(s.ticket);
            repaint.push_back(s.repaint);
            diario.push_back(s.diario);
            soma.push_back(s.libpqxx + s.diario + s.ticket + s.repaint);
            repaintTextos.push_back(s.repaintTextos);
            somaTextos.push_back(s.libpqxx + s.diario + s.ticket + s.repaintTextos);
        }
        const double custo = mediana(m_cpuPesagem);
        // The bare steps' repaint shows the plate's new weight and price at the weighing screen's
        // sizes (its yardstick window), as a weighing does.
        const double bareTextos = mediana(somaTextos);
        std::printf(
            "weighing cost (CPU, median of %zu): %.2f ms per weighing, bare steps %.2f ms "
            "(libpqxx service %.2f, journal %.2f, ticket %.3f, repaint of the plate's texts "
            "%.3f), ratio %.2f (goal <= 1.05)\n",
            m_somas.size(), custo, bareTextos, mediana(libpqxx), mediana(diario), mediana(ticket),
            mediana(repaintTextos), bareTextos > 0 ? custo / bareTextos : 0);
        // Context: a repaint of a window without text is cheaper than any weighing's.
        const double bare = mediana(soma);
        std::printf("  the bare steps with a window without text repainted instead: %.2f ms (its "
                    "repaint %.3f), ratio %.2f (context)\n",
                    bare, mediana(repaint), bare > 0 ? custo / bare : 0);
        std::printf("weighing cost: %.1f paints of the weighing screen per weighing sold, %.2f ms "
                    "CPU a paint; scale errors shown %d\n",
                    m_feitas > 0 ? double(m_pinturas) / m_feitas : 0, m_cpuPintura, m_errosBalanca);
        std::fflush(stdout);
    }

    void definirArquivoMarcas(const QString &arquivo) { m_arquivoMarcas = arquivo; }
    // CPU of one paint of the weighing screen as it stands, over a few repaints.
    void medirPintura(QWidget &pagina) {
        constexpr int vezes = 50;
        const double t = cpuMs();
        for (int i = 0; i < vezes; ++i) {
            [[maybe_unused]] const QPixmap imagem = pagina.grab();
        }
        m_cpuPintura = (cpuMs() - t) / vezes;
    }
    void definirRegistros(AtendimentoEntity atendimento, ImpressoraConfigEntity impressora,
                          VinculacaoEntity vinculacao, ComandasConfigEntity comandas) {
        m_atendimento = std::move(atendimento);
        m_impressora = std::move(impressora);
        m_vinculacao = std::move(vinculacao);
        m_comandas = std::move(comandas);
    }

private:
    struct Marco {
        long rssKb;
        int descritores;
    };

    double mediaTempo(int de, int ate, bool cpu = false) const {
        const std::vector<double> &valores = cpu ? m_cpus : m_tempos;
        double total = 0;
        for (int i = std::max(0, de); i < ate; ++i) {
            total += valores[static_cast<size_t>(i)];
        }
        return ate > de ? total / (ate - de) : 0;
    }

    void comando(const QString &linha) { m_simulador->write((linha + QLatin1Char('\n')).toUtf8()); }

    void porPrato() {
        m_cpuPrato = cpuMs();
        m_inicio.start();
        m_vigia.start();
        if (m_lojaTeste) {
            // The test store weighs by itself: a plate every round of the loop.
            m_fase = Fase::pesando;
            return;
        }
        // A different weight each plate, 0.200 to 0.699 kg, so no two plates in a row look alike.
        m_peso = 0.200 + static_cast<double>((m_feitas * 7) % 500) / 1000.0;
        m_fase = Fase::pesando;
        comando(QStringLiteral("peso %1").arg(m_peso, 0, 'f', 3));
    }

    void aoMudar(EnumStatusPesagem s) {
        if (m_controller.hasError() && !m_erroNaTela) {
            // A garbled answer under load: the screen shows it and starts the monitor again;
            // the weighing goes on (the watchdog ends the run if it never does).
            ++m_errosBalanca;
            std::fprintf(
                stderr, "scale error during weighing %d: %s\n", m_feitas + 1,
                qPrintable(PesagemPage::textoDoErro(m_controller.mensagemErro()).left(60)));
        }
        m_erroNaTela = m_controller.hasError();
        if (m_lojaTeste) {
            // The simulated weight shown, then the screen ready for the next.
            if (m_fase == Fase::pesando && s == EnumStatusPesagem::retireOPrato) {
                m_fase = Fase::retirando;
            } else if (m_fase == Fase::retirando && s == EnumStatusPesagem::coloqueOPrato) {
                concluir();
            }
            return;
        }
        switch (m_fase) {
        case Fase::pesando:
            if (s == EnumStatusPesagem::retireOPrato) {
                m_cpuInicio = cpuMs();
                m_fase = Fase::vendendo;
            }
            break;
        case Fase::vendendo:
            if (s == EnumStatusPesagem::aguarde) {
                m_fase = Fase::enviando;
            } else if (s == EnumStatusPesagem::erroEnvioAtendimento) {
                falhar(QStringLiteral("the service was not sent"));
            }
            break;
        case Fase::enviando:
            if (s == EnumStatusPesagem::retireOPrato || s == EnumStatusPesagem::coloqueOPrato) {
                m_cpuPesagem.push_back(cpuMs() - m_cpuInicio);
                m_fase = Fase::retirando;
                comando(QStringLiteral("peso 0"));
            } else if (s == EnumStatusPesagem::erroEnvioAtendimento) {
                falhar(QStringLiteral("the service was not sent"));
            }
            break;
        case Fase::retirando:
            if (s == EnumStatusPesagem::coloqueOPrato) {
                concluir();
            }
            break;
        case Fase::livre:
        case Fase::fim:
            break;
        }
    }

    void concluir() {
        m_vigia.stop();
        m_tempos.push_back(static_cast<double>(m_inicio.nsecsElapsed()) / 1e6);
        m_cpus.push_back(cpuMs() - m_cpuPrato);
        ++m_feitas;
        m_fase = Fase::livre;
        // Out of the status signal: the bare steps block this thread for a while.
        QMetaObject::invokeMethod(
            this, [this] { proxima(); }, Qt::QueuedConnection);
    }

    void proxima() {
        if (m_feitas <= m_custo) {
            medirPassosDiretos();
        }
        if (m_feitas % 1000 == 0) {
            // The marks go to their file every thousand weighings, so their buffer stays the
            // same size all day.
            MarcasTempo::gravar();
            m_marcos.push_back({ProcessInfo::residenteKb(), descritoresAbertos()});
        }
        if (m_feitas >= m_pesagens) {
            m_fase = Fase::fim;
            m_codigo = 0;
            MarcasTempo::gravar();
            qApp->quit();
            return;
        }
        porPrato();
    }

    void medirPassosDiretos() {
        Soma s;
        double t = cpuMs();
        try {
            if (!m_direta) {
                m_direta = std::make_unique<pqxx::connection>(m_conexao);
            }
            servicoDireto(*m_direta, m_peso);
        } catch (const std::exception &e) {
            falhar(QStringLiteral("bare libpqxx: %1").arg(QString::fromUtf8(e.what())));
            return;
        }
        s.libpqxx = cpuMs() - t;
        t = cpuMs();
        try {
            if (!m_diarioDireto) {
                m_diarioDireto = std::make_unique<DiarioDireto>(
                    QDir::temp().filePath(QStringLiteral("quilora-bench-diario-%1.db")
                                              .arg(QCoreApplication::applicationPid())));
            }
            const std::string codigo =
                QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            m_diarioDireto->venda(codigo, m_peso, m_jsonAtendimento);
        } catch (const std::exception &e) {
            falhar(QStringLiteral("bare journal: %1").arg(QString::fromUtf8(e.what())));
            return;
        }
        s.diario = cpuMs() - t;
        t = cpuMs();
        AtendimentoEntity a = m_atendimento;
        a.peso = m_peso;
        a.qtd = m_peso;
        a.precoPesagem = m_peso * 59.9;
        a.precoFinal = a.precoPesagem;
        a.numeroAtendimento = QStringLiteral("#%1").arg(5001 + m_feitas);
        auto tarefa = ticketDireto(a, m_impressora, m_vinculacao, m_comandas);
        // Builds without waiting on anything: done when it returns.
        if (!tarefa.isReady()) {
            falhar(QStringLiteral("the bare ticket waited"));
            return;
        }
        s.ticket = cpuMs() - t;
        t = cpuMs();
        m_minima.repaint();
        s.repaint = cpuMs() - t;
        t = cpuMs();
        m_textos.mostrar(m_peso);
        m_textos.repaint();
        s.repaintTextos = cpuMs() - t;
        m_somas.push_back(s);
    }

    void falhar(const QString &motivo) {
        if (m_fase == Fase::fim) {
            return;
        }
        m_fase = Fase::fim;
        std::fprintf(stderr, "bench_pesagem_ciclo: %s\n", qPrintable(motivo));
        m_codigo = 1;
        qApp->quit();
    }

    const bool m_lojaTeste;
    PesagemController &m_controller;
    QProcess *m_simulador;
    QWidget &m_minima;
    bench::JanelaTextos &m_textos;
    const int m_pesagens;
    const int m_custo;
    const std::string m_conexao;
    std::unique_ptr<pqxx::connection> m_direta;
    std::unique_ptr<DiarioDireto> m_diarioDireto;
    // About the size of the service the station writes down in its journal.
    std::string m_jsonAtendimento = std::string(420, 'x');
    QString m_arquivoMarcas;
    AtendimentoEntity m_atendimento;
    ImpressoraConfigEntity m_impressora;
    VinculacaoEntity m_vinculacao;
    ComandasConfigEntity m_comandas;

    Fase m_fase = Fase::livre;
    int m_feitas = 0;
    int m_codigo = 1;
    double m_peso = 0;
    double m_cpuInicio = 0;
    double m_cpuPrato = 0;
    bool m_erroNaTela = false;
    double m_cpuPintura = 0;
    int m_errosBalanca = 0;
    int m_pinturas = 0;
    std::vector<double> m_cpus;
    QElapsedTimer m_inicio;
    QTimer m_vigia;
    std::vector<double> m_cpuPesagem;
    std::vector<Soma> m_somas;
    std::vector<double> m_tempos;
    std::vector<Marco> m_marcos;
};

int valorDe(const QStringList &args, const QString &nome, int padrao) {
    const qsizetype i = args.indexOf(nome);
    return i >= 0 && i + 1 < args.size() ? std::max(1, args.at(i + 1).toInt()) : padrao;
}

} // namespace

int main(int argc, char **argv) {
    // The program's time marks, before anything asks whether they are on.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString arquivoMarcas = dir.filePath(QStringLiteral("marcas.txt"));
    qputenv("QUILORA_BENCH_MARCAS", QFile::encodeName(arquivoMarcas));
    qputenv("QUILORA_DADOS", QFile::encodeName(dir.filePath(QStringLiteral("dados"))));

    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool lojaTeste = args.contains(QStringLiteral("--loja-teste"));
    const qsizetype iSimulador = args.indexOf(QStringLiteral("--simulador"));
    if (!lojaTeste && (iSimulador < 0 || iSimulador + 1 >= args.size())) {
        std::fprintf(stderr, "uso: bench_pesagem_ciclo --simulador CAMINHO [--pesagens N] "
                             "[--custo N] | --loja-teste [--pesagens N]\n");
        return 2;
    }
    if (!lojaTeste && (qEnvironmentVariableIsEmpty("QUILORA_PG_TESTE_HOST") ||
                       qEnvironmentVariableIsEmpty("QUILORA_TRAMA_SENHA_BANCO"))) {
        std::fprintf(stderr, "source scripts/start-postgres.sh first\n");
        return 2;
    }
    const int pesagens = valorDe(args, QStringLiteral("--pesagens"), lojaTeste ? 5000 : 300);
    const int custo =
        lojaTeste ? 0 : std::min(pesagens, valorDe(args, QStringLiteral("--custo"), 300));
    // The printer transport's progress lines would bury the results.
    qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext &, const QString &texto) {
        if (tipo != QtDebugMsg && tipo != QtInfoMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(texto));
        }
    });

    Theme::aplicar(app);
    DeploymentSettings::recarregar();
    BancoLocal().getDb();

    // The scale, in a process of its own so that its work is not counted here.
    QProcess simulador;
    ImpressoraConfigEntity impressora = ImpressoraConfigEntity::mock();
    ComandasConfigEntity comandas = ComandasConfigEntity::mock();
    VinculacaoEntity vinculacao(BaseEntityFields::novo(), QStringLiteral("00000000000191"),
                                QStringLiteral("Loja teste"), std::nullopt, std::nullopt, false,
                                VinculacaoAplicativoEnum::lojaTeste, std::nullopt,
                                QStringLiteral("loja-teste"), 0);
    BalancaConfigEntity balanca = BalancaConfigEntity::novo();
    if (!lojaTeste) {
        try {
            prepararBanco();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "database: %s\n", e.what());
            return 1;
        }
        simulador.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        simulador.start(args.at(iSimulador + 1),
                        {QStringLiteral("--formato"), QStringLiteral("toledo")});
        if (!simulador.waitForStarted(10000) || !simulador.waitForReadyRead(10000)) {
            std::fprintf(stderr, "the scale simulator did not start\n");
            return 1;
        }
        balanca.balancaConfig.porta = QString::fromUtf8(simulador.readLine()).trimmed();
        // The answer comes within a millisecond or two; some to spare under load.
        balanca.balancaConfig.sleep = 15;
        impressora = ImpressoraConfigEntity::novo();
        impressora.habilitada = true;
        impressora.nomeImpressora = QStringLiteral("Bancada");
        impressora.tipoComunicacaoImpressora = EnumPrinterType::usbSerial;
        impressora.portaComunicacao = QStringLiteral("/dev/null");
        impressora.numeroColunas = 48;
        impressora.imprimirCodigoBarras = true;
        comandas =
            ComandasConfigEntity(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa, true,
                                 {QStringLiteral("Suco"), QStringLiteral("Sobremesa")});
        vinculacao = VinculacaoEntity(
            BaseEntityFields::novo(), QStringLiteral("12345678000199"), QStringLiteral("Bancada"),
            qEnvironmentVariable("QUILORA_PG_TESTE_HOST"),
            qEnvironmentVariable("QUILORA_PG_TESTE_PORTA"), false, VinculacaoAplicativoEnum::trama,
            std::nullopt, QStringLiteral("vinc-bench"), 1);
    }
    BalancaConfigService().saveOrUpdate(balanca);
    ImpressoraConfigService().saveOrUpdate(impressora);
    ComandasConfigService().saveOrUpdate(comandas);
    VinculacaoService().saveOrUpdate(vinculacao);

    int codigo = 1;
    {
        QStackedWidget janela;
        janela.setWindowTitle(QStringLiteral("Quilora"));
        janela.resize(1280, 720);
        Router router(&janela, std::make_unique<AppModule>());
        // The accelerated pace, for this run only: the periods the tests shorten the same way.
        auto tempos = std::make_shared<TemposPesagem>();
        tempos->periodoPolling = 25ms;
        tempos->estabilizador.verificacao = 10ms;
        tempos->estabilizador.semLeitura = 150ms;
        tempos->estabilizador.faixaEstavel = Ciclo::faixaEstavel;
        tempos->esperaAposErro = 200ms;
        // The test store's simulated plates, one after another.
        tempos->esperaMock = 5ms;
        router.injector().addInstance(tempos);
        AsyncGuard::iniciarSemAguardar(router.navegar(QStringLiteral("/pesagem/")));
        auto *pagina = qobject_cast<PesagemPage *>(router.paginaAtual());
        if (!pagina) {
            std::fprintf(stderr, "the weighing route did not open\n");
            return 1;
        }
        // The yardstick's window, shown beside the screen all along.
        QWidget minima;
        minima.setWindowTitle(QStringLiteral("Janela"));
        minima.resize(1280, 720);
        minima.show();
        bench::JanelaTextos textos;
        textos.resize(1280, 720);
        textos.show();
        janela.show();

        Ciclo ciclo(*pagina->controller(), lojaTeste ? nullptr : &simulador, minima, textos,
                    pesagens, custo);
        ciclo.definirArquivoMarcas(arquivoMarcas);
        AtendimentoEntity modelo = pagina->controller()->pesagem()->toAtendimento();
        modelo.produto =
            ProdutoEntity{QStringLiteral("Buffet por quilo"), 59.9, QStringLiteral("2"), 3};
        modelo.precoVendaKg = 59.9;
        modelo.avulso = true;
        ciclo.definirRegistros(modelo, impressora, vinculacao, comandas);
        pagina->installEventFilter(&ciclo);
        ciclo.iniciar();
        app.exec();
        codigo = ciclo.codigo();
        if (codigo == 0 && !lojaTeste) {
            ciclo.medirPintura(*pagina);
        }
        if (codigo == 0) {
            ciclo.imprimir();
        }
    }
    if (lojaTeste) {
        return codigo;
    }
    simulador.write("sair\n");
    if (!simulador.waitForFinished(5000)) {
        simulador.kill();
        simulador.waitForFinished(5000);
    }
    return codigo;
}
