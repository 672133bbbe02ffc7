/*
 * Holds the save and lookup rules of issued and received notes, with their message texts. Private
 * helpers are shared by both kinds, chosen by a TTabelasNota that names each kind's tables and
 * columns. They cover the item-key checks, the protocol lookup, and SQL fragments for a month
 * declared without movement and for a cancelled note; these fragments run alone or joined into one
 * statement. Each save check runs in a fixed order and returns the first failure, numbered, with
 * where the focus goes; the database is read only after every screen-only check passes. A key can
 * name a note only when its number is an integer from 0 to 999999999 and its trimmed series has at
 * most 3 characters.
 */
#include "nfemitidasregras.h"
#include "issregras.h"
#include "cadastrounicoregras.h"
#include "foundation/support/rotinas.h"
#include "foundation/db/query.h"
#include "foundation/db/rotinasbd.h"
#include <QSet>

namespace msgNF {
const QString ObrigContribuinte = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF do Contribuinte/Emissor");
const QString ObrigTomador = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF");
const QString MesmoEmissor = QStringLiteral("Não é permitido o mesmo emissor e receptor na mesma nota!");
const QString ObrigSerie = QStringLiteral("Obrigatório o preenchimento do campo:\rSérie");
const QString ObrigNumero = QStringLiteral("Obrigatório o preenchimento do campo:\rNº da Nota");
const QString ObrigEmissao = QStringLiteral("Obrigatório o preenchimento do campo:\rData Emissão");
const QString ObrigLocal = QStringLiteral("Obrigatório o preenchimento do campo:\rLocal da Prestação de Serviço");
const QString ObrigTotal = QStringLiteral("Obrigatório o preenchimento do campo:\rTotal da Nota");
const QString SemItens = QStringLiteral("Não é Permitido Gravar uma NF sem Itens!");
const QString SemMovimento = QStringLiteral(
    "Este contribuinte possui uma declaração sem movimento de serviços prestados para este período.\r\n"
    "Para emitir esta Nota Fiscal é necessário excluir esta declaração!");
const QString NotaCancelada = QStringLiteral(
    "Consta uma nota fiscal cancelada com mesmo número e série.\rPara lançar é necessário excluir a mesma.");
// verificaChavesItens fills %1 with the trimmed service code and %2 with the sequence.
const QString ItemDuplicado = QStringLiteral(
    "Existem itens da NF com o mesmo código e sequência (Cód.serv. %1, seq. %2).\r\n"
    "Altere o item antes de gravar a nota.");
// Filled the same way, for a new item whose code and sequence are already stored with the note.
const QString ItemJaGravado = QStringLiteral(
    "O item da NF com código %1 e sequência %2 já está gravado para esta nota.\r\n"
    "A nota não foi gravada.");
const QString TomadorIgual = QStringLiteral("Tomador/Recebedor não pode ser igual ao Contribuinte/Emissor!");
const QString SoClientes = QStringLiteral(
    "Só é possível informar pessoas Jurídicas ou Físicas \r  que são de dentro do Município e são Clientes.");
const QString EmissorNaoCadastrado = QStringLiteral("Emissor não Cadastrado!\r\nDeseja Cadastrar?");
const QString RecebedorNaoCadastrado = QStringLiteral("Recebedor não Cadastrado!\r\nDeseja Cadastrar?");
const QString CidadeNaoCadastrada = QStringLiteral("Cidade não Cadastrada!");
const QString AlterarTransmitida = QStringLiteral(
    "Nota Fiscal Emitida já transmitida com sucesso!\r\nDeseja realmente alterar o registro?\r\n"
    "Caso deseje alterar as informações você deverá retransmitir o registro alterado.");
const QString ExcluirTransmitida = QStringLiteral(
    "Nota Fiscal Emitida já transmitida com sucesso!\r\nDeseja realmente excluir o registro?\r\n"
    "Caso deseje excluir as informações você deverá retransmitir o novo registro.");
const QString AlteracoesItens = QStringLiteral("Existem Alterações nos Itens da NF, Deseja Salvar?");
// Also the name shown for a recipient that is empty or a general client.
const QString ClientesDiversos = QStringLiteral("CLIENTES DIVERSOS");
} // namespace msgNF

