/*
 * Defines the main window's menu data as static tables: menu groups, actions, the toolbar order
 * and the permission flags. Each table is built once on its first call and returned by reference.
 * The file also holds a replaceable source of report actions and the map from window tags to help
 * topics. It adds the helpers that find the manual's address, add a topic to it and give menu
 * texts unique mnemonics.
 */
#include "acoesprincipal.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/excecao.h"
#include "foundation/db/query.h"
#include "foundation/support/settings.h"
#include <QHash>
#include <QUrl>

// The last fallback of EnderecoManual, used when neither the parameters table nor the registry
// gives an address.
const char *const EnderecoManualPadrao = "http://127.0.0.1/manual/index.html";
const char *const MsgJanelaIndisponivel = "Esta janela ainda não está disponível nesta versão do sistema.";

namespace {
using M = TModoAbertura;

// The hint starts as a copy of the caption; the helpers below override it or set the other fields.
TAcaoPrincipal A(const char *nome, const char *caption, const char *grupo, int tag, const char *classe, M modo) {
    TAcaoPrincipal a;
    a.Nome = QString::fromUtf8(nome);
    a.Caption = QString::fromUtf8(caption);
    a.Hint = a.Caption;
    a.Grupo = QString::fromUtf8(grupo);
    a.Tag = tag;
    a.Classe = QString::fromUtf8(classe);
    a.Modo = modo;
    return a;
}
// Each helper takes the action by value and returns the changed copy, so calls nest, as in
// barra(hint(A(...), ...)).
TAcaoPrincipal menu(TAcaoPrincipal a, const char *texto) { a.TextoMenu = QString::fromUtf8(texto); return a; }
TAcaoPrincipal hint(TAcaoPrincipal a, const char *h) { a.Hint = QString::fromUtf8(h); return a; }
TAcaoPrincipal oculta(TAcaoPrincipal a) { a.Oculta = true; return a; }
TAcaoPrincipal barra(TAcaoPrincipal a) { a.BarraTarefas = true; return a; }
TAcaoPrincipal sep(TAcaoPrincipal a) { a.SeparadorAntes = true; return a; }

// Each entry carries its menu group in Grupo. acExecutaSql's group is empty and matches no key of
// GruposMenuPrincipal.
QList<TAcaoPrincipal> montaAcoes() {
    return {
        // Cadastros
        barra(hint(A("acCadUnico", "Cadastro", "imCadastros", 0, "TfrmTemplateTipoCadastro", M::Unica), "Cadastro Único")),
        barra(hint(A("acImportaDados", "Importar dados", "imCadastros", 0, "TfrmImportacaoDados", M::Nova),
                   "Importar movimentação de N.F de terceiros")),
        barra(A("acNFEmitidas", "Notas fiscais emitidas", "imCadastros", 0, "TfrmNFEmitidas", M::Nova)),
        barra(hint(A("acNFRecebidas", "Notas fiscais / Recibos recebidos(as)", "imCadastros", 0, "TfrmNFRecebidas", M::Nova),
                   "Cadastro de Notas Fiscais e Recibos")),
        barra(A("acNFCanceladas_Extraviadas", "Notas fiscais canceladas / Extraviadas", "imCadastros", 0,
                "TfrmNFCanceladas_Extraviadas", M::Nova)),
        oculta(A("acNFEntrada", "Notas fiscais de entrada", "imCadastros", 0, "TfrmNFEntrada", M::Unica)),
        barra(A("acCadDespesas", "Informações econômicas (Anual)", "imCadastros", 0, "TfrmCadDespesas", M::Nova)),
        oculta(A("acEmissaoISSBanco", "Emissão ISS banco", "imCadastros", 0, "TfrmEmissaoISSBanco", M::Unica)),
        sep(barra(hint(A("acSair", "Sair", "imCadastros", -1, "", M::Nenhum), "Sair do Sistema"))),
        // Movimentos
        barra(A("acCadDeclaracaoMov", "Declaração contribuinte sem movimento", "Movimento1", 0, "TfrmCadDeclaracaoMov", M::Unica)),
        A("acFrmEnviaInternet", "Transmitir declaração", "Movimento1", 0, "TfrmEnvioInternet", M::Unica),
        oculta(A("acReciboRetencao", "Recibo de retenção", "Movimento1", 0, "TfrmReciboRetencao", M::Unica)),
        A("acLeituraProtocolo", "Recebimento do arquivo magnético enviado", "Movimento1", 0, "TfrmLeituraProtocolo", M::Modal),
        oculta(A("acImprimeBoleto", "Impressão do boleto", "Movimento1", 0, "TfrmGeraBoleto", M::Unica)),
        // Relatórios
        oculta(A("acRelContribuinte", "Contribuinte", "imRelatorio", 1, "TfrmRelContribuinte", M::Unica)),
        menu(A("acRelTomadorPrestador", "Tomador/Prestador", "imRelatorio", 1, "TfrmRelTomadorPrestador", M::Unica),
             "Tomador / Prestador"),
        A("acRelRelacaoCadastros", "Relação de cadastros", "imRelatorio", 0, "TfrmRelRelacaoCadastros", M::Unica),
        A("acRelSitTribContribuinteNFE", "Resumo NF emitida por situação tributária e contribuinte", "imRelatorio", 0,
          "TfrmRelSitTribContribuinte", M::Unica),
        A("acRelNFR_SitTribContrib", "Resumo NF recebida por situação tributária e contribuinte", "imRelatorio", 0,
          "TfrmRelNFR_SitTribContrib", M::Unica),
        A("acRelNFEmissao", "Nota fiscal emitida", "imRelatorio", 1, "TfrmRelNFEmitidas", M::Unica),
        A("acRelNFRecebida", "Nota fiscal recebida", "imRelatorio", 1, "TfrmRelNFRecebidas", M::Unica),
        A("acRelatorioNFAnulada", "Nota fiscal anulada/cancelada", "imRelatorio", 1, "TfrmRelNFAnuladas", M::Unica),
        A("acRelDespesas", "Despesas", "imRelatorio", 1, "TFrmReldespesas", M::Unica),
        A("acReciboNF", "Recibo de entrega", "imRelatorio", 0, "TfrmReciboNF", M::Unica),
        A("acRelReciboColetivo", "Recibo de entrega coletivo", "imRelatorio", 0, "TfmReciboEntregaColetivo", M::Unica),
        A("acRelDeclaracaoServicos", "Declaração", "imRelatorio", 0, "TfrmRelDeclaracaoServicos", M::Unica),
        // Apoio
        A("acParametros", "Parâmetros", "imApoio", 0, "TfrmParametro", M::Unica),
        A("acCadContador", "Contador", "imApoio", 0, "TfrmCadContador", M::Unica),
        oculta(A("acCNAE", "Código item da lista", "imApoio", 0, "TfrmCadCNAE", M::Unica)),
        oculta(A("acPlanoConta", "Cadastro plano de contas (Banco)", "imApoio", 0, "TfrmPlanoConta", M::Unica)),
        oculta(A("acCadCodigoPrestacaoServico", "CFPS - Código fiscal de prestação de serviço", "imApoio", 0,
                 "TfrmCadCodigoPrestacaoServico", M::Unica)),
        oculta(A("acCadSituacaoTributaria", "CST - Código situação tributária", "imApoio", 0, "TfrmCadSituacaoTributaria",
                 M::Unica)),
        oculta(A("acCadUF", "UF", "imApoio", 0, "TfrmCadUF", M::Unica)),
        sep(menu(A("acCadUsuario", "Cadastro de Usuário", "imApoio", 0, "TfrmCadUsuario", M::Unica), "&Usuário")),
        A("acGrupoUsuario", "Grupo de usuário", "imApoio", 0, "TfrmCadGrupoUsuario", M::Unica),
        A("acAlteraUsuario", "Altera Usuário", "imApoio", -1, "", M::Nenhum),
        A("acAlteraSenha", "Altera Senha", "imApoio", -1, "", M::Nenhum),
        sep(menu(A("acConfigFundoTela", "Configuração Fundo de Tela...", "imApoio", -1, "", M::Nenhum),
                 "Configuração &Fundo de Tela")),
        sep(A("acCriaBackup", "Criar Backup", "imApoio", 0, "TVulXMLBackup.Criar", M::Modal)),
        A("acRestauraBackup", "Restaurar Backup", "imApoio", 0, "TVulXMLBackup.Restaurar", M::Modal),
        sep(menu(A("acBuscaDadosPref", "Busca dados prefeitura", "imApoio", 0, "TfrmBuscadadosPref", M::Modal),
                 "Atualizar Tabelas do Sistema")),
        oculta(A("acGeracaoLoteRPS", "Geração Lote RPS", "imApoio", 0, "TfmGeracaoLoteRPS", M::Nova)),
        oculta(A("acExportaRPS", "Exportação RPS", "imApoio", 0, "TfrmExportaRPS", M::Unica)),
        [] {
            // Built in a lambda because no helper sets a shortcut.
            TAcaoPrincipal a = A("acExecutaSql", "Executa SQL", "", 0, "TfrmExecutaSQL", M::Unica);
            a.Atalho = QStringLiteral("Shift+Ctrl+S");
            return a;
        }(),
        // Janelas
        barra(hint(A("acCascata", "Cascata", "imJanelas", -1, "", M::Nenhum), "Janelas em Cascata")),
        barra(A("acMinimizaTodas", "Minimiza todas", "imJanelas", -1, "", M::Nenhum)),
        barra(A("acMaximizaTodas", "Maximiza todas", "imJanelas", -1, "", M::Nenhum)),
        // Sobre
        [] {
            // F1 opens the manual at the help topic of the window in front.
            TAcaoPrincipal a = barra(A("acAjuda", "Ajuda", "imSobre", -1, "", M::Nenhum));
            a.Atalho = QStringLiteral("F1");
            return a;
        }(),
        barra(hint(A("acSobre", "Sobre", "imSobre", -1, "TfrmSobre", M::Modal), "Informações sobre o Sistema")),
    };
}
} // namespace

