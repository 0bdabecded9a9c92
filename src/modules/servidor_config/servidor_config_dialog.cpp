/*
 * Takes an address through a fixed chain: both fields filled, the password if the address differs
 * from the one shown at opening, the connection test, then the caller's save. A refusal or a
 * failed test gives the form back for another try, while a failed save closes the dialog. While
 * the chain runs, m_salvando blocks a second start and keeps the dialog open. The outcome is left
 * in members, which configurar reads after the dialog closes and turns into a result, an exception
 * or a call to onVincular.
 */
#include "servidor_config_dialog.h"

#include "dialogs/error_dialog.h"
#include "dialogs/loading_dialog.h"
#include "hub/hub_atendimento.h"
#include "senha/bloqueio_senha.h"
#include "senha/senha_local.h"
#include "theme/theme.h"
#include "utils/app_exception.h"
#include "utils/validators.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Starts hidden, so a field shows no error until a check has failed.
QLabel *rotuloErro(QWidget *parent) {
    auto *rotulo = new QLabel(parent);
    rotulo->setStyleSheet(QStringLiteral("color: %1; font-size: 11pt;").arg(Theme::erro.name()));
    rotulo->setVisible(false);
    return rotulo;
}

} // namespace

// The fields show the host and port as stored, while the originals are kept trimmed for
// enderecoOriginal to compare. An absent host or port becomes an empty text in both places.
ServidorConfigDialog::ServidorConfigDialog(QWidget *parent, OnSalvar onSalvar,
                                           TestarConexao testarConexao,
                                           const VinculacaoEntity &vinculacao,
                                           bool mostrarBotaoCancelar, OnVincular onVincular)
    : DialogoModal(parent)
    , m_onSalvar(std::move(onSalvar))
    , m_testarConexao(std::move(testarConexao))
    , m_onVincular(std::move(onVincular))
    , m_hostOriginal(vinculacao.host.value_or(QString()).trimmed())
    , m_portaOriginal(vinculacao.porta.value_or(QString()).trimmed())
    , m_mostrarBotaoCancelar(mostrarBotaoCancelar)
    , m_ip(new QLineEdit(vinculacao.host.value_or(QString()), cartao()))
    , m_porta(new QLineEdit(vinculacao.porta.value_or(QString()), cartao()))
    , m_senha(new QLineEdit(cartao()))
    , m_erroIp(rotuloErro(cartao()))
    , m_erroPorta(rotuloErro(cartao()))
    , m_erroSenha(rotuloErro(cartao())) {
    setObjectName(QStringLiteral("servidorConfigDialog"));
    setPodeFechar(mostrarBotaoCancelar);
    setFecharAoTocarFora(mostrarBotaoCancelar);
    cartao()->setMaximumWidth(520);

    definirTitulo(QStringLiteral("Reconfigurar servidor"));
    auto *texto = new QLabel(QStringLiteral("Devido a problemas na comunicação com o servidor, é "
                                            "necessário reconfigurar o IP e Porta do servidor "
                                            "local."),
                             cartao());
    texto->setWordWrap(true);
    texto->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13pt;").arg(Theme::textoCinza.name()));
    conteudo()->addWidget(texto);

    const auto adicionarCampo = [this](const QString &rotulo, QLineEdit *campo, QLabel *erro) {
        auto *coluna = new QVBoxLayout;
        coluna->setSpacing(4);
        coluna->addWidget(new QLabel(rotulo, cartao()));
        coluna->addWidget(campo);
        coluna->addWidget(erro);
        conteudo()->addLayout(coluna);
    };
    m_ip->setObjectName(QStringLiteral("ip"));
    m_porta->setObjectName(QStringLiteral("porta"));
    m_erroIp->setObjectName(QStringLiteral("erroIp"));
    m_erroPorta->setObjectName(QStringLiteral("erroPorta"));
    adicionarCampo(QStringLiteral("IP"), m_ip, m_erroIp);
    adicionarCampo(QStringLiteral("Porta"), m_porta, m_erroPorta);
    m_senha->setObjectName(QStringLiteral("senha"));
    m_erroSenha->setObjectName(QStringLiteral("erroSenha"));
    m_erroSenha->setWordWrap(true);
    m_senha->setEchoMode(QLineEdit::Password);
    m_senha->setMaxLength(4);
    // The pattern also accepts an empty or partial entry such as "12", because it has to let the
    // user type digit by digit. The full length is therefore checked in autorizar.
    m_senha->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), m_senha));
    adicionarCampo(QStringLiteral("Senha de acesso (para alterar o endereço)"), m_senha,
                   m_erroSenha);

    // Checked as the user types, as on every form of the settings.
    connect(m_ip, &QLineEdit::textEdited, this, [this] { validarCampo(m_ip, m_erroIp); });
    connect(m_porta, &QLineEdit::textEdited, this, [this] { validarCampo(m_porta, m_erroPorta); });

    if (mostrarBotaoCancelar) {
        m_botaoCancelar = adicionarBotaoTexto(QStringLiteral("CANCELAR"));
        connect(m_botaoCancelar, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    }
    // Without a kept password the pairing service is the one authority left for the address.
    if (m_onVincular && !SenhaLocal::ler()) {
        QPushButton *vincular = adicionarBotaoTexto(QStringLiteral("VINCULAR NOVAMENTE"));
        connect(vincular, &QPushButton::clicked, this, [this] {
            // definirSalvando does not disable this button, so the click itself is ignored while a
            // save runs. The flag then tells configurar this rejection from a plain cancel.
            if (!m_salvando) {
                m_vincular = true;
                done(QDialog::Rejected);
            }
        });
    }
    m_botaoSalvar = adicionarBotaoTexto(QStringLiteral("SALVAR"));
    connect(m_botaoSalvar, &QPushButton::clicked, this, [this] { m_escopo.launch(salvar()); });
}

