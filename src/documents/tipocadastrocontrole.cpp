/*
 * Drives the taxpayer register screen over the data-access object. Leaving the number box looks
 * the party up, then loads it, refuses it or starts a new one. Partner and activity rows live in
 * two grids that are loaded from, and sent back to, the party's detail lists. FTipoAcao follows
 * the record cycle, and edits move Consultando to Alterando. Gravar checks the screen and saves
 * through GravaRegistro, with EnviarRegistros copying the screen into the row; Excluir deletes the
 * stored detail rows before the party.
 */
#include "tipocadastrocontrole.h"
#include "cadastroscodigoregras.h"
#include "foundation/prompt.h"
#include "foundation/rotinas.h"

namespace {
// These columns must match the names in TCADASTROCOMP_Dados, since the grid loads and sends rows
// by them.
const QStringList COLUNAS_SOCIO = {"CAD_CNPJCPF",   "CAC_SOCRESPONSAVEL", "CAC_CNPJCPFSOCIORESP", "CAC_LOGRADOUROSOC",
                                   "CAD_NUMEROSOC", "CAC_COMPLEMENTOSOC", "CAC_BAIRROSOC",        "CAC_CIDADESOC",
                                   "CAC_UFSOC",     "CAC_CEPSOCIO"};
const QStringList COLUNAS_ATIVIDADE = {"CAD_CNPJCPF", "CNE_CODIGO", "CNE_PRINCIPAL"};
}

TTipoCadastroControle::TTipoCadastroControle(TTipoCadBD &bd) : m_bd(bd) {}

void TTipoCadastroControle::LimpaTela() {
    for (QString *s : {&tipo, &numero, &razaoSocial, &nomeFantasia, &inscMunicipal, &logradouro, &numeroEnd,
                       &complemento, &bairro, &codIBGE, &cidade, &cep, &uf, &fone, &fax, &email, &homePage})
        s->clear();
    socios.Limpa();
    atividades.Limpa();
}

// Keeps the chosen register type across the clear, so a new party starts with the list entry
// already picked.
void TTipoCadastroControle::Novo() {
    const QString t = tipo;
    LimpaTela();
    tipo = t;
    FTipoAcao = ta_Inserindo;
    FIndexDado = -1;
    pessoa = TTipoPessoa::Fisica;
}

// Done becomes Inserindo and Consultando becomes Alterando. Any other state is left alone, so
// calling this on every edit keeps an insert or change as it is.
void TTipoCadastroControle::AtualizaTipoAcao() {
    if (FTipoAcao == ta_Done) FTipoAcao = ta_Inserindo;
    else if (FTipoAcao == ta_Consultando) FTipoAcao = ta_Alterando;
}

// Needs a current party, because Atual is dereferenced. The CNAE description is not a CADATIVIDADE
// column, so it is looked up for each row, and a code without a description shows empty.
void TTipoCadastroControle::carregaGrades() {
    const TCAD_DADOS *c = Atual();
    socios.Carrega(c->Socios(), COLUNAS_SOCIO);
    atividades.Carrega(c->Atividades(), COLUNAS_ATIVIDADE);
    for (int l = 0; l < atividades.Count(); ++l) {
        const auto d = DescricaoCodigo(QStringLiteral("CNAE"), QStringLiteral("CNE_CODIGO"), QStringLiteral("CNE_DESCRICAO"),
                                       atividades.Valor(l, "CNE_CODIGO"), m_bd.Database());
        atividades.SetValor(l, "CNE_DESCRICAO", d.value_or(QString()));
    }
}

void TTipoCadastroControle::BuscarRegistros(int index) {
    FIndexDado = index;
    // A negative index only resets the position and leaves the boxes as they were.
    if (index < 0) return;
    const TCAD_DADOS *c = Atual();
    tipo = c->CAD_TIPOCADASTRO();
    numero = c->CAD_CNPJCPF();
    // The person type is not stored; it comes only from the length of the trimmed number.
    pessoa = TipoPessoa(numero.trimmed().size());
    razaoSocial = c->CAD_RAZSOCIAL();
    nomeFantasia = c->CAD_NOMEFANTASIA();
    inscMunicipal = c->CAD_INSCMUNICIPAL();
    logradouro = c->CAD_LOGRADOURO();
    numeroEnd = c->CAD_NUMERO();
    complemento = c->CAD_COMPLEMENTO();
    bairro = c->CAD_BAIRRO();
    codIBGE = QString::number(c->CAD_CODIBGE());
    cidade = c->CAD_CIDADE();
    cep = c->CAD_CEP();
    uf = c->CAD_UF();
    fone = c->CAD_FONE();
    fax = c->CAD_FAX();
    email = c->CAD_EMAIL();
    homePage = c->CAD_HOMEPAGE();
    carregaGrades();
}

