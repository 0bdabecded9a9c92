/*
 * Applies the page's edits to one shared store and keeps the rules that go with them. List edits
 * work on a copy of the items and write the whole list back through the store's setter.
 * `m_comandasConfig` is never null: it starts as a fresh store and `load` refuses a null one.
 */
#include "comandas_config/comandas_config_controller.h"

#include "utils/app_exception.h"

ComandasConfigController::ComandasConfigController(QObject *parent)
    : QObject(parent)
    , m_comandasConfig(std::make_shared<ComandasConfigStore>()) {}

void ComandasConfigController::load(std::shared_ptr<ComandasConfigStore> store) {
    if (!store) {
        throw AppException(QStringLiteral("Configuração de comandas não informada."));
    }
    m_comandasConfig = std::move(store);
}

void ComandasConfigController::setConfigComanda(EnumTipoComanda tipo) {
    m_comandasConfig->setConfigComanda(tipo);
    // Leaving the reusable type doesn't undo this: the other types keep the sending flag as it
    // stands.
    if (tipo == EnumTipoComanda::comandaReutilizavel) {
        m_comandasConfig->setEnviarAtendimento(true);
    }
}

void ComandasConfigController::setEnviarAtendimento(bool valor) {
    m_comandasConfig->setEnviarAtendimento(valor);
}

bool ComandasConfigController::adicionarItem(const QString &item) {
    if (item.isEmpty()) {
        return false;
    }
    QStringList itens = m_comandasConfig->itensComanda();
    itens << item;
    m_comandasConfig->setItensComanda(itens);
    return true;
}

void ComandasConfigController::removerItem(int indice) {
    QStringList itens = m_comandasConfig->itensComanda();
    if (indice < 0 || indice >= itens.size()) {
        return;
    }
    itens.removeAt(indice);
    m_comandasConfig->setItensComanda(itens);
}

void ComandasConfigController::moverItem(int de, int para) {
    const QStringList itens = m_comandasConfig->itensComanda();
    const QStringList movidos = itensMovidos(itens, de, para);
    // A drop in either gap beside the item changes nothing: item 1 moved to gap 1 or 2 stays put,
    // and the store isn't written.
    if (movidos != itens) {
        m_comandasConfig->setItensComanda(movidos);
    }
}

QStringList ComandasConfigController::itensMovidos(QStringList itens, int de, int para) {
    if (de < 0 || de >= itens.size() || para < 0 || para > itens.size()) {
        return itens;
    }
    const QString item = itens.takeAt(de);
    // Taking the item out shifts later gaps down by one. With A, B, C, moving 0 to gap 2 leaves B,
    // C and inserts at 1, giving B, A, C.
    itens.insert(de < para ? para - 1 : para, item);
    return itens;
}
