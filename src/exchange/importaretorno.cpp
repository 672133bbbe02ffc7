#include "importaretorno.h"
#include "cityhallexchange.h"
#include "consultaspreparadas.h"
#include "leitorpacote.h"
#include "foundation/db/transacao.h"
#include "regrasretorno.h"
#include "foundation/db/conexao.h"
#include "foundation/schema/dicionariobase.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/templatebd.h"
#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <limits>

namespace secoes {

void linhaColuna(const QString &linha, QString *nome, QString *valor) {
    const QString l = linha.trimmed();
    const int igual = l.indexOf('=');
    const int aspa = igual < 0 ? -1 : l.indexOf('"', igual);
    if (igual < 6 || aspa < 0 || aspa + 1 > l.size() - 3)
        throw Exception("Linha de seção inválida no retorno: " + l.left(80));
    *nome = l.mid(5, igual - 5).trimmed();
    *valor = l.mid(aspa + 1, l.size() - 3 - (aspa + 1)).replace(',', '.');
}

bool colunasSecao(const QStringList &ls, const QString &tag, QStringList *nomes, QStringList *valores) {
    const QString inicio = '<' + tag + '>', fim = "</" + tag + '>';
    int i = 0;
    while (i < ls.size() && ls[i].trimmed() != inicio) ++i;
    if (i >= ls.size()) return false;
    for (++i; i < ls.size() && ls[i].trimmed() != fim; ++i) {
        QString n, v;
        linhaColuna(ls[i], &n, &v);
        *nomes << n;
        *valores << v;
    }
    if (i >= ls.size()) throw Exception("Seção " + inicio + " sem " + fim + " no retorno");
    return true;
}

bool linhasSecao(const QStringList &ls, const QString &tag, int n, QStringList *out) {
    const QString inicio = '<' + tag + '>';
    for (int i = 0; i < ls.size(); ++i) {
        if (ls[i].trimmed() != inicio) continue;
        if (i + n >= ls.size()) throw Exception("Seção " + inicio + " incompleta no retorno");
        *out = ls.mid(i + 1, n);
        return true;
    }
    return false;
}

QString valorNome(const QString &linha) {
    const int p = linha.indexOf('"');
    if (p < 0) return QString();
    return linha.mid(p + 1, qMax(0, linha.size() - 3 - (p + 1)));
}

double numero(const QString &valor) {
    const QString s = retorno::ApenasVirgulaDaCentena(retorno::TrocaVirgulaPorPonto(valor)).trimmed();
    bool ok = false;
    const double d = s.toDouble(&ok);
    // Unreadable, not finite or past any amount column: one refusal.
    return Formats::ExigeValorExterno(ok ? d : std::numeric_limits<double>::quiet_NaN(), valor);
}

QDate data(const QString &valor) {
    QDate d;
    if (!TMemTable::TextoParaData(valor, &d)) throw Exception("'" + valor + "' não é uma data válida");
    return d;
}

QTime hora(const QString &valor) {
    QTime h;
    if (!TMemTable::TextoParaHora(valor, &h)) throw Exception("'" + valor + "' não é uma hora válida");
    return h;
}

} // namespace secoes