namespace msgNFR {
const QString ObrigContribuinte = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF do Contribuinte/Recebedor");
const QString PrestadorObrigatorio =
    QStringLiteral("O campo CPF/ CNPJ do prestador do serviço é obrigatório nas notas fiscais recebidas.");
const QString MesmoReceptor = QStringLiteral("Não é permitido o mesmo receptor e emissor na mesma nota!");
const QString SemMovimento = QStringLiteral(
    "Este contribuinte possui uma declaração sem movimento de serviços tomados para este período.\r\n"
    "Para emitir esta Nota Fiscal é necessário excluir esta declaração!");
const QString EmissorIgual = QStringLiteral("Prestador/Emissor não pode ser igual ao Contribuinte/Recebedor!");
const QString SoClientes = QStringLiteral(
    "Só é possível informar pessoas Jurídicas ou Físicas que são de dentro do Município e são Clientes.");
const QString PrestadorNaoCadastrado = QStringLiteral("Prestador/Receptor não Cadastrado!\r\nDeseja Cadastrar?");
const QString AlterarTransmitida = QStringLiteral(
    "Nota Fiscal Recebida já transmitida com sucesso!\r\nDeseja realmente Alterar o registro?\r\n"
    "Caso deseje alterar as informações você deverá retransmitir o registro alterado.");
const QString ExcluirTransmitida = QStringLiteral(
    "Nota Fiscal Emitida já transmitida com sucesso!\r\nDeseja realmente Excluir o registro?\r\n"
    "Caso deseje excluir as informações você deverá retransmitir o novo registro.");
const QString EmissorGravado = QStringLiteral(
    "Não é possível trocar o Prestador/Emissor de uma nota já gravada!\r\n"
    "Para lançá-la com outro emissor, exclua esta nota e inclua-a novamente.");
} // namespace msgNFR

namespace {
// n holds the parse result either way. For example, "1000000000" parses but fails the range, "12a"
// fails the parse, and "-1" fails as negative.
bool numeroNota(const QString &texto, qlonglong &n) {
    bool ok = false;
    n = texto.trimmed().toLongLong(&ok);
    return ok && n >= 0 && n <= 999999999;
}
// A series longer than the column can match no row (and must not reach the engine).
bool serieValida(const QString &serie) { return serie.trimmed().size() <= 3; }

// The tables and columns of one note kind, for the statements both kinds share.
struct TTabelasNota {
    // These names are pasted into the SQL text rather than bound, so they must stay fixed literals
    // like the two instances below.
    const char *mestre, *itens, *serie, *numero, *codServico, *codSeq;
    bool comEmissor;   // the issuer (PDT_CNPJCPF) is part of the key
};
// The issued kind keys on taxpayer, series and number; the received kind also keys on the issuer.
const TTabelasNota EMITIDA{"NFEMITIDA", "NFEMITIDAITENS", "NFE_SERIE", "NFE_NUMERONF", "NEI_CODSERVICO", "NEI_CODSEQ", false};
const TTabelasNota RECEBIDA{"NFRECEBIDA", "NFRECEBIDAITENS", "NFR_SERIE", "NFR_NUMERONF", "NRI_CODSERVICO", "NRI_CODSEQ", true};

// Counts the stored item rows of this note with the item's code and sequence. A key that cannot
// name a note counts as not stored, and no query runs.
bool itemGravado(const TTabelasNota &tn, const TTelaNFEmitida &t, const TItemTelaNF &i, TConexao *db) {
    qlonglong n;
    if (!ChaveNotaValida(t.serie, t.numero, n)) return false;
    const QString serie = QLatin1String(tn.serie), numero = QLatin1String(tn.numero);
    const QString cod = QLatin1String(tn.codServico), seq = QLatin1String(tn.codSeq);
    TQuery q(db);
    q.SQL << QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(tn.itens)
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND " + serie + " = :SERIE AND " + numero + " = :NUMERO"
          << "  AND " + cod + " = :CODSERVICO AND " + seq + " = :CODSEQ";
    if (tn.comEmissor) q.SQL << "  AND PDT_CNPJCPF = :PDT_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", t.contribuinte.trimmed());
    q.ParamByName("SERIE", t.serie.trimmed());
    q.ParamByName("NUMERO", n);
    q.ParamByName("CODSERVICO", i.codServico.trimmed());
    q.ParamByName("CODSEQ", i.codSeq);
    // The issuer is compared as the digits of tomador, the same form VerificaGravacaoNFRecebida
    // uses for its issuer checks.
    if (tn.comEmissor) q.ParamByName("PDT_CNPJCPF", SoNumero(t.tomador).trimmed());
    q.Open();
    return q.Field(0).toLongLong() > 0;
}

