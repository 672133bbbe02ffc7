/*
 * Gives the issued-notes controller its own behaviour on top of TNotaFiscalControle. This covers
 * the item and entry-link column layout, the note lookup by taxpayer, series and number, the
 * fields written only for issued notes, and the exits of the taxpayer, recipient and number boxes.
 * The exits read and write the controller's shared screen fields (contribuinte, tomador, serie,
 * numero and the names shown) and move the focus when a check fails. The protocol and
 * cancelled-note checks call the rule functions with the data object's connection.
 */
#include "nfemitidascontrole.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "shell/detalhe.h"

// The item columns end with the note's key and NEI_CODSEQ, after the visible item values.
const QStringList TNFEmitidasControle::ColunasItem = {
    "NEI_CODSERVICO", "NEI_DESCSERVICO", "ATV_CODIGO", "CST_CODIGO",   "NEI_VLRTOTAL", "NEI_ALIQISS",
    "NEI_VLRISS",     "CAD_CNPJCPF",     "NFE_SERIE",  "NFE_NUMERONF", "NEI_CODSEQ"};
const QStringList TNFEmitidasControle::ColunasEntrada = {"NEO_SERIE", "NEO_NUMERO", "CAD_CNPJCPF", "NFE_SERIE",
                                                         "NFE_NUMERONF"};
// The braced list fills TTipoNotaFiscal's fields by position: kind, detail tables, the two column
// lists, the item column names, then the master columns and the two messages. Moving an entry
// mismaps a column without any compile error.
const TTipoNotaFiscal &TNFEmitidasControle::TipoNota() {
    static const TTipoNotaFiscal t{
    TTipoNotaISS::Emitida, "NFEMITIDAITENS", 1, "NFEMITIDAENTRADA", ColunasEntrada, ColunasItem,
    "NEI_CODSERVICO", "NEI_DESCSERVICO", "NEI_ALIQISS", "NEI_VLRISS", "NEI_VLRTOTAL", "NEI_CODSEQ", "NFE_SERIE",
    "NFE_NUMERONF",
    "NFE_SERIE", "NFE_NUMERONF", "NFE_DTEMISSAO", "NFE_VLRTOTAL", "NFE_VLRSERVICO", "NFE_VLRISS",
    "NFE_VLRBASEISSSUBSTRF", "NFE_VLRBASECALCISS", "NFE_VLRISSSUBSTITUICAORF", "NFE_VLRPRODUTO", "NFE_CODIBGE",
    "NFE_COMPLEMENTAR", msgNF::AlterarTransmitida, msgNF::ExcluirTransmitida};
    return t;
}

TNFEmitidasControle::TNFEmitidasControle(TNFEmitidasBD &bd, TSessao &sessao)
    : TNotaFiscalControle(bd, TipoNota(), sessao), m_nfe(bd) {}

// The protocol of the key as typed, which may not be stored yet; nullopt when no row matches, when
// series and number are both empty, or when the key is out of range.
std::optional<QString> TNFEmitidasControle::ProtocoloTela() {
    return ProtocoloNotaEmitida(contribuinte, serie, numero, m_bd.Database());
}

std::optional<QString> TNFEmitidasControle::ProtocoloAoGravar(const TDadosObj &o) {
    // The row the save updates: the key as loaded, not as on the screen.
    return ProtocoloNotaEmitida(o.GetValueCampo("CAD_CNPJCPF").toString(), o.GetValueCampo("NFE_SERIE").toString(),
                                QString::number(o.GetValueCampo("NFE_NUMERONF").toLongLong()), m_bd.Database());
}

// Only the series is trimmed here; the number arrives already parsed.
bool TNFEmitidasControle::consultaNota(qlonglong n) {
    return m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), contribuinte,
                          QStringLiteral("NFE_NUMERONF = :NFE_NUMERONF AND NFE_SERIE = :NFE_SERIE"), QString(),
                          {{"NFE_NUMERONF", n}, {"NFE_SERIE", serie.trimmed()}});
}

// Writes the fields only an issued note has: the recipient, and the month and year of the emission
// date. For example, an emission in March gives NFE_QAMMES 3. NFE_NRLOTE goes back to 0 on insert
// and on update alike, because the insert flag is ignored.
void TNFEmitidasControle::enviaProprio(TDadosObj &o, bool) {
    auto &n = static_cast<TNFE_DADOS &>(o);
    n.setPDT_CNPJCPF(tomador);
    n.setNFE_QAMMES(emissao.month());
    n.setNFE_QAMANO(emissao.year());
    n.setNFE_NRLOTE(0);
}

