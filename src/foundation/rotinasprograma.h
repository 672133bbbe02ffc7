#pragma once
#include "foundation/db/conexao.h"
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <QStringList>

class TDicionarioClass;

// General routines over the program, files, the machine, mail and the
// database. They run on the user-interface thread.

// True when a command-line argument (the program path included) equals the text exactly.
bool VerificaParametro(const QString &parametro);
bool VerificaParametro(const QStringList &argumentos, const QString &parametro);

// The program's version "a.b.c.d" for the running program (an empty path or
// the executable's own path): kind 0 all four numbers, 3 the first three, any
// other the first two. Any other file has no version: "Não disponível".
QString PegaVersao(int tipo, const QString &arquivo = QString());
// The executable's file name without folder and without a ".exe" ending.
QString RetornaExecutavelSemExtensao();
QString ExecutavelSemExtensao(const QString &caminho);
// The path without one trailing separator ('/' or '\'); a root stays as it is.
QString DiretorioSemBarra(const QString &caminho);
QString GetPathApplicacaoSemBarra();
// Deletes the ordinary files matching "folder/mask"; failures are skipped.
void ZapFiles(const QString &caminhoComMascara);
// Entries of the folder matching the mask, of any kind. Unlike the old
// routine it leaves the process's current directory alone.
int ContarArquivos(const QString &pasta, const QString &mascara);
// Runs a program with its arguments (never through a shell) and waits for it
// without limit: its exit code, or -1 when it cannot start or crashes.
int ExecutaEAguarda(const QString &programa, const QStringList &argumentos);

bool NetConnected();
// The first IPv4 address of the machine's host name ("" without a network).
QString GetIP();
// Replaces where GetIP looks (tests: a machine without a network); empty: the machine.
void SetFonteIP(std::function<QString()> fonte);
QString GetHostNome();

// Mail through the desktop mail client (xdg-email): one recipient, the
// subject, the "Body" pair as the text and the files of the pairs
// "attachment0", "attachment1", ... up to the first missing or empty one.
// Pairs are "name=value" lines. 0 once the client started: it is not waited
// for, and a failure it reports when it ends is shown then (the caller's
// thread needs an event loop for that).
int SendEMail(const QString &endereco, const QString &assunto, const QStringList &valores);
// The mail client program (tests put a stand-in here); empty = "xdg-email".
void SetProgramaEmail(const QString &programa);

// The database server's current time stamp; the local clock where the
// engine gives none or on any failure.
QDateTime DataHoraServidor(TConexao *db = nullptr);
// Index value of a currency at a date (the newest at or before it; 0 when none).
double ValorIndice(const QString &moeda, const QDate &data, TConexao *db = nullptr);
// Monetary correction of an instalment; 0 when an index is missing or the
// result is negative. Without a correction currency it informs the user and
// aborts silently (EAbort).
double BuscaValorCorrecao(const QString &moeda, TConexao *db, double valor, const QDate &dataAtual,
                          const QDate &vencimento);

// Cutting texts to their column size, with the overflow log LOG/LOGERROS.TXT.
extern bool LogTamanhoRegistrado;
// The dictionary DelimitaTamanhoString uses (the connection module's).
void RegistraDicionarioRotinas(const TDicionarioClass *dicionario);
QString DelimitaTamanhoString(bool log, const QString &tabela, const QString &campo, const QString &texto);
// Appends the overflow line and sets LogTamanhoRegistrado; throws Exception when the file can't be written.
void RegistraLogTamanho(const QString &tabela, const QString &campo);
// LOG/LOGERROS.TXT beside the program, and one line appended to it
// (Windows-1252, CRLF), for the import's own error blocks.
QString ArquivoLogErros();
void AnexaLogErros(const QString &linha);
