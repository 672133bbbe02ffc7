#pragma once
#include <QDate>
#include <QLineEdit>
#include <QVariant>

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

// An amount of money, "#,##0.00", that may be empty. The value is held in
// integer cents; typed text with more than two decimals rounds half away
// from zero on its digits, never through a double.
class TMoedaNula : public TEditorNulo {
    Q_OBJECT
public:
    explicit TMoedaNula(QWidget *parent = nullptr);
    QVariant Valor() const override;   // qint64 cents or null
    // Accepts cents (integer types) or a double amount from a float column.
    void SetValor(const QVariant &v) override;
    void SetCentavos(qint64 c) { SetValor(QVariant(c)); }
    // The amount in the database's float form, or null.
    QVariant ValorBanco() const;
    // Text to cents; false when it is not an amount.
    static bool LeCentavos(const QString &texto, qint64 &centavos);
    static QString FormataCentavos(qint64 centavos);
protected:
    void focusOutEvent(QFocusEvent *e) override;
};
