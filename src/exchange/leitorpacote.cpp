/*
 * Turns the server's receipt lines into an element tree, loads its ROW elements into fourteen
 * memory tables whose columns are declared here, describes the packet's datasets against the data
 * dictionary, and writes the error log. CarregaXMLcomSStringList cleans the lines and appends them
 * to DocumentoXml::Texto. Ativa then parses that text into NoXml nodes. atualizaVardoMensal20
 * walks the tree from a given node and maps each ROW's parent element to a table slot through
 * SlotDataset. Slots index both kTabelas and the caller's table list, so their order must match
 * the Slot enum. GravaLogException appends to a monthly file under a shared lock.
 */
#include "leitorpacote.h"
#include "foundation/support/apppaths.h"
#include "foundation/schema/dicionario.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include <QDateTime>
#include <QFile>
#include <QXmlStreamReader>

// Builds the tree with a cursor rather than recursion. Each start element becomes a child of the
// current node and then becomes the cursor itself. Each end element moves the cursor back to its
// parent. The old tree is dropped first, so after a throw Raiz() is null rather than the previous
// tree.
void DocumentoXml::Ativa() {
    m_raiz.reset();
    QXmlStreamReader r(Texto);
    std::unique_ptr<NoXml> raiz;
    NoXml *atual = nullptr;
    // The reader and the tree walk are recursive: a reply nested without end
    // must give an error, not exhaust the stack (a packet is 4 levels deep).
    constexpr int kProfundidadeMaxima = 256;
    int profundidade = 0;
    while (!r.atEnd()) {
        const auto t = r.readNext();
        if (t == QXmlStreamReader::StartElement) {
            // raiseError makes hasError true, so the next line leaves the loop and the throw below
            // reports this depth message with its line and column. For example, the 257th nested
            // start element trips it.
            if (++profundidade > kProfundidadeMaxima)
                r.raiseError(QStringLiteral("elementos aninhados em mais de %1 níveis").arg(kProfundidadeMaxima));
            if (r.hasError()) break;
            auto no = std::make_unique<NoXml>();
            no->Nome = r.name().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                no->Atributos.append({a.qualifiedName().toString(), a.value().toString()});
            NoXml *p = no.get();
            if (!atual) {
                raiz = std::move(no);
            } else {
                no->Pai = atual;
                atual->Filhos.push_back(std::move(no));
            }
            atual = p;
        } else if (t == QXmlStreamReader::EndElement) {
            --profundidade;
            // Climbing through Pai restores the enclosing element as the cursor; once the root
            // closes, the cursor becomes null.
            atual = atual ? atual->Pai : nullptr;
        }
    }
    // The check comes after the loop, so it covers both the depth error and any error the reader
    // flags while scanning, such as an element left unclosed at the end of the text.
    if (r.hasError())
        throw Exception(QStringLiteral("XML inválido na linha %1, coluna %2: %3")
                            .arg(r.lineNumber()).arg(r.columnNumber()).arg(r.errorString()));
    // A text with no element at all, such as one holding only an XML declaration, leaves no root.
    if (!raiz) throw Exception(QStringLiteral("XML vazio"));
    m_raiz = std::move(raiz);
}

void CarregaXMLcomSStringList(DocumentoXml &doc, const QStringList &linhas) {
    // The lines were decoded from Windows-1252: a UTF-8 byte-order mark shows as these three.
    static const QString bom = QStringLiteral("\u00EF\u00BB\u00BF");
    // Each line is taken by value, so the cleanups never alter the caller's list.
    for (QString l : linhas) {
        l.remove(bom).remove(QChar(0xFEFF));
        // The else-if chain applies at most one cleanup per line. A line containing "&" only has
        // the ampersands replaced, even if it also carries CAD_FONE or CAD_EMAIL.
        if (l.contains('&')) {
            l.replace('&', 'E');
        } else if (l.contains(QLatin1String("CAD_FONE=\"<"))) {
            l.remove('<').remove('>');
        } else if (l.contains(QLatin1String("CAD_EMAIL")) && !l.contains(QLatin1String("<FIELD attrname=")) &&
                   (l.contains('<') || l.contains('>'))) {
            l.remove('<').remove('>');
        }
        // Each input line becomes exactly one text line, so the parser's line number in Ativa's
        // error points to the same line of the file. Texto is appended to, never cleared, so two
        // calls concatenate their lines.
        doc.Texto += l + '\n';
    }
}

// ---- memory tables of the server's layout ----------------------------------

