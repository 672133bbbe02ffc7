/*
 * Two windows over the cancelled or lost notes logic. TfrmNFCanceladas_Extraviadas lays out
 * taxpayer, series, number, date, reason and observation. It copies them to and from
 * TNFAnuladasControle through TelaParaControle and ControleParaTela, and passes exits, clicks and
 * focus requests to it. Its option action opens TfrmCancelaIntervaloNotas, which checks a number
 * range with VerificaIntervalo and asks for confirmation. The dialog then runs
 * CancelaIntervaloNotas behind a wait window with progress and a stop button. When the dialog is
 * accepted, the owner reloads its note through Busca_NF.
 */
#include "nfanuladaswindow.h"
#include "foundation/support/excecao.h"
#include "foundation/support/globais.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/tarefa.h"
#include "foundation/ui/aguardewindow.h"
#include "foundation/ui/aplicacao.h"
#include "shell/consultacontribuinte.h"
#include "foundation/ui/caixadata.h"
#include <QAction>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Names the widget and hands it back, so creating, naming and assigning fit one expression.
template <class T> T *nomeado(T *w, const char *nome) {
    w->setObjectName(QLatin1String(nome));
    return w;
}
// Compares and stores through SoNumero rather than the raw text, so a box showing mask marks can
// still match the record's value.
QString numero(const QLineEdit *e) { return SoNumero(e->text()); }
// Takes digits only, from none up to digitos (nine for the note numbers here). The validator is
// parented to dono and goes with it.
QLineEdit *caixaNumero(QWidget *dono, const char *nome, int digitos) {
    auto *e = nomeado(new QLineEdit, nome);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,%1}").arg(digitos)), dono));
    return e;
}
QDateEdit *caixaData(const char *nome) {
    // Starts on today's date, with a popup calendar.
    auto *d = nomeado(new TCaixaData(QDate::currentDate()), nome);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}
// The observation holds at most 200 characters, however it is typed or pasted.
QPlainTextEdit *caixaObservacao(QWidget *dono) {
    auto *m = nomeado(new QPlainTextEdit, "mmObservacao");
    m->setTabChangesFocus(true);
    // The connection lives as long as dono. Example: a paste of 250 characters keeps its first
    // 200, and the cursor goes to the end so typing continues after them.
    QObject::connect(m, &QPlainTextEdit::textChanged, dono, [m] {
        const QString t = m->toPlainText();
        if (t.size() <= 200) return;
        // setPlainText fires textChanged again; that second call returns at the size test.
        m->setPlainText(t.left(200));
        m->moveCursor(QTextCursor::End);
    });
    return m;
}
QGroupBox *grupoMotivo(QRadioButton *&cancelada, QRadioButton *&extraviada) {
    auto *g = new QGroupBox(QStringLiteral(" Motivo "));
    cancelada = nomeado(new QRadioButton(QStringLiteral("Cancelada")), "rbCancelada");
    extraviada = nomeado(new QRadioButton(QStringLiteral("Extraviada")), "rbExtraviada");
    // Cancelada starts checked, so a new form always has a reason chosen.
    cancelada->setChecked(true);
    auto *h = new QHBoxLayout(g);
    h->addWidget(cancelada);
    h->addWidget(extraviada);
    return g;
}
} // namespace

