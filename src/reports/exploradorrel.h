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

// Said when a user without the designer right reaches a designer command.
inline const char *const MsgSemGerador =
    "Este usuário não tem acesso ao gerador de relatórios: não pode criar nem desenhar relatórios. "
    "Para liberar, marque \"Possui Acesso ao Gerador de Relatório\" na aba \"Privilégios\" do cadastro do usuário "
    "(Apoio > Usuário; o botão \"Atualizar Eventos\" traz a opção quando ela não aparece).";
// The logged-in user's designer right, read from the database now: a window
// opened by another user (before "Altera Usuário") never keeps his.
bool AcessoGeradorRelatorio(TConexao *db = nullptr);
// Throws (MsgSemGerador) without that right; every command that creates,
// designs, imports or saves a stored report's design runs it first.
void ConfereAcessoGerador(TConexao *db = nullptr);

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
// Each change below is given the folder or report as the explorer read it
// and is refused with ERegistroAlterado ("Registro já alterado por outro
// usuário", or "Registro excluído por outro usuário"), writing nothing, when
// another user changed what it changes (name, place) or removed it meanwhile;
// a rename and a delete of a report are refused when its name or its folder
// changed, as a folder's delete is.
void RenomeiaPastaRelatorio(const TPastaRel &lida, const QString &nome, TConexao *db = nullptr);
void RenomeiaRelatorio(const TItemRel &lido, const QString &nome, TConexao *db = nullptr);
// The report keeps its window links (they follow it to the new folder). From
// the bin: restored.
void MoveRelatorio(const TItemRel &lido, int pastaDestino, TConexao *db = nullptr);
// Refused (Portuguese message) when the folder would end up inside itself.
void MovePastaRelatorio(const TPastaRel &lida, int novoPai, TConexao *db = nullptr);
// A report goes to the recycle bin; one read in the bin is removed for good,
// with its window links.
void ExcluiRelatorio(const TItemRel &lido, TConexao *db = nullptr);
// The folder and its sub-folders go; their reports go to the recycle bin.
void ExcluiPastaRelatorio(const TPastaRel &lida, TConexao *db = nullptr);
void EsvaziaLixeira(TConexao *db = nullptr);