namespace {

// A table name plus a comma-separated list of "NAME TYPE" pairs, which colunasDe parses.
struct DefTabela { const char *nome; const char *colunas; };

// Types: I integer, F number, D date, DT date-time, Tn text of n characters.
const DefTabela kTabelas[14] = {
    {"NFEMITIDA", "CDT_TIPOCADASTRO I, CDT_NUMERO T19, NFE_SERIE T3, NFE_NUMERONF T12, PDT_CNPJCPF T19, NFE_DTEMISSAO D, "
                  "NFE_VLRBASECALCISS F, NFE_VLRISS F, NFE_VLRBASEISSSUBSTRF F, NFE_VLRISSSUBSTITUICAORF F, NFE_VLRSERVICO F, "
                  "NFE_VLRPRODUTO F, NFE_VLRTOTAL F, FPS_CODIGO I, PTL_PROTOCOLORECEB T30, NFE_COMPLEMENTAR T1, NFE_CODIBGE I, "
                  "NFE_QAMANO I, NFE_QAMMES I"},
    {"NFANULADA", "CDT_TIPOCADASTRO I, CDT_NUMERO T19, NFA_SERIE T3, NFA_NUMERONF I, NFA_MODELONF T1, NFA_NUMEROAIDF T20, "
                  "NFA_TIPOANULACAO T9, NFA_DTANULACAO D, NFA_OBSERVACAO T200, PTL_PROTOCOLORECEB T30"},
    {"NFRECEBIDA", "CDT_TIPOCADASTRO I, CDT_NUMERO T19, NFR_SERIE T3, NFR_NUMERONF T12, NFR_CTINTERNO I, PDT_CNPJCPF T19, "
                   "NFR_DTEMISSAO D, NFR_VLRBASECALCISS F, NFR_VLRISS F, NFR_VLRBASESBTISSRF F, NFR_VLRISSSUBSTITUICAORF F, "
                   "NFR_VLRSERVICO F, NFR_VLRPRODUTO F, NFR_VLRTOTAL F, PTL_PROTOCOLORECEB T30, NFR_TIPOPROTOCOLO T10, "
                   "FPS_CODIGO T10, NFR_COMPLEMENTAR T1, NFR_CODIBGE I"},
    {"DESPESAS", "CDT_TIPOCADASTRO I, CDT_NUMERO T19, DCT_ANO I, DCT_MES I, DCT_VLRAGUA F, DCT_VLRENERGELETRICA F, "
                 "DCT_VLRTELEFONIA F, DCT_VLRSERVCONTABEIS F, DCT_VLRALUGUEL F, DCT_VLRMATCONSUMO F, DCT_VLRMANUTEQUIP F, "
                 "DCT_VLRCOMBUSTIVEIS F, DCT_QTFUNCIONARIOS F, DCT_VLRSALARIOSFUNC F, DCT_VLRENCARGOSSOCIAIS F, "
                 "DCT_VLRRETIRADASOCIOS F, DCT_VLRINVESTIMENTOS F, DCT_VLRPUBLICIDADE F, DCT_VLRIMPOSTOS F, "
                 "DCT_VLROUTRASDESPESAS F, PTL_PROTOCOLORECEB T30"},
    {"TOMADOR", "CAD_CNPJCPF T19, CAD_INSCMUNICIPAL T20, CAD_TIPOCADASTRO T10, CAD_RAZSOCIAL T70, CAD_NOMEFANTASIA T50, "
                "CAD_LOGRADOURO T60, CAD_COMPLEMENTO T20, CAD_BAIRRO T50, CAD_CIDADE T50, CAD_CEP T8, CAD_UF T2, "
                "CAD_EMAIL T70, CAD_HOMEPAGE T14, CAD_FONE T14, CAD_FAX T14, CAD_SOCRESPONSAVEL T60, CAD_CPFSOCIORESP T11, "
                "CAD_TIPOPESSOA T1, CAD_TIPOPTE T1, CAD_NUMERO T10, CTD_NUMERO I, CAD_CODIBGE I"},
    {"CONTADOR", "CTD_CODIGO I, CTD_NUMERO I, CTD_NOME T60, CTD_APELIDO T40, CTD_CODIGOCRC T20, CTD_LOGRADOURO T60, "
                 "CTD_BAIRRO T40, CTD_CIDADE T40, CTD_CEP T8, CTD_UF T2, CTD_TELEFONE T15, CTD_FAX T15, CTD_EMAIL T50, "
                 "CTD_TIPOPESSOA T1, CTD_SENHAINTERNET T20, CTD_CNPJCPF T14, CTD_COMPLEMENTO T30"},
    {"MOVPLANOCTABC", "CDT_NUMERO T19, CDT_TIPOCADASTRO I, CTB_CNPJCPF T14, MBC_MES I, MBC_ANO I, PBC_CONTA T20, "
                      "MBC_VLRRECEITA F, MBC_ALIQISS F, MBC_VLRISS F, ACL_CODIGO I, MBC_LANCADO T1, PTL_PROTOCOLORECEB T30"},
    {"DECLARACAOMOV", "CDT_NUMERO T19, CDT_TIPOCADASTRO I, DCM_ANO I, DCM_MES I, PTL_PROTOCOLORECEB T30, "
                      "DCM_SEMMOVPRESTADOS T1, DCM_SEMMOVTOMADOS T1"},
    {"RECIBORETENCAO", "CDT_NUMERO T19, CDT_TIPOCADASTRO I, RRT_NUMERO I, NFR_CTINTERNO I, NFR_SERIE T3, NFR_NUMERONF I, "
                       "RRT_DATA DT, RRT_CANCELADO T1, PTL_PROTOCOLORECEB T30, PDT_CNPJCPF T19"},
    {"NFEMITIDAITENS", "CDT_TIPOCADASTRO I, CDT_NUMERO T19, NFE_SERIE T3, NFE_NUMERONF T12, NFE_CTINTERNO I, "
                       "NEI_CODSERVICO T20, NEI_CODSEQ I, NEI_DESCSERVICO T240, NEI_VLRTOTAL F, NEI_ALIQISS F, NEI_VLRISS F, "
                       "CST_CODIGO I, ATV_CODIGO T20"},
    {"NFRECEBIDAITENS", "CDT_TIPOCADASTRO I, CDT_NUMERO T19, NFR_SERIE T3, NFR_NUMERONF T12, NFR_CTINTERNO I, "
                        "NRI_CODSERVICO T20, NRI_CODSEQ I, NRI_DESCSERVICO T240, NRI_VLRTOTAL F, NRI_ALIQISS F, NRI_VLRISS F, "
                        "CST_CODIGO I, ATV_CODIGO T20, PDT_CNPJCPF T20"},
    {"NFENTRADA", "CDT_NUMERO T19, CDT_TIPOCADASTRO I, NEO_SERIE T3, NEO_NUMERO I, NEO_DTEMISSAO D, FPS_CODIGO I, "
                  "NEO_CODCONTABIL T30, NEO_VLRESTIMADO F"},
    {"NFENTRADAITENS", "CDT_NUMERO T19, CDT_TIPOCADASTRO I, NEO_NUMERO I, NEO_SERIE T3, NOI_CODSEQ I, "
                       "NOI_DESCBENSOBJETOS T200, NOI_DESCSERVICOS T240, NOI_VLRESTIMADO F"},
    {"DECLARACAOANUAL", "CDT_NUMERO T14, CDT_TIPOCADASTRO I, DEA_ANO I, PTL_CTINTERNO I, DEA_VLRRECEITA F, DEA_VLRDESPESA F, "
                        "DEA_FUNCATIVOSINI I, DEA_FUNCATIVOSFIM I, DEA_VLRATIVO F, DEA_VLRPASSIVO F, "
                        "DEA_VLRPATRIMONIOLIQ F, DEA_VLRCAPITALSOCIAL F, PTL_PROTOCOLORECEB T30"},
};

// Each enumerator equals its table's index in kTabelas. Leitor::linha picks its special cases by
// these values, so reordering either list breaks the mapping.
enum Slot { sNFEMITIDA = 0, sNFANULADA, sNFRECEBIDA, sDESPESAS, sTOMADOR, sCONTADOR, sMOVPLANOCTABC,
            sDECLARACAOMOV, sRECIBORETENCAO, sNFEMITIDAITENS, sNFRECEBIDAITENS, sNFENTRADA, sNFENTRADAITENS,
            sDECLARACAOANUAL };

// Splits on commas, then on one space. Every part needs a name and a type, or p[1] is out of
// range. Any type other than I, F, D or DT becomes text, with its size read from the characters
// after the first: "T19" gives Tamanho 19.
QList<ColunaMemoria> colunasDe(const char *def) {
    QList<ColunaMemoria> out;
    for (const QString &parte : QString::fromLatin1(def).split(',')) {
        const QStringList p = parte.trimmed().split(' ');
        ColunaMemoria c;
        c.Nome = p[0];
        const QString t = p[1];
        if (t == "I") c.Tipo = TipoColuna::Inteiro;
        else if (t == "F") c.Tipo = TipoColuna::Numero;
        else if (t == "D") c.Tipo = TipoColuna::Data;
        else if (t == "DT") c.Tipo = TipoColuna::DataHora;
        else { c.Tipo = TipoColuna::Texto; c.Tamanho = t.mid(1).toInt(); }
        out << c;
    }
    return out;
}

} // namespace

