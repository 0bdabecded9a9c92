#pragma once

#include "configuracao/config_item_menu_store.h"
#include "configuracao/configuracao_controller.h"
#include "core/router.h"
#include "utils/coroutine_scope.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

// The route's argument of the settings: whether they were opened with the password (the password
// screen says so). Without it (a station with no scale settings, opened by the route guard) the
// kiosk's way out is not offered.
struct AberturaConfiguracoes {
    bool comSenha = false;
};

// One line of the settings menu: the selection bar (animated), the icon and the title.
class LinhaMenuConfiguracao : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int duracaoBarraMs = 150;

    explicit LinhaMenuConfiguracao(std::shared_ptr<ConfigItemMenuStore> item,
                                   QWidget *parent = nullptr);

    const std::shared_ptr<ConfigItemMenuStore> &item() const { return m_item; }
    // Width of the selection bar right now (8 when selected, 0 otherwise, in between while it
    // moves).
    qreal larguraBarra() const { return m_larguraBarra; }
    QSize sizeHint() const override { return {280, 56}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<ConfigItemMenuStore> m_item;
    QVariantAnimation *m_animacao;
    qreal m_larguraBarra = 0;
};

// The settings frame: a side menu (back arrow, one line per entry, the version) and the nested
// area where the chosen entry's page is shown. It loads every record when it opens; the back
// arrow saves them all under the progress dialog and starts the application's route anew, or
// shows why it could not and stays. In kiosk mode it also offers the one way to close Quilora.
class ConfiguracaoPage : public QWidget, public IPaginaComFilhos {
    Q_OBJECT

public:
    ConfiguracaoPage(std::shared_ptr<ConfiguracaoController> controller, QPointer<Router> router,
                     AberturaConfiguracoes abertura = {}, QWidget *parent = nullptr);
    ~ConfiguracaoPage() override;

    QStackedWidget *outletFilhos() override { return m_area; }

    const std::shared_ptr<ConfiguracaoController> &controller() const { return m_controller; }
    QList<LinhaMenuConfiguracao *> linhasMenu() const { return m_linhas; }
    QToolButton *botaoVoltar() const { return m_voltar; }
    // Only in kiosk mode, and only when opened with the password: saves like the back arrow,
    // then ends Quilora for good.
    QPushButton *botaoFechar() const { return m_fechar; }
    QLabel *rotuloVersao() const { return m_versao; }
    // Whether the first load has ended (successfully or not).
    bool carregada() const { return m_carregada; }

    static inline const QString mensagemSalvando = QStringLiteral("Salvando configurações");

protected:
    void showEvent(QShowEvent *event) override;

private:
    void reconstruirMenu();
    void escolher(int indice);
    QCoro::Task<> abrir();
    QCoro::Task<> mostrar(QString rota, std::any store);
    // Saves every record; then starts the application's route anew, or ends the program.
    QCoro::Task<> sair(bool fecharPrograma = false);

    std::shared_ptr<ConfiguracaoController> m_controller;
    QPointer<Router> m_router;
    QVBoxLayout *m_menu;
    QList<LinhaMenuConfiguracao *> m_linhas;
    QToolButton *m_voltar;
    QPushButton *m_fechar = nullptr;
    QLabel *m_versao;
    QStackedWidget *m_area;
    bool m_iniciada = false;
    bool m_carregada = false;
    bool m_saindo = false;
    CoroutineScope m_escopo;
};
