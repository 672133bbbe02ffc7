/*
 * Drives the cancelled and lost notes window through the record cycle's hooks. Busca_NF looks up
 * the typed key and either shows the stored row, in consulting mode, or turns the screen into a
 * new row. MostraRegistro fills the screen values from a row, and EnviaRegistro copies them back.
 * AntesDeAlterar and AntesDeExcluir ask before touching a transmitted note. antesDeGravar aborts
 * the save with EAbort when a check fails. Focus moves only through the optional Foco callback.
 */
#include "nfanuladascontrole.h"
#include "foundation/support/sessao.h"
#include "cadastrounicoregras.h"
#include "nfemitidasregras.h"
#include "foundation/db/query.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"

namespace {
// The taxpayer is never foreign.
TTipoPessoa pessoaDe(const QString &n) { return Formats::TipoPessoaPorNumero(n, false); }
} // namespace

TNFAnuladasControle::TNFAnuladasControle(TNFAnuladasBD &bd, TSessao &sessao) : TControleTela(bd, sessao), m_bd(bd) {}
TNFAnuladasControle::~TNFAnuladasControle() = default;

TNFA_DADOS *TNFAnuladasControle::NotaAtual() {
    const int i = FIndexDado();
    // Returns null when no row is selected or the index no longer fits the list.
    return i >= 0 && i < m_bd.FLista.Count() ? m_bd.Nota(i) : nullptr;
}

QString TNFAnuladasControle::Caption() const {
    // For example "|::.. Notas Fiscais Canceladas  [ name ]"; an empty name leaves just the base
    // caption.
    return razaoSocial.isEmpty() ? msgNFA::Caption : msgNFA::Caption + "  [ " + razaoSocial + " ]";
}

// ---- the record cycle's hooks ----

void TNFAnuladasControle::LimpaTela() {
    // While CriandoCadastro() holds, the fields keep their initial values.
    if (CriandoCadastro()) return;
    contribuinte.clear();
    razaoSocial.clear();
    serie.clear();
    numero.clear();
    cancelamento = QDate::currentDate();
    extraviada = false;
    observacao.clear();
}

void TNFAnuladasControle::MostraRegistro(int index) {
    // Reset for every row shown; only an accepted change of a transmitted note sets it again.
    FAlteraTransmitida = false;
    const TNFA_DADOS *n = m_bd.Nota(index);
    contribuinte = n->CAD_CNPJCPF().trimmed();
    pessoa = pessoaDe(contribuinte);
    TQuery q(m_bd.Database());
    q.SQL << "SELECT CAD_RAZSOCIAL FROM CADASTRO WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", contribuinte);
    q.Open();
    // When the taxpayer has no CADASTRO row, razaoSocial keeps whatever it held before.
    if (!q.Eof()) razaoSocial = q.AsString("CAD_RAZSOCIAL");
    serie = n->NFA_SERIE();
    numero = QString::number(n->NFA_NUMERONF());
    cancelamento = n->NFA_DTANULACAO().date();
    observacao = n->NFA_OBSERVACAO();
    // The stored letter is trimmed before it is compared, so padding in the column does not hide
    // EXTRAVIADA.
    extraviada = n->NFA_TIPOANULACAO().trimmed() == EXTRAVIADA;
}

bool TNFAnuladasControle::AntesDeAlterar() {
    const std::optional<QString> protocolo = ProtocoloNotaAnulada(contribuinte, serie, numero, m_bd.Database());
    if (!aceitaTransmitida(protocolo, msgNFA::AlterarTransmitida)) return false;
    // The flag is set only after the question was accepted and the protocol shows a transmission.
    if (Transmitida(protocolo)) FAlteraTransmitida = true;
    return true;
}

bool TNFAnuladasControle::AntesDeExcluir() {
    // With no taxpayer the delete is refused; with no number it is allowed without any query.
    if (contribuinte.isEmpty()) return false;
    if (numero.trimmed().isEmpty()) return true;
    // The question is asked only when the stored note was transmitted.
    return !Transmitida(ProtocoloNotaAnulada(contribuinte, serie, numero, m_bd.Database())) ||
           prompt().yesNo(msgNFA::ExcluirTransmitida);
}

void TNFAnuladasControle::antesDeGravar() {
    if (const auto f = VerificaGravacaoNFAnulada({contribuinte, serie, numero, cancelamento}, m_bd.Database())) {
        prompt().warning(f->mensagem);
        foco(f->foco);
        // Thrown after the warning and the focus change, so the save stops with nothing written.
        throw EAbort();
    }
}

std::optional<ITelaCadastro::TRecusa> TNFAnuladasControle::confereGravacao() {
    const TDadosObj *n = registroAlterado();
    // A record that was not changed needs no re-check.
    if (!n) return std::nullopt;
    // The key is taken from the row as it is being saved, not from the screen boxes.
    return confereProtocoloLido(ProtocoloNotaAnulada(n->GetValueCampo("CAD_CNPJCPF").toString(),
                                                     n->GetValueCampo("NFA_SERIE").toString(),
                                                     n->GetValueCampo("NFA_NUMERONF").toString(), m_bd.Database()),
                                msgNFA::AlterarTransmitida);
}

