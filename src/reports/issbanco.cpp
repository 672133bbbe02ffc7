/*
 * Keeps a bank taxpayer's monthly ISS entry. Lancar fills Linhas from the rows stored for the
 * month or, when none are stored, from the whole chart of accounts with zero amounts. The Set
 * methods change one row and recompute its ISS through CalculaISSItem. Finalizar writes every row
 * back in one transaction and locks the entry. Amounts stay in cents inside Linhas and pass
 * through the Formats helpers only when read from or written to the database. Lancar must run
 * before the setters, which index Linhas directly.
 */
#include "issbanco.h"
#include "consultarel.h"
#include "documents/issregras.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"

namespace IssBanco {

QString TEntrada::Titulo(const QString &nome) { return "|::.. Emissão de ISS Banco [" + nome + "]"; }

QString TEntrada::Avancar() const { return Contribuinte.trimmed().isEmpty() ? MsgSelecione : QString(); }

void TEntrada::Lancar(int ano, int mes, TConexao *db) {
    Ano = ano;
    Mes = mes;
    // Rows of an earlier month are dropped first, so a reload never mixes two months.
    Linhas.clear();
    TConsultaRel mov;
    mov.linhas << "SELECT M.PBC_CONTA, P.PBC_DESCRICAOBC, M.MBC_VLRRECEITA, M.MBC_ALIQISS, M.MBC_VLRISS"
            << "FROM MOVPLANOCTABC M LEFT JOIN PLANOCTABC P ON P.PBC_CONTA = M.PBC_CONTA"
            << "WHERE M.CAD_CNPJCPF = :CAD_CNPJCPF AND M.MBC_ANO = :MBC_ANO AND M.MBC_MES = :MBC_MES"
            << "ORDER BY M.PBC_CONTA";
    mov.parametros.append({QStringLiteral("CAD_CNPJCPF"), Contribuinte.trimmed()});
    mov.parametros.append({QStringLiteral("MBC_ANO"), ano});
    mov.parametros.append({QStringLiteral("MBC_MES"), mes});
    const auto linhas = LeLinhas(mov, db);
    using Formats::ParaCentavos;
    for (const TLinhaRel &l : linhas)
        Linhas.append({l["PBC_CONTA"].toString(), l["PBC_DESCRICAOBC"].toString().left(46),
                       ParaCentavos(l["MBC_VLRRECEITA"].toDouble()),
                       ParaCentavos(l["MBC_ALIQISS"].toDouble()), ParaCentavos(l["MBC_VLRISS"].toDouble())});
    // When stored rows are found, Editavel is left as it was.
    if (!linhas.isEmpty()) return;
    // From here on no row is stored for the month, so every account of the chart is offered with
    // zero revenue, rate and ISS.
    TConsultaRel plano;
    plano.linhas << "SELECT PBC_CONTA, PBC_DESCRICAOBC FROM PLANOCTABC ORDER BY PBC_CONTA";
    for (const TLinhaRel &l : LeLinhas(plano, db))
        Linhas.append({l["PBC_CONTA"].toString(), l["PBC_DESCRICAOBC"].toString().left(46), 0, 0, 0});
    // A blank month opened after Finalizar (Travado) stays read-only for the window's life.
    Editavel = !Travado;
}

void TEntrada::SetReceita(int linha, qint64 centavos) {
    // linha must be a valid index into Linhas; nothing here checks it.
    TLinha &l = Linhas[linha];
    l.Receita = centavos;
    l.Iss = CalculaISSItem(l.Receita, l.Aliquota);
}

void TEntrada::SetAliquota(int linha, qint64 centesimos) {
    TLinha &l = Linhas[linha];
    l.Aliquota = centesimos;
    l.Iss = CalculaISSItem(l.Receita, l.Aliquota);
}

qint64 TEntrada::SomaTotal() const {
    qint64 t = 0;
    for (const TLinha &l : Linhas) t += l.Iss;
    return t;
}

bool TEntrada::Finalizar(QString &erro, TConexao *db) {
    // A null db means the connection GetDatabase gives.
    TConexao &c = db ? *db : *GetDatabase();
    bool ok = true;
    try {
        EmTransacao(c, [&] {
            TQuery existe(&c), grava(&c);
            existe.SetText("SELECT COUNT(*) FROM MOVPLANOCTABC WHERE CAD_CNPJCPF = :CAD_CNPJCPF"
                           " AND PBC_CONTA = :PBC_CONTA AND MBC_ANO = :MBC_ANO AND MBC_MES = :MBC_MES");
            for (const TLinha &l : Linhas) {
                auto chave = [&](TQuery &q) {
                    q.ParamByName("CAD_CNPJCPF", Contribuinte.trimmed());
                    q.ParamByName("PBC_CONTA", l.Conta);
                    q.ParamByName("MBC_ANO", Ano);
                    q.ParamByName("MBC_MES", Mes);
                };
                // The count query is closed before its parameters are rebound, so each row reopens
                // it with its own key.
                existe.Close();
                chave(existe);
                existe.Open();
                const bool atualiza = existe.Field(0).toLongLong() > 0;
                existe.Close();
                // The statement text is set again for each row because the rows of one month can
                // mix updates of stored accounts and inserts of new ones.
                grava.SetText(atualiza ? "UPDATE MOVPLANOCTABC SET MBC_VLRRECEITA = :MBC_VLRRECEITA,"
                                         " MBC_ALIQISS = :MBC_ALIQISS, MBC_VLRISS = :MBC_VLRISS"
                                         " WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND PBC_CONTA = :PBC_CONTA"
                                         " AND MBC_ANO = :MBC_ANO AND MBC_MES = :MBC_MES"
                                       : "INSERT INTO MOVPLANOCTABC (CAD_CNPJCPF, PBC_CONTA, MBC_ANO, MBC_MES,"
                                         " MBC_VLRRECEITA, MBC_ALIQISS, MBC_VLRISS) VALUES (:CAD_CNPJCPF,"
                                         " :PBC_CONTA, :MBC_ANO, :MBC_MES, :MBC_VLRRECEITA, :MBC_ALIQISS, :MBC_VLRISS)");
                chave(grava);
                grava.ParamByName("MBC_VLRRECEITA", Formats::DeCentavos(l.Receita));
                grava.ParamByName("MBC_ALIQISS", Formats::DeCentavos(l.Aliquota));
                grava.ParamByName("MBC_VLRISS", Formats::DeCentavos(l.Iss));
                grava.ExecSQL();
            }
        });
    } catch (const Exception &e) {
        erro = MsgProblemas + "\r\n" + e.Message();
        ok = false;
    }
    // Both flags are set even when the write failed and was rolled back, so the entry cannot be
    // edited again either way.
    Editavel = false;
    Travado = true;
    return ok;
}

} // namespace IssBanco
