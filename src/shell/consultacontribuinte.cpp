/*
 * Backs the taxpayer number box with no widgets: the input mask for each person type, the checks
 * when the box is left, and the search restricted to issuers. Sair and Procurar both fill a TSaida
 * that the window applies afterwards. Sair gets its data from the CADASTRO row and the
 * miscellaneous-clients parameter, and Procurar gets it from the row chosen in the dialog. Every
 * query uses the given connection or, when that is null, GetDatabase().
 */
#include "consultacontribuinte.h"
#include "foundation/db/conexao.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"

namespace ConsultaContribuinte {

QString Mascara(TTipoPessoa t) {
    switch (t) {
    case TTipoPessoa::Juridica: return QStringLiteral("99.999.999/9999-99;_");
    case TTipoPessoa::Fisica: return QStringLiteral("999.999.999-99;_");
    case TTipoPessoa::Exterior: return QStringLiteral("99-999-9999;_");
    }
    // Reached only for a value outside the three enumerators, which gets an empty mask.
    return {};
}

namespace {
struct TLinha {
    bool Achou = false;
    QString Numero, Nome, Tipo;
};

// An empty number returns "not found" without querying. Only the first matching row is read. The
// number and type are trimmed so that the type compares exactly against TipoEmissor.
TLinha cadastro(TConexao *db, const QString &numero) {
    TLinha l;
    if (numero.isEmpty()) return l;
    TQuery q(db ? db : GetDatabase());
    q.SQL = QStringList{QStringLiteral("SELECT CAD_CNPJCPF, CAD_RAZSOCIAL, CAD_TIPOCADASTRO FROM CADASTRO"),
                        QStringLiteral("WHERE CAD_CNPJCPF = :CAD_CNPJCPF")};
    q.ParamByName(QStringLiteral("CAD_CNPJCPF"), numero);
    q.Open();
    if (q.Eof()) return l;
    l.Achou = true;
    l.Numero = q.FieldByName(QStringLiteral("CAD_CNPJCPF")).toString().trimmed();
    l.Nome = q.FieldByName(QStringLiteral("CAD_RAZSOCIAL")).toString();
    l.Tipo = q.FieldByName(QStringLiteral("CAD_TIPOCADASTRO")).toString().trimmed();
    return l;
}

// True when some PARAMETROS row has this number as its miscellaneous-clients number.
bool clientesDiversos(TConexao *db, const QString &numero) {
    TQuery q(db ? db : GetDatabase());
    q.SQL = QStringList{QStringLiteral("SELECT PRT_CLIENTESDIVERSO FROM PARAMETROS"),
                        QStringLiteral("WHERE PRT_CLIENTESDIVERSO = :PRT_CLIENTESDIVERSO")};
    q.ParamByName(QStringLiteral("PRT_CLIENTESDIVERSO"), numero);
    q.Open();
    return !q.Eof();
}
} // namespace

TSaida Sair(const QString &numero, TConexao *db) {
    TSaida s;
    s.Numero = numero.trimmed();
    // The lookup uses the trimmed number. A number of another register type is refused and the box
    // is cleared, so the later checks see an empty number and change nothing.
    const TLinha antes = cadastro(db, s.Numero);
    if (antes.Achou && antes.Tipo != TipoEmissor) {
        prompt().information(MsgSoClientes);
        s.Numero.clear();
        s.Recusado = true;
    }
    // An unregistered number that is the miscellaneous-clients number gets only the fixed name.
    // Its type is left untouched.
    if (!s.Numero.isEmpty() && clientesDiversos(db, s.Numero)) {
        s.Nome = ClientesDiversos;
        s.NomeMudou = true;
    }
    // A miscellaneous-clients number that is also a registered issuer ends
    // with the register's name.
    const TLinha l = s.Recusado ? TLinha() : antes;
    if (l.Achou) {
        s.Numero = l.Numero;
        s.Nome = l.Nome;
        s.NomeMudou = true;
        // The person type is derived from the register's number, not from CAD_TIPOCADASTRO.
        s.Tipo = Formats::TipoPessoaPorNumero(l.Numero);
        s.TipoMudou = true;
    }
    return s;
}

// The dialog is filtered to CADASTRO rows of type EMC. Returns false when the dialog does not
// complete, when the result is inactive or when no row is current (RecNo below zero). In those
// cases s is left untouched.
bool Procurar(TSaida &s, TConexao *db) {
    TProcurarBD p(nullptr, db ? db : GetDatabase());
    if (!p.ExecutarProcura(QStringLiteral("CADASTRO"), QStringLiteral(" CAD_TIPOCADASTRO = :TIPOCADASTRO "), false,
                           {{QStringLiteral("TIPOCADASTRO"), TipoEmissor}}))
        return false;
    TResultadoProcura &r = p.QyProcura;
    if (!r.Active() || r.RecNo() < 0) return false;
    s.Numero = r.AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    s.Nome = r.AsString(QStringLiteral("CAD_RAZSOCIAL"));
    s.NomeMudou = true;
    s.Tipo = Formats::TipoPessoaPorNumero(s.Numero);
    s.TipoMudou = true;
    return true;
}

} // namespace ConsultaContribuinte
