#pragma once

#include "app_exception.h"

#include <QHash>
#include <QString>

// Values only a deployment knows (addresses, keys, the management database password, another data
// folder). Each value is taken from the first of: its environment variable, "quilora.ini" beside
// the executable, and the system file of an installed build (/etc/quilora/quilora.ini in the
// Debian package; none in a build tree). None of them is ever logged or shown, except the data
// folder in the error that says it cannot be made.
class DeploymentSettings {
public:
    enum class Chave {
        OrbeCloudUrl,
        OrbeCloudChave,
        VinculacaoWsUrl,
        VinculacaoWsChave,
        AnalyticsUrl,
        AnalyticsChave,
        AesChave,
        AesIv,
        TramaSenhaBanco,
        // Optional: the management database's role ("postgres" when not set), its TLS mode
        // (sslmode: "prefer" when not set; "disable", "require" or "verify-full") and, for
        // verify-full, the file of the authority that signed the server's certificate.
        TramaUsuario,
        TramaSslmode,
        TramaCertificadoCa,
        // Optional: the test company and the fixed values of its pairing with the test store
        // (see pairing/empresa_teste.h for the values used when they are not set).
        CnpjEmpresaTeste,
        NomeEmpresaTeste,
        IdClienteEmpresaTeste,
        // Optional: the data folder (see PastaDados); empty means the platform's folder.
        PastaDados,
        // Optional: "1" (or "sim", "true") runs as a kiosk: the window cannot be closed nor leave
        // full screen except through the settings (see ModoQuiosque).
        Quiosque,
    };

    // The settings of this process: the environment, the file beside the executable and the
    // system file.
    static const DeploymentSettings &instance();
    // Reloads the process settings (after the environment changed, in tests).
    static void recarregar();

    // Reads `arquivoSistema`, then `arquivoIni` over it, then the environment variables over
    // both; either file may be missing (or empty: not read). A blank value in a file leaves the
    // one below it in place, so the blank copy of the example beside a build's executable hides
    // nothing.
    static DeploymentSettings carregar(const QString &arquivoIni,
                                       const QString &arquivoSistema = {});

    // The value, or fails with ConfiguracaoAusenteException when it is missing or blank.
    QString obter(Chave chave) const;
    // The value, or an empty text when it is missing.
    QString obterOuVazio(Chave chave) const;
    bool possui(Chave chave) const { return !obterOuVazio(chave).trimmed().isEmpty(); }

    // Name of the key inside the [deployment] group of the file, and of its environment variable.
    static QString nomeNoArquivo(Chave chave);
    static QString nomeVariavelAmbiente(Chave chave);
    // Human name used in error messages (never the value).
    static QString descricao(Chave chave);
    static bool ehSegredo(Chave chave);

    // "quilora.ini" beside the executable.
    static QString caminhoArquivoPadrao();
    // The installed build's system file, fixed when it is built (QUILORA_ARQUIVO_CONFIG_SISTEMA);
    // empty in a build tree.
    static QString caminhoArquivoSistema();

private:
    QHash<Chave, QString> m_valores;
    // A settings file that exists but that this user may not read (named when a value is
    // missing).
    QString m_ilegivel;
};

class ConfiguracaoAusenteException : public AppException {
public:
    explicit ConfiguracaoAusenteException(DeploymentSettings::Chave chave,
                                          const QString &arquivoIlegivel = {});
};
