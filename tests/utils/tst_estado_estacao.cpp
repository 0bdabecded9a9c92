// The station's status as written (JSON, Prometheus text) and as told by the installer's tool:
// the round trip of every fact, what a reader refuses, the text format's grammar, and the lines
// and exit rule of each situation.
#include "estado/estado_estacao.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// Builds station states by hand around one fixed local time and checks them in three forms: JSON
// and back, Prometheus text, and the report lines with their problem flag. Most cases start from
// saudavel() and change only the fields they are about. The Prometheus text is read by the small
// parser lerPrometheus(), and its samples are then looked up by name with amostra(). The report
// cases are rows of a state, the seconds until it is read, the expected flag and one expected
// line. Declaring the metatype is what lets a whole state be a column of that table.
Q_DECLARE_METATYPE(EstadoEstacao)

namespace {

// A local time of the day the cases read, so "às HH:mm:ss" stays on that day.
const QDateTime base(QDate(2027, 1, 4), QTime(12, 31, 5));

// A station where everything is well, written at `base`.
EstadoEstacao saudavel() {
    EstadoEstacao e;
    e.versao = QStringLiteral("0.1.0");
    e.tela = QStringLiteral("pesagem");
    e.escritoEm = base;
    // The staleness rows depend on this value: at 10 s between writes, a state 30 s old still
    // counts as current and one 31 s old does not.
    e.intervaloSegundos = 10;
    e.balancaConectada = true;
    // Gives an age of 0.4 s while the scale is connected, and the clock time 12:31:04 (from
    // 12:31:04.6) once it is not.
    e.ultimaLeitura = base.addMSecs(-400);
    e.impressora = EstadoEstacao::Impressora::pronta;
    e.impressoraConsultadaEm = base.addSecs(-60);
    e.servidorAlcancavel = true;
    e.ultimaRespostaServidor = base.addSecs(-5);
    return e;
}

// The character at `i`, or none past the end.
QChar em(const QString &texto, qsizetype i) {
    // A null QChar equals none of the characters the parser expects, so a line cut short fails a
    // check instead of reading out of range.
    return i >= 0 && i < texto.size() ? texto.at(i) : QChar();
}

// A sample of the Prometheus text format: name, labels as read (unescaped), value.
struct Amostra {
    QString nome;
    QMap<QString, QString> rotulos;
    double valor = 0;
};

// Parses `texto` by the text exposition format's rules for gauges, failing the test on any line
// that breaks them: HELP and TYPE once per metric and before its samples, valid names, quoted and
// escaped label values, a number for the value, a final line feed.
QList<Amostra> lerPrometheus(const QString &texto) {
    QList<Amostra> amostras;
    const QRegularExpression nomeValido(QStringLiteral("^[a-zA-Z_:][a-zA-Z0-9_:]*$"));
    const QRegularExpression rotuloValido(QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*$"));
    // QVERIFY2 leaves the enclosing function with a bare return, which a function returning a list
    // cannot have. The lambda confines that return: the failure is recorded and parsing goes on,
    // so the caller must ask QTest::currentTestFailed() before using the result.
    [&] { QVERIFY2(texto.endsWith(QLatin1Char('\n')), "the text must end with a line feed"); }();
    // These three sets carry the order rules from line to line: the names that already had a HELP,
    // a TYPE or a sample.
    QSet<QString> comAjuda;
    QSet<QString> comTipo;
    QSet<QString> comAmostra;
    const QStringList linhas = texto.split(QLatin1Char('\n'));
    // Splitting "a\nb\n" gives "a", "b" and an empty string, so the last piece is not a line and
    // is left out.
    for (int i = 0; i < linhas.size() - 1; ++i) {
        const QString &linha = linhas.at(i);
        // Kept in a named QByteArray because the checks below take its constData(), which must
        // stay valid for the whole iteration.
        const QByteArray onde = QStringLiteral("line %1: %2").arg(i + 1).arg(linha).toUtf8();
        if (linha.startsWith(QLatin1String("# HELP ")) ||
            linha.startsWith(QLatin1String("# TYPE "))) {
            // Both prefixes are 7 characters long, so "# TYPE quilora_info gauge" becomes
            // "quilora_info" and "gauge". value() gives an empty string for a missing part, which
            // then fails its check.
            const QStringList partes = linha.mid(7).split(QLatin1Char(' '));
            const QString nome = partes.value(0);
            [&] { QVERIFY2(nomeValido.match(nome).hasMatch(), onde.constData()); }();
            // Metadata that comes after a sample of the same metric breaks the format; comAmostra
            // is filled at the end of each sample line.
            [&] { QVERIFY2(!comAmostra.contains(nome), onde.constData()); }();
            // The third character, H or T, tells the two kinds apart. Each has its own set, so one
            // HELP and one TYPE for a name are accepted and a second of either is not.
            QSet<QString> &vistos = linha.at(2) == u'H' ? comAjuda : comTipo;
            [&] { QVERIFY2(!vistos.contains(nome), onde.constData()); }();
            vistos.insert(nome);
            if (linha.at(2) == u'T') {
                [&] { QCOMPARE(partes.value(1), QStringLiteral("gauge")); }();
            }
            continue;
        }
        // What is left must be a sample: any other comment, or an empty line, fails here.
        [&] { QVERIFY2(!linha.startsWith(u'#') && !linha.isEmpty(), onde.constData()); }();
        Amostra amostra;
        qsizetype j = 0;
        // The name runs up to the label block or, without labels, up to the space before the
        // value.
        while (j < linha.size() && linha.at(j) != u'{' && linha.at(j) != u' ') {
            ++j;
        }
        amostra.nome = linha.left(j);
        if (j < linha.size() && linha.at(j) == u'{') {
            ++j;
            // At the top of each round j is at the start of a label name, or at the closing brace.
            while (j < linha.size() && linha.at(j) != u'}') {
                const qsizetype igual = linha.indexOf(u'=', j);
                // Leaving the loop matters as much as failing: with igual at -1, j would be set
                // back to 1 and the same line could be read forever.
                if (igual < 0) {
                    [&] { QFAIL(onde.constData()); }();
                    break;
                }
                const QString rotulo = linha.mid(j, igual - j);
                [&] { QVERIFY2(rotuloValido.match(rotulo).hasMatch(), onde.constData()); }();
                [&] { QVERIFY2(em(linha, igual + 1) == u'"', onde.constData()); }();
                QString valor;
                // Skips the equals sign and the opening quote, to the first character of the
                // value.
                j = igual + 2;
                for (; j < linha.size() && linha.at(j) != u'"'; ++j) {
                    // A backslash takes the next character with it, so an escaped quote does not
                    // end the value. The escapes accepted are backslash, quote and n; the last
                    // becomes a line feed.
                    if (linha.at(j) == u'\\') {
                        ++j;
                        const QChar c = em(linha, j);
                        [&] { QVERIFY2(c == u'\\' || c == u'"' || c == u'n', onde.constData()); }();
                        valor += c == u'n' ? QChar(u'\n') : c;
                    } else {
                        valor += linha.at(j);
                    }
                }
                amostra.rotulos.insert(rotulo, valor);
                // Steps over the closing quote; a comma after it leads to the next label.
                ++j;
                if (em(linha, j) == u',') {
                    ++j;
                }
            }
            ++j;
        }
        [&] { QVERIFY2(nomeValido.match(amostra.nome).hasMatch(), onde.constData()); }();
        [&] { QVERIFY2(em(linha, j) == u' ', onde.constData()); }();
        bool numero = false;
        // The whole rest of the line must be one number, so a timestamp after the value would fail
        // too.
        amostra.valor = linha.mid(j + 1).toDouble(&numero);
        [&] { QVERIFY2(numero, onde.constData()); }();
        [&] {
            QVERIFY2(comAjuda.contains(amostra.nome) && comTipo.contains(amostra.nome),
                     onde.constData());
        }();
        // Recorded only after the checks, so that a HELP or TYPE for this name further down is
        // caught as late.
        comAmostra.insert(amostra.nome);
        amostras << amostra;
    }
    return amostras;
}

// Returns a copy of the first sample with this name, whatever its labels. An empty result is how a
// test sees that a fact was not written.
std::optional<Amostra> amostra(const QList<Amostra> &amostras, const QString &nome) {
    for (const Amostra &a : amostras) {
        if (a.nome == nome) {
            return a;
        }
    }
    return std::nullopt;
}

} // namespace

// Each private slot is a test, and one with a partner ending in _data runs once per row of it. The
// tests share no members, so a row cannot affect the next.
class TstEstadoEstacao : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every fact survives the file, and what is unknown stays unknown.
    void idaEVoltaPeloJson() {
        EstadoEstacao cheio = saudavel();
        cheio.servidorAlcancavel = false;
        cheio.servidorSemRespostaDesde = base.addSecs(-30);
        cheio.falhaServidor = QStringLiteral("Não foi possível conectar ao servidor local.");
        cheio.impressora = EstadoEstacao::Impressora::tampaAberta;
        cheio.vendaEmAndamentoDesde = base.addSecs(-2);
        cheio.comandaEmAndamento = QStringLiteral("12");
        cheio.pesoEmAndamento = 0.412;
        cheio.ultimaVenda = base.addSecs(-54);
        cheio.senhaBloqueadaAte = base.addSecs(95);
        // Through the bytes a reader gets.
        const QByteArray bytes = QJsonDocument(cheio.paraJson()).toJson();
        const std::optional<EstadoEstacao> lido =
            EstadoEstacao::deJson(QJsonDocument::fromJson(bytes).object());
        QVERIFY(lido);
        QCOMPARE(lido->versao, cheio.versao);
        QCOMPARE(lido->tela, cheio.tela);
        QCOMPARE(lido->escritoEm, cheio.escritoEm);
        QCOMPARE(lido->intervaloSegundos, 10);
        QCOMPARE(lido->balancaConectada, true);
        QCOMPARE(lido->ultimaLeitura, cheio.ultimaLeitura);
        // 0.4 is the write time minus the reading's time, so it comes back only if the JSON keeps
        // the milliseconds.
        QCOMPARE(lido->idadeLeituraSegundos(), std::optional<double>(0.4));
        QCOMPARE(lido->impressora, EstadoEstacao::Impressora::tampaAberta);
        QCOMPARE(lido->impressoraConsultadaEm, cheio.impressoraConsultadaEm);
        QCOMPARE(lido->servidorAlcancavel, std::optional<bool>(false));
        QCOMPARE(lido->ultimaRespostaServidor, cheio.ultimaRespostaServidor);
        QCOMPARE(lido->servidorSemRespostaDesde, cheio.servidorSemRespostaDesde);
        QCOMPARE(lido->falhaServidor, cheio.falhaServidor);
        QCOMPARE(lido->vendaEmAndamentoDesde, cheio.vendaEmAndamentoDesde);
        QCOMPARE(lido->comandaEmAndamento, QStringLiteral("12"));
        QCOMPARE(lido->pesoEmAndamento, 0.412);
        QCOMPARE(lido->ultimaVenda, cheio.ultimaVenda);
        QCOMPARE(lido->senhaBloqueadaAte, cheio.senhaBloqueadaAte);
        QVERIFY(lido->senhaBloqueada());
        // The times carry their offset: a reader in another zone gets the same moment.
        const QString escrito = cheio.paraJson().value(QStringLiteral("escrito_em")).toString();
        QVERIFY2(
            QRegularExpression(QStringLiteral("(Z|[+-]\\d\\d:\\d\\d)$")).match(escrito).hasMatch(),
            qPrintable(escrito));

        EstadoEstacao vazio;
        // The write time is the one fact given here, since a state without it is refused on
        // reading.
        vazio.escritoEm = base;
        const std::optional<EstadoEstacao> nada = EstadoEstacao::deJson(vazio.paraJson());
        QVERIFY(nada);
        QVERIFY(!nada->servidorAlcancavel);
        QVERIFY(!nada->ultimaLeitura);
        QVERIFY(!nada->idadeLeituraSegundos());
        QVERIFY(!nada->vendaEmAndamentoDesde);
        QVERIFY(!nada->ultimaVenda);
        QCOMPARE(nada->impressora, EstadoEstacao::Impressora::desconhecida);
    }

