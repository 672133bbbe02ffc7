#include "esquema.h"
#include "foundation/dialeto.h"
#include <QDate>
#include <QTime>
#include "foundation/dicionariobase.h"

namespace esquema {

void exec(TConexao &c, const QString &sql, const QVariantList &valores) {
    TQuery q(&c);
    q.SetText(sql);
    for (int i = 0; i < valores.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i + 1), valores[i]);
    q.ExecSQL();
}

QVariant valor(TConexao &c, const QString &sql, const QVariantList &valores) {
    TQuery q(&c);
    q.SetText(sql);
    for (int i = 0; i < valores.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i + 1), valores[i]);
    q.Open();
    return q.Eof() ? QVariant() : q.Field(0);
}

qlonglong conta(TConexao &c, const QString &sql, const QVariantList &valores) {
    return valor(c, sql, valores).toLongLong();
}

const TDicionarioClass &Dicionario() {
    static const TDicionarioBase dic;
    return dic;
}

void CriaTabelas(TConexao &c, const QStringList &tabelas) {
    const TDicionarioClass &dic = Dicionario();
    for (const QString &t : tabelas) {
        const TTabelas *tab = dic.Tabela(t);
        exec(c, c.Dialeto().montaSqlCriar(tab->NomeTabela, tab->Campos));
        QStringList pk;
        for (const TCamposPK &k : tab->CamposPK) pk << k.NomeCampo;
        const QString k = c.Dialeto().montaSqlConstraint(tab->NomeTabela, pk);
        if (!k.isEmpty()) exec(c, k);
    }
}

void CriaTabelas(TConexao &c) {
    CriaTabelas(c, {"CADASTRO", "CADASTROCOMP", "CADATIVIDADE", "DECLARACAOANUAL", "CNAE", "CIDADE", "UF",
                    "SITUACAOTRIB", "EMPRESA", "PARAMETROS", "NFEMITIDA", "NFEMITIDAITENS", "NFEMITIDAENTRADA",
                    "NFANULADA", "DECLARACAOMOV", "PROTORECEBIQAM", "CODFISCALSERVICOS", "PLANOCTABC", "CONTADOR",
                    "NFRECEBIDA", "NFRECEBIDAITENS", "DESPESAS", "MOVPLANOCTABC", "NFENTRADA", "RECIBORETENCAO"});
}

void insereProtocolo(TConexao &c, const QString &protocolo, const QVariant &atualizado) {
    exec(c,
         "INSERT INTO PROTORECEBIQAM (PTL_DATA, PTL_HORA, PTL_PROTOCOLORECEB, PTL_IP, PTL_FORMARECEB, CAD_CNPJCPF,"
         " PTL_QAMANO, PTL_QAMMES, PTL_TIPOPROTOCOLO, PTL_COMPLEMENTAR, PTL_ATUALIZADO)"
         " VALUES (:P1, :P2, :P3, '127.0.0.1', 'INTERNET', :P4, 2026, 3, 'MENSAL', 'N', :P5)",
         {QDate(2026, 4, 2), QTime(10, 0), protocolo, CONTRIB, atualizado});
}

} // namespace esquema
