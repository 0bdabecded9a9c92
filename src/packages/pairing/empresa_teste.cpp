/*
 * Builds the pairing data of the test company from the deployment settings, with a built-in
 * default for each of number, name and client id that is blank there. A client id that is set but
 * does not convert ends the build in an exception instead of falling back to the default.
 */
#include "pairing/empresa_teste.h"

#include "utils/text_utils.h"

#include <QRandomGenerator>

namespace EmpresaTeste {

QString cpfCnpj(const DeploymentSettings &settings) {
    const QString digitos = TextUtils::extractNumbers(
        settings.obterOuVazio(DeploymentSettings::Chave::CnpjEmpresaTeste));
    // A setting without a single digit, such as "--", counts as not set.
    return digitos.isEmpty() ? QLatin1String(cpfCnpjPadrao) : digitos;
}

DadosAplicativo dadosAplicativo(const DeploymentSettings &settings) {
    DadosAplicativo dados;
    // Drawn anew on each call, so two calls can give different ids for the same company.
    dados.idVinculacaoAplicativo = QString::number(QRandomGenerator::global()->bounded(999));
    dados.cpfCnpj = cpfCnpj(settings);
    const QString nome =
        settings.obterOuVazio(DeploymentSettings::Chave::NomeEmpresaTeste).trimmed();
    dados.nomeEmpresa = nome.isEmpty() ? QString::fromUtf8(nomeEmpresaPadrao) : nome;
    dados.idCliente = idClientePadrao;
    const QString idCliente =
        settings.obterOuVazio(DeploymentSettings::Chave::IdClienteEmpresaTeste).trimmed();
    if (!idCliente.isEmpty()) {
        bool ok = false;
        // A failed conversion writes 0 into the field, so only `ok` tells a real "0" from "12a".
        dados.idCliente = idCliente.toLongLong(&ok);
        if (!ok) {
            throw AppException(
                QStringLiteral("Configuração de implantação inválida: %1 (\"%2\" em quilora.ini "
                               "ou a variável de ambiente %3) deve ser um número inteiro.")
                    .arg(DeploymentSettings::descricao(
                             DeploymentSettings::Chave::IdClienteEmpresaTeste),
                         DeploymentSettings::nomeNoArquivo(
                             DeploymentSettings::Chave::IdClienteEmpresaTeste),
                         DeploymentSettings::nomeVariavelAmbiente(
                             DeploymentSettings::Chave::IdClienteEmpresaTeste)));
        }
    }
    dados.aplicativo = AplicativoEnum::lojaTeste;
    return dados;
}

} // namespace EmpresaTeste
