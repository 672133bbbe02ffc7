/*
 * Holds a note window's state without its widgets and moves it between the screen fields and the
 * data-access object. MostraRegistro copies a loaded note into the fields and the item grid.
 * EnviaRegistro writes them back after recomputing the totals from the items, and confereGravacao
 * checks the save inside its transaction. The typed key is remembered in m_chaveVista, and the box
 * exits compare against it to decide whether to look the note up again. Amounts are held in cents,
 * and derived kinds supply their lookup, checks and row fields through virtual hooks.
 */
#include "notafiscalcontrole.h"
#include "foundation/support/sessao.h"
#include "cadastroscodigoregras.h"
#include "issregras.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/globais.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/prompt.h"
#include "foundation/db/query.h"
#include "foundation/support/rotinas.h"
#include "shell/detalhe.h"

namespace {
// The taxpayer is never foreign; the second party may be.
TTipoPessoa pessoaContrib(const QString &n) { return Formats::TipoPessoaPorNumero(n, false); }
} // namespace

// Makes its own items dataset, and an entries dataset only when the kind names an entries table.
// UsaDetalhes can replace both.
TNotaFiscalControle::TNotaFiscalControle(TNotaFiscalBD &bd, const TTipoNotaFiscal &tipo, TSessao &sessao)
    : TControleTela(bd, sessao), m_bd(bd), m_tipo(tipo) {
    m_itensProprios = std::make_unique<TDetalheDataset>(m_tipo.tabelaItens, m_tipo.colunasItem);
    itens = m_itensProprios.get();
    if (!m_tipo.tabelaEntradas.isEmpty()) {
        m_entradasProprias = std::make_unique<TDetalheDataset>(m_tipo.tabelaEntradas, m_tipo.colunasEntrada);
        entradas = m_entradasProprias.get();
    }
}

TNotaFiscalControle::~TNotaFiscalControle() = default;

// Points at datasets held elsewhere and drops the owned ones, so the caller keeps them alive while
// this controller uses them. A null e leaves the kind with no entries.
void TNotaFiscalControle::UsaDetalhes(TDetalheDataset *e, TDetalheDataset *i) {
    entradas = e;
    itens = i;
    m_entradasProprias.reset();
    m_itensProprios.reset();
}

// Null when no note is selected or the index is outside the loaded list, so callers check it.
TDadosObj *TNotaFiscalControle::NotaAtual() {
    const int i = FIndexDado();
    return i >= 0 && i < m_bd.FLista.Count() ? m_bd.Mestre(i) : nullptr;
}

std::optional<TNotaFiscalControle::TParte> TNotaFiscalControle::buscaCadastro(const QString &cnpj) const {
    // A blank number, or one longer than 14 characters, returns nothing without a query. Otherwise
    // the first matching registry row is used.
    if (cnpj.trimmed().isEmpty() || cnpj.size() > 14) return std::nullopt;
    TQuery q(m_bd.Database());
    q.SQL << "SELECT CAD_RAZSOCIAL, CAD_TIPOCADASTRO, CAD_CODIBGE, CAD_CIDADE FROM CADASTRO"
          << "WHERE CAD_CNPJCPF = :CAD_CNPJCPF";
    q.ParamByName("CAD_CNPJCPF", cnpj);
    q.Open();
    if (q.Eof()) return std::nullopt;
    return TParte{q.AsString("CAD_RAZSOCIAL"), q.AsString("CAD_TIPOCADASTRO"), q.AsString("CAD_CIDADE"),
                  q.AsInteger("CAD_CODIBGE")};
}

// Returns the search dialog's result set positioned on the chosen row, or null when the search
// does not run or no row is current. The pointer refers to the shared search object and is
// overwritten by the next search.
TResultadoProcura *TNotaFiscalControle::escolhido(const QString &tabela, const QString &condicao,
                                                  const QVariantMap &params) {
    TProcurarBD &p = *m_bd.FProcurarBD;
    if (!p.ExecutarProcura(tabela, condicao, false, params)) return nullptr;
    TResultadoProcura &r = p.QyProcura;
    return r.Active() && r.RecNo() >= 0 ? &r : nullptr;
}

