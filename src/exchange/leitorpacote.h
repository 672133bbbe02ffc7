#pragma once
#include "memtable.h"
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

class TDicionarioClass;

// An element of a parsed XML text; attributes keep their document order
// (the packet reader counts columns by position).
struct NoXml {
    QString Nome;
    QList<QPair<QString, QString>> Atributos;
    std::vector<std::unique_ptr<NoXml>> Filhos;
    NoXml *Pai = nullptr;
};

// What the exchange hands to the XML parser: the cleaned text, then the tree.
class DocumentoXml {
public:
    QString Texto;                       // the XML text (Unicode)
    // Parses Texto. Throws Exception with the parser's message and line when
    // the text is not well-formed XML.
    void Ativa();
    const NoXml *Raiz() const { return m_raiz.get(); }
private:
    std::unique_ptr<NoXml> m_raiz;
};

// Appends the cleaned form of each line to the document's text: the UTF-8
// byte-order mark removed, "&" replaced by "E" (the server's files carry
// bare ampersands), stray "<"/">" removed from CAD_FONE and CAD_EMAIL values.
void CarregaXMLcomSStringList(DocumentoXml &doc, const QStringList &linhas);

// The fourteen memory tables of the server's layout, in slot order:
// NFEMITIDA, NFANULADA, NFRECEBIDA, DESPESAS, TOMADOR, CONTADOR,
// MOVPLANOCTABC, DECLARACAOMOV, RECIBORETENCAO, NFEMITIDAITENS,
// NFRECEBIDAITENS, NFENTRADA, NFENTRADAITENS, DECLARACAOANUAL.
using TTabelasMemoria = std::array<std::unique_ptr<TMemTable>, 14>;
TTabelasMemoria CriaTabelasDeMemoria();
// Slot of a dataset element name (trimmed, any case), or -1.
int SlotDataset(const QString &elemento);

// Loads every ROW element under the node into the supplied tables (a null
// entry skips its dataset). Bad rows are logged and reading goes on.
void atualizaVardoMensal20(const NoXml *no, const QList<TMemTable *> &tabelas, const QString &cnpjCpf,
                           const QString &tipoCadastro);

// The packet's datasets: element name, source table and columns, as the
// data dictionary gives them (14 of a declaration, in packet order).
struct DatasetPacote {
    QString Elemento;
    QString Tabela;          // empty: never filled (RECIBORETENCAO slot of a declaration)
    QStringList Colunas;     // empty: every column of the table
};
const QList<DatasetPacote> &DatasetsDeclaracao();
// Columns of a dictionary table as memory-table columns (all, or the listed ones in that order).
QList<ColunaMemoria> ColunasDoDicionario(const TDicionarioClass &dic, const QString &tabela,
                                         const QStringList &colunas = QStringList());
// An empty dataset of the packet for that element (declaration or the three
// of the withholding-receipt request).
TMemTable DatasetVazio(const TDicionarioClass &dic, const QString &elemento);

// Appends an error block to LOG/LOGERROS<YYYYMM>.TXT under the process-wide
// lock; a failure to write is raised after the lock is released.
void GravaLogException(const QString &mensagem);
// The progress memo's line for a message (date-time, blank, message).
QString LinhaGeraLog(const QString &mensagem);
