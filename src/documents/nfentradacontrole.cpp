/*
 * Holds the entry-notes window's logic apart from its widgets. The screen's values live in the
 * controller's public fields, and TTemplateCadastro's record cycle calls back into LimpaTela,
 * MostraRegistro, EnviaRegistro, ExcluirRegistroDetalhe and antesDeGravar. Leaving the taxpayer,
 * series or number box runs BuscaNF, which either shows the stored note with that key or turns the
 * screen into an insert. Item actions that get past their checks end with SomaVlrEstimado, so the
 * header's value follows its rows. Before a save, VerificaGravacaoNFEntrada runs its six checks on
 * Tela(), and the first failure aborts the save.
 */
#include "nfentradacontrole.h"
#include "cadastroscodigoregras.h"
#include "nfemitidasregras.h"
#include "foundation/db/query.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "shell/detalhe.h"

namespace msgNFE {
const QString ObrigContribuinte = QStringLiteral("Obrigatório o preenchimento do campo:\rCNPJ/CPF Contribuinte/Emissor");
const QString ObrigServico =
    QStringLiteral("Obrigatório o preenchimento do campo:\rCódigo Fiscal de Prestação de Serviço");
const QString ServicoNaoCadastrado = QStringLiteral("Prestação de Serviço não Cadastrada!\r\nDeseja Cadastrar?");
const QString DescBensLonga = QStringLiteral("A descrição dos bens e objetos tem mais de 200 caracteres.");
const QString DescServicosLonga = QStringLiteral("A descrição dos serviços tem mais de 240 caracteres.");
} // namespace msgNFE

