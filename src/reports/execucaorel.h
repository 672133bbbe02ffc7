#pragma once
// Files of stored-report runs: exports into EXPORTADO beside the program,
// mail attachments into EMAIL, and the messages after an export.

#include <QString>
#include <QStringList>

// The export type is the report action's tag (TTipoExportacao of the layer).

// A report name made safe as a file name: no folders, no "..", no control
// characters; "Relatorio" when nothing is left.
QString NomeArquivoRelatorio(const QString &nomeRelatorio);

// <pasta>/<safe name><extension>, after removing the older files of that
// extension from the folder (the folder keeps only the newest export of a type).
QString PreparaArquivoExportacao(const QString &pasta, const QString &nomeRelatorio, int tipo);

// After an HTML export: ".HTM" files whose names lack ".HTML" get an "L".
void AjustaArquivosHtm(const QString &pasta);

// The question after an export; abrePasta tells whether Yes opens the folder
// (HTML and JPG) rather than the file.
QString PerguntaExportacao(int tipo, const QString &arquivo, bool &abrePasta);

// The files an export wrote, as its message names them: the file, or the
// first picture "a" the last one of a run of several pages.
QString ArquivosGerados(const QStringList &arquivos);

// Removes the page pictures (IMG*.JPG) a previous run left in the folder, so
// a mail carries only the pages of its own run.
void LimpaPaginasJpg(const QString &pasta);

// The mail pairs for SendEMail: the PDF, or the page pictures IMG0001.JPG…
// of the folder as attachment0, attachment1… up to the first missing page.
QStringList AnexosEmail(int tipo, const QString &arquivoPdf, const QString &pastaPaginas);

// The address typed for a mail: false (nothing is sent, nothing is said)
// when it is empty or lacks the at sign.
bool EnderecoEmailAceito(const QString &endereco);

#include "criteriosrel.h"
#include <QByteArray>
#include <functional>
#include <memory>

class TConexao;
class TRelatorio;

// The stored template of a report; ERelatorio when the report is not there.
QByteArray CarregaModeloRelatorio(int pasta, int item, TConexao *db = nullptr);

// The report of a stored template, ready to run: its "$" criteria set for
// the flag, the prompt asked through pergunta for the auto-search ones
// (false: the user cancelled, nothing is returned) and every view's
// conditions added with their values bound.
using TPerguntaCriterios = std::function<bool(QList<TCriterioRel *> &autoProcura)>;
std::unique_ptr<TRelatorio> PreparaRelatorioArmazenado(const QByteArray &modelo, bool usaParametros,
                                                       const QList<TParametros> &parametros,
                                                       const TPerguntaCriterios &pergunta);