// A number left outside an insert or change is ignored.
void TTipoCadastroControle::meCNPJCPFExit() {
    if (numero.isEmpty() || (FTipoAcao != ta_Inserindo && FTipoAcao != ta_Alterando)) return;
    const QString num = SoNumero(numero);
    const QString t = tipo;
    // Empties the loaded list before the look-up, so a found party sits at FIndex and any party
    // loaded before is dropped.
    m_bd.FLista.Clear();
    // Numbers longer than 14 digits are never looked up and count as not existing.
    const bool existe = num.size() <= 14 && m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), num);
    switch (AvaliaNumeroCadastro(num, t, pessoa, existe, EhClienteDiverso(num, m_bd.Database()))) {
    case TSaidaNumero::Existente:
        BuscarRegistros(m_bd.FIndex);
        // The found party is shown in consultation, so a later edit turns it into a change instead
        // of a duplicate insert.
        m_bd.Cadastro(m_bd.FIndex)->SetFStatus(ta_Consultando);
        FTipoAcao = ta_Consultando;
        foco(TFocoCad::Numero);
        return;
    case TSaidaNumero::ClienteDiversoEMC:
        prompt().information(msgCad::ClienteDiverso);
        foco(TFocoCad::Numero);
        return;
    case TSaidaNumero::CPFInvalido:
    case TSaidaNumero::CNPJInvalido: {
        // Evaluates the number again as not existing and not generic, only to pick which of the
        // two messages to show.
        const bool cpf = AvaliaNumeroCadastro(num, t, pessoa, false, false) == TSaidaNumero::CPFInvalido;
        // Yes sends the user back to the box to retype; No empties the number.
        if (prompt().yesNo(cpf ? msgCad::CPFInvalido : msgCad::CNPJInvalido)) foco(TFocoCad::Numero);
        else numero.clear();
        return;
    }
    case TSaidaNumero::Novo:
        // While already inserting, the fields typed so far stay; otherwise the previous party's
        // fields are cleared.
        if (FTipoAcao != ta_Inserindo) LimpaTela();
        FTipoAcao = ta_Inserindo;
        FIndexDado = -1;
        numero = num;
        pessoa = TipoPessoa(num.size());
        tipo = t;
        socios.Limpa();
        atividades.Limpa();
        return;
    }
}

bool TTipoCadastroControle::dbCNPJSocExit(TTipoPessoa pessoaSocio) {
    const auto v = socios.Visiveis();
    // Only the first visible partner row is checked; with no row the exit passes.
    if (v.isEmpty()) return true;
    const QString n = socios.Valor(v.first(), "CAC_CNPJCPFSOCIORESP").toString().trimmed();
    const QString pergunta = VerificaDocumento(pessoaSocio, n);
    if (pergunta.isEmpty()) return true;
    // Yes means retype, so the exit is stopped. No empties the partner's number and lets the exit
    // pass.
    if (prompt().yesNo(pergunta)) return false;
    socios.Altera(v.first(), {{"CAC_CNPJCPFSOCIORESP", QString()}});
    return true;
}

void TTipoCadastroControle::ceCodIBGEExit() {
    // The city is cleared first, so an unknown code leaves it empty. Code 0 for a party abroad is
    // accepted without a message.
    cidade.clear();
    codIBGE = SoNumero(codIBGE);
    if (codIBGE.isEmpty()) return;
    const auto d = NomeCidade(codIBGE, m_bd.Database());
    if (d) {
        cidade = *d;
        // Only a code that names a city marks the record as edited.
        AtualizaTipoAcao();
    } else if (!(codIBGE == "0" && pessoa == TTipoPessoa::Exterior)) {
        prompt().information(msgCad::MunicipioNaoCadastrado);
        foco(TFocoCad::CodIBGE);
    }
}

void TTipoCadastroControle::SetSocio(const QVariantMap &valores) {
    const auto v = socios.Visiveis();
    // Each party has one partner row: the first visible row is changed, or created when there is
    // none.
    if (v.isEmpty()) socios.Adiciona(valores);
    else socios.Altera(v.first(), valores);
    AtualizaTipoAcao();
}

bool TTipoCadastroControle::ExisteAtividade(const QString &codigo) const {
    for (int l : atividades.Visiveis())
        if (atividades.Valor(l, "CNE_CODIGO").toString() == codigo) return true;
    return false;
}

int TTipoCadastroControle::QtdAtivSelecionados() const {
    int n = 0;
    for (int l : atividades.Visiveis())
        if (atividades.Valor(l, "CNE_PRINCIPAL").toString() == "S") ++n;
    return n;
}

void TTipoCadastroControle::InserirAtividade() {
    if (numero.isEmpty() || !ProcuraItemLista) return;
    const auto i = ProcuraItemLista();
    if (!i) return;
    if (ExisteAtividade(i->codigo)) {
        prompt().information(msgCad::CNAEExiste);
        return;
    }
    // The first activity added to an empty grid becomes the main one (S) and later ones get N.
    // Gravar's count of main activities therefore starts at 1.
    const bool primeira = atividades.Visiveis().isEmpty();
    atividades.Adiciona({{"CAD_CNPJCPF", numero},
                         {"CNE_CODIGO", i->codigo},
                         {"CNE_DESCRICAO", i->descricao},
                         {"CNE_PRINCIPAL", primeira ? QStringLiteral("S") : QStringLiteral("N")}});
    AtualizaTipoAcao();
}