// Two rows with one key would lose an item on the way to the database; a new
// row whose key is already stored with the note would refuse the save late.
std::optional<TFalhaNF> verificaChavesItens(const TTabelasNota &tn, const TTelaNFEmitida &t, TConexao *db) {
    // Duplicates are matched on the trimmed code plus the sequence. For example, codes " 12" and
    // "12" at sequence 1 collide and fail with number 12 before any query.
    QSet<QPair<QString, int>> chaves;
    for (const TItemTelaNF &i : t.itens) {
        const QPair<QString, int> k{i.codServico.trimmed(), i.codSeq};
        if (chaves.contains(k))
            return TFalhaNF{12, msgNF::ItemDuplicado.arg(k.first).arg(k.second), TFocoNF::Nenhum, false};
        chaves.insert(k);
    }
    // Only a note that is already stored can hold stored items, and only items marked new are
    // checked, so saving a new note costs no queries here.
    if (!t.notaNova)
        for (const TItemTelaNF &i : t.itens)
            if (i.novo && itemGravado(tn, t, i, db))
                return TFalhaNF{13, msgNF::ItemJaGravado.arg(i.codServico.trimmed()).arg(i.codSeq), TFocoNF::Nenhum,
                                false};
    return std::nullopt;
}

// The month declared without movement of one kind (its flag column), read
// by the `selecao` given: alone or beside the cancelled-number check.
void sqlSemMovimento(TQuery &q, const char *selecao, const char *coluna, const QString &cnpj, const QDate &emissao) {
    // Only appends text and parameters without opening q, which lets impedimentoNFEmitida join
    // more selects after this one.
    q.SQL << QLatin1String(selecao) + " FROM DECLARACAOMOV"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF AND " + QLatin1String(coluna) + " = :SEMMOV"
          << "AND DCM_MES = :DCM_MES"
          << "AND DCM_ANO = :DCM_ANO";
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.ParamByName("SEMMOV", QStringLiteral("S"));
    q.ParamByName("DCM_MES", emissao.month());
    q.ParamByName("DCM_ANO", emissao.year());
}

// A cancelled note of the taxpayer's series and number, read by `selecao`;
// false (nothing added) when the key cannot name a note.
bool sqlNotaAnulada(TQuery &q, const char *selecao, const QString &cnpj, const QString &serie, const QString &numero) {
    qlonglong n;
    // Nothing is appended for an empty taxpayer or series or an invalid key, so the caller can
    // tell whether a UNION ALL is needed.
    if (cnpj.trimmed().isEmpty() || serie.trimmed().isEmpty() || !ChaveNotaValida(serie, numero, n)) return false;
    q.SQL << QLatin1String(selecao) + " FROM NFANULADA"
          << "WHERE CAD_CNPJCPF = :NFA_CNPJCPF AND NFA_SERIE = :NFA_SERIE AND NFA_NUMERONF = :NFA_NUMERONF";
    q.ParamByName("NFA_CNPJCPF", cnpj);
    q.ParamByName("NFA_SERIE", serie.trimmed());
    q.ParamByName("NFA_NUMERONF", n);
    return true;
}

