#pragma once
#include <QString>
#include <QStringList>

class TConexao;

// The maintenance runner of SQL scripts: one statement per line, committed
// every so many lines. Only users whose rights allow it may run it, and only
// after typing the access code.

// The access code: a setting (registry EXECUTASQL, SENHA) whose default is
// the code the runner always had.
QString SenhaExecutaSQL();
extern const char *const SenhaExecutaSQLPadrao;

// True when the user may use the runner: the administrators' group (0), or a
// group whose row for the action "acExecutaSql" is active. A user without a
// group, or a group without that row, may not.
bool PodeExecutarSQL(int codUsuario, TConexao *db = nullptr);

struct TResultadoScript {
    bool Ok = true;
    int LinhaErro = 0;     // 1-based line of the failure
    QString Mensagem;      // the message to show (success or error)
};

// Runs the script's lines on the connection. An empty line and a line holding
// "/*" are skipped; any other line is one statement (its first parameter, if
// it has any, gets the integer 0). After line p (from 0), when p is a multiple
// of the commit interval, the work so far is committed. On an error the open
// part is rolled back; what was committed stays.
TResultadoScript ExecutaScript(TConexao &db, const QStringList &linhas, int intervaloCommit);

namespace MsgExecutaSQL {
inline const QString CaptionSenha = QStringLiteral("Informe a senha para continuar");
inline const QString PromptSenha = QStringLiteral("Informe a senha");
inline const QString SenhaInvalida = QStringLiteral("Senha inválida");
inline const QString Sucesso = QStringLiteral("Script finalizado com sucesso");
inline const QString Erro = QStringLiteral("Erro ao executar script para o banco de dados\r\nErro linha: ");
inline const QString SemDireito = QStringLiteral("Seu usuário não tem direito de executar scripts SQL.");
inline const QString ArquivoIlegivel = QStringLiteral("Não foi possível ler o arquivo ");
}