void TNotaFiscalControle::zeraTotais() {
    totServico = baseCalcISS = valorISS = baseISSSubst = valorISSSubst = totProduto = totNota = 0;
    // A new note reads the situations again.
    m_situacoes.reset();
}

// ---- the record cycle's hooks ----

void TNotaFiscalControle::LimpaTela() {
    // While CriandoCadastro() holds, nothing is cleared.
    if (CriandoCadastro()) return;
    m_chaveVista.clear();
    contribuinte.clear();
    razaoPrestador.clear();
    tomador.clear();
    razaoTomador.clear();
    serie.clear();
    numero.clear();
    codIBGE.clear();
    cidade.clear();
    // The note type stays as the last note shown left it.
    LimpaCampos();
}

// Clears what belongs to one note but not its key, and the emission date restarts at today.
void TNotaFiscalControle::LimpaCampos() {
    emissao = QDate::currentDate();
    zeraTotais();
    fpsCodigo.clear();
    fpsDescricao.clear();
    itens->Limpa();
    if (entradas) entradas->Limpa();
}

void TNotaFiscalControle::MostraRegistro(int index) {
    // The key is cleared while the fields are refilled, and it is taken again from the loaded
    // values at the end.
    m_chaveVista.clear();
    FAlteraTransmitida = false;
    // Forces the next total calculation to read the tax situations again.
    m_situacoes.reset();
    const TDadosObj *n = m_bd.Mestre(index);
    const TTipoNotaFiscal &t = m_tipo;
    // Header amounts are kept in cents, so 12.34 becomes 1234.
    auto centavos = [n](const QString &c) { return Formats::ParaCentavos(n->GetValueCampo(c).toDouble()); };
    contribuinte = n->GetValueCampo("CAD_CNPJCPF").toString();
    pessoaContribuinte = pessoaContrib(contribuinte);
    tomador = n->GetValueCampo("PDT_CNPJCPF").toString();
    pessoaTomador = Formats::TipoPessoaPorNumero(tomador);
    serie = n->GetValueCampo(t.serie).toString();
    numero = QString::number(n->GetValueCampo(t.numero).toLongLong());
    emissao = n->GetValueCampo(t.dtEmissao).toDateTime().date();
    totNota = centavos(t.vlrTotal);
    totServico = centavos(t.vlrServico);
    valorISS = centavos(t.vlrISS);
    baseISSSubst = centavos(t.baseSubst);
    baseCalcISS = centavos(t.baseCalc);
    valorISSSubst = centavos(t.issSubst);
    totProduto = centavos(t.produto);
    const int fps = n->GetValueCampo("FPS_CODIGO").toInt();
    fpsCodigo = QString::number(fps);
    fpsDescricao = descricao(m_fpsLida, QStringLiteral("CODFISCALSERVICOS"), QStringLiteral("FPS_CODIGO"),
                             QStringLiteral("FPS_DESCRICAO"), fps);
    const int ibge = n->GetValueCampo(t.codIBGE).toInt();
    codIBGE = QString::number(ibge);
    cidade = descricao(m_cidadeLida, QStringLiteral("CIDADE"), QStringLiteral("CID_CODIGO"),
                       QStringLiteral("CID_DESCRICAO"), ibge);
    // Only "S" marks a complementary note; any other value, including an empty one, is false.
    complementar = n->GetValueCampo(t.complementar).toString() == "S";
    // Shown again right after its save: the parties were just looked up.
    if (!m_gravando) {
        Busca_Prestador();
        Busca_Tomador();
    }
    if (entradas) entradas->Carrega(n->Detalhe(t.tabelaEntradas));
    itens->Carrega(n->Detalhe(t.tabelaItens));
    m_chaveVista = chaveDigitada();
}