namespace {

using namespace secoes;

enum class Forma { Inteiro, Texto, Data, Numero };

// The value of a section line in the form its position gives, made to fit
// the target column's type when the dictionary knows it.
QVariant valorNaForma(Forma f, const QString &v, const QString &coluna, const TCampos *campo) {
    QVariant r;
    switch (f) {
    case Forma::Inteiro: {
        const QString s = v.trimmed();
        if (s.isEmpty()) return QVariant();
        bool ok = false;
        const qlonglong n = s.toLongLong(&ok);
        if (!ok) {
            r = numero(s);
            break;
        }
        if (campo && campo->TipoCampo == tc_Integer && (n < INT_MIN || n > INT_MAX))
            throw Exception("O valor " + s + " não cabe na coluna inteira " + coluna);
        r = n;
        break;
    }
    case Forma::Numero: r = numero(v); break;
    case Forma::Data: r = v.trimmed().isEmpty() ? QVariant() : QVariant(data(v)); break;
    case Forma::Texto: r = v; break;
    }
    if (!campo || !r.isValid()) return r;
    switch (campo->TipoCampo) {
    case tc_Integer:
        if (f == Forma::Texto) {
            bool ok = false;
            const QString s = v.trimmed();
            if (s.isEmpty()) return QVariant();
            const int n = s.toInt(&ok);
            if (!ok) throw Exception("'" + s + "' não é um inteiro válido para a coluna " + coluna);
            return n;
        }
        return r;
    case tc_Float:
    case tc_Number:
        return f == Forma::Texto ? QVariant(numero(v)) : r;
    case tc_Char:
    case tc_Varchar:
        return f == Forma::Texto ? r : QVariant(v);
    default:
        return r;
    }
}

// A debit / receivable section as statements: column names checked against
// the table, values typed by position.
struct Secao {
    QString tabela;
    QStringList nomes;
    QList<QVariant> valores;
};

Secao montaSecao(const QString &tabela, const QStringList &nomes, const QStringList &valores,
                 const std::function<Forma(int)> &forma, const std::function<const TCampos *(const QString &)> &campo,
                 const QStringList &colunasTabela) {
    Secao s;
    s.tabela = tabela;
    for (int i = 0; i < nomes.size(); ++i) {
        const QString n = nomes[i].toUpper();
        if (!IdentificadorValido(n) || !colunasTabela.contains(n))
            throw Exception("Coluna '" + nomes[i] + "' desconhecida na tabela " + tabela);
        if (s.nomes.contains(n)) throw Exception("Coluna " + n + " repetida na seção " + tabela);
        s.nomes << n;
        try {
            s.valores << valorNaForma(forma(i + 1), valores[i], n, campo(n));
        } catch (const Exception &e) {
            // The whole file or reply is refused, naming its line.
            throw Exception("Seção <" + tabela + ">, linha " + n + ": " + e.Message());
        }
    }
    return s;
}

void insere(TConsultasPreparadas &c, const QString &tabela, const QStringList &nomes, const QList<QVariant> &valores) {
    QStringList ps;
    for (int i = 0; i < nomes.size(); ++i) ps << QStringLiteral(":P%1").arg(i);
    TQuery &q = c.Consulta("INSERT INTO " + tabela + " (" + nomes.join(", ") + ") VALUES (" + ps.join(", ") + ")");
    for (int i = 0; i < nomes.size(); ++i) q.ParamByName(QStringLiteral("P%1").arg(i), valores[i]);
    q.ExecSQL();
}

// The condition on key columns, their values bound as :K0, :K1...
QString ondeChaves(const QStringList &chaves) {
    QStringList w;
    for (int i = 0; i < chaves.size(); ++i) w << chaves[i] + QStringLiteral(" = :K%1").arg(i);
    return w.join(QStringLiteral(" AND "));
}

void ligaChaves(TQuery &q, const QList<QVariant> &valores) {
    for (int i = 0; i < valores.size(); ++i) q.ParamByName(QStringLiteral("K%1").arg(i), valores[i]);
}

int conta(TConsultasPreparadas &c, const QString &tabela, const QStringList &chaves, const QList<QVariant> &valores) {
    TQuery &q = c.Consulta("SELECT COUNT(*) AS QTREG FROM " + tabela + " WHERE " + ondeChaves(chaves));
    ligaChaves(q, valores);
    q.Open();
    const int n = q.AsInteger(QStringLiteral("QTREG"));
    q.Close();
    return n;
}

// Inserts the section's row or, when its key is there already, sets the
// first `colunas` columns of that row.
void gravaSecao(TConsultasPreparadas &c, const Secao &s, const QStringList &chaves, const QList<QVariant> &chave,
                int colunas) {
    if (conta(c, s.tabela, chaves, chave) == 0) {
        insere(c, s.tabela, s.nomes, s.valores);
        return;
    }
    QStringList sets;
    for (int i = 0; i < colunas; ++i) sets << s.nomes[i] + QStringLiteral(" = :P%1").arg(i);
    TQuery &q = c.Consulta("UPDATE " + s.tabela + " SET " + sets.join(", ") + " WHERE " + ondeChaves(chaves));
    for (int i = 0; i < colunas; ++i) q.ParamByName(QStringLiteral("P%1").arg(i), s.valores[i]);
    ligaChaves(q, chave);
    q.ExecSQL();
}

QStringList colunasDoDic(const TDicionarioClass &dic, const QString &tabela) {
    QStringList out;
    for (int i = 0; i < dic.GetQtCampos(tabela); ++i) out << dic.GetNomeCampo(tabela, i).toUpper();
    return out;
}

int inteiro(const QString &v, const QString &coluna) {
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    if (!ok) throw Exception("'" + v.trimmed() + "' não é um inteiro válido para " + coluna);
    return n;
}

// The code line of the bank, account and company sections: online the
// digits after the first quote, offline the quoted value.
int codigoSecao(const QString &linha, bool online, const QString &coluna) {
    return inteiro(online ? retorno::SoNumero(linha.mid(linha.indexOf('"') + 1)) : retorno::pegaApenasoValor(linha), coluna);
}

// Bank and account: code and name rules differ online and offline.
void gravaBanco(TConsultasPreparadas &c, const QStringList &ls, bool online, QStringList &avisos) {
    QStringList b;
    if (!linhasSecao(ls, QStringLiteral("BANCO"), 2, &b)) {
        avisos << QStringLiteral("Retorno sem a seção <BANCO>: banco não gravado.");
        return;
    }
    const int cod = codigoSecao(b[0], online, QStringLiteral("BCO_CODIGO"));
    if (conta(c, QStringLiteral("BANCO"), {QStringLiteral("BCO_CODIGO")}, {cod}) > 0) return;
    insere(c, QStringLiteral("BANCO"), {QStringLiteral("BCO_CODIGO"), QStringLiteral("BCO_DESCRICAO")},
           {cod, valorNome(b[1])});
}

void gravaConta(TConsultasPreparadas &cp, const QStringList &ls, bool online, QStringList &avisos) {
    static const QStringList cols = {"CTA_CODIGO", "CTA_DESCRICAO", "CTA_DTABERTURA", "BCO_CODIGO", "CTA_BANCOAGENCIA",
                                     "CTA_NUMCONTA", "CTA_NOMEGERENTE", "CTA_TELEFONE", "CTA_FAX", "CTA_EMAIL",
                                     "CTA_HOMEPAGE", "CTA_CODIGOCEDENTE", "CTA_CODCARTEIRA", "CTA_BOLETODESC",
                                     "CTA_DESCACEITE", "CTA_CONVENIO"};
    QStringList c;
    if (!linhasSecao(ls, QStringLiteral("CONTAS"), 16, &c)) {
        avisos << QStringLiteral("Retorno sem a seção <CONTAS>: conta não gravada.");
        return;
    }
    QList<QVariant> v;
    v << codigoSecao(c[0], online, cols[0]);
    for (int i = 1; i < 16; ++i) {
        const QString t = valorNome(c[i]);
        if (i == 2) v << (t.trimmed().isEmpty() ? QVariant() : QVariant(data(t)));
        else if (i == 3) v << inteiro(t, cols[i]);
        else v << t;
    }
    if (conta(cp, QStringLiteral("CONTAS"), {cols[0]}, {v[0]}) > 0) return;
    insere(cp, QStringLiteral("CONTAS"), cols, v);
}

// The company section; false when absent.
bool leEmpresa(const QStringList &ls, bool online, QList<QVariant> *v) {
    QStringList e;
    if (!linhasSecao(ls, QStringLiteral("EMPRESA"), 11, &e)) return false;
    *v << codigoSecao(e[0], online, QStringLiteral("EMP_CODIGO"));
    for (int i = 1; i < 11; ++i) {
        const int p = e[i].indexOf('"');
        if (online && p >= 0 && e[i].mid(p + 1).trimmed() == QLatin1String("/>")) *v << QString();
        else *v << valorNome(e[i]);
    }
    return true;
}

const QStringList kColunasEmpresa = {"EMP_CODIGO", "EMP_RAZAOSOC", "EMP_FANTASIA", "EMP_LOGRADOURO", "EMP_BAIRRO",
                                     "EMP_CIDADE", "EMP_CEP", "EMP_CGC", "UF_SIGLA", "EMP_FONE", "EMP_FAX"};

// The protocol section's eleven values; false when absent.
bool leProtocolo(const QStringList &ls, QStringList *v) {
    QStringList p;
    if (!linhasSecao(ls, QStringLiteral("PROTORECEBIQAM"), 11, &p)) return false;
    for (const QString &l : p) *v << retorno::pegaApenasoValor(l);
    return true;
}

void insereProtocolo(TConsultasPreparadas &c, const QStringList &v, const QString &tipo) {
    insere(c, QStringLiteral("PROTORECEBIQAM"),
           {"PTL_DATA", "PTL_HORA", "PTL_PROTOCOLORECEB", "PTL_IP", "PTL_FORMARECEB", "CAD_CNPJCPF", "PTL_QAMANO",
            "PTL_QAMMES", "PTL_TIPOPROTOCOLO", "PTL_COMPLEMENTAR", "PTL_EMISSORNFSE", "PTL_ATUALIZADO"},
           {data(v[0]), hora(v[1]), v[2], v[3], v[4], v[5], inteiro(v[6], "PTL_QAMANO"), inteiro(v[7], "PTL_QAMMES"),
            tipo, v[9].trimmed(), v[10].trimmed(), QStringLiteral("S")});
}

// The protocol row. When the month has one already, its rows are deleted
// (online) or marked "RETIFICADO" (receipt file) by the key columns, and the
// new row is the official one. Gives the protocols whose rows were deleted.
enum class Anterior { Apaga, Retifica };
QStringList gravaProtocolo(TConsultasPreparadas &c, const QStringList &v, Anterior anterior) {
    QStringList k = {"CAD_CNPJCPF", "PTL_QAMANO", "PTL_QAMMES"};
    QList<QVariant> kv = {v[5], inteiro(v[6], k[1]), inteiro(v[7], k[2])};
    bool havia = false;
    QStringList apagados;
    if (anterior == Anterior::Apaga) {
        k << QStringLiteral("PTL_COMPLEMENTAR");
        kv << v[9].trimmed();
        TQuery &s = c.Consulta("SELECT PTL_PROTOCOLORECEB FROM PROTORECEBIQAM WHERE " + ondeChaves(k));
        ligaChaves(s, kv);
        for (s.Open(); !s.Eof(); s.Next()) apagados << s.Field(0).toString().trimmed();
        s.Close();
        TQuery &q = c.Consulta("DELETE FROM PROTORECEBIQAM WHERE " + ondeChaves(k));
        ligaChaves(q, kv);
        q.ExecSQL();
        havia = q.RowsAffected() > 0;
    } else if ((havia = conta(c, QStringLiteral("PROTORECEBIQAM"), k, kv) > 0)) {
        // Counted first: an engine may count only the rows an update changed.
        TQuery &q = c.Consulta("UPDATE PROTORECEBIQAM SET PTL_TIPOPROTOCOLO = 'RETIFICADO' WHERE " + ondeChaves(k));
        ligaChaves(q, kv);
        q.ExecSQL();
    }
    insereProtocolo(c, v, havia ? QStringLiteral("OFICIAL") : v[8].trimmed());
    return apagados;
}

// Rows of a table still holding a protocol whose receipt row is gone (not
// stamped by this reply: changed since the send read them) take the
// "changed since" mark: no row keeps a protocol without its receipt row.
void marcaSemRecibo(TConsultasPreparadas &c, const TDicionarioClass &dic, const QString &tabela,
                    const QVariant &contribuinte, const QStringList &apagados, const QString &protocolo) {
    const QString versao = SqlTemplate::TemVersao(dic, tabela) ? QStringLiteral(", ") + SqlTemplate::AvancaVersao() : QString();
    for (const QString &antigo : apagados) {
        if (antigo == protocolo || !ProtocoloEntregue(antigo)) continue;
        TQuery &q = c.Consulta("UPDATE " + tabela + " SET PTL_PROTOCOLORECEB = :marca" + versao +
                               " WHERE CAD_CNPJCPF = :cnpj AND PTL_PROTOCOLORECEB = :antigo");
        q.ParamByName(QStringLiteral("marca"), ProtocoloAlterado);
        q.ParamByName(QStringLiteral("cnpj"), contribuinte);
        q.ParamByName(QStringLiteral("antigo"), antigo);
        q.ExecSQL();
    }
}

// Rows stamped by one statement: the driver's work per statement run (bind,
// execute, cursor handling) paid once per row made the stamps of a month of
// many notes the dearest part of its import, while the cost of preparing the
// statement grows with each row it takes. Where it is prepared for each
// taxpayer-month (Firebird) four rows is about the least of both; where the
// connection keeps it prepared for the whole send (PostgreSQL) a month's
// notes go in one or two runs.
constexpr int kLoteCarimbo = 4, kLoteCarimboMantido = 64;

const TDicionarioClass &dicionarioPadrao() {
    static const TDicionarioBase d;
    return d;
}

// The stamp statement of one shape (its table and keys, which of them vary
// by row, its rows per run) and its parameters' names, made once per shape
// and thread. The names are lower case: the statement finds them so without
// a folded copy each. A table with a row version has it advanced, and a key
// "BD_INTREF" is the version the send read (a null one read as -1).
struct FormaCarimbo {
    QString sql;
    QStringList fixas;   // by key; empty where the key varies
    QStringList nomes;   // row by row, the varying keys of each
};

// Optional integer columns among the keys of a note: a null one is matched as -1.
bool anulavel(const QString &chave) {
    return SqlTemplate::ehVersao(chave) || chave == QLatin1String("NFE_QAMANO") || chave == QLatin1String("NFE_QAMMES");
}

QString ladoChave(const QString &chave) {
    return anulavel(chave) ? QStringLiteral("COALESCE(") + chave + QStringLiteral(", -1)") : chave;
}

FormaCarimbo formaCarimbo(const QString &tabela, const QStringList &chaves, const QList<int> &variaveis, int lote,
                          bool versao) {
    static thread_local QHash<QString, FormaCarimbo> formas;
    QString id = tabela + QChar(u'|') + chaves.join(QChar(u',')) + QChar(u'|') + QString::number(lote) +
                 (versao ? QStringLiteral("|v") : QString());
    for (int i : variaveis) id += QChar(u'|') + QString::number(i);
    if (const auto it = formas.constFind(id); it != formas.cend()) return *it;
    const bool guardada = chaves.contains(QStringLiteral("BD_INTREF"));
    auto lado = [guardada](const QString &chave) { return guardada ? ladoChave(chave) : chave; };
    FormaCarimbo f;
    QStringList condicoes, ramos;
    for (int i = 0; i < chaves.size(); ++i) {
        f.fixas << (variaveis.contains(i) ? QString() : QStringLiteral("k_") + QString::number(i));
        if (!f.fixas.last().isEmpty()) condicoes << lado(chaves[i]) + QStringLiteral(" = :") + f.fixas.last();
    }
    for (int r = 0; r < lote && !variaveis.isEmpty(); ++r) {
        QStringList w;
        for (int i : variaveis) {
            f.nomes << QChar(u'k') + QString::number(r) + QChar(u'_') + QString::number(i);
            w << lado(chaves[i]) + QStringLiteral(" = :") + f.nomes.last();
        }
        ramos << QChar(u'(') + w.join(QStringLiteral(" AND ")) + QChar(u')');
    }
    if (!ramos.isEmpty()) condicoes << QChar(u'(') + ramos.join(QStringLiteral(" OR ")) + QChar(u')');
    f.sql = "UPDATE " + tabela + " SET PTL_PROTOCOLORECEB = :ptl_protocoloreceb" +
            (versao ? QStringLiteral(", ") + SqlTemplate::AvancaVersao() : QString()) + " WHERE " +
            condicoes.join(QStringLiteral(" AND "));
    return *formas.insert(id, std::move(f));
}

// The rows of a run that its stamp passed over: each looked for with the
// protocol (run only when the run changed fewer rows than it had).
QList<QList<QVariant>> naoCarimbadas(TConsultasPreparadas &c, const QString &tabela, const QStringList &chaves,
                                     const QList<QList<QVariant>> &linhas, const QString &protocolo) {
    QStringList w;
    for (int i = 0; i < chaves.size(); ++i)
        if (!SqlTemplate::ehVersao(chaves[i])) w << ladoChave(chaves[i]) + QStringLiteral(" = :k_") + QString::number(i);
    TQuery &q = c.Consulta("SELECT COUNT(*) AS QTD FROM " + tabela + " WHERE " + w.join(QStringLiteral(" AND ")) +
                           " AND PTL_PROTOCOLORECEB = :ptl_protocoloreceb");
    QList<QList<QVariant>> fora;
    for (const QList<QVariant> &k : linhas) {
        if (fora.contains(k)) continue;
        for (int i = 0; i < chaves.size(); ++i)
            if (!SqlTemplate::ehVersao(chaves[i])) q.ParamByName(QStringLiteral("k_") + QString::number(i), k[i]);
        q.ParamByName(QStringLiteral("ptl_protocoloreceb"), protocolo);
        q.Open();
        const bool achou = q.AsInteger(QStringLiteral("QTD")) > 0;
        q.Close();
        if (!achou) fora << k;
    }
    return fora;
}

// The memory table's columns of the keys: the first, CAD_CNPJCPF, is its
// `contribuinte` column; the others are named alike in both.
QList<int> colunasChave(const TMemTable *t, const QStringList &chaves, const QString &contribuinte) {
    QList<int> colunas;
    for (int i = 0; i < chaves.size(); ++i) colunas << t->IndiceColuna(i == 0 ? contribuinte : chaves[i]);
    return colunas;
}

// Stamps the protocol into the rows of one table that match a row of the
// memory table on CAD_CNPJCPF (the memory table's `contribuinte` column) and
// the other keys, named alike in both. numeroInteiro: the last key, the note
// number, is read as an integer. Where the table has a row version and the
// memory table carries the one the send read (porVersao), a row is found by
// that version as well: one changed since the read is not stamped, and comes
// back (its key values, the version last).
QList<QList<QVariant>> carimba(TConsultasPreparadas &c, const QString &tabela, const TMemTable *t,
                               const QString &contribuinte, QStringList outrasChaves, const QString &protocolo,
                               bool numeroInteiro = false, bool porVersao = false) {
    if (!t || t->QtLinhas() == 0) return {};
    const bool versao = SqlTemplate::TemVersao(dicionarioPadrao(), tabela);
    const bool guardada = versao && porVersao && t->IndiceColuna(QStringLiteral("BD_INTREF")) >= 0;
    if (guardada) outrasChaves << QStringLiteral("BD_INTREF");
    const QStringList chaves = QStringList{QStringLiteral("CAD_CNPJCPF")} + outrasChaves;
    const int numero = guardada ? int(chaves.size()) - 2 : int(chaves.size()) - 1;
    const QList<int> colunas = colunasChave(t, chaves, contribuinte);
    QList<QList<QVariant>> linhas;
    linhas.reserve(t->QtLinhas());
    for (int l = 0; l < t->QtLinhas(); ++l) {
        QList<QVariant> k;
        k.reserve(chaves.size());
        for (int i = 0; i < chaves.size(); ++i) {
            QVariant v = t->Valor(l, colunas[i]);
            if (numeroInteiro && i == numero && v.isValid()) v = inteiro(v.toString(), chaves[i]);
            if (guardada && anulavel(chaves[i]) && v.isNull()) v = -1;
            k << v;
        }
        linhas << k;
    }
    // A key with the same value in every row (the taxpayer; a month's year
    // and month) is said once, not once per row: fewer values to bind and
    // fewer conditions for the engine to test.
    QList<int> variaveis;
    for (int i = 0; i < chaves.size(); ++i) {
        const QVariant &v0 = linhas.first()[i];
        if (!std::all_of(linhas.cbegin(), linhas.cend(), [&](const QList<QVariant> &k) { return k[i] == v0; }))
            variaveis << i;
    }
    // One condition per row of a batch, every key by equality (a null key
    // matches no row); a short last batch repeats its last row.
    const int tamanhoLote = c.Database()->Preparadas().expired() ? kLoteCarimbo : kLoteCarimboMantido;
    const int lote = int(variaveis.isEmpty() ? linhas.size() : qMin<qsizetype>(linhas.size(), tamanhoLote));
    const FormaCarimbo forma = formaCarimbo(tabela, chaves, variaveis, lote, versao);
    TQuery &q = c.Consulta(forma.sql);
    const qsizetype porLinha = variaveis.size();
    QList<QList<QVariant>> fora;
    for (qsizetype inicio = 0; inicio < linhas.size(); inicio += lote) {
        q.ParamByName(QStringLiteral("ptl_protocoloreceb"), protocolo);
        for (int i = 0; i < chaves.size(); ++i)
            if (!variaveis.contains(i)) q.ParamByName(forma.fixas[i], linhas.first()[i]);
        for (int r = 0; r < lote && porLinha > 0; ++r) {
            const QList<QVariant> &k = linhas[qMin(inicio + r, linhas.size() - 1)];
            for (qsizetype j = 0; j < porLinha; ++j) q.ParamByName(forma.nomes[r * porLinha + j], k[variaveis[j]]);
        }
        q.ExecSQL();
        if (!guardada) continue;
        QList<QList<QVariant>> daVez;
        for (const QList<QVariant> &k : linhas.mid(inicio, lote))
            if (!daVez.contains(k)) daVez << k;
        if (q.RowsAffected() < daVez.size()) fora << naoCarimbadas(c, tabela, chaves, daVez, protocolo);
    }
    return fora;
}

// Stamps the rows of a table without a row version as the send read them:
// each found by its keys and by the value read of every other column the
// memory table carries, so what is stamped is what the city hall received.
// A row changed since the read (its stamp included) keeps its protocol and
// comes back (its key values).
QList<QList<QVariant>> carimbaComoLido(TConsultasPreparadas &c, const TDicionarioClass &dic, const QString &tabela,
                                       const TMemTable *t, const QString &contribuinte,
                                       const QStringList &outrasChaves, const QString &protocolo) {
    const TTabelas *tab = dic.Tabela(tabela);
    if (!t || t->QtLinhas() == 0 || !tab) return {};
    const QStringList chaves = QStringList{QStringLiteral("CAD_CNPJCPF")} + outrasChaves;
    const QList<int> colunas = colunasChave(t, chaves, contribuinte);
    QList<int> colunasLidas;
    QStringList lidas;
    QList<TTypeCampo> tipos;
    for (const TCampos &campo : tab->Campos) {
        const int i = t->IndiceColuna(campo.NomeCampo);
        if (i < 0 || chaves.contains(campo.NomeCampo, Qt::CaseInsensitive) || SqlTemplate::ehVersao(campo.NomeCampo) ||
            !SqlTemplate::ComparavelNoWhere(campo.TipoCampo))
            continue;
        lidas << campo.NomeCampo;
        tipos << campo.TipoCampo;
        colunasLidas << i;
    }
    QList<QList<QVariant>> perdidas;
    for (int l = 0; l < t->QtLinhas(); ++l) {
        QList<QVariant> k;
        for (int i : colunas) k << t->Valor(l, i);
        QStringList onde{ondeChaves(chaves)};
        QList<bool> vazios;
        for (int j = 0; j < lidas.size(); ++j) {
            vazios << SqlTemplate::LidoVazio(tipos[j], t->Valor(l, colunasLidas[j]));
            onde << SqlTemplate::CondicaoLido(dic, tabela, lidas[j], vazios[j], QStringLiteral("L%1").arg(j));
        }
        TQuery &q = c.Consulta("UPDATE " + tabela + " SET PTL_PROTOCOLORECEB = :ptl_protocoloreceb WHERE " +
                               onde.join(QStringLiteral(" AND ")));
        q.ParamByName(QStringLiteral("ptl_protocoloreceb"), protocolo);
        ligaChaves(q, k);
        for (int j = 0; j < lidas.size(); ++j)
            if (!vazios[j]) q.ParamByName(QStringLiteral("L%1").arg(j), t->Valor(l, colunasLidas[j]));
        q.ExecSQL();
        if (q.RowsAffected() < 1 && !perdidas.contains(k)) perdidas << k;
    }
    // A row found holding this protocol already was stamped by this same reply.
    return perdidas.isEmpty() ? perdidas : naoCarimbadas(c, tabela, chaves, perdidas, protocolo);
}

// The receivable of a receipt file, when the database has its table.
void gravaRecebivel(TConsultasPreparadas &c, const QStringList &nomes, const QStringList &valores,
                    QStringList &avisos) {
    bool existe = false;
    TConexao *db = c.Database();
    for (const QString &t : GetTabelasBanco(db, false))
        if (t.compare(QLatin1String("MOVRECEBER"), Qt::CaseInsensitive) == 0) existe = true;
    if (!existe) {
        avisos << QStringLiteral("Tabela MOVRECEBER não existe no banco: recebível não gravado.");
        return;
    }
    if (nomes.size() != 14)
        throw Exception(QStringLiteral("Seção <MOVRECEBER> com %1 colunas (esperadas 14)").arg(nomes.size()));
    QStringList colunas;
    for (const QString &c : GetFieldsInterno(QStringLiteral("MOVRECEBER"), db)) colunas << c.trimmed().toUpper();
    const Secao s = montaSecao(
        QStringLiteral("MOVRECEBER"), nomes, valores,
        [](int p) {
            if (p <= 6 || p == 11 || p == 12) return Forma::Inteiro;
            if (p == 7 || p == 8) return Forma::Data;
            if (p == 9) return Forma::Numero;
            return Forma::Texto;
        },
        [](const QString &) -> const TCampos * { return nullptr; }, colunas);
    gravaSecao(c, s, {s.nomes[0]}, {inteiro(valores[0], s.nomes[0])}, int(s.nomes.size()));
}

// Payment-slip layout: description line, then the text up to a line `"/>`;
// stored when no layout has that description.
void gravaLayoutBoleto(TConsultasPreparadas &c, const QStringList &ls) {
    for (int i = 0; i < ls.size(); ++i) {
        if (ls[i].trimmed() != QLatin1String("<LAYOUTBOLETO>")) continue;
        if (i + 2 >= ls.size()) throw Exception(QStringLiteral("Seção <LAYOUTBOLETO> incompleta no retorno"));
        const QString descricao = valorNome(ls[i + 1]);
        QStringList corpo{ls[i + 2].mid(ls[i + 2].indexOf('"') + 1)};
        int j = i + 3;
        while (j < ls.size() && ls[j] != QLatin1String("\"/>")) corpo << ls[j++];
        if (j >= ls.size()) throw Exception(QStringLiteral("Seção <LAYOUTBOLETO> sem fim no retorno"));
        if (conta(c, QStringLiteral("RELBOLETO"), {QStringLiteral("RLB_DESCRICAO")}, {descricao}) == 0) {
            InsereComProximoCodigo(
                QStringLiteral("RELBOLETO"), QStringLiteral("RLB_CODIGO"),
                [&](int cod) {
                    insere(c, QStringLiteral("RELBOLETO"), {"RLB_CODIGO", "RLB_DESCRICAO", "RLB_TEMPLATE"},
                           {cod, descricao, corpo.join(QStringLiteral("\r\n"))});
                },
                {}, c.Database());
        }
        return;
    }
}

// The city hall's company, only into an empty table and with a CNPJ.
void gravaEmpresaSeVazia(TConsultasPreparadas &c, const QStringList &ls) {
    QList<QVariant> emp;
    if (!leEmpresa(ls, false, &emp)) return;
    TQuery q(c.Database());
    q.SetText(QStringLiteral("SELECT COUNT(*) AS QTREG FROM EMPRESA"));
    q.Open();
    if (q.AsInteger(QStringLiteral("QTREG")) == 0 && !retorno::SoNumero(emp[7].toString().trimmed()).isEmpty())
        insere(c, QStringLiteral("EMPRESA"), kColunasEmpresa, emp);
}

// Runs the import in a savepoint of the open transaction, or in a
// transaction of its own; nothing of it stays written when it fails.
void emTransacao(TConexao *db, const std::function<void()> &corpo) { EmTransacao(*db, corpo); }

} // namespace