const QList<TGrupoMenu> &GruposMenuPrincipal() {
    // Only the imPersonalizados group has the third field set, and no action in montaAcoes names
    // that group.
    static const QList<TGrupoMenu> g = {
        {QStringLiteral("imCadastros"), QStringLiteral("Cadastros"), false},
        {QStringLiteral("imPersonalizados"), QStringLiteral("Outros"), true},
        {QStringLiteral("Movimento1"), QStringLiteral("Movimentos"), false},
        {QStringLiteral("imRelatorio"), QStringLiteral("Relatórios"), false},
        {QStringLiteral("imApoio"), QStringLiteral("Apoio"), false},
        {QStringLiteral("imJanelas"), QStringLiteral("Janelas"), false},
        {QStringLiteral("imSobre"), QStringLiteral("Sobre"), false},
    };
    return g;
}

const QList<TAcaoPrincipal> &AcoesPrincipal() {
    // Built on the first call only. The static list lives until exit, so the pointers
    // AcaoPrincipal returns stay valid.
    static const QList<TAcaoPrincipal> a = montaAcoes();
    return a;
}

const TAcaoPrincipal *AcaoPrincipal(const QString &nome) {
    // A linear search that returns the first action with exactly that name, or nullptr when none
    // matches.
    for (const auto &a : AcoesPrincipal())
        if (a.Nome == nome) return &a;
    return nullptr;
}

