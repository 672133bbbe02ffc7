#include "backupinterno.h"
#include "backupdados.h"
#include "foundation/support/excecao.h"
#include <QFile>
#include <QIODevice>
#include <cstring>
#include <ctime>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace BackupInterno {

namespace {

const char *const kNomeInvalido = "O arquivo de backup contém um nome de arquivo não permitido: ";
const char *const kErroGravar = "Não foi possível gravar o arquivo de backup ";

struct Zip {
    zip_t *z = nullptr;
    ~Zip() { if (z) zip_discard(z); }
};

// libzip's own texts are English (and "No error" when a read just came up
// short): the user reads what went wrong in Portuguese.
QString textoErroZip(int codigo) {
    switch (codigo) {
    case ZIP_ER_CRC: return QStringLiteral("O conteúdo do arquivo está danificado (a verificação CRC não confere).");
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA: return QStringLiteral("Os dados compactados estão danificados.");
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_NOPASSWD: return QStringLiteral("A senha do arquivo não confere.");
    case ZIP_ER_NOZIP: return QStringLiteral("O arquivo não é um arquivo compactado (zip).");
    case ZIP_ER_INCONS: return QStringLiteral("A estrutura do arquivo compactado está danificada.");
    case ZIP_ER_EOF: return QStringLiteral("O arquivo termina antes do esperado (está incompleto).");
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN: return QStringLiteral("Não foi possível abrir o arquivo.");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return QStringLiteral("Erro ao ler o arquivo.");
    case ZIP_ER_MEMORY: return QStringLiteral("Memória insuficiente.");
    case ZIP_ER_WRITE:
    case ZIP_ER_CLOSE: return QStringLiteral("Erro ao gravar o arquivo.");
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_RENAME: return QStringLiteral("Não foi possível criar o arquivo na pasta escolhida.");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_COMPNOTSUPP: return QStringLiteral("O arquivo usa um formato de compactação não suportado.");
    case ZIP_ER_OK: return QStringLiteral("O arquivo está incompleto ou danificado.");
    case ZIP_ER_EXISTS: return QStringLiteral("O arquivo contém mais de uma entrada com o mesmo nome.");
    default: return QStringLiteral("Erro no arquivo compactado (código %1).").arg(codigo);
    }
}
QString erroZip(zip_t *z) { return textoErroZip(zip_error_code_zip(zip_get_error(z))); }

const char *const kEntradaDesproporcional =
    "A entrada %1 declara %2 bytes para %3 compactados, fora de proporção com uma tabela exportada.";
const char *const kTotalDesproporcional =
    "As entradas declaram %1 bytes no total para %2 compactados, fora de proporção com um backup.";

bool proporcional(zip_uint64_t tamanho, zip_uint64_t compactado) {
    const TLimiteEntradas &l = limiteEntradas();
    if (tamanho <= zip_uint64_t(l.minimo)) return true;
    return tamanho / zip_uint64_t(l.razao) <= compactado;
}

bool nomeSeguro(const QString &n) {
    return !n.isEmpty() && !n.contains('/') && !n.contains('\\') && !n.contains(QLatin1String("..")) &&
           !n.contains(QChar(0));
}

} // namespace

TLimiteEntradas &limiteEntradas() {
    static TLimiteEntradas l;
    return l;
}

