#include "backupinterno.h"
#include "backupdados.h"
#include "foundation/support/excecao.h"
#include <QFile>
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
    default: return QStringLiteral("Erro no arquivo compactado (código %1).").arg(codigo);
    }
}
QString erroZip(zip_t *z) { return textoErroZip(zip_error_code_zip(zip_get_error(z))); }
QString erroZip(zip_file_t *f) { return textoErroZip(zip_error_code_zip(zip_file_get_error(f))); }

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

// Every entry of the archive, read and checked (password, CRC, names).
QList<QPair<QString, QByteArray>> leArquivo(const QString &arquivo) {
    int erro = 0;
    Zip a;
    a.z = zip_open(QFile::encodeName(arquivo).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &erro);
    if (!a.z) throw Exception(S(kArquivoInvalido) + nl() + arquivo + nl() + textoErroZip(erro));
    const QByteArray senha = TVulXMLBackup::SenhaArquivo().toUtf8();
    zip_set_default_password(a.z, senha.constData());
    // The sizes the archive declares are weighed before any memory is taken for them.
    const zip_int64_t n = zip_get_num_entries(a.z, 0);
    QList<zip_stat_t> stats;
    zip_uint64_t total = 0, totalCompactado = 0;
    for (zip_int64_t i = 0; i < n; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(a.z, i, 0, &st) != 0) throw Exception(S(kArquivoInvalido) + nl() + erroZip(a.z));
        const QString nome = QString::fromUtf8(st.name);
        if (!nomeSeguro(nome)) throw Exception(S(kNomeInvalido) + nome);
        if (!proporcional(st.size, st.comp_size))
            throw Exception(S(kArquivoInvalido) + nl() + arquivo + nl() +
                            QString::fromUtf8(kEntradaDesproporcional).arg(nome).arg(st.size).arg(st.comp_size));
        total += st.size;
        totalCompactado += st.comp_size;
        if (!proporcional(total, totalCompactado))
            throw Exception(S(kArquivoInvalido) + nl() + arquivo + nl() +
                            QString::fromUtf8(kTotalDesproporcional).arg(total).arg(totalCompactado));
        stats.append(st);
    }
    QList<QPair<QString, QByteArray>> r;
    for (zip_int64_t i = 0; i < n; ++i) {
        const zip_stat_t &st = stats[i];
        const QString nome = QString::fromUtf8(st.name);
        zip_file_t *f = zip_fopen_index(a.z, i, 0);
        if (!f) throw Exception(S(kArquivoInvalido) + nl() + erroZip(a.z));
        QByteArray b;
        b.resize(qsizetype(st.size));
        const zip_int64_t lidos = zip_fread(f, b.data(), st.size);
        // One read past the end: that is where the library checks the CRC.
        char alem = 0;
        const zip_int64_t resto = lidos == zip_int64_t(st.size) ? zip_fread(f, &alem, 1) : -1;
        const QString ez = erroZip(f);
        zip_fclose(f);
        if (lidos != zip_int64_t(st.size) || resto != 0) throw Exception(S(kArquivoInvalido) + nl() + ez);
        r.append({nome, b});
    }
    return r;
}

// Writes the archive; the file is the owner's only (0600) from the start. An
// older file of that name is replaced only when the new archive is complete.
void gravaArquivo(const QString &arquivo, const QList<QPair<QString, QByteArray>> &entradas) {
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
    for (const auto &[n, dados] : entradas) {
        zip_source_t *s = zip_source_buffer(a.z, dados.constData(), zip_uint64_t(dados.size()), 0);
        const zip_int64_t i = s ? zip_file_add(a.z, n.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) : -1;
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
    if (zip_close(a.z) != 0) throw Exception(S(kErroGravar) + arquivo + nl() + erroZip(a.z));
    a.z = nullptr;
    QFile::setPermissions(arquivo, QFile::ReadOwner | QFile::WriteOwner);
}

} // namespace BackupInterno
