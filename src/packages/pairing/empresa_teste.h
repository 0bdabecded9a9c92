#pragma once

#include "pairing/vinculacao.h"
#include "utils/deployment_settings.h"

#include <QString>

// The test company: its CPF/CNPJ pairs with the test store without any connection. Its number
// and the fixed values of that pairing are deployment settings; when they are not set, the
// values below hold, so anyone can pair a fresh install with the test store.
namespace EmpresaTeste {

inline constexpr char cpfCnpjPadrao[] = "11222333000181";
inline constexpr char nomeEmpresaPadrao[] = "Empresa Teste";
inline constexpr qint64 idClientePadrao = 1;

// The digits of the test company's CPF/CNPJ.
QString cpfCnpj(const DeploymentSettings &settings = DeploymentSettings::instance());

// The pairing data of the test store: the company above, `lojaTeste`, no host, port or details,
// and a random `idVinculacaoAplicativo` from 0 to 998. A client id that is not a whole number
// throws AppException.
DadosAplicativo
dadosAplicativo(const DeploymentSettings &settings = DeploymentSettings::instance());

} // namespace EmpresaTeste
