#pragma once
#include "foundation/support/sessao.h"
#include <QList>
#include <QString>

class TConexao;

// Messages of the window that declares many taxpayers' month at once.
namespace msgDMP {
extern const QString NotasCinza, ErroGravar, Gravadas;
}

// One taxpayer of one grid: its stored flags for the period queried and
// whether it has notes (issued in the provided grid, received in the taken
// one) dated in that period.
struct TLinhaSemMov {
    QString CAD_CNPJCPF, NomeContrib;
    int DCM_ANO = 0, DCM_MES = 0;
    QString DCM_SEMMOVPRESTADOS = QStringLiteral("N"), DCM_SEMMOVTOMADOS = QStringLiteral("N");
    bool possuiNota = false;
    // The stored row when the grid was read (none: gravada false), as stored:
    // a save writes only what the user changed, and only over these values.
    bool gravada = false;
    QString prestLido, tomadLido, protocoloLido;
};

// What the window does, without its widgets: the two in-memory tables, the
// marking rules and the save. The provided-services grid edits
// DCM_SEMMOVPRESTADOS, the taken-services grid DCM_SEMMOVTOMADOS.
class TDeclaraMovPeriodosControle {
public:
    enum TGrade { Prestados, Tomados };

    // sessao: whose rights the save checks.
    explicit TDeclaraMovPeriodosControle(TConexao *db = nullptr, TSessao &sessao = SessaoPrograma())
        : m_db(db), m_sessao(sessao) {}

    // ---- screen ----
    int mes = 0;     // 1..12
    QString ano;     // year box text
    QList<TLinhaSemMov> cdsSemMovPrest, cdsSemMovTomad;
    int atualPrest = 0, atualTomad = 0;   // current row of each grid

    QList<TLinhaSemMov> &Tabela(TGrade g) { return g == Prestados ? cdsSemMovPrest : cdsSemMovTomad; }
    static QString &Flag(TLinhaSemMov &l, TGrade g) {
        return g == Prestados ? l.DCM_SEMMOVPRESTADOS : l.DCM_SEMMOVTOMADOS;
    }
    // A flag cell drawn grey: the taxpayer has notes and cannot be marked.
    static bool Cinza(const TLinhaSemMov &l) { return l.possuiNota; }

    void FormShow();
    // Fills both tables for the period in the boxes; false (message shown,
    // tables kept) when the boxes hold no valid month.
    bool Consultar();
    // A double click on a row: refused with the grey message for a taxpayer
    // with notes, else its flag toggles.
    void DuploClique(TGrade g, int linha);
    // A click on the flag column's title: every row without notes takes the
    // opposite of the current row's flag.
    void CliqueTitulo(TGrade g);
    // Writes every taxpayer's flags for the period each row was queried for,
    // in one transaction; on a refusal or an error nothing is written, the
    // message is shown and the marks stay. True when saved (queried again,
    // and said so when there were taxpayers).
    bool Gravar();

private:
    struct TMarca;
    // A save refused as another user's change: the marks not written, taken
    // before the grids are read again, then offered back over them.
    QList<TMarca> marcasDigitadas();
    void ofereceMarcas(const QList<TMarca> &marcas);
    TConexao *m_db;
    TSessao &m_sessao;
};
