#include "templatecadastro.h"
#include "foundation/records/dadosobj.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/schema/proximachave.h"
#include "foundation/db/rotinasbd.h"
#include "foundation/records/templatebd.h"

namespace {
TProximaChave &geradorChaves(const TDicionarioClass *dic) {
    static std::unique_ptr<TProximaChave> g;
    static const TDicionarioClass *de = nullptr;
    if (!g || de != dic) {
        g = std::make_unique<TProximaChave>(dic);
        de = dic;
    }
    return *g;
}
} // namespace

TTemplateCadastro::TTemplateCadastro(TTemplateBD *bd, ITelaCadastro *tela, TSessao &sessao)
    : m_bd(bd), m_tela(tela), m_sessao(sessao), m_nomeAcao(sessao.NomeAcao) {
    SetFIndexDado(-1);
    SetFTipoAcao(ta_Done);
    BuscaAcoesporUsuario();
}

QString TTemplateCadastro::MsgObrigatorio(const QString &rotulo) { return MsgCadastro::Obrigatorio + "\r\n" + rotulo; }

int TTemplateCadastro::contagem() const { return m_bd->FLista.Count(); }

QString TTemplateCadastro::TextoPosicao() const {
    if (contagem() == 0) return QStringLiteral("Reg. 0/0");
    return QStringLiteral("Reg. ") + QString::number(m_index + 1) + u'/' + QString::number(contagem());
}

QString TTemplateCadastro::TextoEstado() const { return m_estado; }

void TTemplateCadastro::SetFTipoAcao(TTipoAcao novo) {
    const TTipoAcao velho = m_tipo;
    m_tipo = novo;
    switch (novo) {
    case ta_Inserindo:
        // Without the right the insert does not start: it falls back as a veto does.
        if ((velho == ta_Inserindo || direitoOuVolta(TOperacao::Inclusao, velho)) && m_tela->AntesDeInserir())
            m_estado = QStringLiteral("Inserindo");
        else SetFTipoAcao(ta_Cancelando);
        break;
    case ta_Alterando:
        if ((velho == ta_Alterando || direitoOuVolta(TOperacao::Alteracao, velho)) && m_tela->AntesDeAlterar())
            m_estado = QStringLiteral("Alterando");
        else SetFTipoAcao(ta_Cancelando);
        break;
    case ta_Consultando: m_estado = QStringLiteral("Consultando"); break;
    case ta_Excluindo: m_estado = QStringLiteral("Excluindo"); break;
    case ta_Done:
        m_tela->LimpaTela();
        m_estado.clear();
        SetFIndexDado(-1);
        break;
    case ta_Cancelando:
        if (velho == ta_Inserindo && m_index == -1) {
            SetFTipoAcao(ta_Done);
        } else {
            BuscarRegistros(m_index);
            SetFTipoAcao(ta_Consultando);
        }
        break;
    default: break;
    }
    ControlaActions();
}

void TTemplateCadastro::SetFIndexDado(int i) {
    m_index = i;
    if (i >= 0 && i < contagem()) m_bd->FLista.GetObject(i)->setTabela(m_bd->GetNomeTabelaMestre(), &m_bd->Dicionario());
    ControlaBotoesNavigator();
    m_tela->Atualiza();
}

void TTemplateCadastro::ControlaBotoesNavigator() {
    m_acoes.Primeiro = m_acoes.Anteriores10 = m_acoes.Anterior = m_index > 0;
    // An empty window (a new record given up) goes to the first as to the last.
    if (m_index < 0 && contagem() > 0) m_acoes.Primeiro = true;
    m_acoes.Proximo = m_acoes.Proximos10 = m_acoes.Ultimo = m_index < contagem() - 1;
}

void TTemplateCadastro::ControlaActions() {
    const TTipoAcao t = m_tipo;
    m_acoes.Novo = m_direitos.Incluir && (t == ta_Consultando || t == ta_Done);
    m_acoes.Alterar = m_direitos.Alterar && t == ta_Consultando;
    m_acoes.Excluir = m_direitos.Excluir && t == ta_Consultando;
    m_acoes.Gravar = m_acoes.Cancelar = pendente();
    m_tela->TravaChave(t == ta_Alterando);
    ControlaBotoesNavigator();
    m_tela->Atualiza();
}