void TTipoCadastroControle::ExcluirAtividade(int linha) {
    // Rows out of range are ignored. Only Consultando moves to Alterando here, unlike
    // AtualizaTipoAcao, which also starts an insert from Done.
    if (linha < 0 || linha >= atividades.Count()) return;
    atividades.Exclui(linha);
    if (FTipoAcao == ta_Consultando) FTipoAcao = ta_Alterando;
}

bool TTipoCadastroControle::Gravar() {
    if (FTipoAcao != ta_Inserindo && FTipoAcao != ta_Alterando) return false;
    // The number of main activities goes to the save checks only; it is not stored.
    const TTelaCadastro t{tipo, numero, razaoSocial, QtdAtivSelecionados(), email, codIBGE, pessoa, inscMunicipal};
    if (const auto f = VerificaGravacaoCadastro(t, m_bd.Database())) {
        // Warnings and information messages differ only in the dialog shown; both stop the save
        // and move focus to the box the check named.
        if (f->tipo == TTipoMensagem::Aviso) prompt().warning(f->mensagem);
        else prompt().information(f->mensagem);
        foco(f->foco);
        return false;
    }
    // The city code is reduced to its digits before EnviarRegistros converts it to a number.
    codIBGE = SoNumero(codIBGE);
    if (!GravaRegistro(m_bd, [this] { EnviarRegistros(); })) return false;
    // After a save the party is consulted again and the grids reload from the saved lists.
    FTipoAcao = ta_Consultando;
    carregaGrades();
    return true;
}

void TTipoCadastroControle::EnviarRegistros() {
    if (FTipoAcao == ta_Inserindo) {
        // An insert reserves a new row in the list, and its index becomes the current position of
        // both this screen and the data-access object.
        FIndexDado = m_bd.PreparaReceberDados();
        m_bd.FIndex = FIndexDado;
    }
    TCAD_DADOS *c = Atual();
    c->setTabela(QStringLiteral("CADASTRO"), &m_bd.Dicionario());
    c->SetFStatus(FTipoAcao);
    // The number is written only on insert, so the screen never changes an existing party's key.
    if (FTipoAcao == ta_Inserindo) c->setCAD_CNPJCPF(numero);
    c->setCAD_TIPOCADASTRO(tipo);
    c->setCAD_INSCMUNICIPAL(inscMunicipal);
    c->setCAD_RAZSOCIAL(razaoSocial);
    c->setCAD_NOMEFANTASIA(nomeFantasia);
    c->setCAD_LOGRADOURO(logradouro);
    c->setCAD_NUMERO(numeroEnd);
    c->setCAD_COMPLEMENTO(complemento);
    c->setCAD_BAIRRO(bairro);
    c->setCAD_CIDADE(cidade);
    c->setCAD_CEP(cep);
    c->setCAD_UF(uf);
    c->setCAD_FONE(fone);
    c->setCAD_FAX(fax);
    c->setCAD_EMAIL(email);
    c->setCAD_HOMEPAGE(homePage);
    bool ok = false;
    const int cod = codIBGE.toInt(&ok);
    // An empty or non-numeric city code is stored as 0.
    c->setCAD_CODIBGE(ok ? cod : 0);
    // Grid rows still being inserted take the party's number as their link column, so they point
    // at the number actually written.
    for (TGradeDetalhe *g : {&socios, &atividades})
        for (int l = 0; l < g->Count(); ++l)
            if (g->Status(l) == "ta_Inserindo") g->SetValor(l, "CAD_CNPJCPF", c->CAD_CNPJCPF());
    socios.Envia(m_bd, FIndexDado, c->Socios());
    atividades.Envia(m_bd, FIndexDado, c->Atividades());
}

bool TTipoCadastroControle::Excluir() {
    TCAD_DADOS *c = Atual();
    // Refuses when no party is shown.
    if (!c) return false;
    // Yearly declarations of the party would be left without it.
    if (const auto m = VerificaExclusaoCadastro(c->CAD_CNPJCPF(), m_bd.Database())) {
        prompt().warning(*m);
        return false;
    }
    // Each grid row already stored (index >= 0) is deleted from its detail list by DBINDEX before
    // the party itself. Rows only typed on screen go away with the grid's clear.
    for (TGradeDetalhe *g : {&socios, &atividades}) {
        TDadosList &lista = g == &socios ? c->Socios() : c->Atividades();
        for (int l = 0; l < g->Count(); ++l)
            if (g->Indice(l) >= 0) m_bd.ExcluiObjetoDetalhe(g->Tabela, lista, {{"DBINDEX", g->Indice(l)}});
        g->Limpa();
    }
    c->SetFStatus(ta_Excluindo);
    const bool ok = ExcluiRegistro(m_bd);
    // The screen is cleared and the cycle returns to Done only when the delete succeeded; on
    // failure both stay as they were.
    if (ok) {
        FIndexDado = -1;
        FTipoAcao = ta_Done;
        LimpaTela();
    }
    return ok;
}