const QStringList &BarraTarefasPrincipal() {
    // Every named entry is an action flagged with barra, and each such action appears once, with
    // acSair last.
    static const QStringList b = {
        QStringLiteral("acCadUnico"), QString(), QStringLiteral("acImportaDados"), QString(),
        QStringLiteral("acNFEmitidas"), QStringLiteral("acNFRecebidas"), QStringLiteral("acNFCanceladas_Extraviadas"),
        QStringLiteral("acCadDeclaracaoMov"), QStringLiteral("acCadDespesas"), QString(),
        QStringLiteral("acCascata"), QStringLiteral("acMinimizaTodas"), QStringLiteral("acMaximizaTodas"), QString(),
        QStringLiteral("acAjuda"), QStringLiteral("acSobre"), QString(), QStringLiteral("acSair")};
    return b;
}

namespace {
std::function<QList<TAcaoPrincipal>()> &fonteAcoesRelatorio() {
    // Empty until RegistraAcoesRelatorio is called, and shared by every caller.
    static std::function<QList<TAcaoPrincipal>()> f;
    return f;
}
} // namespace

// A later registration replaces the earlier one; an empty function clears it.
void RegistraAcoesRelatorio(std::function<QList<TAcaoPrincipal>()> fonte) { fonteAcoesRelatorio() = std::move(fonte); }

