// CPU time to build a complete comanda ticket (layout, bar code raster and bands, getBytes) against
// the time a thermal printer takes to print it. Prints one line per width:
//   comanda <colunas> colunas: <ms> ms por ticket, impressora <ms> ms, razao <pct> % (meta < 1 %)
#include "comprovante/comprovante_documento.h"
#include "utils/async_guard.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <ctime>

namespace {

double cpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Paper model of a 203 dpi printer (8 dots/mm) at 150 mm/s. Each text line takes the default
// ESC/POS line spacing, 1/6 inch = 4.23 mm (ESC 2, what the receipt builder restores after
// every band); the bar code takes its band height, 24 dots per band.
constexpr double pontosPorMm = 8.0;
constexpr double alturaLinhaMm = 25.4 / 6.0;
constexpr double velocidadeMmPorS = 150.0;

ImprimirComandaDocumento documento(int colunas, bool codigoBarras) {
    AtendimentoEntity a;
    a.produto.descricao = QStringLiteral("Buffet livre");
    a.produto.precoVenda = 79.9;
    a.qtd = 1;
    a.precoFinal = 79.9;
    a.numeroAtendimento = QStringLiteral("#4821");
    a.livre = true;
    a.precoPesagem = 83.88;
    a.precoVendaKg = 69.9;
    a.peso = 1.2;
    ImpressoraConfigEntity impressora = ImpressoraConfigEntity::novo();
    impressora.habilitada = true;
    impressora.numeroColunas = colunas;
    impressora.imprimirCodigoBarras = codigoBarras;
    VinculacaoEntity v;
    v.nomeEmpresa = QStringLiteral("Restaurante Quilora");
    v.cpfCnpj = QStringLiteral("11222333000181");
    const ComandasConfigEntity comandas(BaseEntityFields::novo(), EnumTipoComanda::comandaImpressa,
                                        true,
                                        {QStringLiteral("Suco"), QStringLiteral("Sobremesa")});
    return ImprimirComandaDocumento(a, impressora, v, comandas);
}

QCoro::Task<QByteArray> montar(int colunas, bool codigoBarras) {
    ImprimirComandaDocumento d = documento(colunas, codigoBarras);
    co_await d.montar();
    const QByteArray bytes = co_await d.comprovante.getBytes();
    co_return bytes;
}

QCoro::Task<> medir(int repeticoes) {
    for (const int colunas : {32, 48}) {
        // Text lines: the line feeds of the same ticket without its picture.
        const QByteArray semCodigo = co_await montar(colunas, false);
        const QByteArray comCodigo = co_await montar(colunas, true);
        const int faixas = colunas < 48 ? 6 : 10;
        const double papelMm = semCodigo.count('\n') * alturaLinhaMm + faixas * 24 / pontosPorMm;
        const double impressoraMs = papelMm / velocidadeMmPorS * 1000.0;

        qint64 total = 0;
        // CPU time: what building costs this process, whatever else the machine is doing.
        const double inicio = cpuMs();
        for (int i = 0; i < repeticoes; ++i) {
            const QByteArray bytes = co_await montar(colunas, true);
            total += bytes.size();
        }
        const double porTicketMs = (cpuMs() - inicio) / repeticoes;
        std::printf("comanda %d colunas: %.3f ms por ticket (%lld bytes), impressora %.0f ms "
                    "(%.0f mm), razao %.3f %% (meta < 1 %%)\n",
                    colunas, porTicketMs, static_cast<long long>(comCodigo.size()), impressoraMs,
                    papelMm, 100.0 * porTicketMs / impressoraMs);
        std::fflush(stdout);
        if (total == 0) {
            std::printf("nenhum byte\n");
        }
    }
    // Queued: the measuring may end before the event loop has started, when a quit would be lost.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}

} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    int repeticoes = 300;
    if (argc > 1) {
        repeticoes = std::max(1, QString::fromLocal8Bit(argv[1]).toInt());
    }
    AsyncGuard::iniciarSemAguardar(medir(repeticoes));
    return app.exec();
}
