/*
 * Sends the station's GET and POST requests to the cloud API, or to a local server with the same
 * API, and turns each outcome into a JSON object or an exception whose text can be shown. The
 * constructor settles address and headers once, and a failure there is kept and thrown by the
 * requests. A request copies the finished reply into a `Resposta`; on failure `falharGet` or
 * `falharPost` picks the text, from the server's body or the client's own message. The local
 * server's address is shared by the whole process, so one instance's pairing record affects those
 * built later.
 */
#include "backends/orbe_cloud_api.h"

#include "estado/respostas_servidor.h"
#include "hub/hub_atendimento.h"
#include "utils/deployment_settings.h"
#include "utils/erro_sistema.h"
#include "utils/rede.h"
#include "utils/text_utils.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>

namespace {

// Last resort of `falharPost`, when neither the server nor the client left a text.
const QString kErroEnviar = QStringLiteral("Erro ao enviar os dados.");
const QString kErroBuscar = QStringLiteral("Erro ao buscar dados.");

// One value for the process, written by `inicializar`. Nothing here clears it, so an instance
// built later from a record without a local server still uses the address.
std::optional<QString> &servidorLocal() {
    static std::optional<QString> endereco;
    return endereco;
}

// What a finished request left, read before the reply goes away.
struct Resposta {
    // Present when the server answered.
    std::optional<int> status;
    QByteArray corpo;
    QNetworkReply::NetworkError erro = QNetworkReply::NoError;
    // The client's own text of the failure.
    QString mensagemCliente;

    // Without a status this is false, so a request that got no answer counts as a failure.
    bool sucesso() const { return status && *status >= 200 && *status <= 299; }
};

// Fills `status` only when an HTTP answer was taken; the failure functions rely on that to tell a
// refusal by the server from silence. It also reports to `RespostasServidor` whether the server
// answered.
Resposta lerResposta(QNetworkReply &reply) {
    Resposta resposta;
    // Returning before `status` is set makes `sucesso()` false even if the headers said 200, so a
    // body that was not taken is never parsed.
    if (Rede::grandeDemais(reply)) {
        // Whatever status came first, the answer was not taken.
        resposta.erro = Rede::erroDe(reply);
        resposta.mensagemCliente = Rede::textoDoErro(reply);
        return resposta;
    }
    // The attribute is invalid when no HTTP response arrived, which leaves `status` empty.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        resposta.status = status.toInt();
    }
    resposta.corpo = reply.readAll();
    resposta.erro = Rede::erroDe(reply);
    // Qt reports an error for 4xx and 5xx answers too, so a 404 has both a status and a client
    // text; only the case without status gets the station's words below.
    if (resposta.erro != QNetworkReply::NoError) {
        resposta.mensagemCliente = Rede::textoDoErro(reply);
        // No answer at all (refused, silent, not found): the cashier reads what happened in
        // the station's words, Qt's own text goes to the log.
        if (!resposta.status) {
            // Kept before the text is replaced, since the log entry needs Qt's wording.
            const QString original = resposta.mensagemCliente;
            resposta.mensagemCliente =
                ErroSistema::rede(resposta.erro, QStringLiteral("o servidor da nuvem"));
            ErroSistema::registrar(
                resposta.mensagemCliente,
                QStringLiteral("%1 (QNetworkReply %2)").arg(original).arg(int(resposta.erro)));
            RespostasServidor::semResposta(resposta.mensagemCliente);
            return resposta;
        }
    }
    // Any status is the server's answer, a refusal included.
    if (resposta.status) {
        RespostasServidor::respondeu();
    }
    return resposta;
}

// An empty body, malformed JSON and a top-level array all give nullopt, so callers need a single
// check.
std::optional<QJsonObject> objetoJson(const QByteArray &corpo) {
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(corpo, &erro);
    if (erro.error != QJsonParseError::NoError || !documento.isObject()) {
        return std::nullopt;
    }
    return documento.object();
}