void TTemplateCadastro::BuscaAcoesporUsuario() {
    leDireitos();
    ControlaActions();
}

// A read that fails grants nothing: the window's actions go off until one
// of its next commands reads the rights again, and the failure is said.
void TTemplateCadastro::leDireitos() {
    try {
        m_direitos = DireitosJanela(m_sessao.CodUsuario, m_nomeAcao, m_direitos, m_bd->Database());
    } catch (...) {
        const QString motivo = MotivoDaFalha();
        m_direitos = {};
        ControlaActions();
        throw Exception(MsgDireitos::FalhaLeitura(motivo));
    }
}

// A rights read that fails starts nothing: the window stays where it was.
bool TTemplateCadastro::direitoOuVolta(TOperacao op, TTipoAcao velho) {
    try {
        return TemDireito(op);
    } catch (...) {
        m_tipo = velho;
        ControlaActions();
        throw;
    }
}

bool TTemplateCadastro::TemDireito(TOperacao op) {
    if (direito(op)) return true;
    semDireito(op);
    return false;
}

bool TTemplateCadastro::direito(TOperacao op) {
    // Read now: rights taken away while the window was open count at once.
    leDireitos();
    switch (op) {
    case TOperacao::Inclusao: return m_direitos.Incluir;
    case TOperacao::Alteracao: return m_direitos.Alterar;
    case TOperacao::Exclusao: return m_direitos.Excluir;
    }
    return false;
}

void TTemplateCadastro::semDireito(TOperacao op) {
    ControlaActions();
    m_tela->SemPermissao(op == TOperacao::Inclusao    ? MsgCadastro::SemPermissaoIncluir
                         : op == TOperacao::Alteracao ? MsgCadastro::SemPermissaoAlterar
                                                      : MsgCadastro::SemPermissaoExcluir);
}

std::optional<TTemplateCadastro::TOperacao> TTemplateCadastro::OperacaoGravar() const {
    if (m_tipo == ta_Inserindo) return TOperacao::Inclusao;
    if (m_tipo == ta_Alterando) return TOperacao::Alteracao;
    return std::nullopt;
}

void TTemplateCadastro::BuscarRegistros(int index) {
    if (m_tipo == ta_Inserindo) {
        GuardaChave();
        descartaNovo();
    }
    SetFIndexDado(index);
    sequenciasDe(index);
    if (index >= 0 && index < contagem()) m_tela->MostraRegistro(index);
}

// The data-access object keeps the highest sequence of the last record it
// read: a new item of the record shown takes the next of its own.
void TTemplateCadastro::sequenciasDe(int index) {
    for (pTabelaDetalhe &d : m_bd->FDetalhes) {
        d.UltimaSequencia = 0;
        if (d.CampoSequencia.isEmpty() || index < 0 || index >= contagem()) continue;
        const TDadosList *l = m_bd->FLista.GetObject(index)->Detalhe(d.Tabela);
        for (int i = 0; l && i < l->Count(); ++i)
            d.UltimaSequencia = std::max(d.UltimaSequencia, l->GetObject(i)->GetValueCampo(d.CampoSequencia).toInt());
    }
}

std::optional<QList<TParametros>> TTemplateCadastro::ParametrosRel() const {
    if (m_index < 0 || m_index >= contagem()) return std::nullopt;
    return m_bd->ParametrosRel(*m_bd->FLista.GetObject(m_index), m_bd->GetNomeTabelaMestre());
}

// An insert that was abandoned leaves no record object behind: the next save
// of the list would insert it.
void TTemplateCadastro::descartaNovo() {
    if (m_indiceNovo >= 0 && m_indiceNovo < contagem() &&
        m_bd->FLista.GetObject(m_indiceNovo)->Status() == ta_Inserindo) {
        m_bd->FLista.Delete(m_indiceNovo);
        if (m_index >= m_indiceNovo) m_index = m_index == m_indiceNovo ? -1 : m_index - 1;
    }
    m_indiceNovo = -1;
}

