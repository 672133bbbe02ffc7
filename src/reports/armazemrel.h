#pragma once
#include "reports/motor/definicao.h"
#include "reports/projetorel.h"
#include <QByteArray>
#include <QList>
#include <QString>

// A view the designed report is given rather than one it queries: its
// fields as the designer lists them (the label users read and the field's
// name) and its rows for the preview.
struct TCampoVisaoFixa {
    QString Campo;
    QString Alias;
};
struct TVisaoFixa {
    TVisaoDados Dados;
    QList<TCampoVisaoFixa> Campos;
};

// Where the report designer reads and writes the report it edits.
class TArmazemRelatorio {
public:
    virtual ~TArmazemRelatorio() = default;
    // The stored definition; empty: a new report.
    virtual QByteArray Carrega() = 0;
    // Stores the definition under that name; the report's code.
    virtual int Salva(const QString &nome, const QByteArray &modelo) = 0;
    // 0 until first saved.
    virtual int Codigo() const = 0;
    // The name the save offers; empty: the report's own name.
    virtual QString Nome() const { return {}; }
    virtual QString Titulo() const { return QStringLiteral("Gerador de relatórios"); }
    // Not empty: the report reads these views only; the designer lists their
    // fields instead of the report dictionary and previews with their rows.
    virtual QList<TVisaoFixa> VisoesFixas() { return {}; }
    // Throws when the user now at the program may not save or run this
    // design (the right is read at each command, not when the window opened).
    virtual void ConfereDireito() {}
};

// The stored reports of the report folders.
class TArmazemGRel : public TArmazemRelatorio {
public:
    // item 0: a new report in that folder.
    TArmazemGRel(int pasta, int item) : m_pasta(pasta), m_item(item) {}
    QByteArray Carrega() override;
    int Salva(const QString &nome, const QByteArray &modelo) override;
    int Codigo() const override { return m_item; }
    // The designer right (ConfereAcessoGerador).
    void ConfereDireito() override;

private:
    int m_pasta;
    int m_item;
    TRelatorioLido m_lido;   // what the save is guarded by
};
