#include "nfemitidascontrole.h"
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

const QStringList TNFEmitidasControle::ColunasItem = {
    "NEI_CODSERVICO", "NEI_DESCSERVICO", "ATV_CODIGO", "CST_CODIGO",   "NEI_VLRTOTAL", "NEI_ALIQISS",
    "NEI_VLRISS",     "CAD_CNPJCPF",     "NFE_SERIE",  "NFE_NUMERONF", "NEI_CODSEQ"};
const QStringList TNFEmitidasControle::ColunasEntrada = {"NEO_SERIE", "NEO_NUMERO", "CAD_CNPJCPF", "NFE_SERIE",
                                                         "NFE_NUMERONF"};

namespace {
const QString ITENS = QStringLiteral("NFEMITIDAITENS");

// The taxpayer is never foreign; the taker may be.
TTipoPessoa pessoaContrib(const QString &n) { return Formats::TipoPessoaPorNumero(n, false); }

// The row the search dialog confirmed, if any.
TResultadoProcura *escolhido(TProcurarBD &p, const QString &tabela, const QString &condicao,
                             const QVariantMap &params = {}) {
    if (!p.ExecutarProcura(tabela, condicao, false, params)) return nullptr;
    TResultadoProcura &r = p.QyProcura;
    return r.Active() && r.RecNo() >= 0 ? &r : nullptr;
}
} // namespace

TNFEmitidasControle::TNFEmitidasControle(TNFEmitidasBD &bd) : m_bd(bd) {
    m_itensProprios = std::make_unique<TDetalheDataset>(ITENS, ColunasItem);
    m_entradasProprias = std::make_unique<TDetalheDataset>(QStringLiteral("NFEMITIDAENTRADA"), ColunasEntrada);
    itens = m_itensProprios.get();
    entradas = m_entradasProprias.get();
}

TNFEmitidasControle::~TNFEmitidasControle() = default;

TTemplateCadastro &TNFEmitidasControle::Cadastro() {
    if (!m_cadastro) {
        // Its start empties the screen: what is typed stays.
        m_criandoCadastro = true;
        m_cadastroProprio = std::make_unique<TTemplateCadastro>(&m_bd, this);
        m_criandoCadastro = false;
        m_cadastro = m_cadastroProprio.get();
    }
    return *m_cadastro;
}

void TNFEmitidasControle::UsaDetalhes(TDetalheDataset *e, TDetalheDataset *i) {
    entradas = e;
    itens = i;
    m_entradasProprias.reset();
    m_itensProprios.reset();
}

TNFE_DADOS *TNFEmitidasControle::NotaAtual() {
    const int i = FIndexDado();
    return i >= 0 && i < m_bd.FLista.Count() ? m_bd.Nota(i) : nullptr;
}