int SlotDataset(const QString &elemento) {
    // Matching is exact after trimming and upper-casing: " nfemitida " gives 0, while "CADASTRO"
    // gives -1.
    const QString n = elemento.trimmed().toUpper();
    for (int i = 0; i < 14; ++i)
        if (n == QLatin1String(kTabelas[i].nome)) return i;
    return -1;
}

TTabelasMemoria CriaTabelasDeMemoria() {
    TTabelasMemoria t;
    // Each slot gets its own table, and index i equals the Slot value of that name.
    for (int i = 0; i < 14; ++i) t[i] = std::make_unique<TMemTable>(QString::fromLatin1(kTabelas[i].nome), colunasDe(kTabelas[i].colunas));
    return t;
}

// ---- reader ------------------------------------------------------------------

namespace {

// Holds the caller's table list by reference, plus the issuer document and registry type written
// into rows. pendente keeps, per slot, the index of the row being filled.
struct Leitor {
    const QList<TMemTable *> &tabelas;
    QString cnpj;
    QString tipoCadastro;
    QVector<int> pendente;   // row under construction per slot, -1 none

    // Closes every open row so that the attributes of a later ROW never land in an earlier row.
    void completaTodos() { pendente.fill(-1); }

    void setColuna(TMemTable &t, int slot, const QString &coluna, const QString &valor, bool tolerante) {
        const int c = t.IndiceColuna(coluna);
        if (c < 0) {
            if (tolerante) return;
            throw Exception("Campo '" + coluna + "' não encontrado");
        }
        if (pendente[slot] < 0) throw Exception(QStringLiteral("Registro não iniciado para o campo ") + coluna);
        t.SetTexto(pendente[slot], c, valor);
    }

