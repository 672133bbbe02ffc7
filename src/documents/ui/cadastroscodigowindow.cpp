/*
 * Builds the code-register windows (cities, states, service-list items, service fiscal codes, tax
 * situations, bank accounts and the accountant) on the record window, and registers the documents'
 * windows by class name. Each register's constructor makes its controls through Edit, EditChave
 * and Memo, which add a labelled row to Form, bind a column and attach an exit check, and then
 * calls Inicia as its last step. Leaving a control reaches eventFilter, which hands it to
 * ExecutaSaida; the key's check is sairChave and every other Edit's check is the register's Saiu.
 * The record cycle's hooks (showing, sending, the save and delete checks) pass through the
 * TCadastroCodigoControle built in Inicia.
 */
#include "cadastroscodigowindow.h"
#include "declaracaowindow.h"
#include "declaramovperiodoswindow.h"
#include "despesaswindow.h"
#include "fone.h"
#include "nfemitidaswindow.h"
#include "nfrecebidaswindow.h"
#include "nfentradawindow.h"
#include "nfanuladaswindow.h"
#include "shell/ui/saidacontrole.h"
#include "tipocadastrowindow.h"
#include "documents/cadastroscodigobd.h"
#include "documents/cadastroscodigoregras.h"
#include "documents/cadastrounicoregras.h"
#include "foundation/dmtemplateconexao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/formats.h"
#include "foundation/records/procurarbd.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/ui/rotinasjanela.h"
#include "shell/ui/principalwindow.h"
#include "shell/ui/registrojanelas.h"
#include "shell/ui/tagscomponentes.h"
#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>

namespace {
// Uppercases what the user types and puts the cursor back where it was: typing "s" after "R" gives
// "Rs", which becomes "RS" with the cursor still at 2. textEdited fires only for user edits, so
// the setText here does not set it off again.
void maiusculas(QLineEdit *e) {
    QObject::connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
        const QString m = t.toUpper();
        // Text that is already uppercase is left alone, so the cursor never jumps.
        if (m == t) return;
        const int p = e->cursorPosition();
        e->setText(m);
        e->setCursorPosition(p);
    });
}

} // namespace

// ---- common ----

TfrmCadastroCodigo::TfrmCadastroCodigo(const QString &classe, QWidget *parent)
    : TfrmTemplateCadastroCS(parent), m_def(*RegistroCodigo(classe)) {
    // The object name is the class name without its first letter ("TfrmCadCidade" gives
    // "frmCadCidade"). m_def dereferences RegistroCodigo's result, so every class passed here
    // needs a registered definition.
    setObjectName(classe.mid(1));
    setWindowTitle(m_def.legenda);
    // Every row the registers add goes into this layout on tbPrincipal.
    Form = new QFormLayout(tbPrincipal);
}

void TfrmCadastroCodigo::Inicia(std::unique_ptr<TTemplateBD> bd) {
    // The code control is built only after Inicializa has taken the database object, because it is
    // made from Controle().
    Inicializa(std::move(bd));
    m_codigo = std::make_unique<TCadastroCodigoControle>(Controle(), m_def);
    // After the record window's own handlers.
    connect(acNovo, &QAction::triggered, this, &TfrmCadastroCodigo::posNovo);
    // After a delete the title changes only when LegendaAposExcluir gives a value.
    connect(acExcluir, &QAction::triggered, this, [this] {
        if (const auto l = m_codigo->LegendaAposExcluir()) setWindowTitle(*l);
    });
    // m_codigo is set by now, so Atualiza's enabling step runs for the first time here;
    // m_habilitado starts at -1, which never equals 0 or 1, so Habilitar is always called once.
    Atualiza();
}

void TfrmCadastroCodigo::Linha(const QString &rotulo, QWidget *w) {
    auto *l = new QLabel(rotulo, tbPrincipal);
    // With the buddy set, the label's mnemonic moves the focus to the control.
    l->setBuddy(w);
    Form->addRow(l, w);
}

