#pragma once
// The report explorer's operations on GRELPASTA and GRELITEM: folders,
// reports, the recycle bin (reports of folder PastaLixeira), renames and moves.
// Each change runs in one transaction.

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>

class TConexao;
class TDicionarioClass;

inline constexpr int PastaLixeira = -2;

// Tells the open explorer and menus that the stored reports or their folders
// changed (saved, imported, renamed, moved, deleted), so they show it at once.
class TAvisoRelatorios : public QObject {
    Q_OBJECT
public:
    static TAvisoRelatorios &Instancia();
signals:
    void Alterados();
};
void AvisaRelatoriosAlterados();

// Said when a new report is first saved: the groups see it until their rights name it.
inline const char *const MsgRelatorioNovoSalvo =
    "Relatório salvo.\r\n\r\nEnquanto os direitos dos grupos sobre ele não forem definidos em \"Privilégios...\" "
    "(Apoio > Grupo de usuário), todos os grupos o veem no menu Relatórios.";

struct TPastaRel {
    int Id = 0;
    QString Nome;
    int Pai = 0;
};

struct TItemRel {
    int Pasta = 0;
    int Id = 0;
    QString Nome;
    int Tamanho = 0;
    int Tipo = 1;
    QDate Modificado;
};

QList<TPastaRel> PastasRelatorio(TConexao *db = nullptr);
QList<TItemRel> ItensDaPasta(int pasta, TConexao *db = nullptr);

int CriaPastaRelatorio(int pai, const QString &nome, const TDicionarioClass &dic, TConexao *db = nullptr);
void RenomeiaPastaRelatorio(int pasta, const QString &nome, TConexao *db = nullptr);
void RenomeiaRelatorio(int item, const QString &nome, TConexao *db = nullptr);
// The report keeps its window links (they follow it to the new folder).
void MoveRelatorio(int item, int pastaDestino, TConexao *db = nullptr);
// Refused (Portuguese message) when the folder would end up inside itself.
void MovePastaRelatorio(int pasta, int novoPai, TConexao *db = nullptr);
// A report goes to the recycle bin; one already there is removed for good,
// with its window links.
void ExcluiRelatorio(int item, TConexao *db = nullptr);
// The folder and its sub-folders go; their reports go to the recycle bin.
void ExcluiPastaRelatorio(int pasta, TConexao *db = nullptr);
void EsvaziaLixeira(TConexao *db = nullptr);
