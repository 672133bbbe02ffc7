/*
 * Exposes a fixed set of named functions to report scripts. FuncoesRelatorio is the catalogue of
 * name, class, category and display signature, FuncaoRel holds the plain C++ implementations, and
 * TFuncoesRelatorioJS converts script values and runs each implementation through executa, which
 * turns C++ exceptions into script errors. RegistraFuncoesRelatorio puts the bridge object on the
 * engine's global object under kPonte and copies each catalogue name from it as a global, and
 * RemoveFuncoesRelatorio deletes those globals. Each catalogue name must match an invokable method
 * of the bridge, because registration looks the method up by that name.
 */
#include "funcoesrelatorio.h"
#include "funcoesrelatoriojs.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/leitura/rotinasleitura.h"
#include "foundation/rotinasprograma.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "reports/motor/scriptrel.h"
#include <QFileInfo>
#include <QJSEngine>
#include <optional>

namespace {
// The name and class are read as Latin-1, and the signature as UTF-8.
TFuncaoRelatorio f(const char *nome, const char *classe, const QString &categoria, const char *assinatura) {
    return {QString::fromLatin1(nome), QString::fromLatin1(classe), categoria, QString::fromUtf8(assinatura)};
}

// Every database function goes through this, so a missing connection becomes an EDatabaseError
// with a readable message instead of a null dereference.
TConexao &principal() {
    TConexao *db = GetDatabase();
    if (!db) throw EDatabaseError(QStringLiteral("Não há conexão com o banco de dados."));
    return *db;
}

// Tables of another product's schema: without them the function cannot work,
// and the report author gets told which table is missing.
void exigeTabelas(const QString &funcao, const QStringList &tabelas) {
    // Tables are checked in the given order, and the first missing one is named in the error.
    for (const QString &t : tabelas)
        if (!TabelaCriadaBanco(&principal(), t))
            throw EDatabaseError(QStringLiteral("A função %1 precisa da tabela %2, que não existe neste banco de dados.")
                                     .arg(funcao, t));
}
// Refuses before building a text of that many characters.
void exigeTamanho(const char *funcao, qint64 caracteres) {
    // A count equal to the limit passes; only a count above it throws.
    if (caracteres > LimiteTextoFuncaoRelatorio) throw ELimiteFuncaoRelatorio(QString::fromLatin1(funcao));
}
} // namespace

// The limit counts characters, so the message multiplies it by sizeof(QChar), two bytes, and
// divides by 1 MiB using integer division. A limit of 1,048,576 characters reads as 2 MB.
ELimiteFuncaoRelatorio::ELimiteFuncaoRelatorio(const QString &funcao)
    : Exception(QStringLiteral("o texto de %1 passaria do limite de %2 MB")
                    .arg(funcao)
                    .arg(LimiteTextoFuncaoRelatorio * qint64(sizeof(QChar)) / (1024 * 1024)),
                QStringLiteral("ELimiteFuncaoRelatorio")) {}

