#include "hub/hub_atendimento_trama.h"

#include "database/banco_local.h"
#include "entity/base_entity_fields.h"
#include "utils/deployment_settings.h"
#include "vendas/diario_vendas.h"

#include <QDateTime>

namespace {

struct Envio {
    qint64 id = 0;
    qint64 numero = 0;
    bool avulso = false;
};

ProdutoEntity produtoDaLinha(const TramaDatabase::Linha &linha, const QString &sufixo) {
    ProdutoEntity produto;
    const QVariant descricao = linha.value(QStringLiteral("descricao") + sufixo);
    produto.descricao = descricao.isNull() ? QString() : descricao.toString();
    // The price's text form parsed as a real number; 0 when NULL or not a number.
    const QVariant preco = linha.value(QStringLiteral("preco_venda") + sufixo);
    bool ok = false;
    const double valor = preco.isNull() ? 0 : preco.toString().trimmed().toDouble(&ok);
    produto.precoVenda = ok ? valor : 0;
    const QVariant id = linha.value(QStringLiteral("id_produto") + sufixo);
    produto.idExterno = id.isNull() ? QString() : id.toString();
    const QVariant casas = linha.value(QStringLiteral("casas_decimais") + sufixo);
    produto.casasDecimaisUnidade = casas.isNull() ? 3 : casas.toInt();
    return produto;
}

// The pairing's row in the management system, by `@id_vinculacao`: checked on its own at start
// and first thing in every sale.
QString procurarVinculacao() {
    return QStringLiteral("SELECT id_vinculacao FROM config_quilora_vinculacao "
                          "WHERE id_vinculacao = @id_vinculacao LIMIT 1");
}

// The item already stored under `@codigo_pedido` (the management system's table has no unique key
// on it), with its service's number.
QString procurarItem() {
    return QStringLiteral("SELECT atendimento.numero_atendimento FROM atendimento_item "
                          "JOIN atendimento ON atendimento.id_atendimento = "
                          "atendimento_item.id_atendimento "
                          "WHERE atendimento_item.codigo_pedido = @codigo_pedido LIMIT 1");
}

// Where the sale's transaction id goes before COMMIT; empty when the sale is not journaled.
struct Diario {
    QString caminhoBanco;
    QString codigo;
};

// Every statement of one service, in one transaction on the worker that holds it: the pairing
// first, so a station the management system no longer knows stores nothing.
Envio enviarNaTransacao(TramaComandos &comandos, const AtendimentoEntity &atendimento,
                        const Diario &diario) {
    const QVariantMap vinculacao{{QStringLiteral("id_vinculacao"), atendimento.idVinculacao}};
    if (comandos.executar(procurarVinculacao(), vinculacao).isEmpty()) {
        throw NaoVinculadoException();
    }

    Envio envio;
    const QString comanda = atendimento.numeroAtendimento.value_or(QString()).trimmed();

    // A sale whose item is already there was stored by an earlier send: it is not stored again.
    // Its number is the comanda's for a reusable comanda (as when it joins the open service),
    // the service's own for a printed one (its ticket's).
    const QVariantMap porCodigo{{QStringLiteral("codigo_pedido"), atendimento.codigoPedido}};
    const auto existentes = comandos.executar(procurarItem(), porCodigo);
    if (!existentes.isEmpty()) {
        bool ok = false;
        const qint64 numeroComanda = comanda.toLongLong(&ok, 10);
        envio.numero =
            !comanda.isEmpty() && ok
                ? numeroComanda
                : existentes.first().value(QStringLiteral("numero_atendimento")).toLongLong();
        envio.avulso = comanda.isEmpty();
        return envio;
    }
    if (!comanda.isEmpty()) {
        bool ok = false;
        const qint64 lido = comanda.toLongLong(&ok, 10);
        const qint64 numero = ok ? lido : 0;
        const QVariantMap porNumero{{QStringLiteral("numero_atendimento"), numero}};

        // Two scales sending to one comanda at once: the second waits here until the first
        // committed, and then finds the service the first one opened.
        const QString bloquear =
            QStringLiteral("SELECT id_comanda FROM comanda WHERE numero = @numero_atendimento "
                           "FOR UPDATE");
        comandos.executar(bloquear, porNumero);

        const QString procurarAberto =
            QStringLiteral("SELECT atendimento.id_atendimento FROM atendimento "
                           "LEFT JOIN comanda ON comanda.id_comanda = atendimento.id_comanda "
                           "WHERE comanda.numero = @numero_atendimento "
                           "AND atendimento.inativo = FALSE AND atendimento.id_caixa IS NULL "
                           "LIMIT 1");
        const auto abertos = comandos.executar(procurarAberto, porNumero);
        if (!abertos.isEmpty()) {
            envio.id = abertos.first().value(QStringLiteral("id_atendimento")).toLongLong();
            envio.numero = numero;
        } else {
            const QString procurarComanda =
                QStringLiteral("SELECT id_comanda FROM comanda WHERE numero = @numero_atendimento "
                               "LIMIT 1");
            const auto comandas = comandos.executar(procurarComanda, porNumero);
            if (comandas.isEmpty()) {
                throw AppException(QStringLiteral("Comanda %1 não cadastrada").arg(numero));
            }
            const QString abrir =
                QStringLiteral("INSERT INTO atendimento (data_hora_abertura, id_comanda) "
                               "VALUES (@data_hora_abertura, @id_comanda) "
                               "RETURNING id_atendimento, numero_atendimento");
            const QVariantMap parametros{
                {QStringLiteral("data_hora_abertura"), QDateTime::currentDateTime()},
                {QStringLiteral("id_comanda"),
                 comandas.first().value(QStringLiteral("id_comanda"))},
            };
            const auto novo = comandos.executar(abrir, parametros);
            envio.id = novo.first().value(QStringLiteral("id_atendimento")).toLongLong();
            envio.numero = novo.first().value(QStringLiteral("numero_atendimento")).toLongLong();
        }
    } else {
        const QString abrir = QStringLiteral("INSERT INTO atendimento (data_hora_abertura) "
                                             "VALUES (@data_hora_abertura) "
                                             "RETURNING id_atendimento, numero_atendimento");
        const QVariantMap parametros{
            {QStringLiteral("data_hora_abertura"), QDateTime::currentDateTime()}};
        const auto novo = comandos.executar(abrir, parametros);
        envio.id = novo.first().value(QStringLiteral("id_atendimento")).toLongLong();
        envio.numero = novo.first().value(QStringLiteral("numero_atendimento")).toLongLong();
        envio.avulso = true;
    }

    const QString lerFechamento = QStringLiteral(
        "SELECT em_fechamento FROM atendimento WHERE id_atendimento = @id_atendimento");
    const QVariantMap porId{{QStringLiteral("id_atendimento"), envio.id}};
    const auto fechamento = comandos.executar(lerFechamento, porId);
    if (!fechamento.isEmpty() &&
        fechamento.first().value(QStringLiteral("em_fechamento")).toBool()) {
        throw AtendimentoException(QStringLiteral("Seu atendimento está em fechamento."));
    }

    const QString inserirItem =
        QStringLiteral("INSERT INTO atendimento_item (id_atendimento, id_produto, qtd, "
                       "preco_bruto_unitario, desconto_percentual, data_hora_inclusao, "
                       "acrescimo_reais_unitario, codigo_pedido) VALUES (@id_atendimento, "
                       "@id_produto, @qtd, @preco_bruto_unitario, @desconto_percentual, "
                       "@data_hora_inclusao, @acrescimo_reais_unitario, @codigo_pedido)");
    const QVariantMap item{
        {QStringLiteral("id_atendimento"), envio.id},
        {QStringLiteral("id_produto"), atendimento.produto.idExterno},
        {QStringLiteral("qtd"), atendimento.qtd},
        {QStringLiteral("preco_bruto_unitario"), atendimento.produto.precoVenda},
        {QStringLiteral("desconto_percentual"), 0.0},
        {QStringLiteral("data_hora_inclusao"), QDateTime::currentDateTime()},
        {QStringLiteral("acrescimo_reais_unitario"), 0.0},
        {QStringLiteral("codigo_pedido"), atendimento.codigoPedido},
    };
    comandos.executar(inserirItem, item);

    if (!diario.codigo.isEmpty()) {
        // Written down before COMMIT: after a crash the station asks the server about this id
        // instead of guessing. A journal that cannot take it rolls the sale back.
        const auto txid = comandos.executar(QStringLiteral("SELECT txid_current() AS txid"));
        DiarioVendas::registrarTxid(diario.caminhoBanco, diario.codigo,
                                    txid.first().value(QStringLiteral("txid")).toLongLong());
    }
    return envio;
}

} // namespace