// QJsonObject sorts its keys, but the lines of a validation failure follow the order in which
// the server wrote them; this small scanner reads the member names of one object of an already
// valid JSON text, in order.
class LeitorChaves {
public:
    // Only a reference to `json` is kept: the byte array must outlive the reader.
    explicit LeitorChaves(const QByteArray &json)
        : m_json(json) {}

    // Names of the members of the object member `membro` of the top-level object.
    QStringList chavesDoMembro(const QString &membro) {
        // Starts from the beginning at each call; the nested walks below share this one position.
        m_pos = 0;
        QStringList resultado;
        percorrerObjeto([&](const QString &chave) {
            if (chave == membro && resultado.isEmpty()) {
                saltarEspacos();
                if (atual() == '{') {
                    percorrerObjeto([&](const QString &interna) {
                        // A repeated name is listed once, because QJsonObject holds a single value
                        // for it and its line would otherwise appear twice.
                        if (!resultado.contains(interna)) {
                            resultado << interna;
                        }
                        // The walk expects the value to be consumed, though only the name matters
                        // here.
                        saltarValor();
                    });
                    return;
                }
            }
            saltarValor();
        });
        return resultado;
    }

private:
    // The '\0' past the end matches none of the characters the callers test for, so they stop
    // without a bounds check of their own.
    char atual() const { return m_pos < m_json.size() ? m_json.at(m_pos) : '\0'; }

    void saltarEspacos() {
        while (m_pos < m_json.size() && QChar::isSpace(uchar(m_json.at(m_pos)))) {
            ++m_pos;
        }
    }

    // Must be called on the opening quote; leaves the position just after the closing one.
    QString lerTexto() {
        const qsizetype inicio = m_pos;
        ++m_pos;
        while (m_pos < m_json.size() && m_json.at(m_pos) != '"') {
            m_pos += m_json.at(m_pos) == '\\' ? 2 : 1;
        }
        ++m_pos;
        // The decoder resolves the escapes of the literal.
        const QByteArray literal = '[' + m_json.mid(inicio, m_pos - inicio) + ']';
        // The literal was wrapped in brackets because a QJsonDocument has an array or an object at
        // its top level, not a bare string.
        return QJsonDocument::fromJson(literal).array().at(0).toString();
    }

    // Stops on the ',' or closing bracket that follows the value, without consuming it. For
    // `[1,{"a":2}],"b"` the depth goes 1, 2, 1, 0; the first comma is passed at depth 1 and the
    // scan stops at the one after ']'.
    void saltarValor() {
        saltarEspacos();
        if (atual() == '"') {
            lerTexto();
            return;
        }
        int profundidade = 0;
        while (m_pos < m_json.size()) {
            const char c = atual();
            // Strings are skipped whole, so brackets and commas inside them do not disturb the
            // depth.
            if (c == '"') {
                lerTexto();
                continue;
            }
            if (c == '{' || c == '[') {
                ++profundidade;
            } else if (c == '}' || c == ']') {
                // At depth 0 a closing bracket belongs to the enclosing object, and
                // `percorrerObjeto` must still see it to end its walk.
                if (profundidade == 0) {
                    return;
                }
                --profundidade;
            } else if (c == ',' && profundidade == 0) {
                return;
            }
            ++m_pos;
        }
    }

    // Calls `aoMembro` with each member name, positioned after its ':'; it must consume the
    // value.
    template <typename F> void percorrerObjeto(F &&aoMembro) {
        // Leaves the position after the closing '}'. Anything that does not look like a member
        // ends the walk early instead of looping.
        saltarEspacos();
        if (atual() != '{') {
            return;
        }
        ++m_pos;
        while (m_pos < m_json.size()) {
            saltarEspacos();
            if (atual() == '}') {
                ++m_pos;
                return;
            }
            if (atual() != '"') {
                return;
            }
            const QString chave = lerTexto();
            saltarEspacos();
            if (atual() != ':') {
                return;
            }
            ++m_pos;
            aoMembro(chave);
            saltarEspacos();
            if (atual() == ',') {
                ++m_pos;
            }
        }
    }

