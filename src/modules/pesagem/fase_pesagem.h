#pragma once

#include <QMetaType>
#include <QString>

// Where the weighing controller is. One value, moved only by the controller's named
// transitions; the screen's status (EnumStatusPesagem) is what it shows of it.
//
//   load() ──► carregando ──falha──► repetindoCarga ◄─┐ falha again, every repeticaoCarga
//                  │ ok                   │ ok   └────┘
//                  ▼                      ▼
//              aguardandoBalanca   (the port opening; the automatic port being detected)
//                  │ monitor open
//                  ▼
//   ┌────────► aguardandoPrato ◄───────────────────────────────┐ plate lifted, comanda limit,
//   │              │ weight moving                              │ monitor reopened
//   │              ▼                                            │
//   │          pesando                                          │
//   │              │ stable weight: a new sale (number + 1)     │
//   │              ▼                                            │
//   │          vendendo ──refused (tare, zero value)──► mostrandoResultado
//   │     reusable │ comanda          printed │ comanda           ▲
//   │              ▼                          ▼                   │
//   │    aguardandoComanda        aguardandoImpressora            │
//   │   number + Enter │     printer ready │  (asked again while  │
//   │              ▼              │           the plate waits)    │
//   │          vendendo ──────────┴──► enviando ──sent──────────────┘
//   └── limit passed                    (a lifted plate: aguardandoPrato)
//
//   dispose(), from anywhere ──► descartado (nothing moves again)
//
// Two waits are ended only by their own step or by a newer plate: in aguardandoComanda the
// scale going empty or a weight moving changes the status, not the phase (the card may still
// come), and a newer stable plate ends the wait unsent; in enviando nothing but the end of the
// send moves on, and a newer stable plate waits for it.
enum class FasePesagem {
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

// The name in the code, for logs and test output.
inline QString nomeDaFase(FasePesagem fase) {
    switch (fase) {
    case FasePesagem::carregando:
        return QStringLiteral("carregando");
    case FasePesagem::repetindoCarga:
        return QStringLiteral("repetindoCarga");
    case FasePesagem::aguardandoBalanca:
        return QStringLiteral("aguardandoBalanca");
    case FasePesagem::aguardandoPrato:
        return QStringLiteral("aguardandoPrato");
    case FasePesagem::pesando:
        return QStringLiteral("pesando");
    case FasePesagem::vendendo:
        return QStringLiteral("vendendo");
    case FasePesagem::aguardandoComanda:
        return QStringLiteral("aguardandoComanda");
    case FasePesagem::aguardandoImpressora:
        return QStringLiteral("aguardandoImpressora");
    case FasePesagem::enviando:
        return QStringLiteral("enviando");
    case FasePesagem::mostrandoResultado:
        return QStringLiteral("mostrandoResultado");
    case FasePesagem::descartado:
        return QStringLiteral("descartado");
    }
    return {};
}

Q_DECLARE_METATYPE(FasePesagem)