QLineEdit *TfrmCadastroCodigo::Edit(const char *nome, const QString &rotulo, const QString &coluna, int tamanho) {
    auto *e = new QLineEdit(tbPrincipal);
    e->setObjectName(QLatin1String(nome));
    // A size of 0 or less leaves the length unlimited.
    if (tamanho > 0) e->setMaxLength(tamanho);
    // A null label adds no row, so the caller places the edit itself (the state box and the
    // CNPJ/CPF box); an empty but non-null label would still add a row.
    if (!rotulo.isNull()) Linha(rotulo, e);
    // An empty column leaves the edit unbound.
    if (!coluna.isEmpty()) Vincula(e, coluna);
    // The filter lets eventFilter see the edit being left.
    e->installEventFilter(this);
    // Its check runs when it is left and before any command while what was
    // typed in it is unchecked.
    RegistraSaida(e, [this, e] {
        bool ok = true;
        // Saiu runs inside executa; ok keeps true unless Saiu returns a value.
        executa([&] { ok = Saiu(e); });
        return ok;
    });
    return e;
}

QLineEdit *TfrmCadastroCodigo::EditChave(const char *nome, const QString &rotulo, int tamanho) {
    // The key edit is bound to the register's key column.
    m_chave = Edit(nome, rotulo, m_def.chave, tamanho);
    m_chave->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgb(240, 250, 255); }"));
    // A search icon inside the right end of the key; triggering it triggers acConsultar, and its
    // tooltip repeats that action's text.
    QAction *b = m_chave->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView), QLineEdit::TrailingPosition);
    b->setObjectName(QString::fromLatin1(nome) + QStringLiteral("Button"));
    b->setToolTip(acConsultar->text());
    connect(b, &QAction::triggered, acConsultar, &QAction::trigger);
    // The key's exit check is sairChave, not Saiu.
    RegistraSaida(m_chave, [this] { return sairChave(); });
    return m_chave;
}

QPlainTextEdit *TfrmCadastroCodigo::Memo(const char *nome, const QString &rotulo, const QString &coluna, int tamanho) {
    auto *m = new QPlainTextEdit(tbPrincipal);
    m->setObjectName(QLatin1String(nome));
    m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the memo instead of typing a tab character.
    m->setTabChangesFocus(true);
    m->setMaximumHeight(90);
    // QPlainTextEdit has no length limit, so text past tamanho is cut after each change: pasting
    // 300 characters into a 250 box keeps the first 250. The setPlainText fires textChanged again,
    // but the text then fits, so the second pass does nothing. A size of 0 adds no limit.
    if (tamanho > 0)
        connect(m, &QPlainTextEdit::textChanged, m, [m, tamanho] {
            const QString t = m->toPlainText();
            if (t.size() > tamanho) m->setPlainText(t.left(tamanho));
        });
    // Unlike Edit, a memo always gets a row and a binding, and gets no event filter or exit check.
    Linha(rotulo, m);
    Vincula(m, coluna);
    return m;
}

TProcurarBD &TfrmCadastroCodigo::Procura() const {
    // The connection module's search object wins when the module exists and has one; otherwise the
    // window's database object supplies it.
    if (TdmTemplateConexao *m = ModuloConexao(); m && m->FProcurarBD) return *m->FProcurarBD;
    return *FTemplateBD()->FProcurarBD;
}

void TfrmCadastroCodigo::MostraRegistro(int index) {
    // The base fills the boxes first; the title then comes from the shown master record.
    TfrmTemplateCadastroCS::MostraRegistro(index);
    setWindowTitle(m_codigo->Legenda(FTemplateBD()->Mestre(index)));
}

void TfrmCadastroCodigo::EnviaRegistro() {
    // The control wraps the base's sending, so it decides what runs before and after the boxes are
    // written into the record.
    m_codigo->EnviaRegistro([this] { TfrmTemplateCadastroCS::EnviaRegistro(); });
}