QStringList CityHallExchange::GeraBoleto(const QByteArray &resposta, const QList<const TMemTable *> &datasets) {
    return geraBoleto(retorno::linhasDe(resposta), datasets);
}

QStringList CityHallExchange::geraBoleto(const QStringList &ls, const QList<const TMemTable *> &datasets) {
    const TDicionarioClass &dic = Dicionario ? *Dicionario : dicionarioPadrao();
    TConexao *db = Transmissao();
    QStringList avisos, naoCarimbadas;
    TConsultasPreparadas propria(db);
    TConsultasPreparadas &c =
        ConsultasImportacao && ConsultasImportacao->Database() == db ? *ConsultasImportacao : propria;
    emTransacao(db, [&] {
        QStringList nomes, valores;
        if (colunasSecao(ls, QStringLiteral("LANCDEBITOS"), &nomes, &valores)) {
            if (nomes.size() != 22)
                throw Exception(QStringLiteral("Seção <LANCDEBITOS> com %1 colunas (esperadas 22)").arg(nomes.size()));
            const Secao s = montaSecao(
                QStringLiteral("LANCDEBITOS"), nomes, valores,
                [](int p) {
                    if (p <= 6) return Forma::Inteiro;
                    if (p == 9 || p == 10) return Forma::Data;
                    if (p >= 11 && p <= 15) return Forma::Numero;
                    return Forma::Texto;
                },
                [&](const QString &n) -> const TCampos * {
                    static thread_local TCampos c;
                    return dic.GetpFCampos(QStringLiteral("LANCDEBITOS"), n, c) ? &c : nullptr;
                },
                colunasDoDic(dic, QStringLiteral("LANCDEBITOS")));
            static const QStringList chaves = {"CDT_TIPOCADASTRO", "CDT_NUMERO", "LCT_ANODEBITO",
                                               "DVD_CODIGO", "LCT_NRPARCELA", "LCT_NRPARCELASUB"};
            QList<QVariant> chave;
            for (int i = 0; i < 6; ++i) {
                // Read as integers: a fraction is refused, not rounded into another key.
                const QVariant k = s.valores[i];
                const qlonglong n = k.toLongLong();
                if (k.typeId() != QMetaType::LongLong)
                    throw Exception("'" + valores[i] + "' não é um inteiro válido para a chave " + chaves[i] + " de LANCDEBITOS");
                if (n < INT_MIN || n > INT_MAX)
                    throw Exception("O valor " + valores[i] + " não cabe na chave " + chaves[i] + " de LANCDEBITOS");
                chave << int(n);
            }
            // A repeated debit keeps its last column.
            gravaSecao(c, s, chaves, chave, 21);
            gravaBanco(c, ls, true, avisos);
            gravaConta(c, ls, true, avisos);
            QList<QVariant> emp;
            if (leEmpresa(ls, true, &emp)) {
                c.Consulta(QStringLiteral("DELETE FROM EMPRESA")).ExecSQL();
                insere(c, QStringLiteral("EMPRESA"), kColunasEmpresa, emp);
            } else {
                avisos << QStringLiteral("Retorno sem a seção <EMPRESA>: empresa mantida.");
            }
        }
        // Without a debit (a month with nothing due) the reply has no slip: straight to the stamps.

        const QString prot = FProtocoloRecebimento;
        const bool nfse = FEmissorNFSe == QLatin1String("S");
        auto ds = [&](int i) { return i < datasets.size() ? datasets[i] : nullptr; };
        const QString cnpj = QStringLiteral("CAD_CNPJCPF");
        // A note changed since the send read it is not what the city hall
        // received: it keeps no stamp, and the month is to be sent again.
        auto alteradas = [&](const QString &tipo, const QList<QList<QVariant>> &fora) {
            for (const QList<QVariant> &k : fora)
                naoCarimbadas << tipo + QChar(u' ') + k[1].toString().trimmed() + QChar(u'/') + k[2].toString();
        };
        if (!nfse) {
            alteradas(QStringLiteral("NF Anulada"),
                      carimba(c, "NFANULADA", ds(0), cnpj, {"NFA_SERIE", "NFA_NUMERONF"}, prot, false, true));
            alteradas(QStringLiteral("NF Emitida"),
                      carimba(c, "NFEMITIDA", ds(1), cnpj,
                              {"NFE_SERIE", "NFE_NUMERONF", "NFE_DTEMISSAO", "NFE_QAMANO", "NFE_QAMMES"}, prot, false,
                              true));
        }
        alteradas(QStringLiteral("NF Recebida"),
                  carimba(c, "NFRECEBIDA", ds(2), cnpj, {"NFR_SERIE", "NFR_NUMERONF", "NFR_DTEMISSAO", "PDT_CNPJCPF"},
                          prot, false, true));
        // The registers without a row version, named by their period.
        auto periodo = [](const QVariant &mes, const QVariant &ano) {
            return QStringLiteral("%1/%2").arg(mes.toInt(), 2, 10, QChar(u'0')).arg(ano.toInt());
        };
        for (const QList<QVariant> &k : carimbaComoLido(c, dic, "DESPESAS", ds(3), cnpj, {"DCT_ANO", "DCT_MES"}, prot))
            naoCarimbadas << QStringLiteral("Despesas ") + periodo(k[2], k[1]);
        for (const QList<QVariant> &k :
             carimbaComoLido(c, dic, "MOVPLANOCTABC", ds(4), cnpj, {"MBC_ANO", "MBC_MES", "PBC_CONTA"}, prot))
            naoCarimbadas << QStringLiteral("Plano de contas ") + k[3].toString().trimmed() + QChar(u' ') + periodo(k[2], k[1]);
        for (const QList<QVariant> &k : carimbaComoLido(c, dic, "DECLARACAOMOV", ds(5), cnpj, {"DCM_ANO", "DCM_MES"}, prot))
            naoCarimbadas << QStringLiteral("Declaração sem movimento ") + periodo(k[2], k[1]);
        for (const QList<QVariant> &k : carimbaComoLido(c, dic, "DECLARACAOANUAL", ds(7), cnpj, {"DEA_ANO"}, prot))
            naoCarimbadas << QStringLiteral("Informações anuais ") + QString::number(k[1].toInt());

        // Stamps without their protocol row would show the month transmitted
        // with no receipt: such a reply is incomplete and nothing of it stays.
        QStringList v;
        if (!leProtocolo(ls, &v))
            throw Exception(QStringLiteral("Resposta do servidor incompleta: sem a seção <PROTORECEBIQAM>; "
                                           "nada foi gravado e o mês continua a transmitir"));
        const QStringList apagados = gravaProtocolo(c, v, Anterior::Apaga);
        const QStringList tabelasMes = {"NFANULADA", "NFEMITIDA", "NFRECEBIDA", "DESPESAS", "MOVPLANOCTABC", "DECLARACAOMOV"};
        for (int i = nfse ? 2 : 0; i < tabelasMes.size(); ++i)
            if (ds(i)) marcaSemRecibo(c, dic, tabelasMes[i], v[5], apagados, v[2]);
        if (!naoCarimbadas.isEmpty()) {
            // The protocol is kept, as a change after the send leaves it: outdated.
            TQuery &q = c.Consulta(QStringLiteral("UPDATE PROTORECEBIQAM SET PTL_ATUALIZADO = 'N' WHERE PTL_PROTOCOLORECEB = :ptl"));
            q.ParamByName(QStringLiteral("ptl"), v[2]);
            q.ExecSQL();
        }
        if (Aceita.Confirma && !Aceita.Confirma())
            throw ETarefaCancelada(QStringLiteral("A espera pela gravação foi encerrada; nada foi gravado"));
    });
    for (const QString &a : avisos) GravaLogException(a);
    return naoCarimbadas;
}

