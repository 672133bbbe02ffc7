#pragma once
#include <optional>
#include <QDate>
#include <QDateTime>
#include <QIODevice>
#include <QBuffer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// General routines over text and numbers. Positions count from 1. Numbers
// are shown in the process formats (Formats).

// The characters '0'..'9' of the text, in order.
QString SoNumero(const QString &texto);
// An integer key typed into a key edit: its digits without leading zeros, or
// nullopt when it has no digit (the windows then say MsgCodigoSoNumeros).
std::optional<QString> NormalizaCodigoInteiro(const QString &texto);
inline const QString MsgCodigoSoNumeros = QStringLiteral("Código Somente com Números!");
// First character is '0'..'9' / an ASCII letter (false for an empty text).
bool IsDigit(const QString &texto);
bool IsCaractere(const QString &texto);
// A decimal amount out of free text: '1.234,5' gives '1234,50', 'abc' '0,00'.
QString SoValor(const QString &texto);

// Removes '.', '-', '/' and blanks from the text in place, then checks it:
// kind 0 a CNPJ (14 digits), kind 1 a CPF (11 digits, not all equal).
bool Validate(QString &texto, int tipo);
bool TestCPF(const QString &texto);
bool TestCGC(const QString &texto);

// The n-th field (from 1) of the text split at any of the delimiter
// characters; empty when n is out of range.
QString ExtractDelimited(int n, const QString &texto, const QString &delimitadores);
// With n at least the text's length, puts n - length + 1 zeros in front (n = 1
// turns '5' into '05'); the result is also stored back into the text.
QString PreencheComZeros(QString &texto, int n);
// Fixed-width upper-case field of the export files: accents taken off,
// characters outside the accepted set become blanks, cut or filled to width.
QString Formatar(const QString &texto, int largura, bool alinhaEsquerda, QChar preenche);
// Every occurrence of each listed character, in list order, becomes the replacement.
QString TrocaCaracteres(const QString &texto, const QString &troca, const QString &caracteres);
// ASCII letters and the 21 accented small vowels upper-cased; 'ç' stays.
QString UpperCaseAcento(const QString &texto);

// "J" lays the text into the CNPJ mask, any other kind into the CPF mask.
QString FormataCNPJCPF(const QString &tipoPessoa, const QString &texto);
QString FormataCEP(const QString &texto);
QString FormataFone(const QString &texto);
QString FormataMinutosEmHoras(int minutos);   // 75 -> '01:15'
QString HoraTotal(double minutos);            // 75 -> '1:15', -90 -> '-1:30'
QString RetornaMesExtenso(int mes);

// Amounts and numbers in Portuguese words, lower case.
QString VExtenso(double valor, const QString &moedaSingular, const QString &moedaPlural,
                 const QString &centavoSingular, const QString &centavoPlural);
QString VExtensoSemMoeda(const QString &genero, double valor);

// Decimal rounding, halves away from zero, on the value's decimal form (never
// by printing the double). Caps the decimals at 10; a negative count shows
// an error and gives 0.
double Round_(int casas, double valor);

// balance + days late × daily interest + balance × fine % / 100, formatted
// "$#,0.00;($#,0.00)"; the balance alone when not late.
QString CalcVlrCorrigido(double saldo, double juroDiario, double multaPercentual, const QDateTime &vencimento,
                         const QDateTime &agora = QDateTime::currentDateTime());
// Months from the start month up to (not including) the date's month.
int CalculaQtMeses(int anoInicial, int mesInicial, const QDate &data);
// True when version a is greater than b, comparing four numeric fields.
bool VerificarVersaoMaior(const QString &a, const QString &b);
bool ConsistenciaEmail(const QString &texto);
// The line after the first line that, trimmed, is "<" + TAG + ">" (exact
// case). The value is left unchanged when there is no such tag line or no
// line after it.
void ConsultaValor(const QStringList &linhas, const QString &tag, QVariant &valor);
// The whole content of the stream, read as Windows-1252, as UTF-8 in a new
// buffer positioned at its end.
std::unique_ptr<QBuffer> EncodeStreamUTF8(QIODevice &origem);
