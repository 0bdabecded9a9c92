#pragma once

#include "records/balanca_config/balanca_config_service.h"
#include "records/comandas_config/comandas_config_service.h"
#include "records/impressora_config/impressora_config_service.h"
#include "records/vinculacao/vinculacao_service.h"
#include "simulador_balanca/simulador_balanca.h"
#include "support/banco_teste.h"
#include "support/impressora_captura.h"
#include "support/registros_teste.h"

#include <optional>

// The installation a journey starts from: a fresh data folder (QUILORA_DADOS of the test and
// of the program it starts), a scale simulator on a real pseudo-terminal (reached through a
// link in the folder, as a cable keeps its port name) and a network printer on loopback; the
// settings records are stored in the folder's database as the settings pages store them.
// A journey that pairs through the screens stores nothing beforehand.
struct EstacaoTeste {
    PastaDadosTemporaria dados;
    SimuladorBalanca balanca;
    ImpressoraCaptura impressora;

    EstacaoTeste() {
        balanca.ligar();
        balanca.definirLink(dados.path() + QStringLiteral("/balanca"));
    }

    bool valida() const { return dados.isValid() && balanca.ligado(); }

    // A Toledo scale answering 0x05 on the simulator's port.
    BalancaConfigEntity salvarBalanca(double tara = 0) {
        BalancaConfigEntity entity = salvarBalancaSimulada(balanca.link(), tara);
        return entity;
    }

    // The test store's printer record, or the loopback network printer when `naRede`.
    ImpressoraConfigEntity salvarImpressora(bool naRede) {
        ImpressoraConfigEntity entity = ImpressoraConfigEntity::mock();
        if (naRede) {
            entity.tipoComunicacaoImpressora = EnumPrinterType::network;
            entity.ipComunicacao = impressora.conexao();
            entity.configuracao = EnumPrinterMode::modo2;
        }
        ImpressoraConfigService().saveOrUpdate(entity);
        return entity;
    }

    // The test store's comandas: printed, each service sent.
    ComandasConfigEntity salvarComandas() {
        ComandasConfigEntity entity = ComandasConfigEntity::mock();
        ComandasConfigService().saveOrUpdate(entity);
        return entity;
    }

    // Paired with the local management system at `host`:`porta`.
    VinculacaoEntity salvarVinculacaoTrama(const QString &host, const QString &porta) {
        return ::salvarVinculacao(VinculacaoAplicativoEnum::trama, host, porta,
                                  QStringLiteral("vinc-1"), true);
    }

    // Paired with the test store (no server).
    VinculacaoEntity salvarVinculacaoLojaTeste() {
        return ::salvarVinculacao(VinculacaoAplicativoEnum::lojaTeste, std::nullopt, std::nullopt,
                                  QStringLiteral("vinc-teste"), false);
    }

    // The first column of the first row of `sql` on the settings file as it is now, read on a
    // connection of the test's own while the program runs.
    QString consultar(const QString &sql) {
        const auto db = Database::abrir(BancoLocal::caminhoBanco());
        const auto linhas = db->rawQuery(sql);
        db->fechar();
        return linhas.isEmpty() ? QString() : linhas.first().valores().value(0).toString();
    }

    // The program is about to open the database: the test lets go of it.
    void liberarBanco() { BancoLocal::fecharConexoes(); }

    // The stored pairing as the program left it (read afresh).
    std::optional<VinculacaoEntity> vinculacaoArmazenada() {
        BancoLocal::fecharConexoes();
        return VinculacaoService().getFirst();
    }
    std::optional<BalancaConfigEntity> balancaArmazenada() {
        BancoLocal::fecharConexoes();
        return BalancaConfigService().getFirst();
    }
    std::optional<ImpressoraConfigEntity> impressoraArmazenada() {
        BancoLocal::fecharConexoes();
        return ImpressoraConfigService().getFirst();
    }
    std::optional<ComandasConfigEntity> comandasArmazenadas() {
        BancoLocal::fecharConexoes();
        return ComandasConfigService().getFirst();
    }
};
