#pragma once
#include "foundation/records/templatebd.h"
#include <QList>
#include <QVariantMap>

// A user group (GRUPOUSUARIO) with its rights rows.
class TGRUPOUSUARIO_DADOS : public TDadosObj {
public:
    DADOS_TABELA({"GUS_CODIGO", tc_Integer}, {"GUS_DESCRICAO", tc_Varchar})
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_TEXTO(GUS_DESCRICAO)
};

class TPRIVILEGGRUPO_Dados : public TDadosObj {
public:
    DADOS_TABELA({"PGU_CODIGO", tc_Integer}, {"GUS_CODIGO", tc_Integer}, {"PGU_ATIVO", tc_Char},
                 {"PGU_NOMEACTION", tc_Varchar}, {"PGU_DESCACTION", tc_Varchar}, {"PGU_INCLUSAO", tc_Char},
                 {"PGU_ALTERACAO", tc_Char}, {"PGU_EXCLUSAO", tc_Char}, {"PGU_TAGACTION", tc_Integer})
    DADOS_INTEGER(PGU_CODIGO)
    DADOS_INTEGER(GUS_CODIGO)
    DADOS_TEXTO(PGU_ATIVO)
    DADOS_TEXTO(PGU_NOMEACTION)
    DADOS_TEXTO(PGU_DESCACTION)
    DADOS_TEXTO(PGU_INCLUSAO)
    DADOS_TEXTO(PGU_ALTERACAO)
    DADOS_TEXTO(PGU_EXCLUSAO)
    DADOS_INTEGER(PGU_TAGACTION)
};

// The groups register's data-access object: GRUPOUSUARIO with PRIVILEGGRUPO,
// whose rows are numbered from the highest PGU_CODIGO loaded.
class TGrupoUsuarioBD : public TTemplateBD {
public:
    explicit TGrupoUsuarioBD(TConexao *db = nullptr, const TDicionarioClass *dic = nullptr);
    TGRUPOUSUARIO_DADOS *Grupo(int i) const { return FLista.Objeto<TGRUPOUSUARIO_DADOS>(i); }
    std::unique_ptr<TDadosObj> NovoMestre() override { return std::make_unique<TGRUPOUSUARIO_DADOS>(); }
    std::unique_ptr<TDadosObj> NovoDetalhe(const QString &tabela) override;
};

namespace MsgGrupo {
inline const QString Descricao = QStringLiteral("Obrigatório o preenchimento do campo:\rDescrição");
inline const QString Finalizada = QStringLiteral("Alteração de privilégios finalizada!");
inline const QString ErroGravar = QStringLiteral("Erro ao atualizar privilégio de grupos!\r\nErro:");
inline const QString OndeDireitos =
    QStringLiteral("Os direitos do grupo (o que os seus usuários podem abrir, incluir, alterar e excluir) "
                   "são marcados no botão \"Privilégios...\".");
}

// The rights rows a group lacks: one inactive row (PGU_CODIGO -1, numbered at
// save) for every governed window, tool or report of the main window whose
// name no row of the group has (case ignored). Existing rows stay as they are.
// existentes: the group's rows (GUS_CODIGO, PGU_NOMEACTION).
QList<QVariantMap> LinhasDireitosFaltantes(const QList<QVariantMap> &existentes, int grupo);