// The list is a function-local static, built once on first call. Its order is the order in which
// the globals are registered and removed.
const QList<TFuncaoRelatorio> &FuncoesRelatorio() {
    const QString &d = CategoriaDesenvolvimento;
    const QString &bd = CategoriaDesenvolvimentoBD;
    static const QList<TFuncaoRelatorio> lista{
        f("Arredondamento", "TArredondamento", d,
          "function Arredondamento(Valor: Double;NroCasas: Integer):Double;"),
        f("PegaValorPorExtenso", "TPegaValorPorExtenso", d,
          "function PegaValorPorExtenso(const aValor: Double): string;"),
        f("RetornaMesExtenso", "TRetornaMesExtenso", d, "function RetornaMesExtenso(vMes: integer) : string;"),
        f("FormataCNPJCPF", "TFormataCNPJCPF", d, "function FormataCNPJCPF(TipoPessoa, Texto:String):String;"),
        f("FormataCEP", "TFormataCEP", d, "function FormataCEP(Texto: String): String;"),
        f("FormataFone", "TFormataFone", d, "function FormataFone(Numero:String):String;"),
        f("FormataMinutosEmHoras", "TFormataMinutosEmHoras", d,
          "function FormataMinutosEmHoras(Minutos:Integer):String;"),
        f("FormataMinutosEmHoras2", "TFormataMinutosEmHoras2", d,
          "function FormataMinutosEmHoras2(vMinutos: Double): string;"),
        f("CalcVlrCorrigido", "TCalculaValorCorrigido", d,
          "function CalcVlrCorrigido(SaldoReceber, VlrJuro, MultaPerc: Double; dtVenc: TDateTime): String;"),
        f("GetQtMesesPeriodo", "TCalculaQtMeses", d,
          "function GetQtMesesPeriodo( aData : TDateTime; aAno, aMes : Integer ):Integer;"),
        f("BuscaValorCorrecao", "TBuscaValorCorrecao", d,
          "function BuscaValorCorrecao(MoedaCorrecao: String; VlrParcela: Double; dtVencimento: TDate):String;"),
        f("BuscaValorBancoDados", "TBuscaValorBancoDados", bd,
          "function BuscaValorBancoDados( aComandoSQL : String; aCampoRetorno : String ):Variant;"),
        f("BuscaMemoBancoDados", "TBuscaMemoBancoDados", bd,
          "function BuscaMemoBancoDados(const pComandoSQL, pCampoRetorno : String) : String;"),
        f("GetPathApplicacaoSemBarra", "TGetPathApplicacaoSemBarra", d, "function GetPathApplicacaoSemBarra:string;"),
        f("GetPathFileExists", "TGetPathFileExists", d, "function GetPathFileExists(aPath:String):Boolean;"),
        f("InputBox", "TInputBox", d, "function InputBox(const ACaption, APrompt, ADefault: string): string;"),
        f("PegaValorPorExtensoSemMoeda", "TPegaValorPorExtensoSemMoeda", d,
          "function PegaValorPorExtensoSemMoeda(const aValor: Double): string;"),
        f("AnsiUpperCase", "TAnsiUpperCase", d, "function AnsiUpperCase(Texto: String):String;"),
        f("AnsiLowerCase", "TAnsiLowerCase", d, "function AnsiLowerCase(Texto: String):String;"),
        f("ReplaceString", "TReplaceString", d,
          "function ReplaceString( const TextoAntigo, NovoTexto : String; var TextoCompleto : String) : String;"),
        f("FormataM2", "TFormataM2", bd,
          "function FormataM2(M2: String;nrUnidade,CodImovel,AnoExercicio: Integer):string;"),
    };
    return lista;
}