// Reuses the cached text only during a save and only for the same code. Otherwise it reads the
// text and caches it, and an unknown code gives an empty text.
QString TNotaFiscalControle::descricao(std::optional<TDescricaoLida> &lida, const QString &tabela,
                                       const QString &campoCodigo, const QString &campoDescricao, int codigo) {
    if (m_gravando && lida && lida->codigo == codigo) return lida->texto;
    lida = TDescricaoLida{codigo, DescricaoCodigo(tabela, campoCodigo, campoDescricao, codigo, m_bd.Database())
                                      .value_or(QString())};
    return lida->texto;
}

// Stops when aceitaTransmitida rejects the note's protocol. An accepted transmitted note is
// recorded in FAlteraTransmitida.
bool TNotaFiscalControle::AntesDeAlterar() {
    const std::optional<QString> protocolo = ProtocoloTela();
    if (!aceitaTransmitida(protocolo, m_tipo.alterarTransmitida)) return false;
    if (Transmitida(protocolo)) FAlteraTransmitida = true;
    return true;
}

bool TNotaFiscalControle::AntesDeExcluir() {
    // With no taxpayer there is nothing to delete. An incomplete series or number skips the
    // protocol check, while a transmitted note needs the user's Yes.
    if (contribuinte.isEmpty()) return false;
    if (serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return true;
    return !Transmitida(ProtocoloTela()) || prompt().yesNo(m_tipo.excluirTransmitida);
}

void TNotaFiscalControle::ExcluirRegistroDetalhe() {
    TDadosObj *n = NotaAtual();
    if (!n) return;
    // Only rows already stored (DBINDEX >= 0) are removed from the note's detail list. Unsaved
    // rows simply go when the grid is emptied.
    for (const TDetalheDataset::TLinha &l : itens->Linhas())
        if (l.DBINDEX >= 0) m_bd.ExcluiObjetoDetalhe(m_tipo.tabelaItens, *n->Detalhe(m_tipo.tabelaItens), {{"DBINDEX", l.DBINDEX}});
    itens->Limpa();
}

// Inside the save's transaction: the focus and the item dialog wait for its end.
std::optional<ITelaCadastro::TRecusa> TNotaFiscalControle::confereGravacao() {
    // Cleared first, so a refused save leaves MostraRegistro and descricao behaving as in normal
    // display.
    m_gravando = false;
    if (auto r = confereTransmissao()) return r;
    if (const auto f = VerificaGravacao(Tela())) {
        // The lambda copies the focus target and the abreItem flag rather than the failure, so it
        // stays valid after this method returns.
        return TRecusa{f->mensagem, [this, foco = f->foco, abreItem = f->abreItem] {
                           this->foco(foco);
                           if (abreItem) InserirItem();
                       }};
    }
    // Set only on acceptance. The redisplay after the save then skips the party lookups, and
    // descricao reuses its cached texts.
    m_gravando = true;
    return std::nullopt;
}

// What guards a transmitted note when it is opened holds at its save too:
// one stamped since it was read is not written over.
std::optional<ITelaCadastro::TRecusa> TNotaFiscalControle::confereTransmissao() {
    const TDadosObj *n = registroAlterado();
    // Nothing is checked when no stored record is being changed.
    return n ? confereProtocoloLido(ProtocoloAoGravar(*n), m_tipo.alterarTransmitida) : std::nullopt;
}

void TNotaFiscalControle::EnviaRegistro() {
    const bool inserindo = FTipoAcao() == ta_Inserindo;
    const TTipoNotaFiscal &t = m_tipo;
    TDadosObj *n = Cadastro().RegistroParaEnviar();
    if (inserindo) {
        // When editing, the key stays the one loaded: the update finds its row by it.
        n->SetValueCampo("CAD_CNPJCPF", contribuinte);
        n->SetValueCampo(t.serie, serie);
        n->SetValueCampo(t.numero, numero.trimmed().toInt());
        // A newly inserted note starts with no receipt protocol.
        n->SetValueCampo("PTL_PROTOCOLORECEB", QString());
    }
    // The header's totals are its items' sums, whatever the screen showed.
    Calcula_Total_Servicos();
    // Converts cents back to currency units, so 1234 is stored as 12.34.
    auto reais = [n](const QString &c, qint64 v) { n->SetValueCampo(c, Formats::DeCentavos(v)); };
    n->SetValueCampo("USU_CODIGO", Cadastro().Sessao().CodUsuario);
    n->SetValueCampo(t.dtEmissao, QDateTime(emissao, QTime()));
    reais(t.vlrTotal, totNota);
    reais(t.vlrServico, totServico);
    reais(t.vlrISS, valorISS);
    // A blank or non-digit payment code is stored as 0.
    n->SetValueCampo("FPS_CODIGO", SoNumero(fpsCodigo).isEmpty() ? 0 : SoNumero(fpsCodigo).toInt());
    reais(t.baseSubst, baseISSSubst);
    reais(t.baseCalc, baseCalcISS);
    reais(t.issSubst, valorISSSubst);
    reais(t.produto, totProduto);
    n->SetValueCampo(t.codIBGE, Cadastro().VerificaCodigo(SoNumero(codIBGE)));
    n->SetValueCampo(t.complementar, complementar ? QStringLiteral("S") : QStringLiteral("N"));
    // The kind's own fields are set after the shared ones, so its hook sees the header almost
    // complete.
    enviaProprio(*n, inserindo);
    if (entradas) entradas->Envia(m_bd, m_bd.FIndex, m_bd.GetNomeTabelaMestre());
    // Items are sent after the header and tied to the master at FIndex.
    itens->Envia(m_bd, m_bd.FIndex, m_bd.GetNomeTabelaMestre());
}

QStringList TNotaFiscalControle::ColunasDoPrograma() {
    // What EnviaRegistro computes from the items and the date, or stamps.
    const TTipoNotaFiscal &t = m_tipo;
    return {QStringLiteral("USU_CODIGO"), t.vlrTotal, t.vlrServico, t.vlrISS, t.baseSubst, t.baseCalc, t.issSubst,
            QStringLiteral("NFE_QAMMES"), QStringLiteral("NFE_QAMANO"), QStringLiteral("NFE_NRLOTE")};
}

// ---- operations ----

void TNotaFiscalControle::Novo() {
    // Clears the key so that the next key exit always looks the note up. The fields are reset only
    // if Novo actually entered insert mode.
    m_chaveVista.clear();
    Cadastro().Novo();
    if (FTipoAcao() != ta_Inserindo) return;
    LimpaCampos();
    foco(TFocoNF::Contribuinte);
}

QString TNotaFiscalControle::chaveDigitada() const {
    // A received note is the issuer's too.
    const QString emissor = m_tipo.tipo == TTipoNotaISS::Recebida ? SoNumero(tomador).trimmed() : QString();
    // For example, an issued note with taxpayer "123", series "A" and number "15" gives
    // "123|A|15|". A received note adds the issuer's digits after the last bar.
    return SoNumero(contribuinte).trimmed() + u'|' + serie.trimmed() + u'|' + numero.trimmed() + u'|' + emissor;
}

bool TNotaFiscalControle::chaveNova() const {
    // With no key remembered, every key counts as new.
    return m_chaveVista.isEmpty() || chaveDigitada() != m_chaveVista;
}

bool TNotaFiscalControle::chaveCompleta() const {
    return !contribuinte.trimmed().isEmpty() && !serie.trimmed().isEmpty() && !numero.trimmed().isEmpty();
}

// A found note is loaded and shown for consultation. Otherwise the window goes into, or stays in,
// insert mode with the typed key, and limpaNaoAchada decides whether the other fields are cleared.
void TNotaFiscalControle::Busca_NF() {
    if (!chaveCompleta()) return;
    qlonglong n = 0;
    // An invalid series or number never reaches consultaNota, so it lands in the insert branch.
    const bool chave = ChaveNotaValida(serie, numero, n);
    TTemplateCadastro &cad = Cadastro();
    m_chaveVista.clear();
    // An insert's unsaved note object goes before the list changes under it.
    if (cad.FTipoAcao() == ta_Inserindo) cad.BuscarRegistros(-1);
    if (chave && consultaNota(n)) {
        itens->Limpa();
        // The found note is marked as only consulted before it is shown.
        m_bd.Mestre(m_bd.FIndex)->SetFStatus(ta_Consultando);
        cad.BuscarRegistros(m_bd.FIndex);
        cad.SetFTipoAcao(ta_Consultando);
    } else {
        const bool inserindo = cad.FTipoAcao() == ta_Inserindo;
        if (!inserindo) cad.SetFTipoAcao(ta_Inserindo);
        if (limpaNaoAchada(inserindo)) LimpaCampos();
        // Remembers the typed key, so a later exit with the same key skips the lookup.
        m_chaveVista = chaveDigitada();
    }
}

// Returns whether the window is editing afterwards; callers stop when the change was refused.
bool TNotaFiscalControle::AtualizaTipoAcao() {
    Cadastro().AtualizaTipoAcao();
    return editando();
}

void TNotaFiscalControle::verificaStatus() {
    bool alterado = false;
    // Only visible rows that were inserted or changed count toward the question.
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        if (l->DBSTATUS == ta_Inserindo || l->DBSTATUS == ta_Alterando) alterado = true;
    // On Yes the whole note is saved, header included, before another key is looked up.
    if (alterado && prompt().yesNo(msgNF::AlteracoesItens)) Gravar();
}

bool TNotaFiscalControle::mesmaParte(const QString &mensagem) {
    const QString t = SoNumero(tomador).trimmed();
    // Only a non-empty second party equal to the taxpayer is refused. The caller supplies the
    // message, and the second party's box is emptied.
    if (t.isEmpty() || t != SoNumero(contribuinte).trimmed()) return false;
    prompt().information(mensagem);
    tomador.clear();
    foco(TFocoNF::Tomador);
    return true;
}

bool TNotaFiscalControle::documentoTomador(bool &esvaziado) {
    esvaziado = false;
    // The number typed decides its type, as a registered party's does (Tab
    // passes the type radios by): 11 digits are checked as a CPF.
    pessoaTomador = Formats::TipoPessoaPorNumero(tomador);
    QString pergunta;
    if (pessoaTomador == TTipoPessoa::Juridica && !TestCGC(tomador)) pergunta = msgCad::CNPJInvalido;
    else if (pessoaTomador == TTipoPessoa::Fisica && !TestCPF(tomador)) pergunta = msgCad::CPFInvalido;
    if (pergunta.isEmpty()) return true;
    // Yes: the user mends the number; No: the box is emptied.
    if (!prompt().yesNo(pergunta)) {
        tomador.clear();
        esvaziado = true;
        return false;
    }
    foco(TFocoNF::Tomador);
    return false;
}

// Returns true even when the lookup finds nothing; an unchanged key does nothing.
bool TNotaFiscalControle::edt_serieExit() {
    if (!chaveNova()) return true;
    verificaStatus();
    Busca_NF();
    return true;
}

bool TNotaFiscalControle::ceCodIBGEExit() {
    // The city name always restarts blank. Kinds where reescreveLocal is true also reduce the box
    // to its digits.
    cidade.clear();
    const QString digitos = SoNumero(codIBGE);
    if (reescreveLocal()) codIBGE = digitos;
    if (digitos.isEmpty()) return true;
    // A known code also puts the note into its edit.
    if (const auto d = NomeCidade(digitos, m_bd.Database())) {
        cidade = *d;
        AtualizaTipoAcao();
        return true;
    }
    prompt().information(msgNF::CidadeNaoCadastrada);
    codIBGE.clear();
    cidade.clear();
    foco(TFocoNF::LocalPrestacao);
    return false;
}

void TNotaFiscalControle::ceCodIBGEButtonClick() {
    // A city picked in the search runs the same check as one that is typed.
    TResultadoProcura *r = escolhido(QStringLiteral("CIDADE"), QString());
    if (!r) return;
    codIBGE = r->AsString(QStringLiteral("CID_CODIGO")).trimmed();
    ceCodIBGEExit();
}

void TNotaFiscalControle::ProcuraContribuinte() {
    // Only EMC parties other than the current second party can be picked as taxpayer.
    TResultadoProcura *r = escolhido(QStringLiteral("CADASTRO"),
                                     QStringLiteral(" CAD_CNPJCPF <> :PDT_CNPJCPF AND CAD_TIPOCADASTRO = 'EMC' "),
                                     {{QStringLiteral("PDT_CNPJCPF"), SoNumero(tomador).trimmed()}});
    if (!r) return;
    contribuinte = r->AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    razaoPrestador = r->AsString(QStringLiteral("CAD_RAZSOCIAL"));
    pessoaContribuinte = pessoaContrib(contribuinte);
    // If the edit is refused, the chosen values stay on screen but the exit checks do not run.
    if (!AtualizaTipoAcao()) return;
    foco(TFocoNF::Contribuinte);
    medCnpjCpfExit();
}

void TNotaFiscalControle::ProcuraTomador() {
    // Any registered party other than the taxpayer can be picked as second party.
    TResultadoProcura *r = escolhido(QStringLiteral("CADASTRO"), QStringLiteral(" CAD_CNPJCPF <> :CAD_CNPJCPF "),
                                     {{QStringLiteral("CAD_CNPJCPF"), SoNumero(contribuinte).trimmed()}});
    if (!r) return;
    // The place of service comes from the chosen party only when both of its boxes are empty.
    if (codIBGE.isEmpty() && cidade.isEmpty()) {
        codIBGE = r->AsString(QStringLiteral("CAD_CODIBGE")).trimmed();
        cidade = r->AsString(QStringLiteral("CAD_CIDADE"));
    }
    tomador = r->AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    razaoTomador = r->AsString(QStringLiteral("CAD_RAZSOCIAL"));
    pessoaTomador = Formats::TipoPessoaPorNumero(tomador);
    if (!AtualizaTipoAcao()) return;
    medCnpjCpf1Exit();
    foco(TFocoNF::Serie);
}

// ---- items ----

void TNotaFiscalControle::InserirItem() {
    // The item takes the note's key as typed: the key box's check runs first.
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    // Needs a selected note, or an insert in progress.
    if (FIndexDado() < 0 && FTipoAcao() != ta_Inserindo) return;
    // With no visible rows, the grid is emptied first, which drops any rows it does not show.
    if (itens->Visiveis() == 0) itens->Limpa();
    if (!AtualizaTipoAcao()) return;
    const TTipoNotaFiscal &t = m_tipo;
    QStringList codigos;
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis()) codigos << l->Valores.value(t.codServico).toString();
    TItemNF item;
    // The proposed code is computed by ProximoCodigoItem from the codes already in the grid.
    item.codigo = QString::number(ProximoCodigoItem(codigos));
    // Without a dialog handler, or when the dialog is cancelled, no row is added, but the totals
    // are still recomputed.
    if (DialogoItem && DialogoItem(item, QStringLiteral("ta_Inserindo"))) {
        QVariantMap linha{{"CAD_CNPJCPF", contribuinte.trimmed()},
                          {t.codServico, item.codigo},
                          {t.serieItem, serie.trimmed()},
                          {t.numeroItem, numero.trimmed().toInt()},
                          {t.codSeq, m_bd.GetAutoIncDetalhe(t.posicaoItens)},
                          {t.descServico, item.descricao},
                          {"CST_CODIGO", item.cst},
                          {"ATV_CODIGO", item.atividade},
                          {t.itemISS, item.iss},
                          {t.itemTotal, item.total},
                          {t.aliqISS, item.aliquota}};
        chaveItemNovo(linha, item);
        itens->Adiciona(linha);
    }
    Calcula_Total_Servicos();
}

