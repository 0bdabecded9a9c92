/*
 * Offers the comanda settings as Qt properties, with the type, the sending flag and the item list
 * writable and the two type flags read-only. The flags are cached results of comparing the type,
 * so they change only through setConfigComanda. Records are exchanged as whole
 * ComandasConfigEntity values, and the base values travel along without any signal.
 */
#pragma once

#include "entity/base_entity_fields.h"
#include "records/comandas_config/comandas_config_entity.h"
#include "records/comandas_config/enum_tipo_comanda.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

// Observable comanda settings. The type may be absent until the user chooses one; then both
// isComandaReutilizavel and isComandaImpressa are false.
class ComandasConfigStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        std::optional<EnumTipoComanda> tipo READ tipo WRITE setConfigComanda NOTIFY tipoChanged)
    Q_PROPERTY(bool enviarAtendimento READ enviarAtendimento WRITE setEnviarAtendimento NOTIFY
                   enviarAtendimentoChanged)
    Q_PROPERTY(
        QStringList itensComanda READ itensComanda WRITE setItensComanda NOTIFY itensComandaChanged)
    Q_PROPERTY(
        bool isComandaReutilizavel READ isComandaReutilizavel NOTIFY isComandaReutilizavelChanged)
    Q_PROPERTY(bool isComandaImpressa READ isComandaImpressa NOTIFY isComandaImpressaChanged)

public:
    // No type, sending on, no items: the values of ComandasConfigEntity::novo().
    explicit ComandasConfigStore(QObject *parent = nullptr);

    // Writes through this reference change the record's identity values silently.
    BaseStoreFields &base() { return m_base; }
    const BaseStoreFields &base() const { return m_base; }

    std::optional<EnumTipoComanda> tipo() const { return m_tipo; }
    bool enviarAtendimento() const { return m_enviarAtendimento; }
    QStringList itensComanda() const { return m_itensComanda; }
    bool isComandaReutilizavel() const { return m_isComandaReutilizavel; }
    bool isComandaImpressa() const { return m_isComandaImpressa; }

    // Writes the `tipo` property and then refreshes both derived flags; passing none clears the
    // choice.
    void setConfigComanda(std::optional<EnumTipoComanda> tipo);
    void setEnviarAtendimento(bool valor);
    // Replaces the whole list. Lists are compared item by item and in order, so moving an item
    // notifies as well.
    void setItensComanda(QStringList itens);

    // Refreshes this same object, so holders of the shared pointer keep a valid store and receive
    // the signals.
    void atualizarInstanciaComandasConfig(const ComandasConfigEntity &entity);
    ComandasConfigEntity toEntity() const;

Q_SIGNALS:
    // Emitted after the field is stored, and only if its value differs from the previous one.
    void tipoChanged();
    void enviarAtendimentoChanged();
    void itensComandaChanged();
    void isComandaReutilizavelChanged();
    void isComandaImpressaChanged();

private:
    // Has to follow each change of m_tipo, or the two flags describe the old type.
    void atualizarDerivados();

    BaseStoreFields m_base;
    std::optional<EnumTipoComanda> m_tipo;
    bool m_enviarAtendimento = true;
    QStringList m_itensComanda;
    // Both start false, which agrees with m_tipo starting empty.
    bool m_isComandaReutilizavel = false;
    bool m_isComandaImpressa = false;
};

class ComandasConfigStoreFactory {
public:
    // Returns a new store on each call, owned by the shared_ptr and without a QObject parent.
    static std::shared_ptr<ComandasConfigStore> fromEntity(const ComandasConfigEntity &entity);
};
