// A few hundred weighings through the real loop (scale simulator on a pseudo-terminal, the
// local PostgreSQL back-end, a printer on loopback) with faults thrown in on a fixed seed.
// Afterwards PostgreSQL and the printed tickets must agree with what the screen said: each
// weighing shown as sent is one item, none twice, every other one was shown as failed or was
// replaced on the scale before it was sent, and no service is left without its item.
#include "cenario_pesagem.h"
#include "support/barcode/leitor_codigo_barras.h"
#include "support/proxy_trama_mudo.h"
#include "support/servidor_trama_teste.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <map>

namespace {

constexpr int kLimite = 15000;
constexpr quint32 kSemente = 20261215;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CAMPANHA_ASAN 1
#endif
#endif
#ifdef CAMPANHA_ASAN
// The sanitizer's allocator keeps freed blocks in quarantine (the test runs it with a small one)
// and its own bookkeeping grows with every allocation site met.
constexpr qint64 kCrescimentoMemoriaKb = 48 * 1024;
#else
constexpr qint64 kCrescimentoMemoriaKb = 12 * 1024;
#endif
constexpr int kCrescimentoDescritores = 4;

qint64 memoriaResidenteKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &linha : status.readAll().split('\n')) {
        if (linha.startsWith("VmRSS:")) {
            return linha.mid(6).trimmed().split(' ').first().toLongLong();
        }
    }
    return -1;
}

int descritoresAbertos() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                                .size());
}

// A network printer that can refuse connections, or take them and stop reading for a while
// (paper jam) before it prints what piled up.
class ImpressoraInstavel : public QObject {
public:
    enum class Modo { normal, recusando, travada };

    ImpressoraInstavel() {
        if (!m_servidor.listen(QHostAddress::LocalHost)) {
            qFatal("loopback listen failed");
        }
        m_porta = m_servidor.serverPort();
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_servidor.nextPendingConnection()) {
                s->setParent(this);
                m_conexoes << s;
                connect(s, &QTcpSocket::readyRead, this, [this, s] { ler(s); });
                connect(s, &QTcpSocket::disconnected, this, [this, s] { ler(s); });
            }
        });
    }
    QString conexao() const { return QStringLiteral("127.0.0.1:%1").arg(m_porta); }

    void setModo(Modo modo) {
        if (modo == Modo::recusando) {
            // Nobody listening: the connection is refused.
            m_servidor.close();
        } else if (!m_servidor.isListening() &&
                   !m_servidor.listen(QHostAddress::LocalHost, m_porta)) {
            qFatal("loopback listen failed");
        }
        m_modo = modo;
        if (modo == Modo::normal) {
            for (QTcpSocket *s : QList<QTcpSocket *>(m_conexoes)) {
                ler(s);
            }
        }
    }

    QByteArray recebido;

private:
    void ler(QTcpSocket *s) {
        if (m_modo == Modo::travada) {
            return;
        }
        recebido += s->readAll();
        if (s->state() == QAbstractSocket::UnconnectedState) {
            m_conexoes.removeAll(s);
            s->deleteLater();
        }
    }

    QTcpServer m_servidor;
    quint16 m_porta = 0;
    Modo m_modo = Modo::normal;
    QList<QTcpSocket *> m_conexoes;
};

enum class Falha {
    nenhuma,
    trocaDePrato,
    cartaoAntes,
    cartaoDuasVezes,
    balancaDesligada,
    postgresParado,
    impressoraRecusando,
    impressoraTravada,
};

QString nomeFalha(Falha f) {
    switch (f) {
    case Falha::nenhuma:
        return QStringLiteral("nenhuma");
    case Falha::trocaDePrato:
        return QStringLiteral("troca de prato");
    case Falha::cartaoAntes:
        return QStringLiteral("cartão antes");
    case Falha::cartaoDuasVezes:
        return QStringLiteral("cartão duas vezes");
    case Falha::balancaDesligada:
        return QStringLiteral("balança desligada");
    case Falha::postgresParado:
        return QStringLiteral("PostgreSQL parado");
    case Falha::impressoraRecusando:
        return QStringLiteral("impressora recusando");
    case Falha::impressoraTravada:
        return QStringLiteral("impressora travada");
    }
    return {};
}

// What the screen said about one weighing.
enum class Desfecho { enviada, falhou, substituida, enviadaSemComanda, semDesfecho };