void TfrmCadastroCodigo::antesDeGravar() {
    // Registers that enable their controls only while editing also get their empty required
    // controls painted.
    if (HabilitaNaEdicao) VerificaCamposObrigatorios();   // paints the empty required controls
    QString coluna;
    const bool ok = m_codigo->VerificaCampos(
        [this](const QString &c) {
            QWidget *w = Editor(c);
            // Plain line edits (no mask, no "soDigitos" property) give their raw text; masked
            // boxes such as the CEP ("00000-000;_") go through ValorEditor, so the check sees the
            // converted value. A column without an editor gives an empty string.
            if (auto *l = qobject_cast<QLineEdit *>(w); l && l->inputMask().isEmpty() && !l->property("soDigitos").toBool())
                return l->text();
            return w ? ValorEditor(w, c).toString() : QString();
        },
        &coluna);
    if (ok) return;
    // On a failed check the focus goes to the column's editor when it is enabled, and EAbort stops
    // the save.
    if (QWidget *w = Editor(coluna); w && w->isEnabled()) w->setFocus();
    throw EAbort();
}

// A window with no key edit (the accountant) passes an empty key.
bool TfrmCadastroCodigo::AntesDeExcluir() { return m_codigo->AntesDeExcluir(m_chave ? m_chave->text() : QString()); }

void TfrmCadastroCodigo::Atualiza() {
    TfrmTemplateCadastroCS::Atualiza();
    if (!HabilitaNaEdicao || !m_codigo) return;
    // on is an int so it can be compared with m_habilitado's -1 start; only insertion and editing
    // enable the controls.
    const int on = Controle().FTipoAcao() == ta_Inserindo || Controle().FTipoAcao() == ta_Alterando;
    // Habilitar runs only when the state changes.
    if (on == m_habilitado) return;
    m_habilitado = on;
    Habilitar(on);
}

void TfrmCadastroCodigo::showEvent(QShowEvent *e) {
    TfrmTemplateCadastroCS::showEvent(e);
    // Only the first show puts the focus on the key.
    if (m_mostrada) return;
    m_mostrada = true;
    if (m_chave && m_chave->isEnabled()) m_chave->setFocus();
}

void TfrmCadastroCodigo::posNovo() {
    // Connected after the record window's own Novo handler, so it returns when that handler did
    // not start an insertion.
    if (Controle().FTipoAcao() != ta_Inserindo) return;
    // A null record gives the new-record legend.
    setWindowTitle(m_codigo->Legenda(nullptr));
    if (FocoNovo && FocoNovo->isEnabled()) FocoNovo->setFocus();
}

bool TfrmCadastroCodigo::eventFilter(QObject *o, QEvent *e) {
    // A window that closes is not left control by control.
    if (SaiuDoControle(o, e) && m_codigo && !m_saindo && isVisible()) {
        m_saindo = true;
        ExecutaSaida(static_cast<QWidget *>(o));
        m_saindo = false;
    }
    return TfrmTemplateCadastroCS::eventFilter(o, e);
}

bool TfrmCadastroCodigo::sairChave() {
    QString texto = m_chave->text().trimmed();
    // r starts as Nada, so the key is let go unless SairChave returns another answer.
    TCadastroCodigoControle::TSaidaChave r = TCadastroCodigoControle::TSaidaChave::Nada;
    executa([&] { r = m_codigo->SairChave(texto); });
    switch (r) {
    case TCadastroCodigoControle::TSaidaChave::Nada: return true;
    // An invalid key keeps the focus and refuses the exit.
    case TCadastroCodigoControle::TSaidaChave::Invalida: m_chave->setFocus(); return false;
    case TCadastroCodigoControle::TSaidaChave::Achou:
        // A found key pulls the focus back to the key, except in the states register.
        if (m_def.tabela != "UF") m_chave->setFocus();
        return true;
    case TCadastroCodigoControle::TSaidaChave::Novo:
        // A new key gets its trimmed text written back, the new-record title, and the focus moves
        // to FocoNovo unless FocoNovo is the key itself (as in the states register).
        m_chave->setText(texto);
        setWindowTitle(m_codigo->Legenda(nullptr));
        if (FocoNovo && FocoNovo != m_chave && FocoNovo->isEnabled()) FocoNovo->setFocus();
        return true;
    }
    // Reached only by a value outside the enum's cases.
    return true;
}

// ---- cities ----

