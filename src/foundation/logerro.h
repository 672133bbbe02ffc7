#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <exception>

class TConexao;

// Pieces of the error log: the LOGERROSISTEMA row, the error file
// (LOG/ERROR<stamp>.log) and the SQL trace file (LOG/SQL<stamp>.log).
namespace LogErro {

// "YYMMDDHHMMSSZZZ", local time.
QString Carimbo(const QDateTime &t = QDateTime::currentDateTime());
QString ArquivoErro(const QDateTime &t = QDateTime::currentDateTime());   // creates LOG
QString ArquivoSQL(const QDateTime &t = QDateTime::currentDateTime());    // creates LOG

// One line of the error file: "date time : program : machine : user : message".
QString LinhaArquivo(const QDateTime &t, const QString &programa, const QString &maquina, int usuario,
                     const QString &mensagem);
// Appends one line (with \r\n) and closes the file; false when it can't be opened.
bool AnexaArquivo(const QString &arquivo, const QString &linha);

// The exception's class name and message (ours carry both; others get their type name).
QString ClasseExcecao(const std::exception &e);
QString MensagemExcecao(const std::exception &e);
QStringList PilhaExcecao(const std::exception &e);   // where it was thrown (ours), else here

// "Exception <class> " + line break + message.
QString TextoLocal(const std::exception &e);
// "List of callers:" and one line per frame.
QString TextoPilha(const QStringList &frames);

// The engine's own text of a database error said to the user in Portuguese
// (empty for any other): the log keeps it for support.
QString TextoMotor(const std::exception &e);
// A row's detail: the engine's own text, when there is one, above the stack.
QString DetalheExcecao(const std::exception &e);
// An error-file line's message: the exception's, then " # " and the
// engine's own text on the same line.
QString MensagemArquivo(const std::exception &e);

// IP address + "/" + host name of this machine.
QString Maquina();
// Program file name without folder and extension, "/" and the version.
QString Modulo();

// LES_ERRO holds at most this many characters.
constexpr int TamanhoErro = 250;

// Inserts one row into LOGERROSISTEMA through the given connection.
void InsereLinha(TConexao &conexao, const QString &mensagem, const QString &detalhe, int usuario);

} // namespace LogErro