QList<TAcaoPrincipal> AcoesRelatorio() {
    const auto &f = fonteAcoesRelatorio();
    // The source runs on each call, so every call gets a fresh list; with no source registered,
    // the list is empty.
    return f ? f() : QList<TAcaoPrincipal>();
}

const QList<TAcaoPermissao> &AcoesPermissao() {
    // The first is the only flag this system tests; the others are flags of
    // sibling modules that share the user tables, listed for the users register.
    static const QList<TAcaoPermissao> p = [] {
        QList<TAcaoPermissao> l;
        auto add = [&l](const char *n, const char *c) { l.append({QString::fromUtf8(n), QString::fromUtf8(c)}); };
        add("acACESSO_GERADOR_RELATORIO", "Possui Acesso ao Gerador de Relatório");
        add("acALTERA_DATA_LANCAMENTO", "Permite alterar a data de lançamento");
        add("acALTERA_VALOR_LANCAMENTO", "Permite alterar o valor de lançamento");
        add("acCANCELA_LANCAMENTO", "Permite cancelar lançamentos");
        add("acESTORNA_LANCAMENTO", "Permite estornar lançamentos");
        add("acEXCLUI_LANCAMENTO_BAIXADO", "Permite excluir lançamento baixado");
        add("acBAIXA_MANUAL", "Permite baixa manual de débitos");
        add("acCONCEDE_DESCONTO", "Permite conceder desconto");
        add("acCONCEDE_ISENCAO", "Permite conceder isenção");
        add("acALTERA_VENCIMENTO", "Permite alterar vencimento");
        add("acREABRE_EXERCICIO", "Permite reabrir exercício");
        add("acFECHA_EXERCICIO", "Permite fechar exercício");
        add("acALTERA_PARAMETROS", "Permite alterar parâmetros do sistema");
        add("acALTERA_ALIQUOTA", "Permite alterar alíquota");
        add("acEMITE_CERTIDAO", "Permite emitir certidão");
        add("acCANCELA_CERTIDAO", "Permite cancelar certidão");
        add("acINSCREVE_DIVIDA_ATIVA", "Permite inscrever em dívida ativa");
        add("acCANCELA_DIVIDA_ATIVA", "Permite cancelar dívida ativa");
        add("acPARCELA_DEBITOS", "Permite parcelar débitos");
        add("acCANCELA_PARCELAMENTO", "Permite cancelar parcelamento");
        add("acALTERA_CADASTRO_BLOQUEADO", "Permite alterar cadastro bloqueado");
        add("acBLOQUEIA_CADASTRO", "Permite bloquear cadastro");
        add("acDESBLOQUEIA_CADASTRO", "Permite desbloquear cadastro");
        add("acALTERA_HISTORICO", "Permite alterar histórico");
        add("acEXCLUI_HISTORICO", "Permite excluir histórico");
        add("acREIMPRIME_DOCUMENTO", "Permite reimprimir documentos");
        add("acEMITE_SEGUNDA_VIA", "Permite emitir segunda via");
        add("acALTERA_NOTA_TRANSMITIDA", "Permite alterar nota transmitida");
        add("acEXCLUI_NOTA_TRANSMITIDA", "Permite excluir nota transmitida");
        add("acLIBERA_AIDF", "Permite liberar AIDF");
        add("acCANCELA_AIDF", "Permite cancelar AIDF");
        add("acALTERA_FISCAL_RESPONSAVEL", "Permite alterar fiscal responsável");
        add("acACESSO_AUDITORIA", "Possui acesso à auditoria");
        add("acEXPORTA_DADOS", "Permite exportar dados");
        add("acIMPORTA_DADOS", "Permite importar dados");
        return l;
    }();
    return p;
}

