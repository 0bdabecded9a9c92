/*
 * Builds the scale package's exceptions and holds their Portuguese texts. Some classes always
 * carry one fixed text from TextosBalanca, while the others take the message from the code that
 * throws and add the scale's answer or a system code.
 */
#include "balanca_exception.h"

BalancaException::BalancaException(QString message)
    : AppException(std::move(message)) {}

SerialPortException::SerialPortException(QString message, int codigo, QString detalheTecnico)
    : FalhaSistemaException(std::move(message), std::move(detalheTecnico))
    , m_codigo(codigo) {}

// The errno is used three times: to choose the message, as the code, and at the end of the
// technical detail, where "open" with 13 becomes "open (errno 13)".
SerialPortException SerialPortException::doSistema(int codigoErrno, const QString &detalheTecnico) {
    return SerialPortException(
        ErroSistema::sistema(codigoErrno, QStringLiteral("a porta serial")), codigoErrno,
        QStringLiteral("%1 (errno %2)").arg(detalheTecnico).arg(codigoErrno));
}

namespace TextosBalanca {
// A const at namespace level is private to its file by default; the extern declarations in the
// header are what let other files link to these texts.
const QString respostaIlegivel =
    QStringLiteral("Não foi possível interpretar a resposta da balança.\n\nVerifique:\n- Se a "
                   "velocidade de comunicação (baud rate) está correto.");
const QString pesoNegativo = QStringLiteral("Peso negativo.");
const QString pesoAcima = QStringLiteral("Peso acima");
const QString pesoInstavel = QStringLiteral("Peso instável");
const QString erroPorta = QStringLiteral(
    "Não foi possível iniciar a comunicação com a balança.\n\nVerifique:\n- Se a balança está "
    "conectada.\n- Se a porta de comunicação está correta.");
QString formatoDiferente(const QString &modelo) {
    return QStringLiteral("A balança respondeu, mas não no formato %1").arg(modelo);
}
const QString leituraContinua = QStringLiteral(
    "Sua balança está configurada para leitura contínua. Marque a opção \"Balança configurada "
    "para leitura contínua\" em Configurações > Balança > \"Balança configurada para leitura "
    "contínua\".");
} // namespace TextosBalanca

BalancaNoDataAvailableException::BalancaNoDataAvailableException()
    : BalancaException(TextosBalanca::respostaIlegivel) {}

// Derives directly from AppException, as do the two classes after it, so a handler for
// BalancaException does not catch them.
LeituraBalancaException::LeituraBalancaException(QString message, QString resposta)
    : AppException(std::move(message))
    , m_resposta(std::move(resposta)) {}

// An empty answer still shows as a pair of quotes, so the log tells it apart from a missing line.
QString LeituraBalancaException::toString() const {
    return message() + QStringLiteral("\nValor retornado pela balança: \"") + m_resposta +
           QLatin1Char('"');
}

LeituraBalancaPesoInstavelException::LeituraBalancaPesoInstavelException()
    : AppException(TextosBalanca::pesoInstavel) {}

LeituraBalancaErroPorta::LeituraBalancaErroPorta()
    : AppException(TextosBalanca::erroPorta) {}
