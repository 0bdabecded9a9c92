#pragma once

#include "pairing/i_api_vinculacao.h"
#include "utils/coroutine_scope.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// The pairing screen's state and actions: the code on display, its expiry, the step and the
// loading flag. Once a code is shown (step 2), a countdown of `duration()` seconds runs; it
// starts anew with each code received, and when it ends a new code is asked for, with no action
// of the user. A failure of that request puts the screen back at step 1 (`falhaRenovacao`).
class VinculacaoController : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString codigo READ codigo NOTIFY codigoChanged)
    Q_PROPERTY(int etapa READ etapa WRITE setEtapa NOTIFY etapaChanged)
    Q_PROPERTY(QDateTime dataExpiracao READ dataExpiracao NOTIFY dataExpiracaoChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString cpfCnpj READ cpfCnpj WRITE setCpfCnpj)

public:
    using OnVinculacao = IApiVinculacao::OnVinculacao;

    // `jaVinculada` tells whether the station was ever paired with an establishment: then the
    // test company, which pairs with no confirmation from anyone, is refused.
    explicit VinculacaoController(std::shared_ptr<IApiVinculacao> api,
                                  std::function<bool()> jaVinculada = {},
                                  QObject *parent = nullptr);

    static inline const QString mensagemEmpresaTesteRecusada = QStringLiteral(
        "Esta estação já foi vinculada a um estabelecimento e não pode ser vinculada à empresa "
        "de testes. Para vinculá-la de novo, informe o CPF/CNPJ do estabelecimento e confirme o "
        "código no sistema de gestão.");
    ~VinculacaoController() override;

    const QString &codigo() const { return m_codigo; }
    int etapa() const { return m_etapa; }
    void setEtapa(int etapa);
    const QDateTime &dataExpiracao() const { return m_dataExpiracao; }
    bool loading() const { return m_loading; }
    const QString &cpfCnpj() const { return m_cpfCnpj; }
    void setCpfCnpj(const QString &cpfCnpj) { m_cpfCnpj = cpfCnpj; }

    // Asks for a code for `cpfCnpj`, then goes to step 2. `onVinculacao` receives the pairing
    // data (the countdown stops first). A failure leaves the step as it was, clears `loading`
    // and is passed on. The test company on a station once paired with an establishment fails
    // with mensagemEmpresaTesteRecusada, and nothing is asked.
    QCoro::Task<> gerarCodigo(OnVinculacao onVinculacao);

    // Whole seconds until `dataExpiracao`, at least 1.
    int duration() const;

    // Whether the countdown of the code on display is running.
    bool contagemAtiva() const { return m_contagem.isActive(); }

    // Nothing runs into this controller afterwards.
    void dispose();

Q_SIGNALS:
    void codigoChanged();
    void etapaChanged();
    void dataExpiracaoChanged();
    void loadingChanged();
    // Each code received, in the order received.
    void codigoRecebido(const QString &codigo, const QDateTime &dataExpiracao);
    // The countdown (re)started for `segundos` (the screen's bar follows it).
    void contagemIniciada(int segundos);
    // The request made when the countdown ended failed; the step is back to 1.
    void falhaRenovacao(const QString &mensagem);
    // The service ended the exchange with something that cannot be stored (invalid pairing
    // data, a message beyond the size limit); nothing was stored and the step is back to 1.
    void vinculacaoRecusada(const QString &mensagem);

private:
    void _setLoading(bool loading);
    void _receberCodigo(const CodigoVinculacao &vinculacao);
    void _recusar(const QString &mensagem);
    void _iniciarContagem();
    QCoro::Task<> _renovarCodigo();

    std::shared_ptr<IApiVinculacao> m_api;
    std::function<bool()> m_jaVinculada;
    QString m_codigo;
    int m_etapa = 1;
    QDateTime m_dataExpiracao = QDateTime::currentDateTime();
    bool m_loading = false;
    QString m_cpfCnpj;
    OnVinculacao m_onVinculacao;
    QTimer m_contagem;
    CoroutineScope m_escopo;
};
