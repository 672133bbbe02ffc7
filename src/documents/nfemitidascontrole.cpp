#include "nfemitidascontrole.h"
#include "cadastroscodigoregras.h"
#include "issregras.h"
#include "foundation/globais.h"
#include "foundation/prompt.h"
#include "foundation/query.h"
#include "foundation/rotinas.h"

namespace {
const QStringList COLUNAS_ITEM = {"CAD_CNPJCPF",     "NFE_SERIE",   "NFE_NUMERONF", "NEI_CODSERVICO",
                                  "NEI_CODSEQ",      "NEI_DESCSERVICO", "NEI_ALIQISS", "NEI_VLRISS",
                                  "NEI_VLRTOTAL",    "ATV_CODIGO",  "CST_CODIGO"};
const QStringList COLUNAS_ENTRADA = {"CAD_CNPJCPF", "NFE_SERIE", "NFE_NUMERONF", "NEO_SERIE", "NEO_NUMERO"};

// The taker's person type: when a note is shown or picked, and when its name is looked up.
TTipoPessoa pessoaTomadorMostrado(const QString &n) {
    const int t = n.trimmed().size();
    return t < 10 ? TTipoPessoa::Exterior : t < 12 ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
}
TTipoPessoa pessoaTomadorBusca(const QString &n) {
    const int t = n.trimmed().size();
    return t == 9 ? TTipoPessoa::Exterior : t < 12 ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
}
TTipoPessoa pessoaContrib(const QString &n) {
    return n.trimmed().size() < 12 ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
}
} // namespace

TNFEmitidasControle::TNFEmitidasControle(TNFEmitidasBD &bd) : m_bd(bd) {}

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

void TNFEmitidasControle::Novo() {
    FTipoAcao = ta_Inserindo;
    FIndexDado = -1;
    LimpaCampos();
    foco(TFocoNF::Contribuinte);
}

void TNFEmitidasControle::LimpaCampos() {
    emissao = QDate::currentDate();
    zeraTotais();
    fpsCodigo.clear();
    fpsDescricao.clear();
    itens.Limpa();
    entradas.Limpa();
}

void TNFEmitidasControle::BuscarRegistros(int index) {
    FIndexDado = index;
    if (index < 0) return;
    FAlteraTransmitida = false;
    const TNFE_DADOS *n = m_bd.Nota(index);
    contribuinte = n->CAD_CNPJCPF();
    pessoaContribuinte = pessoaContrib(contribuinte);
    tomador = n->PDT_CNPJCPF();
    pessoaTomador = pessoaTomadorMostrado(tomador);
    serie = n->NFE_SERIE();
    numero = QString::number(n->NFE_NUMERONF());
    emissao = n->NFE_DTEMISSAO().date();
    totNota = CentesimosDe(n->NFE_VLRTOTAL());
    totServico = CentesimosDe(n->NFE_VLRSERVICO());
    valorISS = CentesimosDe(n->NFE_VLRISS());
    baseISSSubst = CentesimosDe(n->NFE_VLRBASEISSSUBSTRF());
    baseCalcISS = CentesimosDe(n->NFE_VLRBASECALCISS());
    valorISSSubst = CentesimosDe(n->NFE_VLRISSSUBSTITUICAORF());
    totProduto = CentesimosDe(n->NFE_VLRPRODUTO());
    fpsCodigo = QString::number(n->FPS_CODIGO());
    fpsDescricao = DescricaoCodigo(QStringLiteral("CODFISCALSERVICOS"), QStringLiteral("FPS_CODIGO"),
                                   QStringLiteral("FPS_DESCRICAO"), n->FPS_CODIGO(), m_bd.Database())
                       .value_or(QString());
    codIBGE = QString::number(n->NFE_CODIBGE());
    cidade = DescricaoCodigo(QStringLiteral("CIDADE"), QStringLiteral("CID_CODIGO"), QStringLiteral("CID_DESCRICAO"),
                             n->NFE_CODIBGE(), m_bd.Database())
                 .value_or(QString());
    complementar = n->NFE_COMPLEMENTAR() == "S";
    Busca_Prestador();
    Busca_Tomador();
    entradas.Carrega(n->Entradas(), COLUNAS_ENTRADA);
    itens.Carrega(n->Itens(), COLUNAS_ITEM);
}

void TNFEmitidasControle::Busca_Prestador() {
    if (contribuinte.isEmpty()) return;
    if (const auto p = buscaCadastro(contribuinte)) {
        razaoPrestador = p->razao;
        pessoaContribuinte = pessoaContrib(contribuinte);
        return;
    }
    if (prompt().yesNo(msgNF::EmissorNaoCadastrado) && CadastroUnico) CadastroUnico();
    foco(TFocoNF::Contribuinte);
    razaoPrestador.clear();
}

