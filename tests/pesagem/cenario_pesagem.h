#pragma once

#include "logs/log_utils.h"
#include "pesagem/pesagem_controller.h"
#include "pesagem/pesagem_module.h"
#include "pesagem/pesagem_page.h"
#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "simulador_balanca/simulador_balanca.h"
#include "support/banco_teste.h"
#include "support/coro_test.h"
#include "support/impressora_captura.h"
#include "support/registros_teste.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// The short waits every controller of these tests runs with: a stable weight in well under a
// second, an empty scale after 600 ms of silence, a comanda limit of 1.5 s.
inline TemposPesagem temposTeste() {
    TemposPesagem t;
    t.pausa = std::chrono::milliseconds(100);
    t.esperaAposErro = std::chrono::milliseconds(200);
    t.esperaDeteccao = std::chrono::milliseconds(200);
    t.esperaMock = std::chrono::milliseconds(250);
    t.esperaErroPesagem = std::chrono::milliseconds(300);
    t.limiteComanda = std::chrono::milliseconds(1500);
    t.verificacaoComanda = std::chrono::milliseconds(100);
    t.estabilizador.verificacao = std::chrono::milliseconds(50);
    t.estabilizador.semLeitura = std::chrono::milliseconds(600);
    t.periodoPolling = std::chrono::milliseconds(40);
    return t;
}

// A weighing station with a temporary data folder: its settings database, a scale
// simulator on a pseudo-terminal and a printer on loopback.
struct CenarioPesagem {
    PastaDadosTemporaria dir;
    SimuladorBalanca balanca;
    ImpressoraCaptura impressora;
    QList<EnumStatusPesagem> estados;
    std::shared_ptr<VinculacaoService> vinculacaoService = std::make_shared<VinculacaoService>();
    std::shared_ptr<ComandasConfigService> comandasService =
        std::make_shared<ComandasConfigService>();
    // The weighing module as the route starts it, under a root that sets the short waits.
    std::shared_ptr<Injector> raiz = std::make_shared<Injector>();
    std::unique_ptr<ModuleInstance> modulo;
    std::shared_ptr<PesagemController> controller;

    CenarioPesagem() {
        balanca.ligar();
        // Like a cable: the stored port name stays while the scale is unplugged and plugged.
        balanca.definirLink(dir.path() + QStringLiteral("/balanca"));
    }
    ~CenarioPesagem() {
        if (controller) {
            controller->dispose();
        }
    }

    // A Toledo scale on the simulator (or on `porta`), with a short pause between looks.
    BalancaConfigEntity salvarBalanca(double tara, std::optional<QString> porta = std::nullopt) {
        BalancaConfigEntity entity = salvarBalancaSimulada(porta ? *porta : balanca.link(), tara);
        return entity;
    }

    ImpressoraConfigEntity salvarImpressora() {
        ImpressoraConfigEntity entity = ImpressoraConfigEntity::novo();
        entity.habilitada = true;
        entity.tipoComunicacaoImpressora = EnumPrinterType::network;
        entity.ipComunicacao = impressora.conexao();
        entity.configuracao = EnumPrinterMode::modo2;
        ImpressoraConfigService().saveOrUpdate(entity);
        return entity;
    }

    ComandasConfigEntity salvarComandas(std::optional<EnumTipoComanda> tipo,
                                        bool enviarAtendimento) {
        ComandasConfigEntity entity = ComandasConfigEntity::novo();
        entity.tipo = tipo;
        entity.enviarAtendimento = enviarAtendimento;
        comandasService->saveOrUpdate(entity);
        return entity;
    }

    VinculacaoEntity salvarVinculacao(VinculacaoAplicativoEnum aplicativo,
                                      std::optional<QString> host = std::nullopt,
                                      std::optional<QString> porta = std::nullopt) {
        return ::salvarVinculacao(aplicativo, std::move(host), std::move(porta),
                                  QStringLiteral("vinc-1"), false);
    }

    // The four settings records of a working station.
    void salvarRegistros(double tara, EnumTipoComanda tipo, bool enviarAtendimento,
                         VinculacaoAplicativoEnum aplicativo) {
        salvarBalanca(tara);
        salvarImpressora();
        salvarComandas(tipo, enviarAtendimento);
        salvarVinculacao(aplicativo);
    }

    // The weighing module, started once.
    Injector &injector() {
        if (!modulo) {
            modulo = std::make_unique<ModuleInstance>(std::make_unique<PesagemModule>(), raiz);
        }
        return modulo->injector();
    }

    // The module's controller over the real services, recording every status it shows.
    PesagemController &criar(TemposPesagem tempos = temposTeste()) {
        raiz->addInstance(std::make_shared<TemposPesagem>(tempos));
        controller = injector().get<PesagemController>();
        QObject::connect(controller.get(), &PesagemController::telaMudou,
                         [this, c = controller.get()] {
                             if (estados.isEmpty() || estados.last() != c->status()) {
                                 estados << c->status();
                             }
                         });
        return *controller;
    }

    // A paired cloud station with comandas of `tipo`, its controller loaded and the scale's port
    // open; false when the port did not open in time.
    bool ligar(EnumTipoComanda tipo, TemposPesagem tempos = temposTeste()) {
        salvarRegistros(0, tipo, true, VinculacaoAplicativoEnum::orbe);
        criar(tempos);
        if (rodar(controller->load())) {
            return false;
        }
        return QTest::qWaitFor([this] { return balanca.clienteConectado(); }, 8000);
    }

    // Everything the error logs hold, and how often `texto` appears in them.
    QString textoDoLog() const {
        const QDir pasta(LogUtils::pastaLogs());
        QString texto;
        for (const QString &nome : pasta.entryList(QDir::Files)) {
            QFile arquivo(pasta.filePath(nome));
            if (arquivo.open(QIODevice::ReadOnly)) {
                texto += QString::fromUtf8(arquivo.readAll());
            }
        }
        return texto;
    }
    int entradasNoLog(const QString &texto) const {
        return static_cast<int>(textoDoLog().count(texto));
    }

    // Names of the statuses shown so far, for readable failures.
    QStringList nomes() const {
        QStringList n;
        for (const auto &s : estados) {
            n << s.nome();
        }
        return n;
    }
};
