#include "app/registro_estado.h"

#include "core/router.h"
#include "estado/respostas_servidor.h"
#include "pesagem/pesagem_controller.h"
#include "pesagem/pesagem_page.h"
#include "senha/bloqueio_senha.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The screen's name for a route path ("/pesagem/autenticacao/" is the password on top of it).
QString nomeDaTela(const QString &caminho) {
    if (caminho.isEmpty()) {
        return QStringLiteral("nenhuma");
    }
    if (caminho.contains(QLatin1String("/autenticacao/"))) {
        return QStringLiteral("senha");
    }
    const QString primeira = caminho.section(u'/', 0, 0, QString::SectionSkipEmpty);
    if (primeira.isEmpty()) {
        return QStringLiteral("inicio");
    }
    if (primeira == QLatin1String("vincular")) {
        return QStringLiteral("vinculacao");
    }
    return primeira;
}

bool gravar(const QString &caminho, const QByteArray &conteudo, QString &erro) {
#ifdef Q_OS_UNIX
    // Written beside the target and renamed over it, so a reader never sees half a file; not
    // synced to the disk: the files are written again within seconds, and the sync of each write
    // cost the idle station more than all else it does on the weighing screen. Created as any
    // new file (umask), so the store's collector can read it.
    const QString temporario = caminho + QStringLiteral(".novo");
    QFile arquivo(temporario);
    if (!arquivo.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        arquivo.write(conteudo) != conteudo.size() || !arquivo.flush()) {
        erro = QStringLiteral("%1: %2").arg(temporario, arquivo.errorString());
        arquivo.close();
        QFile::remove(temporario);
        return false;
    }
    arquivo.close();
    if (::rename(QFile::encodeName(temporario).constData(),
                 QFile::encodeName(caminho).constData()) != 0) {
        erro = QStringLiteral("%1: %2").arg(caminho, QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temporario);
        return false;
    }
    return true;
#else
    // QSaveFile writes beside the target and renames it over the old file on commit.
    QSaveFile arquivo(caminho);
    if (!arquivo.open(QIODevice::WriteOnly) || arquivo.write(conteudo) != conteudo.size() ||
        !arquivo.commit()) {
        erro = QStringLiteral("%1: %2").arg(caminho, arquivo.errorString());
        return false;
    }
    return true;
#endif
}

} // namespace

RegistroEstado::RegistroEstado(const QString &pasta, Router *router,
                               std::chrono::milliseconds intervalo, QObject *parent)
    : QObject(parent)
    , m_pasta(pasta)
    , m_router(router) {
    m_estado.versao = QCoreApplication::applicationVersion();
    m_estado.intervaloSegundos =
        int(std::max<qint64>(1, std::chrono::ceil<std::chrono::seconds>(intervalo).count()));
    m_estado.falhaBalanca = QStringLiteral("leitura ainda não iniciada");
    // The last sale survives a restart: it is read from the status the previous run left.
    QFile anterior(QDir(m_pasta).filePath(QLatin1String(arquivoJson)));
    if (anterior.open(QIODevice::ReadOnly)) {
        if (const auto lido =
                EstadoEstacao::deJson(QJsonDocument::fromJson(anterior.readAll()).object())) {
            m_estado.ultimaVenda = lido->ultimaVenda;
        }
    }

    if (m_router) {
        connect(m_router, &Router::pilhaMudou, this, &RegistroEstado::telaMudou);
    }
    connect(&RespostasServidor::instancia(), &RespostasServidor::houveResposta, this,
            &RegistroEstado::respondeu);
    connect(&RespostasServidor::instancia(), &RespostasServidor::faltouResposta, this,
            &RegistroEstado::semResposta);

    m_timer.setInterval(intervalo);
    connect(&m_timer, &QTimer::timeout, this, &RegistroEstado::escrever);
    m_timer.start();
    m_logoApos.setSingleShot(true);
    m_logoApos.setInterval(std::chrono::milliseconds(200));
    connect(&m_logoApos, &QTimer::timeout, this, &RegistroEstado::escrever);
    telaMudou();
    escrever();
}