TfrmCadCidade::TfrmCadCidade(QWidget *parent) : TfrmCadastroCodigo(QStringLiteral("TfrmCadCidade"), parent) {
    // Key of at most 9 characters, description 100, state code 2.
    cboCodCidade = EditChave("cboCodCidade", QStringLiteral("Código:"), 9);
    edtDescCidade = Edit("edtDescCidade", QStringLiteral("Descrição:"), QStringLiteral("CID_DESCRICAO"), 100);
    // No label: the state box shares the "UF:" row with the state name.
    ceSiglaUF = Edit("ceSiglaUF", QString(), QStringLiteral("UF_SIGLA"), 2);
    maiusculas(ceSiglaUF);
    ceSiglaUFButton = ceSiglaUF->addAction(style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                           QLineEdit::TrailingPosition);
    ceSiglaUFButton->setObjectName(QStringLiteral("ceSiglaUFButton"));
    // Four "W"s wide plus 40 pixels, so two letters and the trailing button fit.
    ceSiglaUF->setMaximumWidth(ceSiglaUF->fontMetrics().horizontalAdvance(QStringLiteral("WWWW")) + 40);
    // The button's search runs inside executa like the other handlers.
    connect(ceSiglaUFButton, &QAction::triggered, this, [this] { executa([this] { ceSiglaUFButtonClick(); }); });
    // Unbound and read-only: it only shows the name of the state typed in ceSiglaUF.
    edUF = new QLineEdit(tbPrincipal);
    edUF->setObjectName(QStringLiteral("edUF"));
    edUF->setReadOnly(true);
    edUF->setFocusPolicy(Qt::NoFocus);
    edUF->setStyleSheet(QStringLiteral("QLineEdit { background-color: palette(button); }"));
    auto *uf = new QHBoxLayout;
    uf->addWidget(ceSiglaUF);
    uf->addWidget(edUF, 1);
    auto *l = new QLabel(QStringLiteral("UF:"), tbPrincipal);
    l->setBuddy(ceSiglaUF);
    Form->addRow(l, uf);
    for (QWidget *w : {static_cast<QWidget *>(cboCodCidade), static_cast<QWidget *>(edtDescCidade),
                       static_cast<QWidget *>(ceSiglaUF)})
        Tags::SetTag(w, Tags::Habilita);
    // Set before Inicia so the Atualiza that Inicia runs sees it.
    HabilitaNaEdicao = true;
    FocoNovo = edtDescCidade;
    Inicia(std::make_unique<TCidadeBD>());
}

void TfrmCadCidade::MostraRegistro(int index) {
    TfrmCadastroCodigo::MostraRegistro(index);
    // The name is looked up from the code the base has just shown; an unknown code leaves it
    // empty.
    edUF->setText(TCadastroCodigoControle::NomeUF(Procura(), ceSiglaUF->text()).value_or(QString()));
}

// Only the state box has a check; every other control passes.
bool TfrmCadCidade::Saiu(QWidget *w) { return w != ceSiglaUF || ceSiglaUFExit(); }

bool TfrmCadCidade::ceSiglaUFExit() {
    // An empty state passes, as does any state while no record is being inserted or edited (after
    // being uppercased).
    if (ceSiglaUF->text().trimmed().isEmpty()) return true;
    ceSiglaUF->setText(ceSiglaUF->text().toUpper());
    const TTipoAcao t = Controle().FTipoAcao();
    if (t != ta_Inserindo && t != ta_Alterando) return true;
    if (const auto nome = TCadastroCodigoControle::NomeUF(Procura(), ceSiglaUF->text())) {
        edUF->setText(*nome);
        return true;
    }
    const bool cadastrar = prompt().yesNo(msgCod::UFNaoCadastrada);
    // Whatever the answer, the name is cleared and the focus returns to the state box.
    edUF->clear();
    ceSiglaUF->setFocus();
    // The states register opens in front of this window.
    if (cadastrar && frmPrincipal)
        if (QAction *a = frmPrincipal->Acao(QStringLiteral("acCadUF"))) a->trigger();
    // Yes goes to register the state: the command that asked ends here.
    return !cadastrar;
}