    // Attributes are taken in document order. The attribute named by inicio (CTD_CODIGO for
    // CONTADOR, otherwise CAD_CNPJCPF) appends a new row, and each following attribute sets a
    // column of that row. The row closes once the number of handled attributes reaches the table's
    // column count. Skipped attributes do not count toward it.
    void linha(const NoXml &no, int slot) {
        TMemTable &t = *tabelas[slot];
        const bool recebida = slot == sNFRECEBIDA || slot == sNFRECEBIDAITENS;
        const QString inicio = slot == sCONTADOR ? QStringLiteral("CTD_CODIGO") : QStringLiteral("CAD_CNPJCPF");
        int contados = 0;
        for (const auto &a : no.Atributos) {
            const QString nome = a.first.trimmed().toUpper();
            if (nome == QLatin1String("BD_INTREF")) continue;
            if (slot != sCONTADOR) {
                if (nome == QLatin1String("USU_CODIGO")) continue;
                if (recebida && (nome == QLatin1String("NFR_NOTARECIBO") || nome == QLatin1String("NFR_MODELONF") ||
                                 nome == QLatin1String("NFR_TIPONF")))
                    continue;
            }
            // The comparison uses the attribute name as written, not the trimmed upper-case form
            // used above. If the first handled attribute is not inicio, no row is open and
            // setColuna throws, which visita logs.
            if (a.first == inicio) pendente[slot] = t.Append();
            // CDT_TIPOCADASTRO is set on every handled attribute, not once per row.
            // DECLARACAOANUAL always receives "2", the other tables receive tipoCadastro, and
            // TOMADOR and CONTADOR receive nothing.
            if (slot == sDECLARACAOANUAL) setColuna(t, slot, QStringLiteral("CDT_TIPOCADASTRO"), QStringLiteral("2"), false);
            else if (slot != sTOMADOR && slot != sCONTADOR)
                setColuna(t, slot, QStringLiteral("CDT_TIPOCADASTRO"), tipoCadastro, false);
            // Outside TOMADOR, the CAD_CNPJCPF attribute's own value is dropped and the issuer
            // document goes into CDT_NUMERO instead. TOMADOR keeps the attribute's value in its
            // CAD_CNPJCPF column.
            if (nome == QLatin1String("CAD_CNPJCPF") && slot != sCONTADOR) {
                if (slot == sTOMADOR) setColuna(t, slot, QStringLiteral("CAD_CNPJCPF"), a.second, false);
                else setColuna(t, slot, QStringLiteral("CDT_NUMERO"), cnpj, false);
            } else {
                // Only the received-note slots ignore an attribute with no matching column; every
                // other slot throws on one.
                setColuna(t, slot, a.first.trimmed(), a.second, recebida);
            }
            // For example, NFEMITIDA has 19 columns. After the 19th counted attribute the row
            // closes, and a further attribute would throw until the next inicio attribute opens a
            // new row.
            if (++contados == t.Colunas.size()) pendente[slot] = -1;
        }
    }

