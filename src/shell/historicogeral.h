#pragma once
#include "foundation/db/campos.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TConexao;
class TTemplateBD;
class TDicionarioClass;

// One recorded change of a master record, as the viewer lists it.
struct THistoricoAlteracao {
    QString PH_TABELA1;   // the table's name
    QString PH_TABELA;    // its description
    QString PH_USUARIO;   // the user's name
    QString PH_ACAO;      // "Inclusão", "Alteração", "Exclusão", "Indefinido"
    QDateTime PH_DATA;
    QString PH_PK, PH_VALOR, PH_PK2, PH_VALOR2;   // key captions and values
    int ID = 0;
    int PH_SEQ = 0;
};

// The change history of a register window's table, or of its record shown,
// read from the history tables another writer fills. Nothing is read when
// those tables are missing.
class THistoricoGeral {
public:
    // bd: the register window's data-access object; db: the main connection when null.
    explicit THistoricoGeral(TTemplateBD *bd, TConexao *db = nullptr);

    int IndiceRegistro = -1;   // the record shown in the window, -1 for none

    bool TabelasExistem() const;
    // The newest qtd changes (none for qtd <= 0 or without history tables).
    QList<THistoricoAlteracao> buscardadosHistorico(int qtd) const;
    // The readable lines of one change: master columns, then detail rows.
    QStringList Detalhes(const THistoricoAlteracao &h) const;

    // A stored value of a column as shown: dates and date-times formatted.
    static QString retornaValor(const TCampos &campo, const QString &valor);
    static QString TextoAcao(int acao);

private:
    QString descCampo(const QString &tabela, const QString &campo) const;
    QStringList alteracoesCampos(int id, int seq, const QString &tabela, const QString &prefixo) const;

    TTemplateBD *m_bd;
    TConexao *m_db;
    const TDicionarioClass &m_dic;
};