int GetHelpContext(int tag) {
    static const QHash<int, int> t = {
        {1, 30},  {2, 26},  {3, 40},  {4, 24},  {5, 2},   {6, 9},   {14, 11}, {16, 4},  {17, 60},
        {18, 70}, {19, 80}, {20, 22}, {21, 6},  {22, 7},  {23, 8},  {24, 50}, {25, 17}, {26, 18},
        {27, 19}, {28, 20}, {29, 23}, {30, 100}, {31, 90}, {32, 21}, {83, 10}, {100, 100}, {104, 101},
        {105, 35}, {106, 390}, {107, 36}};
    // A tag missing from the table gives 0, which EnderecoAjuda treats as no topic. For example,
    // tag 1 gives 30 and tag 7 gives 0.
    return t.value(tag, 0);
}

QString EnderecoManual() {
    // The address comes from PRT_LINKMANUAL in the first PARAMETROS row. If that read throws an
    // Exception or yields a blank value, the registry's AJUDA/LINKMANUAL value is used, which
    // itself defaults to EnderecoManualPadrao.
    QString endereco;
    try {
        TQuery q;
        q.SQL << QStringLiteral(" SELECT PRT_LINKMANUAL FROM PARAMETROS ");
        q.Open();
        if (!q.Eof()) endereco = q.AsString(QStringLiteral("PRT_LINKMANUAL")).trimmed();
    } catch (const Exception &) {
    }
    if (endereco.isEmpty())
        endereco = TRegistroWin()
                       .BuscaRegistro(QStringLiteral("AJUDA"), QStringLiteral("LINKMANUAL"),
                                      QString::fromUtf8(EnderecoManualPadrao))
                       .trimmed();
    return endereco;
}

QString EnderecoAjuda(const QString &manual, int topico) {
    // A topic of zero or less returns the trimmed manual address unchanged.
    if (topico <= 0) return manual.trimmed();
    QUrl url(manual.trimmed());
    // setFragment replaces any fragment the address already had, so topic 30 gives the address
    // ending in #topico30.
    url.setFragment(QStringLiteral("topico") + QString::number(topico));
    return url.toString();
}

// Gives texto an accelerator not yet in usadas and records the chosen character there in lower
// case. If the text already marks a character with a single '&', that character is recorded and
// the text is returned as is. Otherwise the first letter or digit not yet used gets '&' before it.
// With usadas "c", "Cadastro" becomes "C&adastro" and usadas becomes "ca". With no free character,
// both the text and usadas stay unchanged.
QString ComMnemonico(const QString &texto, QString &usadas) {
    const int marca = texto.indexOf(u'&');
    // Only the first '&' is examined; "&&" is an escaped ampersand, not a mark, so it falls
    // through to the search.
    if (marca >= 0 && marca + 1 < texto.size() && texto.at(marca + 1) != u'&') {
        usadas += texto.at(marca + 1).toLower();
        return texto;
    }
    for (int i = 0; i < texto.size(); ++i) {
        const QChar c = texto.at(i).toLower();
        // Letters are compared in lower case, so 'C' and 'c' count as the same; spaces and
        // punctuation are skipped.
        if (!c.isLetterOrNumber() || usadas.contains(c)) continue;
        usadas += c;
        return texto.left(i) + u'&' + texto.mid(i);
    }
    return texto;
}