    const QByteArray &m_json;
    // Byte offset into the UTF-8 text, not a character count.
    qsizetype m_pos = 0;
};

// Arrays and objects become compact JSON; numbers and booleans take their QVariant text, and null
// gives an empty text.
QString textoDoItem(const QJsonValue &valor) {
    if (valor.isString()) {
        return valor.toString();
    }
    if (valor.isArray() || valor.isObject()) {
        return QString::fromUtf8(
            valor.isArray() ? QJsonDocument(valor.toArray()).toJson(QJsonDocument::Compact)
                            : QJsonDocument(valor.toObject()).toJson(QJsonDocument::Compact));
    }
    return valor.toVariant().toString();
}

// One line per member of the "errors" object of a 400 answer, its items joined by ", ".
std::optional<QString> mensagensDeValidacao(const QByteArray &corpo) {
    // `{"errors":{"Nome":["vazio","curto"],"CPF":"errado"}}` gives "vazio, curto" and "errado" on
    // two lines: member names are not shown, and the order is the server's, where QJsonObject
    // would put CPF first.
    const auto objeto = objetoJson(corpo);
    if (!objeto || !objeto->value(QStringLiteral("errors")).isObject()) {
        return std::nullopt;
    }
    const QJsonObject errors = objeto->value(QStringLiteral("errors")).toObject();
    // nullopt rather than an empty text, so that `falharPost` goes on to show the raw body.
    if (errors.isEmpty()) {
        return std::nullopt;
    }
    QStringList linhas;
    for (const QString &chave : LeitorChaves(corpo).chavesDoMembro(QStringLiteral("errors"))) {
        const QJsonValue valor = errors.value(chave);
        QStringList itens;
        if (valor.isArray()) {
            for (const QJsonValue &item : valor.toArray()) {
                itens << textoDoItem(item);
            }
        } else {
            itens << textoDoItem(valor);
        }
        linhas << itens.join(QStringLiteral(", "));
    }
    return linhas.join(QLatin1Char('\n'));
}

// The texts of "errors" → "messages" of a failure answer, one per line.
std::optional<QString> mensagensDoServidor(const QByteArray &corpo) {
    const auto objeto = objetoJson(corpo);
    if (!objeto) {
        return std::nullopt;
    }
    // Qt's conversions give an empty object or array for a missing or mistyped value, so each such
    // case ends in the nullopt below.
    const QJsonValue mensagens =
        objeto->value(QStringLiteral("errors")).toObject().value(QStringLiteral("messages"));
    QStringList textos;
    for (const QJsonValue &item : mensagens.toArray()) {
        if (item.isString()) {
            textos << item.toString();
        }
    }
    if (textos.isEmpty()) {
        return std::nullopt;
    }
    return textos.join(QLatin1Char('\n'));
}

// The request got no answer to read: the connection could not be made, was lost or timed out.
// A time-out shows the client's own text, like a refused connection.
bool ehErroDeSocket(const Resposta &resposta) {
    if (resposta.status) {
        return false;
    }
    const Rede::Falha falha = Rede::classificarFalha(resposta.erro);
    return falha == Rede::Falha::conexao || falha == Rede::Falha::tempoEsgotado;
}

// The failure's text from a server's answer: the error log keeps it at every retry, so a large
// body is cut.
[[noreturn]] void falharCom(const QString &texto) {
    throw OrbeCloudException(Rede::textoCortado(texto));
}

