/*
 * Reads the change history held in the history tables and turns it into lines a person can read.
 * The constructor settles the connection and the dictionary, and TabelasExistem guards each
 * listing. buscardadosHistorico fetches the newest change headers of the master table, optionally
 * narrowed to the record at IndiceRegistro. Detalhes expands one header into its HISTORICOGERAL
 * column changes, first for the master and then for each PRINCHISTORICODETALHE row. Table and
 * column captions come from the dictionary, and retornaValor turns stored date values into display
 * text.
 */
#include "historicogeral.h"
#include "foundation/db/conexao.h"
#include "foundation/db/dialeto.h"
#include "foundation/db/query.h"
#include "foundation/records/dadosobj.h"
#include "foundation/records/templatebd.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/formats.h"

namespace {
// TabelasExistem checks these three in this order and stops at the first one that is missing.
const QStringList TabelasHistorico = {"PRINCHISTORICOGERAL", "PRINCHISTORICODETALHE", "HISTORICOGERAL"};

// A null becomes an empty string and any other value loses its surrounding blanks before it is
// compared with PH_VALOR.
QString texto(const QVariant &v) {
    if (v.isNull()) return QString();
    return v.toString().trimmed();
}
} // namespace

// Without an explicit connection it takes the data-access object's and, failing that, the main
// one; the dictionary falls back to the default in the same way. m_dic is a reference, so the
// dictionary must outlive this object.
THistoricoGeral::THistoricoGeral(TTemplateBD *bd, TConexao *db)
    : m_bd(bd), m_db(db ? db : (bd ? bd->Database() : GetDatabase())),
      m_dic(bd ? bd->Dicionario() : *DicionarioPadrao()) {}

bool THistoricoGeral::TabelasExistem() const {
    TQuery q(m_db);
    // The statement runs once per table with TABELA bound, and an empty result counts as that
    // table missing.
    q.SetText(m_db->Dialeto().sqlColunas());
    for (const QString &t : TabelasHistorico) {
        q.ParamByName("TABELA", t);
        q.Open();
        const bool existe = !q.IsEmpty();
        q.Close();
        if (!existe) return false;
    }
    return true;
}

QString THistoricoGeral::TextoAcao(int acao) {
    switch (acao) {
    case 0: return QStringLiteral("Inclusão");
    case 1: return QStringLiteral("Alteração");
    case 3: return QStringLiteral("Exclusão");
    // Any code not listed above, 2 included, shows as "Indefinido".
    default: return QStringLiteral("Indefinido");
    }
}

QString THistoricoGeral::descCampo(const QString &tabela, const QString &campo) const {
    return m_dic.Getcampo(tabela, campo).DescCampo;
}

QList<THistoricoAlteracao> THistoricoGeral::buscardadosHistorico(int qtd) const {
    QList<THistoricoAlteracao> lista;
    // Nothing is fetched without a data-access object, for a count of zero or below, or when any
    // history table is missing.
    if (!m_bd || qtd <= 0 || !TabelasExistem()) return lista;
    const QString tabela = m_bd->GetNomeTabelaMestre().toUpper();
    const int nChaves = m_dic.GetQtCamposPrimario(tabela);

    TQuery q(m_db);
    q.SQL << "SELECT PH_PK ,PH_PK2, PH_TABELA,ID, PH_VALOR ,PH_VALOR2 , PH_DATA , PH_USUARIO ,PH_ACAO , PH_SEQ "
             ",USUARIOS.USU_NOME FROM PRINCHISTORICOGERAL "
          << "LEFT JOIN USUARIOS ON (USUARIOS.USU_CODIGO = PH_USUARIO)"
          << "WHERE PH_TABELA = :PH_TABELA";
    q.ParamByName("PH_TABELA", tabela);
    // The listing is narrowed only when IndiceRegistro points inside the loaded list. The record's
    // first primary-key value must then match PH_VALOR, and for a table with two keys its second
    // value must match PH_VALOR2 or the row must have none.
    if (IndiceRegistro >= 0 && IndiceRegistro < m_bd->FLista.Count()) {
        TDadosObj *o = m_bd->Mestre(IndiceRegistro);
        q.SQL << "AND PH_VALOR = :PH_VALOR";
        q.ParamByName("PH_VALOR", texto(o->GetValueCampo(m_dic.GetNomeCamposPrimario(tabela, 0))));
        if (nChaves > 1) {
            q.SQL << "AND ((PH_VALOR2 = :PH_VALOR2 )OR( PH_VALOR2 is null))";
            q.ParamByName("PH_VALOR2", texto(o->GetValueCampo(m_dic.GetNomeCamposPrimario(tabela, 1))));
        }
    }
    // The dialect's row-limit clause is bound to QTD, and with ORDER BY ID DESC this returns the
    // qtd newest entries.
    q.SQL << "ORDER BY ID DESC" << m_db->Dialeto().limiteLinhas("QTD");
    q.ParamByName("QTD", qtd);
    q.Open();
    while (!q.Eof()) {
        THistoricoAlteracao h;
        h.PH_TABELA1 = q.AsString("PH_TABELA");
        h.PH_TABELA = m_dic.GetDescTabela(h.PH_TABELA1);
        const QString pk = q.AsString("PH_PK");
        h.PH_PK = descCampo(h.PH_TABELA1, pk);
        h.PH_VALOR = q.AsString("PH_VALOR");
        // The second key's caption and value are filled only when the row names a first key;
        // otherwise they stay empty.
        if (!pk.isEmpty()) {
            h.PH_PK2 = descCampo(h.PH_TABELA1, q.AsString("PH_PK2"));
            h.PH_VALOR2 = q.AsString("PH_VALOR2");
        }
        h.PH_USUARIO = q.AsString("USU_NOME");
        h.PH_DATA = q.AsDateTime("PH_DATA");
        h.ID = q.AsInteger("ID");
        h.PH_SEQ = q.AsInteger("PH_SEQ");
        h.PH_ACAO = TextoAcao(q.AsInteger("PH_ACAO"));
        lista << h;
        q.Next();
    }
    return lista;
}

