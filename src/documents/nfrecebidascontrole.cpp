/*
 * Adapts the shared note-window controller to received notes, where the second party (tomador) is
 * the issuer and joins taxpayer, series and number in the key. Lookups, protocol reads and the
 * item rows therefore carry the issuer's digits. On insert the issuer is stamped on the header and
 * on each new item, and an edit refuses a changed issuer. The box-exit handlers check the parties
 * first. When the typed key differs from the note shown, they offer to save pending item changes
 * and then look the note up.
 */
#include "nfrecebidascontrole.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"

// Includes the note's key columns, which InserirItem and chaveItemNovo fill on each new row.
const QStringList TNFRecebidasControle::ColunasItem = {
    "NRI_CODSERVICO", "NRI_DESCSERVICO", "ATV_CODIGO", "CST_CODIGO", "NRI_VLRTOTAL", "NRI_ALIQISS",
    "NRI_VLRISS",     "PDT_CNPJCPF",     "CAD_CNPJCPF", "NFR_SERIE", "NFR_NUMERONF", "NRI_CODSEQ"};

const TTipoNotaFiscal &TNFRecebidasControle::TipoNota() {
    // Built on the first call and shared by every controller of this kind.
    static const TTipoNotaFiscal t{
        TTipoNotaISS::Recebida, "NFRECEBIDAITENS", 0, QString(), QStringList(), ColunasItem,
        "NRI_CODSERVICO", "NRI_DESCSERVICO", "NRI_ALIQISS", "NRI_VLRISS", "NRI_VLRTOTAL", "NRI_CODSEQ", "NFR_SERIE",
        "NFR_NUMERONF",
        "NFR_SERIE", "NFR_NUMERONF", "NFR_DTEMISSAO", "NFR_VLRTOTAL", "NFR_VLRSERVICO", "NFR_VLRISS",
        "NFR_VLRBASESBTISSRF", "NFR_VLRBASECALCISS", "NFR_VLRISSSUBSTITUICAORF", "NFR_VLRPRODUTO", "NFR_CODIBGE",
        "NFR_COMPLEMENTAR", msgNFR::AlterarTransmitida, msgNFR::ExcluirTransmitida};
    return t;
}

TNFRecebidasControle::TNFRecebidasControle(TNFRecebidaBD &bd, TSessao &sessao)
    : TNotaFiscalControle(bd, TipoNota(), sessao), m_nfr(bd) {}

std::optional<TFalhaNF> TNFRecebidasControle::VerificaGravacao(const TTelaNFEmitida &t) {
    // The shared received-note rules run first, and their refusal is returned unchanged.
    if (auto f = VerificaGravacaoNFRecebida(t, m_bd.Database())) return f;
    // The issuer is part of the stored note's key: the update could only
    // write the note under its old issuer, so a changed issuer is refused.
    if (FTipoAcao() == ta_Alterando)
        if (const TNFR_DADOS *n = NotaAtual(); n && SoNumero(tomador).trimmed() != n->PDT_CNPJCPF().trimmed())
            return TFalhaNF{14, msgNFR::EmissorGravado, TFocoNF::Tomador};
    return std::nullopt;
}

// Reads the protocol of the note under the key as typed on screen, with the issuer reduced to its
// digits.
std::optional<QString> TNFRecebidasControle::ProtocoloTela() {
    return ProtocoloNotaRecebida(contribuinte, serie, numero, SoNumero(tomador), m_bd.Database());
}

std::optional<QString> TNFRecebidasControle::ProtocoloAoGravar(const TDadosObj &o) {
    // The row the save updates: the key as loaded, not as on the screen.
    const auto &n = static_cast<const TNFR_DADOS &>(o);
    return ProtocoloNotaRecebida(n.CAD_CNPJCPF(), n.NFR_SERIE(), QString::number(n.NFR_NUMERONF()),
                                 n.PDT_CNPJCPF(), m_bd.Database());
}

// A received note's key also needs the issuer; without one, Busca_NF returns before any query.
bool TNFRecebidasControle::chaveCompleta() const {
    return TNotaFiscalControle::chaveCompleta() && !SoNumero(tomador).trimmed().isEmpty();
}

// Finds the note by taxpayer plus series, number and issuer digits. The series is trimmed, as in
// chaveDigitada.
bool TNFRecebidasControle::consultaNota(qlonglong n) {
    return m_bd.Consultar(
        QStringLiteral("CAD_CNPJCPF"), contribuinte,
        QStringLiteral("NFR_SERIE = :NFR_SERIE AND NFR_NUMERONF = :NFR_NUMERONF AND PDT_CNPJCPF = :PDT_CNPJCPF"),
        QString(),
        {{"NFR_SERIE", serie.trimmed()}, {"NFR_NUMERONF", n}, {"PDT_CNPJCPF", SoNumero(tomador).trimmed()}});
}