void TNFEmitidasControle::Busca_Tomador() {
    if (tomador.isEmpty() || EhClienteDiverso(tomador, m_bd.Database())) {
        razaoTomador = msgNF::ClientesDiversos;
        return;
    }
    if (const auto p = buscaCadastro(tomador)) {
        razaoTomador = p->razao;
        pessoaTomador = pessoaTomadorBusca(tomador);
        return;
    }
    if (prompt().yesNo(msgNF::RecebedorNaoCadastrado) && CadastroUnico) CadastroUnico();
    foco(TFocoNF::Tomador);
    razaoTomador.clear();
}

void TNFEmitidasControle::Busca_NF() {
    if (contribuinte.trimmed().isEmpty() || serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return;
    bool ok = false;
    const qlonglong n = numero.trimmed().toLongLong(&ok);
    bool achou = false;
    if (ok && serie.trimmed().size() <= 3) {
        m_bd.FLista.Clear();
        achou = m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), contribuinte,
                               QStringLiteral("NFE_NUMERONF = :NFE_NUMERONF AND NFE_SERIE = :NFE_SERIE"), QString(),
                               {{"NFE_NUMERONF", n}, {"NFE_SERIE", serie.trimmed()}});
    }
    if (achou) {
        itens.Limpa();
        BuscarRegistros(m_bd.FIndex);
        m_bd.Nota(m_bd.FIndex)->SetFStatus(ta_Consultando);
        FTipoAcao = ta_Consultando;
    } else {
        if (FTipoAcao != ta_Inserindo) {
            FTipoAcao = ta_Inserindo;
            FIndexDado = -1;
        }
        LimpaCampos();
    }
}

bool TNFEmitidasControle::AntesDeAlterar() {
    const auto p = ProtocoloNotaEmitida(contribuinte, serie, numero, m_bd.Database());
    if (!Transmitida(p)) return true;
    if (prompt().yesNo(msgNF::AlterarTransmitida)) {
        FAlteraTransmitida = true;
        return true;
    }
    FTipoAcao = ta_Consultando;
    return false;
}