TDadosObj *TTemplateCadastro::RegistroParaEnviar() {
    if (m_tipo == ta_Inserindo) {
        if (m_indiceNovo < 0) m_indiceNovo = m_bd->PreparaReceberDados();
        TDadosObj *o = m_bd->FLista.GetObject(m_indiceNovo);
        o->setTabela(m_bd->GetNomeTabelaMestre(), &m_bd->Dicionario());
        if (o->Status() != ta_Inserindo) o->SetFStatus(ta_Inserindo);
        m_bd->FIndex = m_indiceNovo;
        return o;
    }
    if (m_index < 0 || m_index >= contagem()) throw Exception(MsgCadastro::SelecionarAlterar);
    TDadosObj *o = m_bd->FLista.GetObject(m_index);
    if (o->Status() != ta_Alterando) o->SetFStatus(ta_Alterando);
    m_bd->FIndex = m_index;
    return o;
}

void TTemplateCadastro::Novo() {
    if (!ConfirmaEdicaoFoco()) return;
    m_tela->BloqueiaParaFiscalSemPermissao(true);
    if (m_tipo == ta_Inserindo) descartaNovo();
    SetFTipoAcao(ta_Inserindo);
    if (m_tipo != ta_Inserindo) return;
    sequenciasDe(-1);
    m_tela->LimpaTela();
    switch (m_bd->FTipoGeraAutoInc) {
    case 0: m_novaChave = 0; break;
    case 1: m_novaChave = geraChaveMaxima(); break;
    default: m_novaChave = geradorChaves(&m_bd->Dicionario()).GetProximaChave(m_bd->FNomeTabela, m_bd->Database()); break;
    }
    m_tela->Atualiza();
}

bool TTemplateCadastro::NovoDaTela() {
    if (!ConfirmaEdicaoFoco()) return false;
    // The record being edited is saved first; a refused save ends the command.
    if (m_acoes.Gravar && !GravaSeAceito()) return false;
    if (m_tipo == ta_Inserindo) {
        GuardaChave();
        descartaNovo();
    } else {
        // A refused save left sent values in the record shown: it is read again.
        if (m_recarregar) recarrega();
        m_recarregar = false;
        SetFTipoAcao(ta_Inserindo);
        if (m_tipo != ta_Inserindo) return false;
    }
    m_novaChave = 0;
    sequenciasDe(-1);
    m_tela->Atualiza();
    return true;
}

void TTemplateCadastro::Alterar() {
    if (!ConfirmaEdicaoFoco()) return;
    if (m_index < 0) {
        prompt().information(MsgCadastro::SelecionarAlterar);
        return;
    }
    if (m_tipo == ta_Consultando) SetFTipoAcao(ta_Alterando);
}

void TTemplateCadastro::Excluir() {
    if (!ConfirmaEdicaoFoco() || !TemDireito(TOperacao::Exclusao)) return;
    if (!m_tela->AntesDeExcluir()) return;
    if (m_index < 0) {
        prompt().information(MsgCadastro::SelecionarExcluir);
        return;
    }
    if (prompt().yesNo(MsgCadastro::ConfirmaExcluir)) {
        bool marcado = false;
        try {
            m_bd->Excluir(m_index, [&] {
                m_bd->FLista.GetObject(m_index)->SetFStatus(ta_Excluindo);
                if (m_bd->getQtdDetalhes() >= 0) m_tela->ExcluirRegistroDetalhe();
                marcado = true;
            });
        } catch (const EAbort &) {
            if (!marcado) throw;   // the window refused the delete: it stays on the record
        }
        if (contagem() == 0) {
            SetFIndexDado(-1);
            SetFTipoAcao(ta_Done);
        } else {
            BuscarRegistros(0);
            SetFTipoAcao(ta_Consultando);
        }
    }
    BuscaAcoesporUsuario();
}

bool TTemplateCadastro::PodeMudar() const {
    return Editando() || (m_tipo == ta_Consultando && m_direitos.Alterar) || (m_tipo == ta_Done && m_direitos.Incluir);
}

bool TTemplateCadastro::ConfirmaEdicaoFoco() { return m_tela->ConfirmaEdicaoFoco(); }

