/*
 * Reads a period's issued notes, joined with their issuer, taker and items, and writes them to a
 * text file of fixed-width records, with an optional second file of the period's cancelled notes.
 * Exporta drives the run: LeNotas gives one row per note item, each becoming a type 1 and a type 2
 * record, and LeCanceladas gives one record per cancellation. EscolheArquivo picks the path and
 * GravaLinhas writes it. Both readers go through abre, which adds the issuer filter and the order
 * and binds the period. ArquivoRPS and ArquivoCanceladas are cleared first and set only after
 * their file is written.
 */
#include "exportarps.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/textcodec.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

const char *const MsgSemNotas = "Nenhuma emissão de NF não localizada nesse período";
const char *const MsgExportado = "Arquivo exportado com sucesso\r\n";

QString E(const QString &t, int largura) { return Formatar(t, largura, true, ' '); }
QString D(const QString &t, int largura) { return Formatar(t, largura, false, '0'); }
QString brancos(int n) { return QString(n, ' '); }
QString zeros(int n) { return QString(n, '0'); }
// The layout's own rule: "2" only for a number filling the 14-character field.
QString tipoPessoa(const QString &cnpjCpf) { return cnpjCpf.size() == 14 ? "2" : "1"; }

} // namespace

namespace RegistrosRPS {

// The value is scaled to an integer and then padded, so there is no decimal point. With 2 places,
// 12.5 becomes 1250, written as 000000000001250. AliqIss uses 4 places, so 5 becomes 50000.
QString Valor(double valor, int casas) {
    return Formatar(QString::number(Formats::ArredondaEscalado(valor, casas)), 15, false, '0');
}

// The field widths add up to 1369, the length given in the header. Changing any width, or a
// literal such as the blank run of 14+1+15+115+100, moves every field after it.
QString Tipo1(const TLinhaRPS &l) {
    QString r;
    r.reserve(1369);
    r += "1";
    r += E(l.CstCodigo, 3);
    r += E(l.AtvCodigo, 5);
    r += E("2", 1);
    r += E("0", 1);
    r += D(QString::number(l.NumeroNF), 12);
    r += E(l.Serie, 5);
    r += E("1", 5);
    // A note with no date still takes 8 positions, so the fields after it stay where the layout
    // expects them.
    r += l.DtEmissao.isValid() ? l.DtEmissao.toString("yyyyMMdd") : brancos(8);
    r += brancos(255);
    r += E("1", 1);
    r += E(l.EmissorInscMunicipal, 15);
    r += E(l.EmissorCnpjCpf, 14);
    r += E(tipoPessoa(l.EmissorCnpjCpf), 1);
    r += E(l.TomadorInscMunicipal, 15);
    // The parameters' generic taker is written under a fixed name instead of its registered name;
    // its address fields are still copied from the joined row.
    r += E(l.ClientesDiversos ? QStringLiteral("CLIENTES DIVERSOS") : l.TomadorRazaoSocial, 115);
    r += E(l.TomadorCnpjCpf, 14);
    r += E(tipoPessoa(l.TomadorCnpjCpf), 1);
    r += E(l.Logradouro, 125);
    r += E(l.Numero, 10);
    r += E(l.Complemento, 60);
    r += E(l.Cidade, 50);
    r += E(l.Bairro, 60);
    r += E(l.CodIbge, 7);
    r += E(l.Uf, 2);
    r += E(l.Cep, 10);
    r += E(l.Email, 80);
    r += E(l.Fone, 20);
    r += brancos(14 + 1 + 15 + 115 + 100);
    r += "00";
    r += Valor(l.AliqIss, 4);
    r += zeros(15);
    r += Valor(l.VlrIss);
    r += zeros(30);
    r += Valor(l.VlrServico);
    r += Valor(l.VlrServico);
    r += zeros(15);
    r += "N";
    r += zeros(7 * 15);
    return r;
}

// The widths add up to 1239. The service description alone takes 1000 positions.
QString Tipo2(const TLinhaRPS &l) {
    QString r;
    r.reserve(1239);
    r += "2";
    r += Valor(l.VlrServico);
    r += zeros(6 * 15);
    r += E(l.AtvCodigo, 5);
    r += Valor(l.VlrBaseCalcIss);
    r += Valor(l.AliqIss, 4);
    r += Valor(l.VlrIss);
    r += Valor(l.VlrServico);
    r += zeros(15);
    r += "N";
    r += Valor(l.VlrIssSubstituicaoRF);
    r += zeros(30);
    r += E(l.DescServico, 1000);
    r += E(l.NfeCodIbge, 7);
    return r;
}

// 1 + 14 + 5 + 15 + 4 = 39 characters per cancellation.
QString Cancelada(const TNotaCanceladaRPS &n) {
    return "1" + E(n.CnpjCpf, 14) + E(n.Serie, 5) + D(QString::number(n.NumeroNF), 15) + D("1", 4);
}

} // namespace RegistrosRPS

