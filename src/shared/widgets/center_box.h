#pragma once

#include <QMargins>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QVBoxLayout;

// How a CenterBox frames its content.
enum class BoxBehavior {
    card,         // always a card
    cardDinamico, // a card only when the available width exceeds the box width
};

// Centres a column (title, then the content) at most `width` wide. As a card it sits on a white
// rounded card with the outer margin around it and the padding inside; otherwise the bare column
// uses the whole width, so the settings pages fill narrow windows.
class CenterBox : public QWidget {
    Q_OBJECT

public:
    struct Config {
        QString title;
        int width = 1000;
        BoxBehavior behavior = BoxBehavior::cardDinamico;
        QMargins margin{16, 16, 16, 16};
        QMargins padding{24, 24, 24, 24};
        bool fillHeight = false;
    };

    // Height taken by the top bar above the box.
    static constexpr int alturaBarraSuperior = 56;

    CenterBox(QWidget *content, Config config, QWidget *parent = nullptr);

    // A settings page's layout: `content` on a card titled `title` (at most 1000 wide), in a
    // scroll area that fills `pagina`.
    static CenterBox *cartaoRolavel(QWidget *pagina, QWidget *content, const QString &title,
                                    bool fillHeight = false);

    bool isCard() const { return m_card; }
    QWidget *content() const { return m_content; }
    // The box holding the column (the card when it is one).
    QFrame *caixa() const { return m_caixa; }
    QLabel *titulo() const { return m_titulo; }
    const Config &config() const { return m_config; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void atualizar();

    Config m_config;
    QWidget *m_content;
    QFrame *m_caixa;
    QLabel *m_titulo;
    QVBoxLayout *m_externo;
    QVBoxLayout *m_coluna;
    bool m_card = false;
};
