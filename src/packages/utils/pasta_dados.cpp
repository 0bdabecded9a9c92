/*
 * Resolves the data folder in two steps: a configured, non-blank setting wins, otherwise the
 * platform's location is used. Both public methods share that choice, and only one of them goes on
 * to create the folder. Failures end in an exception whose text closes with where to define the
 * folder.
 */
#include "pasta_dados.h"

#include "app_exception.h"
#include "deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Where an installer names the folder instead.
QString ondeDefinir() {
    using Chave = DeploymentSettings::Chave;
    return QStringLiteral("em \"%1\" no quilora.ini ou na variável de ambiente %2.")
        .arg(DeploymentSettings::nomeNoArquivo(Chave::PastaDados),
             DeploymentSettings::nomeVariavelAmbiente(Chave::PastaDados));
}

QString pastaEscolhida() {
    const QString configurada = DeploymentSettings::instance()
                                    .obterOuVazio(DeploymentSettings::Chave::PastaDados)
                                    .trimmed();
    if (!configurada.isEmpty()) {
        const QString base = QFileInfo(DeploymentSettings::caminhoArquivoPadrao()).absolutePath();
        // An absolute setting passes through unchanged; a relative one such as "../dados" is
        // joined to the settings file's folder, then cleanPath resolves the "..".
        return QDir::cleanPath(QDir(base).absoluteFilePath(configurada));
    }
    // Without an application name the platform's answer is the shared data folder itself.
    const QString plataforma =
        QCoreApplication::applicationName().isEmpty()
            ? QString()
            : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (plataforma.isEmpty()) {
        throw AppException(
            QStringLiteral("Não foi possível descobrir a pasta de dados do Quilora: defina-a ") +
            ondeDefinir());
    }
    return QDir::cleanPath(plataforma);
}

} // namespace

QString PastaDados::escolhida() {
    return pastaEscolhida();
}

QString PastaDados::caminho() {
    const QString pasta = pastaEscolhida();
    // mkpath also succeeds when the folder already exists, so repeated calls are harmless.
    if (!QDir().mkpath(pasta)) {
        throw AppException(QStringLiteral("Não foi possível criar a pasta de dados do Quilora em "
                                          "\"%1\": verifique as permissões ou defina outra pasta ")
                               .arg(QDir::toNativeSeparators(pasta)) +
                           ondeDefinir());
    }
    return pasta;
}
