/*
 * Holds one settings menu entry and tells its listeners when the title, icon or selection changes;
 * setting an equal title or selection emits nothing.
 */
#include "configuracao/config_item_menu_store.h"

ConfigItemMenuStore::ConfigItemMenuStore(std::any store, QIcon icone, QString rota, QString titulo,
                                         QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
    , m_icone(std::move(icone))
    , m_rota(std::move(rota))
    , m_titulo(std::move(titulo)) {}

void ConfigItemMenuStore::setTitulo(const QString &titulo) {
    if (titulo != m_titulo) {
        m_titulo = titulo;
        Q_EMIT tituloChanged();
    }
}

void ConfigItemMenuStore::setIcone(const QIcon &icone) {
    // QIcon has no equality operator, so every call emits, even with the same icon.
    m_icone = icone;
    Q_EMIT iconeChanged();
}

void ConfigItemMenuStore::setSelecionado(bool value) {
    if (value != _selecionado) {
        _selecionado = value;
        Q_EMIT selecionadoChanged();
    }
}
