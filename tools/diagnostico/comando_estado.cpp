/*
 * Reads the status file a running Quilora leaves in its data folder, prints it line by line and
 * turns it into an exit status. The folder comes from --pasta or, failing that, from the
 * application's own lookup. The file then has to exist, open and parse, in that order, and the
 * first step that fails prints its own message and ends with 1. RelatorioEstacao gets the status
 * with the current time and decides both the lines and whether there is a problem.
 */
#include "comandos.h"

#include "estado/estado_estacao.h"
#include "utils/app_exception.h"
#include "utils/pasta_dados.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// Quilora's data folder by Quilora's rules: the platform's folder is named after the
// application, which here is this tool.
QString pastaDoQuilora() {
    // The name is global to the process, so it is put back on both ways out. Without the restore
    // in the catch, a failed lookup would leave this tool running under the other name.
    const QString nomeProprio = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName(QStringLiteral("quilora"));
    QString pasta;
    try {
        pasta = PastaDados::escolhida();
    } catch (...) {
        QCoreApplication::setApplicationName(nomeProprio);
        throw;
    }
    QCoreApplication::setApplicationName(nomeProprio);
    return pasta;
}

} // namespace

QCoro::Task<int> comandoEstado(QStringList argumentos) {
    QString pasta;
    while (!argumentos.isEmpty()) {
        const QString opcao = argumentos.takeFirst();
        // A --pasta with nothing after it falls to the else and is refused as an invalid option.
        // When it is repeated, the last folder wins.
        if (opcao == QLatin1String("--pasta") && !argumentos.isEmpty()) {
            pasta = argumentos.takeFirst();
        } else {
            escreverErro(QStringLiteral("opção inválida para estado: %1").arg(opcao));
            co_return 1;
        }
    }
    if (pasta.isEmpty()) {
        pasta = pastaDoQuilora();
    }
    const QString caminho = QDir(pasta).filePath(QStringLiteral("estado.json"));
    QFile arquivo(caminho);
    if (!arquivo.exists()) {
        escreverErro(QStringLiteral("não há estado em %1: o Quilora não está rodando com esta "
                                    "pasta de dados, ou ainda não gravou o estado")
                         .arg(QDir::toNativeSeparators(caminho)));
        co_return 1;
    }
    if (!arquivo.open(QIODevice::ReadOnly)) {
        escreverErro(QStringLiteral("não foi possível ler %1: verifique as permissões")
                         .arg(QDir::toNativeSeparators(caminho)));
        co_return 1;
    }
    QJsonParseError erro;
    const QJsonDocument documento = QJsonDocument::fromJson(arquivo.readAll(), &erro);
    // A status Quilora wrote is always whole (it is renamed into place): anything else is not one.
    const std::optional<EstadoEstacao> estado =
        documento.isObject() ? EstadoEstacao::deJson(documento.object()) : std::nullopt;
    // Valid JSON of another shape, such as [1], also lands here; the parser then has no error to
    // report and the message ends without the parentheses.
    if (!estado) {
        escreverErro(QStringLiteral("%1 não é um estado do Quilora válido%2")
                         .arg(QDir::toNativeSeparators(caminho),
                              erro.error != QJsonParseError::NoError
                                  ? QStringLiteral(" (%1)").arg(erro.errorString())
                                  : QString()));
        co_return 1;
    }
    const RelatorioEstado relatorio =
        RelatorioEstacao::descrever(*estado, QDateTime::currentDateTime());
    for (const QString &linha : relatorio.linhas) {
        escreverLinha(linha);
    }
    co_return relatorio.problema ? 1 : 0;
}
