#pragma once

#include "sessao_x.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

// One answer of the screen probe of the running program: the router's path and the visible
// windows with their widget trees (see src/instrumentacao/sonda_tela.h).
class EstadoTela {
public:
    EstadoTela() = default;
    explicit EstadoTela(QJsonObject json)
        : m_json(std::move(json)) {}

    const QJsonObject &json() const { return m_json; }
    QString rota() const { return m_json.value(QStringLiteral("rota")).toString(); }
    QString rotaFilha() const { return m_json.value(QStringLiteral("rotaFilha")).toString(); }
    QJsonArray janelas() const { return m_json.value(QStringLiteral("janelas")).toArray(); }
    QRect tela() const;
    // The class of the window that has the keyboard ("AppWidget", "ServidorConfigDialog").
    QString janelaAtiva() const { return m_json.value(QStringLiteral("janelaAtiva")).toString(); }

    // The main window's node (objectName "appWidget").
    std::optional<QJsonObject> janelaPrincipal() const;
    // The first visible widget, in any window, with that objectName / exact text / class.
    std::optional<QJsonObject> porNome(const QString &nome) const;
    std::optional<QJsonObject> porTexto(const QString &texto) const;
    std::optional<QJsonObject> porClasse(const QString &classe) const;
    // Every text of the visible labels, buttons and fields, in tree order.
    QStringList textos() const;
    // A declared property of the first visible widget named `nome` (painted texts).
    QString propriedade(const QString &nome, const QString &propriedade) const;
    // The first row showing exactly `texto` in a visible list or drop-down ({texto, geometria}).
    std::optional<QJsonObject> item(const QString &texto) const;
    // The nearest scroll area (its viewport and scroll bars are its children) around the first
    // visible widget named `nome`.
    std::optional<QJsonObject> areaRolavelDe(const QString &nome) const;

    static QRect geometria(const QJsonObject &no);
    static QPoint centro(const QJsonObject &no) { return geometria(no).center(); }

private:
    std::optional<QJsonObject> procurar(const std::function<bool(const QJsonObject &)> &f) const;

    QJsonObject m_json;
};

// Texts drawn with zero-width spaces (so an ellipsis may cut a word) compared as the user
// reads them.
QString semEspacosInvisiveis(QString texto);

// One run of the real `quilora` executable on a display, over a data folder, with the screen
// probe on a socket of its own. Killed when it goes. The executable is the one built beside the
// test unless QUILORA_E2E_EXECUTAVEL names another (the optimised build's).
class ExecucaoQuilora {
public:
    static QString executavel();

    // `programa`: another program that runs quilora (the kiosk wrapper); the executable itself
    // when empty.
    ExecucaoQuilora(SessaoX &sessao, QString pastaDados, QString arquivoSaida,
                    QProcessEnvironment extras = {}, QString programa = {});
    ~ExecucaoQuilora();
    ExecucaoQuilora(const ExecucaoQuilora &) = delete;
    ExecucaoQuilora &operator=(const ExecucaoQuilora &) = delete;

    bool iniciar();
    QString erro() const { return m_erro; }
    bool rodando() const;
    // Kills the program at once (SIGKILL: what a power cut or a hung kiosk's watchdog leaves
    // behind) and waits for it to be gone.
    void matar();
    qint64 pid() const;
    // The exit code once the program ended by itself within `limiteMs`; none otherwise.
    std::optional<int> esperarFim(int limiteMs);

    // A snapshot of the screen; none when the program does not answer (yet).
    std::optional<EstadoTela> estado(int limiteMs = 10000);
    // Asks until `condicao` holds or `limiteMs` passes; the last answer either way.
    std::optional<EstadoTela> esperar(const std::function<bool(const EstadoTela &)> &condicao,
                                      int limiteMs);
    const std::optional<EstadoTela> &ultimoEstado() const { return m_ultimo; }
    // Every text the screens showed while this run was asked.
    const QSet<QString> &textosVistos() const { return m_textosVistos; }

    // The words of the texts that read as English system messages (Qt's, the system's, a
    // library's): a screen must say them in Portuguese.
    static QStringList palavrasEmIngles(const QSet<QString> &textos);

private:
    SessaoX &m_sessao;
    QString m_pastaDados;
    QString m_arquivoSaida;
    QProcessEnvironment m_extras;
    QString m_programa;
    QTemporaryDir m_dirSonda;
    QString m_sonda;
    std::unique_ptr<QProcess> m_processo;
    std::optional<EstadoTela> m_ultimo;
    QSet<QString> m_textosVistos;
    QString m_erro;
};

// A journey: its own display with a window manager, a program started on it, numbered
// screenshots `<nome>_<n>_<tela>.png` in the build tree, and one last screenshot with the
// probe's answer printed when a check failed.
class Jornada {
public:
    // Limits of every wait: generous, slow machines and sanitizer builds take long.
    static constexpr int limiteTela = 60000;

    Jornada(QString nome, QString pastaDados);
    ~Jornada();

    // Display, window manager (unless `comGerenciador` is false: a bare display) and program;
    // false with the reason in `erro()`.
    bool iniciar(bool comGerenciador = true);
    QString erro() const { return m_erro; }
    // An environment variable of the program (deployment settings), set before `iniciar`.
    void definirVariavel(const QString &nome, const QString &valor) {
        m_extras.insert(nome, valor);
    }

    // The program started instead of quilora (the kiosk wrapper, which runs quilora), before
    // `iniciar`.
    void definirPrograma(const QString &programa) { m_programa = programa; }
    // What the program wrote on its output so far.
    QString saida() const;

    // Another screen size for the display, before `iniciar`.
    void definirTela(QSize tamanho) { m_sessao.definirTamanho(tamanho); }

    SessaoX &x() { return m_sessao; }
    ExecucaoQuilora &app() { return *m_app; }

    // Waits for `condicao` on the probe's answers; the answer that met it.
    std::optional<EstadoTela> esperar(const std::function<bool(const EstadoTela &)> &condicao,
                                      int limiteMs = limiteTela);
    // Waits for the route `rota` with nothing above the main window.
    std::optional<EstadoTela> esperarRota(const QString &rota, int limiteMs = limiteTela);
    // The screenshot of the screen shown now.
    bool capturar(const QString &tela);
    // A real click at the middle of the widget named `nome`, as the last answer places it.
    bool clicarEm(const EstadoTela &estado, const QString &nome);
    // A real click at the middle of the first visible widget showing exactly `texto`.
    bool clicarNoTexto(const EstadoTela &estado, const QString &texto);
    // A real click at the middle of the row showing `texto` of an open list or drop-down.
    bool clicarNoItem(const EstadoTela &estado, const QString &texto);
    bool clicar(const QJsonObject &no);
    // Turns the mouse wheel over the scroll area around the widget named `nome` until the
    // widget lies wholly inside it; the answer that shows it so (none when it never does).
    std::optional<EstadoTela> mostrar(const QString &nome);
    QString pastaCapturas() const;
    // Kills the program (ExecucaoQuilora::matar) and starts it again over the same data folder
    // and display, as the kiosk does after a crash; false with the reason in `erro()`.
    bool reiniciarAposMatar();
    // Ends the program; empty when its output holds no sanitizer report, else that output.
    QString encerrar();

private:
    QString m_nome;
    QString m_pastaDados;
    SessaoX m_sessao;
    QProcessEnvironment m_extras;
    QString m_programa;
    std::unique_ptr<ExecucaoQuilora> m_app;
    int m_capturas = 0;
    int m_execucoes = 0;
    QString m_erro;
};
