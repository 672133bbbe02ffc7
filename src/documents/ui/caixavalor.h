#pragma once
#include <QLineEdit>
#include <QValidator>

// Digits with at most one decimal separator and two decimals.
class TValidadorValor : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
    bool AceitaNegativo = false;
    static qint64 LeCentesimos(const QString &texto);
};

// A money or rate box that keeps two decimals: a third decimal cannot be
// typed, a value put in is shown rounded to two decimals, zero shows empty.
// Shown with the "#,##0.00" mask while not being edited.
class TCaixaValor : public QLineEdit {
    Q_OBJECT
public:
    explicit TCaixaValor(QWidget *parent = nullptr);
    qint64 centesimos() const;            // the value of the text, in hundredths
    double valor() const;
    void setCentesimos(qint64 c);
    void setValor(double v);
    void setMascara(const QString &m) { m_mascara = m; mostra(); }
    // Typed '.' becomes ','.
    void setPontoViraVirgula(bool b) { m_pontoVirgula = b; }
    void setAceitaNegativo(bool b);
signals:
    void saiu();
protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
private:
    void mostra();
    QString m_mascara = QStringLiteral("#,##0.00");
    bool m_pontoVirgula = false;
    TValidadorValor *m_validador = nullptr;
};