namespace FuncaoRel {

// Round_ takes the number of places first and the value second, the reverse of the script's order.
double Arredondamento(double valor, int nroCasas) { return Round_(nroCasas, valor); }

QString PegaValorPorExtenso(double valor) {
    return VExtenso(valor, QStringLiteral("Real"), QStringLiteral("Reais"), QStringLiteral("Centavo"),
                    QStringLiteral("Centavos"));
}

QString FormataMinutosEmHoras2(double minutos) { return HoraTotal(minutos); }

QString CalcVlrCorrigido(double saldoReceber, double vlrJuro, double multaPerc, const QDateTime &vencimento,
                         const QDateTime &agora) {
    return ::CalcVlrCorrigido(saldoReceber, vlrJuro, multaPerc, vencimento, agora);
}

// The arguments are reordered to (ano, mes, data) for CalculaQtMeses.
int GetQtMesesPeriodo(const QDate &data, int ano, int mes) { return CalculaQtMeses(ano, mes, data); }

// The three tables are checked before any query runs. The global takes today's date before the due
// date, and the result is formatted with the "#0.00" pattern.
QString BuscaValorCorrecao(const QString &moedaCorrecao, double vlrParcela, const QDate &vencimento,
                           const QDate &hoje) {
    exigeTabelas(QStringLiteral("BuscaValorCorrecao"),
                 {QStringLiteral("MOEDA"), QStringLiteral("MOVINDICES"), QStringLiteral("PARAMETRO")});
    return Formats::FormatFloat(QStringLiteral("#0.00"),
                                ::BuscaValorCorrecao(moedaCorrecao, &principal(), vlrParcela, hoje, vencimento));
}

// principal() is called only so that a missing connection throws here, because the global function
// is not given a connection.
QString BuscaValorBancoDados(const QString &comandoSql, const QString &campoRetorno) {
    principal();
    return ::BuscaValorBancoDados(comandoSql, campoRetorno);
}

QString BuscaMemoBancoDados(const QString &comandoSql, const QString &campoRetorno) {
    principal();
    return ::BuscaMemoBancoDados(comandoSql, campoRetorno);
}

QString GetPathApplicacaoSemBarra() { return ::GetPathApplicacaoSemBarra(); }

// An empty path gives false without touching the file system, and a directory gives false because
// only regular files count.
bool GetPathFileExists(const QString &caminho) { return !caminho.isEmpty() && QFileInfo(caminho).isFile(); }

// valor starts as the default. The default is returned when input reports false; otherwise the
// result is whatever input left in valor.
QString InputBox(const QString &titulo, const QString &pergunta, const QString &padrao) {
    QString valor = padrao;
    return prompt().input(titulo, pergunta, valor) ? valor : padrao;
}

QString PegaValorPorExtensoSemMoeda(double valor) { return VExtensoSemMoeda(QStringLiteral("M"), valor); }
// A case change may lengthen a text (ß: SS), at most three times.
QString AnsiUpperCase(const QString &texto) {
    // The size is widened to qint64 before multiplying, so a very long text cannot overflow int in
    // the check.
    exigeTamanho("AnsiUpperCase", qint64(texto.size()) * 3);
    return texto.toUpper();
}
QString AnsiLowerCase(const QString &texto) {
    exigeTamanho("AnsiLowerCase", qint64(texto.size()) * 3);
    return texto.toLower();
}

QString ReplaceString(const QString &textoCompleto, const QString &procura, const QString &troca) {
    // This first check refuses an input or a replacement that is already past the limit, before
    // any counting.
    exigeTamanho("ReplaceString", qMax(textoCompleto.size(), troca.size()));
    // Returns early on an empty search text, because replacing an empty text would insert troca
    // between every character.
    if (procura.isEmpty()) return textoCompleto;
    // Counted with overlaps: never less than the replacements made.
    const qint64 vezes = textoCompleto.count(procura, Qt::CaseSensitive);
    // The worst-case length is the original size plus the growth of each replacement, and a
    // replacement that is not longer adds nothing. For example, 10 characters with 3 matches of a
    // 2-character text replaced by 5 characters gives 10 + 3 × 3 = 19.
    exigeTamanho("ReplaceString", textoCompleto.size() + vezes * qMax<qint64>(0, troca.size() - procura.size()));
    return QString(textoCompleto).replace(procura, troca, Qt::CaseSensitive);
}

// Splits on each "-_" pair and drops any lone '-' or '_'. For example, "12-_34-5_6" gives "12" and
// "3456". An empty piece between two pairs is kept, but an empty last piece is not.
QStringList PedacosM2(const QString &m2) {
    QStringList pedacos;
    QString atual;
    for (int i = 0; i < m2.size(); ++i) {
        if (m2.mid(i, 2) == QLatin1String("-_")) {
            pedacos << atual;
            atual.clear();
            ++i;
            continue;
        }
        if (m2[i] != '-' && m2[i] != '_') atual += m2[i];
    }
    if (!atual.isEmpty()) pedacos << atual;
    return pedacos;
}

// The unit's position is its 1-based rank among the property's units not cancelled by the end of
// the exercise year, ordered by number, and that rank selects the piece. With active units 101,
// 102 and 201, unit 102 is rank 2 and gets the second piece. A unit that is not found, or a rank
// past the last piece, gives an empty text.
QString FormataM2(const QString &m2, int nrUnidade, int codImovel, int anoExercicio) {
    // When SoNumero of m2 is empty, this returns before any table check or query.
    if (SoNumero(m2).isEmpty()) return QString();
    exigeTabelas(QStringLiteral("FormataM2"), {TabelaUnidadesImovel});
    TQuery q(&principal());
    q.SQL << QStringLiteral("SELECT UNA_NRUNIDADE FROM ") + TabelaUnidadesImovel
          << QStringLiteral("WHERE IMO_CODIGO = :IMO_CODIGO")
          << QStringLiteral("AND (UNA_DTCANCELAMENTO IS NULL OR UNA_DTCANCELAMENTO > :FIMEXERCICIO)")
          << QStringLiteral("ORDER BY UNA_NRUNIDADE");
    q.ParamByName(QStringLiteral("IMO_CODIGO"), codImovel);
    q.ParamByName(QStringLiteral("FIMEXERCICIO"), QDate(anoExercicio, 12, 31));
    q.Open();
    int posicao = 0;
    for (int i = 1; !q.Eof(); q.Next(), ++i)
        if (q.FieldByName(QStringLiteral("UNA_NRUNIDADE")).toInt() == nrUnidade) {
            posicao = i;
            break;
        }
    const QStringList pedacos = PedacosM2(m2);
    return posicao >= 1 && posicao <= pedacos.size() ? pedacos[posicao - 1] : QString();
}

} // namespace FuncaoRel

// ---- the script engine's side ----

namespace {
// Day zero of the report language's day counts. It is built once and shared.
const QDateTime &inicioDatas() {
    static const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
    return base;
}
} // namespace

