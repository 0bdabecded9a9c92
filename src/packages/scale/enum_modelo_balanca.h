#pragma once

#include "utils/enumeracao.h"

// Scale model; chooses the request byte and the answer format. New models take numbers after
// the stored ones, so a stored number keeps its model.
struct TabelaEnumModeloBalanca {
    enum Valor : int { toledo = 0, upx = 1, elgin = 2, filizola = 3, urano = 4, uranoEot = 5 };

    static constexpr LinhaEnum<Valor> linhas[]{
        {toledo, u"Toledo"},     {upx, u"UPX"},     {elgin, u"Elgin"},
        {filizola, u"Filizola"}, {urano, u"Urano"}, {uranoEot, u"Urano EOT"},
    };
};

class EnumModeloBalanca : public Enumeracao<EnumModeloBalanca, TabelaEnumModeloBalanca> {
public:
    using Enumeracao::Enumeracao;

    // The request of a polled reading: ENQ, or EOT for the Urano models that answer only to it.
    static constexpr char enq = 0x05;
    static constexpr char eot = 0x04;

    // The display text in lower case with blanks as hyphens ("urano-eot"): the name the
    // installer's tools take.
    QString nome() const;
    constexpr char bytePedido() const { return *this == uranoEot ? eot : enq; }
    // Urano lines (text with CR LF) rather than STX frames.
    constexpr bool linhasUrano() const { return *this == urano || *this == uranoEot; }

    // The model whose `nome()` (or display text, case-insensitive) is `nome`, or none.
    static std::optional<EnumModeloBalanca> porNome(const QString &nome);
};
