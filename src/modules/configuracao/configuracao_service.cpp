/*
 * Loads the scale, printer and comanda settings as one set and writes them back as one set, alone
 * or together with the pairing record. Loading goes table by table and puts a default in the place
 * of a row that cannot be read, so one bad record does not hide the others. Both ways of saving
 * run the rules in validar before they ask BancoLocal for the database, then hand the records to
 * one transaction. Replacing the pairing deletes before it inserts, inside one transaction whose
 * handle is passed to each step.
 */
#include "configuracao/configuracao_service.h"

#include "database/banco_local.h"
#include "records/leitura_registro.h"
#include "records/vinculacao/vinculacao_service.h"
#include "senha/senha_local.h"
#include "service/base_service.h"

ConfiguracaoService::ConfiguracaoService(
    std::shared_ptr<IBalancaConfigService> balancaConfigService,
    std::shared_ptr<IComandasConfigService> comandasConfigService,
    std::shared_ptr<IImpressoraConfigService> impressoraConfigService,
    std::shared_ptr<IVinculacaoService> vinculacaoService)
    : m_balancaConfigService(std::move(balancaConfigService))
    , m_comandasConfigService(std::move(comandasConfigService))
    , m_impressoraConfigService(std::move(impressoraConfigService))
    , m_vinculacaoService(vinculacaoService ? std::move(vinculacaoService)
                                            : std::make_shared<VinculacaoService>()) {
    // Tests the members, because the parameters have already been moved from. A missing pairing
    // service is no error: the initializer list creates one.
    if (!m_balancaConfigService || !m_comandasConfigService || !m_impressoraConfigService) {
        throw AppException(QStringLiteral("ConfiguracaoService sem serviços de registro."));
    }
}

namespace {

// The stored record, or, when its row cannot be read, the default record in the row's place.
template <typename T>
std::optional<T> lerOuPadrao(IBaseService<T> &service, QStringList &ilegiveis) {
    // Only an unreadable row is turned into a default here; any other exception leaves load and no
    // settings are returned.
    try {
        return service.getFirst();
    } catch (const RegistroInvalidoException &e) {
        ilegiveis << e.message();
        T padrao = T::novo();
        // With the row's id, a later save lands on the broken row. When the exception has no id,
        // the default stays just as novo() made it.
        if (!e.idRegistro().isEmpty()) {
            padrao.base().id = e.idRegistro();
            // The creation time of the unreadable row is not recovered, so the default carries the
            // present moment.
            padrao.base().dataHoraCriado = QDateTime::currentDateTime();
        }
        return padrao;
    }
}

} // namespace

// If the scale and comanda rows are both unreadable, ilegiveis ends with two messages, the scale's
// first, and the printer record still comes from its own row.
RegistrosConfiguracao ConfiguracaoService::load() {
    RegistrosConfiguracao registros;
    registros.balanca = lerOuPadrao(*m_balancaConfigService, registros.ilegiveis);
    registros.impressora = lerOuPadrao(*m_impressoraConfigService, registros.ilegiveis);
    registros.comandas = lerOuPadrao(*m_comandasConfigService, registros.ilegiveis);
    return registros;
}

// Stops at the first broken rule, so the caller gets one message at a time: scale, then comanda
// type, then printer.
void ConfiguracaoService::validar(const BalancaConfigEntity &balanca,
                                  const ImpressoraConfigEntity &impressora,
                                  const ComandasConfigEntity &comandas) {
    if (const std::optional<QString> falta = balanca.balancaConfig.faltando()) {
        throw ConfiguracaoException(*falta);
    }
    // Must come before the next test, which dereferences tipo.
    if (!comandas.tipo) {
        throw ConfiguracaoException(mensagemSemTipoComanda);
    }
    // A disabled printer matters only for comandaImpressa; with another type, habilitada may be
    // false and the records pass.
    if (*comandas.tipo == EnumTipoComanda::comandaImpressa && !impressora.habilitada) {
        throw ConfiguracaoException(mensagemImpressoraDesabilitada);
    }
}

RegistrosSalvos ConfiguracaoService::saveOrUpdateInTransaction(BalancaConfigEntity balanca,
                                                               ImpressoraConfigEntity impressora,
                                                               ComandasConfigEntity comandas) {
    // A broken rule throws here, before the database is touched.
    validar(balanca, impressora, comandas);
    const std::shared_ptr<Database> db = BancoLocal().getDb();
    salvarTodosEmTransacao(*db, itemTransacao(*m_balancaConfigService, balanca),
                           itemTransacao(*m_impressoraConfigService, impressora),
                           itemTransacao(*m_comandasConfigService, comandas));
    // The parameters are this method's own copies, so the caller sees the stored state only
    // through the returned records, and gets none if the transaction throws.
    return RegistrosSalvos{std::move(balanca), std::move(impressora), std::move(comandas)};
}

RegistrosSalvos ConfiguracaoService::saveOrUpdateInTransaction(VinculacaoEntity &vinculacao,
                                                               BalancaConfigEntity balanca,
                                                               ImpressoraConfigEntity impressora,
                                                               ComandasConfigEntity comandas) {
    validar(balanca, impressora, comandas);
    const std::shared_ptr<Database> db = BancoLocal().getDb();
    // The pairing goes first in the list and is not covered by validar, which knows only the three
    // settings records.
    salvarTodosEmTransacao(*db, itemTransacao(*m_vinculacaoService, vinculacao),
                           itemTransacao(*m_balancaConfigService, balanca),
                           itemTransacao(*m_impressoraConfigService, impressora),
                           itemTransacao(*m_comandasConfigService, comandas));
    return RegistrosSalvos{std::move(balanca), std::move(impressora), std::move(comandas)};
}

void ConfiguracaoService::substituirVinculacao(VinculacaoEntity &vinculacao,
                                               std::optional<RegistrosSalvos> lojaTeste) {
    // Without lojaTeste the scale, printer and comanda tables are left as they are, so there is
    // nothing to check.
    if (lojaTeste) {
        validar(lojaTeste->balanca, lojaTeste->impressora, lojaTeste->comandas);
    }
    // Copies: a rolled-back insert must not leave a creation time on the caller's records.
    VinculacaoEntity nova = vinculacao;
    std::optional<RegistrosSalvos> registros = lojaTeste;
    const std::shared_ptr<Database> db = BancoLocal().getDb();
    db->emTransacao([&](Transacao &transacao) {
        // The one live row of each table: whatever was there (even a row that cannot be
        // read) gives way to the new one.
        m_vinculacaoService->deletarTodosInTransaction(transacao);
        // The kept hash belongs to the back-end of the old pairing.
        SenhaLocal::apagar(transacao);
        // Has to follow deletarTodosInTransaction, which would otherwise remove the new pairing as
        // well.
        m_vinculacaoService->saveOrUpdateInTransaction(nova, transacao);
        if (registros) {
            m_balancaConfigService->deletarTodosInTransaction(transacao);
            m_impressoraConfigService->deletarTodosInTransaction(transacao);
            m_comandasConfigService->deletarTodosInTransaction(transacao);
            m_balancaConfigService->saveOrUpdateInTransaction(registros->balanca, transacao);
            m_impressoraConfigService->saveOrUpdateInTransaction(registros->impressora, transacao);
            m_comandasConfigService->saveOrUpdateInTransaction(registros->comandas, transacao);
        }
    });
    // Reached only when emTransacao returned without throwing; on failure the caller's pairing
    // keeps its old values.
    vinculacao = std::move(nova);
}