void RegistroEstado::acompanhar(PesagemController *controller) {
    if (controller == nullptr || controller == m_controller) {
        return;
    }
    if (m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
    }
    m_controller = controller;
    connect(controller, &PesagemController::balancaAberta, this, [this] {
        // Opened again after each round of the test store's simulated plates: written only
        // when it is news.
        if (!m_estado.balancaConectada || !m_estado.falhaBalanca.isEmpty()) {
            m_estado.balancaConectada = true;
            m_estado.falhaBalanca.clear();
            mudou();
        }
    });
    connect(controller, &PesagemController::leituraRecebida, this, [this] {
        // A reading proves the port as well as its opening did. Kept in UTC: the local time
        // looks at the zone file again at each call, ten times a second here; the status
        // shows it local.
        m_estado.ultimaLeitura = QDateTime::currentDateTimeUtc();
        if (!m_estado.balancaConectada) {
            m_estado.balancaConectada = true;
            m_estado.falhaBalanca.clear();
            mudou();
        }
    });
    connect(controller, &PesagemController::balancaFalhou, this,
            [this](const QString &motivo) { balancaFechada(motivo); });
    connect(controller, &PesagemController::impressoraVerificada, this,
            &RegistroEstado::impressoraRespondeu);
    connect(controller, &PesagemController::envioIniciado, this, [this, controller](int) {
        m_estado.vendaEmAndamentoDesde = QDateTime::currentDateTime();
        m_estado.comandaEmAndamento = controller->pesagem()->numeroComanda();
        m_estado.pesoEmAndamento = controller->pesagem()->peso();
    });
    connect(controller, &PesagemController::envioConcluido, this,
            [this](int, bool armazenado, const QString &) {
                m_estado.vendaEmAndamentoDesde.reset();
                if (armazenado) {
                    m_estado.ultimaVenda = QDateTime::currentDateTime();
                }
            });
    connect(controller, &PesagemController::faseMudou, this, [this](FasePesagem fase) {
        // A send skipped (settings open) or cut short ends without its own signal.
        if (fase != FasePesagem::enviando) {
            m_estado.vendaEmAndamentoDesde.reset();
        }
        if (fase == FasePesagem::descartado) {
            balancaFechada(QStringLiteral("leitura encerrada com a tela de pesagem"));
        }
    });
}

void RegistroEstado::mudou() {
    if (!m_logoApos.isActive()) {
        m_logoApos.start();
    }
}

void RegistroEstado::telaMudou() {
    if (!m_router) {
        return;
    }
    // Weighing may show at another route than its own (after a pairing, below the pairing's):
    // the page, not the route, names it.
    if (auto *pagina = qobject_cast<PesagemPage *>(m_router->paginaAtual())) {
        m_estado.tela = QStringLiteral("pesagem");
        acompanhar(pagina->controller().get());
    } else {
        m_estado.tela = nomeDaTela(m_router->caminhoAtual());
    }
}

void RegistroEstado::balancaFechada(const QString &motivo) {
    const bool mudouAgora = m_estado.balancaConectada || m_estado.falhaBalanca != motivo;
    m_estado.balancaConectada = false;
    m_estado.falhaBalanca = motivo;
    if (mudouAgora) {
        mudou();
    }
}

void RegistroEstado::respondeu() {
    const bool mudouAgora = m_estado.servidorAlcancavel != true;
    m_estado.servidorAlcancavel = true;
    m_estado.ultimaRespostaServidor = QDateTime::currentDateTime();
    m_estado.servidorSemRespostaDesde.reset();
    m_estado.falhaServidor.clear();
    if (mudouAgora) {
        mudou();
    }
}

void RegistroEstado::semResposta(const QString &motivo) {
    const bool mudouAgora = m_estado.servidorAlcancavel != false;
    if (mudouAgora) {
        m_estado.servidorSemRespostaDesde = QDateTime::currentDateTime();
    }
    m_estado.servidorAlcancavel = false;
    m_estado.falhaServidor = motivo;
    if (mudouAgora) {
        mudou();
    }
}

void RegistroEstado::impressoraRespondeu(EstadoImpressora estado) {
    m_estado.impressora = EstadoEstacao::Impressora::de(estado);
    m_estado.impressoraConsultadaEm = QDateTime::currentDateTime();
}

EstadoEstacao RegistroEstado::estado() const {
    EstadoEstacao estado = m_estado;
    estado.escritoEm = QDateTime::currentDateTime();
    if (estado.ultimaLeitura) {
        estado.ultimaLeitura = estado.ultimaLeitura->toLocalTime();
    }
    // The lockout lives in its own file, kept by the password screen.
    if (const auto restante =
            BloqueioSenha(QDir(m_pasta).filePath(QStringLiteral("bloqueio_senha.json")))
                .restante()) {
        estado.senhaBloqueadaAte = estado.escritoEm.addSecs(restante->count());
    }
    return estado;
}

bool RegistroEstado::escrever() {
    m_logoApos.stop();
    const EstadoEstacao atual = estado();
    const QDir pasta(m_pasta);
    QString erro;
    const bool escreveu =
        gravar(pasta.filePath(QLatin1String(arquivoJson)),
               QJsonDocument(atual.paraJson()).toJson(QJsonDocument::Indented), erro) &&
        gravar(pasta.filePath(QLatin1String(arquivoPrometheus)), atual.paraPrometheus().toUtf8(),
               erro);
    // Once per run of failures: a full disk must not flood the console every 10 s.
    if (!escreveu && !m_avisouFalha) {
        qWarning().noquote() << "Não foi possível gravar o estado da estação:" << erro;
    }
    m_avisouFalha = !escreveu;
    return escreveu;
}
