/*
 * Translates Qt network errors, socket errors and errno codes into Portuguese sentences, and
 * builds exceptions that pair the sentence with the technical text. socket sends most of its codes
 * through rede, so the same failure reads the same from either source. The falha functions return
 * a FalhaSistemaException, whose constructor reports itself to a process-wide callback; until
 * definirRegistro sets one, nothing is reported.
 */
#include "utils/erro_sistema.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace {

std::mutex g_mutex;
// Touched only under g_mutex, as a std::function may not be copied while another thread assigns
// it.
ErroSistema::Registro g_registro;

// "o servidor" → "O servidor": the texts start with the thing they speak of.
QString maiuscula(QString texto) {
    if (!texto.isEmpty()) {
        texto[0] = texto[0].toUpper();
    }
    return texto;
}

} // namespace

FalhaSistemaException::FalhaSistemaException(QString mensagem, QString detalheTecnico)
    : AppException(std::move(mensagem))
    , m_detalheTecnico(std::move(detalheTecnico)) {
    // Reports when the exception is built, not when it is thrown, so one that is never thrown is
    // reported too, and copying it does not report again. The text is read back through message()
    // because mensagem has already been moved from.
    ErroSistema::registrar(message(), m_detalheTecnico);
}

namespace ErroSistema {

void definirRegistro(Registro registro) {
    const std::lock_guard trava(g_mutex);
    g_registro = std::move(registro);
}

void registrar(const QString &mensagem, const QString &detalheTecnico) {
    Registro registro;
    {
        // Copy under the lock, call outside it: a callback that itself calls registrar or
        // definirRegistro would otherwise deadlock. The price is that calls from several threads
        // may overlap, and a callback just replaced may still get a last call.
        const std::lock_guard trava(g_mutex);
        registro = g_registro;
    }
    // Calling an empty std::function would throw std::bad_function_call.
    if (registro) {
        registro(mensagem, detalheTecnico);
    }
}

// alvo comes with its article in lower case; maiuscula raises it where it opens the sentence, so
// "o servidor" on a timeout gives "O servidor não respondeu a tempo."
QString rede(QNetworkReply::NetworkError erro, const QString &alvo) {
    switch (erro) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("Não foi possível conectar: %1 recusou a conexão. Verifique se ele "
                              "está ligado e o endereço configurado.")
            .arg(alvo);
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("%1 encerrou a conexão antes de responder. Tente novamente.")
            .arg(maiuscula(alvo));
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("Endereço não encontrado: verifique a conexão com a internet e o "
                              "endereço de %1.")
            .arg(alvo);
    case QNetworkReply::TimeoutError:
    // Qt ends a reply with this code when its transfer timeout expires, hence the shared text; a
    // reply stopped by abort() gets the same words.
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("%1 não respondeu a tempo. Verifique a conexão com a internet.")
            .arg(maiuscula(alvo));
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
        return QStringLiteral("Não foi possível estabelecer uma conexão segura com %1. Verifique "
                              "a data e a hora do computador.")
            .arg(alvo);
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
        return QStringLiteral("Sem conexão com a rede. Verifique o cabo ou o Wi-Fi.");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::UnknownProxyError:
        return QStringLiteral("Falha no proxy da rede ao falar com %1.").arg(alvo);
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentAccessDenied:
        return QStringLiteral("%1 recusou o acesso. Verifique a chave configurada.")
            .arg(maiuscula(alvo));
    // HTTP errors without a case of their own, such as 404 and 500, also end here.
    default:
        return QStringLiteral("Falha na comunicação com %1. Tente novamente.").arg(alvo);
    }
}

// The two enums number their errors differently, so codes are matched by name and must not be
// cast.
QString socket(QAbstractSocket::SocketError erro, const QString &alvo) {
    switch (erro) {
    case QAbstractSocket::ConnectionRefusedError:
        return rede(QNetworkReply::ConnectionRefusedError, alvo);
    case QAbstractSocket::RemoteHostClosedError:
        return rede(QNetworkReply::RemoteHostClosedError, alvo);
    case QAbstractSocket::HostNotFoundError:
        return rede(QNetworkReply::HostNotFoundError, alvo);
    case QAbstractSocket::SocketTimeoutError:
        return rede(QNetworkReply::TimeoutError, alvo);
    case QAbstractSocket::NetworkError:
        return rede(QNetworkReply::UnknownNetworkError, alvo);
    case QAbstractSocket::SslHandshakeFailedError:
        return rede(QNetworkReply::SslHandshakeFailedError, alvo);
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("Sem permissão para conectar a %1.").arg(alvo);
    default:
        // UnknownServerError has no case in rede and so selects its general text.
        return rede(QNetworkReply::UnknownServerError, alvo);
    }
}

QString sistema(int codigoErrno, const QString &dispositivo) {
    switch (codigoErrno) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
    // A missing node, a node with no device behind it and a failed transfer call for the same
    // action from the person.
    case EIO:
        return QStringLiteral("%1 não está disponível: verifique o cabo e se o aparelho está "
                              "ligado.")
            .arg(maiuscula(dispositivo));
    case EBUSY:
        return QStringLiteral("%1 está em uso por outro programa.").arg(maiuscula(dispositivo));
    case EACCES:
    case EPERM:
        return QStringLiteral("Sem permissão para usar %1: peça ao instalador para liberar o "
                              "acesso deste usuário.")
            .arg(dispositivo);
    // EAGAIN means a non-blocking call found nothing ready, which counts here as no answer.
    case EAGAIN:
    case ETIMEDOUT:
        return QStringLiteral("%1 não respondeu a tempo.").arg(maiuscula(dispositivo));
    case ENOSPC:
#ifdef EDQUOT
    // An exhausted quota reads as a full disk; not every platform defines this code.
    case EDQUOT:
#endif
        return QStringLiteral("Disco cheio: não há espaço para gravar %1.").arg(dispositivo);
    case EROFS:
        return QStringLiteral("O disco está somente para leitura: não é possível gravar %1.")
            .arg(dispositivo);
    default:
        return QStringLiteral("Falha ao usar %1 (código %2).").arg(dispositivo).arg(codigoErrno);
    }
}

FalhaSistemaException falhaRede(QNetworkReply::NetworkError erro, const QString &alvo,
                                const QString &textoOriginal) {
    // The number keeps apart codes that share a sentence: a timeout is logged with 4, a cancelled
    // operation with 5.
    return FalhaSistemaException(
        rede(erro, alvo), QStringLiteral("%1 (QNetworkReply %2)").arg(textoOriginal).arg(erro));
}

FalhaSistemaException falhaSocket(QAbstractSocket::SocketError erro, const QString &alvo,
                                  const QString &textoOriginal) {
    return FalhaSistemaException(
        socket(erro, alvo), QStringLiteral("%1 (QAbstractSocket %2)").arg(textoOriginal).arg(erro));
}

FalhaSistemaException falhaSistema(int codigoErrno, const QString &dispositivo) {
    // strerror answers in the C locale's encoding and may reuse its buffer, so the text is
    // converted at once.
    return FalhaSistemaException(sistema(codigoErrno, dispositivo),
                                 QStringLiteral("%1 (errno %2)")
                                     .arg(QString::fromLocal8Bit(std::strerror(codigoErrno)))
                                     .arg(codigoErrno));
}

} // namespace ErroSistema
