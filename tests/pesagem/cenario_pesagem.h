#pragma once

#include "app/banco_teste.h"
#include "app/modules/balanca_config/balanca_config_service.h"
#include "app/modules/comandas_config/comandas_config_service.h"
#include "app/modules/impressora_config/impressora_config_service.h"
#include "app/modules/pesagem/pesagem_controller.h"
#include "app/modules/pesagem/pesagem_service.h"
#include "app/modules/vinculacao/vinculacao_service.h"
#include "app/shared/comprovante/comprovante_service.h"
#include "simulador_balanca/simulador_balanca.h"

#include <QByteArray>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

// A receipt printer on loopback: keeps every byte it is sent.
class ImpressoraCaptura : public QObject {
public:
    ImpressoraCaptura() {
        m_servidor.listen(QHostAddress::LocalHost, 0);
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_servidor.nextPendingConnection()) {
                ++m_conexoes;
                connect(socket, &QTcpSocket::readyRead, this,
                        [this, socket] { m_bytes += socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString endereco() const { return QStringLiteral("127.0.0.1:%1").arg(m_servidor.serverPort()); }
    const QByteArray &bytes() const { return m_bytes; }
    int conexoes() const { return m_conexoes; }

private:
    QTcpServer m_servidor;
    QByteArray m_bytes;
    int m_conexoes = 0;
};

// The short waits every controller of these tests runs with: a stable weight in well under a
// second, an empty scale after 600 ms of silence, a comanda limit of 1.5 s.
inline PesagemController::Tempos temposTeste() {
    PesagemController::Tempos t;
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

// A weighing station in a temporary working directory: its settings database, a scale
// simulator on a pseudo-terminal and a printer on loopback.
struct CenarioPesagem {
    DiretorioTrabalhoTemporario dir;
    SimuladorBalanca balanca;
    ImpressoraCaptura impressora;
    QList<EnumStatusPesagem> estados;
    std::shared_ptr<VinculacaoService> vinculacaoService = std::make_shared<VinculacaoService>();
    std::shared_ptr<ComandasConfigService> comandasService =
        std::make_shared<ComandasConfigService>();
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
        BalancaConfig config;
        config.modeloBalanca = EnumModeloBalanca::toledo;
        config.porta = porta ? *porta : balanca.link();
        config.baudRate = 4800;
        config.bits = 8;
        config.parity = EnumParity::none;
        config.stopBits = EnumStopBits::one;
        config.sleep = 10;
        config.tempoLimite = 3000;
        BalancaConfigEntity entity(BaseEntityFields::novo(), config, tara);
        BalancaConfigService().saveOrUpdate(entity);
        return entity;
    }

    ImpressoraConfigEntity salvarImpressora() {
        ImpressoraConfigEntity entity = ImpressoraConfigEntity::novo();
        entity.habilitada = true;
        entity.tipoComunicacaoImpressora = EnumPrinterType::network;
        entity.ipComunicacao = impressora.endereco();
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
        VinculacaoEntity entity(BaseEntityFields::novo(), QStringLiteral("12345678000199"),
                                QStringLiteral("Restaurante Teste"), std::move(host),
                                std::move(porta), false, aplicativo, std::nullopt,
                                QStringLiteral("vinc-1"), 7);
        vinculacaoService->saveOrUpdate(entity);
        return entity;
    }

    // The four settings records of a working station.
    void salvarRegistros(double tara, EnumTipoComanda tipo, bool enviarAtendimento,
                         VinculacaoAplicativoEnum aplicativo) {
        salvarBalanca(tara);
        salvarImpressora();
        salvarComandas(tipo, enviarAtendimento);
        salvarVinculacao(aplicativo);
    }

    // The controller over the real services, recording every status it shows.
    PesagemController &criar(PesagemController::Tempos tempos = temposTeste()) {
        auto pesagemService = std::make_shared<PesagemService>(
            std::make_shared<ComprovanteService>(), vinculacaoService, comandasService);
        controller = std::make_shared<PesagemController>(
            std::make_shared<BalancaConfigService>(), pesagemService,
            std::make_shared<ImpressoraConfigService>(), comandasService, vinculacaoService,
            tempos);
        QObject::connect(controller.get(), &PesagemController::statusChanged,
                         [this](EnumStatusPesagem status) { estados << status; });
        return *controller;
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