// The inflated, decrypted bytes of one entry as they come: never more than
// the entry declares; a read that fails keeps the library's verdict.
class TEntradaZip : public QIODevice {
public:
    TEntradaZip(zip_file_t *f, zip_uint64_t tamanho) : m_f(f), m_resta(tamanho) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    ~TEntradaZip() override { zip_fclose(m_f); }
    bool isSequential() const override { return true; }
    QString erro;
    int codigo = ZIP_ER_OK;
    // Reads what is left up to the end, where the library checks the CRC; the
    // verdict in erro.
    void termina() {
        char b[1 << 14];
        while (erro.isEmpty() && readData(b, sizeof b) > 0) {
        }
        if (erro.isEmpty() && m_resta != 0) falha(ZIP_ER_OK);
    }

protected:
    qint64 readData(char *dados, qint64 max) override {
        if (!erro.isEmpty()) return -1;
        if (m_resta == 0) {
            // One read past the end: that is where the library checks the CRC.
            char alem = 0;
            if (!m_conferida && zip_fread(m_f, &alem, 1) != 0) falha(zip_error_code_zip(zip_file_get_error(m_f)));
            m_conferida = true;
            return erro.isEmpty() ? 0 : -1;
        }
        const zip_int64_t n = zip_fread(m_f, dados, qMin<zip_uint64_t>(zip_uint64_t(max), m_resta));
        if (n <= 0) {
            // Short of the declared size: cut or damaged.
            falha(zip_error_code_zip(zip_file_get_error(m_f)));
            return -1;
        }
        m_resta -= zip_uint64_t(n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void falha(int c) {
        codigo = c;
        erro = textoErroZip(c);
    }
    zip_file_t *m_f;
    zip_uint64_t m_resta;
    bool m_conferida = false;
};

struct TArquivoBackup::TZip {
    Zip a;
    QList<zip_stat_t> stats;
    QByteArray senha;
};

// Opens the archive and weighs what its entries declare, before any is read.
TArquivoBackup::TArquivoBackup(const QString &arquivo) : m_arquivo(arquivo), m_z(std::make_unique<TZip>()) {
    int erro = 0;
    Zip &a = m_z->a;
    a.z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    // Nothing is decrypted yet: the password is not what is wrong here.
    if (!a.z) throw Exception(S(kConteudoInvalido) + nl() + arquivo + nl() + textoErroZip(erro));
    m_z->senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    zip_set_default_password(a.z, m_z->senha.constData());
    // The sizes the archive declares are weighed before any memory is taken for them.
    const zip_int64_t n = zip_get_num_entries(a.z, 0);
    zip_uint64_t total = 0, totalCompactado = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(a.z, i, 0, &st) != 0)
            throw Exception(S(kConteudoInvalido) + nl() + arquivo + nl() + erroZip(a.z));
        const QString nome = QString::fromUtf8(st.name);
        if (!nomeSeguro(nome)) throw Exception(S(kNomeInvalido) + nome);
        // Tables are named regardless of case: a second entry of one would restore it twice.
        for (const QString &outro : std::as_const(m_nomes))
            if (outro.compare(nome, Qt::CaseInsensitive) == 0)
                throw Exception(S(kConteudoInvalido) + nl() + arquivo + nl() +
                                QStringLiteral("O arquivo contém mais de uma entrada com o nome %1.").arg(nome));
        if (!proporcional(st.size, st.comp_size))
            throw Exception(S(kConteudoInvalido) + nl() + arquivo + nl() +
                            QString::fromUtf8(kEntradaDesproporcional).arg(nome).arg(st.size).arg(st.comp_size));
        total += st.size;
        totalCompactado += st.comp_size;
        if (!proporcional(total, totalCompactado))
            throw Exception(S(kConteudoInvalido) + nl() + arquivo + nl() +
                            QString::fromUtf8(kTotalDesproporcional).arg(total).arg(totalCompactado));
        m_z->stats.append(st);
        m_nomes << nome;
    }
}

TArquivoBackup::~TArquivoBackup() = default;

qint64 TArquivoBackup::tamanho(int i) const { return qint64(m_z->stats.value(i).size); }

// The entry streams through le; the archive's own verdict (password, CRC,
// a short entry) comes before le's, which is only its consequence.
void TArquivoBackup::le(int i, const std::function<void(QIODevice &)> &le) {
    const QString onde = nl() + m_arquivo + nl() + m_nomes.value(i) + nl();
    // The password is named only where it can be what is wrong: refused by
    // the entry's check, or the data of an encrypted entry read as damaged
    // (a wrong key passes that check once in 256) while no entry has yet
    // read whole with it.
    const bool cifrada = m_z->stats[i].encryption_method != ZIP_EM_NONE;
    const auto porSenha = [&](int codigo) {
        return codigo == ZIP_ER_WRONGPASSWD || codigo == ZIP_ER_NOPASSWD ||
               (cifrada && !m_senhaConfere &&
                (codigo == ZIP_ER_CRC || codigo == ZIP_ER_ZLIB || codigo == ZIP_ER_COMPRESSED_DATA));
    };
    zip_file_t *f = zip_fopen_index(m_z->a.z, zip_uint64_t(i), 0);
    if (!f) {
        const int codigo = zip_error_code_zip(zip_get_error(m_z->a.z));
        throw Exception(S(porSenha(codigo) ? kArquivoInvalido : kConteudoInvalido) + onde + erroZip(m_z->a.z));
    }
    TEntradaZip entrada(f, m_z->stats[i].size);
    const auto recusa = [&] {
        throw Exception(S(porSenha(entrada.codigo) ? kArquivoInvalido : kConteudoInvalido) + onde + entrada.erro);
    };
    try {
        le(entrada);
    } catch (const EConteudoBackup &e) {
        if (!entrada.erro.isEmpty()) recusa();
        throw Exception(S(kConteudoInvalido) + onde + e.Message());
    } catch (const Exception &) {
        if (!entrada.erro.isEmpty()) recusa();
        throw;
    }
    entrada.termina();
    if (!entrada.erro.isEmpty()) recusa();
    if (cifrada) m_senhaConfere = true;
}