void TfrmCadCidade::ceSiglaUFButtonClick() {
    TProcurarBD &p = Procura();
    // A cancelled search leaves both boxes as they were.
    if (!p.ExecutarProcura(QStringLiteral("UF"), QString(), false)) return;
    const QString sigla = p.QyProcura.AsString(QStringLiteral("UF_SIGLA"));
    const QString nome = p.QyProcura.AsString(QStringLiteral("UF_NOME"));
    // Called before either box is changed.
    AtualizaTipoAcao();
    ceSiglaUF->setText(sigla);
    edUF->setText(nome);
}

// ---- states ----

TfrmCadUF::TfrmCadUF(QWidget *parent) : TfrmCadastroCodigo(QStringLiteral("TfrmCadUF"), parent) {
    edSigla = EditChave("edSigla", QStringLiteral("Sigla:"), 2);
    // The state code is the key, uppercased as typed; both boxes are required.
    maiusculas(edSigla);
    edNome = Edit("edNome", QStringLiteral("Nome Estado:"), QStringLiteral("UF_NOME"), 40);
    Tags::SetObrigatorio(edSigla, QStringLiteral("Sigla"));
    Tags::SetObrigatorio(edNome, QStringLiteral("Nome Estado"));
    HabilitaNaEdicao = true;
    // FocoNovo is the key, so after a new key is typed the focus stays on it.
    FocoNovo = edSigla;
    Inicia(std::make_unique<TUFBD>());
}

// ---- service-list items ----

TfrmCadCNAE::TfrmCadCNAE(QWidget *parent) : TfrmCadastroCodigo(QStringLiteral("TfrmCadCNAE"), parent) {
    ceCodigo = EditChave("ceCodigo", QStringLiteral("Código"), 20);
    edDescricao = Memo("edDescricao", QStringLiteral("Descrição"), QStringLiteral("CNE_DESCRICAO"), 250);
    // A size of 0 leaves the rate unlimited; the validator takes digits, dots, commas and a
    // leading minus.
    ceAliquota = Edit("ceAliquota", QStringLiteral("Alíquota"), QStringLiteral("CNE_ALIQUOTA"), 0);
    ceAliquota->setAlignment(Qt::AlignRight);
    ceAliquota->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9.,]*")), ceAliquota));
    FocoNovo = ceAliquota;
    Inicia(std::make_unique<TCNAEBD>());
}

// The rate shows one decimal; an untouched rate keeps the value it was loaded with.
QVariant TfrmCadCNAE::ValorEditor(QWidget *editor, const QString &coluna) const {
    // Only the rate box is handled here; an empty rate is a null value.
    if (editor != ceAliquota) return TfrmCadastroCodigo::ValorEditor(editor, coluna);
    const QString t = ceAliquota->text().trimmed();
    if (t.isEmpty()) return QVariant();
    // An untouched box returns the exact loaded value instead of re-reading its one-decimal text:
    // a loaded 2.75 is shown with one decimal but saved back as 2.75.
    if (!ceAliquota->isModified() && ceAliquota->property("valorCarregado").isValid())
        return ceAliquota->property("valorCarregado");
    return LeAliquota(t);
}

void TfrmCadCNAE::DefineValorEditor(QWidget *editor, const QString &coluna, const QVariant &valor) {
    if (editor != ceAliquota) return TfrmCadastroCodigo::DefineValorEditor(editor, coluna, valor);
    // setText clears the box's modified flag, so after loading the box counts as untouched until
    // the user types.
    ceAliquota->setProperty("valorCarregado", valor.isNull() ? QVariant() : QVariant(valor.toDouble()));
    ceAliquota->setText(valor.isNull() ? QString() : Formats::FormatFloat(QStringLiteral(",0.0;-,0.0"), valor.toDouble()));
}

bool TfrmCadCNAE::eventFilter(QObject *o, QEvent *e) {
    // A typed dot becomes a comma: typing "5.5" gives "5,5". The base still sees the key, and
    // returning true stops the dot itself.
    if (o == ceAliquota && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->text() == QLatin1String(".")) {
        TfrmCadastroCodigo::eventFilter(o, e);
        ceAliquota->insert(QStringLiteral(","));
        // Marks the box as typed in, so ValorEditor reads the text instead of the loaded value.
        ceAliquota->setModified(true);
        return true;
    }
    return TfrmCadastroCodigo::eventFilter(o, e);
}

// ---- service fiscal codes, tax situations, bank accounts ----