bool TTemplateCadastro::Gravar() {
    if (!ConfirmaEdicaoFoco()) return false;
    const auto op = OperacaoGravar();
    if (!op) return false;
    const QStringList vazios = m_tela->CamposObrigatoriosVazios();
    if (!vazios.isEmpty()) {
        prompt().warning(MsgObrigatorio(vazios.first()));
        return false;
    }
    try {
        m_tela->antesDeGravar();
    } catch (const EAbort &) {
        return false;   // the check showed its message and sent the focus to its field
    }
    TResultadoGravacao r;
    for (int tentativa = 1;; ++tentativa) {
        bool gerada = false;
        TImpedimento impedido;
        r = envia(*op, gerada, impedido);
        // Said once the save's transaction has ended.
        if (impedido.semDireito) {
            semDireito(*op);
            prompt().warning(*op == TOperacao::Alteracao ? MsgCadastro::DireitoAlterar : MsgCadastro::DireitoIncluir);
            return false;
        }
        if (impedido.recusa && impedido.recusa->pergunta) {
            if (impedido.recusa->pergunta()) continue;
            return false;
        }
        if (impedido.recusa) {
            const bool cruzou = impedido.recusa->jaAlterado && m_tipo == ta_Alterando;
            const TTemplateBD::TDigitado d = cruzou ? digitado() : TTemplateBD::TDigitado{};
            prompt().warning(impedido.recusa->mensagem);
            if (impedido.recusa->depois) impedido.recusa->depois();
            if (cruzou) {
                m_recarregar = true;
                Cancelar();
                ofereceDigitado(d);
            }
            return false;
        }
        if (r.Ok()) break;
        // A generated key that another user stored first: the record goes
        // under the next one, as if that had been proposed.
        if (r.chaveMestreExiste && gerada && tentativa < MaxTentativasChave) {
            proximaChave();
            continue;
        }
        // Another user's save may be what is stored now: Cancelar reads it again.
        m_recarregar = m_tipo == ta_Alterando;
        const bool cruzou = r.jaAlterado && m_tipo == ta_Alterando;
        const TTemplateBD::TDigitado d = cruzou ? digitado() : TTemplateBD::TDigitado{};
        m_tela->naoGravou();
        MostraResultado(r);
        // Changed by another user: the window leaves the edit on the row as
        // stored, and offers what was typed over it.
        if (cruzou) {
            Cancelar();
            ofereceDigitado(d);
        }
        return false;
    }
    m_recarregar = false;
    const bool alterou = m_tipo == ta_Alterando;
    int novo = m_tipo == ta_Inserindo ? m_indiceNovo : m_index;
    m_indiceNovo = -1;
    m_novaChave = 0;
    SetFTipoAcao(ta_Consultando);
    // The change wrote only its own columns: the others may be another
    // user's now, so the row is read as stored.
    if (alterou) {
        recarrega();
        novo = m_index;
    }
    // Show the saved record again: the grids follow the detail objects as saved.
    BuscarRegistros(novo);
    m_tela->depoisDeGravar();
    MostraResultado(r);   // what the save passed over (a grid row whose key was edited)
    return true;
}

// The data-access object takes the records' snapshot before the screen is
// sent into them and puts it back alone when the save fails.
TResultadoGravacao TTemplateCadastro::envia(TOperacao op, bool &gerada, TImpedimento &impedido) {
    const bool mestreNovo = m_tipo == ta_Inserindo && m_indiceNovo < 0;
    const int mestre = m_tipo == ta_Inserindo ? m_indiceNovo : m_index;
    const auto confere = [&] {
        if (!direito(op)) {
            impedido.semDireito = true;
            return false;
        }
        impedido.recusa = m_tela->confereGravacao();
        return !impedido.recusa;
    };
    const TResultadoGravacao r = m_bd->Grava(
        mestre,
        [&] {
            m_tela->EnviaRegistro();
            gerada = chaveGerada();
        },
        confere);
    // Undone, the send took the record object it made with it.
    if (!r.Ok() && mestreNovo) m_indiceNovo = -1;
    return r;
}

bool TTemplateCadastro::chaveGerada() const {
    if (m_tipo != ta_Inserindo || m_bd->FTipoGeraAutoInc == 0 || m_novaChave <= 0 || m_bd->FCampoAutoInc.isEmpty())
        return false;
    if (m_indiceNovo < 0 || m_indiceNovo >= contagem()) return false;
    return m_bd->FLista.GetObject(m_indiceNovo)->GetValueCampo(m_bd->FCampoAutoInc).toInt() == m_novaChave;
}

