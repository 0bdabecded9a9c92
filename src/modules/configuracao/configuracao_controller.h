#pragma once

#include "configuracao/config_item_menu_store.h"
#include "configuracao/i_configuracao_service.h"
#include "records/balanca_config/balanca_config_store.h"
#include "records/comandas_config/comandas_config_store.h"
#include "records/impressora_config/impressora_config_store.h"
#include "records/vinculacao/i_vinculacao_service.h"
#include "servidor_config/i_servidor_config_service.h"
#include "utils/coroutine_scope.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// The settings frame's state: the stores the child pages edit (the controller's own, so what
// the pages change is what `save()` stores), the pairing record, the menu entries and the
// version. One per visit of the frame; nothing is written before `save()`.
class ConfiguracaoController : public QObject {
    Q_OBJECT

public:
    static constexpr const char *rotaBalanca = "balanca_config";
    static constexpr const char *rotaImpressora = "impressora_config";
    static constexpr const char *rotaComandas = "comandas_config";
    static constexpr const char *rotaServidor = "servidor_config";

    ConfiguracaoController(std::shared_ptr<IConfiguracaoService> configuracaoService,
                           std::shared_ptr<IVinculacaoService> vinculacaoService,
                           std::shared_ptr<IServidorConfigService> servidorConfigService,
                           QObject *parent = nullptr);
    ~ConfiguracaoController() override;

    const std::shared_ptr<BalancaConfigStore> &balancaConfig() const { return m_balancaConfig; }
    const std::shared_ptr<ImpressoraConfigStore> &impressoraConfig() const {
        return m_impressoraConfig;
    }
    const std::shared_ptr<ComandasConfigStore> &comandasConfig() const { return m_comandasConfig; }
    // The stored pairing record after load(); an empty placeholder before or without one.
    const std::shared_ptr<VinculacaoEntity> &vinculacao() const { return m_vinculacao; }
    const QString &versao() const { return _versao; }
    // Why stored records could not be read at the last load (their defaults are in the stores
    // instead); empty when every record was read.
    const QStringList &registrosIlegiveis() const { return m_registrosIlegiveis; }
    // The text telling the installer about registrosIlegiveis(); empty when there is none.
    QString avisoRegistrosIlegiveis() const;
    // The sales sent where nobody could say what became of them, one "Venda não confirmada: ..."
    // line each: the weighing screen shows them until they are acknowledged here.
    QStringList vendasNaoConfirmadas() const;
    // The cashier checked them at the counter: the notices go.
    void confirmarVendasNaoConfirmadas();
    const QList<std::shared_ptr<ConfigItemMenuStore>> &itensMenu() const { return m_itensMenu; }
    // The first selected entry, or -1.
    int indiceSelecionado() const;
    // Selects entry `indice` alone. False when it already was the selected one (or is out of
    // range): then nothing changes.
    bool selecionar(int indice);

    // Reads the records into the stores and builds the menu (a failure is passed on).
    QCoro::Task<> load();
    // Checks the comanda and printer rules, tests the local server where there is one, then
    // stores the pairing record and the three records in one transaction. A failed check or test
    // stores nothing.
    QCoro::Task<> save();

Q_SIGNALS:
    void storesChanged();
    void itensMenuChanged();
    void versaoChanged();

private:
    std::shared_ptr<IConfiguracaoService> m_configuracaoService;
    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::shared_ptr<IServidorConfigService> m_servidorConfigService;
    std::shared_ptr<BalancaConfigStore> m_balancaConfig;
    std::shared_ptr<ImpressoraConfigStore> m_impressoraConfig;
    std::shared_ptr<ComandasConfigStore> m_comandasConfig;
    std::shared_ptr<VinculacaoEntity> m_vinculacao;
    bool m_vinculacaoArmazenada = false;
    QString _versao;
    QStringList m_registrosIlegiveis;
    QList<std::shared_ptr<ConfigItemMenuStore>> m_itensMenu;
    CoroutineScope m_escopo;
};