void GeraBoletoLOCAL(const QStringList &ls, const QList<const TMemTable *> &tabelas, const QString &protocolo,
                     const QString &emissorNFSe, TConexao *db, const std::function<void(const QString &)> &memo) {
    auto aviso = [&](const QString &t) {
        if (memo) memo(t);
    };
    QStringList avisos;
    TConsultasPreparadas c(db);
    emTransacao(db, [&] {
        QStringList nomes, valores;
        // Without a receivable the file carries no slip: straight to the stamps.
        if (colunasSecao(ls, QStringLiteral("MOVRECEBER"), &nomes, &valores)) {
            gravaRecebivel(c, nomes, valores, avisos);
            gravaBanco(c, ls, false, avisos);
            gravaConta(c, ls, false, avisos);
            gravaLayoutBoleto(c, ls);
            gravaEmpresaSeVazia(c, ls);
        }

        auto t = [&](int i) { return i < tabelas.size() ? tabelas[i] : nullptr; };
        // The file's memory tables hold the taxpayer in CDT_NUMERO.
        const QString num = QStringLiteral("CDT_NUMERO");
        if (emissorNFSe != QLatin1String("S")) {
            carimba(c, "NFANULADA", t(0), num, {"NFA_SERIE", "NFA_NUMERONF"}, protocolo, true);
            carimba(c, "NFEMITIDA", t(1), num, {"NFE_SERIE", "NFE_NUMERONF"}, protocolo, true);
        }
        carimba(c, "NFRECEBIDA", t(2), num, {"NFR_SERIE", "NFR_NUMERONF"}, protocolo, true);
        carimba(c, "DESPESAS", t(3), num, {"DCT_ANO", "DCT_MES"}, protocolo);

        QStringList v;
        if (!leProtocolo(ls, &v)) {
            aviso(QStringLiteral("ERRO: Arquivo não foi validado pela prefeitura!"));
            return;
        }
        gravaProtocolo(c, v, Anterior::Retifica);
    });
    for (const QString &a : avisos) {
        aviso(a);
        GravaLogException(a);
    }
}

