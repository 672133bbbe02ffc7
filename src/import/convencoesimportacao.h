#pragma once
#include <QString>

class QDateTime;
class TImportacao;
class TLinhaImportacao;

// The reading rules every importer follows, and the small look-ups they share.

// Every "." becomes ",": the file's decimal point read with the process's comma.
QString trocaPontoPorVirgula(const QString &texto);
// A number field, strict: an empty or malformed number raises EConvertError
// with its Portuguese message. Thousands separators can not be read.
double NumeroImportacao(const QString &campo);
// The validators' reading: 0 when the field is not a number.
double NumeroOuZero(const QString &campo);
// A whole number, strict (the trimmed field), and the form that gives 0.
int InteiroImportacao(const QString &campo);
int InteiroOuZero(const QString &campo);
// The field is a whole number other than 0.
bool InteiroNaoZero(const QString &campo);
// A CNPJ or CPF: the trimmed field reduced to its digits.
QString DocumentoImportacao(const QString &campo);
// A text for a column: trimmed and cut to the column's size, the cut logged
// to LOG/LOGERROS.TXT (and LogTamanhoRegistrado set).
QString CorteImportacao(const QString &tabela, const QString &coluna, const QString &valor);

// Two amounts equal within one cent: their difference rounded to 2 places is
// at most 0.01 (0.014 passes, 0.016 does not).
bool IguaisNoCentavo(double a, double b);

// Appends one error block (INICIO / date, time and text / FIM) to
// LOG/LOGERROS.TXT. (The exchange's GravaLogException writes its monthly file.)
void GravaLogErroImportacao(const QString &texto);

// PARAMETROS.PRT_CLIENTESDIVERSO, the document of unidentified clients; "-1"
// without a row. Read once per run.
QString DocumentoClientesDiversos(TImportacao &run);
// A document acceptable as a CPF or CNPJ: the unidentified clients' value
// with any kind; else by length: kind "" 11 or 14, "F" 11, "J" 14. No check digits.
bool ValidaCNPJCPF(TImportacao &run, const QString &tipoPessoa, const QString &documento);
// The date and time of a field's text (Formats::TryStrToDateTime), parsed
// once per text in a run: a file repeats few dates, and each parse reads
// the time zone.
bool DataHoraImportacao(TImportacao &run, const QString &texto, QDateTime &valor);
// The month of the date text ("dd/MM/yyyy" with or without a time, strict: an unreadable date raises
// EConvertError) declared without movement: kind 0 services provided, 1 taken.
bool VerificaMovimento(TImportacao &run, const QString &cnpj, const QString &dataTexto, int tipo);

// The declarant of a note or item line: the digits of field 2; in layout
// 1.7.0.4 a municipal registration found in CADASTRO is replaced by its
// CNPJ/CPF.
QString DeclaranteLinha(TLinhaImportacao &l);
// The party's CADASTRO row exists (per-run cache; rows the run writes are seen).
bool CadastroExiste(TImportacao &run, const QString &cnpj);
// The party's CAD_TIPOCADASTRO ("" when not registered).
QString TipoCadastro(TImportacao &run, const QString &cnpj);