void TNotaFiscalControle::AlterarItem(int linha) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    // The row index counts visible rows only and is range-checked.
    if (linha < 0 || linha >= itens->Visiveis()) return;
    if (!AtualizaTipoAcao()) return;
    const TTipoNotaFiscal &t = m_tipo;
    auto v = [&](const QString &c) { return itens->Valor(linha, c); };
    TItemNF item{v(t.codServico).toString().trimmed(), v(t.descServico).toString().trimmed(),
                 v("CST_CODIGO").toInt(), v("ATV_CODIGO").toString().trimmed(), v(t.aliqISS).toDouble(),
                 v(t.itemTotal).toDouble(), v(t.itemISS).toDouble()};
    if (DialogoItem && DialogoItem(item, QStringLiteral("ta_Alterando"))) {
        // The key columns are not in the list below, so only this hook can change them.
        chaveItemAlterado(linha, item);
        const QList<std::pair<QString, QVariant>> novos = {
            {t.descServico, item.descricao}, {"CST_CODIGO", item.cst}, {"ATV_CODIGO", item.atividade},
            {t.itemISS, item.iss},            {t.itemTotal, item.total}, {t.aliqISS, item.aliquota}};
        for (const auto &[c, valor] : novos) itens->Altera(linha, c, valor);
    }
    Calcula_Total_Servicos();
}

