/*
 * Screen logic for the no-movement declaration window. Leaving the taxpayer, month or year box
 * calls BuscaReg, which looks the declaration up by taxpayer and period. A match is shown through
 * the record cycle (MostraRegistro); no match turns what is on screen into an insert. m_chaveVista
 * keeps the key last looked up or shown, and ConfirmaEdicaoFoco compares it with chaveTela to look
 * up again before the record is used. Saving runs antesDeGravar's checks, EnviaRegistro's copy
 * into the record, and confereGravacao's protocol comparison.
 */
#include "declaracaocontrole.h"
#include "foundation/db/query.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"

namespace {
// The stored values of both flags; MostraRegistro trims the stored text before comparing.
const QString SIM = QStringLiteral("S"), NAO = QStringLiteral("N");
// The taxpayer is never foreign: a number of up to 11 digits is a CPF.
TDeclaracaoControle::TTipoPessoa pessoaDe(const QString &n) { return Formats::TipoPessoaPorNumero(n, false); }
} // namespace

TDeclaracaoControle::TDeclaracaoControle(TDeclaracaoBD &bd) : TControleTela(bd), m_bd(bd) {}
TDeclaracaoControle::~TDeclaracaoControle() = default;

// Null when no record is selected or the index is out of range; Excluir relies on this.
TDCM_DADOS *TDeclaracaoControle::DeclaracaoAtual() {
    const int i = FIndexDado();
    return i >= 0 && i < m_bd.FLista.Count() ? m_bd.Declaracao(i) : nullptr;
}

// Joins the trimmed taxpayer, the year as AnoDigitado reads it and the month with '|', so a change
// to any of the three makes it differ from m_chaveVista.
QString TDeclaracaoControle::chaveTela() const {
    return contribuinte.trimmed() + u'|' + QString::number(AnoDigitado(ano)) + u'|' + QString::number(mes);
}

void TDeclaracaoControle::periodoAtual() {
    const QDate hoje = QDate::currentDate();
    mes = hoje.month();
    ano = QString::number(hoje.year());
}

// ---- the record cycle's hooks ----

void TDeclaracaoControle::LimpaTela() {
    // While the private cycle is being made its start calls this hook, and returning here keeps
    // what is already typed.
    if (CriandoCadastro()) return;
    contribuinte.clear();
    razaoPrestador.clear();
    // The check boxes keep their last state.
    if (CadastroLigado() && CadastroLigado()->FTipoAcao() == ta_Inserindo) {
        periodoAtual();
        foco(TFocoDCM::Contribuinte);
    } else {
        mes = 0;
        ano.clear();
    }
}

void TDeclaracaoControle::MostraRegistro(int index) {
    const TDCM_DADOS *d = m_bd.Declaracao(index);
    contribuinte = d->CAD_CNPJCPF().trimmed();
    // When no CADASTRO row matches, razaoPrestador keeps the value it had.
    if (!contribuinte.isEmpty()) {
        TQuery q(m_bd.Database());
        q.SQL << "SELECT CAD_RAZSOCIAL FROM CADASTRO" << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
        q.ParamByName("CAD_CNPJCPF", contribuinte);
        q.Open();
        if (!q.Eof()) razaoPrestador = q.AsString("CAD_RAZSOCIAL");
    }
    pessoa = pessoaDe(contribuinte);
    ano = QString::number(d->DCM_ANO());
    mes = d->DCM_MES();
    semMovPrest = d->DCM_SEMMOVPRESTADOS().trimmed() == SIM;
    semMovTomad = d->DCM_SEMMOVTOMADOS().trimmed() == SIM;
    // Recording the shown key stops ConfirmaEdicaoFoco from looking the same declaration up again.
    m_chaveVista = chaveTela();
}

void TDeclaracaoControle::EnviaRegistro() {
    const bool inserindo = FTipoAcao() == ta_Inserindo;
    auto *d = static_cast<TDCM_DADOS *>(Cadastro().RegistroParaEnviar());
    const QString prestados = semMovPrest ? SIM : NAO, tomados = semMovTomad ? SIM : NAO;
    // Key fields are written only on insert; a change keeps the record's own taxpayer and period.
    if (inserindo) {
        d->setCAD_CNPJCPF(contribuinte);
        d->setDCM_MES(mes);
        d->setDCM_ANO(AnoDigitado(ano));
        d->setPTL_PROTOCOLORECEB(QString());
    } else if (const auto g = DeclaracaoGravada(d->CAD_CNPJCPF(), d->DCM_ANO(), d->DCM_MES(), m_bd.Database())) {
        // The protocol kept is the stored one (a transmission may have
        // stamped it after the row was loaded); a change outdates it in the save.
        d->setPTL_PROTOCOLORECEB(g->protocolo);
    }
    d->setDCM_SEMMOVPRESTADOS(prestados);
    d->setDCM_SEMMOVTOMADOS(tomados);
}

