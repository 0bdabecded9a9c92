#include "configuracao/configuracao_service.h"

#include "database/banco_local.h"
#include "records/leitura_registro.h"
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

namespace {

// The stored record, or, when its row cannot be read, the default record in the row's place.
template <typename T>
std::optional<T> lerOuPadrao(IBaseService<T> &service, QStringList &ilegiveis) {
    try {
        return service.getFirst();
    } catch (const RegistroInvalidoException &e) {
        ilegiveis << e.message();
        T padrao = T::novo();
        if (!e.idRegistro().isEmpty()) {
            padrao.base().id = e.idRegistro();
            padrao.base().dataHoraCriado = QDateTime::currentDateTime();
        }
        return padrao;
    }
}

} // namespace

RegistrosConfiguracao ConfiguracaoService::load() {
    RegistrosConfiguracao registros;
    registros.balanca = lerOuPadrao(*m_balancaConfigService, registros.ilegiveis);
    registros.impressora = lerOuPadrao(*m_impressoraConfigService, registros.ilegiveis);
    registros.comandas = lerOuPadrao(*m_comandasConfigService, registros.ilegiveis);
    return registros;
}

void ConfiguracaoService::validar(const BalancaConfigEntity &balanca,
                                  const ImpressoraConfigEntity &impressora,
                                  const ComandasConfigEntity &comandas) {
    if (const std::optional<QString> falta = balanca.balancaConfig.faltando()) {
        throw ConfiguracaoException(*falta);
    }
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
    validar(balanca, impressora, comandas);
    const std::shared_ptr<Database> db = BancoLocal().getDb();
    salvarTodosEmTransacao(*db, itemTransacao(*m_balancaConfigService, balanca),
                           itemTransacao(*m_impressoraConfigService, impressora),
                           itemTransacao(*m_comandasConfigService, comandas));
    return RegistrosSalvos{std::move(balanca), std::move(impressora), std::move(comandas)};
}