void TNotaFiscalControle::ExcluirItem(int linha) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    // The note goes into its change first: a refused change removes nothing.
    if ((FIndexDado() >= 0 || FTipoAcao() == ta_Inserindo) && linha >= 0 && linha < itens->Visiveis() &&
        AtualizaTipoAcao())
        itens->DetalheExcluirTela(linha);
    Calcula_Total_Servicos();
}

void TNotaFiscalControle::Calcula_Total_Servicos() {
    // Outside an edit, the stored totals stay as shown.
    if (!editando()) return;
    QList<TItemISS> lista;
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        lista.append({Formats::ParaCentavosEstendido(l->Valores.value(m_tipo.itemTotal).toDouble()),
                      Formats::ParaCentavosEstendido(l->Valores.value(m_tipo.itemISS).toDouble()),
                      l->Valores.value("CST_CODIGO").toInt()});
    // The situations are read once per note and reused until zeraTotais or MostraRegistro resets
    // them.
    if (!m_situacoes) m_situacoes = TSituacoesISS::Le(m_bd.Database());
    const TTotaisServicos t = ::Calcula_Total_Servicos(lista, m_tipo.tipo, *m_situacoes);
    totServico = t.totalServicos;
    baseCalcISS = t.baseCalcISS;
    valorISS = t.valorISS;
    baseISSSubst = t.baseISSSubst;
    valorISSSubst = t.valorISSSubst;
    // Products do not come from the items: the note total adds the shown product amount to the
    // services.
    totNota = totServico + totProduto;
}