// Falls back to the system clock when no Agora is set. Each call reads the clock again.
QDateTime TExportaRPS::agora() const { return Agora ? Agora() : QDateTime::currentDateTime(); }

void TExportaRPS::abre(TQuery &q, const QString &colunaEmissor, const QString &ordem) {
    // The issuer filter is bound, never spliced into the statement.
    if (!CnpjCpf.isEmpty()) q.SQL << " AND " + colunaEmissor + " = :CNPJCPF";
    // The issuer filter must be added before ORDER BY, so abre adds the order only after the WHERE
    // text is complete.
    q.SQL << "ORDER BY " + ordem;
    q.ParamByName("INICIO", Inicio);
    q.ParamByName("FIM", Fim);
    // The parameter is bound only when its condition was added; binding a name the statement lacks
    // would not match.
    if (!CnpjCpf.isEmpty()) q.ParamByName("CNPJCPF", CnpjCpf);
    q.Open();
}

QList<TLinhaRPS> TExportaRPS::LeNotas() {
    QString diversos;
    {
        TQuery p(m_db);
        p.SetText("SELECT PRT_CLIENTESDIVERSO FROM PARAMETROS");
        p.Open();
        // When PARAMETROS has no row or a blank value, diversos stays empty, and the check below
        // then marks no taker.
        if (!p.Eof()) diversos = p.AsString("PRT_CLIENTESDIVERSO").trimmed();
    }
    TQuery q(m_db);
    q.SQL << "SELECT NFE.NFE_NUMERONF, NFE.NFE_SERIE, NFE.NFE_DTEMISSAO, NFE.CAD_CNPJCPF, NFE.PDT_CNPJCPF,"
          << " NFE.NFE_VLRISS, NFE.NFE_VLRSERVICO, NFE.NFE_VLRBASECALCISS, NFE.NFE_VLRISSSUBSTITUICAORF, NFE.NFE_CODIBGE,"
          << " EMI.CAD_INSCMUNICIPAL AS EMI_INSCMUNICIPAL,"
          << " TOM.CAD_INSCMUNICIPAL AS TOM_INSCMUNICIPAL, TOM.CAD_RAZSOCIAL, TOM.CAD_CNPJCPF AS TOM_CNPJCPF,"
          << " TOM.CAD_LOGRADOURO, TOM.CAD_NUMERO, TOM.CAD_COMPLEMENTO, TOM.CAD_CIDADE, TOM.CAD_BAIRRO,"
          << " TOM.CAD_CODIBGE, TOM.CAD_UF, TOM.CAD_CEP, TOM.CAD_EMAIL, TOM.CAD_FONE,"
          << " ITE.CST_CODIGO, ITE.ATV_CODIGO, ITE.NEI_ALIQISS, ITE.NEI_DESCSERVICO"
          << "FROM NFEMITIDA NFE"
          << "LEFT JOIN CADASTRO EMI ON EMI.CAD_CNPJCPF = NFE.CAD_CNPJCPF"
          << "LEFT JOIN CADASTRO TOM ON TOM.CAD_CNPJCPF = NFE.PDT_CNPJCPF"
          << "LEFT JOIN NFEMITIDAITENS ITE ON ITE.NFE_SERIE = NFE.NFE_SERIE AND ITE.NFE_NUMERONF = NFE.NFE_NUMERONF"
          << " AND ITE.CAD_CNPJCPF = NFE.CAD_CNPJCPF"
          << "WHERE NFE.NFE_DTEMISSAO BETWEEN :INICIO AND :FIM";
    // NEI_CODSEQ keeps a note's items in sequence. Because of the item join, a note with three
    // items gives three rows, each with the note's totals.
    abre(q, "NFE.CAD_CNPJCPF", "NFE.CAD_CNPJCPF, NFE.NFE_DTEMISSAO, NFE.NFE_NUMERONF, ITE.NEI_CODSEQ");
    QList<TLinhaRPS> r;
    for (; !q.Eof(); q.Next()) {
        TLinhaRPS l;
        l.CstCodigo = q.AsString("CST_CODIGO");
        l.AtvCodigo = q.AsString("ATV_CODIGO");
        l.NumeroNF = q.AsLargeInt("NFE_NUMERONF");
        l.Serie = q.AsString("NFE_SERIE");
        l.DtEmissao = q.AsDateTime("NFE_DTEMISSAO").date();
        l.EmissorInscMunicipal = q.AsString("EMI_INSCMUNICIPAL");
        l.EmissorCnpjCpf = q.AsString("CAD_CNPJCPF").trimmed();
        // Without the empty check, a note whose taker column is also blank would be taken for the
        // generic taker.
        l.ClientesDiversos = !diversos.isEmpty() && q.AsString("PDT_CNPJCPF").trimmed() == diversos;
        l.TomadorInscMunicipal = q.AsString("TOM_INSCMUNICIPAL");
        l.TomadorRazaoSocial = q.AsString("CAD_RAZSOCIAL");
        l.TomadorCnpjCpf = q.AsString("TOM_CNPJCPF").trimmed();
        l.Logradouro = q.AsString("CAD_LOGRADOURO");
        l.Numero = q.AsString("CAD_NUMERO");
        l.Complemento = q.AsString("CAD_COMPLEMENTO");
        l.Cidade = q.AsString("CAD_CIDADE");
        l.Bairro = q.AsString("CAD_BAIRRO");
        l.CodIbge = q.AsString("CAD_CODIBGE");
        l.Uf = q.AsString("CAD_UF");
        l.Cep = q.AsString("CAD_CEP");
        l.Email = q.AsString("CAD_EMAIL");
        l.Fone = q.AsString("CAD_FONE");
        l.NfeCodIbge = q.AsString("NFE_CODIBGE");
        l.DescServico = q.AsString("NEI_DESCSERVICO");
        // The header says null amounts count as zero. No rounding happens here; Valor rounds them
        // when the records are built.
        l.AliqIss = q.AsFloat("NEI_ALIQISS");
        l.VlrIss = q.AsFloat("NFE_VLRISS");
        l.VlrServico = q.AsFloat("NFE_VLRSERVICO");
        l.VlrBaseCalcIss = q.AsFloat("NFE_VLRBASECALCISS");
        l.VlrIssSubstituicaoRF = q.AsFloat("NFE_VLRISSSUBSTITUICAORF");
        r << l;
    }
    return r;
}

