/*
 * Builds one issuer's RPS batch file from the notes issued in a period and stamps those notes with
 * the batch number. Gera checks the issuer and the period, then reads notes and items through
 * LeNotas. It composes the lines with Cabecalho, one Rps per note and Rodape, and encodes them as
 * Latin-1 with CRLF. The file is written through QSaveFile and NFE_NRLOTE is updated inside one
 * transaction. Only notes whose NFE_NRLOTE is zero or less are read, so a stamped note is not
 * exported again. The optional callbacks Agora and Progresso supply the clock and the progress
 * gauge.
 */
#include "loterps.h"
#include "foundation/records/templatebd.h"
#include "foundation/db/conexao.h"
#include "foundation/db/query.h"
#include "foundation/db/transacao.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/textcodec.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

namespace LoteRPS {

const char *const Namespace = "urn:nfse:lote-rps:1.00";
const char *const IntermediarioRazaoSocial = "SEM INTERMEDIARIO";
const char *const IntermediarioCnpj = "00000000000000";

// One digit taken from the year at index 2, followed by MMddHHmm, gives nine digits. The largest
// value, 912312359, still fits an int, which Gera relies on when it stamps the notes.
QString NumeroLote(const QDateTime &agora) {
    return QString::number(agora.date().year()).mid(2, 1) + agora.toString("MMddHHmm");
}

// Every value stays on its element's line and holds only what XML allows.
QString Escapa(const QString &valor) {
    const QString v = TextoGravavel(valor, TQuebrasTexto::Espaco);
    QString r;
    r.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        const ushort u = c.unicode();
        if (c == '&') r += "&amp;";
        else if (c == '<') r += "&lt;";
        else if (c == '>') r += "&gt;";
        else if (c == '"') r += "&quot;";
        else if (c == '\'') r += "&apos;";
        else if (c.isHighSurrogate() && i + 1 < v.size()) {   // the rule left only whole pairs
            // A surrogate pair becomes a single reference to the full code point, and the low half
            // is skipped.
            r += "&#" + QString::number(QChar::surrogateToUcs4(c, v[i + 1])) + ';';
            ++i;
        } else if (u > 0xFF) r += "&#" + QString::number(u) + ';';
        else r += c;
    }
    return r;
}

QString Valor(double valor) {
    // c is the value scaled to cents. With c = -346 the text is "-3.46", and with c = 5 the cents
    // are padded to give "0.05".
    const qint64 c = Formats::ArredondaEscalado(valor, 2);
    const qint64 a = c < 0 ? -c : c;
    return (c < 0 ? "-" : "") + QString::number(a / 100) + '.' + QString::number(a % 100).rightJustified(2, '0');
}

// The time part is always midnight.
QString DataXML(const QDate &data) { return data.toString("yyyy-MM-dd") + "T00:00:00"; }

namespace {
// Only the value is escaped; the element name is written as given, indented by recuo spaces.
QString el(int recuo, const QString &nome, const QString &valor) {
    return QString(recuo, ' ') + '<' + nome + '>' + Escapa(valor) + "</" + nome + '>';
}
QString abre(int recuo, const QString &nome) { return QString(recuo, ' ') + '<' + nome + '>'; }
QString fecha(int recuo, const QString &nome) { return QString(recuo, ' ') + "</" + nome + '>'; }
} // namespace

// The first note supplies the issuer's document and municipal registration. The lot's Id joins
// that document with today's ddMMyyyy. ListaRps is left open here for Rodape to close.
QStringList Cabecalho(const QString &numeroLote, const TNotaLoteRPS &primeira, int quantidade, const QDate &hoje) {
    const QString ns = QString::fromLatin1(Namespace);
    return {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
            "<EnviarLoteRpsEnvio xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                "xsi:schemaLocation=\"" + ns + " SchemaNFE.xsd\">",
            "<LoteRps Id=\"" + Escapa(primeira.CadCnpjCpf + hoje.toString("ddMMyyyy")) + "\" versao=\"1.00\">",
            el(5, "NumeroLote", numeroLote),
            el(5, "Cnpj", primeira.CadCnpjCpf),
            el(5, "InscricaoMunicipal", primeira.InsMunicipalPrestador),
            el(5, "QuantidadeRps", QString::number(quantidade)),
            abre(5, "ListaRps")};
}