QStringList THistoricoGeral::alteracoesCampos(int id, int seq, const QString &tabela, const QString &prefixo) const {
    QStringList linhas;
    TQuery q(m_db);
    // The column changes of one entry are keyed by the entry ID and a sequence number, so the
    // master and each detail row keep separate sets.
    q.SQL << "SELECT HG_CAMPO, HG_DE, HG_PARA, ID FROM HISTORICOGERAL" << "WHERE ID = :ID AND HG_SEQ = :HG_SEQ";
    q.ParamByName("ID", id);
    q.ParamByName("HG_SEQ", seq);
    q.Open();
    while (!q.Eof()) {
        const TCampos c = m_dic.Getcampo(tabela, q.AsString("HG_CAMPO"));
        linhas << prefixo + " Alterado campo " + c.DescCampo + " de " + retornaValor(c, q.AsString("HG_DE")) +
                      " para " + retornaValor(c, q.AsString("HG_PARA"));
        q.Next();
    }
    return linhas;
}

QStringList THistoricoGeral::Detalhes(const THistoricoAlteracao &h) const {
    QStringList linhas;
    // A sequence of zero or below means the header has no master column changes; a positive one
    // lists them first, under the table's description.
    if (h.PH_SEQ > 0) linhas << alteracoesCampos(h.ID, h.PH_SEQ, h.PH_TABELA1, "(" + h.PH_TABELA + ")");

    // Read first: the column changes of each sequence are a second statement,
    // which a streamed cursor on some engines would not survive.
    struct Det { QString pk, pk2, tabela, valor, valor2; int acao, seq; };
    QList<Det> dets;
    {
        TQuery q(m_db);
        q.SQL << "SELECT PD_PK ,PD_PK2, PD_TABELA,ID, PD_VALOR ,PD_VALOR2   ,PD_ACAO ,PD_SEQ  FROM PRINCHISTORICODETALHE"
              << "WHERE ID = :ID  ORDER BY PD_SEQ";
        q.ParamByName("ID", h.ID);
        q.Open();
        while (!q.Eof()) {
            dets << Det{q.AsString("PD_PK"), q.AsString("PD_PK2"), q.AsString("PD_TABELA"), q.AsString("PD_VALOR"),
                        q.AsString("PD_VALOR2"), q.AsInteger("PD_ACAO"), q.AsInteger("PD_SEQ")};
            q.Next();
        }
    }
    // anterior holds the previous row's sequence, so column changes are listed once per sequence.
    // Inserted or deleted rows that share a sequence extend one line; for example, two inclusions
    // in sequence 4 give "Inclusão de Detalhe X com Code:1 Code:2".
    int anterior = -1;
    for (const Det &d : dets) {
        const QString desc = m_dic.GetDescTabela(d.tabela);
        if (d.seq != anterior)
            linhas << alteracoesCampos(h.ID, d.seq, d.tabela, "(" + desc + " " + d.valor + " )");
        // Actions 0 and 3 (inclusion and exclusion, as TextoAcao names them) add a key line; any
        // other action shows only its column changes.
        if (d.acao == 0 || d.acao == 3) {
            QString chave = " " + descCampo(d.tabela, d.pk) + ":" + d.valor;
            if (!d.pk2.isEmpty()) chave += ", " + descCampo(d.tabela, d.pk2) + ":" + d.valor2;
            if (d.seq == anterior && !linhas.isEmpty())
                linhas.last() += chave;
            else
                linhas << (d.acao == 0 ? QStringLiteral("Inclusão de Detalhe ") : QStringLiteral("Exclusão de Detalhe ")) +
                              desc + " com" + chave;
        }
        anterior = d.seq;
    }
    return linhas;
}

QString THistoricoGeral::retornaValor(const TCampos &campo, const QString &valor) {
    // Empty values, and columns that are neither date nor date-time, come back unchanged.
    if (valor.isEmpty()) return valor;
    if (campo.TipoCampo != tc_Data && campo.TipoCampo != tc_DateTime) return valor;
    QDateTime dt;
    // The locale format is tried first, then an ISO date-time, and then a bare ISO date taken at
    // midnight.
    if (!Formats::TryStrToDateTime(valor, dt)) {
        dt = QDateTime::fromString(valor, Qt::ISODate);
        if (!dt.isValid()) {
            const QDate d = QDate::fromString(valor, Qt::ISODate);
            if (d.isValid()) dt = QDateTime(d, QTime(0, 0));
        }
    }
    if (!dt.isValid()) {
        // A day number counted from 30/12/1899, with the fraction dropped.
        double n = 0;
        // For example, "2" and "2.75" both give 1 January 1900. Text that parses as no number
        // comes back unchanged.
        if (!Formats::TryStrToFloat(valor, n)) {
            bool ok = false;
            n = valor.toDouble(&ok);
            if (!ok) return valor;
        }
        return QDate(1899, 12, 30).addDays(qint64(n)).toString(Formats::ShortDateFormat);
    }
    // Date columns show only the date; date-time columns keep the time as well.
    if (campo.TipoCampo == tc_Data) return dt.date().toString(Formats::ShortDateFormat);
    return Formats::DateTimeToStr(dt);
}
