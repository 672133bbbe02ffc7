#pragma once
#include "foundation/support/formats.h"
#include <QString>

class TConexao;
class TProcurarBD;

// The taxpayer lookup frame without widgets: person type and mask of a
// number, the checks on leaving the number box and the search dialog.
// Only issuers of the municipality (CADASTRO type "EMC") are accepted.
namespace ConsultaContribuinte {

using TTipoPessoa = Formats::TTipoPessoa;

// The number box's input mask (the box holds the digits alone).
QString Mascara(TTipoPessoa t);

inline const QString MsgSoClientes =
    QStringLiteral("Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes.");
inline const QString ClientesDiversos = QStringLiteral("CLIENTES DIVERSOS");
inline const QString TipoEmissor = QStringLiteral("EMC");

struct TSaida {
    QString Numero;          // what the box holds afterwards
    QString Nome;            // the name box; unchanged when NomeMudou is false
    bool NomeMudou = false;
    bool TipoMudou = false;
    TTipoPessoa Tipo = TTipoPessoa::Juridica;
    bool Recusado = false;   // another register type: message shown, box emptied and focused
};

// Leaving the number box with numero typed (digits alone).
TSaida Sair(const QString &numero, TConexao *db = nullptr);

// The search dialog on the issuers; false when cancelled.
bool Procurar(TSaida &saida, TConexao *db = nullptr);

} // namespace ConsultaContribuinte