// Emits one Servico block per item, so a note with no items has none. The InfRps Id joins the note
// number and series.
QStringList Rps(const TNotaLoteRPS &n) {
    QStringList l;
    l << abre(7, "Rps") << "         <InfRps Id=\"" + Escapa(n.NumeroNF + n.Serie) + "\">";
    l << abre(11, "IdentificacaoRps") << el(13, "Numero", n.NumeroNF) << el(13, "Serie", n.Serie)
      << el(13, "Tipo", "1") << fecha(11, "IdentificacaoRps");
    l << el(11, "DataEmissao", DataXML(n.DtEmissao)) << el(11, "NaturezaOperacao", "1")
      << el(11, "RegimeEspecialTributacao", "1") << el(11, "OptanteSimplesNacional", "2")
      << el(11, "IncentivadorCultural", "2") << el(11, "Status", "2");
    for (const TItemLoteRPS &i : n.Itens) {
        l << abre(11, "Servico") << abre(13, "Valores") << el(15, "ValorServicos", Valor(i.VlrTotal));
        for (const char *c : {"ValorDeducoes", "ValorPis", "ValorCofins", "ValorInss", "ValorIr", "ValorCsll"})
            l << el(15, c, "0");
        l << el(15, "IssRetido", "2") << el(15, "ValorIss", Valor(i.VlrIss)) << el(15, "ValorIssRetido", "0")
          << el(15, "OutrasRetencoes", "0") << el(15, "Aliquota", Valor(i.AliqIss))
          << el(15, "DescontoIncondicionado", "0") << el(15, "DescontoCondicionado", "0") << fecha(13, "Valores");
        l << el(13, "ItemListaServico", i.AtvCodigo) << el(13, "CodigoTributacaoMunicipio", "0")
          << el(13, "Discriminacao", i.DescServico) << el(13, "CodigoMunicipio", "0") << fecha(11, "Servico");
    }
    l << abre(11, "Prestador") << el(13, "Cnpj", n.CadCnpjCpf) << el(13, "InscricaoMunicipal", n.InsMunicipalPrestador)
      << fecha(11, "Prestador");
    // A taker document shorter than 12 characters is tagged Cpf, so 11 digits give Cpf and 14
    // digits give Cnpj.
    l << abre(11, "Tomador") << abre(13, "IdentificacaoTomador") << abre(15, "CpfCnpj")
      << el(17, n.PdtCnpjCpf.size() < 12 ? "Cpf" : "Cnpj", n.PdtCnpjCpf) << fecha(15, "CpfCnpj")
      << el(15, "InscricaoMunicipal", n.InscMunicipal) << fecha(13, "IdentificacaoTomador")
      << el(13, "RazaoSocial", n.RazaoSocial) << abre(13, "Endereco") << el(15, "Endereco", n.Logradouro)
      << el(15, "Numero", n.Numero) << el(15, "Complemento", n.Complemento) << el(15, "Bairro", n.Bairro)
      << el(15, "CodigoMunicipio", n.CidCodigo) << el(15, "Uf", n.Uf) << el(15, "Cep", n.Cep)
      << fecha(13, "Endereco") << fecha(11, "Tomador");
    l << abre(11, "IntermediarioServico") << el(13, "RazaoSocial", QString::fromLatin1(IntermediarioRazaoSocial))
      << abre(13, "CpfCnpj") << el(15, "Cnpj", QString::fromLatin1(IntermediarioCnpj)) << fecha(13, "CpfCnpj")
      << fecha(11, "IntermediarioServico");
    l << abre(11, "ConstrucaoCivil") << el(13, "CodigoObra", "1234") << el(13, "Art", "1234")
      << fecha(11, "ConstrucaoCivil");
    l << fecha(9, "InfRps") << fecha(7, "Rps");
    return l;
}

// Closes, innermost first, the three elements that Cabecalho left open.
QStringList Rodape() { return {"     </ListaRps>", "</LoteRps>", "</EnviarLoteRpsEnvio>"}; }

QByteArray Bytes(const QStringList &linhas) {
    QByteArray b;
    // Latin-1 matches the ISO-8859-1 declaration in Cabecalho, and Escapa has already replaced
    // every wider character.
    for (const QString &l : linhas) b += l.toLatin1() + "\r\n";
    return b;
}

} // namespace LoteRPS

namespace {
const char *const MsgSemEmissor = "Informe um emissor para este lote.";
const char *const MsgSemPeriodo = "Informe um período.";
const char *const MsgSemDados = "Não existem dados para exportar.";
const char *const MsgGerado = "Arquivo gerado com sucesso.";
} // namespace

