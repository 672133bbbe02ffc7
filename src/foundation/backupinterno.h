#pragma once
// What the backup's files share: the archive's packets written and read, its
// zip file, and the texts more than one of them shows. Not for other callers.
#include "foundation/db/campos.h"
#include "foundation/support/excecao.h"
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QIODevice;

namespace BackupInterno {

inline constexpr const char *kDescritor = "LOG_BACKUP";
inline constexpr const char *kSemImagem = "PRODSERVICOIMAGEM";
inline constexpr const char *kArquivoInvalido =
    "O arquivo escolhido não é um backup válido ou a senha do backup não confere.";
// An archive that opens but holds what no backup holds: the password is not
// the question then.
inline constexpr const char *kConteudoInvalido = "O arquivo escolhido não é um backup válido.";
inline constexpr const char *kImportando = "Importando backup de arquivos!";
inline constexpr const char *kRestaurarAssim = "Deseja restaurar o backup mesmo assim?";
inline constexpr const char *kCancelada = "Restauração do backup cancelada. O banco de dados não foi alterado.";

inline QString S(const char *t) { return QString::fromUtf8(t); }
inline QString nl() { return QStringLiteral("\r\n"); }

// What is wrong with an entry's content; the archive's reader names the file
// and the entry before it (TArquivoBackup::le).
class EConteudoBackup : public Exception {
public:
    explicit EConteudoBackup(const QString &motivo) : Exception(motivo, QStringLiteral("EConteudoBackup")) {}
};

// ---- The archive writer (backupescrita.cpp)
// A table's data packet, made a piece at a time as the archive takes it: the
// header from the columns, then the rows proxima hands out until it returns
// false. Each piece is checked as XML a reader takes.
class TPacote {
public:
    TPacote(QStringList nomes, QList<TTypeCampo> tipos, QList<int> larguras,
            std::function<bool(QList<QVariant> &)> proxima);
    // Appends the next piece, whole rows of about minimo bytes, to out;
    // false once the packet's end was given.
    bool parte(QByteArray &out, qsizetype minimo);

private:
    QStringList m_nomes;
    QList<TTypeCampo> m_tipos;
    QList<int> m_larguras;
    std::function<bool(QList<QVariant> &)> m_proxima;
    QList<QByteArray> m_antes;
    QList<QVariant> m_linha;
    qint64 m_escritos = 0;
    bool m_fim = false;
};
// The whole packet at once (the descriptor, small packets).
QByteArray escrevePacote(const QStringList &nomes, const QList<TTypeCampo> &tipos, const QList<int> &larguras,
                         const std::function<bool(QList<QVariant> &)> &proxima);

// ---- Texts XML can't carry (backuptexto.cpp)
// A text holding a unit XML 1.0 refuses (a control but tab, CR and LF,
// U+FFFE/U+FFFF, half a surrogate pair) is written marked: the mark, then
// the text with '\' doubled and each such unit as \uXXXX. A text that
// begins with the mark is written marked too, so no plain text reads as a
// marked one; every other text is written as it is.
inline constexpr char16_t kMarcaCodificado = u'\uE000';
bool precisaCodificar(QStringView s);
QString codificaTexto(QStringView s);
// s back as it was stored; false when a marked text's escapes are broken.
bool decodificaTexto(QString &s);
// Where a packet's bytes stop being what an XML reader takes (a forbidden
// character, bad UTF-8), or -1.
qsizetype primeiroByteInvalidoXml(QByteArrayView b);

// ---- The packet reader (backupleitura.cpp)
// Whether a column of the packet is taken, and as what type; throws
// EConteudoBackup for a column the packet's table can't have.
using TAceitaColuna = std::function<bool(const QString &coluna, TTypeCampo &tipo)>;
// A column the packet's header declares, with its declared type and subtype;
// throws EConteudoBackup when it does not fit the table.
using TConfereCampo = std::function<void(const QString &coluna, const QString &tipo, const QString &subtipo)>;
// Whether a packet's declared type can carry a column of that type.
bool tipoDeclaradoServe(TTypeCampo coluna, const QString &tipo, const QString &subtipo);

// The rows of one table, typed, in the columns it takes.
struct TCarga {
    QString tabela;
    QStringList colunas;
    QList<QList<QVariant>> linhas;
    // Rows too many to hold are left in the archive: its entry, read again
    // (as first read, quick or general) with the columns taken.
    int entrada = -1;
    QString nome;
    bool direta = true;
    TAceitaColuna aceita;
    TConfereCampo confere;
    QString valor(int linha, const QString &coluna) const {
        return linhas.value(linha).value(int(colunas.indexOf(coluna))).toString();
    }
};

// Takes the rows read so far, a block at a time: c.linhas holds them (the
// receiver takes them away), c.colunas the columns met so far.
using TRecebeLinhas = std::function<void(TCarga &c)>;

// Reads a packet as it inflates into typed rows, handed to recebe a block at
// a time (no text kept between): row values as attributes or as child
// elements, NULL as an omitted one. colunas are taken first, in their order
// (those a reading before met). Throws EConteudoBackup on bad XML, on a
// value that does not fit its column, and on a token past the limit of a
// value (a comment or a run of spaces is passed over, never held). direta: by the quick reader of this program's own
// packets, which returns false when it meets anything else (having handed
// out some rows perhaps): the packet is then read again with direta false.
// confere, when given, sees each column the header declares.
bool leCarga(QIODevice &xml, bool direta, const QString &tabela, const QStringList &colunas,
             const TAceitaColuna &aceita, const TRecebeLinhas &recebe, const TConfereCampo &confere = {});

// ---- The zip file (backupzip.cpp)
// What the entries may declare before any is read: up to the floor every
// entry is read; above it, no more than razao times its compressed bytes,
// each entry and the archive as a whole. Table packets compress far less.
struct TLimiteEntradas {
    qint64 minimo = qint64(256) << 20;
    qint64 razao = 200;
    // The XML a restore holds as typed rows between reading and writing; the
    // tables past it are read again from the archive as they are written.
    qint64 emMemoria = qint64(32) << 20;
    // The most one value, tag or run of text may hold; a comment's text and
    // a run of spaces past it are passed over, anything else longer refused.
    qint64 valor = qint64(64) << 20;
};
TLimiteEntradas &limiteEntradas();
// An archive open for reading, its entries' names and sizes checked; each
// entry is read as it inflates, never held whole.
class TArquivoBackup {
public:
    explicit TArquivoBackup(const QString &arquivo);   // throws on a bad archive, or one naming an entry twice
    ~TArquivoBackup();
    const QStringList &nomes() const { return m_nomes; }
    qint64 tamanho(int i) const;   // as declared
    // Hands le the entry's bytes, decrypted and inflated, to its end; throws
    // when they are not whole (password, CRC, cut short), or le's error, the
    // file and the entry named before an EConteudoBackup's text.
    void le(int i, const std::function<void(QIODevice &)> &le);

private:
    struct TZip;
    QString m_arquivo;
    QStringList m_nomes;
    std::unique_ptr<TZip> m_z;
    // An encrypted entry read whole: the password is right, and a later
    // entry's damage is not its fault.
    bool m_senhaConfere = false;
};
// An entry of the archive being written: its name, and what gives its bytes
// when the archive comes to it (abre, once; then each call of the function
// it returns appends the next piece, false at the end). Nothing is held
// beyond the piece being compressed.
struct TEntradaArquivo {
    QString nome;
    std::function<std::function<bool(QByteArray &)>()> abre;
};
// Writes the archive, each entry streamed as it is made; the file is the
// owner's only (0600) from the start. An older file of that name is replaced
// only when the new archive is complete. Throws the first error an entry's
// bytes threw, or the archive's.
void gravaArquivo(const QString &arquivo, const QList<TEntradaArquivo> &entradas);

// ---- PostgreSQL (backuppostgres.cpp)
// Whether the dump (0) or restore (1) program is there; warns when not.
bool programaPresente(int modo);

} // namespace BackupInterno