    // A file that is no status of this layout is refused whole, never read in part.
    void arquivoInvalidoRecusado_data() {
        // Either a top-level key or "section/key", as in "balanca/conectada".
        QTest::addColumn<QString>("caminho");
        QTest::addColumn<QJsonValue>("valor");
        // A default QJsonValue is null, which the test takes as an order to remove the key.
        QTest::newRow("sem hora de escrita") << "escrito_em" << QJsonValue();
        QTest::newRow("hora de escrita ilegível") << "escrito_em" << QJsonValue("ontem");
        QTest::newRow("balança não é objeto") << "balanca" << QJsonValue(true);
        QTest::newRow("conectada não é booleano") << "balanca/conectada" << QJsonValue("sim");
        QTest::newRow("leitura ilegível") << "balanca/ultima_leitura" << QJsonValue("12h");
        QTest::newRow("impressora desconhecida") << "impressora/estado" << QJsonValue("azul");
        QTest::newRow("alcançável em texto") << "servidor/alcancavel" << QJsonValue("true");
        QTest::newRow("venda sem início")
            << "venda_em_andamento" << QJsonValue(QJsonObject{{"comanda", "12"}});
        QTest::newRow("senha ausente") << "senha" << QJsonValue();
    }

    void arquivoInvalidoRecusado() {
        QFETCH(QString, caminho);
        QFETCH(QJsonValue, valor);
        QJsonObject json = saudavel().paraJson();
        // The unchanged state has to be accepted first; otherwise a row could pass for a reason
        // other than its own change.
        QVERIFY(EstadoEstacao::deJson(json));
        const QStringList partes = caminho.split(u'/');
        if (partes.size() == 1) {
            if (valor.isUndefined() || valor.isNull()) {
                json.remove(partes.first());
            } else {
                json.insert(partes.first(), valor);
            }
        } else {
            // toObject() returns a copy, so the changed section has to be put back into the
            // document to have any effect.
            QJsonObject dentro = json.value(partes.first()).toObject();
            dentro.insert(partes.last(), valor);
            json.insert(partes.first(), dentro);
        }
        QVERIFY(!EstadoEstacao::deJson(json));
    }

