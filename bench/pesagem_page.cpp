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
#include "app/modules/balanca_config/balanca_config_service.h"
#include "app/modules/comandas_config/comandas_config_service.h"
#include "app/modules/impressora_config/impressora_config_service.h"
#include "app/modules/pesagem/pesagem_page.h"
#include "app/modules/pesagem/pesagem_service.h"
#include "app/modules/vinculacao/vinculacao_service.h"
#include "app/shared/comprovante/comprovante_service.h"
#include "app/shared/database/sqflite_helper.h"
#include "app/theme.h"

#include <QDir>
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
    // The settings database of a test-store device, in a working directory of its own.
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path())) {
        QTextStream(stderr) << "no temporary working directory" << Qt::endl;
        return 1;
    }
    SqfliteHelper().getDb();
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
        auto controller = std::make_shared<PesagemController>(
            std::make_shared<BalancaConfigService>(),
            std::make_shared<PesagemService>(std::make_shared<ComprovanteService>(),
                                             vinculacaoService, comandasService),
            std::make_shared<ImpressoraConfigService>(), comandasService, vinculacaoService);
        QObject::connect(controller.get(), &PesagemController::statusChanged,
                         [&ciclos](EnumStatusPesagem s) {
                             ciclos += s == EnumStatusPesagem::retireOPrato ? 1 : 0;
                         });
        PesagemPage pagina(controller);
        pagina.setWindowTitle(QStringLiteral("Quilora"));
        pagina.resize(1280, 720);
        pagina.show();
        medirAoFim(segundos);
        app.exec();
    }
    // The simulated weighings must really have run, or the figures mean nothing.
    QTextStream(stderr) << "pesagens simuladas: " << ciclos << Qt::endl;
    return ciclos > 0 ? 0 : 2;
#endif
}
