#pragma once
#include "definicao.h"
#include "exibicao.h"
#include <QDateTime>
#include <functional>
#include <memory>

class QJSEngine;

// What callbacks see while the report runs: the current row of each view,
// the page, and the calculated values so far.
class TContextoRelatorio {
public:
    virtual ~TContextoRelatorio() = default;
    // The field of the view's current row (empty name: the master view).
    // Throws ERelatorio naming a field the view does not have.
    virtual QVariant Valor(const QString &campo) const = 0;
    virtual QVariant Valor(const QString &visao, const QString &campo) const = 0;
    virtual bool TemCampo(const QString &visao, const QString &campo) const = 0;
    // The value of a calculated element (by name) as it stands now.
    virtual QVariant Calculado(const QString &elemento) const = 0;
    virtual int Pagina() const = 0;
    virtual QDateTime Agora() const = 0;
    virtual const TRelatorio &Relatorio() const = 0;
};

// Progress of a long run: called per page laid out or written; answering
// false stops the run (ETarefaCancelada).
using TProgresso = std::function<bool(int pagina, int total)>;

struct TOpcoesExecucao {
    QDateTime Agora;              // invalid: the clock (tests fix it)
    TProgresso Progresso;
    // What one run may hold: its pages, and the memory its display list
    // takes. A definition can multiply its rows without end (sub-reports
    // over unlinked views); past either bound the run stops with a message
    // naming the report rather than filling the memory.
    int LimitePaginas = 10000;
    qint64 LimiteMemoria = qint64(512) << 20;
};

// Runs the report and gives its pages. Two passes: the bands are laid out
// into pages, then the values that need the page count are filled in. An
// empty master view gives no page. Views are read here (SQL with bound
// values); the definition's callbacks and scripts run on this thread.
TDocumentoExibicao ExecutaRelatorio(TRelatorio &relatorio, const TOpcoesExecucao &opcoes = {});

// Text measuring shared by the layout and the devices: widths in mm of a
// line in that font, and the height of one line.
double LarguraTexto(const TFonte &fonte, const QString &texto);
double AlturaLinha(const TFonte &fonte);
// The text cut to the width (mm) in that font, ending in "…" when cut.
QString CabeNaLargura(const TFonte &fonte, const QString &texto, double largura);
// Fits a report's item into its width, so that it never prints over
// its neighbour: a text is cut with "…"; a value (an amount, a date, a
// page number) is never cut into a wrong-looking one: its font shrinks down
// to 60 %, and what still does not fit shows "###", as spreadsheets
// mark a column too narrow. TextoInteiro keeps what was cut.
void CabeNoElemento(TItemExibicao &item, bool valor);
// A number, a date or a time: a value that CabeNoElemento never cuts.
bool ValorNaoCortavel(const QVariant &valor);
// The text of a value through the process formats: numbers with a
// FormatFloat mask, dates with a FormatDateTime mask, texts with an edit
// mask; without a mask the plain process form.
QString FormataValor(const QVariant &valor, const QString &formato);
// An integer or floating value (sums, typed spreadsheet cells).
bool ValorNumerico(const QVariant &valor);
bool ValorInteiro(const QVariant &valor);
