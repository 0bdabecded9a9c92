// The local management back-end against a real PostgreSQL 15 server with the stand-in tables.
#include "backends/trama_database.h"
#include "estado/respostas_servidor.h"
#include "hub/hub_atendimento_trama.h"
#include "records/vinculacao/vinculacao_service.h"
#include "support/banco_teste.h"
#include "support/hub_teste.h"
#include "support/proxy_trama_mudo.h"
#include "support/servidor_trama_teste.h"
#include "utils/deployment_settings.h"
#include "utils/erro_sistema.h"
#include "vendas/diario_vendas.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>
#include <QtEndian>

#include <memory>

// Runs the local management back-end through sales, product reads, password and pairing checks and
// connection tests, then looks at the server's tables through a separate test connection. Before a
// test, init recreates the schema, loads the basic rows and stores a pairing that points at the
// test server; tests then change rows, the pairing or the environment to provoke a case. Limits
// and lost answers are forced with row locks, a proxy that goes silent and a small fake server.
// After a test, cleanup requires that no Quilora connection is left open.
Q_DECLARE_METATYPE(ProdutoEntity)
Q_DECLARE_METATYPE(ProxyTramaMudo::Silencio)

using namespace std::chrono_literals;

namespace {

// The tests' short limits, in the production order: the lock wait, then the statement on the
// server, then the client.
TramaLimites limitesCurtos() {
    // Starts from the defaults, so the idle-transaction limit keeps its production value. The gaps
    // between 300, 600 and 1200 ms are wide enough for a test to tell by the clock and the error
    // text which limit ended a wait: the lock's, the server's for a statement, or the client's.
    TramaLimites limites;
    limites.bloqueio = 300ms;
    limites.comando = 600ms;
    limites.resposta = 1200ms;
    return limites;
}

// A sale that the basic rows accept: product 2 and pairing vinc-1 exist there. The price follows
// from the weight, 0.455 kg at 59.90 being 27.2545, rounded to 27.25. An empty comanda stands for
// a printed one. The other two parameters let a test name a product or pairing that the server
// doesn't have. No order identifier is set here.
AtendimentoEntity atendimento(std::optional<QString> comanda,
                              const QString &idProduto = QStringLiteral("2"),
                              const QString &idVinculacao = QStringLiteral("vinc-1")) {
    AtendimentoEntity a;
    a.produto = ProdutoEntity{QStringLiteral("Buffet por quilo"), 59.9, idProduto, 3};
    a.qtd = 0.455;
    a.peso = 0.455;
    a.precoVendaKg = 59.9;
    a.precoPesagem = 27.25;
    a.precoFinal = 27.25;
    a.numeroAtendimento = std::move(comanda);
    a.idVinculacao = idVinculacao;
    return a;
}

// A loopback port on which nothing listens.
quint16 portaFechada() {
    // Port 0 lets the system choose a free port, and closing the listener leaves it refusing
    // connections. Nothing reserves the port afterwards, so callers use it soon after the call. A
    // result of 0 means that listening itself failed.
    QTcpServer servidor;
    if (!servidor.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    const quint16 porta = servidor.serverPort();
    servidor.close();
    return porta;
}

// One service sent through a hub of its own, as two scales would.
QCoro::Task<QString> enviarPorOutraBalanca(std::shared_ptr<IVinculacaoService> vinculacao,
                                           QString comanda) {
    // The hub and the sale live in the coroutine frame, so they last until the send ends. The
    // parameters come by value for the same reason: the caller's loop has moved on while this is
    // suspended. The number is read from the sale after the send, because the hub writes it there.
    HubAtendimentoTrama hub(std::move(vinculacao));
    AtendimentoEntity a = atendimento(comanda);
    co_await hub.enviarAtendimento(a);
    co_return a.numeroAtendimento.value_or(QString());
}

QCoro::Task<> enviarVarias(std::shared_ptr<IVinculacaoService> vinculacao, QString comanda, int n,
                           QStringList *numeros, int *falhas) {
    // QCoro tasks start when they are called, so the first loop puts all n sends in flight before
    // the second one waits for the first of them. Awaiting inside the first loop would run them
    // one after another and the race would never happen.
    std::vector<QCoro::Task<QString>> tarefas;
    for (int i = 0; i < n; ++i) {
        tarefas.push_back(enviarPorOutraBalanca(vinculacao, comanda));
    }
    for (auto &tarefa : tarefas) {
        // Caught per task, so one failed send is counted and the remaining ones are still awaited.
        // The numbers are appended in the order of the tasks, not in the order in which they
        // finished.
        try {
            numeros->append(co_await std::move(tarefa));
        } catch (...) {
            ++*falhas;
        }
    }
}

QVariantMap inserirEFalhar(TramaComandos &comandos, bool falhar) {
    const QString sql = QStringLiteral("INSERT INTO dados_empresa (razao_social) VALUES (@nome) "
                                       "RETURNING id_dados_empresa, razao_social");
    const QVariantMap parametros{{QStringLiteral("nome"), QStringLiteral("Restaurante da Praça")}};
    const auto linhas = comandos.executar(sql, parametros);
    // Thrown after the INSERT has succeeded, so the row exists inside the transaction at this
    // point and only a rollback by runTx can make it disappear.
    if (falhar) {
        throw AppException(QStringLiteral("falha no meio da transação"));
    }
    return linhas.first();
}

// A PostgreSQL server of a few lines on loopback: it answers the SSLRequest with `resposta`
// ('S' offers TLS, 'N' refuses it) and keeps what each connection sent until the startup
// message or the TLS ClientHello, then closes.
class ServidorPgFalso : public QObject {
public:
    struct Conexao {
        // The two flags are kept apart because a client may ask for TLS and then go no further, or
        // go on in the clear when it is refused. Both are true only when it asked and then began
        // the handshake.
        bool pediuTls = false;
        bool iniciouTls = false;
        // The parameters of the startup message, when one came in the clear.
        QMap<QByteArray, QByteArray> parametros;
    };

    explicit ServidorPgFalso(char resposta)
        : m_resposta(resposta) {
        connect(&m_servidor, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_servidor.nextPendingConnection()) {
                // The handler keeps an index and not a reference: a later connection appends to
                // the list, which may move its elements in memory.
                const qsizetype indice = conexoes.size();
                conexoes.append(Conexao{});
                // TCP delivers the bytes in arbitrary pieces, so what has arrived is gathered here
                // and ler looks at the whole of it again after each piece. The shared pointer ties
                // the buffer's life to the handler that captures it.
                auto buffer = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, this, [this, socket, indice, buffer] {
                    *buffer += socket->readAll();
                    ler(*socket, conexoes[indice], *buffer);
                });
                // The pending socket is released once the connection ends, which includes the
                // aborts in ler. Deferred deletion matters there, because abort runs inside the
                // socket's own readyRead handler.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool ouvir() { return m_servidor.listen(QHostAddress::LocalHost, 0); }
    QString porta() const { return QString::number(m_servidor.serverPort()); }

    QList<Conexao> conexoes;

private:
    void ler(QTcpSocket &socket, Conexao &conexao, QByteArray &buffer) {
        // The SSLRequest is a fixed message of eight bytes, whose first four hold its own length,
        // 8. It can therefore be matched as a whole prefix; a shorter piece falls through and is
        // completed by the next read.
        static const QByteArray pedidoTls = QByteArray::fromHex("0000000804d2162f");
        if (!conexao.pediuTls && buffer.startsWith(pedidoTls)) {
            conexao.pediuTls = true;
            // The request is taken out of the buffer so that what follows is read as a new
            // message. Usually nothing follows yet, and the empty check below returns to wait for
            // the client's reaction to the answer byte.
            buffer.remove(0, pedidoTls.size());
            socket.write(QByteArray(1, m_resposta));
        }
        if (buffer.isEmpty()) {
            return;
        }
        // The first byte tells the two possible messages apart. 0x16 marks a TLS handshake record,
        // while a startup message begins with the high byte of its big-endian length, which is 0
        // for a message of ordinary size.
        if (static_cast<unsigned char>(buffer.at(0)) == 0x16) {
            // A TLS record: the ClientHello.
            conexao.iniciouTls = true;
            socket.abort();
            return;
        }
        // Eight bytes cover the length and the protocol version that come before the parameters.
        // With fewer, the length could not be read whole and the subtraction below would have no
        // meaning.
        if (buffer.size() < 8) {
            return;
        }
        const quint32 tamanho = qFromBigEndian<quint32>(buffer.constData());
        // The length counts its own four bytes, so it is compared with the whole buffer. An
        // incomplete message stays in the buffer for the next read.
        if (buffer.size() < qsizetype(tamanho)) {
            return;
        }
        // The parameters are names and values, each ended by a zero byte, with one more zero byte
        // at the end. For user and postgres the split gives "user", "postgres", "" and "": the
        // first pair is stored, and the second is skipped for its empty name. The bound i + 1
        // keeps an odd leftover from being read as a pair.
        const QList<QByteArray> partes = buffer.mid(8, tamanho - 8).split('\0');
        for (qsizetype i = 0; i + 1 < partes.size(); i += 2) {
            if (!partes[i].isEmpty()) {
                conexao.parametros.insert(partes[i], partes[i + 1]);
            }
        }
        // The connection is dropped without a login answer, so a client of this server ends with
        // an error even when its settings were right. What counts is what was recorded before.
        socket.abort();
    }

    QTcpServer m_servidor;
    const char m_resposta;
};

} // namespace

class TstHubTrama : public QObject {
    Q_OBJECT

private:
    // The server is shared by the whole run, while the folder and the pairing service are made
    // anew for each test.
    std::unique_ptr<ServidorTramaTeste> m_servidor;
    std::unique_ptr<PastaDadosTemporaria> m_dir;
    std::shared_ptr<IVinculacaoService> m_vinculacao;

    // Each call builds a new hub, and with it a new database object. A test that is about a kept
    // connection or a kept pairing has to hold on to one hub instead of calling this again.
    std::shared_ptr<HubAtendimentoTrama> hub() {
        return std::make_shared<HubAtendimentoTrama>(m_vinculacao);
    }

    // Goes through a database object built here, because that is where the limits are given; the
    // hub then works with it as it is.
    std::shared_ptr<HubAtendimentoTrama> hubCom(const TramaLimites &limites) {
        return std::make_shared<HubAtendimentoTrama>(
            std::make_shared<TramaDatabase>(m_vinculacao, limites));
    }

    long long atendimentosEItens() {
        // One sum for both tables, so a result of 0 also rules out a service row left behind
        // without its item.
        return m_servidor->contar("SELECT (SELECT count(*) FROM atendimento) + "
                                  "(SELECT count(*) FROM atendimento_item)");
    }

    void dadosBasicos() {
        // Tests rely on these numbers. Product 2 is sold by weight with three decimal places,
        // product 1 is the free buffet with none, and product 3 has neither a price nor a number
        // of places. Comandas 15, 16 and 17 have ids 1, 2 and 3, so a mix-up of id and number
        // shows at once.
        m_servidor->executar(R"(
            INSERT INTO prod_unidade (id_prod_unidade, descricao, numero_casas_decimais)
              VALUES (1, 'UN', 0), (2, 'KG', 3), (3, 'SEM', NULL);
            INSERT INTO produto (id_produto, descricao, preco_venda, inativo, id_prod_unidade)
              VALUES (1, 'Buffet livre', 49.90, false, 1), (2, 'Buffet por quilo', 59.90, false, 2),
                     (3, 'Sem preço', NULL, true, 3);
            INSERT INTO config_quilora (senha, id_produto_buffet_livre, produto_buffet_livre_habilitado,
                                        id_produto_buffet_kg) VALUES ('1234', 1, true, 2);
            INSERT INTO config_quilora_vinculacao (id_vinculacao) VALUES ('vinc-1');
            INSERT INTO comanda (id_comanda, numero) VALUES (1, 15), (2, 16), (3, 17);
            INSERT INTO dados_empresa (razao_social) VALUES ('Restaurante Teste');
        )");
    }

private Q_SLOTS:
    void initTestCase() {
        QString ausente;
        m_servidor = ServidorTramaTeste::paraOsTestes(ausente);
        if (!m_servidor) {
            // Qt Test runs none of the test functions after a failure in initTestCase, so a
            // missing server shows up as one failure with its reason, and the tests below can rely
            // on m_servidor being set.
            QFAIL(qPrintable(ausente));
        }
    }

    void init() {
        // The password is put back before each test because falhasDeConexao replaces it with a
        // wrong one. The reload is needed for the settings to take up the changed environment.
        qputenv("QUILORA_TRAMA_SENHA_BANCO", qgetenv("QUILORA_PG_TESTE_SENHA"));
        DeploymentSettings::recarregar();
        m_dir = std::make_unique<PastaDadosTemporaria>();
        QVERIFY(m_dir->isValid());
        m_vinculacao = std::make_shared<VinculacaoService>();
        salvarVinculacao(VinculacaoAplicativoEnum::trama, m_servidor->host(), m_servidor->porta());
        // Rebuilding the tables undoes whatever the previous test did to them, including dropping
        // a table or adding a constraint, so the tests don't depend on their order.
        m_servidor->recriarEsquema();
        dadosBasicos();
    }

    void cleanup() {
        // No operation, succeeded or failed, leaves a connection behind once its database is
        // gone.
        QVERIFY2(m_servidor->semConexoesQuilora(), "a Quilora connection stayed open");
        // Hubs and databases live in the test functions' local variables and are already destroyed
        // here, which is why the connection check above can demand that none is left.
        m_vinculacao.reset();
        m_dir.reset();
    }

    void buscarProduto_data() {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<bool>("presente");
        QTest::addColumn<ProdutoEntity>("pesado");
        QTest::addColumn<ProdutoEntity>("livre");

        const ProdutoEntity kg{QStringLiteral("Buffet por quilo"), 59.9, QStringLiteral("2"), 3};
        const ProdutoEntity livre{QStringLiteral("Buffet livre"), 49.9, QStringLiteral("1"), 0};
        // A product that is switched off comes back with empty texts and price 0, but with 3
        // decimal places: that is the value used when no unit says otherwise.
        const ProdutoEntity semLivre{QString(), 0, QString(), 3};
        QTest::newRow("both products") << QString() << true << kg << livre;
        QTest::newRow("free buffet switched off")
            << "UPDATE config_quilora SET produto_buffet_livre_habilitado = false" << true << kg
            << semLivre;
        QTest::newRow("free buffet switch NULL")
            << "UPDATE config_quilora SET produto_buffet_livre_habilitado = NULL" << true << kg
            << semLivre;
        // Product 3 has a unit whose number of places is NULL, and 3 is expected. The free
        // buffet's unit stores a real 0, which has to stay 0, so the two must not be treated
        // alike.
        QTest::newRow("unit without decimal places, price NULL")
            << "UPDATE config_quilora SET id_produto_buffet_kg = 3" << true
            << ProdutoEntity{QStringLiteral("Sem preço"), 0, QStringLiteral("3"), 3} << livre;
        QTest::newRow("product without unit")
            << "UPDATE produto SET id_prod_unidade = NULL WHERE id_produto = 2" << true
            << ProdutoEntity{QStringLiteral("Buffet por quilo"), 59.9, QStringLiteral("2"), 3}
            << livre;
        // A configuration row that names no weighed product still gives an answer, with that
        // product empty. Without a configuration row, as in the next case, there is no answer at
        // all.
        QTest::newRow("no weighed product configured")
            << "UPDATE config_quilora SET id_produto_buffet_kg = NULL" << true
            << ProdutoEntity{QString(), 0, QString(), 3} << livre;
        QTest::newRow("no configuration row")
            << "DELETE FROM config_quilora" << false << ProdutoEntity{} << ProdutoEntity{};
    }

    void buscarProduto() {
        QFETCH(QString, preparo);
        QFETCH(bool, presente);
        QFETCH(ProdutoEntity, pesado);
        QFETCH(ProdutoEntity, livre);
        if (!preparo.isEmpty()) {
            m_servidor->executar(preparo.toStdString());
        }
        auto saida = rodar(hub()->buscarProduto());
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        // Two levels of optional: the outer one says that the task delivered a result, the inner
        // one whether the system has a configuration to read products from.
        QVERIFY(saida.valor.has_value());
        QCOMPARE(saida.valor->has_value(), presente);
        if (presente) {
            QCOMPARE((*saida.valor)->produtoPesado, pesado);
            QCOMPARE((*saida.valor)->produtoLivre, livre);
        }
    }

    void verificarSenha_data() {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<QString>("digitada");
        QTest::addColumn<QString>("erro");
        QTest::newRow("right") << QString() << "1234" << QString();
        QTest::newRow("one digit off") << QString() << "1235"
                                       << "Senha inválida.";
        QTest::newRow("prefix") << QString() << "123"
                                << "Senha inválida.";
        // An empty entry must not match a password that was never set: a NULL read as empty text
        // would let it through.
        QTest::newRow("NULL stored") << "UPDATE config_quilora SET senha = NULL"
                                     << ""
                                     << "Senha inválida.";
        // The doubled quote is SQL's way of writing one, so the stored password is 12'4, exactly
        // the text typed.
        QTest::newRow("quote in the password, compared literally")
            << "UPDATE config_quilora SET senha = '12''4'"
            << "12'4" << QString();
        QTest::newRow("no configuration row") << "DELETE FROM config_quilora"
                                              << "1234"
                                              << "Nenhuma senha configurada no sistema.";
    }

    void verificarSenha() {
        QFETCH(QString, preparo);
        QFETCH(QString, digitada);
        QFETCH(QString, erro);
        if (!preparo.isEmpty()) {
            m_servidor->executar(preparo.toStdString());
        }
        // Success is a null exception, whose message is the empty text that the accepted rows
        // expect, so one comparison covers both outcomes.
        QCOMPARE(mensagemDoErro(rodar(hub()->verificarSenha(digitada))), erro);
    }

    void validarVinculacao_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("vinculado");
        QTest::newRow("stored") << "vinc-1" << true;
        QTest::newRow("unknown") << "vinc-2" << false;
        QTest::newRow("SQL in the id is not run") << "x' OR '1'='1" << false;
        QTest::newRow("SQL-looking id stored literally") << "a'b; --" << true;
    }

    void validarVinculacao() {
        QFETCH(QString, id);
        QFETCH(bool, vinculado);
        // Adds an id that contains a quote and a comment mark, to be found only when it is
        // compared as plain text. With vinc-1 that makes two rows, and the count at the end shows
        // that the check left both in place.
        m_servidor->executar("INSERT INTO config_quilora_vinculacao VALUES ('a''b; --')");
        const auto erro = rodar(hub()->validarVinculacao(id));
        if (vinculado) {
            QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
        } else {
            // The exception type matters besides the text: it separates a pairing that the system
            // doesn't know from a failure to reach or query the server.
            QVERIFY(ehDoTipo<NaoVinculadoException>(erro));
            QCOMPARE(mensagemDoErro(erro), QStringLiteral("Vinculação não realizada."));
        }
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM config_quilora_vinculacao"), 2LL);
    }

    void enviarAtendimento_data() {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<std::optional<QString>>("comanda");
        // "comanda" for the comanda number itself, "novo" for the new service's number.
        QTest::addColumn<QString>("numero");
        QTest::addColumn<bool>("novoAtendimento");
        QTest::addColumn<bool>("avulso");

        // The service is tied to id_comanda 1, which is comanda number 15 in the basic rows.
        const QString aberto = QStringLiteral(
            "INSERT INTO atendimento (data_hora_abertura, id_comanda) VALUES (now(), 1)");
        QTest::newRow("comanda with an open service")
            << aberto << std::optional<QString>(QStringLiteral("15")) << "comanda" << false
            << false;
        QTest::newRow("leading zeros and blanks from the card reader")
            << aberto << std::optional<QString>(QStringLiteral(" 0015 ")) << "comanda" << false
            << false;
        QTest::newRow("comanda without a service")
            << QString() << std::optional<QString>(QStringLiteral("15")) << "novo" << true << false;
        // An inactive service, like one already taken to the cash register in the next row,
        // doesn't count as open: the sale must start a new one and leave the old row alone.
        QTest::newRow("only an inactive service")
            << "INSERT INTO atendimento (data_hora_abertura, id_comanda, inativo) VALUES (now(), "
               "1, true)"
            << std::optional<QString>(QStringLiteral("15")) << "novo" << true << false;
        QTest::newRow("only a service already in the cash register")
            << "INSERT INTO atendimento (data_hora_abertura, id_comanda, id_caixa) VALUES (now(), "
               "1, 9)"
            << std::optional<QString>(QStringLiteral("15")) << "novo" << true << false;
        QTest::newRow("open service of another comanda")
            << "INSERT INTO atendimento (data_hora_abertura, id_comanda) VALUES (now(), 2)"
            << std::optional<QString>(QStringLiteral("15")) << "novo" << true << false;
        QTest::newRow("printed comanda")
            << QString() << std::optional<QString>() << "novo" << true << true;
        // A number made of blanks is treated as no number at all, so this row expects the same
        // outcome as the printed comanda before it.
        QTest::newRow("blank comanda number")
            << QString() << std::optional<QString>(QStringLiteral("  ")) << "novo" << true << true;
    }

    void enviarAtendimento() {
        QFETCH(QString, preparo);
        QFETCH(std::optional<QString>, comanda);
        QFETCH(QString, numero);
        QFETCH(bool, novoAtendimento);
        QFETCH(bool, avulso);
        if (!preparo.isEmpty()) {
            m_servidor->executar(preparo.toStdString());
        }
        // Some rows insert a service beforehand, so the test compares the growth of the table and
        // not its size.
        const long long antes = m_servidor->contar("SELECT count(*) FROM atendimento");
        // Taken one second back, and the check below allows one more. The stored time is read in
        // whole seconds, so an item added at 12:00:05.900 comes back as 12:00:05, which would
        // otherwise look earlier than the start.
        const QDateTime inicio = QDateTime::currentDateTime().addSecs(-1);

        AtendimentoEntity a = atendimento(comanda);
        auto saida = rodar(hub()->enviarAtendimento(a));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));

        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"),
                 antes + (novoAtendimento ? 1 : 0));
        // The LEFT JOIN keeps the item of a printed comanda, whose service has no comanda to join.
        // Quantities and prices are read as text so that the stored scale is compared too, 0.4550
        // and not just 0.455, without floating-point rounding.
        const auto item = m_servidor->executar(
            "SELECT i.id_atendimento, i.id_produto, i.qtd::text, i.preco_bruto_unitario::text, "
            "i.desconto_percentual::text, i.acrescimo_reais_unitario::text, "
            "i.codigo_pedido::text, to_char(i.data_hora_inclusao, 'YYYY-MM-DD\"T\"HH24:MI:SS'), "
            "a.numero_atendimento, a.id_comanda, c.numero "
            "FROM atendimento_item i JOIN atendimento a USING (id_atendimento) "
            "LEFT JOIN comanda c USING (id_comanda)");
        QCOMPARE(item.size(), 1UL);
        const auto linha = item[0];
        QCOMPARE(linha[1].as<int>(), 2);
        QCOMPARE(QString::fromUtf8(linha[2].c_str()), QStringLiteral("0.4550"));
        QCOMPARE(QString::fromUtf8(linha[3].c_str()), QStringLiteral("59.9000"));
        QCOMPARE(QString::fromUtf8(linha[4].c_str()), QStringLiteral("0.0000"));
        QCOMPARE(QString::fromUtf8(linha[5].c_str()), QStringLiteral("0.0000"));
        const QUuid codigo(QString::fromUtf8(linha[6].c_str()));
        // The sale was sent without an identifier, and still the stored item must carry a
        // time-based UUID.
        QCOMPARE(codigo.version(), QUuid::Time);
        const QDateTime inclusao =
            QDateTime::fromString(QString::fromUtf8(linha[7].c_str()), Qt::ISODate);
        QVERIFY2(inclusao >= inicio.addSecs(-1) &&
                     inclusao <= QDateTime::currentDateTime().addSecs(1),
                 qPrintable(inclusao.toString(Qt::ISODate)));
        if (avulso) {
            QVERIFY(linha[9].is_null());
        } else {
            QCOMPARE(linha[10].as<int>(), 15);
        }

        // The number shown depends on who opened the service. Joining an open one gives the
        // comanda's number, #15; opening a new one gives that service's own number, which starts
        // at 5001 and so can't be taken for a comanda of these tests.
        const QString esperado = numero == QLatin1String("comanda")
                                     ? QStringLiteral("#15")
                                     : QStringLiteral("#") + QString::fromUtf8(linha[8].c_str());
        if (numero == QLatin1String("novo")) {
            QVERIFY(linha[8].as<int>() >= 5001);
        }
        QCOMPARE(a.numeroAtendimento.value_or(QStringLiteral("<none>")), esperado);
        QCOMPARE(a.avulso, avulso);
        QVERIFY(saida.valor.has_value());
        // The hub both changes the record passed in and returns one. They have to agree, since the
        // caller may go on with either.
        QCOMPARE(*saida.valor, a);
    }

    // Sales after the first take the pairing kept in memory, and still follow a record another
    // connection rewrites: the address changed to a closed port fails the next sale, its return
    // lets the one after through.
    void vendasSeguemAVinculacaoGravadaPorOutraConexao() {
        const auto h = hub();
        AtendimentoEntity primeiro = atendimento(std::nullopt);
        QVERIFY(!rodar(h->enviarAtendimento(primeiro)).erro);
        // Counts the local statements that read the pairing table, taken from the recorder's list.
        // The recorder is created after the first sale, so that sale's own reading of the pairing
        // isn't counted.
        const auto leiturasDaTabela = [](const GravadorSql &gravador) {
            qsizetype n = 0;
            for (const QString &sql : gravador.comandos()) {
                n += sql.contains(QLatin1String("FROM \"vinculacao\"")) ? 1 : 0;
            }
            return n;
        };
        {
            GravadorSql gravador;
            for (int venda = 0; venda < 3; ++venda) {
                AtendimentoEntity a = atendimento(std::nullopt);
                const auto saida = rodar(h->enviarAtendimento(a));
                QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
            }
            // Three sales without one reading of the table show that the pairing comes from
            // memory. Together with the first sale they leave four items on the server.
            QCOMPARE(leiturasDaTabela(gravador), 0);
        }
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 4LL);

        // A second connection to the same local database file changes the row behind the service's
        // back. The pairing in memory must notice this without being told.
        const auto outra = Database::abrir(BancoLocal::caminhoBanco());
        outra->execute(QStringLiteral("UPDATE vinculacao SET porta = ?"),
                       {QString::number(portaFechada())});
        AtendimentoEntity recusado = atendimento(std::nullopt);
        QVERIFY(ehDoTipo<AtendimentoException>(rodar(h->enviarAtendimento(recusado)).erro));
        // Still four items: the sale refused at the closed port was stored nowhere, and it isn't
        // sent later by itself either, since the next sale brings the count to five.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 4LL);

        outra->execute(QStringLiteral("UPDATE vinculacao SET porta = ?"), {m_servidor->porta()});
        AtendimentoEntity depois = atendimento(std::nullopt);
        const auto saida = rodar(h->enviarAtendimento(depois));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 5LL);
    }

    // A sale sent again under the same identifier (an earlier send stored it, its answer lost)
    // is not stored twice: the second send finds the item and answers with its number.
    void mesmoCodigoNaoDuplica_data() {
        QTest::addColumn<std::optional<QString>>("comanda");
        QTest::newRow("reusable comanda") << std::optional<QString>(QStringLiteral("15"));
        QTest::newRow("printed comanda") << std::optional<QString>();
    }

    void mesmoCodigoNaoDuplica() {
        QFETCH(std::optional<QString>, comanda);
        if (comanda) {
            // The comanda's open service: its number is the comanda's, whichever send finds it.
            m_servidor->executar(
                "INSERT INTO atendimento (data_hora_abertura, id_comanda) VALUES (now(), 1)");
        }
        AtendimentoEntity primeiro = atendimento(comanda);
        primeiro.codigoPedido = QStringLiteral("6a1d2c3e-0000-1000-8000-000000000001");
        // Copied before the first send, so it carries the original comanda and not the number the
        // hub writes into primeiro. This is the state of a station that never got the answer.
        AtendimentoEntity segundo = primeiro;
        QVERIFY(!rodar(hub()->enviarAtendimento(primeiro)).erro);
        const auto saida = rodar(hub()->enviarAtendimento(segundo));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL);
        // For the printed comanda this is the stricter check: a second send that opened its own
        // service before finding the item would leave two services here.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 1LL);
        QCOMPARE(m_servidor->valor("SELECT codigo_pedido::text FROM atendimento_item"),
                 primeiro.codigoPedido);
        QVERIFY(segundo.numeroAtendimento.has_value());
        QCOMPARE(segundo.numeroAtendimento, primeiro.numeroAtendimento);
        QCOMPARE(segundo.avulso, primeiro.avulso);
    }

    // After a restart the station asks what became of a sale by its transaction id and its
    // item's identifier; the send itself journals the id before COMMIT.
    void consultarVenda_data() {
        QTest::addColumn<QString>("caso");
        // The expected outcome travels as an int, which Qt Test can store in a column without
        // registering the enum as a metatype.
        QTest::addColumn<int>("destino");
        using D = ConsultaVenda::Destino;
        QTest::newRow("sent and committed: stored, with its number")
            << QStringLiteral("enviada") << int(D::armazenada);
        QTest::newRow("no transaction id journaled: COMMIT never left")
            << QStringLiteral("semTxid") << int(D::ausente);
        QTest::newRow("transaction rolled back") << QStringLiteral("abortada") << int(D::ausente);
        QTest::newRow("committed without the item (another transaction)")
            << QStringLiteral("outra") << int(D::ausente);
    }

    void consultarVenda() {
        QFETCH(QString, caso);
        QFETCH(int, destino);
        AtendimentoEntity a = atendimento(std::nullopt);
        a.codigoPedido = QStringLiteral("6a1d2c3e-0000-1000-8000-000000000002");
        std::optional<qint64> txid;
        if (caso == QLatin1String("enviada")) {
            VendaPendente venda;
            venda.atendimento = a;
            venda.aplicativo = VinculacaoAplicativoEnum::trama;
            venda.tipoComanda = 1;
            venda.dataHora = QDateTime::currentDateTime();
            // The journal entry has to exist before the send, because the send adds its
            // transaction id to it. The test then takes the id from the journal, as a restarted
            // station would.
            DiarioVendas::abrir(venda);
            QVERIFY(!rodar(hub()->enviarAtendimento(a)).erro);
            const QList<VendaPendente> diario = DiarioVendas::pendentes();
            QCOMPARE(diario.size(), 1);
            QVERIFY2(diario.first().txid.has_value(), "the send did not journal its txid");
            txid = diario.first().txid;
        } else if (caso != QLatin1String("semTxid")) {
            const auto conexao = m_servidor->novaConexao();
            pqxx::work trabalho(*conexao);
            // Asking for txid_current makes the server assign a real id to this transaction.
            // Whether it is then rolled back or committed, no item carries the sale's identifier,
            // so the answer must be absent in both cases.
            txid = trabalho.exec("SELECT txid_current()")[0][0].as<long long>();
            if (caso == QLatin1String("abortada")) {
                trabalho.abort();
            } else {
                trabalho.commit();
            }
        }
        const auto saida = rodar(hub()->consultarVenda(a.codigoPedido, txid));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        QCOMPARE(int(saida.valor->destino), destino);
        // A service number exists only for a stored sale. With a single service in the table, the
        // subquery-free SELECT gives the number that the answer must carry after the # sign.
        if (destino == int(ConsultaVenda::Destino::armazenada)) {
            QCOMPARE(saida.valor->numeroAtendimento,
                     std::optional<QString>(QStringLiteral("#") +
                                            m_servidor->valor("SELECT numero_atendimento::text "
                                                              "FROM atendimento")));
        }
    }

    // A transaction the server still runs (a COMMIT on its way, a station cut off mid-send) is
    // neither stored nor absent yet: the question fails, to be asked again.
    void consultarVendaEmAndamento() {
        const auto conexao = m_servidor->novaConexao();
        pqxx::work trabalho(*conexao);
        const qint64 txid = trabalho.exec("SELECT txid_current()")[0][0].as<long long>();
        // No item has the identifier x, so before and after the abort the item lookup finds the
        // same nothing. The change from an error to absent can come only from the state of the
        // transaction.
        const auto saida = rodar(hub()->consultarVenda(QStringLiteral("x"), txid));
        QVERIFY(saida.erro);
        QVERIFY2(mensagemDoErro(saida.erro).contains(QStringLiteral("em andamento")),
                 qPrintable(mensagemDoErro(saida.erro)));
        trabalho.abort();
        const auto depois = rodar(hub()->consultarVenda(QStringLiteral("x"), txid));
        QVERIFY(!depois.erro);
        QCOMPARE(depois.valor->destino, ConsultaVenda::Destino::ausente);
    }

    void enviarAtendimentoFalha_data() {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<std::optional<QString>>("comanda");
        QTest::addColumn<QString>("idProduto");
        QTest::addColumn<QString>("idVinculacao");
        QTest::addColumn<QString>("mensagem");

        const QString prefixo = QStringLiteral("Erro ao enviar atendimento: ");
        QTest::newRow("comanda not registered")
            << QString() << std::optional<QString>(QStringLiteral("99")) << "2"
            << "vinc-1" << prefixo + "Comanda 99 não cadastrada.";
        // Text that isn't a number becomes 0 as a whole, and the 15 at its start isn't used, so
        // the message speaks of comanda 0.
        QTest::newRow("SQL in the comanda number never reaches the server")
            << QString()
            << std::optional<QString>(QStringLiteral("15; DELETE FROM atendimento; --")) << "2"
            << "vinc-1" << prefixo + "Comanda 0 não cadastrada.";
        QTest::newRow("open service being closed")
            << "INSERT INTO atendimento (data_hora_abertura, id_comanda, em_fechamento) VALUES "
               "(now(), 1, true)"
            << std::optional<QString>(QStringLiteral("15")) << "2"
            << "vinc-1" << prefixo + "Seu atendimento está em fechamento..";
        // The message ends in two full stops: the inner text has its own, and the wrapper that
        // adds the prefix appends another. Inner texts without one, as in the first row, end in a
        // single stop.
        QTest::newRow("pairing gone in the management system")
            << QString() << std::optional<QString>(QStringLiteral("15")) << "2"
            << "vinc-9" << prefixo + "Vinculação não realizada..";
        // The new service row was already inserted when the item fails: both roll back.
        QTest::newRow("item refused after the service was opened")
            << QString() << std::optional<QString>(QStringLiteral("15")) << "999"
            << "vinc-1" << QString();
        QTest::newRow("item refused on a printed comanda")
            << QString() << std::optional<QString>() << "999"
            << "vinc-1" << QString();
    }

    void enviarAtendimentoFalha() {
        QFETCH(QString, preparo);
        QFETCH(std::optional<QString>, comanda);
        QFETCH(QString, idProduto);
        QFETCH(QString, idVinculacao);
        QFETCH(QString, mensagem);
        if (!preparo.isEmpty()) {
            m_servidor->executar(preparo.toStdString());
        }
        // Counted after the preparation, because the row with a service being closed already has
        // one stored.
        const long long atendimentos = m_servidor->contar("SELECT count(*) FROM atendimento");

        AtendimentoEntity a = atendimento(comanda, idProduto, idVinculacao);
        const AtendimentoEntity original = a;
        auto saida = rodar(hub()->enviarAtendimento(a));
        QVERIFY(ehDoTipo<AtendimentoException>(saida.erro));
        const QString texto = mensagemDoErro(saida.erro);
        QVERIFY2(texto.startsWith(QStringLiteral("Erro ao enviar atendimento: ")),
                 qPrintable(texto));
        QVERIFY2(texto.endsWith(QLatin1Char('.')), qPrintable(texto));
        if (!mensagem.isEmpty()) {
            QCOMPARE(texto, mensagem);
        } else {
            // The two rows with product 999 give no fixed text, since the wording comes from the
            // server. They only require that the refused table is named, which shows that the sale
            // got as far as the item.
            QVERIFY2(texto.contains(QStringLiteral("atendimento_item")), qPrintable(texto));
        }
        // Nothing stored, and the record the ticket would be printed from is untouched.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), atendimentos);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 0LL);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM comanda"), 3LL);
        QCOMPARE(a, original);
    }

    void enviarAtendimentoSemVinculacaoLocal() {
        // The pairing is removed from local storage while the server still knows it, so the
        // failure comes before a connection is needed.
        apagarVinculacao();
        AtendimentoEntity a = atendimento(QStringLiteral("15"));
        auto saida = rodar(hub()->enviarAtendimento(a));
        QVERIFY(ehDoTipo<AtendimentoException>(saida.erro));
        QCOMPARE(mensagemDoErro(saida.erro),
                 QStringLiteral("Erro ao enviar atendimento: Vinculação não configurada."));
    }

    // Eight scales send to comanda 15 at once: one service is opened, all items land on it.
    void enviosSimultaneosNaMesmaComanda() {
        QStringList numeros;
        int falhas = 0;
        // Without a lock on the comanda, two sends could both find no open service and open one
        // each. The counts below would then show more than one service, or more than one sender
        // with a new number.
        QVERIFY(!rodar(enviarVarias(m_vinculacao, QStringLiteral("15"), 8, &numeros, &falhas)));
        QCOMPARE(falhas, 0);
        QCOMPARE(numeros.size(), 8);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 1LL);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item i JOIN atendimento a "
                                    "USING (id_atendimento) WHERE a.id_comanda = 1"),
                 8LL);
        const QString novo =
            QStringLiteral("#") + m_servidor->valor("SELECT numero_atendimento FROM atendimento");
        // The first one opened the service (its number), the others joined it (the comanda's).
        QCOMPARE(numeros.count(novo), 1);
        QCOMPARE(numeros.count(QStringLiteral("#15")), 7);
    }

    // While another transaction holds comanda 15, the sending waits inside its own transaction
    // (one open connection) and finishes once the other commits.
    void envioEsperaComandaBloqueada() {
        auto outra = m_servidor->novaConexao();
        auto bloqueio = std::make_unique<pqxx::work>(*outra);
        // Holds the comanda's row and, in the next statement, adds an open service that stays
        // invisible to others until the commit. The sender must look for the open service after it
        // gets the lock, or it would open a second one.
        bloqueio->exec("SELECT id_comanda FROM comanda WHERE numero = 15 FOR UPDATE");
        bloqueio->exec(
            "INSERT INTO atendimento (data_hora_abertura, id_comanda) VALUES (now(), 1)");

        AtendimentoEntity a = atendimento(QStringLiteral("15"));
        auto h = hub();
        std::optional<AtendimentoEntity> resultado;
        std::exception_ptr erro;
        bool terminou = false;
        // The lambda captures nothing and takes what it needs as parameters, because a coroutine
        // keeps its parameters in its frame but not the captures of its lambda. The pointers lead
        // to locals of this test, which waits for the task to finish.
        auto tarefa = [](std::shared_ptr<HubAtendimentoTrama> h, AtendimentoEntity *a,
                         std::optional<AtendimentoEntity> *r, std::exception_ptr *e,
                         bool *fim) -> QCoro::Task<> {
            try {
                *r = co_await h->enviarAtendimento(*a);
            } catch (...) {
                *e = std::current_exception();
            }
            *fim = true;
        };
        auto t = tarefa(h, &a, &resultado, &erro, &terminou);
        // Waits until the server itself reports a Quilora session blocked on a lock, so that the
        // checks below look at a send that is really waiting and not at one still logging in.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_servidor->contar("SELECT count(*) FROM pg_stat_activity WHERE application_name = "
                               "'Quilora' AND wait_event_type = 'Lock'"),
            1LL, 5000);
        QCOMPARE(m_servidor->conexoesQuilora(), 1LL);
        // Gives a send that ignored the lock time to finish by mistake. It is short against the 5
        // s lock limit of the default settings, which must not run out here.
        QTest::qWait(200);
        QVERIFY(!terminou);
        bloqueio->commit();
        QTRY_VERIFY_WITH_TIMEOUT(terminou, 5000);
        QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
        // It saw the service the other transaction opened.
        QCOMPARE(a.numeroAtendimento, std::optional<QString>(QStringLiteral("#15")));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento"), 1LL);
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL);
    }

    // The limits in force: every one within 30 s, the server's below the client's, and the
    // server-side ones set on the product's sessions.
    void limitesDaSessao() {
        // The defaults, which hub() works with too. The connection limit is a static value in
        // whole seconds and is converted so that one loop can check them all.
        const TramaLimites padrao;
        for (const auto limite :
             {std::chrono::milliseconds(std::chrono::seconds(TramaLimites::conexaoSegundos)),
              padrao.bloqueio, padrao.comando, padrao.resposta, padrao.transacaoOciosa}) {
            QVERIFY(limite > 0ms && limite <= 30s);
        }
        // The order decides who reports a delay. The lock wait must end before the statement
        // limit, and both before the client's, or the client would give up without learning the
        // server's reason.
        QVERIFY(padrao.bloqueio < padrao.comando && padrao.comando < padrao.resposta);
        TramaDatabase db(m_vinculacao);
        const auto saida = rodar(db.rawQuery(
            QStringLiteral("SELECT current_setting('lock_timeout') AS bloqueio, "
                           "current_setting('statement_timeout') AS comando, "
                           "current_setting('idle_in_transaction_session_timeout') AS ociosa")));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        const TramaDatabase::Linha linha = saida.valor->first();
        // The server prints these settings with their unit. The literals repeat the defaults of
        // TramaLimites, so a changed default has to be changed here as well.
        QCOMPARE(linha.value(QStringLiteral("bloqueio")).toString(), QStringLiteral("5s"));
        QCOMPARE(linha.value(QStringLiteral("comando")).toString(), QStringLiteral("8s"));
        QCOMPARE(linha.value(QStringLiteral("ociosa")).toString(), QStringLiteral("20s"));
    }

    void bloqueioAlemDoLimite_data() {
        QTest::addColumn<QString>("bloqueio");
        QTest::addColumn<std::optional<QString>>("comanda");
        const QString comanda15 =
            QStringLiteral("SELECT id_comanda FROM comanda WHERE numero = 15 FOR UPDATE");
        // The item's product key check waits once the service row was already inserted.
        const QString produto2 =
            QStringLiteral("SELECT id_produto FROM produto WHERE id_produto = 2 FOR UPDATE");
        QTest::newRow("comanda held by another scale")
            << comanda15 << std::optional<QString>(QStringLiteral("15"));
        // The row lock on the product conflicts with the key check that the server makes when the
        // item is inserted. By then the service row is already written, so this case tests the
        // rollback of a half-done sale.
        QTest::newRow("product held, after the comanda's service was opened")
            << produto2 << std::optional<QString>(QStringLiteral("15"));
        QTest::newRow("product held, after the printed comanda's service was opened")
            << produto2 << std::optional<QString>();
    }

    // Another connection holds a row the sending needs for longer than the lock limit: the
    // server gives up the wait (its error, before the client's limit), the transaction is rolled
    // back, and nothing of the service stays.
    void bloqueioAlemDoLimite() {
        QFETCH(QString, bloqueio);
        QFETCH(std::optional<QString>, comanda);
        auto outra = m_servidor->novaConexao();
        auto transacao = std::make_unique<pqxx::work>(*outra);
        // Stays locked until the commit near the end of this function. The send therefore can't
        // succeed by luck, however long it takes.
        transacao->exec(bloqueio.toStdString());

        const TramaLimites limites = limitesCurtos();
        AtendimentoEntity a = atendimento(comanda);
        const AtendimentoEntity original = a;
        QElapsedTimer relogio;
        relogio.start();
        const auto saida = rodar(hubCom(limites)->enviarAtendimento(a));
        // The accepted time starts at 300 - 20 = 280 ms, the margin being for timer inaccuracy,
        // and ends below the 5 s that the default lock limit would take, so it also shows that the
        // short limits were in force.
        const qint64 ms = relogio.elapsed();

        QVERIFY(ehDoTipo<AtendimentoException>(saida.erro));
        const QString texto = mensagemDoErro(saida.erro);
        // The server's error: it gave up the wait before the client's limit.
        QVERIFY2(texto.startsWith(QStringLiteral("Erro ao enviar atendimento: ")) &&
                     texto.contains(QStringLiteral("em uso em outro caixa")),
                 qPrintable(texto));
        // The whole sending (its connections and logins included) stays well within the limits.
        QVERIFY2(ms >= limites.bloqueio.count() - 20 && ms < 5000, qPrintable(QString::number(ms)));
        QCOMPARE(a, original);
        QCOMPARE(atendimentosEItens(), 0LL);
        // Counted again once the lock is gone: a sale that was still waiting on the server would
        // be stored only now.
        transacao->commit();
        QCOMPARE(atendimentosEItens(), 0LL);
    }

    // A statement that runs past the server-side limit is cancelled by the server itself.
    void comandoAlemDoLimite() {
        const TramaLimites limites = limitesCurtos();
        TramaDatabase db(m_vinculacao, limites);
        QElapsedTimer relogio;
        relogio.start();
        // The sleep of 5 s is far beyond the 600 ms statement limit, so the accepted time, from
        // 580 ms to under 5 s, excludes a statement that ran to its end.
        const auto saida = rodar(db.rawQuery(QStringLiteral("SELECT pg_sleep(5)")));
        const qint64 ms = relogio.elapsed();
        QVERIFY(ehDoTipo<TramaDatabaseException>(saida.erro));
        // The server's error, not the client's limit.
        QVERIFY2(mensagemDoErro(saida.erro).contains(QStringLiteral("demorou demais")),
                 qPrintable(mensagemDoErro(saida.erro)));
        QVERIFY2(ms >= limites.comando.count() - 20 && ms < 5000, qPrintable(QString::number(ms)));
    }

    void servidorSilencioso_data() {
        QTest::addColumn<QString>("operacao");
        QTest::addColumn<QByteArray>("trecho");
        QTest::addColumn<ProxyTramaMudo::Silencio>("quando");
        // Whether the service was stored (and the sending succeeded).
        QTest::addColumn<bool>("gravado");
        using S = ProxyTramaMudo::Silencio;
        const QString enviar = QStringLiteral("enviar");
        // Each row names a piece of SQL and the side on which it gets lost. With antesDoServidor
        // the server doesn't receive the statement; with depoisDoServidor it runs it and the
        // answer is dropped. A lost item answer still stores nothing, because no COMMIT follows
        // and the server rolls back.
        QTest::newRow("sending: the pairing check unanswered")
            << enviar << QByteArray("config_quilora_vinculacao") << S::antesDoServidor << false;
        QTest::newRow("sending: the item never reaches the server")
            << enviar << QByteArray("INSERT INTO atendimento_item") << S::antesDoServidor << false;
        QTest::newRow("sending: the item's answer lost")
            << enviar << QByteArray("INSERT INTO atendimento_item") << S::depoisDoServidor << false;
        QTest::newRow("sending: COMMIT never reaches the server")
            << enviar << QByteArray("COMMIT") << S::antesDoServidor << false;
        // In doubt: the server, asked again, says it committed.
        QTest::newRow("sending: COMMIT's answer lost")
            << enviar << QByteArray("COMMIT") << S::depoisDoServidor << true;
        QTest::newRow("reading the products")
            << QStringLiteral("buscarProduto") << QByteArray("id_produto_buffet_kg")
            << S::antesDoServidor << false;
        QTest::newRow("the settings' server check")
            << QStringLiteral("testarConexao") << QByteArray("dados_empresa") << S::antesDoServidor
            << false;
    }

    // The server takes the connection and the login, then a statement never gets an answer:
    // the client-side limit ends it with its own text, and only a commit the server confirms
    // counts as stored.
    void servidorSilencioso() {
        QFETCH(QString, operacao);
        QFETCH(QByteArray, trecho);
        QFETCH(ProxyTramaMudo::Silencio, quando);
        QFETCH(bool, gravado);
        ProxyTramaMudo proxy(m_servidor->host(), m_servidor->porta().toUShort());
        QVERIFY(proxy.escutando());
        const QString porta = QString::number(proxy.porta());
        // The stored pairing is pointed at the proxy, so the hub's traffic passes through it
        // without the hub knowing. Direct access through m_servidor still works for the counts
        // afterwards.
        auto vinculacao = *VinculacaoService().getFirst();
        vinculacao.porta = porta;
        VinculacaoService().saveOrUpdate(vinculacao);
        // Armed before the operation starts: the login and the earlier statements pass, and the
        // silence begins at the first statement that contains the given piece.
        proxy.emudecerEm(trecho, quando);
        const TramaLimites limites = limitesCurtos();
        const auto h = hubCom(limites);

        AtendimentoEntity a = atendimento(QStringLiteral("15"));
        QElapsedTimer relogio;
        relogio.start();
        std::exception_ptr erro;
        if (operacao == QLatin1String("enviar")) {
            erro = rodar(h->enviarAtendimento(a)).erro;
        } else if (operacao == QLatin1String("buscarProduto")) {
            erro = rodar(h->buscarProduto()).erro;
        } else {
            erro = rodar(h->testarConexao(QStringLiteral("127.0.0.1"), porta)).erro;
        }
        const qint64 ms = relogio.elapsed();
        // Without this check a changed SQL text would no longer match the piece, the proxy would
        // pass everything on, and the row would stop testing what its name says.
        QVERIFY(proxy.emudeceu());

        if (gravado) {
            // The client can't know whether a COMMIT without an answer took effect. The sale
            // counts as sent because the server, asked again, confirmed the transaction, and the
            // single item shows that asking didn't send the sale a second time.
            QVERIFY2(!erro, qPrintable(mensagemDoErro(erro)));
            QVERIFY(a.numeroAtendimento.has_value());
            QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 1LL);
        } else {
            const QString tempo = TramaDatabase::textoTempoEsgotado();
            if (operacao == QLatin1String("enviar")) {
                QVERIFY(ehDoTipo<AtendimentoException>(erro));
                QCOMPARE(mensagemDoErro(erro),
                         QStringLiteral("Erro ao enviar atendimento: ") + tempo + '.');
                // The number is still the 15 that was typed, without the # sign that a successful
                // send puts in front, so no ticket could be printed from a sale that wasn't
                // stored.
                QCOMPARE(a.numeroAtendimento, std::optional<QString>(QStringLiteral("15")));
            } else {
                QVERIFY(ehDoTipo<TramaDatabaseException>(erro));
                QCOMPARE(mensagemDoErro(erro), tempo);
            }
            QCOMPARE(atendimentosEItens(), 0LL);
        }
        // The silent statement waited one client-side limit, never much more.
        const qint64 minimo = limites.resposta.count() - 20;
        // With the short limits the window runs from 1180 ms to just under 4180 ms. The lower
        // bound proves that the client waited its whole limit instead of failing at once.
        QVERIFY2(ms >= minimo && ms < minimo + 3000, qPrintable(QString::number(ms)));
    }

    // The station's status hears each request's fate: rows, a password the server's rows refuse
    // and a statement the server itself refuses are answers; nothing listening at the address is
    // none, with the screen's text.
    void respostasParaOEstado() {
        // The status signals come from one shared object, not from the hub, so the spies see the
        // requests of all the hubs that this test creates.
        QSignalSpy houve(&RespostasServidor::instancia(), &RespostasServidor::houveResposta);
        QSignalSpy faltou(&RespostasServidor::instancia(), &RespostasServidor::faltouResposta);
        QVERIFY(!rodar(hub()->buscarProduto()).erro);
        QCOMPARE(mensagemDoErro(rodar(hub()->verificarSenha(QStringLiteral("0000")))),
                 QStringLiteral("Senha inválida."));
        // Makes the next product query fail on the server. An SQL error is still an answer, so it
        // must not count as silence. The next init builds the table again.
        m_servidor->executar("DROP TABLE produto CASCADE");
        QVERIFY(rodar(hub()->buscarProduto()).erro);
        QCOMPARE(faltou.size(), 0);
        // At least one signal for each of the three requests; a request may give more than one, so
        // the count isn't fixed.
        QVERIFY(houve.size() >= 3);

        // Emptied so that the checks below see only the request to the closed port, which must
        // give exactly one signal of silence and none of an answer.
        houve.clear();
        auto vinculacao = *VinculacaoService().getFirst();
        vinculacao.porta = QString::number(portaFechada());
        VinculacaoService().saveOrUpdate(vinculacao);
        const QString texto = mensagemDoErro(rodar(hub()->buscarProduto()).erro);
        QVERIFY2(texto.contains(QStringLiteral("a conexão foi recusada")), qPrintable(texto));
        QCOMPARE(houve.size(), 0);
        QCOMPARE(faltou.size(), 1);
        QCOMPARE(faltou.first().first().toString(), texto);
    }

    void falhasDeConexao_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("porta");
        QTest::addColumn<QString>("senha");
        QTest::addColumn<QString>("contem");
        QTest::addColumn<QString>("tecnico");

        const QString host = qEnvironmentVariable("QUILORA_PG_TESTE_HOST");
        const QString porta = qEnvironmentVariable("QUILORA_PG_TESTE_PORTA");
        // The last two columns keep two texts apart: contem is what the screen must show, and
        // tecnico is the client library's own wording, which belongs in the log. Rows that are
        // refused before a connection is tried have no technical text.
        QTest::newRow("wrong password") << host << porta << "errada123"
                                        << "recusou o acesso ao banco de dados"
                                        << "password authentication failed";
        QTest::newRow("closed port")
            << host << QString::number(portaFechada()) << QString() << "a conexão foi recusada"
            << "Connection refused";
        QTest::newRow("port not a number")
            << host << "54x29" << QString() << "Porta inválida: \"54x29\"" << QString();
        QTest::newRow("no port") << host << QString() << QString() << "Porta inválida: \"\""
                                 << QString();
        QTest::newRow("no host") << QString() << porta << QString()
                                 << "Endereço do servidor não informado." << QString();
        QTest::newRow("socket directory as host")
            << "/tmp" << porta << QString() << "Endereço do servidor inválido: /tmp" << QString();
        // Rows stored before pairing data was checked: never another host or a socket folder.
        QTest::newRow("host then a socket folder")
            << "x,/tmp/s" << porta << QString() << "Endereço do servidor inválido: x,/tmp/s"
            << QString();
        QTest::newRow("at sign") << "@h" << porta << QString()
                                 << "Endereço do servidor inválido: @h" << QString();
        QTest::newRow("leading hyphen")
            << "-h" << porta << QString() << "Endereço do servidor inválido: -h" << QString();
        QTest::newRow("port 0") << host << "0" << QString() << "Porta inválida: \"0\"" << QString();
        QTest::newRow("port 70000")
            << host << "70000" << QString() << "Porta inválida: \"70000\"" << QString();
    }

    // Reading the products, and the connection test on the same address: both fail quickly with
    // the client's text, which never carries the password.
    void falhasDeConexao() {
        QFETCH(QString, host);
        QFETCH(QString, porta);
        QFETCH(QString, senha);
        QFETCH(QString, contem);
        QFETCH(QString, tecnico);
        // What the screens show is Portuguese; libpq's own text goes to the log.
        QStringList detalhes;
        ErroSistema::definirRegistro(
            [&detalhes](const QString &, const QString &detalhe) { detalhes << detalhe; });
        // The log handler holds a reference to detalhes. The guard is declared after that list, so
        // it is destroyed first and removes the handler while the list still exists, also when a
        // failed check leaves the function early.
        const auto restaurar = qScopeGuard([] { ErroSistema::definirRegistro({}); });
        if (!senha.isEmpty()) {
            qputenv("QUILORA_TRAMA_SENHA_BANCO", senha.toUtf8());
            DeploymentSettings::recarregar();
        }
        auto vinculacao = *VinculacaoService().getFirst();
        // An empty column stands for a value that is missing from the stored pairing, not for an
        // empty text in it.
        vinculacao.host = host.isEmpty() ? std::nullopt : std::optional<QString>(host);
        vinculacao.porta = porta.isEmpty() ? std::nullopt : std::optional<QString>(porta);
        VinculacaoService().saveOrUpdate(vinculacao);
        // Read after the reload, so it is the password really in use, wrong or right, that must
        // not appear in the message.
        const QString senhaUsada =
            DeploymentSettings::instance().obter(DeploymentSettings::Chave::TramaSenhaBanco);

        QElapsedTimer relogio;
        relogio.start();
        const auto produtos = rodar(hub()->buscarProduto());
        QVERIFY(relogio.elapsed() < 3000);
        const QString texto = mensagemDoErro(produtos.erro);
        QVERIFY2(texto.contains(contem), qPrintable(texto));
        QVERIFY2(!texto.contains(senhaUsada), "the password leaked into the message");

        // The product read takes the address from the stored pairing and this call takes it as
        // arguments. The same text from both shows that the two ways share their checks and their
        // error messages.
        const auto teste = rodar(hub()->testarConexao(host, porta));
        QCOMPARE(mensagemDoErro(teste.erro), texto);
        if (!tecnico.isEmpty()) {
            // Both halves matter: the technical text is missing from the screen and is present in
            // the first log entry, so the detail is neither shown to the user nor lost.
            QVERIFY2(!texto.contains(tecnico), qPrintable(texto));
            QVERIFY2(!detalhes.isEmpty() && detalhes.first().contains(tecnico),
                     qPrintable(detalhes.join(QLatin1Char('\n'))));
        }
    }

    // A server that accepts the connection and never answers: the connect time-out ends it.
    void servidorMudo() {
        QTcpServer mudo;
        // Listening is enough for the client's TCP connection to succeed. Since no bytes come
        // back, the client hangs in the login phase, which a closed port could not bring about.
        QVERIFY(mudo.listen(QHostAddress::LocalHost, 0));
        QElapsedTimer relogio;
        relogio.start();
        const auto saida = rodar(
            hub()->testarConexao(QStringLiteral("127.0.0.1"), QString::number(mudo.serverPort())));
        const qint64 ms = relogio.elapsed();
        QVERIFY2(mensagemDoErro(saida.erro).contains(QStringLiteral("não respondeu a tempo")),
                 qPrintable(mensagemDoErro(saida.erro)));
        // The lower bound of 4 s separates a real time-out from an early refusal; the upper one
        // shows that the attempt ended by itself.
        QVERIFY2(ms >= 4000 && ms < 9000, qPrintable(QString::number(ms)));
    }

    void tlsDaConexao_data() {
        QTest::addColumn<QByteArray>("sslmode");
        QTest::addColumn<QByteArray>("usuario");
        QTest::addColumn<char>("resposta");
        QTest::addColumn<bool>("pedeTls");
        QTest::addColumn<bool>("iniciaTls");
        QTest::addColumn<QByteArray>("usuarioEmClaro"); // empty: no startup message in the clear
        QTest::addColumn<QString>("erro");              // part of the error; empty: any

        // The expected values describe the first connection. Where TLS is begun, no startup
        // message is seen in the clear, so the role column is empty although a role was used.
        QTest::newRow("padrão: TLS oferecido é usado")
            << QByteArray() << QByteArray() << 'S' << true << true << QByteArray() << QString();
        QTest::newRow("padrão: servidor sem TLS, papel configurado")
            << QByteArray() << QByteArray("balanca_quilora") << 'N' << true << false
            << QByteArray("balanca_quilora") << QString();
        // With require, a refusal of TLS ends the attempt: the client asks, gets N, and must stop
        // without sending the role in the clear.
        QTest::newRow("require: servidor sem TLS é recusado")
            << QByteArray("require") << QByteArray() << 'N' << true << false << QByteArray()
            << QStringLiteral("conexão segura");
        QTest::newRow("require: TLS oferecido") << QByteArray("require") << QByteArray() << 'S'
                                                << true << true << QByteArray() << QString();
        // The server would offer TLS here, but the client doesn't ask. The startup message comes
        // at once and shows postgres, the role used when none is configured.
        QTest::newRow("disable: nada de TLS")
            << QByteArray("disable") << QByteArray() << 'S' << false << false
            << QByteArray("postgres") << QString();
        // An unknown mode is refused before a connection is opened, so the fake server records
        // nothing.
        QTest::newRow("modo desconhecido")
            << QByteArray("allow") << QByteArray() << 'S' << false << false << QByteArray()
            << QStringLiteral("Modo de TLS inválido em trama_sslmode: \"allow\" (use disable, "
                              "prefer, require ou verify-full).");
    }

    // The TLS mode and the role of the deployment settings, as a server on the wire sees them.
    void tlsDaConexao() {
        QFETCH(QByteArray, sslmode);
        QFETCH(QByteArray, usuario);
        QFETCH(char, resposta);
        QFETCH(bool, pedeTls);
        QFETCH(bool, iniciaTls);
        QFETCH(QByteArray, usuarioEmClaro);
        QFETCH(QString, erro);
        // An empty value is set for the rows that test the default, and the settings treat it as
        // not given.
        qputenv("QUILORA_TRAMA_SSLMODE", sslmode);
        qputenv("QUILORA_TRAMA_USUARIO", usuario);
        DeploymentSettings::recarregar();
        ServidorPgFalso servidor(resposta);
        QVERIFY(servidor.ouvir());

        const auto saida =
            rodar(hub()->testarConexao(QStringLiteral("127.0.0.1"), servidor.porta()));
        // Undone before the first check, because a failed QVERIFY returns from the function at
        // once and would leave these settings to the tests that follow.
        qunsetenv("QUILORA_TRAMA_SSLMODE");
        qunsetenv("QUILORA_TRAMA_USUARIO");
        DeploymentSettings::recarregar();
        // The fake server never completes a login, so an error is due in every row. For rows
        // without an expected text, the next check accepts whatever message came.
        QVERIFY(saida.erro);
        QVERIFY2(mensagemDoErro(saida.erro).contains(erro), qPrintable(mensagemDoErro(saida.erro)));
        // In the rows that don't use TLS and reach the server, one attempt is enough, so a second
        // connection would mean an unwanted retry.
        if (!pedeTls && !usuarioEmClaro.isEmpty()) {
            QCOMPARE(servidor.conexoes.size(), 1);
        }
        // No connection at all is right only for the mode refused beforehand. For the other rows
        // the check fails, and the return keeps first() from being called on an empty list.
        if (servidor.conexoes.isEmpty()) {
            QVERIFY(!pedeTls && usuarioEmClaro.isEmpty());
            return;
        }
        // The first connection tells; with TLS failing, "prefer" may try again in the clear.
        const auto &primeira = servidor.conexoes.first();
        QCOMPARE(primeira.pediuTls, pedeTls);
        QCOMPARE(primeira.iniciouTls, iniciaTls);
        // A missing parameter gives an empty value, which is also what the rows without a clear
        // startup message expect, so this line checks both kinds.
        QCOMPARE(primeira.parametros.value("user"), usuarioEmClaro);
        if (!usuarioEmClaro.isEmpty()) {
            QCOMPARE(primeira.parametros.value("database"), QByteArray("OrnaDB"));
            QCOMPARE(primeira.parametros.value("application_name"), QByteArray("Quilora"));
        }
    }

    void testarConexao_data() {
        QTest::addColumn<QString>("preparo");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("company data present") << QString() << true;
        // An empty company table gives false and not an error: the server was reached and
        // answered, but has no company data.
        QTest::newRow("company data empty") << "DELETE FROM dados_empresa" << false;
    }

    // Tests the given address, not the stored one (which points at a closed port here).
    void testarConexao() {
        QFETCH(QString, preparo);
        QFETCH(bool, esperado);
        if (!preparo.isEmpty()) {
            m_servidor->executar(preparo.toStdString());
        }
        auto vinculacao = *VinculacaoService().getFirst();
        vinculacao.porta = QString::number(portaFechada());
        VinculacaoService().saveOrUpdate(vinculacao);
        const auto saida = rodar(hub()->testarConexao(m_servidor->host(), m_servidor->porta()));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        QCOMPARE(saida.valor, std::optional<bool>(esperado));
    }

    // An existing hub reads the stored address again at every operation.
    void enderecoAlteradoValeNaProximaOperacao() {
        auto h = hub();
        QVERIFY(!rodar(h->validarVinculacao(QStringLiteral("vinc-1"))));
        auto vinculacao = *VinculacaoService().getFirst();
        vinculacao.porta = QString::number(portaFechada());
        VinculacaoService().saveOrUpdate(vinculacao);
        // The hub already has a working connection from the first call. Since this call is
        // refused, the hub can't have reused that connection for the changed address.
        QVERIFY(mensagemDoErro(rodar(h->validarVinculacao(QStringLiteral("vinc-1"))))
                    .contains(QStringLiteral("a conexão foi recusada")));
        // The same hub object recovers as soon as the stored port is right again; it doesn't have
        // to be built anew after a failure.
        vinculacao.porta = m_servidor->porta();
        VinculacaoService().saveOrUpdate(vinculacao);
        QVERIFY(!rodar(h->validarVinculacao(QStringLiteral("vinc-1"))));
        QVERIFY(!rodar(h->dispose()));
    }

    void valoresDosParametros() {
        TramaDatabase db(m_vinculacao);
        // The 250 ms are there on purpose: the comparison below fails if a parameter or a result
        // loses the fraction of a second.
        const QDateTime quando(QDate(2024, 3, 9), QTime(13, 45, 7, 250));
        // One statement covers the value types and the places where an @ must be left alone:
        // inside quotes, as in '@i', and in a comment, as in @nada, which has no value and would
        // otherwise be refused. @i occurs twice and must get the same value both times, giving 41
        // and 42.
        const auto saida = rodar(db.rawQuery(
            QStringLiteral("SELECT @i::int AS i, @d::float8 AS d, @t::text AS t, @b::boolean AS b, "
                           "@n::int AS n, @q AS q, @ts::timestamp AS ts, @i + 1 AS mais, "
                           "'@i' AS literal, numero FROM comanda -- @nada\n"
                           "ORDER BY numero DESC"),
            QVariantMap{{QStringLiteral("i"), 41},
                        {QStringLiteral("d"), 0.1},
                        {QStringLiteral("t"), QStringLiteral("a'b\"c; DROP TABLE comanda")},
                        {QStringLiteral("b"), true},
                        {QStringLiteral("n"), QVariant()},
                        {QStringLiteral("q"), QStringLiteral("ç")},
                        {QStringLiteral("ts"), quando}}));
        QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
        const auto &linhas = *saida.valor;
        // The comandas come in falling order, 17, 16, 15, which also shows that the line after the
        // comment was still part of the statement.
        QCOMPARE(linhas.size(), 3);
        QCOMPARE(linhas[0].value(QStringLiteral("numero")), QVariant(17LL));
        QCOMPARE(linhas[2].value(QStringLiteral("numero")), QVariant(15LL));
        const auto &l = linhas[0];
        // Whole numbers come back as 64-bit values even though a plain int was sent, which is why
        // the expected values are written with LL.
        QCOMPARE(l.value(QStringLiteral("i")), QVariant(41LL));
        QCOMPARE(l.value(QStringLiteral("d")), QVariant(0.1));
        QCOMPARE(l.value(QStringLiteral("t")),
                 QVariant(QStringLiteral("a'b\"c; DROP TABLE comanda")));
        QCOMPARE(l.value(QStringLiteral("b")), QVariant(true));
        // An empty QVariant must arrive as SQL NULL and come back as a null value, not as 0.
        QVERIFY(l.value(QStringLiteral("n")).isNull());
        QCOMPARE(l.value(QStringLiteral("q")), QVariant(QStringLiteral("ç")));
        QCOMPARE(l.value(QStringLiteral("ts")).toDateTime(), quando);
        QCOMPARE(l.value(QStringLiteral("mais")), QVariant(42LL));
        QCOMPARE(l.value(QStringLiteral("literal")), QVariant(QStringLiteral("@i")));
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM comanda"), 3LL);
    }

    void converterParametros_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("esperado");
        QTest::addColumn<QVariantList>("valores");
        const QVariantList a{1};
        // Places are numbered by first appearance, not by name: @b comes first and becomes $1, @a
        // becomes $2, and the second @b uses $1 again. The values follow the same order, 2 for b
        // and then 1 for a.
        QTest::newRow("repeated name") << "SELECT @b, @a, @b"
                                       << "SELECT $1, $2, $1" << QVariantList{2, 1};
        QTest::newRow("quoted text and name untouched") << "SELECT '@b', \"@b\", @a"
                                                        << "SELECT '@b', \"@b\", $1" << a;
        QTest::newRow("doubled quote") << "SELECT 'it''s @b', @a"
                                       << "SELECT 'it''s @b', $1" << a;
        QTest::newRow("comments") << "SELECT @a /* @b */ -- @b\n, @a"
                                  << "SELECT $1 /* @b */ -- @b\n, $1" << a;
        // An @ followed by a space is PostgreSQL's absolute-value operator and not the start of a
        // name, so it stays and takes no number.
        QTest::newRow("absolute-value operator") << "SELECT @ -5, @a"
                                                 << "SELECT @ -5, $1" << a;
        QTest::newRow("cast after a parameter") << "SELECT @a::int"
                                                << "SELECT $1::int" << a;
    }

    void converterParametros() {
        QFETCH(QString, sql);
        QFETCH(QString, esperado);
        QFETCH(QVariantList, valores);
        // Both values are supplied in every row, but the rows that expect only the value of a show
        // that a name found solely in quotes or comments adds nothing to the values sent.
        const QVariantMap parametros{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
        const auto [texto, enviados] = TramaDatabase::converterParametros(sql, parametros);
        QCOMPARE(QString::fromStdString(texto), esperado);
        QCOMPARE(enviados, valores);
    }

    void parametroSemValor() {
        TramaDatabase db(m_vinculacao);
        // The message names the parameter, so a missing value is reported by the client and not as
        // a syntax error from the server.
        const auto saida = rodar(db.rawQuery(QStringLiteral("SELECT @falta")));
        QCOMPARE(mensagemDoErro(saida.erro),
                 QStringLiteral("Parâmetro sem valor na consulta: @falta"));
    }

    void runTx_data() {
        QTest::addColumn<bool>("falhar");
        QTest::newRow("commit") << false;
        QTest::newRow("rollback") << true;
    }

    void runTx() {
        QFETCH(bool, falhar);
        TramaDatabase db(m_vinculacao);
        std::function<QVariantMap(TramaComandos &)> acao = [falhar](TramaComandos &comandos) {
            return inserirEFalhar(comandos, falhar);
        };
        const auto saida = rodar(db.runTx(std::move(acao)));
        // Counted through the test's own connection, which sees committed rows only. The filter on
        // the name leaves out the company row that the basic data already holds.
        const long long linhas = m_servidor->contar(
            "SELECT count(*) FROM dados_empresa WHERE razao_social = 'Restaurante da Praça'");
        if (falhar) {
            // The exception thrown inside the action must come out of runTx with its text
            // unchanged, besides causing the rollback.
            QCOMPARE(mensagemDoErro(saida.erro), QStringLiteral("falha no meio da transação"));
            QCOMPARE(linhas, 0LL);
        } else {
            QVERIFY2(!saida.erro, qPrintable(mensagemDoErro(saida.erro)));
            QCOMPARE(saida.valor->value(QStringLiteral("razao_social")),
                     QVariant(QStringLiteral("Restaurante da Praça")));
            QCOMPARE(linhas, 1LL);
        }
    }

    // One login for a station's sales: the connection is kept between statements and
    // transactions, through a refused statement, and opened again when the server closed it or
    // a time limit ended a statement on it.
    void conexaoMantidaEntreVendas() {
        auto db = std::make_shared<TramaDatabase>(m_vinculacao, limitesCurtos());
        // The hub shares this database object, so the process number read through db belongs to
        // the same kept connection that the sales use.
        HubAtendimentoTrama h(db);
        const auto processo = [&db]() -> qint64 {
            // Each PostgreSQL session has a server process of its own, so an unchanged number
            // means the connection was kept, and a different one means a new login. -1 stands for
            // a failed query.
            const auto saida =
                rodar(db->rawQuery(QStringLiteral("SELECT pg_backend_pid() AS pid")));
            return saida.erro ? -1 : saida.valor->first().value(QStringLiteral("pid")).toLongLong();
        };
        const auto vender = [&h](const QString &comanda) {
            // An empty comanda text is a blank number, so vender(QString()) sends a printed
            // comanda.
            AtendimentoEntity a = atendimento(comanda);
            return rodar(h.enviarAtendimento(a)).erro;
        };
        const qint64 primeiro = processo();
        QVERIFY(primeiro > 0);
        QVERIFY(!vender(QStringLiteral("15")));
        QVERIFY(!vender(QString()));
        // The server refused it (its own limit): the connection still works.
        const auto lenta = rodar(db->rawQuery(QStringLiteral("SELECT pg_sleep(1)")));
        // The server's limit of 600 ms ends the sleep of 1 s before the client's 1200 ms would.
        // The client did get an answer, so the connection is in a known state and can be kept.
        QCOMPARE(
            mensagemDoErro(lenta.erro),
            QStringLiteral("O servidor local demorou demais para responder. Tente novamente."));
        QCOMPARE(processo(), primeiro);
        QCOMPARE(m_servidor->conexoesQuilora(), 1LL);

        // Closed by the server while kept (a restart, an administrator): the next sale connects
        // again instead of failing.
        m_servidor->executar("SELECT pg_terminate_backend(" + std::to_string(primeiro) + ")");
        // Waits until the session is really gone from the server, so that the next sale meets a
        // dead connection and not one that is still closing.
        QTRY_COMPARE_WITH_TIMEOUT(m_servidor->conexoesQuilora(), 0LL, 3000);
        QVERIFY2(!vender(QStringLiteral("16")), "the sale after the server closed the connection");
        const qint64 segundo = processo();
        QVERIFY(segundo > 0 && segundo != primeiro);
        // Three sales, three items: the sale that first met the dead connection was stored once,
        // not lost and not doubled.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM atendimento_item"), 3LL);

        // Two statements at once: the second gets a connection of its own, and one is kept.
        auto a = db->rawQuery(QStringLiteral("SELECT pg_sleep(0.2)"));
        // Both statements are in flight before the first is awaited. The sleeps of 200 ms stay
        // below the 600 ms limit, and afterwards the extra connection must close, leaving one.
        auto b = db->rawQuery(QStringLiteral("SELECT pg_sleep(0.2)"));
        QVERIFY(!rodar(std::move(a)).erro);
        QVERIFY(!rodar(std::move(b)).erro);
        QTRY_COMPARE_WITH_TIMEOUT(m_servidor->conexoesQuilora(), 1LL, 3000);
    }

    // A statement ended by the client's own limit leaves its connection unusable (its answer may
    // still come): it is closed, and the next statement logs in again.
    void conexaoFechadaAposTempoEsgotado() {
        ProxyTramaMudo proxy(m_servidor->host(), m_servidor->porta().toUShort());
        QVERIFY(proxy.escutando());
        auto vinculacao = *VinculacaoService().getFirst();
        vinculacao.porta = QString::number(proxy.porta());
        VinculacaoService().saveOrUpdate(vinculacao);
        TramaDatabase db(m_vinculacao, limitesCurtos());
        const QString pid = QStringLiteral("SELECT pg_backend_pid() AS pid");
        const auto antes = rodar(db.rawQuery(pid));
        QVERIFY2(!antes.erro, qPrintable(mensagemDoErro(antes.erro)));
        // The process query doesn't contain this piece, so the first query and the one after the
        // time-out pass through the proxy, and only SELECT 2 is swallowed.
        proxy.emudecerEm("SELECT 2", ProxyTramaMudo::Silencio::antesDoServidor);
        const auto muda = rodar(db.rawQuery(QStringLiteral("SELECT 2 AS dois")));
        QVERIFY(proxy.emudeceu());
        QCOMPARE(mensagemDoErro(muda.erro), TramaDatabase::textoTempoEsgotado());
        const auto depois = rodar(db.rawQuery(pid));
        QVERIFY2(!depois.erro, qPrintable(mensagemDoErro(depois.erro)));
        // A different server process proves the new login. Had the old connection been kept, a
        // late answer to SELECT 2 could have been taken for the answer to this query.
        QVERIFY(depois.valor->first().value(QStringLiteral("pid")) !=
                antes.valor->first().value(QStringLiteral("pid")));
    }

    // A statement that fails inside the transaction: the server's text, and nothing stays.
    void erroSqlNaTransacao() {
        TramaDatabase db(m_vinculacao);
        std::function<QVariantMap(TramaComandos &)> acao = [](TramaComandos &comandos) {
            // The false means that the action itself doesn't throw, so the error seen below can
            // come only from the refused INSERT.
            return inserirEFalhar(comandos, false);
        };
        // The row from the basic data satisfies the constraint, so the ALTER goes through and only
        // the action's own row is refused. The constraint's name is what the check below looks for
        // in the message.
        m_servidor->executar("ALTER TABLE dados_empresa ADD CONSTRAINT curta CHECK (razao_social "
                             "<> 'Restaurante da Praça')");
        const auto saida = rodar(db.runTx(std::move(acao)));
        QVERIFY2(mensagemDoErro(saida.erro).contains(QStringLiteral("curta")),
                 qPrintable(mensagemDoErro(saida.erro)));
        // The one row left is the company from the basic data.
        QCOMPARE(m_servidor->contar("SELECT count(*) FROM dados_empresa"), 1LL);
    }
};

// Runs without a display. The fake servers above live in the test's own thread, so they can answer
// only while its event loop turns, as it does while rodar waits for a task.
QTEST_GUILESS_MAIN(TstHubTrama)
#include "tst_hub_trama.moc"