QCoro::Task<bool> ServidorConfigDialog::configurar(QWidget *context, OnSalvar onSalvar,
                                                   const VinculacaoEntity &vinculacao,
                                                   bool mostrarBotaoCancelar,
                                                   TestarConexao testarConexao,
                                                   OnVincular onVincular) {
    if (!testarConexao) {
        throw AppException(QStringLiteral("Teste de conexão do servidor não informado."));
    }
    // The dialog may be destroyed during the wait, for instance together with its parent. The
    // QPointer then reads null and the call ends as not saved, without touching the dialog again.
    QPointer<ServidorConfigDialog> dialogo =
        new ServidorConfigDialog(context, std::move(onSalvar), std::move(testarConexao), vinculacao,
                                 mostrarBotaoCancelar, std::move(onVincular));
    const int resultado = co_await exibirEAguardar(dialogo);
    if (!dialogo) {
        co_return false;
    }
    // Everything needed later is copied out before the dialog is handed over for deletion. A save
    // failure comes first: it is thrown before the pairing callback could run.
    const std::exception_ptr erro = dialogo->m_erroSalvar;
    const bool vincular = dialogo->m_vincular;
    const OnVincular aoVincular = dialogo->m_onVincular;
    dialogo->deleteLater();
    if (erro) {
        std::rethrow_exception(erro);
    }
    if (vincular && aoVincular) {
        aoVincular();
    }
    co_return resultado == QDialog::Accepted;
}

// Both sides are trimmed, so "8080 " still counts as the stored "8080" and asks for no password.
// Changing either field alone already makes it another address.
bool ServidorConfigDialog::enderecoOriginal() const {
    return m_ip->text().trimmed() == m_hostOriginal && m_porta->text().trimmed() == m_portaOriginal;
}

// An empty message hides the label, which is how a successful check clears an earlier error.
void ServidorConfigDialog::mostrarErroSenha(const QString &mensagem) {
    m_erroSenha->setText(mensagem);
    m_erroSenha->setVisible(!mensagem.isEmpty());
}

// The order of the checks matters. A wait in force refuses even the right password, and a missing
// hash or an empty field returns before anything is counted, so only a typed password can register
// a failure.
QCoro::Task<bool> ServidorConfigDialog::autorizar() {
    BloqueioSenha bloqueio;
    if (const auto restante = bloqueio.restante()) {
        mostrarErroSenha(BloqueioSenha::mensagem(*restante));
        co_return false;
    }
    if (!SenhaLocal::ler()) {
        mostrarErroSenha(mensagemSemSenha);
        co_return false;
    }
    const QString senha = m_senha->text();
    if (senha.isEmpty()) {
        // Nothing typed is no guess: it is not counted.
        mostrarErroSenha(mensagemDigiteSenha);
        co_return false;
    }
    // A short entry such as "12" fails on its length without being compared with the hash, yet it
    // still counts as a wrong guess below.
    const bool confere = senha.size() == 4 && co_await m_escopo.guard(SenhaLocal::conferir(senha));
    // Cleared whether it matched or not, so if the connection test then fails, the next try at a
    // different address needs the password typed again.
    m_senha->clear();
    if (!confere) {
        bloqueio.registrarFalha();
        // Asked again after the failure is recorded, since this very failure may start a wait,
        // whose message then replaces the plain "wrong password" one.
        const auto restante = bloqueio.restante();
        mostrarErroSenha(restante ? BloqueioSenha::mensagem(*restante) : mensagemSenhaInvalida);
        co_return false;
    }
    bloqueio.registrarSucesso();
    mostrarErroSenha(QString());
    co_return true;
}

