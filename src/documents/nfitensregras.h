#pragma once
#include "issregras.h"
#include <QString>
#include <optional>

class TConexao;

namespace msgItem {
extern const QString SemCodigo, SemCST, SemAtividade, ItemListaNaoCadastrado;
}

// One service-list item (CNAE).
struct TItemLista {
    QString codigo;
    QString descricao;
    double aliquota = 0;
};
std::optional<TItemLista> BuscaItemLista(const QString &codigo, TConexao *db = nullptr);
// The search dialog on CNAE; the chosen row, if any.
std::optional<TItemLista> ProcuraItemLista(TConexao *db = nullptr);
// The principal activity of a registered party, if it has one.
std::optional<QString> AtividadePrincipal(const QString &cnpj, TConexao *db = nullptr);

// What the item dialog exchanges with its caller.
struct TItemNF {
    QString codigo;
    QString descricao;
    int cst = -1;           // -1: none chosen
    QString atividade;
    double aliquota = 0;
    double total = 0;
    double iss = 0;
};

enum class TFocoItem { Nenhum, Codigo, CST, Atividade };
struct TFalhaItem {
    QString mensagem;
    TFocoItem foco = TFocoItem::Nenhum;
};
// The OK checks in their order; a blank description becomes one space.
std::optional<TFalhaItem> VerificaItemNF(TItemNF &item);