HubAtendimentoTrama::HubAtendimentoTrama(std::shared_ptr<IVinculacaoService> vinculacaoService)
    : m_db(std::make_shared<TramaDatabase>(std::move(vinculacaoService))) {}

HubAtendimentoTrama::HubAtendimentoTrama(std::shared_ptr<TramaDatabase> database)
    : m_db(std::move(database)) {}

QCoro::Task<std::optional<ProdutoVendidoEntity>> HubAtendimentoTrama::buscarProduto() {
    const std::shared_ptr<TramaDatabase> db = m_db;
    const QString sql = QStringLiteral(
        "SELECT pl.id_produto AS id_produto_livre, pl.preco_venda AS preco_venda_livre, "
        "pl.descricao AS descricao_livre, pl.inativo AS inativo_livre, "
        "ul.numero_casas_decimais AS casas_decimais_livre, "
        "pk.id_produto AS id_produto_pesado, pk.preco_venda AS preco_venda_pesado, "
        "pk.descricao AS descricao_pesado, pk.inativo AS inativo_pesado, "
        "uk.numero_casas_decimais AS casas_decimais_pesado "
        "FROM config_quilora config "
        "LEFT JOIN produto pl ON pl.id_produto = config.id_produto_buffet_livre "
        "AND config.produto_buffet_livre_habilitado = TRUE "
        "LEFT JOIN prod_unidade ul ON ul.id_prod_unidade = pl.id_prod_unidade "
        "LEFT JOIN produto pk ON pk.id_produto = config.id_produto_buffet_kg "
        "LEFT JOIN prod_unidade uk ON uk.id_prod_unidade = pk.id_prod_unidade "
        "LIMIT 1");
    const auto linhas = co_await db->rawQuery(sql);
    if (linhas.isEmpty()) {
        co_return std::nullopt;
    }
    ProdutoVendidoEntity produtos;
    produtos.produtoPesado = produtoDaLinha(linhas.first(), QStringLiteral("_pesado"));
    produtos.produtoLivre = produtoDaLinha(linhas.first(), QStringLiteral("_livre"));
    co_return produtos;
}

