#pragma once

#include "comandas_config/comandas_config_controller.h"

#include <QLabel>
#include <QWidget>

#include <memory>

class CheckboxFormField;
class InfoWidget;
class QButtonGroup;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The handle of a ticket item's row: pressed and moved, it drags the row to another place.
class AlcaArraste : public QLabel {
    Q_OBJECT

public:
    AlcaArraste(int indice, QWidget *lista, QWidget *parent = nullptr);

Q_SIGNALS:
    // The pointer is over the gap before position `lacuna`.
    void arrastando(int de, int lacuna);
    void soltou(int de, int lacuna);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int lacunaEm(const QPointF &global) const;

    int m_indice;
    QWidget *m_lista;
    bool m_arrastando = false;
};

// The ticket items, one row each (handle, text, remove button), reordered by dragging.
class ListaItensComanda : public QWidget {
    Q_OBJECT

public:
    explicit ListaItensComanda(QWidget *parent = nullptr);

    void definirItens(const QStringList &itens);
    QList<QWidget *> linhas() const { return m_linhas; }
    // The gap before position `lacuna` (0 to the number of rows), as a y in this widget.
    int yDaLacuna(int lacuna) const;
    // The position of the gap nearest to `y` (in this widget).
    int lacunaEm(int y) const;

Q_SIGNALS:
    void remover(int indice);
    void mover(int de, int para);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_layout;
    QList<QWidget *> m_linhas;
    // Where a dragged row would land, while dragging.
    int m_lacunaArraste = -1;
};

// The comanda settings: the comanda type, sending printed comandas to the management system,
// and the extra lines of the printed ticket. Edits the settings frame's store in place; saves
// nothing itself.
class ComandasConfigPage : public QWidget {
    Q_OBJECT

public:
    ComandasConfigPage(std::shared_ptr<ComandasConfigController> controller,
                       std::shared_ptr<ComandasConfigStore> store, QWidget *parent = nullptr);

    const std::shared_ptr<ComandasConfigController> &controller() const { return m_controller; }
    QRadioButton *opcao(EnumTipoComanda tipo) const;
    // The row of a type (title and description); a click anywhere on it chooses the type.
    QWidget *linhaOpcao(EnumTipoComanda tipo) const;
    CheckboxFormField *enviarAtendimento() const { return m_enviar; }
    InfoWidget *nota() const { return m_nota; }
    QWidget *editorItens() const { return m_editor; }
    QLineEdit *campoItem() const { return m_campoItem; }
    QPushButton *botaoAdicionar() const { return m_adicionar; }
    ListaItensComanda *listaItens() const { return m_lista; }

private:
    void atualizar();
    void adicionar();

    std::shared_ptr<ComandasConfigController> m_controller;
    QButtonGroup *m_grupo;
    QList<QWidget *> m_linhasOpcao;
    CheckboxFormField *m_enviar;
    InfoWidget *m_nota;
    QWidget *m_editor;
    QLineEdit *m_campoItem;
    QPushButton *m_adicionar;
    ListaItensComanda *m_lista;
};