TfrmCadCodigoPrestacaoServico::TfrmCadCodigoPrestacaoServico(QWidget *parent)
    : TfrmCadastroCodigo(QStringLiteral("TfrmCadCodigoPrestacaoServico"), parent) {
    edCodigo = EditChave("edCodigo", QStringLiteral("Código"), 9);
    // Size 0: the description has no limit.
    edDescricao = Memo("edDescricao", QStringLiteral("Descrição"), QStringLiteral("FPS_DESCRICAO"), 0);
    FocoNovo = edDescricao;
    Inicia(std::make_unique<TPrestServBD>());
}

TfrmCadSituacaoTributaria::TfrmCadSituacaoTributaria(QWidget *parent)
    : TfrmCadastroCodigo(QStringLiteral("TfrmCadSituacaoTributaria"), parent) {
    edCodigo = EditChave("edCodigo", QStringLiteral("Código"), 9);
    edtDescSitTrib = Edit("edtDescSitTrib", QStringLiteral("Descrição"), QStringLiteral("CST_DESCRICAO"), 0);
    FocoNovo = edtDescSitTrib;
    Inicia(std::make_unique<TSitTribBD>());
}

TfrmPlanoConta::TfrmPlanoConta(QWidget *parent) : TfrmCadastroCodigo(QStringLiteral("TfrmPlanoConta"), parent) {
    edCodigo = EditChave("edCodigo", QStringLiteral("Conta"), 20);
    edCodRed = Edit("edCodRed", QStringLiteral("Código Reduzido"), QStringLiteral("PBC_CODREDUZIDO"), 20);
    mmDescBanco = Memo("mmDescBanco", QStringLiteral("Descrição Banco"), QStringLiteral("PBC_DESCRICAOBC"), 200);
    FocoNovo = edCodRed;
    Inicia(std::make_unique<TPlanoContaBD>());
}

// ---- accountant ----

TfrmCadContador::TfrmCadContador(QWidget *parent) : TfrmCadastroCodigo(QStringLiteral("TfrmCadContador"), parent) {
    // No maximize button; the size is fixed at the end of the constructor.
    setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    edNome = Edit("edNome", QStringLiteral("Nome:"), QStringLiteral("CTD_NOME"), 60);
    edApelido = Edit("edApelido", QStringLiteral("Apelido:"), QStringLiteral("CTD_APELIDO"), 40);
    edCRC = Edit("edCRC", QStringLiteral("CRC:"), QStringLiteral("CTD_CODIGOCRC"), 20);

    rbTpJuridica = new QRadioButton(QStringLiteral("Juridica"), tbPrincipal);
    rbTpJuridica->setObjectName(QStringLiteral("rbTpJuridica"));
    rbTpFisica = new QRadioButton(QStringLiteral("Física"), tbPrincipal);
    rbTpFisica->setObjectName(QStringLiteral("rbTpFisica"));
    auto *grupo = new QButtonGroup(this);
    grupo->addButton(rbTpJuridica);
    grupo->addButton(rbTpFisica);
    // Legal person is the default type.
    rbTpJuridica->setChecked(true);
    auto *tipo = new QHBoxLayout;
    tipo->addWidget(rbTpJuridica);
    tipo->addWidget(rbTpFisica);
    tipo->addStretch(1);
    Form->addRow(QString(), tipo);
    // No label from Edit: mascara sets lbCnpjCpf's text to fit the person type.
    medCnpjCpf = Edit("medCnpjCpf", QString(), QStringLiteral("CTD_CNPJCPF"), 0);
    lbCnpjCpf = new QLabel(tbPrincipal);
    lbCnpjCpf->setObjectName(QStringLiteral("lbCnpjCpf"));
    lbCnpjCpf->setBuddy(medCnpjCpf);
    Form->addRow(lbCnpjCpf, medCnpjCpf);

    edtLogradouro = Edit("edtLogradouro", QStringLiteral("Logradouro:"), QStringLiteral("CTD_LOGRADOURO"), 60);
    edNumero = Edit("edNumero", QStringLiteral("Número:"), QStringLiteral("CTD_NUMERO"), 10);
    edComplemento = Edit("edComplemento", QStringLiteral("Complemento:"), QStringLiteral("CTD_COMPLEMENTO"), 30);
    edtBairro = Edit("edtBairro", QStringLiteral("Bairro:"), QStringLiteral("CTD_BAIRRO"), 40);
    edtCidade = Edit("edtCidade", QStringLiteral("Cidade:"), QStringLiteral("CTD_CIDADE"), 40);
    edtCep = Edit("edtCep", QStringLiteral("CEP:"), QStringLiteral("CTD_CEP"), 0);
    edtCep->setInputMask(QStringLiteral("00000-000;_"));
    // Made by hand instead of through Edit, so it has the event filter but no exit check.
    edtUF = new QComboBox(tbPrincipal);
    edtUF->setObjectName(QStringLiteral("edtUF"));
    edtUF->installEventFilter(this);
    Linha(QStringLiteral("UF:"), edtUF);
    Vincula(edtUF, QStringLiteral("CTD_UF"));
    edtTelefone = Edit("edtTelefone", QStringLiteral("Telefone:"), QStringLiteral("CTD_TELEFONE"), 0);
    edtFax = Edit("edtFax", QStringLiteral("Fax:"), QStringLiteral("CTD_FAX"), 0);
    for (QLineEdit *e : {edtTelefone, edtFax}) ConfiguraFone(e);
    edMail = Edit("edMail", QStringLiteral("Email:"), QStringLiteral("CTD_EMAIL"), 50);
    Form->setVerticalSpacing(2);

    // Both buttons share a group, so any change of type toggles rbTpJuridica and sets the mask
    // again.
    connect(rbTpJuridica, &QRadioButton::toggled, this, [this] { mascara(); });
    mascara();
    // One row with code 1: the window shows it or inserts it when typed into.
    acNovo->setVisible(false);
    // Clearing the shortcut keeps the hidden action from firing from the keyboard.
    acNovo->setShortcut(QKeySequence());
    Inicia(std::make_unique<TContadorBD>());
    // At least 481×366, larger when the size hint asks for more.
    setFixedSize(QSize(481, 366).expandedTo(sizeHint()));
}

