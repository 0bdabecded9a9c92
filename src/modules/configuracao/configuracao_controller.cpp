/*
 * Loads the stored settings into editable stores, builds a menu whose entries share those same
 * stores, and writes everything back on save. load() replaces the store objects, so storesChanged
 * and then itensMenuChanged tell listeners to fetch them again. save() takes entities from the
 * stores, validates them, tests the local server if the pairing has one, and only then writes. The
 * flag m_vinculacaoArmazenada, set in load(), decides whether the pairing is written too.
 */
#include "configuracao/configuracao_controller.h"

#include "comprovante/parse_printer_device.h"
#include "printer/printer_plugin_base.h"
#include "theme/theme.h"
#include "vendas/diario_vendas.h"
#include "widgets/icones.h"

// The stores start from the novo() entities and the pairing from an empty one, so the getters
// return usable objects before load() has run.
ConfiguracaoController::ConfiguracaoController(
    std::shared_ptr<IConfiguracaoService> configuracaoService,
    std::shared_ptr<IVinculacaoService> vinculacaoService,
    std::shared_ptr<IServidorConfigService> servidorConfigService, QObject *parent)
    : QObject(parent)
    , m_configuracaoService(std::move(configuracaoService))
    , m_vinculacaoService(std::move(vinculacaoService))
    , m_servidorConfigService(std::move(servidorConfigService))
    , m_balancaConfig(BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo()))
    , m_impressoraConfig(ImpressoraConfigFactory::fromEntity(ImpressoraConfigEntity::novo()))
    , m_comandasConfig(ComandasConfigStoreFactory::fromEntity(ComandasConfigEntity::novo()))
    , m_vinculacao(std::make_shared<VinculacaoEntity>()) {
    if (!m_configuracaoService || !m_vinculacaoService || !m_servidorConfigService) {
        throw AppException(QStringLiteral("ConfiguracaoController sem serviços."));
    }
}

ConfiguracaoController::~ConfiguracaoController() {
    // The server test in save() is awaited under this scope.
    m_escopo.cancel();
}

int ConfiguracaoController::indiceSelecionado() const {
    for (int i = 0; i < m_itensMenu.size(); ++i) {
        if (m_itensMenu[i]->selecionado()) {
            return i;
        }
    }
    return -1;
}

bool ConfiguracaoController::selecionar(int indice) {
    if (indice < 0 || indice >= m_itensMenu.size() || indice == indiceSelecionado()) {
        return false;
    }
    // Everything is deselected first, so no listener sees two selected entries. Going from entry 0
    // to entry 2 emits selecionadoChanged for 0 and then for 2; the others are already false and
    // stay silent.
    for (const auto &item : std::as_const(m_itensMenu)) {
        item->setSelecionado(false);
    }
    m_itensMenu[indice]->setSelecionado(true);
    return true;
}

QString ConfiguracaoController::avisoRegistrosIlegiveis() const {
    if (m_registrosIlegiveis.isEmpty()) {
        return {};
    }
    return QStringLiteral("Configurações gravadas que não puderam ser lidas foram substituídas "
                          "pelos valores padrão. Revise-as e salve.\n") +
           m_registrosIlegiveis.join(QLatin1Char('\n'));
}