QCoro::Task<AtendimentoEntity>
HubAtendimentoTrama::enviarAtendimento(AtendimentoEntity &atendimento) {
    const std::shared_ptr<TramaDatabase> db = m_db;
    QString falha;
    try {
        AtendimentoEntity copia = atendimento;
        Diario diario;
        if (copia.codigoPedido.isEmpty()) {
            // Not journaled by the caller: a key of its own, for the item.
            copia.codigoPedido = BaseEntityFields::gerarUuid();
        } else {
            diario = {BancoLocal::caminhoBanco(), copia.codigoPedido};
        }
        std::function<Envio(TramaComandos &)> acao = [copia, diario](TramaComandos &c) {
            return enviarNaTransacao(c, copia, diario);
        };
        const Envio envio = co_await db->runTx(std::move(acao));
        atendimento.avulso = envio.avulso ? true : atendimento.avulso;
        atendimento.numeroAtendimento = QStringLiteral("#") + QString::number(envio.numero);
        // An explicit copy: g++ 12 moves from a reference parameter named in co_return.
        co_return AtendimentoEntity(atendimento);
    } catch (const AppException &e) {
        falha = e.message();
    } catch (const std::exception &e) {
        falha = QString::fromUtf8(e.what());
    }
    throw AtendimentoException(QStringLiteral("Erro ao enviar atendimento: ") + falha +
                               QStringLiteral("."));
}

