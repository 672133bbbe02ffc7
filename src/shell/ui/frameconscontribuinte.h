#pragma once
#include "shell/consultacontribuinte.h"
#include <QFrame>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

// " Contribuinte / Emissor ": the box where report, slip, transmission and
// RPS windows choose the taxpayer. A hosting window that wants its own work
// on leaving the number box connects to Alterado (run after the frame's), or
// puts its own check in the frame's place (SubstituiSaida).
class TframeConsultaContribuinte : public QFrame {
    Q_OBJECT
public:
    explicit TframeConsultaContribuinte(QWidget *parent = nullptr);

    QGroupBox *gbContribuinte;
    QRadioButton *rbTpJuridica, *rbTpFisica, *rbTpExterior;
    QLineEdit *medCnpjCpf;
    QToolButton *ceContribEmis;   // the number box's search button
    QLabel *lbRazaoPrestador;
    QLineEdit *edRazaoPrestador;

    // The number's digits, without the mask's literals.
    QString Numero() const;
    void SetNumero(const QString &digitos);
    QString Nome() const;
    ConsultaContribuinte::TTipoPessoa Tipo() const;
    void SetTipo(ConsultaContribuinte::TTipoPessoa t);

    void rbTpJuridicaClick() { SetTipo(ConsultaContribuinte::TTipoPessoa::Juridica); }
    void rbTpFisicaClick() { SetTipo(ConsultaContribuinte::TTipoPessoa::Fisica); }
    void rbTpExteriorClick() { SetTipo(ConsultaContribuinte::TTipoPessoa::Exterior); }
    void ceContribEmisButtonClick();
    void medCnpjCpfExit();
    // What leaving the number box runs instead of medCnpjCpfExit.
    void SubstituiSaida(std::function<void()> saida) { m_saida = std::move(saida); }

signals:
    void Alterado();

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void aplica(const ConsultaContribuinte::TSaida &s);
    bool m_saindo = false;
    std::function<void()> m_saida;
};
