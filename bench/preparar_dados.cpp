// Prepares the data folder (QUILORA_DADOS) of a benchmark run the way a device ends up after its
// installer paired it, through the same storing code as the pairing and settings screens:
//   bench_preparar_dados loja-teste
//       the test company's number, as typed on the pairing screen: the test store with its
//       scale, printer and comanda settings;
//   bench_preparar_dados trama --host H --porta P --balanca PORTA
//                         [--comanda reutilizavel | --impressora HOST:PORTA]
//       the local management system at H:P (pairing "vinc-1"), then the settings saved by the
//       settings screen: the scale (Toledo, 4800 8N1) on PORTA, and either a mock printer with
//       printed comandas, reusable comandas read from a card, or printed comandas on the network
//       printer at HOST:PORTA (its status asked before each sale).
#include "configuracao/configuracao_service.h"
#include "database/banco_local.h"
#include "pairing/empresa_teste.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "utils/app_exception.h"
#include "vinculacao/conclusao_vinculacao.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

QString opcao(const QStringList &args, const QString &nome) {
    const qsizetype i = args.indexOf(nome);
    if (i < 0 || i + 1 >= args.size()) {
        throw AppException(QStringLiteral("falta %1").arg(nome));
    }
    return args.at(i + 1);
}

void preparar(const QStringList &args) {
    BancoLocal().getDb();
    auto balanca = std::make_shared<BalancaConfigService>();
    auto comandas = std::make_shared<ComandasConfigService>();
    auto impressora = std::make_shared<ImpressoraConfigService>();
    auto configuracao = std::make_shared<ConfiguracaoService>(balanca, comandas, impressora);
    ConclusaoVinculacao conclusao(std::make_shared<VinculacaoService>(), configuracao);

    const QString destino = args.value(1);
    if (destino == QLatin1String("loja-teste")) {
        conclusao.salvar(EmpresaTeste::dadosAplicativo());
        return;
    }
    if (destino != QLatin1String("trama")) {
        throw AppException(QStringLiteral("uso: bench_preparar_dados loja-teste | trama --host H "
                                          "--porta P --balanca PORTA"));
    }
    DadosAplicativo dados;
    dados.idVinculacaoAplicativo = QStringLiteral("vinc-1");
    dados.cpfCnpj = QStringLiteral("12345678000195");
    dados.nomeEmpresa = QStringLiteral("Restaurante Teste");
    dados.idCliente = 7;
    dados.aplicativo = AplicativoEnum::trama;
    dados.host = opcao(args, QStringLiteral("--host"));
    dados.porta = opcao(args, QStringLiteral("--porta"));
    conclusao.salvar(dados);

    BalancaConfigEntity escala = BalancaConfigEntity::novo();
    escala.balancaConfig.porta = opcao(args, QStringLiteral("--balanca"));
    ImpressoraConfigEntity impressoraConfig = ImpressoraConfigEntity::mock();
    ComandasConfigEntity comandasConfig = ComandasConfigEntity::mock();
    if (args.contains(QStringLiteral("--comanda"))) {
        if (opcao(args, QStringLiteral("--comanda")) != QLatin1String("reutilizavel")) {
            throw AppException(QStringLiteral("--comanda: só reutilizavel"));
        }
        comandasConfig.tipo = EnumTipoComanda::comandaReutilizavel;
    } else if (args.contains(QStringLiteral("--impressora"))) {
        impressoraConfig.tipoComunicacaoImpressora = EnumPrinterType::network;
        impressoraConfig.ipComunicacao = opcao(args, QStringLiteral("--impressora"));
        impressoraConfig.nomeImpressora = QStringLiteral("Impressora de rede");
        impressoraConfig.configuracao = EnumPrinterMode::modo2;
        impressoraConfig.consultarStatus = true;
    }
    configuracao->saveOrUpdateInTransaction(escala, impressoraConfig, comandasConfig);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    try {
        preparar(app.arguments());
    } catch (...) {
        std::fprintf(stderr, "erro: %s\n", qPrintable(mensagemDoErro(std::current_exception())));
        return 1;
    }
    return 0;
}
