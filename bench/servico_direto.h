#pragma once

#include <QUuid>

#include <pqxx/pqxx>

#include <stdexcept>
#include <string>

namespace bench {

// The first statements of every service the local back-end sends, straight on libpqxx inside
// the service's transaction: the pairing check, then the look for an item an earlier send
// stored under the new item's code. Returns that code.
inline std::string inicioDoServico(pqxx::work &w) {
    if (w.exec_params("SELECT id_vinculacao FROM config_quilora_vinculacao "
                      "WHERE id_vinculacao = $1 LIMIT 1",
                      "vinc-bench")
            .empty()) {
        throw std::runtime_error("not paired");
    }
    std::string codigo = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // A sale stored by an earlier send is not stored again.
    if (!w.exec_params("SELECT atendimento.numero_atendimento FROM atendimento_item "
                       "JOIN atendimento ON atendimento.id_atendimento = "
                       "atendimento_item.id_atendimento "
                       "WHERE atendimento_item.codigo_pedido = $1 LIMIT 1",
                       codigo)
             .empty()) {
        throw std::runtime_error("already stored");
    }
    return codigo;
}

} // namespace bench