ServidorConfigDialog::TestarConexao
ServidorConfigDialog::testarPeloHub(std::shared_ptr<FabricaHubAtendimento> fabricaHub) {
    // The returned function holds its own share of the factory, so the factory lives at least as
    // long as the test can be called.
    return [fabricaHub](QString host, QString porta) {
        return FabricaHubAtendimento::testarConexao(fabricaHub, std::move(host), std::move(porta));
    };
}

bool ServidorConfigDialog::validarCampo(QLineEdit *campo, QLabel *erro) {
    const std::optional<QString> mensagem = InputValidator::required(campo->text());
    erro->setText(mensagem.value_or(QString()));
    erro->setVisible(mensagem.has_value());
    return !mensagem;
}

// Both checks run before the results are combined. Joining the calls directly with && would skip
// the port when the IP is blank and leave its error label out of date.
bool ServidorConfigDialog::validar() {
    const bool ip = validarCampo(m_ip, m_erroIp);
    const bool porta = validarCampo(m_porta, m_erroPorta);
    return ip && porta;
}

// Each path of salvar that leaves the dialog open must call this with false, or the save button
// stays disabled. Closing is given back only if the dialog was opened with a cancel button.
void ServidorConfigDialog::definirSalvando(bool salvando) {
    m_salvando = salvando;
    // Nothing may close the dialog while an address is being tested or saved.
    setPodeFechar(!salvando && m_mostrarBotaoCancelar);
    setFecharAoTocarFora(!salvando && m_mostrarBotaoCancelar);
    m_botaoSalvar->setEnabled(!salvando);
    if (m_botaoCancelar) {
        m_botaoCancelar->setEnabled(!salvando);
    }
}

QCoro::Task<> ServidorConfigDialog::salvar() {
    if (m_salvando || !validar()) {
        co_return;
    }
    // Read once, before the first wait: the fields stay editable during a save, and the address
    // tested must be the one that is saved.
    const QString ip = m_ip->text();
    const QString porta = m_porta->text();
    definirSalvando(true);
    // The password comes before the connection test, so a different address is not even contacted
    // until it has been authorised.
    if (!enderecoOriginal()) {
        const Resultado<bool> autorizado = co_await m_escopo.capturar(autorizar());
        // A plain refusal has already shown its reason inside autorizar. Only an exception still
        // needs its message put under the field, and both end the attempt.
        if (!autorizado) {
            mostrarErroSenha(autorizado.mensagem());
        }
        if (!autorizado || !*autorizado) {
            definirSalvando(false);
            co_return;
        }
    }

    auto testar = [teste = m_testarConexao, ip,
                   porta](LoadingDialogController &) -> QCoro::Task<bool> {
        co_return co_await teste(ip, porta);
    };
    const Resultado<bool> conectou = co_await m_escopo.capturar(LoadingDialog::inProgress(
        this, QStringLiteral("Verificando a conexão com o servidor..."), testar));
    if (!conectou) {
        // Not the failure's own text: one message for every way the test can fail.
        co_await m_escopo.guard(ErrorDialog::show(this, mensagemFalhaConexao));
        // Reached once the error dialog has closed, so no second save can start while it is
        // showing.
        definirSalvando(false);
        co_return;
    }
    if (!*conectou) {
        definirSalvando(false);
        co_return;
    }

    // The callback's coroutine may refer to its own callable: keep a copy alive in this frame.
    const OnSalvar onSalvar = m_onSalvar;
    const Resultado<void> salvo = co_await m_escopo.capturar(onSalvar(ip, porta));
    if (!salvo) {
        // Whoever opened the dialog gets the failure.
        m_erroSalvar = salvo.erro();
        done(QDialog::Rejected);
        co_return;
    }
    // Neither this path nor the failed save resets m_salvando: the dialog is finished, and
    // configurar deletes it.
    done(QDialog::Accepted);
}