// Tries the sources from most to least specific. Comparing an empty `status` with a number is
// false, so requests without an answer pass over the 401 and 400 branches.
[[noreturn]] void falharPost(const Resposta &resposta) {
    if (resposta.status == 401) {
        throw AutenticacaoException();
    }
    if (resposta.status == 400) {
        // A 400 never falls through to the later branches: validation lines, then the raw body,
        // then the fixed text.
        if (auto linhas = mensagensDeValidacao(resposta.corpo)) {
            falharCom(*linhas);
        }
        const QString texto = QString::fromUtf8(resposta.corpo).trimmed();
        falharCom(texto.isEmpty() ? kErroEnviar : texto);
    }
    if (ehErroDeSocket(resposta)) {
        QString texto = resposta.mensagemCliente;
        texto.remove(QStringLiteral("SocketException: "));
        throw OrbeCloudException(texto.isEmpty() ? kErroEnviar : texto);
    }
    // Other refusals, such as a 500, show the server's messages if it sent any, otherwise the
    // client's text.
    if (resposta.status) {
        if (auto mensagens = mensagensDoServidor(resposta.corpo)) {
            falharCom(*mensagens);
        }
    }
    if (!resposta.mensagemCliente.isEmpty()) {
        throw OrbeCloudException(resposta.mensagemCliente);
    }
    const QString texto = QString::fromUtf8(resposta.corpo).trimmed();
    falharCom(texto.isEmpty() ? kErroEnviar : texto);
}

// Unlike `falharPost`, shows the answer's body as it came, with no search for "errors" and no
// special case for 401. Trimming only decides whether there is something to show.
[[noreturn]] void falharGet(const Resposta &resposta) {
    if (resposta.status) {
        const QString texto = QString::fromUtf8(resposta.corpo);
        if (!texto.trimmed().isEmpty()) {
            falharCom(texto);
        }
    }
    throw OrbeCloudException(resposta.mensagemCliente.isEmpty() ? kErroBuscar
                                                                : resposta.mensagemCliente);
}

// The request never reached a server: nothing can have been acted on.
bool naoSaiu(QNetworkReply::NetworkError erro) {
    // Any code not listed counts as possibly delivered, time-outs included; `post` then reports
    // the outcome as unknown.
    switch (erro) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}

QNetworkRequest montarRequisicao(const QString &url, const QByteArray &chave,
                                 const QByteArray &cpfCnpj) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Chave", chave);
    request.setRawHeader("CPFCNPJ", cpfCnpj);
    request.setRawHeader("Accept", "application/json");
    // Makes Qt bypass any cache, so the answer comes from the server.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    return request;
}

} // namespace

OrbeCloudApi::OrbeCloudApi(std::shared_ptr<IVinculacaoService> vinculacaoService)
    : OrbeCloudApi(std::move(vinculacaoService), Limites{}) {}

OrbeCloudApi::OrbeCloudApi(std::shared_ptr<IVinculacaoService> vinculacaoService, Limites limites)
    : m_limites(limites) {
    try {
        // Checked inside the try, so a null service becomes a kept failure like the others and
        // does not escape the constructor.
        if (!vinculacaoService) {
            throw OrbeCloudException(QStringLiteral("Vinculação não configurada"));
        }
        inicializar(*vinculacaoService);
    } catch (...) {
        // Part of the configuration may already be set when the failure comes; an empty
        // `baseUrl()` is what marks it from outside.
        m_baseUrl.clear();
        // Keeps the exception with its original type, which the requests rethrow.
        m_erroInicializacao = std::current_exception();
    }
}