// Works in two stages. It first reads the issuer's unbatched notes in [De, Ate], ordered by date,
// series and number. It then runs one reused query per note to load the items in NEI_CODSEQ order.
// The inner JOIN leaves out any note whose PDT_CNPJCPF has no CADASTRO row.
QList<TNotaLoteRPS> TGeracaoLoteRPS::LeNotas() {
    TQuery q(m_db);
    q.SQL << "SELECT NFE.*,"
          << "  (SELECT CADA.CAD_INSCMUNICIPAL FROM CADASTRO CADA WHERE CADA.CAD_CNPJCPF = NFE.CAD_CNPJCPF) AS INSMUNICIPALPRESTADOR,"
          << "  CAD.CAD_RAZSOCIAL, CAD.CAD_EMAIL, CAD.CAD_LOGRADOURO, CAD.CAD_NUMERO, CAD.CAD_COMPLEMENTO,"
          << "  CAD.CAD_BAIRRO, CID.CID_CODIGO, CAD.CAD_UF, CAD.CAD_CEP, CAD.CAD_INSCMUNICIPAL"
          << "FROM NFEMITIDA NFE"
          << "JOIN CADASTRO CAD ON CAD.CAD_CNPJCPF = NFE.PDT_CNPJCPF"
          << "LEFT JOIN CIDADE CID ON CID.CID_DESCRICAO = CAD.CAD_CIDADE"
          << "WHERE NFE.NFE_DTEMISSAO BETWEEN :DTINCIO AND :DTFIM AND"
          << "  NFE.CAD_CNPJCPF = :CAD_CNPJCPF AND"
          << "  NFE.NFE_NRLOTE <= 0"
          << "ORDER BY NFE.NFE_DTEMISSAO, NFE.NFE_SERIE, NFE.NFE_NUMERONF";
    q.ParamByName("DTINCIO", De);
    q.ParamByName("DTFIM", Ate);
    q.ParamByName("CAD_CNPJCPF", CnpjCpf);
    q.Open();
    QList<TNotaLoteRPS> notas;
    for (; !q.Eof(); q.Next()) {
        TNotaLoteRPS n;
        n.CadCnpjCpf = q.AsString("CAD_CNPJCPF").trimmed();
        n.Serie = q.AsString("NFE_SERIE");
        n.NumeroNF = q.AsString("NFE_NUMERONF");
        n.InsMunicipalPrestador = q.AsString("INSMUNICIPALPRESTADOR");
        n.DtEmissao = q.AsDateTime("NFE_DTEMISSAO").date();
        n.PdtCnpjCpf = q.AsString("PDT_CNPJCPF").trimmed();
        n.RazaoSocial = q.AsString("CAD_RAZSOCIAL");
        n.Logradouro = q.AsString("CAD_LOGRADOURO");
        n.Numero = q.AsString("CAD_NUMERO");
        n.Complemento = q.AsString("CAD_COMPLEMENTO");
        n.Bairro = q.AsString("CAD_BAIRRO");
        n.CidCodigo = q.AsString("CID_CODIGO");
        n.Uf = q.AsString("CAD_UF");
        n.Cep = q.AsString("CAD_CEP");
        n.InscMunicipal = q.AsString("CAD_INSCMUNICIPAL");
        notas << n;
    }
    TQuery it(m_db);
    it.SQL << "SELECT * FROM NFEMITIDAITENS"
           << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND NFE_SERIE = :NFE_SERIE AND NFE_NUMERONF = :NFE_NUMERONF"
           << "ORDER BY NEI_CODSEQ";
    for (TNotaLoteRPS &n : notas) {
        it.ParamByName("CAD_CNPJCPF", n.CadCnpjCpf);
        it.ParamByName("NFE_SERIE", n.Serie);
        // The note number is bound as an integer although it is held as text.
        it.ParamByName("NFE_NUMERONF", n.NumeroNF.toLongLong());
        it.Open();
        for (; !it.Eof(); it.Next())
            n.Itens << TItemLoteRPS{it.AsFloat("NEI_VLRTOTAL"), it.AsFloat("NEI_VLRISS"), it.AsFloat("NEI_ALIQISS"),
                                    it.AsString("ATV_CODIGO"), it.AsString("NEI_DESCSERVICO")};
        // The query is closed so the next note's parameters take effect when it reopens.
        it.Close();
    }
    return notas;
}

