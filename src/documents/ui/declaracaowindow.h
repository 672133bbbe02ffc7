#pragma once
#include "documents/declaracaocontrole.h"
#include "shell/ui/templatecadastrowindow.h"
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TSincroniaTela;

// "Declaração Sem Movimento": a record window over the declaration's screen
// logic (TDeclaracaoControle), which gets the record cycle's hooks.
class TfrmCadDeclaracaoMov : public TfrmTemplateCadastroCS {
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

    // ITelaCadastro: the screen goes to the logic, the hook runs, the logic
    // comes back to the screen.
    void LimpaTela() override;
    void MostraRegistro(int index) override;
    void EnviaRegistro() override;
    void antesDeGravar() override;
    bool ConfirmaEdicaoFoco() override;

    void acDeclaracaoVariosSemMovExecute();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void roda(const std::function<void()> &f);
    void TelaParaControle();
    void ControleParaTela();
    std::unique_ptr<TSincroniaTela> m_sincronia;
    std::unique_ptr<TDeclaracaoControle> m_dcm;
    bool m_ligado = false;
    bool m_mostrada = false;
};
