#pragma once

#include "balanca_config.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// What detection found: the port, the model whose frames came back, the speed and whether the
// scale sends by itself (continuous) rather than answering requests.
struct BalancaDetectada {
    QString porta;
    EnumModeloBalanca modelo = EnumModeloBalanca::toledo;
    int baudRate = 0;
    bool leituraContinua = false;

    bool operator==(const BalancaDetectada &) const = default;
};

// The installer's search for the scale: every port × speed (8 data bits, no parity, one stop
// bit), listening first for a scale that sends by itself, then asking with ENQ and with EOT;
// the answer is tried with every model's parser. Each port and speed costs about 1.3 s (the
// 400 ms settling of the port configuration and three 300 ms looks), so a port is done in about
// 5 s and the whole search is bounded by `limite`.
class DeteccaoBalanca {
public:
    // The speeds tried, in order.
    static const QList<int> &velocidades();
    static constexpr std::chrono::milliseconds espera{300};
    static constexpr std::chrono::milliseconds limitePadrao{60000};

    struct Resultado {
        std::optional<BalancaDetectada> balanca;
        // A port where bytes came back that no model reads: "A balança respondeu na porta P,
        // mas em nenhum formato conhecido.", for the installer; empty otherwise.
        QString respostaDesconhecida;
    };

    // The first port × speed that gives frames of some model; ports in the order given.
    static QCoro::Task<Resultado> detectar(QStringList portas,
                                           std::chrono::milliseconds limite = limitePadrao);

    // The model among EnumModeloBalanca::values() (requested with `pedido`, or any when none)
    // whose frames `bytes` hold, the first in declaration order.
    static std::optional<EnumModeloBalanca> modeloDasRespostas(const QByteArray &bytes,
                                                               std::optional<char> pedido);

    // The text shown when nothing was found.
    static QString textoNaoEncontrada();
};