QList<TNotaCanceladaRPS> TExportaRPS::LeCanceladas() {
    TQuery q(m_db);
    q.SQL << "SELECT CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF FROM NFANULADA"
          << "WHERE NFA_DTANULACAO BETWEEN :INICIO AND :FIM";
    // Same period and issuer filter as the notes, but applied to the cancellation date.
    abre(q, "CAD_CNPJCPF", "CAD_CNPJCPF, NFA_SERIE, NFA_NUMERONF");
    QList<TNotaCanceladaRPS> r;
    for (; !q.Eof(); q.Next())
        r << TNotaCanceladaRPS{q.AsString("CAD_CNPJCPF").trimmed(), q.AsString("NFA_SERIE"), q.AsLargeInt("NFA_NUMERONF")};
    return r;
}

void TExportaRPS::GravaLinhas(const QString &arquivo, const QStringList &linhas) {
    QByteArray dados;
    for (const QString &l : linhas) {
        appendWin1252(dados, l);
        dados += "\r\n";
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit. If any step
    // fails, an existing file keeps its old contents and the exception names the path.
    QSaveFile f(arquivo);
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size() || !f.commit())
        throw Exception(QStringLiteral("Não foi possível gravar o arquivo ") + QDir::toNativeSeparators(arquivo) +
                        ": " + f.errorString());
}

bool TExportaRPS::Exporta() {
    ArquivoRPS.clear();
    ArquivoCanceladas.clear();
    const QList<TLinhaRPS> notas = LeNotas();
    // With no issued notes, nothing is written, even when the period has cancellations.
    if (notas.isEmpty()) {
        prompt().information(QString::fromUtf8(MsgSemNotas));
        return false;
    }
    QStringList rps;
    // Each row adds its type 1 record and then its type 2 record, so the file alternates between
    // the two.
    for (const TLinhaRPS &l : notas) rps << RegistrosRPS::Tipo1(l) << RegistrosRPS::Tipo2(l);
    QStringList canceladas;
    for (const TNotaCanceladaRPS &n : LeCanceladas()) canceladas << RegistrosRPS::Cancelada(n);

    const QString sugestao = "RPS_V008_" + agora().toString("yyyyMMddhhmmss") + ".txt";
    const QString arquivo = EscolheArquivo ? EscolheArquivo(AppPaths::base(), sugestao) : QString();
    // A cancelled dialog ends the export: nothing is written.
    if (arquivo.isEmpty()) return false;
    // If the write throws, ArquivoRPS stays empty and the cancellation file is not attempted.
    GravaLinhas(arquivo, rps);
    ArquivoRPS = arquivo;
    if (ExportarCanceladas && !canceladas.isEmpty()) {
        // The cancellation file goes in the folder the user chose for the RPS file. Its name takes
        // a fresh time stamp.
        ArquivoCanceladas = QFileInfo(arquivo).absoluteDir().filePath("CNFSE_V001_" + agora().toString("yyyyMMddhhmmss") + ".txt");
        GravaLinhas(ArquivoCanceladas, canceladas);
    }
    prompt().information(QString::fromUtf8(MsgExportado) + QDir::toNativeSeparators(arquivo));
    return true;
}
