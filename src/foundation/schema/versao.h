#pragma once
#include "foundation/db/conexao.h"
#include <QString>
#include <functional>

class TDicionarioBase;

// The version record (VERSAORELEASE): every version that first runs against a
// database leaves a row. It decides whether the schema is compared at
// start-up and whether an older program may work at all.
class TVersaoRelease {
public:
    explicit TVersaoRelease(TConexao *db = nullptr);

    // The running program: its version (four numbers) and file name.
    QString VersaoPrograma;
    QString Executavel;
    // IP address + "/" + host name; throws (Exception) when it can't be read.
    std::function<QString()> EnderecoMaquina;

    // Mode 0: the program is newer than the newest row. Mode 1: the newest row
    // is newer than the program. Without a row the program's row is written
    // first (unless gravaPrimeira is false) and the result is false.
    bool VerificarAlteracaoVersao(int modo, bool gravaPrimeira = true);
    // Writes a row for the program when no row is newer or equal. Errors are
    // shown and rolled back; the start-up goes on.
    void AtualizaVersaoRelease(bool porExecutavel = false);
    // The newest module row's version; empty when there is none.
    QString UltimaVersao(bool porExecutavel = false);

private:
    TConexao *m_db;
};

// True when version a is greater than b, part by part as numbers (at most four).
// A part that is not a number warns and gives false.
bool VersaoMaior(const QString &a, const QString &b);

// The start-up's version check: decide the comparison, restructure, record
// the version, and accept or refuse the program.
struct TVerificacaoVersao {
    bool SemVersao = false;          // command-line switch "SEMVERSAO"
    bool ReestruturaPedida = false;  // configuration's ReestruturaBD or the dialog's box
    bool VersaoExiste = false;       // VERSAORELEASE in the table list taken before
    // The version record's operations (TVersaoRelease's, or the connection
    // module's). gravaPrimeira false: a table without rows stays without one.
    std::function<bool(int modo, bool gravaPrimeira)> VerificarAlteracaoVersao;
    std::function<void()> AtualizaVersaoRelease;
    // The restructuring (true when it reports success); AtualizaBase follows it.
    std::function<bool()> Reestrutura;
    std::function<void()> AtualizaBase;
    // Writes Release and ReestruturaBD = "N" to the configuration file.
    std::function<void()> GravaUltRelease;

    // Results.
    bool VersaoAlterada = false;     // the schema was compared
    bool Reestruturou = false;       // ... and the restructuring reported success
    bool Aceito = false;

    // Runs the steps through the operations above. False when the program is
    // refused (the warning was shown).
    bool Executa();
    // The same on the version record v.
    bool Executa(TVersaoRelease &v);
};

extern const char *const MsgVersaoInferior;