QCoro::Task<> ConfiguracaoController::load() {
    const RegistrosConfiguracao registros = m_configuracaoService->load();
    m_registrosIlegiveis = registros.ilegiveis;

    // The version of this build: never empty.
    const QString versao = QStringLiteral(QUILORA_VERSAO);
    if (!versao.isEmpty() && versao != _versao) {
        _versao = versao;
        Q_EMIT versaoChanged();
    }

    // A record that is absent leaves the store already held in place, which on the first load is
    // the one with the novo() values.
    if (registros.balanca) {
        m_balancaConfig = BalancaConfigStoreFactory::fromEntity(*registros.balanca);
    }
    if (registros.impressora) {
        m_impressoraConfig = ImpressoraConfigFactory::fromEntity(*registros.impressora);
    } else if (PrinterPluginBase::hasInnerPrinter()) {
        // Without a stored printer record the built-in printer is taken, already enabled. It lives
        // only in the store until save().
        if (const auto dispositivo = PrinterPluginBase::getInnerPrinterDevice()) {
            ImpressoraConfigEntity interna =
                PrinterPluginBaseApp::parseFromPrinterDevice(*dispositivo);
            interna.habilitada = true;
            m_impressoraConfig = ImpressoraConfigFactory::fromEntity(interna);
        }
    }
    if (registros.comandas) {
        m_comandasConfig = ComandasConfigStoreFactory::fromEntity(*registros.comandas);
    }
    // At this point the stores are new but itensMenu() still returns the previous entries; the new
    // ones are announced separately below.
    Q_EMIT storesChanged();

    const std::optional<VinculacaoEntity> vinculacao = m_vinculacaoService->getFirst();

    const QColor cor = Theme::textoCinza;
    // Each entry keeps a shared_ptr to the store as it is now, so the list must be built after the
    // stores were replaced. An entry made earlier would hand its page an object that save() no
    // longer reads.
    QList<std::shared_ptr<ConfigItemMenuStore>> itens{
        std::make_shared<ConfigItemMenuStore>(m_balancaConfig, Icones::balanca(cor),
                                              QString::fromLatin1(rotaBalanca),
                                              QStringLiteral("Balança")),
        std::make_shared<ConfigItemMenuStore>(m_impressoraConfig, Icones::impressora(cor),
                                              QString::fromLatin1(rotaImpressora),
                                              QStringLiteral("Impressora")),
        std::make_shared<ConfigItemMenuStore>(m_comandasConfig, Icones::recibo(cor),
                                              QString::fromLatin1(rotaComandas),
                                              QStringLiteral("Comandas")),
    };
    // Selected before the list is published, so the row built for it starts with its bar at full
    // width. It must stay the scale entry, because ConfiguracaoPage opens the scale page first.
    itens.first()->setSelecionado(true);
    if (vinculacao) {
        m_vinculacao = std::make_shared<VinculacaoEntity>(*vinculacao);
        m_vinculacaoArmazenada = true;
        if (m_vinculacao->servidorLocal) {
            itens << std::make_shared<ConfigItemMenuStore>(m_vinculacao, Icones::servidor(cor),
                                                           QString::fromLatin1(rotaServidor),
                                                           QStringLiteral("Servidor"));
        }
    }
    m_itensMenu = itens;
    Q_EMIT itensMenuChanged();
    // Nothing above awaits; this co_return is what makes the function a coroutine, so a throw
    // reaches whoever awaits the task.
    co_return;
}

QCoro::Task<> ConfiguracaoController::save() {
    // The entities are taken before any suspension, so edits made while the server is being tested
    // are not part of this save.
    const BalancaConfigEntity balanca = m_balancaConfig->toEntity();
    const ImpressoraConfigEntity impressora = m_impressoraConfig->toEntity();
    const ComandasConfigEntity comandas = m_comandasConfig->toEntity();
    // A local owner keeps the service alive across the suspension below.
    const std::shared_ptr<IConfiguracaoService> configuracaoService = m_configuracaoService;
    configuracaoService->validar(balanca, impressora, comandas);

    // A copy: what is tested is what is stored, whatever the page does meanwhile.
    VinculacaoEntity vinculacao = *m_vinculacao;
    if (vinculacao.servidorLocal) {
        const std::shared_ptr<IServidorConfigService> servidor = m_servidorConfigService;
        co_await m_escopo.guard(servidor->testarConexao(vinculacao));
    }
    // Without a stored pairing the placeholder is not a record worth storing. With one, it goes
    // in the same transaction as the three records: all of them or none.
    if (m_vinculacaoArmazenada) {
        // After the write the copy is assigned into the shared object instead of replacing the
        // pointer, so the server entry of the menu goes on sharing the record this controller
        // holds.
        configuracaoService->saveOrUpdateInTransaction(vinculacao, balanca, impressora, comandas);
        *m_vinculacao = vinculacao;
    } else {
        configuracaoService->saveOrUpdateInTransaction(balanca, impressora, comandas);
    }
}

QStringList ConfiguracaoController::vendasNaoConfirmadas() const {
    QStringList avisos;
    // The journal is read again on each call; pending sales in any situation other than incerta
    // give no notice.
    for (const VendaPendente &venda : DiarioVendas::pendentes()) {
        if (venda.situacao == SituacaoVenda::incerta) {
            avisos << venda.avisoNaoConfirmada();
        }
    }
    return avisos;
}

void ConfiguracaoController::confirmarVendasNaoConfirmadas() {
    DiarioVendas::fecharIncertas();
}