void TfrmCadContador::mascara() {
    const TTipoPessoa t = rbTpJuridica->isChecked() ? TTipoPessoa::Juridica : TTipoPessoa::Fisica;
    const QString m = ConsultaContribuinte::Mascara(t);
    // The mask is set only when it differs, so showing a record of the same type leaves the box as
    // it is.
    if (medCnpjCpf->inputMask() != m) medCnpjCpf->setInputMask(m);
    lbCnpjCpf->setText(RotuloNumero(t));
}

void TfrmCadContador::showEvent(QShowEvent *e) {
    TfrmCadastroCodigo::showEvent(e);
    if (m_carregado) return;
    m_carregado = true;
    executa([this] {
        // On the first show the state list is filled, left with no selection, and the single
        // record is loaded, all inside executa.
        PreencheComboBoxValue(edtUF, QStringLiteral("UF"), QStringLiteral("UF_SIGLA"), QStringLiteral("UF_SIGLA"),
                              QStringLiteral("1"), 1, {}, true, FTemplateBD()->Database());
        edtUF->setCurrentIndex(-1);
        Codigo().CarregaUnico();
    });
}

void TfrmCadContador::MostraRegistro(int index) {
    // The mask must fit the number before the number goes in.
    const QString tipo = FTemplateBD()->Mestre(index)->GetValueCampo(QStringLiteral("CTD_TIPOPESSOA")).toString();
    (tipo.trimmed() == QLatin1String("J") ? rbTpJuridica : rbTpFisica)->setChecked(true);
    mascara();
    TfrmCadastroCodigo::MostraRegistro(index);
}

void TfrmCadContador::EnviaRegistro() {
    Codigo().EnviaRegistro([this] {
        // Calls the record window's sending directly; TfrmCadastroCodigo::EnviaRegistro would wrap
        // it in the control a second time. The person type is written as "J" or "F" into the
        // current master record afterwards.
        TfrmTemplateCadastroCS::EnviaRegistro();
        FTemplateBD()->Mestre(FTemplateBD()->FIndex)->SetValueCampo(
            QStringLiteral("CTD_TIPOPESSOA"), rbTpJuridica->isChecked() ? QStringLiteral("J") : QStringLiteral("F"));
    });
}

