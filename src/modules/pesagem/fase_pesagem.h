#pragma once

#include "utils/enumeracao.h"

#include <QMetaType>

// Where the weighing controller is. One value, moved only by the controller's named
// transitions; the screen's status (EnumStatusPesagem) is what it shows of it.
//
//  load() ─► carregando ─fails─► repetindoCarga ─fails─► (again after repeticaoCarga)
//               └─loaded─┬──────────┘ loaded
//                        ▼
//               aguardandoBalanca ─monitor open (again after a failure)─► aguardandoPrato
//
//  aguardandoPrato ─weight moving─► pesando ─stable: a new sale (number + 1)─► vendendo
//  vendendo ─refused (no net weight, no value)─► mostrandoResultado
//  vendendo ─reusable comanda─► aguardandoComanda ─number + Enter─► vendendo ─► enviando
//                                      └─limit passed─► aguardandoPrato
//  vendendo ─printed comanda─► enviando
//      └─printer cannot print─► aguardandoImpressora ─ready─► enviando
//  enviando ─sent (skipped while paused)─► mostrandoResultado, or aguardandoPrato if lifted
//  mostrandoResultado ─plate lifted─► aguardandoPrato
//  any ─dispose()─► descartado (nothing moves again)
//
// An automatic port's first stable weight only proves the port: mostrandoResultado, unsold.
// Two waits are ended only by their own step or by a newer plate: in aguardandoComanda a
// weight moving or the scale going empty changes the status, not the phase (the card may still
// come), and a newer stable plate ends the wait unsent; in enviando nothing but the end of the
// send moves on (a lifted plate only changes the status), and a newer stable plate waits for it.
struct TabelaFasePesagem {
    enum Valor : int {
        carregando,
        repetindoCarga,
        aguardandoBalanca,
        aguardandoPrato,
        pesando,
        vendendo,
        aguardandoComanda,
        aguardandoImpressora,
        enviando,
        mostrandoResultado,
        descartado,
    };
    // The text is the name in the code, for logs and test output.
    static constexpr LinhaEnum<Valor> linhas[]{
        {carregando, u"carregando"},
        {repetindoCarga, u"repetindoCarga"},
        {aguardandoBalanca, u"aguardandoBalanca"},
        {aguardandoPrato, u"aguardandoPrato"},
        {pesando, u"pesando"},
        {vendendo, u"vendendo"},
        {aguardandoComanda, u"aguardandoComanda"},
        {aguardandoImpressora, u"aguardandoImpressora"},
        {enviando, u"enviando"},
        {mostrandoResultado, u"mostrandoResultado"},
        {descartado, u"descartado"},
    };
};

class FasePesagem : public Enumeracao<FasePesagem, TabelaFasePesagem> {
public:
    using Enumeracao::Enumeracao;
    constexpr FasePesagem()
        : Enumeracao(carregando) {}
};

// The edges the controller may take. The loading phases lead only to the scale; the two waits
// that only their own step ends (the comanda, the send) have their exits; the plate's phases move
// among themselves as the scale and the sale go; nothing leaves descartado. Any other edge is a
// fault of the controller: it fails loudly in the debug build.
constexpr bool transicaoPermitida(FasePesagem de, FasePesagem para) {
    using F = FasePesagem;
    if (de == para || de == F::descartado) {
        return false;
    }
    if (para == F::descartado) {
        return true;
    }
    switch (de) {
    case F::carregando:
        return para == F::repetindoCarga || para == F::aguardandoBalanca;
    case F::repetindoCarga:
        return para == F::aguardandoBalanca;
    case F::aguardandoComanda:
        // Enter (or a newer plate) goes on with the sale; the limit drops it.
        return para == F::vendendo || para == F::aguardandoPrato;
    case F::enviando:
        // The send's end: the result, or the newer plate that waited for it.
        return para == F::vendendo || para == F::mostrandoResultado;
    case F::aguardandoBalanca:
    case F::aguardandoPrato:
    case F::pesando:
    case F::vendendo:
    case F::aguardandoImpressora:
    case F::mostrandoResultado:
        if (para == F::carregando || para == F::repetindoCarga || para == F::aguardandoBalanca) {
            return false;
        }
        // Only a sale asks for the comanda.
        return para != F::aguardandoComanda || de == F::vendendo;
    case F::descartado:
        return false;
    }
    return false;
}

Q_DECLARE_METATYPE(FasePesagem)