void TTemplateCadastro::proximaChave() {
    // The key refused is another user's now: it is not handed back.
    const int velha = m_novaChave;
    m_novaChave = m_bd->FTipoGeraAutoInc == 1 ? std::max(velha + 1, geraChaveMaxima())
                                              : geradorChaves(&m_bd->Dicionario()).GetProximaChave(m_bd->FNomeTabela, m_bd->Database());
    m_tela->MostraNovaChave(m_novaChave);
}

int TTemplateCadastro::geraChaveMaxima() const {
    return GeraProximoCodigo(m_bd->FNomeTabela, m_bd->FCampoAutoInc, {}, false, m_bd->Database());
}

void TTemplateCadastro::Cancelar() {
    if (m_tipo == ta_Inserindo) {
        GuardaChave();
        descartaNovo();
        m_tela->LimpaTela();
        SetFTipoAcao(ta_Done);
    } else if (!m_cancelouAoFechar) {
        if (m_recarregar) recarrega();
        BuscarRegistros(m_index);
        SetFTipoAcao(m_index >= 0 ? ta_Consultando : ta_Done);
    }
    m_recarregar = false;
    m_novaChave = 0;
    BuscaAcoesporUsuario();
}

void TTemplateCadastro::Consultar() {
    if (!ConfirmaEdicaoFoco()) return;
    bool achou = false;
    try {
        achou = m_bd->Consultar_Form();
    } catch (const EAbort &) {
    }
    m_indiceNovo = -1;
    if (achou || (m_index > -1 && contagem() > 0)) {
        m_tipo = ta_Consultando;
        BuscarRegistros(0);
        SetFTipoAcao(ta_Consultando);
    } else {
        SetFTipoAcao(ta_Done);
    }
    BuscaAcoesporUsuario();
}

TTemplateBD::TDigitado TTemplateCadastro::digitado() {
    TTemplateBD::TDigitado d = m_bd->Digitado(m_index, [this] { m_tela->EnviaRegistro(); });
    const QStringList doPrograma = m_tela->ColunasDoPrograma();
    d.mestre.removeIf([&doPrograma](const TTemplateBD::TDigitado::TColuna &c) {
        return doPrograma.contains(c.nome, Qt::CaseInsensitive);
    });
    return d;
}

// The record as stored now is on the screen; what was typed is listed beside
// it. Taken back, the change starts again (the rights and the window's
// question as for any change) with the typed values over the stored ones.
void TTemplateCadastro::ofereceDigitado(const TTemplateBD::TDigitado &d) {
    if (d.vazio() || m_tipo != ta_Consultando || m_index < 0 || m_index >= contagem()) return;
    if (!prompt().yesNo(MsgCadastro::RetomaLista(m_bd->DescreveDigitado(d)))) return;
    SetFTipoAcao(ta_Alterando);
    if (m_tipo != ta_Alterando) return;
    m_bd->Retoma(m_index, d);
    sequenciasDe(m_index);
    m_tela->MostraRegistro(m_index);
    ControlaActions();
}

// After a refused save the record object holds the values sent (another
// user's save may be what is stored): the record is read again.
void TTemplateCadastro::recarrega() {
    if (m_index < 0 || m_index >= contagem()) return;
    try {
        if (!m_bd->Recarrega(m_index)) m_index = std::min(m_index, contagem() - 1);
    } catch (const EAbort &) {
    }
}

bool TTemplateCadastro::pendente() const {
    return (m_tipo == ta_Inserindo && m_direitos.Incluir) || (m_tipo == ta_Alterando && m_direitos.Alterar);
}

bool TTemplateCadastro::novoIntocado() const { return m_tipo == ta_Inserindo && m_tela->NovoIntocado(); }

bool TTemplateCadastro::perguntaPendentes() {
    if (!pendente()) return true;
    if (!novoIntocado() && prompt().yesNo(MsgCadastro::Pendentes)) return Gravar();
    Cancelar();
    return true;
}

bool TTemplateCadastro::vaiPara(int index, bool pergunta) {
    if (!ConfirmaEdicaoFoco()) return false;
    if (pergunta && !perguntaPendentes()) return false;
    if (index < 0 || index >= contagem()) return false;
    BuscarRegistros(index);
    if (m_tipo != ta_Consultando) SetFTipoAcao(ta_Consultando);
    return true;
}

