/*
 * Builds a set of deployment values by laying sources over each other: the system ini, the ini
 * beside the executable, then the environment, a later insert replacing an earlier one. One table
 * ties each Chave to its names, description and secret flag, and both the loading and the error
 * text work from it. The process-wide copy is built on first use under a mutex and replaced by
 * recarregar.
 */
#include "deployment_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <array>
#include <mutex>

namespace {

// The two names are read as Latin-1 and must stay ASCII; descricao has accents and is decoded as
// UTF-8.
struct Definicao {
    DeploymentSettings::Chave chave;
    const char *arquivo;
    const char *ambiente;
    const char *descricao;
    bool segredo;
};

// Raise the 17 together with a new row: too small does not compile, too large leaves a row of null
// names for the loading loops to trip on.
constexpr std::array<Definicao, 17> kDefinicoes{{
    {DeploymentSettings::Chave::OrbeCloudUrl, "orbe_cloud_url", "QUILORA_ORBE_CLOUD_URL",
     "endereço da API da nuvem", false},
    {DeploymentSettings::Chave::OrbeCloudChave, "orbe_cloud_chave", "QUILORA_ORBE_CLOUD_CHAVE",
     "chave da API da nuvem", true},
    {DeploymentSettings::Chave::VinculacaoWsUrl, "vinculacao_ws_url", "QUILORA_VINCULACAO_WS_URL",
     "endereço do serviço de vinculação", false},
    {DeploymentSettings::Chave::VinculacaoWsChave, "vinculacao_ws_chave",
     "QUILORA_VINCULACAO_WS_CHAVE", "chave do serviço de vinculação", true},
    {DeploymentSettings::Chave::AnalyticsUrl, "analytics_url", "QUILORA_ANALYTICS_URL",
     "endereço do serviço de coleta de dados", false},
    {DeploymentSettings::Chave::AnalyticsChave, "analytics_chave", "QUILORA_ANALYTICS_CHAVE",
     "chave do serviço de coleta de dados", true},
    {DeploymentSettings::Chave::AesChave, "aes_chave", "QUILORA_AES_CHAVE",
     "chave de criptografia da senha", true},
    {DeploymentSettings::Chave::AesIv, "aes_iv", "QUILORA_AES_IV",
     "vetor de inicialização da criptografia da senha", true},
    {DeploymentSettings::Chave::TramaSenhaBanco, "trama_senha_banco", "QUILORA_TRAMA_SENHA_BANCO",
     "senha do banco de dados do sistema de gestão", true},
    {DeploymentSettings::Chave::TramaUsuario, "trama_usuario", "QUILORA_TRAMA_USUARIO",
     "usuário do banco de dados do sistema de gestão", false},
    {DeploymentSettings::Chave::TramaSslmode, "trama_sslmode", "QUILORA_TRAMA_SSLMODE",
     "modo de TLS do banco de dados do sistema de gestão", false},
    {DeploymentSettings::Chave::TramaCertificadoCa, "trama_certificado_ca",
     "QUILORA_TRAMA_CERTIFICADO_CA", "certificado da autoridade do servidor do sistema de gestão",
     false},
    {DeploymentSettings::Chave::CnpjEmpresaTeste, "cnpj_empresa_teste",
     "QUILORA_CNPJ_EMPRESA_TESTE", "CNPJ da empresa de teste", false},
    {DeploymentSettings::Chave::NomeEmpresaTeste, "nome_empresa_teste",
     "QUILORA_NOME_EMPRESA_TESTE", "nome da empresa de teste", false},
    {DeploymentSettings::Chave::IdClienteEmpresaTeste, "id_cliente_empresa_teste",
     "QUILORA_ID_CLIENTE_EMPRESA_TESTE", "identificador de cliente da empresa de teste", false},
    {DeploymentSettings::Chave::PastaDados, "dados", "QUILORA_DADOS", "pasta de dados", false},
    {DeploymentSettings::Chave::Quiosque, "quiosque", "QUILORA_QUIOSQUE", "modo quiosque", false},
}};

const Definicao &definicao(DeploymentSettings::Chave chave) {
    for (const auto &d : kDefinicoes) {
        if (d.chave == chave) {
            return d;
        }
    }
    // Reaching this is undefined behaviour, so each value of the enum needs its row in
    // kDefinicoes.
    Q_UNREACHABLE();
}

// Guards the pointer, not the object: once published, the settings are only read through const
// references.
std::mutex g_mutex;
DeploymentSettings *g_instancia = nullptr;

} // namespace

