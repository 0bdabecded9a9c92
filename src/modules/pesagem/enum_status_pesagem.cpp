/*
 * Binds the status colours to the theme; the header's table holds pointers to these objects.
 */
#include "pesagem/enum_status_pesagem.h"

#include "theme/theme.h"

const QColor TabelaEnumStatusPesagem::laranja = Theme::primaria;
const QColor TabelaEnumStatusPesagem::verde = Theme::statusVerde;
const QColor TabelaEnumStatusPesagem::cinza = Theme::statusCinza;
const QColor TabelaEnumStatusPesagem::vermelho = Theme::statusVermelho;