// Acts only during a change. If the row is not found, nullopt goes to confereProtocoloLido, which
// then accepts the save. With no question passed, a send's stamp is taken unasked.
std::optional<ITelaCadastro::TRecusa> TDeclaracaoControle::confereGravacao() {
    const TDadosObj *d = registroAlterado();
    if (!d) return std::nullopt;
    const auto g = DeclaracaoGravada(d->GetValueCampo("CAD_CNPJCPF").toString(), d->GetValueCampo("DCM_ANO").toInt(),
                                     d->GetValueCampo("DCM_MES").toInt(), m_bd.Database());
    return confereProtocoloLido(g ? std::optional<QString>(g->protocolo) : std::nullopt);
}

void TDeclaracaoControle::antesDeGravar() {
    // The first failing check is shown, its box gets focus, and EAbort stops the save.
    if (const auto f = VerificaGravacaoDeclaracao(Tela(), m_bd.Database())) {
        prompt().information(f->mensagem);
        foco(f->foco);
        throw EAbort();
    }
}

bool TDeclaracaoControle::ConfirmaEdicaoFoco() {
    // Always true: the look-up only refreshes the record before it is used.
    if (chaveTela() != m_chaveVista) BuscaReg();
    return true;
}

// ---- operations ----

void TDeclaracaoControle::FormShow() {
    periodoAtual();
    foco(TFocoDCM::Contribuinte);
}

void TDeclaracaoControle::BuscaReg() {
    const QString cnpj = contribuinte.trimmed();
    // An incomplete key (blank number or year, or no month) leaves the screen untouched.
    if (cnpj.isEmpty() || mes < 1 || ano.trimmed().isEmpty()) return;
    m_chaveVista = chaveTela();
    const int a = AnoDigitado(ano);
    TTemplateCadastro &cad = Cadastro();
    // An insert's unsaved record goes before the list changes under it.
    if (cad.FTipoAcao() == ta_Inserindo) cad.BuscarRegistros(-1);
    // Out-of-range values count as not found without a query: a year of 0 or less, a month above
    // 12, or a number longer than 14 characters. The screen then becomes an insert.
    const bool achou = a > 0 && mes <= 12 && cnpj.size() <= 14 &&
                       m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), cnpj,
                                      QStringLiteral("DCM_ANO = :DCM_ANO AND DCM_MES = :DCM_MES"), QString(),
                                      {{QStringLiteral("DCM_ANO"), a}, {QStringLiteral("DCM_MES"), mes}});
    if (achou) {
        m_bd.Declaracao(m_bd.FIndex)->SetFStatus(ta_Consultando);
        cad.BuscarRegistros(m_bd.FIndex);
        cad.SetFTipoAcao(ta_Consultando);
    } else if (cad.FTipoAcao() != ta_Inserindo) {
        // What is on screen stays: it becomes the new declaration.
        cad.SetFTipoAcao(ta_Inserindo);
    }
}

bool TDeclaracaoControle::medCnpjCpfExit() {
    const ConsultaContribuinte::TSaida s = ConsultaContribuinte::Sair(contribuinte, m_bd.Database());
    contribuinte = s.Numero;
    // A refused number puts focus back and skips the look-up.
    if (s.Recusado) {
        foco(TFocoDCM::Contribuinte);
        return false;
    }
    if (s.NomeMudou) razaoPrestador = s.Nome;
    if (s.TipoMudou) pessoa = pessoaDe(contribuinte);
    if (!contribuinte.isEmpty()) BuscaReg();
    return true;
}

void TDeclaracaoControle::ColocaEmAlteracao() {
    const TTipoAcao t = FTipoAcao();
    // Only a shown record that is not already being inserted or changed enters a change.
    if (FIndexDado() >= 0 && t != ta_Inserindo && t != ta_Alterando) Cadastro().SetFTipoAcao(ta_Alterando);
}

void TDeclaracaoControle::ceContribEmisButtonClick() {
    ConsultaContribuinte::TSaida s;
    if (!ConsultaContribuinte::Procurar(s, m_bd.Database())) return;
    contribuinte = s.Numero;
    razaoPrestador = s.Nome;
    pessoa = pessoaDe(contribuinte);
    Cadastro().AtualizaTipoAcao();
    // Leaving the box looks the declaration up.
    foco(TFocoDCM::Contribuinte);
}

bool TDeclaracaoControle::Excluir() {
    if (!DeclaracaoAtual()) return false;
    const int antes = m_bd.FLista.Count();
    Cadastro().Excluir();   // asks first; a failed delete keeps the record
    // Success is judged by the list shrinking; the cycle's delete result is not read.
    return m_bd.FLista.Count() < antes;
}