// The code is trimmed so it matches the trimmed codes that the duplicate-item checks compare.
void TNFEmitidasControle::chaveItemNovo(QVariantMap &linha, const TItemNF &item) {
    linha.insert("NEI_CODSERVICO", item.codigo.trimmed());
}

// An edited item's row takes the note's current key from the screen, so a changed series or number
// carries over to the item rows.
void TNFEmitidasControle::chaveItemAlterado(int linha, const TItemNF &item) {
    const QList<std::pair<const char *, QVariant>> novos = {{"NEI_CODSERVICO", item.codigo.trimmed()},
                                                           {"CAD_CNPJCPF", contribuinte.trimmed()},
                                                           {"NFE_SERIE", serie.trimmed()},
                                                           {"NFE_NUMERONF", numero.trimmed().toInt()}};
    for (const auto &[c, valor] : novos) itens->Altera(linha, QLatin1String(c), valor);
}

// An empty taxpayer passes without a lookup. An unknown one clears the provider name and focuses
// the box. It then offers to register only when the CadastroUnico callback is set, and returns
// false whatever the answer.
bool TNFEmitidasControle::Busca_Prestador() {
    if (contribuinte.isEmpty()) return true;
    if (const auto p = buscaCadastro(contribuinte)) {
        razaoPrestador = p->razao;
        pessoaContribuinte = Formats::TipoPessoaPorNumero(contribuinte, false);
        return true;
    }
    foco(TFocoNF::Contribuinte);
    razaoPrestador.clear();
    if (prompt().yesNo(msgNF::EmissorNaoCadastrado) && CadastroUnico) CadastroUnico();
    return false;
}

// An empty recipient, or one that EhClienteDiverso recognizes, is shown as CLIENTES DIVERSOS and
// accepted without reading the register.
bool TNFEmitidasControle::Busca_Tomador() {
    if (tomador.isEmpty() || EhClienteDiverso(tomador, m_bd.Database())) {
        razaoTomador = msgNF::ClientesDiversos;
        return true;
    }
    if (const auto p = buscaCadastro(tomador)) {
        razaoTomador = p->razao;
        pessoaTomador = Formats::TipoPessoaPorNumero(tomador);
        return true;
    }
    foco(TFocoNF::Tomador);
    razaoTomador.clear();
    if (prompt().yesNo(msgNF::RecebedorNaoCadastrado) && CadastroUnico) CadastroUnico();
    return false;
}

// A registered taxpayer whose type is not EMC is refused and cleared. The run then goes on, so
// with an empty taxpayer it ends returning false. Only for a key that chaveNova reports as new
// does verificaStatus run before the provider lookup and Busca_NF after it. The result is the
// provider lookup's, not the note search's.
bool TNFEmitidasControle::medCnpjCpfExit() {
    bool aceito = true;
    if (const auto p = buscaCadastro(contribuinte); p && p->tipo != "EMC") {
        prompt().information(msgNF::SoClientes);
        contribuinte.clear();
        foco(TFocoNF::Contribuinte);
        aceito = false;
    }
    if (mesmaParte(msgNF::TomadorIgual)) return false;
    if (contribuinte.isEmpty()) return aceito;
    const bool busca = chaveNova();
    if (busca) verificaStatus();
    const bool registrado = Busca_Prestador();
    if (busca) Busca_NF();
    return registrado;
}

// When documentoTomador fails, its esvaziado flag becomes the result. A found recipient fills the
// IBGE code and city only when both are still empty, so a place already typed is kept.
bool TNFEmitidasControle::medCnpjCpf1Exit() {
    if (mesmaParte(msgNF::TomadorIgual)) return false;
    if (EhClienteDiverso(tomador, m_bd.Database())) {
        razaoTomador = msgNF::ClientesDiversos;
    } else if (!tomador.isEmpty()) {
        bool esvaziado = false;
        if (!documentoTomador(esvaziado)) return esvaziado;
        if (!Busca_Tomador()) return false;
    }
    if (tomador.isEmpty()) return true;
    if (const auto p = buscaCadastro(tomador)) {
        if (codIBGE.isEmpty() && cidade.isEmpty()) {
            codIBGE = QString::number(p->codIBGE);
            cidade = p->cidade;
        }
        razaoTomador = p->razao;
    }
    return true;
}

// An incomplete key skips the cancelled-note check; a complete one that names a cancelled note is
// refused before the usual series-exit lookup runs.
bool TNFEmitidasControle::edNotaExit() {
    if (!contribuinte.trimmed().isEmpty() && !serie.trimmed().isEmpty() && !numero.trimmed().isEmpty() &&
        ExisteNotaAnulada(contribuinte.trimmed(), serie, numero, m_bd.Database())) {
        prompt().warning(msgNF::NotaCancelada);
        return false;
    }
    return edt_serieExit();   // the same key lookup
}