bool TTemplateCadastro::Proximo() { return vaiPara(m_index + 1, true); }
bool TTemplateCadastro::Anterior() { return m_index > 0 && vaiPara(m_index - 1, true); }
bool TTemplateCadastro::Primeiro() { return (contagem() >= 2 || m_index < 0) && vaiPara(0, true); }
bool TTemplateCadastro::Ultimo() { return vaiPara(contagem() - 1, true); }
bool TTemplateCadastro::Anteriores10() { return vaiPara(std::max(0, m_index - 10), true); }
bool TTemplateCadastro::Proximos10() { return vaiPara(std::min(contagem() - 1, m_index + 10), true); }

bool TTemplateCadastro::AtualizaTipoAcao() {
    if (m_tipo == ta_Done) SetFTipoAcao(ta_Inserindo);
    else if (m_tipo == ta_Consultando) SetFTipoAcao(ta_Alterando);
    return Editando();
}

bool TTemplateCadastro::PodeFechar() {
    // What is typed in the box left open is checked before the question.
    if (pendente() && !novoIntocado() && !ConfirmaEdicaoFoco()) return false;
    if (!pendente()) {
        if (m_tipo == ta_Inserindo) {
            GuardaChave();
            descartaNovo();
        }
        return true;
    }
    return deixa(true);
}

bool TTemplateCadastro::DeixaRegistro() { return deixa(false); }

bool TTemplateCadastro::deixa(bool fechando) {
    if (!pendente()) return true;
    if (novoIntocado()) {
        m_cancelouAoFechar = fechando;
        Cancelar();
        return true;
    }
    switch (prompt().yesNoCancel(MsgCadastro::Pendentes)) {
    case PromptAnswer::Yes:
        return Gravar();   // a failed save keeps the user on the record
    case PromptAnswer::No:
        m_cancelouAoFechar = fechando;
        Cancelar();
        return true;
    default:
        return false;
    }
}

int TTemplateCadastro::VerificaCodigo(const QString &texto) const {
    const QString t = texto.trimmed();
    if (t.isEmpty() || t == QString::number(m_novaChave)) return m_novaChave;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) throw Exception(QStringLiteral("'") + texto + QStringLiteral("' não é um valor inteiro válido"));
    return v;
}

void TTemplateCadastro::GuardaChave() {
    if (m_bd->FTipoGeraAutoInc == 2 && m_novaChave > 0)
        geradorChaves(&m_bd->Dicionario()).GuardaChave(m_bd->FNomeTabela, m_novaChave, m_bd->Database());
    m_novaChave = 0;
}

bool TTemplateCadastro::ExitBuscaDadosCampoCodigo(const QString &texto) {
    // A key typed over the record shown looks another one up.
    if (texto.isEmpty() || m_tipo == ta_Done) return false;
    const TTabelas *t = m_bd->Dicionario().Tabela(m_bd->GetNomeTabelaMestre());
    if (!t || t->CamposPK.isEmpty()) return false;
    const QString campo = t->CamposPK.first().NomeCampo;
    if (m_tipo != ta_Inserindo && m_index >= 0 &&
        m_bd->FLista.GetObject(m_index)->GetValueCampo(campo).toString().trimmed() == texto.trimmed())
        return false;
    if (m_bd->Consultar(campo, texto)) {
        GuardaChave();
        descartaNovo();
        m_tipo = ta_Consultando;
        BuscarRegistros(m_bd->FIndex);
        SetFTipoAcao(ta_Consultando);
        return true;
    }
    if (m_tipo != ta_Inserindo) m_tela->LimpaTela();
    SetFTipoAcao(ta_Inserindo);
    return false;
}

bool TTemplateCadastro::GravaSeAceito() {
    try {
        return Gravar();
    } catch (const EAbort &) {
        return false;
    }
}

bool TTemplateCadastro::ExcluiSeAceito() {
    const int antes = m_bd->FLista.Count();
    try {
        Excluir();
    } catch (const EAbort &) {
        return false;
    }
    return m_bd->FLista.Count() < antes;
}

bool ColunaDeCodigo(const TTemplateBD &bd, const QString &coluna) {
    TCampos c;
    return bd.Dicionario().GetpFCampos(bd.GetNomeTabelaMestre(), coluna, c) &&
           (c.TipoCampo == tc_Integer || SqlTemplate::EhChave(c.TipoIndice));
}