TTelaNFEmitida TNotaFiscalControle::Tela() const {
    // Builds the snapshot that the save checks read: header fields as typed, plus each visible
    // item's code, sequence and whether it is new.
    TTelaNFEmitida t{contribuinte, tomador, serie, numero, emissao, codIBGE, totNota, {},
                     CadastroLigado() && CadastroLigado()->FTipoAcao() == ta_Inserindo};
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        t.itens.append({l->Valores.value(m_tipo.codServico).toString(), l->Valores.value(m_tipo.codSeq).toInt(),
                        l->DBSTATUS == ta_Inserindo});
    return t;
}

// ---- save, delete, F9, F10 ----

bool TNotaFiscalControle::Gravar() { return Cadastro().GravaSeAceito(); }

// Nothing is deleted without a current note.
bool TNotaFiscalControle::Excluir() { return NotaAtual() && Cadastro().ExcluiSeAceito(); }

bool TNotaFiscalControle::NovaMesmoContribuinte(bool mantemTomador) {
    // The new note is an insert from here on: the note shown stays as stored.
    if (!Cadastro().NovoDaTela()) return false;
    m_chaveVista.clear();
    numero.clear();
    // NovoEmissor clears the second party and NovaSerie keeps it. The taxpayer, series, date and
    // place of service stay as they were.
    if (!mantemTomador) {
        tomador.clear();
        razaoTomador.clear();
    }
    foco(mantemTomador ? TFocoNF::Serie : TFocoNF::Tomador);
    zeraTotais();
    itens->Limpa();
    if (entradas) entradas->Limpa();
    fpsCodigo.clear();
    fpsDescricao.clear();
    return true;
}