// True when any DECLARACAOMOV row flags this taxpayer's emission month and year.
bool semMovimento(const char *coluna, const QString &cnpj, const QDate &emissao, TConexao *db) {
    TQuery q(db);
    sqlSemMovimento(q, "SELECT DCM_ANO, DCM_MES", coluna, cnpj, emissao);
    q.Open();
    return !q.Eof();
}

// The month declared without services provided (10) before a cancelled note
// of the same series and number (11), or 0, in one statement: one round trip
// of the save's instead of two. With `situacoes`, the tax situations come in
// it too (rows 20, after the others).
int impedimentoNFEmitida(const TTelaNFEmitida &t, TConexao *db, TSituacoesISS *situacoes) {
    TQuery q(db);
    // With situacoes, every select of the UNION must return three columns, so the blocking selects
    // pad theirs with zeros.
    sqlSemMovimento(q, situacoes ? "SELECT 10 AS IMPEDIMENTO, 0 AS CST_CODIGO, 0 AS SIT_CODIGO" : "SELECT 10 AS IMPEDIMENTO",
                    "DCM_SEMMOVPRESTADOS", t.contribuinte, t.emissao);
    // antes marks where the cancelled-note select starts, so UNION ALL goes between the two
    // selects only when sqlNotaAnulada added one.
    const int antes = int(q.SQL.size());
    if (sqlNotaAnulada(q, situacoes ? "SELECT 11, 0, 0" : "SELECT 11", t.contribuinte.trimmed(), t.serie, t.numero))
        q.SQL.insert(antes, "UNION ALL");
    if (situacoes) {
        q.SQL << "UNION ALL"
              << "SELECT 20, CST_CODIGO, SIT_CODIGO FROM SITUACAOTRIB WHERE CST_GERADEBITO = :GERADEBITO";
        q.ParamByName("GERADEBITO", QStringLiteral("S"));
    }
    // ORDER BY 1 puts 10 before 11 before 20, so the first row holds the first reason in check
    // order: with both a no-movement month and a cancelled note, the result is 10.
    q.SQL << "ORDER BY 1";
    q.Open();
    // An empty result, or a first row of 20, means nothing blocks. For example, rows 11, 20, 20
    // give 11, and rows 20, 20 give 0.
    const int impedimento = q.Eof() || q.Field(0).toInt() == 20 ? 0 : q.Field(0).toInt();
    // Situations are gathered only when nothing blocks. Since blocking rows sort first, this loop
    // then starts at the first 20 row, reading CST_CODIGO and SIT_CODIGO from columns 1 and 2.
    if (situacoes && !impedimento)
        for (; !q.Eof(); q.Next()) situacoes->Acrescenta(q.Field(1).toInt(), q.Field(2).toInt());
    return impedimento;
}