struct Pesagem {
    Pesagem(int indice, int gramas, Falha falha)
        : indice(indice)
        , gramas(gramas)
        , falha(falha) {}

    int indice = 0;
    int gramas = 0;
    Falha falha = Falha::nenhuma;
    Desfecho resultado = Desfecho::semDesfecho;
    QString detalhe;
};

} // namespace

class TstCampanhaFalhas : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ServidorTramaTeste> m_servidor;
    // "Stopping the server" drops the station's connections mid-statement; the real server keeps
    // running for the other tests.
    std::unique_ptr<ProxyTramaMudo> m_proxy;
    QRandomGenerator m_sorteio{kSemente};
    QList<Pesagem> m_pesagens;
    QMap<Falha, int> m_falhas;
    int m_proximoGrama = 300;
    qint64 m_memoriaInicial = -1;
    int m_descritoresIniciais = -1;
    int m_pesagensAteMedida = 30;

    // Each plate weighs a different number of grams, so its item is found by its quantity.
    int novoPeso() { return m_proximoGrama++; }

    static bool esperar(const std::function<bool()> &condicao, int limite = kLimite) {
        return QTest::qWaitFor(condicao, limite);
    }

    void medirSeFor() {
        if (m_memoriaInicial < 0 && m_pesagens.size() >= m_pesagensAteMedida) {
            m_memoriaInicial = memoriaResidenteKb();
            m_descritoresIniciais = descritoresAbertos();
        }
    }

    // Types a comanda number as the card reader does: its digits, then Enter.
    static void lerCartao(PesagemController &controller, const QString &numero) {
        for (const QChar digito : numero) {
            controller.digitarComanda(digito);
        }
        controller.confirmarLeituraDaComanda();
    }

    // The end of a send the screen shows: the plate to take away, or the error. Read only once
    // the sale's own path is over: a scale that fails to answer in time on a loaded machine shows
    // its error during the send, and says nothing about the sale.
    static bool desfecho(PesagemController &controller) {
        const FasePesagem fase = controller.fase();
        if (fase == FasePesagem::vendendo || fase == FasePesagem::aguardandoComanda ||
            fase == FasePesagem::enviando) {
            return false;
        }
        return controller.status() == EnumStatusPesagem::retireOPrato ||
               controller.status() == EnumStatusPesagem::erroEnvioAtendimento ||
               controller.hasError();
    }

    static Desfecho classificar(PesagemController &controller, bool viuAguarde) {
        if (controller.status() == EnumStatusPesagem::erroEnvioAtendimento) {
            return Desfecho::falhou;
        }
        // The send ended without its error: the plate to take away, even beside a scale's or a
        // printer's text (the caller tells a ticket that did not print apart).
        if (viuAguarde && controller.status() == EnumStatusPesagem::retireOPrato) {
            return Desfecho::enviada;
        }
        if (controller.hasError()) {
            return Desfecho::falhou;
        }
        return Desfecho::semDesfecho;
    }

    // Lifts the plate and waits for the screen to be ready for the next one.
    static bool retirarPrato(CenarioPesagem &c, PesagemController &controller) {
        c.balanca.setPeso(0);
        return esperar([&] {
            return controller.status() == EnumStatusPesagem::coloqueOPrato &&
                   !controller.hasError() && !(controller.fase() == FasePesagem::aguardandoComanda);
        });
    }

    // Unplugs the scale between two customers and plugs it back.
    bool desligarBalanca(CenarioPesagem &c, PesagemController &controller) {
        c.balanca.desligar();
        if (!esperar([&] { return controller.hasError(); })) {
            return false;
        }
        if (!c.balanca.religar()) {
            return false;
        }
        return esperar([&] { return c.balanca.clienteConectado() && !controller.hasError(); });
    }

    PesagemController &preparar(CenarioPesagem &c, EnumTipoComanda tipo,
                                std::optional<QString> impressora = std::nullopt) {
        c.salvarBalanca(0);
        ImpressoraConfigEntity config = c.salvarImpressora();
        if (impressora) {
            config.ipComunicacao = *impressora;
            ImpressoraConfigService().saveOrUpdate(config);
        }
        c.salvarComandas(tipo, true);
        c.salvarVinculacao(VinculacaoAplicativoEnum::trama, QStringLiteral("127.0.0.1"),
                           QString::number(m_proxy->porta()));
        // Quicker looks than the other tests (hundreds of plates), a silence well above the
        // polling period even under the sanitizers, and a comanda wait long enough for a plate
        // swap on a slow run.
        TemposPesagem tempos = temposTeste();
        tempos.periodoPolling = std::chrono::milliseconds(25);
        tempos.estabilizador.verificacao = std::chrono::milliseconds(25);
        tempos.estabilizador.semLeitura = std::chrono::milliseconds(400);
        tempos.esperaAposErro = std::chrono::milliseconds(100);
        tempos.verificacaoComanda = std::chrono::milliseconds(50);
        tempos.limiteComanda = std::chrono::milliseconds(8000);
        return c.criar(tempos);
    }

    Falha sortear(const QList<Falha> &possiveis) {
        // About half of the weighings go through untouched.
        if (m_sorteio.bounded(2) == 0) {
            return Falha::nenhuma;
        }
        return possiveis.at(static_cast<qsizetype>(m_sorteio.bounded(possiveis.size())));
    }

    // Reusable comandas: the card reader and the plates are where things go wrong.
    void comandasReutilizaveis(int quantas) {
        CenarioPesagem c;
        PesagemController &controller = preparar(c, EnumTipoComanda::comandaReutilizavel);
        QVERIFY(!rodar(controller.load()));
        QVERIFY(!controller.hasError());
        QVERIFY(esperar([&] { return c.balanca.clienteConectado(); }));
        bool viuAguarde = false;
        connect(&controller, &PesagemController::telaMudou, this, [&viuAguarde, &controller] {
            if (controller.status() == EnumStatusPesagem::aguarde) {
                viuAguarde = true;
            }
        });

        for (int i = 0; i < quantas; ++i) {
            const Falha falha =
                sortear({Falha::trocaDePrato, Falha::cartaoAntes, Falha::cartaoDuasVezes,
                         Falha::balancaDesligada, Falha::postgresParado});
            ++m_falhas[falha];
            if (falha == Falha::balancaDesligada) {
                QVERIFY2(desligarBalanca(c, controller), "the station did not come back");
            }
            Pesagem p{static_cast<int>(m_pesagens.size()), novoPeso(), falha};
            if (falha == Falha::cartaoAntes) {
                // Passed while the plate settles: not this sale's number.
                lerCartao(controller, QStringLiteral("99"));
            }
            viuAguarde = false;
            c.balanca.setPeso(p.gramas / 1000.0);
            QVERIFY2(esperar([&] { return (controller.fase() == FasePesagem::aguardandoComanda); }),
                     qPrintable(c.nomes().join(QLatin1Char(' '))));
            if (falha == Falha::trocaDePrato) {
                // Another plate before the card: the first one is never sent.
                p.resultado = Desfecho::substituida;
                m_pesagens << p;
                p = Pesagem{static_cast<int>(m_pesagens.size()), novoPeso(), falha};
                // The first plate leaves the scale (the wait goes on), the second one settles.
                c.balanca.setPeso(0);
                QVERIFY(esperar([&] { return controller.pesagem()->peso() == 0.0; }));
                c.balanca.setPeso(p.gramas / 1000.0);
                QVERIFY2(esperar([&] {
                             return (controller.fase() == FasePesagem::aguardandoComanda) &&
                                    qRound(controller.pesagem()->peso() * 1000) == p.gramas;
                         }),
                         qPrintable(c.nomes().join(QLatin1Char(' '))));
            }
            lerCartao(controller, QStringLiteral("15"));
            if (falha == Falha::cartaoDuasVezes) {
                lerCartao(controller, QStringLiteral("15"));
            }
            if (falha == Falha::postgresParado) {
                // Stopped somewhere in the middle of the send, started again a moment later.
                QTest::qWait(static_cast<int>(m_sorteio.bounded(25)));
                m_proxy->parar();
                QTimer::singleShot(static_cast<int>(200 + m_sorteio.bounded(400)), m_proxy.get(),
                                   [this] { m_proxy->iniciar(); });
            }
            const bool terminou = esperar([&] { return desfecho(controller); });
            p.resultado = terminou ? classificar(controller, viuAguarde) : Desfecho::semDesfecho;
            p.detalhe = controller.hasError() ? PesagemPage::textoDoErro(controller.mensagemErro())
                                              : controller.status().nome();
            m_pesagens << p;
            QVERIFY2(retirarPrato(c, controller), qPrintable(c.nomes().join(QLatin1Char(' '))));
            m_proxy->iniciar();
            medirSeFor();
        }
    }

    // Printed comandas: the printer and the database fail under the send.
    void comandasImpressas(int quantas) {
        CenarioPesagem c;
        ImpressoraInstavel impressora;
        PesagemController &controller =
            preparar(c, EnumTipoComanda::comandaImpressa, impressora.conexao());
        QVERIFY(!rodar(controller.load()));
        QVERIFY(!controller.hasError());
        QVERIFY(esperar([&] { return c.balanca.clienteConectado(); }));
        bool viuAguarde = false;
        bool pararNoEnvio = false;
        connect(&controller, &PesagemController::telaMudou, this, [&, this] {
            if (controller.status() != EnumStatusPesagem::aguarde) {
                return;
            }
            viuAguarde = true;
            if (pararNoEnvio) {
                pararNoEnvio = false;
                const int atraso = static_cast<int>(m_sorteio.bounded(25));
                QTimer::singleShot(atraso, m_proxy.get(), [this] { m_proxy->parar(); });
                QTimer::singleShot(atraso + 200 + static_cast<int>(m_sorteio.bounded(400)),
                                   m_proxy.get(), [this] { m_proxy->iniciar(); });
            }
        });

        const qsizetype primeira = m_pesagens.size();
        for (int i = 0; i < quantas; ++i) {
            const Falha falha = sortear({Falha::balancaDesligada, Falha::postgresParado,
                                         Falha::impressoraRecusando, Falha::impressoraTravada});
            ++m_falhas[falha];
            if (falha == Falha::balancaDesligada) {
                QVERIFY2(desligarBalanca(c, controller), "the station did not come back");
            }
            impressora.setModo(
                falha == Falha::impressoraRecusando ? ImpressoraInstavel::Modo::recusando
                : falha == Falha::impressoraTravada ? ImpressoraInstavel::Modo::travada
                                                    : ImpressoraInstavel::Modo::normal);
            pararNoEnvio = falha == Falha::postgresParado;
            viuAguarde = false;
            Pesagem p{static_cast<int>(m_pesagens.size()), novoPeso(), falha};
            c.balanca.setPeso(p.gramas / 1000.0);
            const bool terminou = esperar([&] { return viuAguarde && desfecho(controller); });
            p.resultado = terminou ? classificar(controller, viuAguarde) : Desfecho::semDesfecho;
            p.detalhe = controller.hasError() ? PesagemPage::textoDoErro(controller.mensagemErro())
                                              : controller.status().nome();
            if (falha == Falha::impressoraRecusando && controller.hasError()) {
                // The service went in; only its comanda did not come out of the printer.
                p.resultado = Desfecho::enviadaSemComanda;
            }
            m_pesagens << p;
            QVERIFY2(retirarPrato(c, controller), qPrintable(c.nomes().join(QLatin1Char(' '))));
            m_proxy->iniciar();
            // A jammed printer is cleared before the next customer and prints what piled up.
            impressora.setModo(ImpressoraInstavel::Modo::normal);
            medirSeFor();
        }
        impressora.setModo(ImpressoraInstavel::Modo::normal);

        // Every comanda shown as printed came out once, naming a service that holds exactly
        // its weighing's item.
        int conferidas = 0;
        const QList<Pesagem> impressas = m_pesagens.mid(primeira);
        for (const Pesagem &p : impressas) {
            if (p.resultado != Desfecho::enviada) {
                continue;
            }
            const QString numero = m_servidor->valor(
                "SELECT a.numero_atendimento FROM atendimento a JOIN atendimento_item i USING "
                "(id_atendimento) WHERE a.id_comanda IS NULL AND round(i.qtd * 1000) = " +
                std::to_string(p.gramas));
            QVERIFY2(!numero.isEmpty(), qPrintable(QString::number(p.gramas)));
            const auto impressa = [&] {
                return LeitorCodigoBarras::ler(impressora.recebido)
                           .textos()
                           .join(QLatin1Char('\n'))
                           .count(QStringLiteral("#") + numero) == 1;
            };
            QVERIFY2(esperar(impressa, 3000), qPrintable(numero));
            ++conferidas;
        }
        QVERIFY(conferidas > 0);
    }