TfrmNFCanceladas_Extraviadas::TfrmNFCanceladas_Extraviadas(QWidget *parent)
    : TfrmCadastroLogica(parent, GanchoAntesDeAlterar | GanchoAntesDeExcluir | GanchoTipoAcao) {
    setObjectName("frmNFCanceladas_Extraviadas");
    setWindowTitle(QStringLiteral("|::.. Notas Fiscais Canceladas / Extraviadas"));
    setProperty("HelpContext", 28);
    auto bd = std::make_unique<TNFAnuladasBD>();
    // m_nf keeps a reference to the database object; bd itself is moved into Inicializa at the end
    // of the constructor.
    m_nf = std::make_unique<TNFAnuladasControle>(*bd);
    QWidget *pg = tbPrincipal;

    auto *contrib = new QGroupBox(QStringLiteral(" Contribuinte / Emissor "), pg);
    rbTpJuridica = nomeado(new QRadioButton(QStringLiteral("Juridica")), "rbTpJuridica");
    rbTpFisica = nomeado(new QRadioButton(QStringLiteral("Física")), "rbTpFisica");
    medCnpjCpf = nomeado(new QLineEdit, "medCnpjCpf");
    ceTomRec = nomeado(new QToolButton, "ceTomRec");
    ceTomRec->setText(QStringLiteral("..."));
    ceTomRec->setFocusPolicy(Qt::NoFocus);   // a click, not a Tab stop
    edRazaoSoc = nomeado(new QLineEdit, "edRazaoSoc");
    // Not typed into: ControleParaTela fills it, and each change retitles the window through
    // Caption.
    edRazaoSoc->setReadOnly(true);
    edRazaoSoc->setMaxLength(70);
    {
        auto *g = new QGridLayout(contrib);
        g->addWidget(rbTpJuridica, 0, 0);
        g->addWidget(rbTpFisica, 0, 1);
        g->addWidget(medCnpjCpf, 1, 0, 1, 2);
        g->addWidget(ceTomRec, 1, 2);
        g->addWidget(new QLabel(QStringLiteral("Razão Social / Nome do Prestador de Serviços")), 0, 3);
        g->addWidget(edRazaoSoc, 1, 3);
        g->setColumnStretch(3, 1);
    }
    edSerie = nomeado(new QLineEdit, "edSerie");
    edSerie->setMaxLength(3);
    edNota = caixaNumero(this, "edNota", 9);
    dtCancelamento = caixaData("dtCancelamento");
    auto *nota = new QHBoxLayout;
    for (auto [rotulo, w] : {std::pair<const char *, QWidget *>{"Série", edSerie}, {"Nº da Nota", edNota},
                             {"Cancelamento", dtCancelamento}}) {
        nota->addWidget(new QLabel(QString::fromUtf8(rotulo)));
        nota->addWidget(w);
    }
    nota->addStretch(1);
    QGroupBox *motivo = grupoMotivo(rbCancelada, rbExtraviada);
    mmObservacao = caixaObservacao(this);

    acOpcoes = nomeado(new QAction(QStringLiteral("Cancela Intervalo de Notas"), this), "acOpcoes");
    acOpcoes->setToolTip(acOpcoes->text());
    acOpcoes->setStatusTip(acOpcoes->text());
    imOpcoes->addAction(acOpcoes);
    // The range option exists both in the options menu and as a button. The button triggers the
    // action and mirrors its enabled state, so Atualiza only needs to enable or disable acOpcoes.
    btCancelaIntervaloNotas = nomeado(new QPushButton(acOpcoes->text()), "btCancelaIntervaloNotas");
    connect(btCancelaIntervaloNotas, &QPushButton::clicked, acOpcoes, &QAction::trigger);
    connect(acOpcoes, &QAction::changed, btCancelaIntervaloNotas, [this] { btCancelaIntervaloNotas->setEnabled(acOpcoes->isEnabled()); });
    connect(acOpcoes, &QAction::triggered, this, &TfrmNFCanceladas_Extraviadas::acOpcoesExecute);

    auto *v = new QVBoxLayout(pg);
    v->addWidget(contrib);
    v->addLayout(nota);
    v->addWidget(motivo);
    v->addWidget(new QLabel(QStringLiteral("Observação")));
    v->addWidget(mmObservacao, 1);
    auto *baixo = new QHBoxLayout;
    baixo->addStretch(1);
    baixo->addWidget(btCancelaIntervaloNotas);
    v->addLayout(baixo);

    // These boxes and the calendar below route their events through eventFilter. Only the
    // calendar's Show is handled here; the rest goes on to the base filter.
    for (QWidget *w : {static_cast<QWidget *>(medCnpjCpf), static_cast<QWidget *>(edSerie),
                       static_cast<QWidget *>(edNota)})
        w->installEventFilter(this);
    // Upper-cases the series as it is typed and puts the cursor back, since setText would move it
    // to the end.
    connect(edSerie, &QLineEdit::textEdited, this, [this](const QString &t) {
        const int p = edSerie->cursorPosition();
        edSerie->setText(t.toUpper());
        edSerie->setCursorPosition(p);
    });
    connect(rbTpJuridica, &QRadioButton::toggled, this, [this](bool on) {
        // Switching the person type reshapes medCnpjCpf's mask through MascaraPessoa.
        if (on) MascaraPessoa(medCnpjCpf, TTipoPessoa::Juridica);
    });
    connect(rbTpFisica, &QRadioButton::toggled, this, [this](bool on) {
        if (on) MascaraPessoa(medCnpjCpf, TTipoPessoa::Fisica);
    });
    // Choosing a reason edits the note as typing does.
    for (QRadioButton *r : {rbCancelada, rbExtraviada}) connect(r, &QRadioButton::clicked, this, [this] { AtualizaTipoAcao(); });
    // Dropping down the calendar counts as editing the note.
    dtCancelamento->calendarWidget()->installEventFilter(this);
    connect(edRazaoSoc, &QLineEdit::textChanged, this, [this] { setWindowTitle(m_nf->Caption()); });
    // Like every click and exit in this window, the call into the logic goes through roda.
    connect(ceTomRec, &QToolButton::clicked, this, [this] { roda([this] { m_nf->ceTomRecButtonClick(); }); });

    // The logic names a field to focus. A disabled or hidden field is left alone, and any value
    // not listed focuses nothing.
    m_nf->Foco = [this](TFocoNFA f) {
        QWidget *w = nullptr;
        switch (f) {
        case TFocoNFA::Contribuinte: w = medCnpjCpf; break;
        case TFocoNFA::Serie: w = edSerie; break;
        case TFocoNFA::Numero: w = edNota; break;
        case TFocoNFA::DataCancelamento: w = dtCancelamento; break;
        default: break;
        }
        if (w && w->isEnabled() && w->isVisible()) w->setFocus();
    };
    // The taxpayer's exit runs the logic's check. Leaving the series or the number looks the note
    // up with Busca_NF, and the hook reports true once the lookup has run.
    RegistraSaidas(*m_nf, {{medCnpjCpf, &TNFAnuladasControle::medCnpjCpfExit}});
    for (QLineEdit *e : {edSerie, edNota})
        RegistraSaida(e, [this] {
            roda([this] { m_nf->Busca_NF(); });
            return true;
        });
    // ceTomRec is left out: it is NoFocus, reached by click only.
    OrdemTab({rbTpJuridica, rbTpFisica, medCnpjCpf, edSerie, edNota, dtCancelamento, rbCancelada,
              rbExtraviada, mmObservacao, btCancelaIntervaloNotas});

    // Checking Juridica gives medCnpjCpf its mask before the logic is bound.
    rbTpJuridica->setChecked(true);
    Inicializa(std::move(bd));
    m_nf->Liga(&Controle());
    LogicaLigada();
    // Atualiza runs last because it leaves acOpcoes alone while Ligada() is false.
    Atualiza();
}

