#pragma once

#include "records/comandas_config/comandas_config_store.h"

#include <QObject>
#include <QString>

#include <memory>

// The comanda page's actions on the settings frame's own store: whatever changes here is what
// the frame saves.
class ComandasConfigController : public QObject {
    Q_OBJECT

public:
    explicit ComandasConfigController(QObject *parent = nullptr);

    // Makes `store` the one the page edits.
    void load(std::shared_ptr<ComandasConfigStore> store);
    const std::shared_ptr<ComandasConfigStore> &comandasConfig() const { return m_comandasConfig; }

    // Reusable comandas are always sent: choosing them also switches sending on.
    void setConfigComanda(EnumTipoComanda tipo);
    void setEnviarAtendimento(bool valor);
    // Appends the text as typed (not trimmed); an empty text adds nothing. True when added.
    bool adicionarItem(const QString &item);
    void removerItem(int indice);
    // Moves the item at `de` to the gap before position `para` (0 to the number of items).
    void moverItem(int de, int para);

    // The order after moving the item at `de` to the gap before `para`: removed at `de`, then
    // inserted at `para - 1` when it came from above, else at `para`.
    static QStringList itensMovidos(QStringList itens, int de, int para);

private:
    std::shared_ptr<ComandasConfigStore> m_comandasConfig;
};
