#pragma once

#include "records/balanca_config/balanca_config_entity.h"
#include "records/comandas_config/comandas_config_entity.h"
#include "records/impressora_config/impressora_config_entity.h"
#include "records/vinculacao/vinculacao_entity.h"
#include "utils/app_exception.h"

#include <QStringList>

#include <optional>

// The stored scale, printer and comanda records, each absent when none is stored. A stored
// record that cannot be read is given as that record's default, carrying the row's id so that
// saving replaces the row, and its reason is in `ilegiveis`.
struct RegistrosConfiguracao {
    std::optional<BalancaConfigEntity> balanca;
    std::optional<ImpressoraConfigEntity> impressora;
    std::optional<ComandasConfigEntity> comandas;
    QStringList ilegiveis;
};

// The three records saved together.
struct RegistrosSalvos {
    BalancaConfigEntity balanca;
    ImpressoraConfigEntity impressora;
    ComandasConfigEntity comandas;
};

// A rule of the settings that the records break, with the text to show.
class ConfiguracaoException : public AppException {
public:
    using AppException::AppException;
};

class IConfiguracaoService {
public:
    static inline const QString mensagemSemTipoComanda =
        QStringLiteral("Selecione a opção do tipo da comanda no menu \"Comandas\".");
    static inline const QString mensagemImpressoraDesabilitada =
        QStringLiteral("Para habilitar a impressão da comanda é necessário configurar a "
                       "impressora no menu \"Impressora\".");

    virtual ~IConfiguracaoService() = default;

    // Reads the scale, printer and comanda records, in that order. An unreadable record does
    // not fail the load (see RegistrosConfiguracao): the settings are where it gets mended.
    virtual RegistrosConfiguracao load() = 0;
    // Fails with ConfiguracaoException when the scale lacks what opening it needs (model, port,
    // parity, stop bits: a record without them could not be read back), no comanda type is
    // chosen, or printed comandas are chosen while the printer is switched off.
    virtual void validar(const BalancaConfigEntity &balanca,
                         const ImpressoraConfigEntity &impressora,
                         const ComandasConfigEntity &comandas) = 0;
    // Checks the rules, then stores the three records in one transaction: all or none. Returns
    // them as stored.
    virtual RegistrosSalvos saveOrUpdateInTransaction(BalancaConfigEntity balanca,
                                                      ImpressoraConfigEntity impressora,
                                                      ComandasConfigEntity comandas) = 0;
    // The same, with the pairing record saved (or updated) in that one transaction first.
    // `vinculacao` is changed only after the commit.
    virtual RegistrosSalvos saveOrUpdateInTransaction(VinculacaoEntity &vinculacao,
                                                      BalancaConfigEntity balanca,
                                                      ImpressoraConfigEntity impressora,
                                                      ComandasConfigEntity comandas) = 0;
    // A new pairing, in one transaction: every live pairing row (readable or not) and the kept
    // password hash are soft-deleted and `vinculacao` inserted; with `lojaTeste`, the live scale,
    // printer and comanda rows are replaced by those records as well. All or nothing;
    // `vinculacao` is changed only after the commit.
    virtual void substituirVinculacao(VinculacaoEntity &vinculacao,
                                      std::optional<RegistrosSalvos> lojaTeste) = 0;
};