namespace {
const QString ITENS = QStringLiteral("NFENTRADAITEM");
const QString BENS = QStringLiteral("NOI_DESCBENSOBJETOS"), SERVICOS = QStringLiteral("NOI_DESCSERVICOS"),
              VALOR = QStringLiteral("NOI_VLRESTIMADO");
// The day before every date the program stores (the zero date).
const QDate DATA_ZERO(1899, 12, 30);

// The service code as stored: a whole number, nothing else.
std::optional<int> codigoServico(const QString &texto) {
    // Blank text gives nullopt before any conversion, and text that SoNumero changes is refused.
    // Digits beyond int's range, such as "99999999999", fail toInt and also give nullopt.
    const QString t = texto.trimmed();
    if (t.isEmpty() || SoNumero(t) != t) return std::nullopt;
    bool ok = false;
    const int n = t.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

TNFEntradaControle::TTipoPessoa pessoaDe(const QString &n) { return Formats::TipoPessoaPorNumero(n.trimmed(), false); }
} // namespace

// The checks run in a fixed order and return at the first failure, so only one message shows per
// save; verificacao carries that check's number, 1 to 6.
std::optional<TFalhaNFE> VerificaGravacaoNFEntrada(const TTelaNFEntrada &t) {
    if (t.contribuinte.trimmed().isEmpty()) return TFalhaNFE{1, msgNFE::ObrigContribuinte, TFocoNFE::Contribuinte};
    if (t.serie.trimmed().isEmpty()) return TFalhaNFE{2, msgNF::ObrigSerie, TFocoNFE::Serie};
    if (t.numero.trimmed().isEmpty()) return TFalhaNFE{3, msgNF::ObrigNumero, TFocoNFE::Numero};
    // A null or invalid date, or one on or before DATA_ZERO, counts as not filled in.
    if (!t.emissao.isValid() || t.emissao <= DATA_ZERO) return TFalhaNFE{4, msgNF::ObrigEmissao, TFocoNFE::Emissao};
    if (!codigoServico(t.fpsCodigo)) return TFalhaNFE{5, msgNFE::ObrigServico, TFocoNFE::Servico};
    // The fourth member sets abreItem, so antesDeGravar opens the item dialog after the warning.
    if (t.itens == 0) return TFalhaNFE{6, msgNF::SemItens, TFocoNFE::Nenhum, true};
    return std::nullopt;
}

std::optional<QString> VerificaItemNFEntrada(const TItemNFEntrada &i) {
    // QString::size counts UTF-16 code units, so a text of exactly 200 units passes and one of 201
    // fails; the services text works the same way at 240.
    if (i.bens.size() > 200) return msgNFE::DescBensLonga;
    if (i.servicos.size() > 240) return msgNFE::DescServicosLonga;
    return std::nullopt;
}

const QStringList TNFEntradaControle::ColunasItem = {BENS,        SERVICOS,     VALOR,       "CAD_CNPJCPF",
                                                     "NEO_SERIE", "NEO_NUMERO", "NOI_CODSEQ"};

TNFEntradaControle::TNFEntradaControle(TNFEntradaBD &bd) : TControleTela(bd), m_bd(bd) {
    // Until UsaItens is called, the controller works on an item dataset that it owns.
    m_itensProprios = std::make_unique<TDetalheDataset>(ITENS, ColunasItem);
    itens = m_itensProprios.get();
}

TNFEntradaControle::~TNFEntradaControle() = default;

void TNFEntradaControle::UsaItens(TDetalheDataset *d) {
    // The private dataset is destroyed here, and any rows already in it go with it. The given
    // dataset is not owned by the controller.
    itens = d;
    m_itensProprios.reset();
}

TNEO_DADOS *TNFEntradaControle::NotaAtual() {
    const int i = FIndexDado();
    // Returns nullptr when the data index is negative or past the loaded list, for example when no
    // note is loaded.
    return i >= 0 && i < m_bd.FLista.Count() ? m_bd.Nota(i) : nullptr;
}

TTelaNFEntrada TNFEntradaControle::Tela() const {
    return {contribuinte, serie, numero, emissao, fpsCodigo, itens->Visiveis()};
}

// ---- the record cycle's hooks ----

void TNFEntradaControle::LimpaTela() {
    // While CriandoCadastro() holds, the screen keeps all its values.
    if (CriandoCadastro()) return;
    contribuinte.clear();
    razaoPrestador.clear();
    serie.clear();
    numero.clear();
    LimpaCampos();
}

void TNFEntradaControle::LimpaCampos() {
    // The date is reset to today rather than emptied, so a new note starts with a valid emission
    // date.
    emissao = QDate::currentDate();
    fpsCodigo.clear();
    fpsDescricao.clear();
    codContabil.clear();
    vlrEstimado = 0;
    itens->Limpa();
}

void TNFEntradaControle::MostraRegistro(int index) {
    const TNEO_DADOS *n = m_bd.Nota(index);
    contribuinte = n->CAD_CNPJCPF().trimmed();
    // If the taxpayer has no CADASTRO row, razaoPrestador keeps its previous text, unlike
    // fpsDescricao below, which becomes empty.
    if (const auto r = DescricaoCodigo(QStringLiteral("CADASTRO"), QStringLiteral("CAD_CNPJCPF"),
                                       QStringLiteral("CAD_RAZSOCIAL"), contribuinte, m_bd.Database()))
        razaoPrestador = *r;
    pessoa = pessoaDe(contribuinte);
    serie = n->NEO_SERIE().trimmed();
    // The number is stored as an integer, so a typed "0042" comes back as "42".
    numero = QString::number(n->NEO_NUMERO());
    emissao = n->NEO_DTEMISSAO().date();
    vlrEstimado = Formats::ParaCentavos(n->NEO_VLRESTIMADO());
    codContabil = n->NEO_CODCONTABIL();
    fpsCodigo = QString::number(n->FPS_CODIGO());
    fpsDescricao = DescricaoCodigo(QStringLiteral("CODFISCALSERVICOS"), QStringLiteral("FPS_CODIGO"),
                                   QStringLiteral("FPS_DESCRICAO"), n->FPS_CODIGO(), m_bd.Database())
                       .value_or(QString());
    itens->Carrega(&n->Itens());
}

void TNFEntradaControle::EnviaRegistro() {
    const bool inserindo = FTipoAcao() == ta_Inserindo;
    auto *n = static_cast<TNEO_DADOS *>(Cadastro().RegistroParaEnviar());
    if (inserindo) {
        // When editing, the key stays the one loaded: the update finds its row by it.
        n->setCAD_CNPJCPF(contribuinte);
        n->setNEO_SERIE(serie.trimmed());
        n->setNEO_NUMERO(numero.trimmed().toInt());
    }
    n->setNEO_DTEMISSAO(QDateTime(emissao, QTime()));
    // The save checks let only a whole number through.
    n->setFPS_CODIGO(codigoServico(fpsCodigo).value_or(0));
    n->setNEO_CODCONTABIL(codContabil);
    // The header's value is its items' sum, whatever the screen showed.
    SomaVlrEstimado();
    n->setNEO_VLRESTIMADO(Formats::DeCentavos(vlrEstimado));
    // The receipt protocol is emptied on every send, for inserts and edits alike.
    n->setPTL_PROTOCOLORECEB(QString());
    // The item rows are sent last, with the master's index and table name.
    itens->Envia(m_bd, m_bd.FIndex, m_bd.GetNomeTabelaMestre());
}

void TNFEntradaControle::ExcluirRegistroDetalhe() {
    TNEO_DADOS *n = NotaAtual();
    if (!n) return;
    // Only rows with a DBINDEX of 0 or more are deleted from the note's item list one by one; rows
    // with a negative DBINDEX are dropped by Limpa along with the rest.
    for (const TDetalheDataset::TLinha &l : itens->Linhas())
        if (l.DBINDEX >= 0) m_bd.ExcluiObjetoDetalhe(ITENS, n->Itens(), {{"DBINDEX", l.DBINDEX}});
    itens->Limpa();
}

void TNFEntradaControle::antesDeGravar() {
    // The warning shows and the focus moves before EAbort stops the record cycle's save.
    if (const auto f = VerificaGravacaoNFEntrada(Tela())) {
        prompt().warning(f->mensagem);
        foco(f->foco);
        // The note is not saved whatever the dialog returns: Gravar again.
        if (f->abreItem) InserirItem();
        throw EAbort();
    }
}


// ---- operations ----

void TNFEntradaControle::FormShow() {
    pessoa = TTipoPessoa::Juridica;
    foco(TFocoNFE::Contribuinte);
}

void TNFEntradaControle::Novo() {
    Cadastro().Novo();
    // If Cadastro().Novo() did not switch to inserting, the screen is left as it was.
    if (FTipoAcao() != ta_Inserindo) return;
    foco(TFocoNFE::Contribuinte);
    LimpaCampos();
}

void TNFEntradaControle::verificaStatus() {
    bool alterado = false;
    // Only visible rows count, so a row that was only deleted on screen does not prompt. Any
    // inserted or altered row does prompt, and Yes saves the whole note.
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        if (l->DBSTATUS == ta_Inserindo || l->DBSTATUS == ta_Alterando) alterado = true;
    if (alterado && prompt().yesNo(msgNF::AlteracoesItens)) Gravar();
}

void TNFEntradaControle::BuscaNF() {
    // Nothing happens until all three key boxes hold text. If ChaveNotaValida refuses the series
    // or number, no query runs and the screen becomes an insert, just as when no stored note
    // matches.
    if (contribuinte.trimmed().isEmpty() || serie.trimmed().isEmpty() || numero.trimmed().isEmpty()) return;
    qlonglong n = 0;
    const bool chave = ChaveNotaValida(serie, numero, n);
    TTemplateCadastro &cad = Cadastro();
    // An insert's unsaved note object goes before the list changes under it.
    if (cad.FTipoAcao() == ta_Inserindo) cad.BuscarRegistros(-1);
    if (chave && m_bd.Consultar(QStringLiteral("CAD_CNPJCPF"), contribuinte,
                                QStringLiteral("NEO_SERIE = :NEO_SERIE AND NEO_NUMERO = :NEO_NUMERO"), QString(),
                                {{"NEO_SERIE", serie.trimmed()}, {"NEO_NUMERO", n}})) {
        // The screen's rows are cleared before BuscarRegistros, whose MostraRegistro loads the
        // found note's items; the note object and the cycle are both set to consulting.
        itens->Limpa();
        m_bd.Mestre(m_bd.FIndex)->SetFStatus(ta_Consultando);
        cad.BuscarRegistros(m_bd.FIndex);
        cad.SetFTipoAcao(ta_Consultando);
        return;
    }
    if (cad.FTipoAcao() != ta_Inserindo) cad.SetFTipoAcao(ta_Inserindo);
    // The typed key stays on screen; only the other fields are cleared for the new note.
    LimpaCampos();
}

bool TNFEntradaControle::AtualizaTipoAcao() {
    Cadastro().AtualizaTipoAcao();
    return Cadastro().Editando();
}

bool TNFEntradaControle::medCnpjCpfExit() {
    // A CADASTRO row whose type is not EMC is refused and the box is emptied. A number with no row
    // at all is let through, and only a non-empty one goes on to the name lookup and BuscaNF.
    const auto tipo = DescricaoCodigo(QStringLiteral("CADASTRO"), QStringLiteral("CAD_CNPJCPF"),
                                      QStringLiteral("CAD_TIPOCADASTRO"), contribuinte.trimmed(), m_bd.Database());
    if (tipo && tipo->trimmed() != "EMC") {
        prompt().information(msgNF::SoClientes);
        contribuinte.clear();
        razaoPrestador.clear();
        foco(TFocoNFE::Contribuinte);
        return false;
    }
    if (contribuinte.trimmed().isEmpty()) return true;
    razaoPrestador = DescricaoCodigo(QStringLiteral("CADASTRO"), QStringLiteral("CAD_CNPJCPF"),
                                     QStringLiteral("CAD_RAZSOCIAL"), contribuinte.trimmed(), m_bd.Database())
                         .value_or(QString());
    // Unsaved item rows of the note being shown are offered for saving before BuscaNF may replace
    // that note.
    verificaStatus();
    BuscaNF();
    return true;
}

bool TNFEntradaControle::edSerieExit() {
    verificaStatus();
    BuscaNF();
    return true;
}

bool TNFEntradaControle::ceCadPrestServExit() {
    const QString digitos = SoNumero(fpsCodigo);
    // A blank taxpayer, or a code whose SoNumero result is empty, leaves the box without any
    // check.
    if (contribuinte.trimmed().isEmpty() || digitos.isEmpty()) return true;
    bool ok = false;
    const int codigo = digitos.toInt(&ok);
    const auto d = ok ? DescricaoCodigo(QStringLiteral("CODFISCALSERVICOS"), QStringLiteral("FPS_CODIGO"),
                                        QStringLiteral("FPS_DESCRICAO"), codigo, m_bd.Database())
                      : std::nullopt;
    if (d) {
        // On a match the box is rewritten from the integer, so digits "007" become "7".
        fpsCodigo = QString::number(codigo);
        fpsDescricao = *d;
        AtualizaTipoAcao();
        return true;
    }
    // The register is offered only when CadastroServico is set, and the box is refused either way,
    // with the focus kept on it.
    if (prompt().yesNo(msgNFE::ServicoNaoCadastrado) && CadastroServico) CadastroServico();
    fpsDescricao.clear();
    foco(TFocoNFE::Servico);
    return false;
}

void TNFEntradaControle::ceContribEmisButtonClick() {
    TProcurarBD &p = *m_bd.FProcurarBD;
    // The search lists only EMC registrations, the same type medCnpjCpfExit accepts.
    if (!p.ExecutarProcura(QStringLiteral("CADASTRO"), QStringLiteral("CAD_TIPOCADASTRO = 'EMC' "), false)) return;
    const TResultadoProcura &r = p.QyProcura;
    if (!r.Active() || r.RecNo() < 0) return;
    contribuinte = r.AsString(QStringLiteral("CAD_CNPJCPF")).trimmed();
    razaoPrestador = r.AsString(QStringLiteral("CAD_RAZSOCIAL"));
    pessoa = pessoaDe(contribuinte);
    AtualizaTipoAcao();
    foco(TFocoNFE::Serie);
}

void TNFEntradaControle::ceCadPrestServButtonClick() {
    if (contribuinte.trimmed().isEmpty()) return;
    TProcurarBD &p = *m_bd.FProcurarBD;
    if (!p.ExecutarProcura(QStringLiteral("CODFISCALSERVICOS"), QString(), false)) return;
    const TResultadoProcura &r = p.QyProcura;
    if (!r.Active() || r.RecNo() < 0) return;
    fpsCodigo = r.AsString(QStringLiteral("FPS_CODIGO")).trimmed();
    fpsDescricao = r.AsString(QStringLiteral("FPS_DESCRICAO"));
    AtualizaTipoAcao();
}

// ---- items ----

void TNFEntradaControle::InserirItem() {
    // Nothing changes unless the focused edit is confirmed and the note is being edited.
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    if (!AtualizaTipoAcao()) return;
    TItemNFEntrada item;
    if (DialogoItem && DialogoItem(item)) {
        // The key columns copy the screen's current key, and NOI_CODSEQ comes from the data
        // object's detail counter.
        itens->Adiciona({{"CAD_CNPJCPF", contribuinte.trimmed()},
                         {"NEO_SERIE", serie.trimmed()},
                         {"NEO_NUMERO", numero.trimmed().toInt()},
                         {"NOI_CODSEQ", m_bd.GetAutoIncDetalhe(0)},
                         {BENS, item.bens},
                         {SERVICOS, item.servicos},
                         {VALOR, Formats::DeCentavos(item.valor)}});
    }
    // The sum is recomputed even when the dialog is cancelled.
    SomaVlrEstimado();
}

void TNFEntradaControle::AlterarItem(int linha) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    if (linha < 0 || linha >= itens->Visiveis()) return;
    if (!AtualizaTipoAcao()) return;
    // The row's value goes to hundredths for the dialog and back on OK; for example, 12.5 becomes
    // 1250.
    TItemNFEntrada item{itens->Valor(linha, BENS).toString(), itens->Valor(linha, SERVICOS).toString(),
                        Formats::ParaCentavos(itens->Valor(linha, VALOR).toDouble())};
    if (DialogoItem && DialogoItem(item)) {
        // A row not saved yet stays an insertion.
        itens->Altera(linha, BENS, item.bens);
        itens->Altera(linha, SERVICOS, item.servicos);
        itens->Altera(linha, VALOR, Formats::DeCentavos(item.valor));
    }
    SomaVlrEstimado();
}

