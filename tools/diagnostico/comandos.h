#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// The subcommands of quilora-diagnostico. Each one takes the arguments after its name and gives
// the exit status; errors are printed by the command itself as "erro: " + text.
struct ComandoDiagnostico {
    QString nome;
    // Arguments as shown in the help, after the command name.
    QString uso;
    QString descricao;
    std::function<QCoro::Task<int>(QStringList argumentos)> executar;
};

// All subcommands, in the order of the help text. A new one is one entry here and its file.
const QList<ComandoDiagnostico> &comandosDiagnostico();

QString ajudaDiagnostico();

// Output for installers, who pipe it: one line, flushed at once.
void escreverLinha(const QString &linha);
// "erro: " + text on standard error.
void escreverErro(const QString &texto);

// Environment variable with extra port names for the port list (tests, or ports the system does
// not enumerate, such as pseudo-terminals), separated like PATH entries.
inline constexpr char variavelPortasExtras[] = "QUILORA_DIAGNOSTICO_PORTAS_EXTRAS";
// Environment variable with the folders of stable port names to use instead of /dev/serial/by-id
// and /dev/serial/by-path (tests), separated like PATH entries.
inline constexpr char variavelPastasNomesEstaveis[] = "QUILORA_DIAGNOSTICO_PASTAS_NOMES_ESTAVEIS";

QCoro::Task<int> comandoPortas(QStringList argumentos);
QCoro::Task<int> comandoPeso(QStringList argumentos);
QCoro::Task<int> comandoDetectar(QStringList argumentos);
QCoro::Task<int> comandoVincular(QStringList argumentos);
QCoro::Task<int> comandoEstado(QStringList argumentos);