    // The text format parses by its grammar; unknown facts have no sample; label values come
    // back as they were, quotes, backslashes and line feeds included.
    void prometheus() {
        EstadoEstacao e = saudavel();
        e.versao = QStringLiteral("1.0 \"beta\" \\ x");
        e.tela = QStringLiteral("pesa\ngem");
        e.vendaEmAndamentoDesde = base;
        e.ultimaVenda = base.addSecs(-10);
        e.senhaBloqueadaAte = base.addSecs(30);
        const QList<Amostra> cheio = lerPrometheus(e.paraPrometheus());
        // Failures inside the parser do not stop this test by themselves; without this return, the
        // checks below would run on a half-read list.
        if (QTest::currentTestFailed()) {
            return;
        }
        const auto info = amostra(cheio, QStringLiteral("quilora_info"));
        QVERIFY(info);
        QCOMPARE(info->rotulos.value(QStringLiteral("versao")), e.versao);
        QCOMPARE(info->rotulos.value(QStringLiteral("tela")), e.tela);
        QCOMPARE(info->valor, 1.0);
        // Timestamps are in seconds with a fraction. QCOMPARE allows doubles a relative difference
        // of about 1e-12, some 2 ms at 1.8 billion seconds, so a value written with few digits
        // fails.
        const QMap<QString, double> esperado{
            {QStringLiteral("quilora_estado_timestamp_seconds"),
             double(base.toMSecsSinceEpoch()) / 1000},
            {QStringLiteral("quilora_balanca_conectada"), 1},
            {QStringLiteral("quilora_balanca_idade_leitura_segundos"), 0.4},
            {QStringLiteral("quilora_impressora_sem_papel"), 0},
            {QStringLiteral("quilora_impressora_tampa_aberta"), 0},
            {QStringLiteral("quilora_impressora_offline"), 0},
            {QStringLiteral("quilora_servidor_alcancavel"), 1},
            {QStringLiteral("quilora_servidor_ultima_resposta_timestamp_seconds"),
             double(base.addSecs(-5).toMSecsSinceEpoch()) / 1000},
            {QStringLiteral("quilora_venda_em_andamento"), 1},
            {QStringLiteral("quilora_ultima_venda_timestamp_seconds"),
             double(base.addSecs(-10).toMSecsSinceEpoch()) / 1000},
            {QStringLiteral("quilora_senha_bloqueada"), 1},
        };
        for (auto it = esperado.cbegin(); it != esperado.cend(); ++it) {
            const auto a = amostra(cheio, it.key());
            QVERIFY2(a, qPrintable(it.key()));
            QCOMPARE(a->valor, it.value());
        }
        // The extra one is quilora_info, checked above. The count catches a repeated sample or one
        // that is not expected.
        QCOMPARE(cheio.size(), esperado.size() + 1);

        // Nothing known of the printer, the back-end, the readings or sales: only what is known.
        EstadoEstacao pouco;
        pouco.escritoEm = base;
        // With a printer state set, its three gauges are all written: 1 for the one that applies
        // and 0 for the others.
        pouco.impressora = EstadoEstacao::Impressora::semPapel;
        const QList<Amostra> poucas = lerPrometheus(pouco.paraPrometheus());
        QStringList nomes;
        for (const Amostra &a : poucas) {
            nomes << a.nome;
        }
        // Compares the order as well as the names. The sale in progress and the password block
        // appear even when there is none, while the reading's age, the server and the last sale
        // are left out.
        QCOMPARE(nomes, (QStringList{
                            QStringLiteral("quilora_info"),
                            QStringLiteral("quilora_estado_timestamp_seconds"),
                            QStringLiteral("quilora_balanca_conectada"),
                            QStringLiteral("quilora_impressora_sem_papel"),
                            QStringLiteral("quilora_impressora_tampa_aberta"),
                            QStringLiteral("quilora_impressora_offline"),
                            QStringLiteral("quilora_venda_em_andamento"),
                            QStringLiteral("quilora_senha_bloqueada"),
                        }));
        QCOMPARE(amostra(poucas, QStringLiteral("quilora_impressora_sem_papel"))->valor, 1.0);
        QCOMPARE(amostra(poucas, QStringLiteral("quilora_balanca_conectada"))->valor, 0.0);
    }