void TNFEntradaControle::ExcluirItem(int linha) {
    if (!Cadastro().ConfirmaEdicaoFoco()) return;
    if (linha < 0 || linha >= itens->Visiveis()) return;
    if (!AtualizaTipoAcao()) return;
    itens->DetalheExcluirTela(linha);
    SomaVlrEstimado();
}

void TNFEntradaControle::SomaVlrEstimado() {
    qint64 soma = 0;
    for (const TDetalheDataset::TLinha *l : itens->LinhasVisiveis())
        soma += Formats::ParaCentavos(l->Valores.value(VALOR).toDouble());
    vlrEstimado = soma;
}

void TNFEntradaControle::InserirMesmaSerie() {
    // The new note is an insert from here on: the note shown stays as stored.
    if (FIndexDado() < 0 || !Cadastro().NovoDaTela()) return;
    // The taxpayer and series stay, so only the next number needs typing.
    numero.clear();
    emissao = QDate::currentDate();
    fpsCodigo.clear();
    fpsDescricao.clear();
    // The accounting code restarts at "0", whereas LimpaCampos empties it.
    codContabil = QStringLiteral("0");
    vlrEstimado = 0;
    itens->Limpa();
    foco(TFocoNFE::Numero);
}

bool TNFEntradaControle::Gravar() { return Cadastro().GravaSeAceito(); }

// Returns false when there is no current note, before any confirmation is asked.
bool TNFEntradaControle::Excluir() { return NotaAtual() && Cadastro().ExcluiSeAceito(); }