    // Walks the tree depth first and marks every supplied table Aberta at each node. A ROW that
    // throws is logged with its parent's element name, and its children are not visited. An
    // exception from a child is logged and its siblings are still read.
    void visita(const NoXml &no) {
        for (TMemTable *t : tabelas)
            if (t) t->Aberta = true;
        if (no.Nome == QLatin1String("ROW") && no.Pai) {
            const int slot = SlotDataset(no.Pai->Nome);
            if (slot >= 0 && slot < tabelas.size() && tabelas[slot]) {
                try {
                    linha(no, slot);
                } catch (const Exception &e) {
                    GravaLogException("at_zenvo_20: " + e.Message() + ' ' + no.Pai->Nome);
                    completaTodos();
                    return;
                }
            }
        }
        // Rows are closed after every node, so a ROW with fewer attributes than columns never lets
        // its open row carry over into the next element.
        completaTodos();
        for (const auto &f : no.Filhos) {
            try {
                visita(*f);
            } catch (const Exception &e) {
                GravaLogException("Erro ao ler o arquivo recebido-2!" + e.Message());
            }
        }
    }
};

} // namespace

void atualizaVardoMensal20(const NoXml *no, const QList<TMemTable *> &tabelas, const QString &cnpjCpf,
                           const QString &tipoCadastro) {
    if (!no) return;
    // pendente has one entry per supplied table, all starting at -1. The list may be shorter than
    // fourteen, and visita checks the slot against its size.
    Leitor l{tabelas, cnpjCpf, tipoCadastro, QVector<int>(tabelas.size(), -1)};
    l.visita(*no);
}

// ---- the packet's datasets -----------------------------------------------------

const QList<DatasetPacote> &DatasetsDeclaracao() {
    // Built once on first use. An empty column list takes every dictionary column of the table.
    // TOMADOR is read from table CADASTRO. RECIBORETENCAO has no table, so DatasetVazio falls back
    // to the element name as the table.
    static const QList<DatasetPacote> d = {
        {"NFANULADA", "NFANULADA", {}},
        {"NFEMITIDA", "NFEMITIDA",
         {"CAD_CNPJCPF", "NFE_SERIE", "NFE_NUMERONF", "NFE_DTEMISSAO", "FPS_CODIGO", "PDT_CNPJCPF", "NFE_VLRBASECALCISS",
          "NFE_VLRISS", "NFE_VLRBASEISSSUBSTRF", "NFE_VLRISSSUBSTITUICAORF", "NFE_VLRSERVICO", "NFE_VLRPRODUTO",
          "NFE_VLRTOTAL", "NFE_COMPLEMENTAR", "PTL_PROTOCOLORECEB", "BD_INTREF", "NFE_CODIBGE", "NFE_QAMANO",
          "NFE_QAMMES", "USU_CODIGO"}},
        {"NFRECEBIDA", "NFRECEBIDA", {}},
        {"DESPESAS", "DESPESAS", {}},
        {"TOMADOR", "CADASTRO", {}},
        {"CONTADOR", "CONTADOR", {}},
        {"MOVPLANOCTABC", "MOVPLANOCTABC", {}},
        {"DECLARACAOMOV", "DECLARACAOMOV", {}},
        {"RECIBORETENCAO", "", {}},
        {"NFEMITIDAITENS", "NFEMITIDAITENS", {}},
        {"NFRECEBIDAITENS", "NFRECEBIDAITENS", {}},
        {"NFENTRADA", "NFENTRADA",
         {"CAD_CNPJCPF", "NEO_SERIE", "NEO_NUMERO", "NEO_DTEMISSAO", "FPS_CODIGO", "NEO_CODCONTABIL", "NEO_VLRESTIMADO"}},
        {"NFENTRADAITENS", "NFENTRADAITEM",
         {"CAD_CNPJCPF", "NEO_SERIE", "NEO_NUMERO", "NOI_CODSEQ", "NOI_DESCBENSOBJETOS", "NOI_DESCSERVICOS",
          "NOI_VLRESTIMADO"}},
        {"DECLARACAOANUAL", "DECLARACAOANUAL", {}},
    };
    return d;
}

