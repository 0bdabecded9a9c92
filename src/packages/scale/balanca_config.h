#pragma once

#include <QList>
#include <QString>

#include <optional>

// Enumerations of the scale parameters. Each value carries the number stored in the settings
// (`value()`), a display text and, for the serial line settings, a description. The enumerators
// are the numbers themselves, so `switch` works and converting to int gives the stored number.
// `values()` lists them in declaration order, which is the order of the settings drop-downs.

// Scale model; chooses the request byte and the answer format. New models take numbers after
// the stored ones, so a stored number keeps its model.
class EnumModeloBalanca {
public:
    enum Valor : int { toledo = 0, upx = 1, elgin = 2, filizola = 3, urano = 4, uranoEot = 5 };

    // The request of a polled reading: ENQ, or EOT for the Urano models that answer only to it.
    static constexpr char enq = 0x05;
    static constexpr char eot = 0x04;

    constexpr EnumModeloBalanca(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    // The display text in lower case with blanks as hyphens ("urano-eot"): the name the
    // installer's tools take.
    QString nome() const;
    constexpr char bytePedido() const { return m_valor == uranoEot ? eot : enq; }
    // Urano lines (text with CR LF) rather than STX frames.
    constexpr bool linhasUrano() const { return m_valor == urano || m_valor == uranoEot; }

    static const QList<EnumModeloBalanca> &values();
    // First value in declaration order whose number is `value`, or none.
    static std::optional<EnumModeloBalanca> getByValue(int value);
    // The model whose `nome()` (or display text, case-insensitive) is `nome`, or none.
    static std::optional<EnumModeloBalanca> porNome(const QString &nome);

private:
    Valor m_valor;
};

// Parity; the number is libserialport's parity code and goes to the port unchanged.
class EnumParity {
public:
    enum Valor : int { none = 0, odd = 1, even = 2, mark = 3, space = 4 };

    constexpr EnumParity(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    QString descricao() const;

    static const QList<EnumParity> &values();
    static std::optional<EnumParity> getByValue(int value);

private:
    Valor m_valor;
};

// Stop bits; the number goes to the port unchanged as the count of stop bits. Only `one` and
// `two` are accepted by the port, the others make the configuration fail. Note that
// `onePointFive` is 3 and `two` is 2: the numbers are not in declaration order.
class EnumStopBits {
public:
    enum Valor : int { none = 0, one = 1, onePointFive = 3, two = 2 };

    constexpr EnumStopBits(Valor valor)
        : m_valor(valor) {}
    constexpr operator Valor() const { return m_valor; }

    constexpr int value() const { return m_valor; }
    QString displayText() const;
    QString descricao() const;

    static const QList<EnumStopBits> &values();
    static std::optional<EnumStopBits> getByValue(int value);

private:
    Valor m_valor;
};

// How to talk to one scale.
struct BalancaConfig {
    // Text of `porta` that asks for automatic port detection.
    static inline const QString textoPortaAutomatica = QStringLiteral("Automática");

    std::optional<EnumModeloBalanca> modeloBalanca;
    // Port name as the operating system spells it (COM3, /dev/ttyUSB0) or "Automática".
    std::optional<QString> porta;
    int baudRate = 0;
    int bits = 0;
    std::optional<EnumParity> parity;
    std::optional<EnumStopBits> stopBits;
    // Wait between a request and looking for the answer, and settling pause after configuring.
    int sleep = 0;
    // Stored and edited only; the scale package does not consult it.
    int tempoLimite = 0;
    // The scale sends its weight by itself (listen mode) instead of answering requests.
    bool leituraContinua = false;

    static inline const QString textoSemModelo = QStringLiteral("Selecione o modelo.");
    static inline const QString textoSemPorta = QStringLiteral("Informe a porta de comunicação.");
    static inline const QString textoSemParity =
        QStringLiteral("Selecione o parity de comunicação.");
    static inline const QString textoSemStopBits =
        QStringLiteral("Selecione o stop bits de comunicação.");

    // True exactly when `porta` is "Automática" (case- and accent-sensitive).
    bool portaAutomatica() const { return porta.has_value() && *porta == textoPortaAutomatica; }

    // The first missing parameter without which the scale cannot be opened (model, port not
    // blank, parity, stop bits, in that order) as the text shown to the installer; none when
    // nothing is missing.
    std::optional<QString> faltando() const;

    bool operator==(const BalancaConfig &) const = default;
};