QCoro::Task<ConsultaVenda> HubAtendimentoTrama::consultarVenda(QString codigoPedido,
                                                               std::optional<qint64> txid) {
    using Destino = ConsultaVenda::Destino;
    if (!txid) {
        // The id is written down before COMMIT is sent: without it no COMMIT ever left, and the
        // server rolls the transaction back (at the latest after its idle limit).
        co_return ConsultaVenda{Destino::ausente, std::nullopt};
    }
    const std::shared_ptr<TramaDatabase> db = m_db;
    const auto situacao = co_await db->rawQuery(
        QStringLiteral("SELECT txid_status(@txid) AS situacao"), {{QStringLiteral("txid"), *txid}});
    const QString estado = situacao.isEmpty()
                               ? QString()
                               : situacao.first().value(QStringLiteral("situacao")).toString();
    if (estado == QLatin1String("in progress")) {
        throw AppException(
            QStringLiteral("A venda anterior ainda está em andamento no servidor local."));
    }
    if (estado == QLatin1String("aborted")) {
        co_return ConsultaVenda{Destino::ausente, std::nullopt};
    }
    // Committed, or an id too old for the server to remember: the item itself answers.
    const auto itens =
        co_await db->rawQuery(procurarItem(), {{QStringLiteral("codigo_pedido"), codigoPedido}});
    if (itens.isEmpty()) {
        co_return ConsultaVenda{Destino::ausente, std::nullopt};
    }
    co_return ConsultaVenda{
        Destino::armazenada,
        QStringLiteral("#") + itens.first().value(QStringLiteral("numero_atendimento")).toString()};
}

QCoro::Task<> HubAtendimentoTrama::verificarSenha(QString senha) {
    const std::shared_ptr<TramaDatabase> db = m_db;
    const QString sql = QStringLiteral("SELECT senha FROM config_quilora LIMIT 1");
    const auto linhas = co_await db->rawQuery(sql);
    if (linhas.isEmpty()) {
        throw AppException(QStringLiteral("Nenhuma senha configurada no sistema."));
    }
    const QVariant armazenada = linhas.first().value(QStringLiteral("senha"));
    if (armazenada.isNull() || armazenada.toString() != senha) {
        throw AppException(QStringLiteral("Senha inválida."));
    }
}

QCoro::Task<bool> HubAtendimentoTrama::testarConexao(QString host, QString porta) {
    TramaConexao conexao;
    conexao.limites = m_db->limites();
    conexao.porta = TramaConexao::lerPorta(porta);
    conexao.host = host;
    conexao.lerImplantacao();
    // One row tells; a table of any size must not come over whole.
    const QString sql = QStringLiteral("SELECT * FROM dados_empresa LIMIT 1;");
    const auto linhas = co_await TramaDatabase::rawQueryEm(std::move(conexao), sql);
    co_return !linhas.isEmpty();
}

QCoro::Task<> HubAtendimentoTrama::validarVinculacao(QString idVinculacao) {
    const std::shared_ptr<TramaDatabase> db = m_db;
    const QString sql = procurarVinculacao();
    const QVariantMap parametros{{QStringLiteral("id_vinculacao"), idVinculacao}};
    const auto linhas = co_await db->rawQuery(sql, parametros);
    if (linhas.isEmpty()) {
        throw NaoVinculadoException();
    }
}

QCoro::Task<> HubAtendimentoTrama::dispose() {
    // The station is done with the server: its kept connection goes now.
    m_db->fecharConexaoMantida();
    co_return;
}