// The checks run in order: issuer, period, notes, then an existing file. Each failure shows a
// message and returns its own Resultado without writing anything. Arquivo and NumeroLote are
// cleared first and are only set after a full success.
TGeracaoLoteRPS::Resultado TGeracaoLoteRPS::Gera() {
    Arquivo.clear();
    NumeroLote.clear();
    if (CnpjCpf.trimmed().isEmpty()) {
        prompt().information(QString::fromUtf8(MsgSemEmissor));
        return Resultado::SemEmissor;
    }
    const QDate base(1899, 12, 30);
    // Both dates must be valid, Ate must come after the base date, De must not fall before it, and
    // De must not be after Ate.
    if (!De.isValid() || !Ate.isValid() || De < base || Ate <= base || De > Ate) {
        prompt().information(QString::fromUtf8(MsgSemPeriodo));
        return Resultado::SemPeriodo;
    }
    CnpjCpf = CnpjCpf.trimmed();
    const QList<TNotaLoteRPS> notas = LeNotas();
    // A single instant feeds the lot number, the file name's date and the header's date.
    const QDateTime agora = Agora ? Agora() : QDateTime::currentDateTime();
    const QString lote = LoteRPS::NumeroLote(agora);
    if (notas.isEmpty()) {
        prompt().information(QString::fromUtf8(MsgSemDados));
        return Resultado::SemDados;
    }
    const QString pasta = Pasta.isEmpty() ? AppPaths::base() : Pasta;
    // The name is yyyyMMdd, then the issuer document, then the lot number, then ".xml".
    const QString arquivo = QDir(pasta).filePath(agora.toString("yyyyMMdd") + notas.first().CadCnpjCpf + lote + ".xml");
    // The batch number has minute resolution: a second batch of the same
    // issuer in that minute would take the first one's file.
    if (QFile::exists(arquivo)) {
        prompt().information("Já existe um lote com o número " + lote + " para este emissor (" +
                             QDir::toNativeSeparators(arquivo) + ").\r\nAguarde um minuto e gere o lote novamente.");
        return Resultado::LoteExistente;
    }

    QStringList linhas = LoteRPS::Cabecalho(lote, notas.first(), int(notas.size()), agora.date());
    // The gauge empties when the work ends, before the outcome is told, and
    // on a failure too, so a full bar never outlives its batch.
    const auto esvazia = [&] {
        if (Progresso) Progresso(0, int(notas.size()));
    };
    esvazia();
    // The guard empties the gauge if an exception leaves before dismiss, which covers every
    // failure after this point.
    auto falhou = qScopeGuard(esvazia);
    for (int i = 0; i < notas.size(); ++i) {
        linhas << LoteRPS::Rps(notas[i]);
        if (Progresso) Progresso(i + 1, int(notas.size()));
    }
    linhas << LoteRPS::Rodape();
    const QByteArray dados = LoteRPS::Bytes(linhas);

    TConexao &db = m_db ? *m_db : *GetDatabase();
    // QSaveFile writes to a temporary file; nothing appears at arquivo until commit renames it.
    QSaveFile f(arquivo);
    const auto falhaArquivo = [&] {
        return Exception("Não foi possível gravar o arquivo " + QDir::toNativeSeparators(arquivo) + ": " + f.errorString());
    };
    if (!f.open(QIODevice::WriteOnly) || f.write(dados) != dados.size()) throw falhaArquivo();
    TTransacao t(db);
    TQuery up(&db);
    // A window holding one of these notes must not write its old lot back.
    up.SQL << "UPDATE NFEMITIDA SET NFE_NRLOTE = :NFE_NRLOTE, " + SqlTemplate::AvancaVersao()
           << "WHERE NFE_SERIE = :NFE_SERIE AND NFE_NUMERONF = :NFE_NUMERONF AND CAD_CNPJCPF = :CAD_CNPJCPF";
    for (const TNotaLoteRPS &n : notas) {
        // The nine-digit lot text converts to int without overflow.
        up.ParamByName("NFE_NRLOTE", lote.toInt());
        up.ParamByName("NFE_SERIE", n.Serie);
        up.ParamByName("NFE_NUMERONF", n.NumeroNF.toLongLong());
        up.ParamByName("CAD_CNPJCPF", n.CadCnpjCpf);
        up.ExecSQL();
    }
    // The stamp is committed only once the file is in place; a failed rename
    // leaves the notes waiting for a batch.
    if (!f.commit()) throw falhaArquivo();
    // If the database commit fails after the file is already in place, the file is deleted so it
    // does not name notes that were left unstamped.
    try {
        t.Commit();
    } catch (...) {
        QFile::remove(arquivo);
        throw;
    }
    Arquivo = arquivo;
    NumeroLote = lote;
    // Dismissing the guard stops it from emptying the gauge a second time; the explicit call below
    // empties it before the message.
    falhou.dismiss();
    esvazia();
    const QFileInfo feito(arquivo);
    prompt().information(QString::fromUtf8(MsgGerado) + "\r\nArquivo: " + feito.fileName() + "\r\nPasta: " +
                         QDir::toNativeSeparators(feito.absolutePath()));
    return Resultado::Gerado;
}