std::optional<TNFEmitidasControle::TParte> TNFEmitidasControle::buscaCadastro(const QString &cnpj) const {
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

void TNFEmitidasControle::zeraTotais() {
    totServico = baseCalcISS = valorISS = baseISSSubst = valorISSSubst = totProduto = totNota = 0;
}

// ---- the record cycle's hooks ----

void TNFEmitidasControle::LimpaTela() {
    if (m_criandoCadastro) return;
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

void TNFEmitidasControle::LimpaCampos() {
    emissao = QDate::currentDate();
    zeraTotais();
    fpsCodigo.clear();
    fpsDescricao.clear();
    itens->Limpa();
    entradas->Limpa();
}

void TNFEmitidasControle::MostraRegistro(int index) {
    FAlteraTransmitida = false;
    const TNFE_DADOS *n = m_bd.Nota(index);
    contribuinte = n->CAD_CNPJCPF();
    pessoaContribuinte = pessoaContrib(contribuinte);
    tomador = n->PDT_CNPJCPF();
    pessoaTomador = Formats::TipoPessoaPorNumero(tomador);
    serie = n->NFE_SERIE();
    numero = QString::number(n->NFE_NUMERONF());
    emissao = n->NFE_DTEMISSAO().date();
    totNota = Formats::ParaCentavos(n->NFE_VLRTOTAL());
    totServico = Formats::ParaCentavos(n->NFE_VLRSERVICO());
    valorISS = Formats::ParaCentavos(n->NFE_VLRISS());
    baseISSSubst = Formats::ParaCentavos(n->NFE_VLRBASEISSSUBSTRF());
    baseCalcISS = Formats::ParaCentavos(n->NFE_VLRBASECALCISS());
    valorISSSubst = Formats::ParaCentavos(n->NFE_VLRISSSUBSTITUICAORF());
    totProduto = Formats::ParaCentavos(n->NFE_VLRPRODUTO());
    fpsCodigo = QString::number(n->FPS_CODIGO());
    fpsDescricao = DescricaoCodigo(QStringLiteral("CODFISCALSERVICOS"), QStringLiteral("FPS_CODIGO"),
                                   QStringLiteral("FPS_DESCRICAO"), n->FPS_CODIGO(), m_bd.Database())
                       .value_or(QString());
    codIBGE = QString::number(n->NFE_CODIBGE());
    cidade = DescricaoCodigo(QStringLiteral("CIDADE"), QStringLiteral("CID_CODIGO"), QStringLiteral("CID_DESCRICAO"),
                             n->NFE_CODIBGE(), m_bd.Database())
                 .value_or(QString());
    complementar = n->NFE_COMPLEMENTAR() == "S";
    // Shown again right after its save: the parties were just looked up.
    if (!m_gravando) {
        Busca_Prestador();
        Busca_Tomador();
    }
    entradas->Carrega(&n->Entradas());
    itens->Carrega(&n->Itens());
}

bool TNFEmitidasControle::AntesDeAlterar() {
    const auto p = ProtocoloNotaEmitida(contribuinte, serie, numero, m_bd.Database());
    if (!Transmitida(p)) return true;
    if (!prompt().yesNo(msgNF::AlterarTransmitida)) return false;
    FAlteraTransmitida = true;
    return true;
}

bool TNFEmitidasControle::AntesDeExcluir() {
    if (contribuinte.isEmpty()) return false;
    if (serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return true;
    const auto p = ProtocoloNotaEmitida(contribuinte, serie, numero, m_bd.Database());
    return !Transmitida(p) || prompt().yesNo(msgNF::ExcluirTransmitida);
}

void TNFEmitidasControle::ExcluirRegistroDetalhe() {
    TNFE_DADOS *n = NotaAtual();
    if (!n) return;
    for (const TDetalheDataset::TLinha &l : itens->Linhas())
        if (l.DBINDEX >= 0) m_bd.ExcluiObjetoDetalhe(ITENS, n->Itens(), {{"DBINDEX", l.DBINDEX}});
    itens->Limpa();
}

void TNFEmitidasControle::antesDeGravar() {
    m_gravando = false;
    if (const auto f = VerificaGravacaoNFEmitida(Tela(), m_bd.Database())) {
        prompt().warning(f->mensagem);
        foco(f->foco);
        if (f->abreItem) InserirItem();
        throw EAbort();
    }
    m_gravando = true;
}

void TNFEmitidasControle::GuardaDetalhes() {
    entradas->Guarda();
    itens->Guarda();
}

void TNFEmitidasControle::RestauraDetalhes() {
    m_gravando = false;
    entradas->Restaura();
    itens->Restaura();
}

void TNFEmitidasControle::EnviaRegistro() {
    // Only a confirmed change of a transmitted note outdates a protocol.
    m_bd.FProtocoloDesatualizar.clear();
    const bool inserindo = FTipoAcao() == ta_Inserindo;
    auto *n = static_cast<TNFE_DADOS *>(Cadastro().RegistroParaEnviar());
    if (inserindo) {
        n->setCAD_CNPJCPF(contribuinte);
        n->setNFE_SERIE(serie);
        n->setNFE_NUMERONF(numero.trimmed().toInt());
        n->setPTL_PROTOCOLORECEB(QString());
    }
    n->setUSU_CODIGO(CodUsuarioLogado);
    n->setPDT_CNPJCPF(tomador);
    n->setNFE_DTEMISSAO(QDateTime(emissao, QTime()));
    n->setNFE_VLRTOTAL(Formats::DeCentavos(totNota));
    n->setNFE_VLRSERVICO(Formats::DeCentavos(totServico));
    n->setNFE_VLRISS(Formats::DeCentavos(valorISS));
    n->setFPS_CODIGO(SoNumero(fpsCodigo).isEmpty() ? 0 : SoNumero(fpsCodigo).toInt());
    n->setNFE_VLRBASEISSSUBSTRF(Formats::DeCentavos(baseISSSubst));
    n->setNFE_VLRBASECALCISS(Formats::DeCentavos(baseCalcISS));
    n->setNFE_VLRISSSUBSTITUICAORF(Formats::DeCentavos(valorISSSubst));
    n->setNFE_VLRPRODUTO(Formats::DeCentavos(totProduto));
    n->setNFE_CODIBGE(Cadastro().VerificaCodigo(SoNumero(codIBGE)));
    n->setNFE_QAMMES(emissao.month());
    n->setNFE_QAMANO(emissao.year());
    n->setNFE_NRLOTE(0);
    n->setNFE_COMPLEMENTAR(complementar ? QStringLiteral("S") : QStringLiteral("N"));
    if (FAlteraTransmitida) {
        if (const auto p = ProtocoloNotaEmitida(contribuinte, serie, numero, m_bd.Database())) {
            // Marked inside the note's save transaction.
            m_bd.FProtocoloDesatualizar = *p;
            n->setPTL_PROTOCOLORECEB(QStringLiteral("."));
        }
    }
    entradas->Envia(m_bd, m_bd.FIndex, m_bd.GetNomeTabelaMestre());
    itens->Envia(m_bd, m_bd.FIndex, m_bd.GetNomeTabelaMestre());
    itens->DetalheStatusAposEnviarBanco();
}

// ---- operations ----

void TNFEmitidasControle::Novo() {
    Cadastro().Novo();
    if (FTipoAcao() != ta_Inserindo) return;
    LimpaCampos();
    foco(TFocoNF::Contribuinte);
}

bool TNFEmitidasControle::Busca_Prestador() {
    if (contribuinte.isEmpty()) return true;
    if (const auto p = buscaCadastro(contribuinte)) {
        razaoPrestador = p->razao;
        pessoaContribuinte = pessoaContrib(contribuinte);
        return true;
    }
    foco(TFocoNF::Contribuinte);
    razaoPrestador.clear();
    if (prompt().yesNo(msgNF::EmissorNaoCadastrado) && CadastroUnico) CadastroUnico();
    return false;
}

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

void TNFEmitidasControle::Busca_NF() {
    if (contribuinte.trimmed().isEmpty() || serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return;
    qlonglong n = 0;
    const bool chave = ChaveNotaValida(serie, numero, n);
    TTemplateCadastro &cad = Cadastro();
    // An insert's unsaved note object goes before the list changes under it.
    if (cad.FTipoAcao() == ta_Inserindo) cad.BuscarRegistros(-1);
    const bool achou = chave && m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), contribuinte,
                                               QStringLiteral("NFE_NUMERONF = :NFE_NUMERONF AND NFE_SERIE = :NFE_SERIE"),
                                               QString(), {{"NFE_NUMERONF", n}, {"NFE_SERIE", serie.trimmed()}});
    if (achou) {
        itens->Limpa();
        m_bd.Nota(m_bd.FIndex)->SetFStatus(ta_Consultando);
        cad.BuscarRegistros(m_bd.FIndex);
        cad.SetFTipoAcao(ta_Consultando);
    } else {
        if (cad.FTipoAcao() != ta_Inserindo) cad.SetFTipoAcao(ta_Inserindo);
        LimpaCampos();
    }
}

bool TNFEmitidasControle::AtualizaTipoAcao() {
    Cadastro().AtualizaTipoAcao();
    return editando();
}

void TNFEmitidasControle::verificaStatus() {
    bool alterado = false;
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        if (l->DBSTATUS == ta_Inserindo || l->DBSTATUS == ta_Alterando) alterado = true;
    if (alterado && prompt().yesNo(msgNF::AlteracoesItens)) Gravar();
}

bool TNFEmitidasControle::mesmaParte() {
    const QString t = SoNumero(tomador).trimmed();
    if (t.isEmpty() || t != SoNumero(contribuinte).trimmed()) return false;
    prompt().information(msgNF::TomadorIgual);
    tomador.clear();
    foco(TFocoNF::Tomador);
    return true;
}

bool TNFEmitidasControle::medCnpjCpfExit() {
    bool aceito = true;
    if (const auto p = buscaCadastro(contribuinte); p && p->tipo != "EMC") {
        prompt().information(msgNF::SoClientes);
        contribuinte.clear();
        foco(TFocoNF::Contribuinte);
        aceito = false;
    }
    if (mesmaParte()) return false;
    if (contribuinte.isEmpty()) return aceito;
    verificaStatus();
    const bool registrado = Busca_Prestador();
    Busca_NF();
    return registrado;
}

bool TNFEmitidasControle::medCnpjCpf1Exit() {
    if (mesmaParte()) return false;
    if (EhClienteDiverso(tomador, m_bd.Database())) {
        razaoTomador = msgNF::ClientesDiversos;
    } else if (!tomador.isEmpty()) {
        QString pergunta;
        if (pessoaTomador == TTipoPessoa::Juridica && !TestCGC(tomador)) pergunta = msgCad::CNPJInvalido;
        else if (pessoaTomador == TTipoPessoa::Fisica && !TestCPF(tomador)) pergunta = msgCad::CPFInvalido;
        if (!pergunta.isEmpty()) {
            // Yes: the user mends the number; No: the box is emptied.
            if (!prompt().yesNo(pergunta)) {
                tomador.clear();
                return true;
            }
            foco(TFocoNF::Tomador);
            return false;
        }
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

bool TNFEmitidasControle::edt_serieExit() {
    verificaStatus();
    Busca_NF();
    return true;
}

bool TNFEmitidasControle::edNotaExit() {
    if (!contribuinte.trimmed().isEmpty() && !serie.trimmed().isEmpty() && !numero.trimmed().isEmpty() &&
        ExisteNotaAnulada(contribuinte.trimmed(), serie, numero, m_bd.Database())) {
        prompt().warning(msgNF::NotaCancelada);
        return false;
    }
    verificaStatus();
    Busca_NF();
    return true;
}

bool TNFEmitidasControle::ceCodIBGEExit() {
    cidade.clear();
    codIBGE = SoNumero(codIBGE);
    if (codIBGE.isEmpty()) return true;
    const auto d = NomeCidade(codIBGE, m_bd.Database());
    if (d) {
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

// ---- searches ----

void TNFEmitidasControle::ceContEmisButtonClick() {
    TResultadoProcura *r = escolhido(*m_bd.FProcurarBD, QStringLiteral("CADASTRO"),
                                     QStringLiteral(" CAD_CNPJCPF <> :PDT_CNPJCPF AND CAD_TIPOCADASTRO = 'EMC' "),
                                     {{QStringLiteral("PDT_CNPJCPF"), SoNumero(tomador).trimmed()}});
    if (!r) return;
    contribuinte = r->AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    razaoPrestador = r->AsString(QStringLiteral("CAD_RAZSOCIAL"));
    pessoaContribuinte = pessoaContrib(contribuinte);
    if (!AtualizaTipoAcao()) return;
    foco(TFocoNF::Contribuinte);
    medCnpjCpfExit();
}

void TNFEmitidasControle::ceTomRec1ButtonClick() {
    TResultadoProcura *r = escolhido(*m_bd.FProcurarBD, QStringLiteral("CADASTRO"),
                                     QStringLiteral(" CAD_CNPJCPF <> :CAD_CNPJCPF "),
                                     {{QStringLiteral("CAD_CNPJCPF"), SoNumero(contribuinte).trimmed()}});
    if (!r) return;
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

void TNFEmitidasControle::ceCodIBGEButtonClick() {
    TResultadoProcura *r = escolhido(*m_bd.FProcurarBD, QStringLiteral("CIDADE"), QString());
    if (!r) return;
    codIBGE = r->AsString(QStringLiteral("CID_CODIGO")).trimmed();
    ceCodIBGEExit();
}

// ---- items ----

void TNFEmitidasControle::InserirItem() {
    // The item takes the note's key as typed: the key box's check runs first.
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    if (FIndexDado() < 0 && FTipoAcao() != ta_Inserindo) return;
    if (itens->Visiveis() == 0) itens->Limpa();
    if (!AtualizaTipoAcao()) return;
    QStringList codigos;
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis()) codigos << l->Valores.value("NEI_CODSERVICO").toString();
    TItemNF item;
    item.codigo = QString::number(ProximoCodigoItem(codigos));
    if (DialogoItem && DialogoItem(item, QStringLiteral("ta_Inserindo")))
        itens->Adiciona({{"CAD_CNPJCPF", contribuinte.trimmed()},
                         {"NEI_CODSERVICO", item.codigo.trimmed()},
                         {"NFE_SERIE", serie.trimmed()},
                         {"NFE_NUMERONF", numero.trimmed().toInt()},
                         {"NEI_CODSEQ", m_bd.GetAutoIncDetalhe(1)},
                         {"NEI_DESCSERVICO", item.descricao},
                         {"CST_CODIGO", item.cst},
                         {"ATV_CODIGO", item.atividade},
                         {"NEI_VLRISS", item.iss},
                         {"NEI_VLRTOTAL", item.total},
                         {"NEI_ALIQISS", item.aliquota}});
    Calcula_Total_Servicos();
}

void TNFEmitidasControle::AlterarItem(int linha) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    if (linha < 0 || linha >= itens->Visiveis()) return;
    if (!AtualizaTipoAcao()) return;
    auto v = [&](const char *c) { return itens->Valor(linha, QLatin1String(c)); };
    TItemNF item{v("NEI_CODSERVICO").toString().trimmed(), v("NEI_DESCSERVICO").toString().trimmed(),
                 v("CST_CODIGO").toInt(), v("ATV_CODIGO").toString().trimmed(), v("NEI_ALIQISS").toDouble(),
                 v("NEI_VLRTOTAL").toDouble(), v("NEI_VLRISS").toDouble()};
    if (DialogoItem && DialogoItem(item, QStringLiteral("ta_Alterando"))) {
        const QList<std::pair<const char *, QVariant>> novos = {
            {"NEI_CODSERVICO", item.codigo.trimmed()}, {"CAD_CNPJCPF", contribuinte.trimmed()},
            {"NFE_SERIE", serie.trimmed()},           {"NFE_NUMERONF", numero.trimmed().toInt()},
            {"NEI_DESCSERVICO", item.descricao},      {"CST_CODIGO", item.cst},
            {"ATV_CODIGO", item.atividade},           {"NEI_VLRISS", item.iss},
            {"NEI_VLRTOTAL", item.total},             {"NEI_ALIQISS", item.aliquota}};
        for (const auto &[c, valor] : novos) itens->Altera(linha, QLatin1String(c), valor);
    }
    Calcula_Total_Servicos();
}

void TNFEmitidasControle::ExcluirItem(int linha) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    if ((FIndexDado() >= 0 || FTipoAcao() == ta_Inserindo) && linha >= 0 && linha < itens->Visiveis()) {
        itens->DetalheExcluirTela(linha);
        AtualizaTipoAcao();
    }
    Calcula_Total_Servicos();
}

void TNFEmitidasControle::Calcula_Total_Servicos() {
    if (!editando()) return;
    QList<TItemISS> lista;
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        lista.append({Formats::ParaCentavosEstendido(l->Valores.value("NEI_VLRTOTAL").toDouble()),
                      Formats::ParaCentavosEstendido(l->Valores.value("NEI_VLRISS").toDouble()), l->Valores.value("CST_CODIGO").toInt()});
    const TTotaisServicos t = ::Calcula_Total_Servicos(lista, TTipoNotaISS::Emitida, m_bd.Database());
    totServico = t.totalServicos;
    baseCalcISS = t.baseCalcISS;
    valorISS = t.valorISS;
    baseISSSubst = t.baseISSSubst;
    valorISSSubst = t.valorISSSubst;
    totNota = totServico + totProduto;
}

TTelaNFEmitida TNFEmitidasControle::Tela() const {
    TTelaNFEmitida t{contribuinte, tomador, serie, numero, emissao, codIBGE, totNota, {},
                     m_cadastro && m_cadastro->FTipoAcao() == ta_Inserindo};
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        t.itens.append({l->Valores.value("NEI_CODSERVICO").toString(), l->Valores.value("NEI_CODSEQ").toInt(),
                        l->DBSTATUS == ta_Inserindo});
    return t;
}

// ---- save, delete, F9, F10 ----

bool TNFEmitidasControle::Gravar() {
    try {
        return Cadastro().Gravar();
    } catch (const EAbort &) {
        return false;
    }
}

bool TNFEmitidasControle::Excluir() {
    if (!NotaAtual()) return false;
    const int antes = m_bd.FLista.Count();
    try {
        Cadastro().Excluir();
    } catch (const EAbort &) {
        return false;
    }
    return m_bd.FLista.Count() < antes;
}

bool TNFEmitidasControle::novaMesmoContribuinte(bool mantemTomador) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return false;
    if (Cadastro().Acoes().Gravar && !Gravar()) return false;
    // A refused change (a transmitted note kept) leaves the note as it is.
    if (!AtualizaTipoAcao()) return false;
    numero.clear();
    if (!mantemTomador) {
        tomador.clear();
        razaoTomador.clear();
    }
    foco(mantemTomador ? TFocoNF::Serie : TFocoNF::Tomador);
    zeraTotais();
    itens->Limpa();
    entradas->Limpa();
    fpsCodigo.clear();
    fpsDescricao.clear();
    return true;
}

bool TNFEmitidasControle::NovoRecebedor() { return novaMesmoContribuinte(false); }
bool TNFEmitidasControle::NovaSerie() { return novaMesmoContribuinte(true); }