private Q_SLOTS:
    void initTestCase() {
        QString ausente;
        m_servidor = ServidorTramaTeste::paraOsTestes(ausente);
        if (!m_servidor) {
            QFAIL(qPrintable(ausente));
        }
        m_proxy = std::make_unique<ProxyTramaMudo>(
            m_servidor->host(), static_cast<quint16>(m_servidor->porta().toInt()));
        m_servidor->recriarLoja();
    }

    void campanha() {
        const int porFase = qEnvironmentVariableIntValue("QUILORA_CAMPANHA_PESAGENS") > 0
                                ? qEnvironmentVariableIntValue("QUILORA_CAMPANHA_PESAGENS") / 2
                                : 100;
        comandasReutilizaveis(porFase);
        if (QTest::currentTestFailed()) {
            return;
        }
        comandasImpressas(porFase);
        if (QTest::currentTestFailed()) {
            return;
        }
        QVERIFY(m_servidor->semConexoesQuilora(5000));

        // What PostgreSQL holds, by quantity in grams.
        std::map<int, long long> itens;
        for (const auto &linha : m_servidor->executar(
                 "SELECT round(qtd * 1000)::int, count(*) FROM atendimento_item GROUP BY 1")) {
            itens[linha[0].as<int>()] = linha[1].as<long long>();
        }
        QMap<Desfecho, int> contagem;
        for (const Pesagem &p : std::as_const(m_pesagens)) {
            ++contagem[p.resultado];
            const long long n = itens.count(p.gramas) ? itens.at(p.gramas) : 0;
            const QString quem = QStringLiteral("pesagem %1 (%2 g, falha: %3, tela: %4)")
                                     .arg(p.indice)
                                     .arg(p.gramas)
                                     .arg(nomeFalha(p.falha), p.detalhe);
            switch (p.resultado) {
            case Desfecho::enviada:
            case Desfecho::enviadaSemComanda:
                QVERIFY2(n == 1, qPrintable(quem + QStringLiteral(": %1 itens").arg(n)));
                break;
            case Desfecho::falhou:
            case Desfecho::substituida:
                QVERIFY2(n == 0, qPrintable(quem + QStringLiteral(": %1 itens").arg(n)));
                break;
            case Desfecho::semDesfecho:
                QFAIL(qPrintable(quem + QStringLiteral(": a tela não mostrou desfecho")));
            }
            itens.erase(p.gramas);
        }
        QVERIFY2(itens.empty(), "an item that no weighing accounts for");
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento a WHERE NOT EXISTS "
                                    "(SELECT 1 FROM atendimento_item i WHERE "
                                    "i.id_atendimento = a.id_atendimento)"),
                 0LL);

        const qint64 memoriaFinal = memoriaResidenteKb();
        const int descritoresFinais = descritoresAbertos();
        QStringList falhas;
        for (auto it = m_falhas.cbegin(); it != m_falhas.cend(); ++it) {
            falhas << QStringLiteral("%1 %2").arg(nomeFalha(it.key())).arg(it.value());
        }
        qInfo().noquote() << QStringLiteral(
                                 "campanha: semente %1, %2 pesagens; falhas: %3; enviadas %4, "
                                 "enviadas sem comanda impressa %5, falharam %6, substituídas "
                                 "%7; memória residente %8 kB -> %9 kB (%10 kB); descritores "
                                 "%11 -> %12 (%13)")
                                 .arg(kSemente)
                                 .arg(m_pesagens.size())
                                 .arg(falhas.join(QStringLiteral(", ")))
                                 .arg(contagem.value(Desfecho::enviada))
                                 .arg(contagem.value(Desfecho::enviadaSemComanda))
                                 .arg(contagem.value(Desfecho::falhou))
                                 .arg(contagem.value(Desfecho::substituida))
                                 .arg(m_memoriaInicial)
                                 .arg(memoriaFinal)
                                 .arg(memoriaFinal - m_memoriaInicial)
                                 .arg(m_descritoresIniciais)
                                 .arg(descritoresFinais)
                                 .arg(descritoresFinais - m_descritoresIniciais);
        QVERIFY(contagem.value(Desfecho::enviada) > 0);
        QVERIFY(contagem.value(Desfecho::falhou) > 0);
        QVERIFY2(memoriaFinal - m_memoriaInicial <= kCrescimentoMemoriaKb,
                 qPrintable(QString::number(memoriaFinal - m_memoriaInicial)));
        QVERIFY2(descritoresFinais - m_descritoresIniciais <= kCrescimentoDescritores,
                 qPrintable(QString::number(descritoresFinais - m_descritoresIniciais)));
    }
};

QTEST_MAIN(TstCampanhaFalhas)
#include "tst_campanha_falhas.moc"
