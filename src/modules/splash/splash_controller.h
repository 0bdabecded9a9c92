#pragma once

#include "records/vinculacao/i_vinculacao_service.h"
#include "splash/splash_tempos.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class FabricaHubAtendimento;
class IPesagemService;
class Router;
class QWidget;

// Decides at every start where the device goes: to pairing when there is no valid pairing,
// otherwise to weighing, after the local server (when there is one) answers.
class SplashController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

public:
    SplashController(std::shared_ptr<IVinculacaoService> vinculacaoService,
                     std::shared_ptr<IPesagemService> pesagemService,
                     std::shared_ptr<FabricaHubAtendimento> fabricaHub, QPointer<Router> router,
                     SplashTempos tempos = {}, QObject *parent = nullptr);

    const QString &message() const { return m_message; }

    // The start: old logs deleted, full screen, the pairing checked, the local server tested
    // (its dialog holds the start until a working address is saved), then the route. Ends
    // quietly when `context` goes meanwhile.
    QCoro::Task<> load(QWidget *context);
    // Only an explicit "not paired" from the back-end (or no record) is false: a back-end that
    // cannot be reached keeps the device on weighing.
    QCoro::Task<bool> _vinculado(std::optional<VinculacaoEntity> vinculacao);

Q_SIGNALS:
    void messageChanged();

private:
    void setMessage(const QString &message);
    QCoro::Task<> telaCheia(QPointer<QWidget> context);
    QCoro::Task<bool> servidorResponde(VinculacaoEntity vinculacao);
    // The server dialog until a working address is saved; true when the user chose to pair
    // again instead.
    QCoro::Task<bool> corrigirServidor(QPointer<QWidget> context, VinculacaoEntity vinculacao);

    std::shared_ptr<IVinculacaoService> m_vinculacaoService;
    std::shared_ptr<IPesagemService> m_pesagemService;
    std::shared_ptr<FabricaHubAtendimento> m_fabricaHub;
    QPointer<Router> m_router;
    SplashTempos m_tempos;
    QString m_message;
};