void TfrmCadContador::antesDeGravar() {
    // Trimmed before the checks, so a name of blanks counts as empty.
    for (QLineEdit *e : {edNome, edCRC, edtLogradouro, edtBairro, edtCidade}) e->setText(e->text().trimmed());
    TfrmCadastroCodigo::antesDeGravar();
    // The house number is normalized only after the checks pass.
    edNumero->setText(TCadastroCodigoControle::NumeroEndereco(edNumero->text()));
}

bool TfrmCadContador::medCnpjCpfExit() {
    const QString pergunta = TCadastroCodigoControle::PerguntaCnpjCpf(
        rbTpJuridica->isChecked(), ValorEditor(medCnpjCpf, QStringLiteral("CTD_CNPJCPF")).toString(),
        FTemplateBD()->Database());
    // An empty question means the number is accepted.
    if (pergunta.isEmpty()) return true;
    // Yes: the user retypes it; No: the box is emptied.
    if (prompt().yesNo(pergunta)) {
        medCnpjCpf->setFocus();
        return false;
    }
    medCnpjCpf->clear();
    return true;
}

bool TfrmCadContador::Saiu(QWidget *w) {
    if (w == medCnpjCpf) return medCnpjCpfExit();
    // The house number is also normalized whenever its box is left; it never refuses.
    if (w == edNumero) edNumero->setText(TCadastroCodigoControle::NumeroEndereco(edNumero->text()));
    return true;
}

bool TfrmCadContador::eventFilter(QObject *o, QEvent *e) {
    if (e->type() == QEvent::KeyPress && (o == edNumero || o == edtUF)) {
        // The number takes digits and blanks (anything while Ctrl is held);
        // the state list takes no typed character.
        auto *k = static_cast<QKeyEvent *>(e);
        const QString t = k->text();
        const QChar c = t.isEmpty() ? QChar() : t.at(0);
        // Keys with no printable text (arrows, Backspace, Tab) always pass: in the number box "a"
        // is refused while "5" and a blank pass, and the state list refuses every printable
        // character.
        const bool recusa = !t.isEmpty() && c.isPrint() &&
                            (o == edtUF || (!(k->modifiers() & Qt::ControlModifier) && !c.isDigit() && c != u' '));
        if (recusa) {
            TfrmCadastroCodigo::eventFilter(o, e);   // the window still sees the key
            return true;
        }
    }
    return TfrmCadastroCodigo::eventFilter(o, e);
}

// ---- registration ----

namespace {
template <class T> void registra(const char *classe) {
    // The factory ignores the parent it is given and creates the window with none.
    RegistroJanelas::Registra(QString::fromLatin1(classe), [](QWidget *) { return new T; });
}
} // namespace

void RegistraJanelasDocumentos() {
    // Each window is registered under its own class name.
    registra<TfrmNFEmitidas>("TfrmNFEmitidas");
    registra<TfrmNFRecebidas>("TfrmNFRecebidas");
    registra<TfrmNFEntrada>("TfrmNFEntrada");
    registra<TfrmNFCanceladas_Extraviadas>("TfrmNFCanceladas_Extraviadas");
    registra<TfrmCadDeclaracaoMov>("TfrmCadDeclaracaoMov");
    registra<TfrmCadDespesas>("TfrmCadDespesas");
    registra<TfrmDeclaraMovPeriodos>("TfrmDeclaraMovPeriodos");
    registra<TfrmTemplateTipoCadastro>("TfrmTemplateTipoCadastro");
    registra<TfrmCadCidade>("TfrmCadCidade");
    registra<TfrmCadUF>("TfrmCadUF");
    registra<TfrmCadCNAE>("TfrmCadCNAE");
    registra<TfrmCadCodigoPrestacaoServico>("TfrmCadCodigoPrestacaoServico");
    registra<TfrmCadSituacaoTributaria>("TfrmCadSituacaoTributaria");
    registra<TfrmPlanoConta>("TfrmPlanoConta");
    registra<TfrmCadContador>("TfrmCadContador");
}
