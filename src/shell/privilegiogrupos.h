#pragma once
#include <QList>
#include <QString>
#include <QVariantMap>

class TConexao;

// The rights of one group as the privilege tree shows them: each window or
// tool action with its "Inserir", "Alterar", "Excluir" and "Consultar"
// ticks, each report action with one tick. What is shown is what is stored:
// an inactive action has none of its rights ticked, and a right of an
// inactive action cannot be ticked on its own (ticking "Consultar" or the
// action activates it).
class TPrivilegiosGrupo {
public:
    enum TDireito { Inserir, Alterar, Excluir, Consultar };

    struct TAcao {
        QVariantMap Linha;   // the stored row, column names upper case
        int Tag = 0;         // 0 window or tool, 1 report
        bool Ativo = false, Inclusao = false, Alteracao = false, Exclusao = false;
        bool Alterada = false;
        int MarcasLidas = 0;   // Marcas() as loaded
        QString Descricao() const { return Linha.value(QStringLiteral("PGU_DESCACTION")).toString(); }
        QString Nome() const { return Linha.value(QStringLiteral("PGU_NOMEACTION")).toString(); }
        bool Marcado(TDireito d) const;
        // The four ticks as one value (bit d: Marcado(d)).
        int Marcas() const;
    };

    // The other modules of the product suite that share these tables (the
    // list shows "Todos", -1, first).
    struct TModulo { int Codigo; QString Nome; };
    static const QList<TModulo> &Modulos();

    // The group's rows of tags 0 and 1 (module -1: all of them; another
    // module: those PRIVILEGGRUPOMOD assigns to it), by tag and description.
    void Carrega(int grupo, int modulo, TConexao *db = nullptr);

    const QList<TAcao> &Acoes() const { return m_acoes; }
    void MarcaAcao(int i, bool marcado);
    void MarcaDireito(int i, TDireito d, bool marcado);
    // A top node: every action of that tag.
    void MarcaTag(int tag, bool marcado);

    // Writes, in one transaction, the rows whose ticks the user changed, each
    // only while it still holds its rights as loaded (an inactive action's
    // letters left ticked are cleared while it is still inactive): another administrator's
    // change of the same row meanwhile raises ERegistroAlterado ("Registro já
    // alterado por outro usuário", or deleted) and nothing is written; his
    // changes of other rows stay. On any failure nothing is changed and the
    // error is raised.
    void Grava(TConexao *db = nullptr);

private:
    QList<TAcao> m_acoes;
};
