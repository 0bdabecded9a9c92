// The weighing screen with its controller in the test store (a simulated weighing every 4 s),
// shown for a while; then its resident memory and CPU time. Built a second time as the minimal
// Qt window of the start-up benchmark, kept open for the same time and measured the same way, so
// bench/run.sh can print the two ratios.
//
// Usage: bench_pesagem_page [--segundos N]   (default 60)
// Prints: rss_kb=<KiB> cpu_ms=<user+system ms> segundos=<N>
#include "utils/process_info.h"

#include <QApplication>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#endif

#ifndef QUILORA_BENCH_JANELA_MINIMA
#include "app/app_module.h"
#include "core/router.h"
#include "database/banco_local.h"
#include "pesagem/pesagem_page.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "theme/theme.h"
#include "utils/async_guard.h"
#include "utils/deployment_settings.h"

#include <QFile>
#include <QStackedWidget>
#include <QTemporaryDir>
#endif

namespace {

// User plus system CPU time of this process so far, in milliseconds.
long cpuMs() {
#ifdef _WIN32
    FILETIME criado, fim, kernel, usuario;
    GetProcessTimes(GetCurrentProcess(), &criado, &fim, &kernel, &usuario);
    const auto ms = [](const FILETIME &f) {
        return static_cast<long>(
            ((static_cast<unsigned long long>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 10000);
    };
    return ms(kernel) + ms(usuario);
#else
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000L + t.tv_usec / 1000L; };
    return ms(uso.ru_utime) + ms(uso.ru_stime);
#endif
}

int segundosDe(const QStringList &args) {
    const qsizetype i = args.indexOf(QStringLiteral("--segundos"));
    if (i >= 0 && i + 1 < args.size()) {
        bool ok = false;
        const int s = args.at(i + 1).toInt(&ok);
        if (ok && s > 0) {
            return s;
        }
    }
    return 60;
}

void medirAoFim(int segundos) {
    QTimer::singleShot(segundos * 1000, qApp, [segundos] {
        QTextStream(stdout) << "rss_kb=" << ProcessInfo::residenteKb() << " cpu_ms=" << cpuMs()
                            << " segundos=" << segundos << Qt::endl;
        qApp->quit();
    });
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const int segundos = segundosDe(app.arguments());

#ifdef QUILORA_BENCH_JANELA_MINIMA
    QWidget janela;
    janela.setWindowTitle(QStringLiteral("Janela"));
    janela.setMinimumSize(1280, 720);
    janela.show();
    medirAoFim(segundos);
    return app.exec();
#else
    Theme::aplicar(app);
    // The settings database of a test-store device, in a data folder of its own.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        QTextStream(stderr) << "no temporary data folder" << Qt::endl;
        return 1;
    }
    qputenv("QUILORA_DADOS", QFile::encodeName(dir.path()));
    DeploymentSettings::recarregar();
    BancoLocal().getDb();
    auto vinculacaoService = std::make_shared<VinculacaoService>();
    auto comandasService = std::make_shared<ComandasConfigService>();
    {
        BalancaConfigEntity balanca = BalancaConfigEntity::novo();
        balanca.tara = 0.05;
        BalancaConfigService().saveOrUpdate(balanca);
        ImpressoraConfigEntity impressora = ImpressoraConfigEntity::mock();
        ImpressoraConfigService().saveOrUpdate(impressora);
        ComandasConfigEntity comandas = ComandasConfigEntity::mock();
        comandasService->saveOrUpdate(comandas);
        VinculacaoEntity vinculacao(BaseEntityFields::novo(), QStringLiteral("00000000000191"),
                                    QStringLiteral("Loja teste"), std::nullopt, std::nullopt, false,
                                    VinculacaoAplicativoEnum::lojaTeste, std::nullopt,
                                    QStringLiteral("loja-teste"), 0);
        vinculacaoService->saveOrUpdate(vinculacao);
    }

    int ciclos = 0;
    {
        // The weighing route of the application, as the start screen opens it.
        QStackedWidget janela;
        janela.setWindowTitle(QStringLiteral("Quilora"));
        janela.resize(1280, 720);
        Router router(&janela, std::make_unique<AppModule>());
        AsyncGuard::iniciarSemAguardar(router.navigate(QStringLiteral("/pesagem/")));
        auto *pagina = qobject_cast<PesagemPage *>(router.paginaAtual());
        if (!pagina) {
            QTextStream(stderr) << "the weighing route did not open" << Qt::endl;
            return 1;
        }
        QObject::connect(pagina->controller().get(), &PesagemController::statusChanged,
                         [&ciclos](EnumStatusPesagem s) {
                             ciclos += s == EnumStatusPesagem::retireOPrato ? 1 : 0;
                         });
        janela.show();
        medirAoFim(segundos);
        app.exec();
    }
    // The simulated weighings must really have run, or the figures mean nothing.
    QTextStream(stderr) << "pesagens simuladas: " << ciclos << Qt::endl;
    return ciclos > 0 ? 0 : 2;
#endif
}