// A JavaScript Date is used as is. A number is a day count whose fraction is the time of day, so
// 1.5 is noon of the day after the base. A string is tried first as a date-time, then as a date at
// midnight; anything else throws.
QDateTime TFuncoesRelatorioJS::dataHora(const QJSValue &v) {
    if (v.isDate()) return v.toDateTime();
    if (v.isNumber()) {
        // A day count as the report language keeps dates (days since 30/12/1899).
        return inicioDatas().addMSecs(qint64(v.toNumber() * 86400000.0));
    }
    QDateTime r;
    if (v.isString() && Formats::TryStrToDateTime(v.toString(), r)) return r;
    QDate d;
    if (v.isString() && Formats::TryStrToDate(v.toString(), d)) return QDateTime(d, QTime(0, 0));
    throw Exception(QStringLiteral("'%1' não é uma data válida.").arg(v.toString()));
}

// Turns a bad date into a script error and returns nullopt, so callers give back undefined without
// running the function.
std::optional<QDateTime> TFuncoesRelatorioJS::dataHoraNoMotor(const QJSValue &v) {
    try {
        return dataHora(v);
    } catch (const Exception &e) {
        m_engine.throwError(e.Message());
    }
    return std::nullopt;
}

// A function that reads the database or asks the user runs on the report's
// thread (its connection, its prompt); the others run here, where the
// program's memory is watched while they work. A text past the limit stops
// the report's code, even code that catches the error.
template <typename F> QJSValue TFuncoesRelatorioJS::executa(F &&fn, bool naThreadDoRelatorio) {
    try {
        // r stays empty until the function returns, and it is emplaced on whichever thread runs
        // fn.
        std::optional<decltype(fn())> r;
        if (naThreadDoRelatorio) NaThreadDoRelatorio([&] { r.emplace(fn()); });
        else r.emplace(fn());
        // Only text results are measured here, which also covers functions that do no check of
        // their own. The message names "uma função" because the actual function is not known at
        // this point.
        if constexpr (std::is_same_v<decltype(fn()), QString>)
            if (r->size() > LimiteTextoFuncaoRelatorio) throw ELimiteFuncaoRelatorio(QStringLiteral("uma função"));
        return QJSValue(*r);
    } catch (const ELimiteFuncaoRelatorio &e) {
        SinalizaLimiteFuncaoScript(e.Message());
        m_engine.throwError(e.Message());
    } catch (const EAbort &) {
        m_engine.throwError(QStringLiteral("Operação cancelada"));
    } catch (const Exception &e) {
        // Database errors also pass their engine text on to SinalizaTextoMotorScript before being
        // thrown into the script.
        if (const auto *banco = dynamic_cast<const EDatabaseError *>(&e)) SinalizaTextoMotorScript(e.Message(), banco->TextoMotor);
        m_engine.throwError(e.Message());
    } catch (const std::exception &e) {
        m_engine.throwError(QString::fromLocal8Bit(e.what()));
    }
    // Reached only after throwError; the engine reports the pending error, and the undefined value
    // is not used.
    return QJSValue();
}