// m_nf goes before the base tears the widgets down, so late calls find it null; LimpaTela returns
// early and Logica gives nullptr.
TfrmNFCanceladas_Extraviadas::~TfrmNFCanceladas_Extraviadas() { m_nf.reset(); }

void TfrmNFCanceladas_Extraviadas::showEvent(QShowEvent *e) {
    TfrmCadastroLogica::showEvent(e);
    // A window shown with nothing in progress (ta_Done) and an empty taxpayer starts on Juridica,
    // with focus in the number box.
    if (Controle().FTipoAcao() == ta_Done && numero(medCnpjCpf).isEmpty()) {
        rbTpJuridica->setChecked(true);
        medCnpjCpf->setFocus();
    }
}

// ---- the record cycle's hooks ----

void TfrmNFCanceladas_Extraviadas::LimpaTela() {
    // Does nothing without the logic object, as after the destructor reset it.
    if (!m_nf) return;
    // Held for the whole clearing, so handlers that test Sincronizando() can tell these changes
    // from typing.
    Sincronia s(*this);
    TfrmCadastroLogica::LimpaTela();
    // After clearing for an insert, the cursor goes to the taxpayer through the logic's Foco,
    // which skips a disabled or hidden box.
    if (Ligada() && Controle().FTipoAcao() == ta_Inserindo && m_nf->Foco) m_nf->Foco(TFocoNFA::Contribuinte);
}

