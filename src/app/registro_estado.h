#pragma once

#include "estado/estado_estacao.h"
#include "printer/status_impressora.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>

class PesagemController;
class Router;

// The station's health for the store and the installer: gathers what the running objects tell
// (the router's screen, the weighing controller's scale, printer and sale signals, the back-ends'
// answers) and writes it, every `intervalo` from the event loop and at once when the scale or
// the back-end changes, to "estado.json" and "quilora.prom" in the data folder, each through a
// temporary file renamed over the old one, so a reader never sees half a file.
class RegistroEstado : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds intervaloPadrao{10};
    // Milliseconds between writes instead of 10 s (tests).
    static constexpr const char *variavelIntervalo = "QUILORA_ESTADO_INTERVALO_MS";
    static constexpr const char *arquivoJson = "estado.json";
    static constexpr const char *arquivoPrometheus = "quilora.prom";

    // Writes into `pasta` (the data folder); follows `router`'s screens and every weighing page
    // it shows. The first write is at once.
    RegistroEstado(const QString &pasta, Router *router, std::chrono::milliseconds intervalo,
                   QObject *parent = nullptr);

    // Follows one weighing controller (a new one comes with each weighing page).
    void acompanhar(PesagemController *controller);
    // The facts as they stand now.
    EstadoEstacao estado() const;
    // Writes both files now; false (and a console line) when one could not be written.
    bool escrever();

private:
    void mudou();
    void telaMudou();
    void balancaFechada(const QString &motivo);
    void respondeu();
    void semResposta(const QString &motivo);
    void impressoraRespondeu(EstadoImpressora estado);

    QString m_pasta;
    QPointer<Router> m_router;
    QPointer<PesagemController> m_controller;
    QTimer m_timer;
    // A write soon after a change: many changes in a row make one write.
    QTimer m_logoApos;
    EstadoEstacao m_estado;
    bool m_avisouFalha = false;
};
