/*
 * Turns one snapshot of the station into JSON, Prometheus text or a Portuguese report, and
 * rebuilds the snapshot from its JSON. `deJson` reads back what `paraJson` writes but takes only
 * the primary values; ages and flags derived from them are computed again when needed. Ages inside
 * the snapshot are measured against `escritoEm`, while `descrever` receives the reader's own
 * `agora` to judge how old the whole snapshot is. Optional values keep "not known yet" apart from
 * "no" along each path: null in JSON, no sample in Prometheus, separate wording in the report.
 */
#include "estado/estado_estacao.h"

#include <QJsonValue>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

using Impressora = EstadoEstacao::Impressora;

// ISO 8601 with the offset always written, so a reader elsewhere knows the moment.
QJsonValue hora(const std::optional<QDateTime> &dataHora) {
    if (!dataHora || !dataHora->isValid()) {
        return QJsonValue();
    }
    // `toString` with an ISO format writes no offset for a plain local time, so the value is first
    // converted to a fixed-offset one with the same offset. The instant stays the same.
    return dataHora->toOffsetFromUtc(dataHora->offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// A time of the file: absent, null or a valid ISO 8601 text; anything else fails the read.
bool lerHora(const QJsonValue &valor, std::optional<QDateTime> &destino) {
    if (valor.isUndefined() || valor.isNull()) {
        destino.reset();
        return true;
    }
    // `toString` gives an empty text for a number, object or boolean, which does not parse, so a
    // value of the wrong type fails like a malformed time. `destino` is left untouched on failure.
    const QDateTime lido = QDateTime::fromString(valor.toString(), Qt::ISODateWithMs);
    if (!lido.isValid()) {
        return false;
    }
    destino = lido;
    return true;
}

// Fixed notation keeps the milliseconds and avoids an exponent: 1700000000123 ms becomes
// "1700000000.123".
QString segundosEpoch(const QDateTime &dataHora) {
    return QString::number(double(dataHora.toMSecsSinceEpoch()) / 1000.0, 'f', 3);
}

// Prometheus label values: backslash, double quote and line feed escaped.
QString rotulo(const QString &valor) {
    QString escapado;
    escapado.reserve(valor.size());
    // A single pass over the input keeps the added backslashes from being escaped again, which
    // chained replacements in the wrong order would do.
    for (const QChar c : valor) {
        if (c == QLatin1Char('\\')) {
            escapado += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('"')) {
            escapado += QStringLiteral("\\\"");
        } else if (c == QLatin1Char('\n')) {
            escapado += QStringLiteral("\\n");
        } else {
            escapado += c;
        }
    }
    return escapado;
}

// Appends one whole metric: help line, type line and sample. `amostra` is whatever follows the
// name, so it must bring its own separator: either a space and the value, or a label set in
// braces, a space and the value.
void metrica(QString &texto, const char *nome, const char *ajuda, const QString &amostra) {
    // Both texts go through one `arg` call, so a "%1" inside the help text would not be
    // substituted in turn.
    texto += QStringLiteral("# HELP %1 %2\n# TYPE %1 gauge\n")
                 .arg(QLatin1String(nome), QString::fromUtf8(ajuda));
    texto += QLatin1String(nome) + amostra + QLatin1Char('\n');
}

void metrica(QString &texto, const char *nome, const char *ajuda, double valor) {
    metrica(texto, nome, ajuda, QLatin1Char(' ') + QString::number(valor, 'f', 3));
}

// A string literal passed as the value would land here, since a pointer converts to bool before it
// converts to QString; ready-made samples therefore have to arrive as QString.
void metrica(QString &texto, const char *nome, const char *ajuda, bool valor) {
    metrica(texto, nome, ajuda, QLatin1String(valor ? " 1" : " 0"));
}

// Used for the numbers people read, which take a decimal comma ("1,250 kg"). The Prometheus text
// uses `QString::number` instead, which always writes a point.
const QLocale &brasil() {
    static const QLocale locale(QLocale::Portuguese, QLocale::Brazil);
    return locale;
}

// "às 12:31:05" on the day of `agora`, "em 03/01/2027 23:59:01" otherwise.
QString quando(const QDateTime &dataHora, const QDateTime &agora) {
    // Both moments are brought to local time before their dates are compared, so "today" means the
    // reader's calendar day whatever offset the file carried. The result starts with a single
    // preposition and a space, which `descrever` relies on when it cuts that word off.
    const QDateTime local = dataHora.toLocalTime();
    if (local.date() == agora.toLocalTime().date()) {
        return QStringLiteral("às ") + local.toString(QStringLiteral("HH:mm:ss"));
    }
    return QStringLiteral("em ") + local.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// "3 s", "2 min", "1 h 5 min".
QString duracao(qint64 segundos) {
    // A moment ahead of the reader's clock gives a negative span, shown as "0 s".
    segundos = std::max<qint64>(segundos, 0);
    if (segundos < 60) {
        return QStringLiteral("%1 s").arg(segundos);
    }
    // Minutes round up: 61 s gives (61 + 59) / 60 = 2 min, and 3541 s gives 60, which falls
    // through to "1 h 0 min".
    const qint64 minutos = (segundos + 59) / 60;
    if (minutos < 60) {
        return QStringLiteral("%1 min").arg(minutos);
    }
    return QStringLiteral("%1 h %2 min").arg(minutos / 60).arg(minutos % 60);
}

} // namespace

std::optional<double> EstadoEstacao::idadeLeituraSegundos() const {
    if (!ultimaLeitura || !escritoEm.isValid()) {
        return std::nullopt;
    }
    // The age is fixed at the moment of writing and does not grow while the file lies unread: a
    // reading at 12:00:00.000 in a status written at 12:00:01.500 is 1.5 s old. A reading stamped
    // after the write counts as 0.
    return std::max<double>(double(ultimaLeitura->msecsTo(escritoEm)) / 1000.0, 0.0);
}

bool EstadoEstacao::senhaBloqueada() const {
    // Judged at `escritoEm`, and strictly: a lock ending exactly then is already over.
    return senhaBloqueadaAte && escritoEm.isValid() && *senhaBloqueadaAte > escritoEm;
}

QJsonObject EstadoEstacao::paraJson() const {
    const std::optional<double> idade = idadeLeituraSegundos();
    QJsonObject venda;
    // `venda` stays empty without a sale and is then written as null, which `deJson` takes as no
    // sale.
    if (vendaEmAndamentoDesde) {
        venda = QJsonObject{{QStringLiteral("desde"), hora(vendaEmAndamentoDesde)},
                            {QStringLiteral("comanda"), comandaEmAndamento},
                            {QStringLiteral("peso_kg"), pesoEmAndamento}};
    }
    return QJsonObject{
        {QStringLiteral("versao"), versao},
        {QStringLiteral("tela"), tela},
        {QStringLiteral("escrito_em"), hora(escritoEm)},
        {QStringLiteral("intervalo_segundos"), intervaloSegundos},
        {QStringLiteral("balanca"),
         QJsonObject{
             {QStringLiteral("conectada"), balancaConectada},
             {QStringLiteral("ultima_leitura"), hora(ultimaLeitura)},
             {QStringLiteral("idade_leitura_segundos"), idade ? QJsonValue(*idade) : QJsonValue()},
             {QStringLiteral("falha"), falhaBalanca}}},
        {QStringLiteral("impressora"),
         QJsonObject{{QStringLiteral("estado"), impressora.nome()},
                     {QStringLiteral("sem_papel"), impressora == Impressora::semPapel},
                     {QStringLiteral("tampa_aberta"), impressora == Impressora::tampaAberta},
                     {QStringLiteral("offline"), impressora == Impressora::offline},
                     {QStringLiteral("consultada_em"), hora(impressoraConsultadaEm)}}},
        {QStringLiteral("servidor"),
         QJsonObject{{QStringLiteral("alcancavel"),
                      servidorAlcancavel ? QJsonValue(*servidorAlcancavel) : QJsonValue()},
                     {QStringLiteral("ultima_resposta"), hora(ultimaRespostaServidor)},
                     {QStringLiteral("sem_resposta_desde"), hora(servidorSemRespostaDesde)},
                     {QStringLiteral("falha"), falhaServidor}}},
        {QStringLiteral("venda_em_andamento"), venda.isEmpty() ? QJsonValue() : QJsonValue(venda)},
        {QStringLiteral("ultima_venda"), hora(ultimaVenda)},
        {QStringLiteral("senha"),
         QJsonObject{{QStringLiteral("bloqueada"), senhaBloqueada()},
                     {QStringLiteral("bloqueada_ate"), hora(senhaBloqueadaAte)}}},
    };
}

std::optional<EstadoEstacao> EstadoEstacao::deJson(const QJsonObject &json) {
    EstadoEstacao estado;
    estado.versao = json.value(QStringLiteral("versao")).toString();
    estado.tela = json.value(QStringLiteral("tela")).toString();
    std::optional<QDateTime> escrito;
    // The time of writing is the one mandatory time at this level, because every age is measured
    // from it; `lerHora` alone would accept its absence.
    if (!lerHora(json.value(QStringLiteral("escrito_em")), escrito) || !escrito) {
        return std::nullopt;
    }
    estado.escritoEm = *escrito;
    // A missing or non-integer interval becomes 10, and zero or negative values are raised to 1.
    estado.intervaloSegundos =
        std::max(json.value(QStringLiteral("intervalo_segundos")).toInt(10), 1);

    const QJsonValue balanca = json.value(QStringLiteral("balanca"));
    const QJsonValue impressora = json.value(QStringLiteral("impressora"));
    const QJsonValue servidor = json.value(QStringLiteral("servidor"));
    const QJsonValue senha = json.value(QStringLiteral("senha"));
    // The four sections must be objects, and the scale's flag must be a real boolean: `toBool`
    // would quietly turn a missing one into "disconnected".
    if (!balanca.isObject() || !impressora.isObject() || !servidor.isObject() ||
        !senha.isObject() || !balanca[QStringLiteral("conectada")].isBool()) {
        return std::nullopt;
    }
    estado.balancaConectada = balanca[QStringLiteral("conectada")].toBool();
    estado.falhaBalanca = balanca[QStringLiteral("falha")].toString();
    const std::optional<Impressora> estadoImpressora =
        Impressora::porNome(impressora[QStringLiteral("estado")].toString());
    // A state name without a row in the table rejects the whole status instead of passing as
    // `desconhecida`.
    if (!estadoImpressora) {
        return std::nullopt;
    }
    estado.impressora = *estadoImpressora;
    // Three outcomes: a boolean is kept, null or absent leaves the value unknown, and any other
    // type rejects the status.
    const QJsonValue alcancavel = servidor[QStringLiteral("alcancavel")];
    if (alcancavel.isBool()) {
        estado.servidorAlcancavel = alcancavel.toBool();
    } else if (!alcancavel.isNull() && !alcancavel.isUndefined()) {
        return std::nullopt;
    }
    estado.falhaServidor = servidor[QStringLiteral("falha")].toString();

    const QJsonValue venda = json.value(QStringLiteral("venda_em_andamento"));
    // The chain stops at the first bad time, leaving later fields unread; that does no harm
    // because `estado` is then discarded.
    bool horasValidas =
        lerHora(balanca[QStringLiteral("ultima_leitura")], estado.ultimaLeitura) &&
        lerHora(impressora[QStringLiteral("consultada_em")], estado.impressoraConsultadaEm) &&
        lerHora(servidor[QStringLiteral("ultima_resposta")], estado.ultimaRespostaServidor) &&
        lerHora(servidor[QStringLiteral("sem_resposta_desde")], estado.servidorSemRespostaDesde) &&
        lerHora(json.value(QStringLiteral("ultima_venda")), estado.ultimaVenda) &&
        lerHora(senha[QStringLiteral("bloqueada_ate")], estado.senhaBloqueadaAte);
    if (venda.isObject()) {
        // A sale object must carry its start, since `vendaEmAndamentoDesde` is what marks a sale
        // as under way everywhere else.
        horasValidas = horasValidas &&
                       lerHora(venda[QStringLiteral("desde")], estado.vendaEmAndamentoDesde) &&
                       estado.vendaEmAndamentoDesde.has_value();
        estado.comandaEmAndamento = venda[QStringLiteral("comanda")].toString();
        estado.pesoEmAndamento = venda[QStringLiteral("peso_kg")].toDouble();
    }
    if (!horasValidas) {
        return std::nullopt;
    }
    return estado;
}

QString EstadoEstacao::paraPrometheus() const {
    QString texto;
    // Text cannot be a sample value, so version and screen travel as labels on a constant 1. Both
    // are escaped first, as a raw quote would end the label early.
    metrica(texto, "quilora_info", "Versão do Quilora e tela aberta.",
            QStringLiteral("{versao=\"%1\",tela=\"%2\"} 1").arg(rotulo(versao), rotulo(tela)));
    metrica(texto, "quilora_estado_timestamp_seconds",
            "Quando o Quilora escreveu este estado (segundos Unix).",
            QLatin1Char(' ') + segundosEpoch(escritoEm));
    metrica(texto, "quilora_balanca_conectada", "1 com a porta da balança aberta e lendo.",
            balancaConectada);
    // Without a reading the metric is left out, since a 0 would look like a perfectly fresh one.
    if (const std::optional<double> idade = idadeLeituraSegundos()) {
        metrica(texto, "quilora_balanca_idade_leitura_segundos",
                "Segundos desde a última leitura da balança.", *idade);
    }
    // Unknown until the printer first answered a status request: no sample rather than a guess.
    if (impressora != Impressora::desconhecida) {
        metrica(texto, "quilora_impressora_sem_papel", "1 quando a impressora disse sem papel.",
                impressora == Impressora::semPapel);
        metrica(texto, "quilora_impressora_tampa_aberta",
                "1 quando a impressora disse tampa aberta.", impressora == Impressora::tampaAberta);
        metrica(texto, "quilora_impressora_offline", "1 quando a impressora disse offline.",
                impressora == Impressora::offline);
    }
    if (servidorAlcancavel) {
        metrica(texto, "quilora_servidor_alcancavel",
                "1 quando o servidor de gestão respondeu ao último pedido.", *servidorAlcancavel);
    }
    if (ultimaRespostaServidor) {
        metrica(texto, "quilora_servidor_ultima_resposta_timestamp_seconds",
                "Última resposta do servidor de gestão (segundos Unix).",
                QLatin1Char(' ') + segundosEpoch(*ultimaRespostaServidor));
    }
    metrica(texto, "quilora_venda_em_andamento", "1 enquanto uma venda é enviada.",
            vendaEmAndamentoDesde.has_value());
    if (ultimaVenda) {
        metrica(texto, "quilora_ultima_venda_timestamp_seconds",
                "Última venda registrada (segundos Unix).",
                QLatin1Char(' ') + segundosEpoch(*ultimaVenda));
    }
    metrica(texto, "quilora_senha_bloqueada",
            "1 enquanto a senha das configurações está bloqueada por tentativas erradas.",
            senhaBloqueada());
    return texto;
}

qint64 RelatorioEstacao::limiteAtrasoSegundos(int intervaloSegundos) {
    // Intervals up to 10 s get the 30 s floor, and 20 s gives 60. Widening before the
    // multiplication keeps a huge interval read from the file from overflowing int.
    return std::max<qint64>(30, 3 * qint64(intervaloSegundos));
}

RelatorioEstado RelatorioEstacao::descrever(const EstadoEstacao &estado, const QDateTime &agora) {
    RelatorioEstado relatorio;
    QStringList &linhas = relatorio.linhas;
    // Negative when the status is stamped after `agora`; it then prints as "0 s" and never counts
    // as late.
    const qint64 atraso = estado.escritoEm.secsTo(agora);
    linhas << QStringLiteral("Quilora %1, tela %2; estado escrito %3 (há %4)")
                  .arg(estado.versao, estado.tela, quando(estado.escritoEm, agora),
                       duracao(atraso));
    // Lateness adds a warning and flags a problem, but the remaining lines are still produced from
    // the last known values.
    if (atraso > limiteAtrasoSegundos(estado.intervaloSegundos)) {
        linhas << QStringLiteral("Quilora parado ou travado: o estado não é atualizado há %1; "
                                 "o que segue é o último conhecido.")
                      .arg(duracao(atraso));
        relatorio.problema = true;
    }

    if (estado.balancaConectada) {
        // This age is the one at the time of writing, not at `agora`; the first line of the report
        // tells how old the status itself is.
        const std::optional<double> idade = estado.idadeLeituraSegundos();
        linhas << (idade ? QStringLiteral("Balança: conectada, última leitura há %1 s")
                               .arg(brasil().toString(*idade, 'f', 1))
                         : QStringLiteral("Balança: conectada, nenhuma leitura ainda"));
    } else {
        QString linha = QStringLiteral("Balança: desconectada");
        if (estado.ultimaLeitura) {
            linha += QStringLiteral(", última leitura ") + quando(*estado.ultimaLeitura, agora);
        }
        if (!estado.falhaBalanca.isEmpty()) {
            // `simplified` folds line breaks and repeated blanks in the failure text, keeping the
            // entry on one line.
            linha += QStringLiteral(" (") + estado.falhaBalanca.simplified() + QLatin1Char(')');
        }
        linhas << linha;
        relatorio.problema = true;
    }

    // Never having asked the server is reported but does not set `problema`; only a known lack of
    // response does.
    if (!estado.servidorAlcancavel) {
        linhas << QStringLiteral("Servidor: ainda não consultado");
    } else if (*estado.servidorAlcancavel) {
        linhas << (estado.ultimaRespostaServidor
                       ? QStringLiteral("Servidor: respondendo, última resposta ") +
                             quando(*estado.ultimaRespostaServidor, agora)
                       : QStringLiteral("Servidor: respondendo"));
    } else {
        QString linha = QStringLiteral("Servidor: sem resposta");
        if (estado.servidorSemRespostaDesde) {
            // Drops the preposition that `quando` puts first, so "às 12:31:05" reads "desde
            // 12:31:05".
            linha += QStringLiteral(" desde ") +
                     quando(*estado.servidorSemRespostaDesde, agora).section(u' ', 1);
        }
        if (!estado.falhaServidor.isEmpty()) {
            linha += QStringLiteral(" (") + estado.falhaServidor.simplified() + QLatin1Char(')');
        }
        linhas << linha;
        relatorio.problema = true;
    }

    // The printer's state is only reported: no value of it, not even out of paper, sets
    // `problema`.
    linhas << QStringLiteral("Impressora: ") + estado.impressora.displayText();

    if (estado.vendaEmAndamentoDesde) {
        const QString peso =
            brasil().toString(estado.pesoEmAndamento, 'f', 3) + QStringLiteral(" kg");
        linhas << (estado.comandaEmAndamento.isEmpty()
                       ? QStringLiteral("Venda em andamento: %1").arg(peso)
                       : QStringLiteral("Venda em andamento: comanda %1, %2")
                             .arg(estado.comandaEmAndamento, peso));
    } else {
        linhas << QStringLiteral("Venda em andamento: nenhuma");
    }
    linhas << (estado.ultimaVenda
                   ? QStringLiteral("Última venda: ") + estado.ultimaVenda->toLocalTime().toString(
                                                            QStringLiteral("dd/MM/yyyy HH:mm:ss"))
                   : QStringLiteral("Última venda: nenhuma desde que o Quilora abriu"));

    // Compared with `agora`, unlike `senhaBloqueada`: a lock until 12:05 in a status written at
    // 12:00 reads as released when the report is made at 12:06.
    if (estado.senhaBloqueadaAte && *estado.senhaBloqueadaAte > agora) {
        linhas << QStringLiteral("Senha: bloqueada por mais ") +
                      duracao(agora.secsTo(*estado.senhaBloqueadaAte));
    } else {
        linhas << QStringLiteral("Senha: liberada");
    }
    return relatorio;
}