void TNFAnuladasControle::EnviaRegistro() {
    const bool inserindo = FTipoAcao() == ta_Inserindo;
    auto *n = static_cast<TNFA_DADOS *>(Cadastro().RegistroParaEnviar());
    // A changed row is found by its key as loaded.
    if (inserindo) {
        n->setCAD_CNPJCPF(contribuinte);
        n->setNFA_SERIE(serie.trimmed());
        n->setNFA_NUMERONF(numero.trimmed().toInt());
        // A single space stands for "not transmitted", the same value the range insert writes.
        n->setPTL_PROTOCOLORECEB(QStringLiteral(" "));
    }
    pessoa = pessoaDe(contribuinte);
    n->setUSU_CODIGO(Cadastro().Sessao().CodUsuario);
    // The date is stored at midnight.
    n->setNFA_DTANULACAO(QDateTime(cancelamento, QTime()));
    n->setNFA_OBSERVACAO(observacao);
    n->setNFA_TIPOANULACAO(extraviada ? EXTRAVIADA : CANCELADA);
}

// ---- operations ----

void TNFAnuladasControle::Novo() {
    Cadastro().Novo();
    // Novo may be refused, so the screen is cleared only once insert mode is really on.
    if (FTipoAcao() != ta_Inserindo) return;
    LimpaTela();
    foco(TFocoNFA::Contribuinte);
}

void TNFAnuladasControle::Busca_NF() {
    // All three key boxes must be filled before any look-up is made.
    if (contribuinte.trimmed().isEmpty() || serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return;
    qlonglong n = 0;
    // An invalid key skips the query, so the screen falls through to a new row.
    const bool chave = ChaveNotaValida(serie, numero, n);
    TTemplateCadastro &cad = Cadastro();
    // An insert's unsaved row object goes before the list changes under it.
    if (cad.FTipoAcao() == ta_Inserindo) cad.BuscarRegistros(-1);
    const bool achou = chave && m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), contribuinte,
                                               QStringLiteral("NFA_NUMERONF = :NFA_NUMERONF AND NFA_SERIE = :NFA_SERIE"),
                                               QString(), {{"NFA_NUMERONF", n}, {"NFA_SERIE", serie.trimmed()}});
    if (achou) {
        // The found row is marked, shown and put into consulting mode, in that order.
        m_bd.Nota(m_bd.FIndex)->SetFStatus(ta_Consultando);
        cad.BuscarRegistros(m_bd.FIndex);
        cad.SetFTipoAcao(ta_Consultando);
    } else {
        // Not found: the typed key stays, and the remaining fields reset to a fresh note dated
        // today.
        if (cad.FTipoAcao() != ta_Inserindo) cad.SetFTipoAcao(ta_Inserindo);
        extraviada = false;
        cancelamento = QDate::currentDate();
        observacao.clear();
    }
}

bool TNFAnuladasControle::medCnpjCpfExit() {
    if (contribuinte.isEmpty()) return true;
    TQuery q(m_bd.Database());
    q.SQL << "SELECT CAD_TIPOCADASTRO FROM CADASTRO WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", contribuinte);
    q.Open();
    // A taxpayer missing from CADASTRO passes; only a registered one whose type is not EMC is
    // refused.
    if (!q.Eof() && q.AsString("CAD_TIPOCADASTRO").trimmed() != "EMC") {
        prompt().information(msgNFA::SoClientes);
        contribuinte.clear();
        foco(TFocoNFA::Contribuinte);
        return false;
    }
    // A generic-client number shows the fixed ClientesDiversos name instead of a register name.
    if (EhClienteDiverso(contribuinte, m_bd.Database())) razaoSocial = msgNF::ClientesDiversos;
    return true;
}

void TNFAnuladasControle::ColocaAlteracao() {
    // Applies only when a row is shown and the window is not already inserting or editing.
    if (FIndexDado() >= 0 && FTipoAcao() != ta_Inserindo && FTipoAcao() != ta_Alterando)
        Cadastro().SetFTipoAcao(ta_Alterando);
}

void TNFAnuladasControle::ceTomRecButtonClick() {
    TProcurarBD &p = *m_bd.FProcurarBD;
    // The search lists EMC taxpayers only; a cancelled search changes nothing.
    if (!p.ExecutarProcura(QStringLiteral("CADASTRO"), QStringLiteral("CAD_TIPOCADASTRO = 'EMC' "), false)) return;
    TResultadoProcura &r = p.QyProcura;
    // An inactive result or one with no current record leaves the screen untouched.
    if (!r.Active() || r.RecNo() < 0) return;
    contribuinte = r.AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    razaoSocial = r.AsString(QStringLiteral("CAD_RAZSOCIAL"));
    pessoa = pessoaDe(contribuinte);
    Cadastro().AtualizaTipoAcao();
    foco(TFocoNFA::Serie);
}

bool TNFAnuladasControle::Gravar() { return Cadastro().GravaSeAceito(); }

// With no current row the delete is refused before any question is asked.
bool TNFAnuladasControle::Excluir() { return NotaAtual() && Cadastro().ExcluiSeAceito(); }

bool TNFAnuladasControle::PodeCancelarIntervalo() {
    if (contribuinte.trimmed().isEmpty() || serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) {
        prompt().information(msgNFA::InformeNota);
        return false;
    }
    return true;
}
