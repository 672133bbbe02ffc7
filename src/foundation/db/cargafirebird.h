#pragma once
#include "foundation/db/conexao.h"
#include <QList>
#include <QStringList>
#include <QVariant>
#include <memory>

// How the rows go in: by a compiled store request (the fast path of
// cargafirebirdblr.cpp, falling back to SQL where it can't be built), or by
// SQL only.
enum class TFormaCarga { PedidoCompilado, Sql };

// Bulk writes on a Firebird connection straight through the client library,
// on the attachment Qt opened: one transaction of its own (without the undo
// log a bulk load has no use for), which the connection tracks as its open
// transaction, statements prepared once and fed from the typed values with no
// driver in between. What is not committed is rolled back when the object
// goes. Errors come as EDatabaseError with the engine's own text.
class TCargaFirebird {
public:
    explicit TCargaFirebird(TConexao &db, TFormaCarga forma = TFormaCarga::PedidoCompilado);
    ~TCargaFirebird();
    TCargaFirebird(const TCargaFirebird &) = delete;
    TCargaFirebird &operator=(const TCargaFirebird &) = delete;

    // Whether the connection is one this can work on.
    static bool Disponivel(const TConexao &db);

    // A statement without parameters (the text is the program's own).
    void Executa(const QString &sql);
    // The rows into those columns of the table; each row holds one value per
    // column, a null QVariant for NULL.
    void Insere(const QString &tabela, const QStringList &colunas, const QList<QList<QVariant>> &linhas);
    void Commit();
    void Rollback();

    struct Privado;

private:
    std::unique_ptr<Privado> d;
};
