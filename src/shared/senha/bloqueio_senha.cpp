/*
 * Counts wrong passwords in a row and works out how long input must wait, keeping both the count
 * and the end of the wait in a small JSON file. Nothing here blocks typing: the caller asks
 * restante() first, then reports the outcome through registrarFalha() or registrarSucesso(), and
 * both write the file.
 */
#include "senha/bloqueio_senha.h"

#include "logs/log_utils.h"
#include "utils/async_guard.h"
#include "utils/pasta_dados.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

BloqueioSenha::BloqueioSenha(QString arquivo, Relogio relogio)
    : m_arquivo(arquivo.isEmpty() ? arquivoPadrao() : std::move(arquivo))
    , m_relogio(relogio ? std::move(relogio)
                        : Relogio([] { return QDateTime::currentDateTimeUtc(); })) {
    carregar();
}

QString BloqueioSenha::arquivoPadrao() {
    return QDir(PastaDados::caminho()).filePath(QStringLiteral("bloqueio_senha.json"));
}

// With the current constants, 4 failures give 0 s, 5 give 30 s, 6 give 60 s and 9 give 480 s; 10
// would give 960 s and is cut to 900 s.
std::chrono::seconds BloqueioSenha::esperaApos(int falhas) {
    if (falhas < tentativasLivres) {
        return std::chrono::seconds(0);
    }
    // Doubling from the first wait, capped before the shift can overflow.
    const int dobras = std::min(falhas - tentativasLivres, 10);
    return std::min(primeiraEspera * (1 << dobras), esperaMaxima);
}

QString BloqueioSenha::mensagem(std::chrono::seconds restante) {
    // At least one second is shown, so the text never says 0:00; 90 s reads 1:30.
    const qint64 s = std::max<qint64>(restante.count(), 1);
    return QStringLiteral("Muitas tentativas. Tente novamente em %1:%2.")
        .arg(s / 60)
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

std::optional<std::chrono::seconds> BloqueioSenha::restante() const {
    if (!m_bloqueadoAte) {
        return std::nullopt;
    }
    // Example: after 5 failures, a clock set back one hour leaves about 3630 s to the stored end,
    // but the result is 30 s.
    const qint64 faltam = m_relogio().secsTo(*m_bloqueadoAte);
    if (faltam <= 0) {
        return std::nullopt;
    }
    // A clock turned back must not lengthen the wait beyond the one this count earned.
    return std::min(std::chrono::seconds(faltam), esperaApos(m_falhas));
}

void BloqueioSenha::registrarFalha() {
    // Another station window (or an earlier run) may have counted meanwhile.
    carregar();
    // Must follow the reload, which overwrites m_falhas and would discard the increment.
    ++m_falhas;
    const std::chrono::seconds espera = esperaApos(m_falhas);
    if (espera.count() > 0) {
        m_bloqueadoAte = m_relogio().addSecs(espera.count());
    }
    gravar();
    QString texto =
        QStringLiteral("Senha de acesso às configurações recusada (%1 seguida(s)).").arg(m_falhas);
    if (espera.count() > 0) {
        texto += QStringLiteral(" Digitação bloqueada por %1 s.").arg(espera.count());
    }
    AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(texto, QString()));
}

void BloqueioSenha::registrarSucesso() {
    m_falhas = 0;
    m_bloqueadoAte.reset();
    gravar();
}

// A file that can't be opened, as on the first run, leaves the values in memory untouched.
void BloqueioSenha::carregar() {
    QFile arquivo(m_arquivo);
    if (!arquivo.open(QIODevice::ReadOnly)) {
        return;
    }
    // A few bytes at most: anything bigger is not ours.
    const QJsonObject o = QJsonDocument::fromJson(arquivo.read(4096)).object();
    m_falhas = std::max(0, o.value(QStringLiteral("falhas")).toInt());
    const QDateTime ate =
        QDateTime::fromString(o.value(QStringLiteral("bloqueadoAte")).toString(), Qt::ISODate);
    m_bloqueadoAte = ate.isValid() ? std::optional<QDateTime>(ate) : std::nullopt;
}

void BloqueioSenha::gravar() const {
    QJsonObject o;
    o.insert(QStringLiteral("falhas"), m_falhas);
    if (m_bloqueadoAte) {
        // Written in UTC so that it names the same instant if the time zone changes before it is
        // read.
        o.insert(QStringLiteral("bloqueadoAte"), m_bloqueadoAte->toUTC().toString(Qt::ISODate));
    }
    QDir().mkpath(QFileInfo(m_arquivo).absolutePath());
    // QSaveFile replaces the old file only on commit, so a failed write leaves the previous count
    // intact.
    QSaveFile arquivo(m_arquivo);
    if (arquivo.open(QIODevice::WriteOnly)) {
        arquivo.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
        if (!arquivo.commit()) {
            AsyncGuard::iniciarSemAguardar(LogUtils::saveLog(
                QStringLiteral("Não foi possível gravar a contagem de senhas recusadas em %1: %2")
                    .arg(m_arquivo, arquivo.errorString()),
                QString()));
        }
    }
}
