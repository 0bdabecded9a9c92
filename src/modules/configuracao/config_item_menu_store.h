#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <any>

// One entry of the settings menu: its label and icon, the child route of its page and the
// object that page edits (handed to it as the route's argument).
class ConfigItemMenuStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString titulo READ titulo WRITE setTitulo NOTIFY tituloChanged)
    Q_PROPERTY(QIcon icone READ icone WRITE setIcone NOTIFY iconeChanged)
    Q_PROPERTY(bool selecionado READ selecionado WRITE setSelecionado NOTIFY selecionadoChanged)

public:
    ConfigItemMenuStore(std::any store, QIcon icone, QString rota, QString titulo,
                        QObject *parent = nullptr);

    const std::any &store() const { return m_store; }
    const QIcon &icone() const { return m_icone; }
    // Relative to the settings frame's route.
    const QString &rota() const { return m_rota; }
    const QString &titulo() const { return m_titulo; }
    bool selecionado() const { return _selecionado; }

    void setTitulo(const QString &titulo);
    void setIcone(const QIcon &icone);
    void setSelecionado(bool value);

Q_SIGNALS:
    void tituloChanged();
    void iconeChanged();
    void selecionadoChanged();

private:
    std::any m_store;
    QIcon m_icone;
    QString m_rota;
    QString m_titulo;
    bool _selecionado = false;
};