// The stored note's protocol, looked up by whatever of series and number is
// given (and the issuer when the kind keys on it).
std::optional<QString> protocolo(const TTabelasNota &tn, const QString &cnpj, const QString &serie,
                                 const QString &numero, const QString &emissor, TConexao *db) {
    const bool comSerie = !serie.trimmed().isEmpty();
    const bool comNumero = !numero.trimmed().isEmpty();
    // With neither series nor number, any note of the taxpayer would match, so no lookup is made.
    if (!comSerie && !comNumero) return std::nullopt;
    qlonglong n = 0;
    // A given number must be in range and the series must fit; otherwise nullopt comes back
    // without a query. An empty series passes serieValida.
    if ((comNumero && !numeroNota(numero, n)) || !serieValida(serie)) return std::nullopt;
    TQuery q(db);
    q.SQL << QStringLiteral("SELECT PTL_PROTOCOLORECEB FROM ") + QLatin1String(tn.mestre)
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    if (comSerie) q.SQL << QStringLiteral("  AND ") + QLatin1String(tn.serie) + " = :SERIE";
    if (comNumero) q.SQL << QStringLiteral("  AND ") + QLatin1String(tn.numero) + " = :NUMERO";
    if (tn.comEmissor) q.SQL << "  AND PDT_CNPJCPF = :PDT_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", cnpj.trimmed());
    if (comSerie) q.ParamByName("SERIE", serie.trimmed());
    if (comNumero) q.ParamByName("NUMERO", n);
    if (tn.comEmissor) q.ParamByName("PDT_CNPJCPF", emissor.trimmed());
    q.Open();
    // The query has no ORDER BY, so with only a series or only a number given and several notes
    // matching, which row's protocol comes back is not fixed.
    if (q.Eof()) return std::nullopt;
    return q.AsString("PTL_PROTOCOLORECEB");
}
} // namespace

// The number is checked first; n is written even when the series is what fails.
bool ChaveNotaValida(const QString &serie, const QString &numero, qlonglong &n) {
    return numeroNota(numero, n) && serieValida(serie);
}

// Screen checks 1 to 9 come before any query. falha sets the data flag to true by default; the
// database reasons 10 and 11 pass false, and 9 also sets the item flag.
std::optional<TFalhaNF> VerificaGravacaoNFEmitida(const TTelaNFEmitida &t, TConexao *db, TSituacoesISS *situacoes) {
    auto falha = [](int n, const QString &m, TFocoNF f, bool dados = true, bool item = false) {
        return std::optional<TFalhaNF>(TFalhaNF{n, m, f, dados, item});
    };
    if (t.contribuinte.trimmed().isEmpty()) return falha(1, msgNF::ObrigContribuinte, TFocoNF::Contribuinte);
    if (t.tomador.trimmed().isEmpty()) return falha(2, msgNF::ObrigTomador, TFocoNF::Tomador);
    // The parties are compared as digits only, so a formatted and a plain form of one number count
    // as the same party.
    if (SoNumero(t.contribuinte) == SoNumero(t.tomador))
        return falha(3, msgNF::MesmoEmissor, TFocoNF::Nenhum);
    if (t.serie.trimmed().isEmpty()) return falha(4, msgNF::ObrigSerie, TFocoNF::Serie);
    if (t.numero.trimmed().isEmpty()) return falha(5, msgNF::ObrigNumero, TFocoNF::Numero);
    // An invalid date, or one not after QDate(1899, 12, 30), counts as not filled.
    if (!t.emissao.isValid() || t.emissao <= QDate(1899, 12, 30))
        return falha(6, msgNF::ObrigEmissao, TFocoNF::Emissao);
    if (SoNumero(t.localPrestacao).isEmpty()) return falha(7, msgNF::ObrigLocal, TFocoNF::LocalPrestacao);
    // A zero total passes here; only a negative one fails.
    if (t.totalNota < 0) return falha(8, msgNF::ObrigTotal, TFocoNF::TotalNota);
    if (t.itens.isEmpty()) return falha(9, msgNF::SemItens, TFocoNF::Nenhum, true, true);
    // One query returns the first database reason. When nothing blocks, it also fills situacoes;
    // the controller keeps them only when the whole check passes.
    switch (impedimentoNFEmitida(t, db, situacoes)) {
    case 10: return falha(10, msgNF::SemMovimento, TFocoNF::Nenhum, false);
    case 11: return falha(11, msgNF::NotaCancelada, TFocoNF::Nenhum, false);
    default: break;
    }
    return verificaChavesItens(EMITIDA, t, db);
}