void TfrmNFCanceladas_Extraviadas::Atualiza() {
    TfrmCadastroLogica::Atualiza();
    // The range writes new rows: only for who may insert.
    if (Ligada()) acOpcoes->setEnabled(Controle().Direitos().Incluir);
}

// ---- the screen and the logic ----

void TfrmNFCanceladas_Extraviadas::TelaParaControle() {
    // Copies every box into the logic. The taxpayer goes as digits only, and the reason as a flag
    // that is true for Extraviada.
    TNFAnuladasControle &c = *m_nf;
    c.contribuinte = numero(medCnpjCpf);
    c.razaoSocial = edRazaoSoc->text();
    c.pessoa = rbTpFisica->isChecked() ? TTipoPessoa::Fisica : TTipoPessoa::Juridica;
    c.serie = edSerie->text();
    c.numero = edNota->text();
    c.cancelamento = dtCancelamento->date();
    c.extraviada = rbExtraviada->isChecked();
    c.observacao = mmObservacao->toPlainText();
}

void TfrmNFCanceladas_Extraviadas::ControleParaTela() {
    const TNFAnuladasControle &c = *m_nf;
    (c.pessoa == TTipoPessoa::Fisica ? rbTpFisica : rbTpJuridica)->setChecked(true);
    // Each box is written only when it differs, so an unchanged value fires no change signals and
    // keeps the cursor. The taxpayer is compared as digits.
    if (numero(medCnpjCpf) != c.contribuinte) medCnpjCpf->setText(c.contribuinte);
    PoeTexto(edRazaoSoc, c.razaoSocial);
    PoeTexto(edSerie, c.serie);
    PoeTexto(edNota, c.numero);
    if (dtCancelamento->date() != c.cancelamento) dtCancelamento->setDate(c.cancelamento);
    (c.extraviada ? rbExtraviada : rbCancelada)->setChecked(true);
    if (mmObservacao->toPlainText() != c.observacao) mmObservacao->setPlainText(c.observacao);
}

bool TfrmNFCanceladas_Extraviadas::eventFilter(QObject *o, QEvent *e) {
    // Only the calendar's Show is acted on; every event, that one included, still reaches the base
    // filter.
    if (e->type() == QEvent::Show && qobject_cast<QCalendarWidget *>(o)) roda([this] { m_nf->ColocaAlteracao(); });
    return TfrmCadastroLogica::eventFilter(o, e);
}

void TfrmNFCanceladas_Extraviadas::acOpcoesExecute() {
    if (!ConfirmaEdicaoFoco()) return;
    bool pode = false;
    // pode stays false if the call does not complete inside roda, so the dialog does not open.
    roda([&] { pode = m_nf->PodeCancelarIntervalo(); });
    if (!pode) return;
    // The dialog is tied to the taxpayer digits, the typed series and the session's user code. Its
    // start number is the typed note; toLongLong gives 0 for an empty or non-numeric text.
    TfrmCancelaIntervaloNotas d(numero(medCnpjCpf), edSerie->text(), m_nf->Cadastro().Sessao().CodUsuario, this);
    d.Data = dtCancelamento->date();
    d.NotaInicial = edNota->text().trimmed().toLongLong();
    // Only an accepted run reloads the shown note, which may now be among the numbers recorded.
    if (d.exec() == QDialog::Accepted) roda([this] { m_nf->Busca_NF(); });
}

// ---- the range dialog ----

