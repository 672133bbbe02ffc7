#pragma once
#include "documents/declaracaocontrole.h"
#include "cadastrologicawindow.h"
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;

// "Declaração Sem Movimento": a record window over the declaration's screen
// logic (TDeclaracaoControle), which gets the record cycle's hooks.
class TfrmCadDeclaracaoMov : public TfrmCadastroLogica {
    Q_OBJECT
public:
    explicit TfrmCadDeclaracaoMov(QWidget *parent = nullptr);
    ~TfrmCadDeclaracaoMov() override;

    TDeclaracaoControle &DCM() { return *m_dcm; }

    // The window that declares many taxpayers at once (opened by
    // acDeclaracaoVariosSemMov when it is registered).
    static inline const QString ClasseVarios = QStringLiteral("TfrmDeclaraMovPeriodos");

    QRadioButton *rbTpJuridica, *rbTpFisica;
    QLineEdit *medCnpjCpf, *edRazaoPrestador;
    QToolButton *ceContribEmis;
    QComboBox *edtMes;
    QSpinBox *edtAno;   // its lowest value shows as an empty box
    QCheckBox *chkSemMovPrest, *chkSemMovTomad;
    QAction *acDeclaracaoVariosSemMov;

    void acDeclaracaoVariosSemMovExecute();

protected:
    ITelaCadastro *Logica() const override { return m_dcm.get(); }
    void TelaParaControle() override;
    void ControleParaTela() override;

private:
    std::unique_ptr<TDeclaracaoControle> m_dcm;
};