namespace {

// One entry's bytes handed to the library as it compresses them: made when
// the archive comes to the entry, a piece at a time, and let go at its end.
// An error the pieces throw is kept for the caller: the library only learns
// that the entry failed.
struct TFonteEntrada {
    const TEntradaArquivo *entrada;
    std::function<bool(QByteArray &)> partes;
    QByteArray pendente;
    qsizetype lido = 0;
    bool fim = false;
    time_t quando;
    zip_error_t erro;
    std::optional<Exception> &falha;

    TFonteEntrada(const TEntradaArquivo *e, std::optional<Exception> &f) : entrada(e), quando(time(nullptr)), falha(f) {
        zip_error_init(&erro);
    }
    ~TFonteEntrada() { zip_error_fini(&erro); }

    zip_int64_t recusa(const Exception &e) {
        if (!falha) falha = e;
        zip_error_set(&erro, ZIP_ER_READ, 0);
        return -1;
    }
    zip_int64_t le(char *saida, zip_uint64_t tamanho) {
        zip_uint64_t dados = 0;
        while (dados < tamanho) {
            if (lido == pendente.size()) {
                if (fim) break;
                pendente.resize(0);
                lido = 0;
                fim = !partes(pendente);
                continue;
            }
            const qsizetype n = qMin<qsizetype>(pendente.size() - lido, qsizetype(tamanho - dados));
            std::memcpy(saida + dados, pendente.constData() + lido, size_t(n));
            lido += n;
            dados += zip_uint64_t(n);
        }
        return zip_int64_t(dados);
    }

    static zip_int64_t chamada(void *dados, void *saida, zip_uint64_t tamanho, zip_source_cmd_t cmd) {
        auto *f = static_cast<TFonteEntrada *>(dados);
        try {
            switch (cmd) {
            case ZIP_SOURCE_OPEN:
                f->pendente = QByteArray();
                f->lido = 0;
                f->fim = false;
                f->partes = f->entrada->abre();
                return 0;
            case ZIP_SOURCE_READ: return f->le(static_cast<char *>(saida), tamanho);
            case ZIP_SOURCE_CLOSE:
                // The entry's query and buffer go before the next entry's come.
                f->partes = {};
                f->pendente = QByteArray();
                return 0;
            case ZIP_SOURCE_STAT: {
                // Neither size nor CRC is known before the rows are read.
                auto *st = static_cast<zip_stat_t *>(saida);
                zip_stat_init(st);
                st->valid = ZIP_STAT_MTIME;
                st->mtime = f->quando;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&f->erro, saida, tamanho);
            case ZIP_SOURCE_FREE: delete f; return 0;
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&f->erro, ZIP_ER_OPNOTSUPP, 0);
                return -1;
            }
        } catch (const Exception &e) {
            return f->recusa(e);
        } catch (const std::exception &e) {
            return f->recusa(Exception(QString::fromLocal8Bit(e.what())));
        }
    }
};

} // namespace

void gravaArquivo(const QString &arquivo, const QList<TEntradaArquivo> &entradas) {
    const QByteArray nome = QFile::encodeName(arquivo);
    const int fd = ::open(nome.constData(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0 || ::fchmod(fd, 0600) != 0) {
        if (fd >= 0) ::close(fd);
        throw Exception(S(kErroGravar) + arquivo);
    }
    ::close(fd);
    int erro = 0;
    Zip a;
    a.z = zip_open(nome.constData(), ZIP_CREATE | ZIP_TRUNCATE, &erro);
    if (!a.z) throw Exception(S(kErroGravar) + arquivo);
    const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    std::optional<Exception> falha;
    for (const TEntradaArquivo &e : entradas) {
        auto *fonte = new TFonteEntrada(&e, falha);
        zip_source_t *s = zip_source_function(a.z, &TFonteEntrada::chamada, fonte);
        if (!s) delete fonte;
        const zip_int64_t i = s ? zip_file_add(a.z, e.nome.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (i < 0) {
            if (s) zip_source_free(s);
            throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
        }
        // The fastest deflate: about eight times quicker than the default on the
        // packets, for an archive about a third larger.
        // Unzipped, a table (the users' one too) is the owner's only.
        if (zip_set_file_compression(a.z, zip_uint64_t(i), ZIP_CM_DEFLATE, 1) != 0 ||
            zip_file_set_external_attributes(a.z, zip_uint64_t(i), 0, ZIP_OPSYS_UNIX, (S_IFREG | 0600u) << 16) != 0 ||
            zip_file_set_encryption(a.z, zip_uint64_t(i), ZIP_EM_TRAD_PKWARE, senha.constData()) != 0)
            throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
    }
    // The entries are made, compressed and written here, one after another.
    if (zip_close(a.z) != 0) {
        if (falha) throw *falha;
        throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
    }
    a.z = nullptr;
    QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace BackupInterno