// Same shape with its own order. The issuer is the digits of tomador, and a general client as
// issuer is refused before the same-party check.
std::optional<TFalhaNF> VerificaGravacaoNFRecebida(const TTelaNFEmitida &t, TConexao *db) {
    auto falha = [](int n, const QString &m, TFocoNF f, bool item = false) {
        return std::optional<TFalhaNF>(TFalhaNF{n, m, f, true, item});
    };
    const QString emissor = SoNumero(t.tomador).trimmed();
    if (t.contribuinte.trimmed().isEmpty()) return falha(1, msgNFR::ObrigContribuinte, TFocoNF::Contribuinte);
    if (t.tomador.trimmed().isEmpty()) return falha(2, msgNF::ObrigTomador, TFocoNF::Tomador);
    if (EhClienteDiverso(emissor, db)) return falha(3, msgNFR::PrestadorObrigatorio, TFocoNF::Tomador);
    if (SoNumero(t.contribuinte).trimmed() == emissor) return falha(4, msgNFR::MesmoReceptor, TFocoNF::Tomador);
    if (t.serie.trimmed().isEmpty()) return falha(5, msgNF::ObrigSerie, TFocoNF::Serie);
    if (t.numero.trimmed().isEmpty()) return falha(6, msgNF::ObrigNumero, TFocoNF::Numero);
    if (!t.emissao.isValid() || t.emissao <= QDate(1899, 12, 30))
        return falha(7, msgNF::ObrigEmissao, TFocoNF::Emissao);
    if (SoNumero(t.localPrestacao).isEmpty()) return falha(8, msgNF::ObrigLocal, TFocoNF::LocalPrestacao);
    if (t.itens.isEmpty()) return falha(9, msgNF::SemItens, TFocoNF::Nenhum, true);
    // Unlike the issued kind, a total of exactly zero fails here, and the check comes after the
    // items check.
    if (t.totalNota == 0) return falha(10, msgNF::ObrigTotal, TFocoNF::TotalNota);
    // This kind reads the no-movement month with its own query and has no cancelled-note check.
    if (VerificaMovimentoTomados(t.contribuinte, t.emissao, db))
        return TFalhaNF{11, msgNFR::SemMovimento, TFocoNF::Nenhum, false};
    return verificaChavesItens(RECEBIDA, t, db);
}

bool VerificaMovimento(const QString &cnpj, const QDate &emissao, TConexao *db) {
    return semMovimento("DCM_SEMMOVPRESTADOS", cnpj, emissao, db);
}

bool VerificaMovimentoTomados(const QString &cnpj, const QDate &emissao, TConexao *db) {
    return semMovimento("DCM_SEMMOVTOMADOS", cnpj, emissao, db);
}

// False without a query when the taxpayer or series is empty or the key cannot name a note.
bool ExisteNotaAnulada(const QString &cnpj, const QString &serie, const QString &numero, TConexao *db) {
    TQuery q(db);
    if (!sqlNotaAnulada(q, "SELECT COUNT(*)", cnpj, serie, numero)) return false;
    q.Open();
    return q.Field(0).toLongLong() > 0;
}

std::optional<QString> ProtocoloNotaEmitida(const QString &cnpj, const QString &serie, const QString &numero,
                                            TConexao *db) {
    // Issued notes are not keyed on the issuer, so an empty one is passed.
    return protocolo(EMITIDA, cnpj, serie, numero, QString(), db);
}

std::optional<QString> ProtocoloNotaRecebida(const QString &cnpj, const QString &serie, const QString &numero,
                                             const QString &emissor, TConexao *db) {
    return protocolo(RECEBIDA, cnpj, serie, numero, emissor, db);
}

// Codes that do not parse as integers are skipped: {"3", "x", " 7 "} gives 8, and an empty list
// gives 1.
int ProximoCodigoItem(const QStringList &codigos) {
    int maior = 0;
    for (const QString &c : codigos) {
        bool ok = false;
        const int v = c.trimmed().toInt(&ok);
        if (ok && v > maior) maior = v;
    }
    return maior + 1;
}
