#pragma once
#include <QString>

// A PostgreSQL database the program's account reaches, looked at and created
// through the server's maintenance database "postgres", with the same
// account: a new office starts on an empty server as it does on Firebird.
struct TServidorPostgres {
    QString host;         // "host" or "host/port", as the configuration keeps it
    QString usuario, senha;
    QString parametros;   // the configuration's extra connection parameter
};

// Whether the database is missing on the server; throws when the server
// can't be reached that way (the account's own error).
bool BasePostgresAusente(const TServidorPostgres &s, const QString &base);
// The statement that creates the database, its name quoted as an identifier,
// owned by dono when given (the form a DBA runs for the account).
QString ComandoCriaBasePostgres(const QString &base, const QString &dono = QString());
// Creates the empty database (UTF8) when the account may (CREATEDB or
// superuser); otherwise throws a message naming the statement to run.
void CriaBasePostgres(const TServidorPostgres &s, const QString &base);
