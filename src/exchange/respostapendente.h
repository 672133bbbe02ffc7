#pragma once
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>

class TConexao;

// A declaration reply the city hall took cannot be asked for again: it is
// written to the LOG folder, flushed, before its store, and removed once the
// store committed. A file found there later is a reply whose store never
// committed (the program was killed, the store failed), until the month
// holds its protocol.
namespace envio {

// Writes the reply as LOG/RETORNO_<number>_<MMYYYY>_<time>.TXT, readable by
// its owner only: a temporary file, flushed to the disk, renamed, the folder
// flushed. The file's path, or empty with the reason in erro.
QString GuardaRespostaAceita(const QByteArray &resposta, const QString &cnpj, int mes, int ano, QString *erro);
// After the store committed.
void DescartaRespostaAceita(const QString &arquivo);

// A reply the city hall took, as read from it or from its file.
struct TRespostaPendente {
    QString Arquivo;
    QString Protocolo;
    QString CNPJ;
    int Mes = 0, Ano = 0;
    QString Complementar;   // "S" or "N"
    QDate Data;             // of the receipt (invalid: unreadable)
    QTime Hora;
};

// The protocol and the taxpayer-month of a reply's lines; false when its
// protocol section cannot be read (such a reply is never stored).
bool LeRespostaAceita(const QStringList &linhas, TRespostaPendente &r);

// The replies left in the LOG folder whose protocol the database does not
// hold for their month, nor a later delivery of it; those it holds are
// removed. A reply that cannot be checked (unreadable, or the database's
// read failed) is kept and listed: it is said rather than lost.
QList<TRespostaPendente> RespostasPendentes(TConexao *db, QString *erro = nullptr);
// What the user is told of one.
QString AvisoRespostaPendente(const TRespostaPendente &r);
// At start: says each reply left, through the prompt service. How many.
int AvisaRespostasPendentes(TConexao *db);

} // namespace envio
