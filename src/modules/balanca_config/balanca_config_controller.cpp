#include "balanca_config/balanca_config_controller.h"

#include "plugins/plugin_manager.h"
#include "scale/leitura_balanca.h"
#include "scale/serial_plugin.h"
#include "utils/resultado.h"
#include "utils/text_utils.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QTimer>

#include <optional>

// The one-shot result of a communication test: the first weight, the monitor's error or the
// cancel. The wake-up goes through the event loop, so the test never resumes (and disposes the
// monitor) from inside the monitor's own callback.
class ResultadoTesteLeitura : public QObject {
    Q_OBJECT

public:
    void concluir(double peso) { encerrar(peso, {}); }
    void falhar(std::exception_ptr erro) { encerrar(std::nullopt, std::move(erro)); }

    // Completes with the weight or raises the failure.
    QCoro::Task<double> aguardar() {
        if (!m_encerrado) {
            co_await qCoro(this, &ResultadoTesteLeitura::encerrou);
        }
        if (m_erro) {
            std::rethrow_exception(m_erro);
        }
        co_return *m_peso;
    }

Q_SIGNALS:
    void encerrou();

private:
    void encerrar(std::optional<double> peso, std::exception_ptr erro) {
        if (m_encerrado) {
            return;
        }
        m_encerrado = true;
        m_peso = peso;
        m_erro = std::move(erro);
        QTimer::singleShot(0, this, [this] { Q_EMIT encerrou(); });
    }

    bool m_encerrado = false;
    std::optional<double> m_peso;
    std::exception_ptr m_erro;
};

namespace {

// The result may be concluded inside its own emission's aftermath: deleted through the loop.
struct ApagarDepois {
    void operator()(QObject *objeto) const { objeto->deleteLater(); }
};

const QList<int> baudRatesPadrao{2400, 4800, 9600, 115200};
const QList<int> bitsPadrao{5, 6, 7, 8};

} // namespace

BalancaConfigController::BalancaConfigController(QObject *parent)
    : QObject(parent)
    , m_balancaCheckoutConfig(BalancaConfigStoreFactory::fromEntity(BalancaConfigEntity::novo())) {}

BalancaConfigController::~BalancaConfigController() {
    cancelarTeste();
}

void BalancaConfigController::setFormChanged(bool valor) {
    if (valor != m_formChanged) {
        m_formChanged = valor;
        Q_EMIT formChangedChanged(valor);
    }
}

void BalancaConfigController::setIsLoading(bool valor) {
    if (valor != m_isLoading) {
        m_isLoading = valor;
        Q_EMIT isLoadingChanged(valor);
    }
}

void BalancaConfigController::load(std::shared_ptr<BalancaConfigStore> store) {
    if (!store) {
        throw AppException(QStringLiteral("Configuração da balança não informada."));
    }
    setIsLoading(true);
    const Resultado<void> carregado = tentar([&] {
        m_balancaCheckoutConfig = std::move(store);
        carregarPortasSeriais();
        carregarBaudRates();
        carregarBits();
    });
    setIsLoading(false);
    carregado.relancar();
}

void BalancaConfigController::carregarPortasSeriais() {
    if (!m_portasDisponiveis.isEmpty()) {
        m_portasDisponiveis.clear();
        Q_EMIT portasDisponiveisChanged();
    }
    m_rotulosPortas.clear();
    for (const PortaSerialListada &listada : PluginManager::getInstance().serial().listarPortas()) {
        m_portasDisponiveis << listada.porta;
        m_rotulosPortas.insert(listada.porta, listada.rotulo());
    }
    const std::optional<QString> porta = m_balancaCheckoutConfig->porta();
    if (TextUtils::notIsNullOrWhiteSpace(porta) && !m_portasDisponiveis.contains(*porta)) {
        m_portasDisponiveis << *porta;
        // A stored device path that is gone now (an adapter unplugged) stays the choice, marked.
        if (porta->startsWith(QLatin1Char('/')) && !QFileInfo::exists(*porta)) {
            m_rotulosPortas.insert(*porta, QStringLiteral("%1 (desconectada)").arg(*porta));
        }
    }
    Q_EMIT portasDisponiveisChanged();
}

QString BalancaConfigController::rotuloDaPorta(const QString &porta) const {
    return m_rotulosPortas.value(porta, porta);
}

void BalancaConfigController::carregarBaudRates() {
    m_baudRatesDisponiveis = baudRatesPadrao;
    const int baudRate = m_balancaCheckoutConfig->baudRate();
    if (!m_baudRatesDisponiveis.contains(baudRate)) {
        m_baudRatesDisponiveis << baudRate;
    }
    Q_EMIT baudRatesDisponiveisChanged();
}

void BalancaConfigController::carregarBits() {
    m_bitsDisponiveis = bitsPadrao;
    const int bits = m_balancaCheckoutConfig->bits();
    if (!m_bitsDisponiveis.contains(bits)) {
        m_bitsDisponiveis << bits;
    }
    Q_EMIT bitsDisponiveisChanged();
}

QCoro::Task<double> BalancaConfigController::testarLeitura() {
    if (const std::optional<QString> faltando =
            m_balancaCheckoutConfig->balancaConfig().faltando()) {
        throw AppException(*faltando);
    }
    const BalancaConfig config = m_balancaCheckoutConfig->toEntity().balancaConfig;
    const std::unique_ptr<ResultadoTesteLeitura, ApagarDepois> resultado(new ResultadoTesteLeitura);
    // A cancel that comes while the port is being opened ends the test as soon as it is open.
    m_testeAtual = resultado.get();
    const QPointer<ResultadoTesteLeitura> alvo = resultado.get();
    const LeituraBalanca::OnPeso onPeso = [alvo](double peso) {
        if (alvo) {
            alvo->concluir(peso);
        }
    };
    const LeituraBalanca::OnError onError = [alvo](const std::exception_ptr &erro,
                                                   const QString &) {
        if (alvo) {
            alvo->falhar(erro);
        }
    };
    // Destroying the subscription disposes the monitor and closes the port: after the weight,
    // the error and the cancel alike. Nothing of `this` is touched after the waits.
    const std::unique_ptr<MonitorPesoSubscription> monitor =
        co_await LeituraBalanca::monitorarPeso(config, onPeso, onError, timeoutMillisTeste);
    const double peso = co_await resultado->aguardar();
    co_return peso;
}

void BalancaConfigController::cancelarTeste() {
    if (m_testeAtual) {
        m_testeAtual->falhar(std::make_exception_ptr(TesteLeituraCancelado()));
    }
}

#include "balanca_config_controller.moc"