QString TextoXmlArquivoRetorno(const QStringList &linhas) {
    QString t;
    for (QString l : linhas) t += l.replace('&', 'E') + '\n';
    return t.remove(QStringLiteral("<>")).remove(QStringLiteral("</>"));
}

void ProcessaArquivoRetorno(const QString &arquivo, TConexao *db, const std::function<void(const QString &)> &memo) {
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) throw Exception("Não foi possível abrir o arquivo " + arquivo + ": " + f.errorString());
    const QStringList ls = retorno::linhasDe(f.readAll());
    DocumentoXml doc;
    doc.Texto = TextoXmlArquivoRetorno(ls);
    try {
        doc.Ativa();
    } catch (const Exception &e) {
        throw Exception("Arquivo recebido inválido: " + e.Message());
    }
    TTabelasMemoria tabs = CriaTabelasDeMemoria();
    const QString protocolo = retorno::pegaApenasoValor(retorno::ConsultaValor(ls, QStringLiteral("PROTOCOLORECEBIMENTO")).toString());
    const QString nfse = retorno::pegaApenasoValor(retorno::ConsultaValor(ls, QStringLiteral("PTL_EMISSORNFSE")).toString());
    QString contribuinte = retorno::ConsultaValor(ls, QStringLiteral("CTB_CNPJ")).toString();
    if (contribuinte.trimmed().isEmpty()) contribuinte = retorno::ConsultaValor(ls, QStringLiteral("CAD_CNPJCPF")).toString();
    if (memo) memo(LinhaGeraLog(QStringLiteral("------- Ínicio do processo VARDO MENSAL -------")));
    QList<TMemTable *> lista;
    for (int i = 0; i < 14; ++i) lista << (i == 5 ? nullptr : tabs[i].get());
    atualizaVardoMensal20(doc.Raiz(), lista, contribuinte, QStringLiteral("0"));
    GeraBoletoLOCAL(ls, {tabs[1].get(), tabs[0].get(), tabs[2].get(), tabs[3].get()}, protocolo, nfse, db, memo);
    if (memo) {
        memo("Inscricão do Contribuinte = " + contribuinte);
        if (!protocolo.trimmed().isEmpty()) memo("Protocolo de recebebimento = " + protocolo);
        memo(LinhaGeraLog(QStringLiteral("------- Fim do processo VARDO MENSAL -------")));
    }
}