bool TNFEmitidasControle::AntesDeExcluir() {
    if (contribuinte.isEmpty()) return false;
    if (serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return true;
    const auto p = ProtocoloNotaEmitida(contribuinte, serie, numero, m_bd.Database());
    return !Transmitida(p) || prompt().yesNo(msgNF::ExcluirTransmitida);
}

bool TNFEmitidasControle::AtualizaTipoAcao() {
    if (FTipoAcao == ta_Done) FTipoAcao = ta_Inserindo;
    else if (FTipoAcao == ta_Consultando) {
        if (!AntesDeAlterar()) return false;
        FTipoAcao = ta_Alterando;
    }
    return true;
}

void TNFEmitidasControle::verificaStatus() {
    if (itens.TemAlteracoes() && prompt().yesNo(msgNF::AlteracoesItens)) Gravar();
}

bool TNFEmitidasControle::mesmaParte() {
    const QString t = SoNumero(tomador).trimmed();
    if (t.isEmpty() || t != SoNumero(contribuinte).trimmed()) return false;
    prompt().information(msgNF::TomadorIgual);
    tomador.clear();
    foco(TFocoNF::Tomador);
    return true;
}

void TNFEmitidasControle::medCnpjCpfExit() {
    if (const auto p = buscaCadastro(contribuinte); p && p->tipo != "EMC") {
        prompt().information(msgNF::SoClientes);
        contribuinte.clear();
        foco(TFocoNF::Contribuinte);
    }
    if (mesmaParte()) return;
    if (contribuinte.isEmpty()) return;
    verificaStatus();
    Busca_Prestador();
    Busca_NF();
}

void TNFEmitidasControle::medCnpjCpf1Exit() {
    if (mesmaParte()) return;
    if (EhClienteDiverso(tomador, m_bd.Database())) {
        razaoTomador = msgNF::ClientesDiversos;
    } else if (!tomador.isEmpty()) {
        QString pergunta;
        if (pessoaTomador == TTipoPessoa::Juridica && !TestCGC(tomador)) pergunta = msgCad::CNPJInvalido;
        else if (pessoaTomador == TTipoPessoa::Fisica && !TestCPF(tomador)) pergunta = msgCad::CPFInvalido;
        if (!pergunta.isEmpty()) {
            if (prompt().yesNo(pergunta)) foco(TFocoNF::Tomador);
            else tomador.clear();
            return;
        }
        Busca_Tomador();
    }
    if (tomador.isEmpty()) return;
    if (const auto p = buscaCadastro(tomador)) {
        if (codIBGE.isEmpty() && cidade.isEmpty()) {
            codIBGE = QString::number(p->codIBGE);
            cidade = p->cidade;
        }
        razaoTomador = p->razao;
    }
}

void TNFEmitidasControle::edt_serieExit() {
    verificaStatus();
    Busca_NF();
}

void TNFEmitidasControle::edNotaExit() {
    if (!contribuinte.trimmed().isEmpty() && !serie.trimmed().isEmpty() && !numero.trimmed().isEmpty() &&
        ExisteNotaAnulada(contribuinte.trimmed(), serie, numero, m_bd.Database())) {
        prompt().warning(msgNF::NotaCancelada);
        return;
    }
    verificaStatus();
    Busca_NF();
}

void TNFEmitidasControle::ceCodIBGEExit() {
    cidade.clear();
    codIBGE = SoNumero(codIBGE);
    if (codIBGE.isEmpty()) return;
    const auto d = NomeCidade(codIBGE, m_bd.Database());
    if (d) {
        cidade = *d;
        AtualizaTipoAcao();
        return;
    }
    prompt().information(msgNF::CidadeNaoCadastrada);
    codIBGE.clear();
    cidade.clear();
}

void TNFEmitidasControle::InserirItem() {
    if (FIndexDado < 0 && FTipoAcao != ta_Inserindo) return;
    if (itens.Visiveis().isEmpty()) itens.Limpa();
    if (!AtualizaTipoAcao()) return;
    QStringList codigos;
    for (int l : itens.Visiveis()) codigos << itens.Valor(l, "NEI_CODSERVICO").toString();
    TItemNF item;
    item.codigo = QString::number(ProximoCodigoItem(codigos));
    if (DialogoItem && DialogoItem(item, QStringLiteral("ta_Inserindo")))
        itens.Adiciona({{"CAD_CNPJCPF", contribuinte.trimmed()},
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
    if (linha < 0 || linha >= itens.Count() || itens.Status(linha) == "ta_Excluindo") return;
    if (!AtualizaTipoAcao()) return;
    TItemNF item{itens.Valor(linha, "NEI_CODSERVICO").toString().trimmed(),
                 itens.Valor(linha, "NEI_DESCSERVICO").toString().trimmed(),
                 itens.Valor(linha, "CST_CODIGO").toInt(),
                 itens.Valor(linha, "ATV_CODIGO").toString().trimmed(),
                 itens.Valor(linha, "NEI_ALIQISS").toDouble(),
                 itens.Valor(linha, "NEI_VLRTOTAL").toDouble(),
                 itens.Valor(linha, "NEI_VLRISS").toDouble()};
    if (DialogoItem && DialogoItem(item, QStringLiteral("ta_Alterando")))
        itens.Altera(linha, {{"NEI_CODSERVICO", item.codigo.trimmed()},
                             {"CAD_CNPJCPF", contribuinte.trimmed()},
                             {"NFE_SERIE", serie.trimmed()},
                             {"NFE_NUMERONF", numero.trimmed().toInt()},
                             {"NEI_DESCSERVICO", item.descricao},
                             {"CST_CODIGO", item.cst},
                             {"ATV_CODIGO", item.atividade},
                             {"NEI_VLRISS", item.iss},
                             {"NEI_VLRTOTAL", item.total},
                             {"NEI_ALIQISS", item.aliquota}});
    Calcula_Total_Servicos();
}

void TNFEmitidasControle::ExcluirItem(int linha) {
    if ((FIndexDado >= 0 || FTipoAcao == ta_Inserindo) && linha >= 0 && linha < itens.Count() &&
        itens.Status(linha) != "ta_Excluindo") {
        itens.Exclui(linha);
        AtualizaTipoAcao();
    }
    Calcula_Total_Servicos();
}

void TNFEmitidasControle::Calcula_Total_Servicos() {
    if (FTipoAcao != ta_Inserindo && FTipoAcao != ta_Alterando) return;
    QList<TItemISS> lista;
    for (int l : itens.Visiveis())
        lista.append({CentesimosDe(itens.Valor(l, "NEI_VLRTOTAL").toDouble()),
                      CentesimosDe(itens.Valor(l, "NEI_VLRISS").toDouble()), itens.Valor(l, "CST_CODIGO").toInt()});
    const TTotaisServicos t = ::Calcula_Total_Servicos(lista, TTipoNotaISS::Emitida, m_bd.Database());
    totServico = t.totalServicos;
    baseCalcISS = t.baseCalcISS;
    valorISS = t.valorISS;
    baseISSSubst = t.baseISSSubst;
    valorISSSubst = t.valorISSSubst;
    totNota = totServico + totProduto;
}

TTelaNFEmitida TNFEmitidasControle::Tela() const {
    TTelaNFEmitida t{contribuinte, tomador, serie, numero, emissao, codIBGE, totNota, {}, FTipoAcao == ta_Inserindo};
    for (int l : itens.Visiveis())
        t.itens.append({itens.Valor(l, "NEI_CODSERVICO").toString(), itens.Valor(l, "NEI_CODSEQ").toInt(),
                        itens.Status(l) == "ta_Inserindo"});
    return t;
}

bool TNFEmitidasControle::Gravar() {
    if (FTipoAcao != ta_Inserindo && FTipoAcao != ta_Alterando) return false;
    if (const auto f = VerificaGravacaoNFEmitida(Tela(), m_bd.Database())) {
        prompt().warning(f->mensagem);
        foco(f->foco);
        if (f->abreItem) InserirItem();
        return false;
    }
    if (!GravaRegistro(m_bd, [this] { EnviarRegistros(); })) return false;
    FTipoAcao = ta_Consultando;
    FIndexDado = m_bd.FIndex;
    // The rows follow the saved detail lists (removed objects are gone).
    entradas.Carrega(NotaAtual()->Entradas(), COLUNAS_ENTRADA);
    itens.Carrega(NotaAtual()->Itens(), COLUNAS_ITEM);
    return true;
}

void TNFEmitidasControle::EnviarRegistros() {
    if (FTipoAcao == ta_Inserindo) {
        FIndexDado = m_bd.PreparaReceberDados();
        m_bd.FIndex = FIndexDado;
    }
    TNFE_DADOS *n = m_bd.Nota(FIndexDado);
    n->setTabela(QStringLiteral("NFEMITIDA"), &m_bd.Dicionario());
    n->SetFStatus(FTipoAcao);
    if (FTipoAcao == ta_Inserindo) {
        n->setCAD_CNPJCPF(contribuinte);
        n->setNFE_SERIE(serie);
        n->setNFE_NUMERONF(numero.trimmed().toInt());
        n->setPTL_PROTOCOLORECEB(QString());
    }
    n->setUSU_CODIGO(CodUsuarioLogado);
    n->setPDT_CNPJCPF(tomador);
    n->setNFE_DTEMISSAO(QDateTime(emissao, QTime()));
    n->setNFE_VLRTOTAL(DeCentesimos(totNota));
    n->setNFE_VLRSERVICO(DeCentesimos(totServico));
    n->setNFE_VLRISS(DeCentesimos(valorISS));
    n->setFPS_CODIGO(SoNumero(fpsCodigo).isEmpty() ? 0 : SoNumero(fpsCodigo).toInt());
    n->setNFE_VLRBASEISSSUBSTRF(DeCentesimos(baseISSSubst));
    n->setNFE_VLRBASECALCISS(DeCentesimos(baseCalcISS));
    n->setNFE_VLRISSSUBSTITUICAORF(DeCentesimos(valorISSSubst));
    n->setNFE_VLRPRODUTO(DeCentesimos(totProduto));
    n->setNFE_CODIBGE(SoNumero(codIBGE).toInt());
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
    for (TGradeDetalhe *g : {&entradas, &itens})
        for (int l = 0; l < g->Count(); ++l)
            if (g->Status(l) == "ta_Inserindo") {
                g->SetValor(l, "CAD_CNPJCPF", n->CAD_CNPJCPF());
                g->SetValor(l, "NFE_SERIE", n->NFE_SERIE());
                g->SetValor(l, "NFE_NUMERONF", n->NFE_NUMERONF());
            }
    entradas.Envia(m_bd, FIndexDado, n->Entradas());
    itens.Envia(m_bd, FIndexDado, n->Itens());
    itens.StatusAposEnviarBanco();
}

bool TNFEmitidasControle::Excluir() {
    TNFE_DADOS *n = NotaAtual();
    if (!n || !AntesDeExcluir()) return false;
    for (int l = 0; l < itens.Count(); ++l)
        if (itens.Indice(l) >= 0) m_bd.ExcluiObjetoDetalhe(itens.Tabela, n->Itens(), {{"DBINDEX", itens.Indice(l)}});
    itens.Limpa();
    n->SetFStatus(ta_Excluindo);
    const bool ok = ExcluiRegistro(m_bd);
    if (ok) {
        FIndexDado = -1;
        FTipoAcao = ta_Done;
    }
    return ok;
}

bool TNFEmitidasControle::novaMesmoContribuinte(bool mantemTomador) {
    if ((FTipoAcao == ta_Inserindo || FTipoAcao == ta_Alterando) && !Gravar()) return false;
    AtualizaTipoAcao();
    numero.clear();
    if (!mantemTomador) {
        tomador.clear();
        razaoTomador.clear();
    }
    foco(mantemTomador ? TFocoNF::Serie : TFocoNF::Tomador);
    zeraTotais();
    itens.Limpa();
    entradas.Limpa();
    fpsCodigo.clear();
    fpsDescricao.clear();
    return true;
}

bool TNFEmitidasControle::NovoRecebedor() { return novaMesmoContribuinte(false); }
bool TNFEmitidasControle::NovaSerie() { return novaMesmoContribuinte(true); }
