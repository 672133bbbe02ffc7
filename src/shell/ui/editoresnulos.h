#pragma once
#include <QDate>
#include <QLineEdit>
#include <QVariant>

class QPlainTextEdit;
class QTextEdit;

// What a person puts in a text box (pasted, dropped, typed) keeps no control
// character but tab and line breaks, by the rule files follow; a value
// loaded from the database is shown as it is. Once per box.
void FiltraControles(QLineEdit *e);
void FiltraControles(QPlainTextEdit *e);
void FiltraControles(QTextEdit *e);

// Edits that can hold "no value": Qt's date and spin boxes always hold one.
// Every nullable editor is a line edit with Valor()/SetValor() over a QVariant
// that is null when the edit is empty, so the record window clears, reads
// and fills them through one interface.
class TEditorNulo : public QLineEdit {
    Q_OBJECT
public:
    explicit TEditorNulo(QWidget *parent = nullptr) : QLineEdit(parent) {}
    // Null when empty; otherwise the typed value (invalid text also gives null).
    virtual QVariant Valor() const = 0;
    virtual void SetValor(const QVariant &v) = 0;
    virtual bool Vazio() const { return text().trimmed().isEmpty(); }
    // False when something is typed that is not a value of the kind.
    virtual bool Valido() const { return Vazio() || !Valor().isNull(); }
    void Limpa() { clear(); }
signals:
    void valorAlterado();
};

// A date dd/MM/yyyy that may be empty.
class TDataNula : public TEditorNulo {
    Q_OBJECT
public:
    explicit TDataNula(QWidget *parent = nullptr);
    QVariant Valor() const override;   // QDate or null
    void SetValor(const QVariant &v) override;
    QDate Data() const { return Valor().toDate(); }
    void SetData(const QDate &d) { SetValor(d.isValid() ? QVariant(d) : QVariant()); }
    bool Vazio() const override;
};

// A whole number that may be empty.
class TInteiroNulo : public TEditorNulo {
    Q_OBJECT
public:
    explicit TInteiroNulo(QWidget *parent = nullptr);
    QVariant Valor() const override;   // qint64 or null
    void SetValor(const QVariant &v) override;
    void SetLimites(qint64 minimo, qint64 maximo);
private:
    qint64 m_min, m_max;
};

class TValidadorMoeda;

// The money box of every window: an amount, "#,##0.00" while the box is not
// being edited, held in integer cents. Typed text reads as the user sees it
// ("1.234,56", "1234,56", "1234", "-1,5"): '.' groups thousands, ',' starts
// the decimals, a third decimal cannot be typed, and the numeric keypad's
// decimal key gives ','. A text that is not an amount is kept as typed, reads
// as no value and is pointed out with a message when the user leaves the box.
class TMoedaNula : public TEditorNulo {
    Q_OBJECT
public:
    explicit TMoedaNula(QWidget *parent = nullptr);
    // qint64 cents; null when empty (0 with ZeroVazio) or not an amount.
    QVariant Valor() const override;
    // Accepts cents (integer types) or a double amount from a float column.
    void SetValor(const QVariant &v) override;
    bool Vazio() const override;
    void SetCentavos(qint64 c) { SetValor(QVariant(c)); }
    // The value in cents, 0 when there is none.
    qint64 Centavos() const;
    // The amount in the database's float form, or null.
    QVariant ValorBanco() const;
    // Zero shows as an empty box and an empty box reads 0.
    void SetZeroVazio(bool b);
    void SetAceitaNegativo(bool b);
    // The display format while the box is not being edited.
    void SetMascara(const QString &mascara);
    // The warning for a text that is not an amount.
    static QString MensagemValorInvalido(const QString &texto);
signals:
    // The focus left the box holding an amount (or nothing).
    void saiu();
protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
private:
    bool le(qint64 &c) const;
    void mostra(qint64 c);
    QString m_mascara;
    bool m_zeroVazio = false;
    // While a custom mask is shown the text is not an amount: its value is kept here.
    bool m_mascarado = false;
    bool m_mostrando = false;
    qint64 m_centavosMascara = 0;
    TValidadorMoeda *m_validador;
};