// A type outside the listed cases falls through to text.
static TipoColuna tipoDoDicionario(TTypeCampo t) {
    switch (t) {
    case tc_Integer: return TipoColuna::Inteiro;
    case tc_Char:
    case tc_Varchar: return TipoColuna::Texto;
    case tc_Float:
    case tc_Number: return TipoColuna::Numero;
    case tc_Data: return TipoColuna::Data;
    case tc_Time: return TipoColuna::Hora;
    case tc_DateTime: return TipoColuna::DataHora;
    case tc_Blob:
    case tc_Memo: return TipoColuna::Memo;
    }
    return TipoColuna::Texto;
}

// With no names given, every field is taken in dictionary order. Otherwise the listed names are
// taken in their own order, and an unknown name throws. Tamanho is kept only for text columns and
// is zero otherwise.
QList<ColunaMemoria> ColunasDoDicionario(const TDicionarioClass &dic, const QString &tabela, const QStringList &colunas) {
    QList<ColunaMemoria> out;
    auto add = [&](const TCampos &c) {
        ColunaMemoria m;
        m.Nome = c.NomeCampo;
        m.Tipo = tipoDoDicionario(c.TipoCampo);
        m.Tamanho = m.Tipo == TipoColuna::Texto ? c.Tamanho : 0;
        out << m;
    };
    if (colunas.isEmpty()) {
        for (int i = 0; i < dic.GetQtCampos(tabela); ++i) add(dic.GetpFCampos(tabela, i));
    } else {
        for (const QString &n : colunas) {
            TCampos c;
            if (!dic.GetpFCampos(tabela, n, c)) throw Exception("Campo " + n + " não existe na tabela " + tabela);
            add(c);
        }
    }
    return out;
}

// An element missing from the declaration list, such as the withholding-receipt request datasets,
// is built from the table of the same name with all its columns.
TMemTable DatasetVazio(const TDicionarioClass &dic, const QString &elemento) {
    for (const DatasetPacote &d : DatasetsDeclaracao())
        if (d.Elemento == elemento)
            return TMemTable(elemento, d.Tabela.isEmpty() ? ColunasDoDicionario(dic, elemento)
                                                          : ColunasDoDicionario(dic, d.Tabela, d.Colunas));
    return TMemTable(elemento, ColunasDoDicionario(dic, elemento));
}

// ---- logs ------------------------------------------------------------------------

QString LinhaGeraLog(const QString &mensagem) {
    // Prefixes the message with the current date and time in dd/MM/yyyy hh:mm:ss form and a blank.
    return QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + ' ' + mensagem;
}

void GravaLogException(const QString &mensagem) {
    QString erro;
    {
        // Formatting, opening and writing all happen inside this scope. The error text is only
        // recorded here and thrown after the scope ends, so the lock is released before the
        // exception leaves.
        QMutexLocker trava(&SecaoLogExcecao);
        const QDateTime agora = QDateTime::currentDateTime();
        // The year and month in the name start a new file each month, and every write appends to
        // the current one.
        QFile f(AppPaths::folder(QStringLiteral("LOG")) + "/LOGERROS" + agora.toString(QStringLiteral("yyyyMM")) + ".TXT");
        const QString bloco = QStringLiteral("**************** INICIO *********************\r\n"
                                             "Versão do ServZenvo \r\n") +
                              agora.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")) + ' ' + mensagem +
                              QStringLiteral("\r\nVersão Zenvo: \r\nE-mail do contador: \r\nCNPJ/CPF do contador: \r\n"
                                             "****************** FIM **********************\r\n");
        // The block is written as UTF-8, with CRLF line ends and empty header labels; the whole
        // block must be written, or the call counts as a failure.
        const QByteArray b = bloco.toUtf8();
        // It quotes the city hall's replies: the owner's alone, as the error log.
        if (!AppPaths::openPrivate(f, QIODevice::Append | QIODevice::WriteOnly) || f.write(b) != b.size())
            erro = "Não foi possível gravar o log " + f.fileName() + ": " + f.errorString();
    }
    if (!erro.isEmpty()) throw Exception(erro);
}
