#pragma once

#include "printer/status_impressora.h"
#include "utils/enumeracao.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// What the station knows of itself at one moment, for the store and the installer: written by
// Quilora to the data folder (estado.json and quilora.prom) and read back by
// `quilora-diagnostico estado`. Every time is an absolute one; ages are taken at `escritoEm`.
struct EstadoEstacao {
    struct TabelaImpressora {
        // The printer's own states under their numbers, so an answer converts by its number,
        // and one more for none yet.
        enum Valor : int {
            desconhecida = -1,
            pronta = EstadoImpressora::pronta,
            poucoPapel = EstadoImpressora::poucoPapel,
            semPapel = EstadoImpressora::semPapel,
            tampaAberta = EstadoImpressora::tampaAberta,
            offline = EstadoImpressora::offline,
            erro = EstadoImpressora::erro,
            semResposta = EstadoImpressora::semResposta
        };
        struct Linha {
            Valor valor;
            // The installer's report.
            QStringView texto;
            // The status file's word.
            QStringView nome;
        };
        static constexpr Linha linhas[]{
            {desconhecida, u"ainda não consultada", u"desconhecida"},
            {pronta, u"pronta", u"pronta"},
            {poucoPapel, u"pouco papel", u"pouco_papel"},
            {semPapel, u"sem papel", u"sem_papel"},
            {tampaAberta, u"tampa aberta", u"tampa_aberta"},
            {offline, u"desligada (offline)", u"offline"},
            {erro, u"em erro", u"erro"},
            {semResposta, u"não respondeu ao pedido de status", u"sem_resposta"},
        };
    };
    // The printer's last status answer.
    class Impressora : public Enumeracao<Impressora, TabelaImpressora> {
    public:
        using Enumeracao::Enumeracao;

        // The printer's answer; every one of its states has a row here.
        static Impressora de(EstadoImpressora estado) {
            return getByValue(estado.value()).value_or(desconhecida);
        }

        QString nome() const { return linha().nome.toString(); }
        static std::optional<Impressora> porNome(QStringView nome) {
            return primeiro([nome](const Linha &linha) { return linha.nome == nome; });
        }
    };

    QString versao;
    // The screen on top: "inicio", "vinculacao", "pesagem", "senha", "configuracoes", ...
    QString tela;
    QDateTime escritoEm;
    // How often the status is written: a reader counts it stale after a few of these.
    int intervaloSegundos = 10;

    // The scale's port is open and reading (a failure or the settings close it).
    bool balancaConectada = false;
    std::optional<QDateTime> ultimaLeitura;
    // Why it is not connected (the monitor's failure text), when known.
    QString falhaBalanca;

    Impressora impressora = Impressora::desconhecida;
    std::optional<QDateTime> impressoraConsultadaEm;

    // None until the back-end was first asked anything.
    std::optional<bool> servidorAlcancavel;
    std::optional<QDateTime> ultimaRespostaServidor;
    // The first request left unanswered since the last answer.
    std::optional<QDateTime> servidorSemRespostaDesde;
    QString falhaServidor;

    // The sale being sent: its comanda (empty for a printed one) and net weight in kg.
    std::optional<QDateTime> vendaEmAndamentoDesde;
    QString comandaEmAndamento;
    double pesoEmAndamento = 0;
    std::optional<QDateTime> ultimaVenda;

    std::optional<QDateTime> senhaBloqueadaAte;

    // Seconds between the last reading and `escritoEm`; none without a reading.
    std::optional<double> idadeLeituraSegundos() const;
    bool senhaBloqueada() const;

    QJsonObject paraJson() const;
    // Fails (none) when `json` is no status of this layout.
    static std::optional<EstadoEstacao> deJson(const QJsonObject &json);
    // The same facts as Prometheus text (node_exporter's textfile collector).
    QString paraPrometheus() const;
};

// What `quilora-diagnostico estado` says of a status read at `agora`: its lines, in Portuguese,
// and whether something is down (the scale, the back-end, or Quilora itself: a status not
// written for `limiteAtraso(intervalo)` means it stopped or froze).
struct RelatorioEstado {
    QStringList linhas;
    bool problema = false;
};

namespace RelatorioEstacao {

// How old a status may be before Quilora counts as stopped: three writes missed, at least 30 s.
qint64 limiteAtrasoSegundos(int intervaloSegundos);
RelatorioEstado descrever(const EstadoEstacao &estado, const QDateTime &agora);

} // namespace RelatorioEstacao
