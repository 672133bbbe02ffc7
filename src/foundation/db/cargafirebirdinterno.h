#pragma once
// What the Firebird loader's files share: the loader's state on the client
// library's handles, the parameters' layout and the value writer.
#include "cargafirebird.h"
#include "firebirdnativo.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <ibase.h>
#include <vector>

namespace CargaFirebird {

using fbnativo::kDialeto;
using fbnativo::verifica;

// Where each parameter's value and null flag live, set up once per statement.
struct TParametro {
    short tipo = 0;   // without the null bit
    short escala = 0;
    short tamanho = 0;
    short conjunto = 0;   // character set of text
    size_t pos = 0;
};

// One value in the engine's format at `dado`, as the parameter's type asks.
void escreveValor(TCargaFirebird::Privado &d, const TParametro &p, char *dado, const QVariant &v,
                  const QString &tabela, const QString &coluna);

// The fast path (cargafirebirdblr.cpp): the rows by a compiled store request;
// false, with nothing written, when that can't be built.
bool insereBlr(TCargaFirebird::Privado &d, const std::vector<TParametro> &tipos, const QString &tabela,
               const QStringList &colunas, const QList<QList<QVariant>> &linhas);

} // namespace CargaFirebird

struct TCargaFirebird::Privado {
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    ISC_STATUS_ARRAY st{};
    TConexao *conexao = nullptr;   // tracks the transaction as its open one
    TFormaCarga forma = TFormaCarga::PedidoCompilado;

    void prepara(fbnativo::TComando &c, const QByteArray &sql, XSQLDA *saida);
    ISC_QUAD blob(const QByteArray &dados);
};
