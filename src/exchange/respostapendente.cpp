/*
 * Keeps a city hall reply on disk from before its store until the store commits, and deals with
 * replies left behind after a crash or a failed store. GuardaRespostaAceita must run before the
 * store and DescartaRespostaAceita after the commit. At start, AvisaRespostasPendentes lists the
 * LOG folder through RespostasPendentes. Each file there is read by le, which takes the
 * taxpayer-month from the file name and then from LeRespostaAceita. A file is deleted when gravada
 * finds its protocol, or a later delivery, in PROTORECEBIQAM. Every other file is shown to the
 * user.
 */
#include "respostapendente.h"
#include "importaretorno.h"
#include "regrasretorno.h"
#include "foundation/db/query.h"
#include "foundation/logerro.h"
#include "foundation/support/apppaths.h"
#include "foundation/support/prompt.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace envio {

namespace {

const QString kPrefixo = QStringLiteral("RETORNO_");

QString textoErrno() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes all of dados to fd, flushed to the disk.
bool escreveTudo(int fd, const QByteArray &dados) {
    const char *p = dados.constData();
    qsizetype falta = dados.size();
    while (falta > 0) {
        // A write may take only part of the bytes, so the loop goes on from where it stopped. A
        // signal interruption is retried; any other error leaves errno set for textoErrno.
        const ssize_t n = ::write(fd, p, size_t(falta));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        falta -= n;
    }
    return ::fsync(fd) == 0;
}

// A rename is on the disk once its folder is.
bool sincronizaPasta(const QString &pasta) {
    // Fsync on the directory itself is what makes the rename's new entry durable.
    const int fd = ::open(QFile::encodeName(pasta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// The taxpayer-month a file's name gives, for a reply without a readable protocol section.
void doNome(const QString &nome, TRespostaPendente &r) {
    // The name gives the number, then two digits for the month and four for the year. These values
    // serve when the content cannot be read; LeRespostaAceita overwrites them when it can.
    static const QRegularExpression re(QStringLiteral("^RETORNO_([A-Za-z0-9]*)_(\\d\\d)(\\d{4})_"));
    const QRegularExpressionMatch m = re.match(nome);
    if (!m.hasMatch()) return;
    r.CNPJ = m.captured(1);
    r.Mes = m.captured(2).toInt();
    r.Ano = m.captured(3).toInt();
}

// The reply's protocol and taxpayer-month, from its file.
bool le(const QString &arquivo, TRespostaPendente &r) {
    r.Arquivo = arquivo;
    doNome(QFileInfo(arquivo).fileName(), r);
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return LeRespostaAceita(retorno::linhasDe(f.readAll()), r);
}

// The month holds this protocol, or a delivery received after it (which
// replaced it at the city hall), or in the same second.
bool gravada(TConexao *db, const TRespostaPendente &r) {
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT PTL_PROTOCOLORECEB, PTL_DATA, PTL_HORA FROM PROTORECEBIQAM"
                             " WHERE CAD_CNPJCPF = :CNPJ AND PTL_QAMANO = :ANO AND PTL_QAMMES = :MES"
                             " AND PTL_COMPLEMENTAR = :COMPL"));
    q.ParamByName(QStringLiteral("CNPJ"), r.CNPJ);
    q.ParamByName(QStringLiteral("ANO"), r.Ano);
    q.ParamByName(QStringLiteral("MES"), r.Mes);
    q.ParamByName(QStringLiteral("COMPL"), r.Complementar);
    // A missing time counts as midnight.
    const QDateTime recebida(r.Data, r.Hora.isValid() ? r.Hora : QTime(0, 0));
    for (q.Open(); !q.Eof(); q.Next()) {
        // A row with the same protocol, or one received at the same second or later, means the
        // month is stored.
        if (q.Field(0).toString().trimmed() == r.Protocolo) return true;
        const QDateTime outra(q.Field(1).toDateTime().date(), q.Field(2).toTime());
        // The city hall's clock gives seconds: a delivery in the same second is not earlier.
        if (outra.isValid() && outra >= recebida) return true;
    }
    return false;
}

} // namespace

bool LeRespostaAceita(const QStringList &linhas, TRespostaPendente &r) {
    // Set before the section is read, so a false return may still leave the protocol for the
    // warning.
    r.Protocolo = retorno::ConsultaValoresLinhas(linhas, QStringLiteral("PROTOCOLORECEBIMENTO")).trimmed();
    try {
        QStringList p;
        // The section's lines are taken by position below: 0 date, 1 time, 2 protocol, 5 number, 6
        // year, 7 month, 9 complement flag.
        if (!secoes::linhasSecao(linhas, QStringLiteral("PROTORECEBIQAM"), 11, &p)) return false;
        QStringList v;
        for (const QString &l : p) v << retorno::pegaApenasoValor(l);
        bool okAno = false, okMes = false;
        const int ano = v[6].trimmed().toInt(&okAno);
        const int mes = v[7].trimmed().toInt(&okMes);
        if (!okAno || !okMes) return false;
        r.Data = secoes::data(v[0]);
        r.Hora = secoes::hora(v[1]);
        // A non-empty protocol in the section replaces the one found by tag.
        if (!v[2].trimmed().isEmpty()) r.Protocolo = v[2].trimmed();
        r.CNPJ = v[5];
        r.Ano = ano;
        r.Mes = mes;
        r.Complementar = v[9].trimmed();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QString GuardaRespostaAceita(const QByteArray &resposta, const QString &cnpj, int mes, int ano, QString *erro) {
    // Only letters and digits of the number name the file.
    QString numero;
    // Only ASCII letters and digits are kept, so "12.345/6-7" names the file "1234567".
    for (const QChar ch : cnpj)
        if (ch.isLetterOrNumber() && ch.unicode() < 128) numero += ch;
    // The month is padded (3 gives "03"), and the timestamp down to milliseconds keeps two replies
    // for one month apart.
    const QString nome = kPrefixo + QStringLiteral("%1_%2%3_%4.TXT")
                                        .arg(numero)
                                        .arg(mes, 2, 10, QChar(u'0'))
                                        .arg(ano)
                                        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    QString pasta;
    try {
        pasta = AppPaths::folder(QStringLiteral("LOG"));
    } catch (const std::exception &e) {
        if (erro) *erro = LogErro::MensagemExcecao(e);
        return QString();
    }
    const QString arquivo = QDir(pasta).filePath(nome);
    // Named as it will be only once whole and on the disk: a file found
    // later is never a piece.
    const QString temporario = arquivo + QStringLiteral(".tmp");
    const QByteArray caminho = QFile::encodeName(temporario);
    const int fd = ::open(caminho.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (erro) *erro = textoErrno();
        return QString();
    }
    bool ok = escreveTudo(fd, resposta);
    QString motivo = ok ? QString() : textoErrno();
    // A close that fails after good writes also counts as a failure. Otherwise the first error's
    // text is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        motivo = textoErrno();
    }
    if (ok && ::rename(caminho.constData(), QFile::encodeName(arquivo).constData()) != 0) {
        ok = false;
        motivo = textoErrno();
    }
    if (!ok) {
        ::unlink(caminho.constData());
        if (erro) *erro = motivo;
        return QString();
    }
    // The file is in place, so its path is returned even when the folder sync failed; in that case
    // erro also carries the reason.
    if (!sincronizaPasta(pasta) && erro) *erro = textoErrno();
    return arquivo;
}

void DescartaRespostaAceita(const QString &arquivo) {
    // An empty path, from a failed GuardaRespostaAceita, does nothing.
    if (!arquivo.isEmpty()) QFile::remove(arquivo);
}

QList<TRespostaPendente> RespostasPendentes(TConexao *db, QString *erro) {
    QList<TRespostaPendente> r;
    QString pasta;
    try {
        pasta = AppPaths::file(QStringLiteral("LOG"));
    } catch (const std::exception &e) {
        if (erro) *erro = LogErro::MensagemExcecao(e);
        return r;
    }
    const QDir dir(pasta);
    // With no folder, nothing is pending.
    if (!dir.exists()) return r;
    for (const QString &nome : dir.entryList({kPrefixo + QStringLiteral("*.TXT")}, QDir::Files, QDir::Name)) {
        TRespostaPendente p;
        const QString arquivo = dir.filePath(nome);
        // A file that cannot be read or has no protocol is never checked, so it is listed and
        // kept.
        if (le(arquivo, p) && !p.Protocolo.isEmpty()) {
            try {
                if (gravada(db, p)) {
                    DescartaRespostaAceita(arquivo);
                    continue;
                }
            } catch (const std::exception &e) {
                // Unchecked is said, not dropped.
                if (erro && erro->isEmpty()) *erro = LogErro::MensagemExcecao(e);
            }
        }
        r << p;
    }
    return r;
}

QString AvisoRespostaPendente(const TRespostaPendente &r) {
    const QString competencia = QStringLiteral("%1/%2").arg(r.Mes, 2, 10, QChar(u'0')).arg(r.Ano);
    // An unreadable protocol is shown as "(ilegível)", not as an empty field.
    const QString protocolo = r.Protocolo.isEmpty() ? QStringLiteral("(ilegível)") : r.Protocolo;
    return "A prefeitura recebeu a declaração do contribuinte " + r.CNPJ + " de " + competencia +
           " e deu o protocolo " + protocolo +
           ", mas o protocolo não foi gravado no banco de dados (o programa foi interrompido ou a gravação falhou).\r\n"
           "A resposta da prefeitura está guardada em " + r.Arquivo + ".\r\n" +
           QStringLiteral("O mês continua como não transmitido: ao transmiti-lo de novo, a prefeitura o receberá "
                          "como retificação. Este aviso se repete a cada início até o mês ter o protocolo gravado.");
}

int AvisaRespostasPendentes(TConexao *db) {
    QString erro;
    const QList<TRespostaPendente> pendentes = RespostasPendentes(db, &erro);
    for (const TRespostaPendente &p : pendentes) {
        QString t = AvisoRespostaPendente(p);
        // A database error makes each warning say the check could not be done.
        if (!erro.isEmpty()) t += "\r\nNão foi possível conferir o banco de dados: " + erro;
        prompt().warning(t);
    }
    // Counts the replies shown, which includes those that could not be checked.
    return int(pendentes.size());
}

} // namespace envio