QString DeploymentSettings::caminhoArquivoPadrao() {
    // applicationDirPath needs the application object. Before that exists the current folder is
    // used, so a very early first call to instance() may load, and keep, another folder's file.
    const QString dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("quilora.ini"));
}

QString DeploymentSettings::caminhoArquivoSistema() {
#ifdef QUILORA_ARQUIVO_CONFIG_SISTEMA
    return QStringLiteral(QUILORA_ARQUIVO_CONFIG_SISTEMA);
#else
    return {};
#endif
}

DeploymentSettings DeploymentSettings::carregar(const QString &arquivoIni,
                                                const QString &arquivoSistema) {
    DeploymentSettings settings;
    // Lowest priority first, because insert overwrites: with "a" in the system file and "b" in the
    // local one, "b" stays.
    for (const QString &arquivo : {arquivoSistema, arquivoIni}) {
        if (arquivo.isEmpty() || !QFileInfo::exists(arquivo)) {
            continue;
        }
        // An unreadable file does not stop the load; its path is kept for the exception raised if
        // a value turns out to be missing. When neither file can be read, the later one,
        // arquivoIni, is named.
        if (!QFileInfo(arquivo).isReadable()) {
            // The Debian package's file is for root and the group "quilora" only.
            settings.m_ilegivel = arquivo;
            continue;
        }
        QSettings ini(arquivo, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("deployment"));
        for (const auto &d : kDefinicoes) {
            const QString valor = ini.value(QLatin1String(d.arquivo)).toString();
            // Trimming serves only this test; the text is stored as QSettings returned it.
            if (!valor.trimmed().isEmpty()) {
                settings.m_valores.insert(d.chave, valor);
            }
        }
    }
    for (const auto &d : kDefinicoes) {
        // A variable that is set but empty still replaces the file's value, unlike a blank entry
        // in a file, and obter then throws for that key.
        if (qEnvironmentVariableIsSet(d.ambiente)) {
            settings.m_valores.insert(d.chave, qEnvironmentVariable(d.ambiente));
        }
    }
    return settings;
}

const DeploymentSettings &DeploymentSettings::instance() {
    // Held during the load too, so two first callers cannot both build an instance.
    std::lock_guard lock(g_mutex);
    if (g_instancia == nullptr) {
        g_instancia =
            new DeploymentSettings(carregar(caminhoArquivoPadrao(), caminhoArquivoSistema()));
    }
    return *g_instancia;
}

// A reference obtained earlier goes on showing the old values; call instance() again to see the
// new ones.
void DeploymentSettings::recarregar() {
    std::lock_guard lock(g_mutex);
    // The old object is kept alive: callers may still hold a reference to it.
    g_instancia = new DeploymentSettings(carregar(caminhoArquivoPadrao(), caminhoArquivoSistema()));
}

QString DeploymentSettings::obter(Chave chave) const {
    const QString valor = obterOuVazio(chave);
    if (valor.trimmed().isEmpty()) {
        throw ConfiguracaoAusenteException(chave, m_ilegivel);
    }
    return valor;
}

// An absent key gives an empty QString, so the caller cannot tell it from one stored empty.
QString DeploymentSettings::obterOuVazio(Chave chave) const {
    return m_valores.value(chave);
}

QString DeploymentSettings::nomeNoArquivo(Chave chave) {
    return QLatin1String(definicao(chave).arquivo);
}

QString DeploymentSettings::nomeVariavelAmbiente(Chave chave) {
    return QLatin1String(definicao(chave).ambiente);
}

QString DeploymentSettings::descricao(Chave chave) {
    return QString::fromUtf8(definicao(chave).descricao);
}

bool DeploymentSettings::ehSegredo(Chave chave) {
    return definicao(chave).segredo;
}

// Names the setting and where to put it, but not its value, so a secret stays out of the message.
// The file hint is added only when carregar met a file it could not read.
ConfiguracaoAusenteException::ConfiguracaoAusenteException(DeploymentSettings::Chave chave,
                                                           const QString &arquivoIlegivel)
    : AppException(
          QStringLiteral("Configuração de implantação ausente: %1 (\"%2\" em quilora.ini "
                         "ou a variável de ambiente %3).")
              .arg(DeploymentSettings::descricao(chave), DeploymentSettings::nomeNoArquivo(chave),
                   DeploymentSettings::nomeVariavelAmbiente(chave)) +
          (arquivoIlegivel.isEmpty()
               ? QString()
               : QStringLiteral(" Sem permissão para ler %1: no pacote Debian, o usuário que "
                                "roda o Quilora precisa estar no grupo quilora.")
                     .arg(arquivoIlegivel))) {}
