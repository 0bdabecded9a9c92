#include "medicao_inicio.h"

#include "utils/process_info.h"

#include <QApplication>
#include <QEvent>
#include <QStringList>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace {

// Prints the resident memory and leaves once `janela` is first shown.
class SaidaAoExibir : public QObject {
public:
    explicit SaidaAoExibir(QWidget &janela)
        : QObject(&janela) {
        janela.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (evento->type() == QEvent::Show) {
            objeto->removeEventFilter(this);
            // After this event the first frame is painted.
            QTimer::singleShot(0, this, [] {
                QTextStream(stdout) << "rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
                // exit, not quit: Qt's quit first asks the windows to close, which a kiosk
                // refuses.
                qApp->exit(0);
            });
        }
        return false;
    }
};

// The measurement of QUILORA_BENCH_PESAGEM: follows the paints of the start and weighing
// screens (by their object names) until weighing first paints.
class MedicaoPesagem : public QObject {
public:
    MedicaoPesagem(std::chrono::milliseconds assentar, std::chrono::milliseconds naPesagem,
                   QObject *parent)
        : QObject(parent)
        , m_assentar(assentar)
        , m_naPesagem(naPesagem) {
        qApp->installEventFilter(this);
        // A start that never reaches the weighing screen still ends.
        QTimer::singleShot(m_assentar + m_naPesagem + std::chrono::seconds(60), this, [] {
            QTextStream(stdout) << "erro=pesagem_nao_exibida" << Qt::endl;
            qApp->exit(3);
        });
    }

protected:
    bool eventFilter(QObject *objeto, QEvent *evento) override {
        if (evento->type() != QEvent::Paint) {
            return false;
        }
        const QString nome = objeto->objectName();
        if (m_splashNs == 0 && nome == QLatin1String("splashPage")) {
            m_splashNs = ProcessInfo::relogioNs();
        } else if (nome == QLatin1String("pesagemPage")) {
            m_pesagemNs = ProcessInfo::relogioNs();
            m_pausas = ProcessInfo::pausas();
            qApp->removeEventFilter(this);
            QTimer::singleShot(m_assentar, this, [this] {
                m_cpuInicio = ProcessInfo::cpuMs();
                QTimer::singleShot(m_naPesagem, this, [this] { concluir(); });
            });
        }
        return false;
    }

private:
    void concluir() {
        QTextStream(stdout)
            << "splash_ns=" << m_splashNs << " pesagem_ns=" << m_pesagemNs << " pausas_ms="
            << std::chrono::duration_cast<std::chrono::milliseconds>(m_pausas).count()
            << " cpu_ms=" << qRound64(ProcessInfo::cpuMs() - m_cpuInicio)
            << " rss_kb=" << ProcessInfo::residenteKb() << Qt::endl;
        // exit, not quit: Qt's quit first asks the windows to close, which a kiosk refuses.
        qApp->exit(0);
    }

    std::chrono::milliseconds m_assentar;
    std::chrono::milliseconds m_naPesagem;
    long long m_splashNs = 0;
    long long m_pesagemNs = 0;
    std::chrono::nanoseconds m_pausas{0};
    double m_cpuInicio = 0;
};

} // namespace

namespace MedicaoInicio {

void iniciarSeSolicitada(QWidget &janela) {
    if (qEnvironmentVariableIntValue("QUILORA_BENCH_SAIR_AO_EXIBIR") == 1) {
        new SaidaAoExibir(janela);
    }
    if (qEnvironmentVariableIsSet("QUILORA_BENCH_PESAGEM")) {
        const QStringList partes = qEnvironmentVariable("QUILORA_BENCH_PESAGEM").split(u'+');
        const auto ms = [](const QString &segundos) {
            return std::chrono::milliseconds(qRound64(segundos.toDouble() * 1000));
        };
        new MedicaoPesagem(partes.size() > 1 ? ms(partes.first()) : std::chrono::milliseconds(0),
                           ms(partes.last()), &janela);
    }
}

} // namespace MedicaoInicio