void TNFRecebidasControle::enviaProprio(TDadosObj &o, bool inserindo) {
    // The issuer is part of the key: a changed issuer on the screen must not
    // make the update find another note's row.
    if (inserindo) static_cast<TNFR_DADOS &>(o).setPDT_CNPJCPF(SoNumero(tomador));
}

// Gives each new item row the issuer's digits as PDT_CNPJCPF, the one key column InserirItem does
// not fill.
void TNFRecebidasControle::chaveItemNovo(QVariantMap &linha, const TItemNF &) {
    linha.insert("PDT_CNPJCPF", SoNumero(tomador));
}

// An empty taxpayer counts as found. An unknown one may open the registration when the user agrees
// and a handler is set, but either way the box and name are cleared and focus returns there.
bool TNFRecebidasControle::Busca_Prestador() {
    if (contribuinte.isEmpty()) return true;
    if (const auto p = buscaCadastro(contribuinte)) {
        razaoPrestador = p->razao;
        return true;
    }
    if (prompt().yesNo(msgNFR::PrestadorNaoCadastrado) && CadastroUnico) CadastroUnico();
    contribuinte.clear();
    razaoPrestador.clear();
    foco(TFocoNF::Contribuinte);
    return false;
}

// The miscellaneous clients get the fixed name and pass before the empty check, and an empty box
// passes with no name. An unknown issuer keeps its number but loses its name, takes focus and
// returns false.
bool TNFRecebidasControle::Busca_Tomador() {
    if (EhClienteDiverso(SoNumero(tomador), m_bd.Database())) {
        razaoTomador = msgNF::ClientesDiversos;
        return true;
    }
    if (tomador.isEmpty()) {
        razaoTomador.clear();
        return true;
    }
    if (const auto p = buscaCadastro(tomador)) {
        razaoTomador = p->razao;
        return true;
    }
    if (prompt().yesNo(msgNF::RecebedorNaoCadastrado) && CadastroUnico) CadastroUnico();
    foco(TFocoNF::Tomador);
    razaoTomador.clear();
    return false;
}

// Refuses a taxpayer equal to the issuer, or a registered party whose type is not EMC; an
// unregistered one goes on to Busca_Prestador. The note is looked up only when the key changed,
// after pending item changes are offered a save. The result is whether the taxpayer is registered.
bool TNFRecebidasControle::medCnpjCpfExit() {
    if (mesmaParte(msgNFR::EmissorIgual)) return false;
    if (const auto p = buscaCadastro(contribuinte); p && p->tipo != "EMC") {
        prompt().information(msgNFR::SoClientes);
        foco(TFocoNF::Contribuinte);
        return false;
    }
    if (contribuinte.isEmpty()) return true;
    const bool busca = chaveNova();
    if (busca) verificaStatus();
    const bool registrado = Busca_Prestador();
    if (busca) Busca_NF();
    return registrado;
}

bool TNFRecebidasControle::medCnpjCpf1Exit() {
    if (const auto p = buscaCadastro(tomador)) {
        // The registered issuer's place fills the place of service only when both its boxes are
        // empty.
        if (codIBGE.isEmpty() && cidade.isEmpty()) {
            codIBGE = QString::number(p->codIBGE);
            cidade = p->cidade;
        }
        razaoTomador = p->razao;
    }
    if (mesmaParte(msgNFR::EmissorIgual)) return false;
    // A received note names its issuer: never the miscellaneous clients.
    if (!tomador.isEmpty() && EhClienteDiverso(SoNumero(tomador), m_bd.Database())) {
        prompt().information(msgNFR::PrestadorObrigatorio);
        foco(TFocoNF::Tomador);
        return false;
    }
    if (tomador.isEmpty()) return true;
    bool esvaziado = false;
    // An invalid document either keeps focus and returns false, or was emptied by the user's No
    // and counts as passed.
    if (!documentoTomador(esvaziado)) return esvaziado;
    // The issuer is part of the note's key: another one typed over the note
    // shown looks its own note up, as the taxpayer box does.
    const bool busca = chaveNova();
    if (busca) verificaStatus();
    const bool registrado = Busca_Tomador();
    if (busca) Busca_NF();
    return registrado;
}
