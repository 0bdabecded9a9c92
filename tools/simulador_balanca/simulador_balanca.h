#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class QSocketNotifier;

// A weighing scale on a pseudo-terminal, for tests, benchmarks and installers without a scale.
//
// The simulator holds the master side; the code under test opens `caminhoEscravo()` as its
// serial port. It answers every request byte 0x05 with one answer (polled mode), or sends an
// answer every `intervaloContinuo` ms by itself (continuous mode). Works on the thread's Qt event
// loop. Like a real line, bytes sent while no one has the port open are lost, and so are bytes
// left unread when the port is closed.
class SimuladorBalanca : public QObject {
    Q_OBJECT

public:
    // Answer layouts.
    enum class Formato {
        // STX, five characters (grams, or a status letter repeated), ETX.
        toledo,
        // STX, six characters (kilograms with a decimal point), CR.
        toledoCr,
        // A text line "PESO L: " + kilograms with a decimal comma + " kg", then CR LF.
        urano,
        // STX, kilograms with three decimals + "kg", ETX (Toledo 9098).
        toledoKg,
        // STX, six characters with a decimal point (IIIIII while moving), ETX (Elgin DP).
        elgin,
        // STX, weight, price per kg and total, six characters each, ETX (Filizola).
        filizola,
        // A printer-style Urano line: ESC codes around "PESO: " + kilograms with a decimal
        // comma + "kg", "*" before PESO when stable, then CR LF.
        uranoImpressora,
    };

    // What the scale is reporting besides the weight.
    enum class Condicao { normal, instavel, negativo, sobrecarga, vazio };

    static constexpr char pedido = 0x05;
    static constexpr char pedidoEot = 0x04;

    explicit SimuladorBalanca(QObject *parent = nullptr);
    ~SimuladorBalanca() override;

    // Opens a new pseudo-terminal (raw line: no echo, no CR/LF mapping). False on failure, with
    // the reason in `erro()`.
    bool ligar();
    // Unplugs the scale: closes the master side, so the port's reader sees end of file / an
    // error. Pending answers are dropped. The link, if any, is removed.
    void desligar();
    // `desligar`, then `ligar` on a new pseudo-terminal (and points the link at it).
    bool religar();

    bool ligado() const { return m_master >= 0; }
    QString caminhoEscravo() const { return m_escravo; }
    QString erro() const { return m_erro; }
    // True while some program has the slave side open.
    bool clienteConectado() const { return m_conectado; }

    // Keeps a symbolic link at `caminho` pointing to the slave while plugged in. Refuses to
    // replace anything but a symbolic link.
    bool definirLink(const QString &caminho);
    QString link() const { return m_link; }

    Formato formato() const { return m_formato; }
    void setFormato(Formato formato) { m_formato = formato; }

    // The request byte answered in polled mode: 0x05 (ENQ) unless set, 0x04 (EOT) for the Urano
    // models that are asked with it.
    char bytePedido() const { return m_bytePedido; }
    void setBytePedido(char byte) { m_bytePedido = byte; }

    // 0: polled (answers each request); otherwise sends an answer every `intervaloMs`.
    int intervaloContinuo() const { return m_intervaloContinuo; }
    void setModoContinuo(int intervaloMs);

    double peso() const { return m_peso; }
    // A steady weight in kilograms; also ends any status set by `setCondicao`.
    void setPeso(double kg);
    Condicao condicao() const { return m_condicao; }
    void setCondicao(Condicao condicao) { m_condicao = condicao; }

    // Silent: no answers at all (requests are still counted).
    bool silencioso() const { return m_silencioso; }
    void setSilencioso(bool silencioso) { m_silencioso = silencioso; }

    // Milliseconds between a request and the start of its answer.
    int atraso() const { return m_atraso; }
    void setAtraso(int ms) { m_atraso = qMax(0, ms); }

    // Sends each answer in `pedacos` pieces with `intervaloMs` between them (1: in one write).
    int pedacos() const { return m_pedacos; }
    int intervaloPedacos() const { return m_intervaloPedacos; }
    void setPedacos(int pedacos, int intervaloMs = 20);

    // Frames joined in one answer: each answer repeats the current frame this many times.
    int quadrosPorResposta() const { return m_quadrosPorResposta; }
    void setQuadrosPorResposta(int quadros) { m_quadrosPorResposta = qMax(1, quadros); }

    // Writes raw bytes to the line once, now.
    void enviarBytes(const QByteArray &bytes);

    // One frame of the current state; `resposta()` is what one answer sends.
    QByteArray quadro() const { return montarQuadro(m_formato, m_condicao, m_peso); }
    QByteArray resposta() const;
    static QByteArray montarQuadro(Formato formato, Condicao condicao, double kg);

    int pedidosRecebidos() const { return m_pedidos; }

    // Runs one text command (see `ajudaComandos()`). Returns the error text, or none. The
    // command `religar` changes `caminhoEscravo()`; `sair` is left to the caller.
    std::optional<QString> executarComando(const QString &linha);
    static QString ajudaComandos();
    // "toledo", "toledo-cr", "toledo-kg", "elgin", "filizola", "urano" or "urano-impressora".
    static std::optional<Formato> formatoPeloNome(const QString &nome);
    // "enq" or "eot".
    static std::optional<char> bytePedidoPeloNome(const QString &nome);

Q_SIGNALS:
    void pedidoRecebido();
    // Bytes that reached the line (one signal per write).
    void bytesEnviados(const QByteArray &bytes);
    void caminhoAlterado(const QString &caminho);

private:
    void lerMaster();
    void verificarConexao();
    void marcarDesconectado();
    void responder();
    void enviarEmPedacos(const QByteArray &bytes);
    void escrever(const QByteArray &bytes);
    void atualizarLink();
    void removerLink();

    int m_master = -1;
    QString m_escravo;
    QString m_erro;
    QString m_link;
    bool m_conectado = false;
    QSocketNotifier *m_leitura = nullptr;
    QTimer m_vigia;
    QTimer m_continuo;
    // Answers scheduled under an older generation are dropped (unplugged meanwhile).
    quint64 m_geracao = 0;

    Formato m_formato = Formato::toledo;
    Condicao m_condicao = Condicao::vazio;
    double m_peso = 0;
    int m_intervaloContinuo = 0;
    bool m_silencioso = false;
    int m_atraso = 0;
    int m_pedacos = 1;
    int m_intervaloPedacos = 20;
    int m_quadrosPorResposta = 1;
    int m_pedidos = 0;
    char m_bytePedido = pedido;
};
