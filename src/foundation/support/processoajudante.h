#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantList>
#include <csignal>
#include <sys/types.h>

// A helper process the program starts for work it must be able to end for
// good (report code, report SQL on embedded Firebird): killed on a cancel or
// at a limit, its memory capped by the system.

// Where the helper is: beside the program, else in the build folder.
QString CaminhoAjudante(const QString &nome, const QString &pastaDaCompilacao);

// Started with the conversation's socket as descriptor 0 and the standard
// descriptors only (not the database nor the engine's lock files, which an
// engine may leave open across exec), and a small environment: the locale
// and time zone, where the libraries are, the embedded engine's folders and
// the checks of a test build. 0: it could not be started; else its id and,
// in fd, the program's end of the socket.
pid_t IniciaAjudante(const QByteArray &caminho, const QList<QByteArray> &argumentos, int &fd);

// A message is a 32-bit length and a QVariantList written by QDataStream; a
// longer one than limite ends the conversation. false: the other side is
// gone, or broke the format or the limit.
bool EnviaMensagem(int fd, const QVariantList &mensagem, qint64 limite);
bool RecebeMensagem(int fd, QVariantList &mensagem, qint64 limite);

// Another process's resident memory, in bytes (0: gone).
qint64 MemoriaResidenteDe(pid_t pid);

// The helper's side, as it starts: it gets sinalFim when the program goes,
// whatever ends it (false: the program is already gone, or is not the one
// named), and its address space is capped at what it has now plus acimaMB
// (0: none; not under the address sanitizer, which reserves far more).
bool PreparaAjudante(qint64 pidPrograma, qint64 acimaMB, int sinalFim = SIGKILL);