    // What the tool says of each situation, and whether it exits with 1.
    void relatorio_data() {
        QTest::addColumn<EstadoEstacao>("estado");
        // Seconds between the state's write time and the moment it is read.
        QTest::addColumn<int>("lidoApos");
        QTest::addColumn<bool>("problema");
        QTest::addColumn<QString>("linha");

        QTest::newRow("tudo bem") << saudavel() << 3 << false
                                  << "Balança: conectada, última leitura há 0,4 s";
        QTest::newRow("primeira linha") << saudavel() << 3 << false
                                        << "Quilora 0.1.0, tela pesagem; estado escrito às "
                                           "12:31:05 (há 3 s)";
        QTest::newRow("servidor respondendo") << saudavel() << 3 << false
                                              << "Servidor: respondendo, última resposta às "
                                                 "12:31:00";
        // A disconnected scale shows the last reading as a clock time instead of an age, and
        // counts as a problem.
        EstadoEstacao e = saudavel();
        e.balancaConectada = false;
        e.falhaBalanca = QStringLiteral("Não foi possível iniciar a comunicação com a balança.");
        QTest::newRow("balança desconectada")
            << e << 3 << true
            << "Balança: desconectada, última leitura às 12:31:04 (Não foi possível iniciar a "
               "comunicação com a balança.)";
        // Starts again from the healthy state, so that the previous row's changes do not leak into
        // this one.
        e = saudavel();
        e.ultimaLeitura.reset();
        QTest::newRow("balança sem leitura")
            << e << 3 << false << "Balança: conectada, nenhuma leitura ainda";
        e = saudavel();
        e.servidorAlcancavel = false;
        e.servidorSemRespostaDesde = base.addSecs(-4);
        e.falhaServidor = QStringLiteral("a conexão foi recusada");
        QTest::newRow("servidor fora")
            << e << 3 << true << "Servidor: sem resposta desde 12:31:01 (a conexão foi recusada)";
        e = saudavel();
        // Neither true nor false: not having asked the server yet is reported as such and is no
        // problem.
        e.servidorAlcancavel.reset();
        e.ultimaRespostaServidor.reset();
        QTest::newRow("servidor não consultado")
            << e << 3 << false << "Servidor: ainda não consultado";
        QTest::newRow("estado no limite")
            << saudavel() << 30 << false << "Servidor: respondendo, última resposta às 12:31:00";
        QTest::newRow("estado velho")
            << saudavel() << 31 << true
            << "Quilora parado ou travado: o estado não é atualizado há 31 s; o que segue é o "
               "último conhecido.";
        e = saudavel();
        // The limit grows with the write interval: 59 s is still current at 20 s, though 31 s was
        // already too old at 10 s.
        e.intervaloSegundos = 20;
        QTest::newRow("intervalo longo ainda em dia")
            << e << 59 << false << "Balança: conectada, última leitura há 0,4 s";
        // Longer ages are told in whole minutes, and 150 s, or 2.5 min, appears as 3.
        QTest::newRow("velho de minutos")
            << saudavel() << 150 << true
            << "Quilora parado ou travado: o estado não é atualizado há 3 min; o que segue é o "
               "último conhecido.";
        e = saudavel();
        // None of the printer states in these rows makes the tool report a problem.
        e.impressora = EstadoEstacao::Impressora::semPapel;
        QTest::newRow("sem papel") << e << 3 << false << "Impressora: sem papel";
        e.impressora = EstadoEstacao::Impressora::offline;
        QTest::newRow("offline") << e << 3 << false << "Impressora: desligada (offline)";
        e.impressora = EstadoEstacao::Impressora::desconhecida;
        QTest::newRow("impressora não consultada")
            << e << 3 << false << "Impressora: ainda não consultada";
        e = saudavel();
        e.vendaEmAndamentoDesde = base.addSecs(-1);
        e.comandaEmAndamento = QStringLiteral("12");
        e.pesoEmAndamento = 0.412;
        QTest::newRow("venda com comanda")
            << e << 3 << false << "Venda em andamento: comanda 12, 0,412 kg";
        // Without a comanda the line keeps only the weight.
        e.comandaEmAndamento.clear();
        QTest::newRow("venda impressa") << e << 3 << false << "Venda em andamento: 0,412 kg";
        QTest::newRow("sem venda") << saudavel() << 3 << false << "Venda em andamento: nenhuma";
        e = saudavel();
        e.ultimaVenda = QDateTime(QDate(2027, 1, 4), QTime(12, 30, 11));
        QTest::newRow("última venda") << e << 3 << false << "Última venda: 04/01/2027 12:30:11";
        e = saudavel();
        // The 3 cancels the 3 s that pass before reading, leaving 95 s, which is told as 2 min.
        e.senhaBloqueadaAte = base.addSecs(3 + 95);
        QTest::newRow("senha por minutos") << e << 3 << false << "Senha: bloqueada por mais 2 min";
        e.senhaBloqueadaAte = base.addSecs(3 + 45);
        QTest::newRow("senha por segundos") << e << 3 << false << "Senha: bloqueada por mais 45 s";
        // Ends at base + 2 s and is read at base + 3 s: still blocked when written, free when
        // read, so the time of reading decides.
        e.senhaBloqueadaAte = base.addSecs(2);
        QTest::newRow("bloqueio vencido") << e << 3 << false << "Senha: liberada";
    }

    void relatorio() {
        QFETCH(EstadoEstacao, estado);
        QFETCH(int, lidoApos);
        QFETCH(bool, problema);
        QFETCH(QString, linha);
        const RelatorioEstado relatorio =
            RelatorioEstacao::descrever(estado, estado.escritoEm.addSecs(lidoApos));
        // Looks for the exact whole line, and prints the full report when it is not there.
        QVERIFY2(relatorio.linhas.contains(linha), qPrintable(relatorio.linhas.join(u'\n')));
        QCOMPARE(relatorio.problema, problema);
        // One line per subject, whatever the situation.
        for (const QString &assunto :
             {QStringLiteral("Balança: "), QStringLiteral("Servidor: "),
              QStringLiteral("Impressora: "), QStringLiteral("Venda em andamento: "),
              QStringLiteral("Última venda: "), QStringLiteral("Senha: ")}) {
            // The anchor counts only lines that begin with the subject, so a missing or a repeated
            // one fails, in stale states too.
            QCOMPARE(relatorio.linhas.filter(QRegularExpression(u'^' + assunto)).size(), 1);
        }
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstEstadoEstacao)
#include "tst_estado_estacao.moc"