void OrbeCloudApi::inicializar(IVinculacaoService &vinculacaoService) {
    using Chave = DeploymentSettings::Chave;
    const std::optional<VinculacaoEntity> vinculacao = vinculacaoService.getFirst();
    if (!vinculacao) {
        throw OrbeCloudException(QStringLiteral("Vinculação não configurada"));
    }
    const DeploymentSettings &settings = DeploymentSettings::instance();
    // Read before the shared address is touched: if this throws, `servidorLocal()` stays as it
    // was.
    m_chave = settings.obter(Chave::OrbeCloudChave).toUtf8();
    // Flag, host and port are all needed; with one missing the record does not change the shared
    // address.
    if (vinculacao->servidorLocal && TextUtils::notIsNullOrWhiteSpace(vinculacao->host) &&
        TextUtils::notIsNullOrWhiteSpace(vinculacao->porta)) {
        servidorLocal() = QStringLiteral("http://") + *vinculacao->host + QLatin1Char(':') +
                          *vinculacao->porta + QStringLiteral("/api");
    }
    const std::optional<QString> local = baseUrlServidorLocal();
    // The cloud address is looked up only when there is no local one, so a station with a local
    // server works without that setting.
    m_baseUrl = (local ? *local : settings.obter(Chave::OrbeCloudUrl)) + QStringLiteral("/v1");
    // Punctuation is dropped: "12.345-6" is sent as "123456".
    m_cpfCnpj = TextUtils::extractNumbers(vinculacao->cpfCnpj).toLatin1();
}

void OrbeCloudApi::aguardarInicializacao() const {
    // `get` and `post` are coroutines, so what is thrown here is stored in their task and reaches
    // the caller on awaiting it.
    if (m_erroInicializacao) {
        std::rethrow_exception(m_erroInicializacao);
    }
}

std::optional<QString> OrbeCloudApi::baseUrlServidorLocal() {
    return servidorLocal();
}

QCoro::Task<QJsonObject> OrbeCloudApi::get() {
    aguardarInicializacao();
    // Only locals from here on: the instance may go away while the request runs.
    const QNetworkRequest request =
        montarRequisicao(m_baseUrl + QStringLiteral("/QuiloraConfig/produto/"), m_chave, m_cpfCnpj);
    // `Rede::Resposta` holds the live reply; the plain `Resposta` below is the copy of what it
    // left.
    Rede::Resposta reply(Rede::gerenciador()->get(request));
    // Has to come before the co_await, both to limit the wait and because it is the last use of a
    // member.
    Rede::limitar(*reply, m_limites.requisicao);
    co_await reply.get();
    const Resposta resposta = lerResposta(*reply);
    if (!resposta.sucesso()) {
        falharGet(resposta);
    }
    const auto objeto = objetoJson(resposta.corpo);
    // A success whose body is not a JSON object is still an error for a GET, which has nothing
    // else to return.
    if (!objeto) {
        throw OrbeCloudException(kErroBuscar);
    }
    co_return *objeto;
}

// The parameters are taken by value so that they live in the coroutine's frame and survive the
// caller's temporaries.
QCoro::Task<std::optional<QJsonObject>> OrbeCloudApi::post(QJsonObject body, QString path,
                                                           QByteArray chaveIdempotencia) {
    aguardarInicializacao();
    QNetworkRequest request = montarRequisicao(m_baseUrl + path, m_chave, m_cpfCnpj);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!chaveIdempotencia.isEmpty()) {
        request.setRawHeader("Idempotency-Key", chaveIdempotencia);
    }
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    Rede::Resposta reply(Rede::gerenciador()->post(request, json));
    Rede::limitar(*reply, m_limites.requisicao);
    co_await reply.get();
    const Resposta resposta = lerResposta(*reply);
    // No status, and not one of the errors that prove the request never left. A refused connection
    // skips this and ends as a plain OrbeCloudException, so the caller knows the server did
    // nothing.
    if (!resposta.sucesso() && !resposta.status && !naoSaiu(resposta.erro)) {
        // The server may have acted on it: the same text, told apart.
        try {
            // Always throws; it is called only to choose the text, which the handler moves into
            // the more specific type.
            falharPost(resposta);
        } catch (const OrbeCloudException &e) {
            throw OrbeSemRespostaException(e.message());
        }
    }
    // Left for refusals with a status and for requests that never went out.
    if (!resposta.sucesso()) {
        falharPost(resposta);
    }
    // nullopt is still a success: a 201 or 204 ends here, and its body is not looked at.
    if (resposta.status != 200) {
        co_return std::nullopt;
    }
    co_return objetoJson(resposta.corpo);
}
