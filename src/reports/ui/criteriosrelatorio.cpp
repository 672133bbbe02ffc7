/*
 * Builds the criteria widgets shared by the note reports: a group of three radio buttons that
 * reads back as a TTipoNotas value, a party field that checks a typed number against the register
 * or fills it from a search, and a pair of date pickers placed on one grid row. Each widget is
 * built whole in its constructor or in Cria. The party field's checks run when the number box
 * loses focus or the search button is pressed, each inside ExecutaAcao. TPeriodoRelatorio::Checa
 * reads the two pickers that Cria sets, so Cria must run first.
 */
#include "criteriosrelatorio.h"
#include "templaterelatoriowindow.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/ui/aplicacao.h"
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

// The three buttons share one group widget, so Qt lets only one be checked at a time. Todas starts
// checked, so the group never begins with no choice.
TRadioTipoNotas::TRadioTipoNotas(const QString &titulo, QWidget *parent) : QGroupBox(titulo, parent) {
    setObjectName(QStringLiteral("rgTipoNota"));
    auto *l = new QHBoxLayout(this);
    auto radio = [&](const char *nome, const QString &texto) {
        auto *r = new QRadioButton(texto, this);
        r->setObjectName(QLatin1String(nome));
        l->addWidget(r);
        return r;
    };
    rbComplementares = radio("rbComplementares", QStringLiteral("Complementares"));
    rbNormais = radio("rbNormais", QStringLiteral("Normais"));
    rbTodas = radio("rbTodas", QStringLiteral("Todas"));
    rbTodas->setChecked(true);
}

// Reads the buttons in order. Todas is also the answer when neither of the first two is checked,
// so every state maps to a value.
TTipoNotas TRadioTipoNotas::Tipo() const {
    if (rbComplementares->isChecked()) return TTipoNotas::Complementares;
    if (rbNormais->isChecked()) return TTipoNotas::Normais;
    return TTipoNotas::Todas;
}

// The number box, the search button and the read-only name sit in one row with no margins or
// spacing, so the row lines up as a single field in a form.
TCampoParte::TCampoParte(QWidget *parent) : QWidget(parent) {
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    edtCnpjCpf = new QLineEdit(this);
    edtCnpjCpf->setObjectName(QStringLiteral("edtCnpjCpfParte"));
    // The limit is 14 characters and the validator takes digits only. Its pattern \d* also accepts
    // an empty box, which Sai treats as no party.
    edtCnpjCpf->setMaxLength(14);
    edtCnpjCpf->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edtCnpjCpf));
    btnProcura = new QToolButton(this);
    btnProcura->setObjectName(QStringLiteral("btnProcuraParte"));
    btnProcura->setText(QStringLiteral("..."));
    // The button and the name take no focus, so Tab goes from the number straight to the next
    // criterion.
    btnProcura->setFocusPolicy(Qt::NoFocus);
    edtNome = new QLineEdit(this);
    edtNome->setObjectName(QStringLiteral("edtNomeParte"));
    edtNome->setReadOnly(true);
    edtNome->setFocusPolicy(Qt::NoFocus);
    l->addWidget(edtCnpjCpf);
    l->addWidget(btnProcura);
    l->addSpacing(6);
    l->addWidget(edtNome, 1);
    connect(edtCnpjCpf, &QLineEdit::editingFinished, this, [this] { ExecutaAcao([this] { Sai(); }); });
    connect(btnProcura, &QToolButton::clicked, this, [this] { ExecutaAcao([this] { Procura(); }); });
}

// Callers compare the trimmed text.
QString TCampoParte::Numero() const { return edtCnpjCpf->text().trimmed(); }

void TCampoParte::Sai() {
    // An empty number clears the name and is accepted, so the party stays optional.
    if (Numero().isEmpty()) {
        edtNome->clear();
        return;
    }
    // NomeCadastro gives an empty result for a number that is not in the register.
    const auto nome = NomeCadastro(Numero());
    if (!nome) {
        // The warning is shown and the focus is sent back to the number box before Abort() is
        // called.
        prompt().information(MsgContribuinteNaoLocalizado);
        edtCnpjCpf->setFocus();
        Abort();
    }
    edtNome->setText(*nome);
}

void TCampoParte::Procura() {
    QString numero, nome;
    // A cancelled search (false) leaves both boxes as they were. Otherwise the number and the name
    // are set together, with no second lookup through Sai.
    if (!ProcuraCadastro(numero, nome)) return;
    edtCnpjCpf->setText(numero);
    edtNome->setText(nome);
}

// Both pickers are made by the base window's CaixaData and preset to PeriodoPadrao's pair: first
// to dtpInicio, second to dtpFinal. The row holds label and picker, a gap, then label and picker,
// and spans the grid's two columns at the given row.
void TPeriodoRelatorio::Cria(QGridLayout *g, int linha, const QString &rotuloInicio, const QString &rotuloFinal,
                             QWidget *dono) {
    dtpInicio = TfrmTemplateRelatorioBase::CaixaData("dtpInicio", dono);
    dtpFinal = TfrmTemplateRelatorioBase::CaixaData("dtpFinal", dono);
    const auto periodo = PeriodoPadrao();
    dtpInicio->setDate(periodo.first);
    dtpFinal->setDate(periodo.second);
    auto *l = new QHBoxLayout;
    auto rotulo = [&](const QString &t, QDateEdit *d) {
        auto *r = new QLabel(t, dono);
        // setBuddy ties each label to its picker, so the label's mnemonic puts the focus in that
        // picker.
        r->setBuddy(d);
        l->addWidget(r);
        l->addWidget(d);
    };
    rotulo(rotuloInicio, dtpInicio);
    l->addSpacing(12);
    rotulo(rotuloFinal, dtpFinal);
    // The stretch keeps the pickers packed on the left as the window widens.
    l->addStretch();
    g->addLayout(l, linha, 0, 1, 2);
}

void TPeriodoRelatorio::Checa(const QString &msgInicio, const QString &msgFinal) const {
    // Checks the start picker, then the end picker, each with its own message. Both pointers are
    // null until Cria has run.
    TfrmTemplateRelatorioBase::ChecaData(dtpInicio, msgInicio);
    TfrmTemplateRelatorioBase::ChecaData(dtpFinal, msgFinal);
}
