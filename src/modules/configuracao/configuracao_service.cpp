#include "configuracao/configuracao_service.h"

#include "database/banco_local.h"
#include "service/base_service.h"

ConfiguracaoService::ConfiguracaoService(
    std::shared_ptr<IBalancaConfigService> balancaConfigService,
    std::shared_ptr<IComandasConfigService> comandasConfigService,
    std::shared_ptr<IImpressoraConfigService> impressoraConfigService)
    : m_balancaConfigService(std::move(balancaConfigService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_impressoraConfigService(std::move(impressoraConfigService)) {
    if (!m_balancaConfigService || !m_comandasConfigService || !m_impressoraConfigService) {
        throw AppException(QStringLiteral("ConfiguracaoService sem serviços de registro."));
    }
}

RegistrosConfiguracao ConfiguracaoService::load() {
    RegistrosConfiguracao registros;
    registros.balanca = m_balancaConfigService->getFirst();
    registros.impressora = m_impressoraConfigService->getFirst();
    registros.comandas = m_comandasConfigService->getFirst();
    return registros;
}

void ConfiguracaoService::validar(const ImpressoraConfigEntity &impressora,
                                  const ComandasConfigEntity &comandas) {
    if (!comandas.tipo) {
        throw ConfiguracaoException(mensagemSemTipoComanda);
    }
    if (*comandas.tipo == EnumTipoComanda::comandaImpressa && !impressora.habilitada) {
        throw ConfiguracaoException(mensagemImpressoraDesabilitada);
    }
}

RegistrosSalvos ConfiguracaoService::saveOrUpdateInTransaction(BalancaConfigEntity balanca,
                                                               ImpressoraConfigEntity impressora,
                                                               ComandasConfigEntity comandas) {
    validar(impressora, comandas);
    const std::shared_ptr<Database> db = BancoLocal().getDb();
    salvarTodosEmTransacao(*db, itemTransacao(*m_balancaConfigService, balanca),
                           itemTransacao(*m_impressoraConfigService, impressora),
                           itemTransacao(*m_comandasConfigService, comandas));
    return RegistrosSalvos{std::move(balanca), std::move(impressora), std::move(comandas)};
}