TfrmCancelaIntervaloNotas::TfrmCancelaIntervaloNotas(const QString &contribuinte, const QString &serie, int usuario,
                                                     QWidget *parent)
    : TfrmTemplateGeral(parent), m_contribuinte(contribuinte), m_serie(serie), m_usuario(usuario) {
    setObjectName("frmCancelaIntervaloNotas");
    setWindowTitle(QStringLiteral("Cancela Intervalo de Notas"));
    setModal(true);
    edNotaIni = caixaNumero(this, "edNotaIni", 9);
    edNotaFim = caixaNumero(this, "edNotaFim", 9);
    dtCancelamento = caixaData("dtCancelamento");
    QGroupBox *motivo = grupoMotivo(rbCancelada, rbExtraviada);
    mmObservacao = caixaObservacao(this);
    pbCancela = nomeado(new QProgressBar, "pbCancela");
    pbCancela->setValue(0);
    btOk = nomeado(new QPushButton(QStringLiteral("OK")), "btOk");
    // OK is the default, so Enter in a number box submits the range.
    btOk->setDefault(true);
    btCancela = nomeado(new QPushButton(QStringLiteral("Cancelar")), "btCancela");

    Corpo()->setContentsMargins(9, 9, 9, 9);
    auto *g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Nota Inicial")), 0, 0);
    g->addWidget(edNotaIni, 1, 0);
    g->addWidget(new QLabel(QStringLiteral("Nota Final")), 0, 1);
    g->addWidget(edNotaFim, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Cancelamento")), 0, 2);
    g->addWidget(dtCancelamento, 1, 2);
    Corpo()->addLayout(g);
    Corpo()->addWidget(motivo);
    Corpo()->addWidget(new QLabel(QStringLiteral("Observação")));
    Corpo()->addWidget(mmObservacao, 1);
    Corpo()->addWidget(pbCancela);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch(1);
    botoes->addWidget(btOk);
    botoes->addWidget(btCancela);
    Corpo()->addLayout(botoes);
    connect(btOk, &QPushButton::clicked, this, &TfrmCancelaIntervaloNotas::btOkClick);
    connect(btCancela, &QPushButton::clicked, this, &QDialog::reject);
    // Wide enough for the title bar to hold the whole caption (title fonts
    // are often bold) beside the window manager's buttons.
    QFont titulo = font();
    titulo.setBold(true);
    // Example: if the bold caption with its ']' measures 300 pixels, the minimum width is 460.
    setMinimumWidth(QFontMetrics(titulo).horizontalAdvance(msgNFA::CaptionIntervalo + "]") + 160);
}

void TfrmCancelaIntervaloNotas::showEvent(QShowEvent *e) {
    TfrmTemplateGeral::showEvent(e);
    // Applies only on the program's own show, not on window-system re-shows such as a restore, so
    // values typed meanwhile stay.
    if (!e->spontaneous()) {
        // An unset Data leaves the box on today's date.
        if (Data.isValid()) dtCancelamento->setDate(Data);
        // A NotaInicial of 0, as from an empty note box, shows as "0".
        edNotaIni->setText(QString::number(NotaInicial));
        // The model it would name is always empty here.
        setWindowTitle(msgNFA::CaptionIntervalo + "]");
    }
}

void TfrmCancelaIntervaloNotas::btOkClick() {
    // The range keeps the number texts as typed; VerificaIntervalo judges them and names the box
    // to focus.
    const TIntervaloNotas intervalo{m_contribuinte,        m_serie,
                                    edNotaIni->text(),     edNotaFim->text(),
                                    dtCancelamento->date(), rbExtraviada->isChecked(),
                                    mmObservacao->toPlainText(), m_usuario};
    if (const auto f = VerificaIntervalo(intervalo)) {
        // aviso picks a warning over an information box. Focus goes to the start number, the end
        // number, or, for any other foco, the date.
        if (f->aviso) prompt().warning(f->mensagem);
        else prompt().information(f->mensagem);
        QWidget *w = f->foco == TFocoNFA::NotaInicial ? static_cast<QWidget *>(edNotaIni)
                     : f->foco == TFocoNFA::NotaFinal ? static_cast<QWidget *>(edNotaFim)
                                                      : static_cast<QWidget *>(dtCancelamento);
        w->setFocus();
        return;
    }
    // An empty question means nothing to confirm. Answering No puts the user back on the end
    // number.
    const QString pergunta = ConfirmacaoIntervalo(intervalo);
    if (!pergunta.isEmpty() && !prompt().yesNo(pergunta)) {
        edNotaFim->setFocus();
        return;
    }
    // Converted only after VerificaIntervalo accepted the texts; both progress formulas divide by
    // fim - ini + 1.
    const qlonglong ini = edNotaIni->text().toLongLong(), fim = edNotaFim->text().toLongLong();
    // Both bars count from 0 to 1000 whatever the size of the range.
    pbCancela->setRange(0, 1000);
    pbCancela->setValue(0);
    // The wait window's "Cancelar" stops the run, which undoes the whole range.
    TCancelamento cancelamento;
    Tfrm_Aguarde aguarde(this);
    aguarde.setWindowModality(Qt::ApplicationModal);
    aguarde.Spb_CAncelar->setVisible(true);
    // The wait window's stop button is tied to cancelamento. Its Confere, called in the progress
    // callback, is where a stop is looked for, and the ETarefaCancelada caught below marks the run
    // as interrupted.
    aguarde.CancelaTambem(cancelamento);
    aguarde.setaMaximo(1000, msgNFA::Gravando);
    QElapsedTimer relogio;
    bool primeiro = true;
    TResultadoIntervalo r;
    bool interrompido = false;
    // A stopped or failed run goes back through what it wrote: the wait
    // window says so and its bar goes back with it; the undo cannot be stopped.
    bool desfazendo = false;
    // Reports the undo at number n. The first call hides the stop button, retitles the wait window
    // and sets its bar straight to n's position; later calls move both bars by the difference.
    // Example: ini 1, fim 2000, n 500 gives 500*1000/2000 = 250.
    const auto volta = [&](qlonglong n) {
        const int v = int((n - ini + 1) * 1000 / (fim - ini + 1));
        if (!desfazendo) {
            desfazendo = true;
            aguarde.Spb_CAncelar->setVisible(false);
            aguarde.setaMaximo(1000, msgNFA::Desfazendo);
            aguarde.ProgressBar1->setValue(v);
        }
        pbCancela->setValue(v);
        // incrementa takes a step, so the step is the new value less the bar's current one.
        aguarde.incrementa(v - aguarde.ProgressBar1->value());
    };
    // A failure was rolled back (nothing of the range recorded) and is shown.
    const bool ok = ExecutaAcao([&] {
        try {
            // The first callback follows the numbers written; volta follows the ones undone.
            r = CancelaIntervaloNotas(intervalo, nullptr, [&](qlonglong n) {
                // Looked at a few times a second: the rows go in at full speed.
                if (!primeiro && relogio.elapsed() < 100) return;
                primeiro = false;
                relogio.start();
                // The bars count thousandths: a range of any size fits them.
                const int v = int((n - ini + 1) * 1000 / (fim - ini + 1));
                pbCancela->setValue(v);
                aguarde.incrementa(v - aguarde.ProgressBar1->value());
                // A stop is looked for only on these timed updates, roughly every 100 ms of
                // writing.
                cancelamento.Confere();
            }, volta);
        } catch (const ETarefaCancelada &) {
            // Caught inside the action, so ExecutaAcao does not see a stop as an error;
            // interrompido carries it out.
            interrompido = true;
        }
    });
    // Closes the wait window whatever the outcome, before any message box appears.
    aguarde.finaliza();
    // On a failure or a stop, the form's bar is reset and the dialog stays open. Only a stop gets
    // a message here.
    if (!ok || interrompido) {
        pbCancela->setValue(0);
        if (interrompido) prompt().information(msgNFA::Interrompido);
        return;
    }
    // Numbers of the range that already existed are listed through ListaExistentes before the
    // success message.
    if (!r.existentes.isEmpty())
        prompt().yesNo(msgNFA::JaExistem + r.ListaExistentes() + "\r\n" + " já Existem!");
    // The last numbers came between two looks at the clock.
    pbCancela->setValue(pbCancela->maximum());
    prompt().information(msgNFA::Sucesso);
    accept();
}

// The boxes handed to the base as keys: both person types, the taxpayer and its search button, the
// series and the note number. The reason, date and observation are not among them.
QList<QWidget *> TfrmNFCanceladas_Extraviadas::CaixasChave() const { return {rbTpJuridica, rbTpFisica, medCnpjCpf, ceTomRec, edSerie, edNota}; }
