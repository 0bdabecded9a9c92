#pragma once

#include "records/balanca_config/balanca_config_store.h"
#include "utils/app_exception.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

class ResultadoTesteLeitura;

// The installer abandoned the communication test (the progress dialog's "CANCELAR"); nothing to
// show.
class TesteLeituraCancelado : public AppException {
public:
    TesteLeituraCancelado()
        : AppException(QStringLiteral("Teste de comunicação cancelado.")) {}
};

// The scale page's state and actions on the settings frame's own store: whatever changes here is
// what the frame saves. All on the UI thread.
class BalancaConfigController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool formChanged READ formChanged WRITE setFormChanged NOTIFY formChangedChanged)
    Q_PROPERTY(QStringList portasDisponiveis READ portasDisponiveis NOTIFY portasDisponiveisChanged)
    Q_PROPERTY(QList<int> baudRatesDisponiveis READ baudRatesDisponiveis NOTIFY
                   baudRatesDisponiveisChanged)
    Q_PROPERTY(QList<int> bitsDisponiveis READ bitsDisponiveis NOTIFY bitsDisponiveisChanged)

public:
    // The reception limit of the test's monitor: a continuous scale that sends nothing fails
    // after it.
    static constexpr int timeoutMillisTeste = 1000;

    explicit BalancaConfigController(QObject *parent = nullptr);
    ~BalancaConfigController() override;

    bool isLoading() const { return m_isLoading; }
    bool formChanged() const { return m_formChanged; }
    void setFormChanged(bool valor);
    // The store being edited; a fresh store of BalancaConfigEntity::novo() until `load`.
    const std::shared_ptr<BalancaConfigStore> &balancaCheckoutConfig() const {
        return m_balancaCheckoutConfig;
    }
    const QStringList &portasDisponiveis() const { return m_portasDisponiveis; }
    const QList<int> &baudRatesDisponiveis() const { return m_baudRatesDisponiveis; }
    const QList<int> &bitsDisponiveis() const { return m_bitsDisponiveis; }

    // Makes `store` the one edited and rebuilds the three lists. `isLoading` is false again
    // afterwards, also when a step fails; the failure is raised.
    void load(std::shared_ptr<BalancaConfigStore> store);
    // The serial plug-in's ports (their stored names: stable ones where the system has them),
    // plus the store's port when it is not blank and not among them (a port typed by hand,
    // "Automática", or an unplugged adapter's stable name). Raises the enumeration's failure with
    // the list left empty.
    void carregarPortasSeriais();
    // How a port of `portasDisponiveis` is shown: the stable name with the system's name beside
    // it, a stored device path that does not exist now marked "(desconectada)", any other as it
    // is.
    QString rotuloDaPorta(const QString &porta) const;
    // 2400, 4800, 9600, 115200, plus the store's speed when it is another one.
    void carregarBaudRates();
    // 5, 6, 7, 8, plus the store's data bits when they are another number.
    void carregarBits();

    // Checks the store (model, port, parity, stop bits: the first missing one's text), then
    // starts a monitor with the store's parameters and completes with the first weight it
    // reports, in kg, without the tare. The monitor is disposed (its port closed) before the test
    // ends, whatever the outcome. A polled scale with nothing on it reports nothing: the test
    // waits until `cancelarTeste`, which ends it with TesteLeituraCancelado.
    QCoro::Task<double> testarLeitura();
    // Ends a running test; nothing when none runs.
    void cancelarTeste();

Q_SIGNALS:
    void isLoadingChanged(bool valor);
    void formChangedChanged(bool valor);
    void portasDisponiveisChanged();
    void baudRatesDisponiveisChanged();
    void bitsDisponiveisChanged();

private:
    void setIsLoading(bool valor);

    bool m_isLoading = false;
    bool m_formChanged = false;
    std::shared_ptr<BalancaConfigStore> m_balancaCheckoutConfig;
    QStringList m_portasDisponiveis;
    QHash<QString, QString> m_rotulosPortas;
    QList<int> m_baudRatesDisponiveis;
    QList<int> m_bitsDisponiveis;
    // The running test's result, while one runs.
    QPointer<ResultadoTesteLeitura> m_testeAtual;
};