QJSValue TFuncoesRelatorioJS::Arredondamento(double valor, int casas) {
    return executa([&] { return FuncaoRel::Arredondamento(valor, casas); });
}
QJSValue TFuncoesRelatorioJS::PegaValorPorExtenso(double valor) {
    return executa([&] { return FuncaoRel::PegaValorPorExtenso(valor); });
}
QJSValue TFuncoesRelatorioJS::RetornaMesExtenso(int mes) {
    return executa([&] { return ::RetornaMesExtenso(mes); });
}
QJSValue TFuncoesRelatorioJS::FormataCNPJCPF(const QString &tipo, const QString &texto) {
    return executa([&] { return ::FormataCNPJCPF(tipo, texto); });
}
QJSValue TFuncoesRelatorioJS::FormataCEP(const QString &texto) {
    return executa([&] { return ::FormataCEP(texto); });
}
QJSValue TFuncoesRelatorioJS::FormataFone(const QString &numero) {
    return executa([&] { return ::FormataFone(numero); });
}
QJSValue TFuncoesRelatorioJS::FormataMinutosEmHoras(int minutos) {
    return executa([&] { return ::FormataMinutosEmHoras(minutos); });
}
QJSValue TFuncoesRelatorioJS::FormataMinutosEmHoras2(double minutos) {
    return executa([&] { return FuncaoRel::FormataMinutosEmHoras2(minutos); });
}
// The due date is converted before executa runs and outside its handlers, so a bad date reaches
// the script as the message from dataHora.
QJSValue TFuncoesRelatorioJS::CalcVlrCorrigido(double saldo, double juro, double multa, const QJSValue &venc) {
    const std::optional<QDateTime> d = dataHoraNoMotor(venc);
    if (!d) return QJSValue();
    return executa([&] { return FuncaoRel::CalcVlrCorrigido(saldo, juro, multa, *d); });
}
QJSValue TFuncoesRelatorioJS::GetQtMesesPeriodo(const QJSValue &data, int ano, int mes) {
    const std::optional<QDateTime> d = dataHoraNoMotor(data);
    if (!d) return QJSValue();
    return executa([&] { return FuncaoRel::GetQtMesesPeriodo(d->date(), ano, mes); });
}
QJSValue TFuncoesRelatorioJS::BuscaValorCorrecao(const QString &moeda, double valor, const QJSValue &venc) {
    const std::optional<QDateTime> d = dataHoraNoMotor(venc);
    if (!d) return QJSValue();
    // Only the date part of the due date is passed on, so any time of day is dropped.
    return executa([&] { return FuncaoRel::BuscaValorCorrecao(moeda, valor, d->date()); }, true);
}
QJSValue TFuncoesRelatorioJS::BuscaValorBancoDados(const QString &sql, const QString &campo) {
    return executa([&] { return FuncaoRel::BuscaValorBancoDados(sql, campo); }, true);
}
QJSValue TFuncoesRelatorioJS::BuscaMemoBancoDados(const QString &sql, const QString &campo) {
    return executa([&] { return FuncaoRel::BuscaMemoBancoDados(sql, campo); }, true);
}
QJSValue TFuncoesRelatorioJS::GetPathApplicacaoSemBarra() {
    return executa([&] { return FuncaoRel::GetPathApplicacaoSemBarra(); }, true);
}
QJSValue TFuncoesRelatorioJS::GetPathFileExists(const QString &caminho) {
    return executa([&] { return FuncaoRel::GetPathFileExists(caminho); }, true);
}
QJSValue TFuncoesRelatorioJS::InputBox(const QString &titulo, const QString &pergunta, const QString &padrao) {
    return executa([&] { return FuncaoRel::InputBox(titulo, pergunta, padrao); }, true);
}
QJSValue TFuncoesRelatorioJS::PegaValorPorExtensoSemMoeda(double valor) {
    return executa([&] { return FuncaoRel::PegaValorPorExtensoSemMoeda(valor); });
}
QJSValue TFuncoesRelatorioJS::AnsiUpperCase(const QString &texto) {
    return executa([&] { return FuncaoRel::AnsiUpperCase(texto); });
}
QJSValue TFuncoesRelatorioJS::AnsiLowerCase(const QString &texto) {
    return executa([&] { return FuncaoRel::AnsiLowerCase(texto); });
}
QJSValue TFuncoesRelatorioJS::ReplaceString(const QString &completo, const QString &procura, const QString &troca) {
    return executa([&] { return FuncaoRel::ReplaceString(completo, procura, troca); });
}
QJSValue TFuncoesRelatorioJS::FormataM2(const QString &m2, int unidade, int imovel, int ano) {
    return executa([&] { return FuncaoRel::FormataM2(m2, unidade, imovel, ano); }, true);
}

namespace {
const QString kPonte = QStringLiteral("__FuncoesRelatorio");
}

void RegistraFuncoesRelatorio(QJSEngine &engine) {
    // The bridge is created with new and is not deleted here.
    auto *ponte = new TFuncoesRelatorioJS(engine);   // lives as long as the engine
    QJSValue objeto = engine.newQObject(ponte);
    QJSValue global = engine.globalObject();
    global.setProperty(kPonte, objeto);
    // Each global is the bridge's method of that name, so scripts can call Arredondamento(...)
    // without the __FuncoesRelatorio prefix.
    for (const TFuncaoRelatorio &fn : FuncoesRelatorio()) global.setProperty(fn.nome, objeto.property(fn.nome));
}

// Deletes the globals first and the bridge property last. The bridge object itself is not deleted
// here.
void RemoveFuncoesRelatorio(QJSEngine &engine) {
    QJSValue global = engine.globalObject();
    for (const TFuncaoRelatorio &fn : FuncoesRelatorio()) global.deleteProperty(fn.nome);
    global.deleteProperty(kPonte);
}

// The registrar is stored under the kPonte key, and DesinstalaFuncoesRelatorio removes it by that
// same key.
void InstalaFuncoesRelatorio() { AdicionaRegistradorScript(kPonte, &RegistraFuncoesRelatorio); }
void DesinstalaFuncoesRelatorio() { RemoveRegistradorScript(kPonte); }
