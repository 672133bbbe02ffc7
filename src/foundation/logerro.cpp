/*
 * Builds the pieces of the error log: time-stamped file names under the LOG folder, the error-file
 * line, text renderings of an exception, and the insert of one LOGERROSISTEMA row. The program's
 * own Exception supplies its class name, message and throw-site stack. Any other std::exception
 * falls back to its demangled type name, what() and a stack taken at the call. An EDatabaseError
 * adds the engine's text. Messages and details pass through Segredos::Oculta before they reach a
 * file line or a row.
 */
#include "logerro.h"
#include "foundation/support/apppaths.h"
#include "foundation/db/conexao.h"
#include "foundation/support/excecao.h"
#include "foundation/support/segredos.h"
#include "foundation/db/query.h"
#include "rotinasprograma.h"
#include <QDir>
#include <QFile>
#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace LogErro {

// Fifteen digits from two-digit year down to milliseconds, so names sort by time. Two calls in the
// same millisecond give the same name, and AnexaArquivo then appends both lines to one file.
QString Carimbo(const QDateTime &t) { return t.toString(QStringLiteral("yyMMddhhmmsszzz")); }

static QString arquivoLog(const QString &prefixo, const QDateTime &t) {
    return QDir(AppPaths::folder(QStringLiteral("LOG"))).filePath(prefixo + Carimbo(t) + ".log");
}

QString ArquivoErro(const QDateTime &t) { return arquivoLog(QStringLiteral("ERROR"), t); }

QString ArquivoSQL(const QDateTime &t) { return arquivoLog(QStringLiteral("SQL"), t); }

QString LinhaArquivo(const QDateTime &t, const QString &programa, const QString &maquina, int usuario,
                     const QString &mensagem) {
    return QStringLiteral("%1 : %2 : %3 : %4 : %5")
        .arg(t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss")), programa, maquina, QString::number(usuario),
             Segredos::Oculta(mensagem));
}

bool AnexaArquivo(const QString &arquivo, const QString &linha) {
    // The folder is made first, since opening a file in a folder that does not exist yet fails;
    // mkpath leaves an existing folder as it is.
    QDir().mkpath(QFileInfo(arquivo).absolutePath());
    QFile f(arquivo);
    if (!AppPaths::openPrivate(f, QIODevice::Append)) return false;
    // The result of write is not checked, so true only says the open worked; the file closes when
    // f leaves scope.
    f.write((linha + QStringLiteral("\r\n")).toUtf8());
    return true;
}

QString ClasseExcecao(const std::exception &e) {
    if (auto *x = dynamic_cast<const Exception *>(&e)) return x->ClassName();
    int status = 0;
    // __cxa_demangle returns malloc'd memory, hence std::free. On failure status is nonzero and
    // the raw mangled name is kept instead; freeing a null dem is harmless.
    char *dem = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    QString r = status == 0 && dem ? QString::fromLatin1(dem) : QString::fromLatin1(typeid(e).name());
    std::free(dem);
    return r;
}

QString MensagemExcecao(const std::exception &e) {
    if (auto *x = dynamic_cast<const Exception *>(&e)) return x->Message();
    return QString::fromUtf8(e.what());
}

QStringList PilhaExcecao(const std::exception &e) {
    if (auto *x = dynamic_cast<const Exception *>(&e)) return x->Stack();
    // A foreign exception carries no stack, so this is where it is being logged, not where it was
    // thrown.
    return captureStack(2);
}

QString TextoLocal(const std::exception &e) {
    return QStringLiteral("Exception %1 ").arg(ClasseExcecao(e)) + QStringLiteral("\r\n") + MensagemExcecao(e);
}

QString TextoPilha(const QStringList &frames) {
    // With no frames the text is only the heading, with no trailing line break.
    return QStringLiteral("List of callers:") + (frames.isEmpty() ? QString() : "\r\n" + frames.join(QStringLiteral("\r\n")));
}

QString TextoMotor(const std::exception &e) {
    if (auto *x = dynamic_cast<const EDatabaseError *>(&e)) return x->TextoMotor;
    return {};
}

QString DetalheExcecao(const std::exception &e) {
    const QString motor = TextoMotor(e);
    return (motor.isEmpty() ? QString() : motor + QStringLiteral("\r\n")) + TextoPilha(PilhaExcecao(e));
}

QString MensagemArquivo(const std::exception &e) {
    const QString motor = TextoMotor(e);
    // simplified() turns the engine text's line breaks and runs of spaces into single spaces, so
    // the file entry stays on one line.
    return MensagemExcecao(e) + (motor.isEmpty() ? QString() : QStringLiteral(" # ") + motor.simplified());
}

QString Maquina() { return GetIP() + '/' + GetHostNome(); }

QString Modulo() { return RetornaExecutavelSemExtensao() + '/' + PegaVersao(0); }

void InsereLinha(TConexao &conexao, const QString &mensagem, const QString &detalhe, int usuario) {
    TQuery q(&conexao);
    // LES_ID is computed inside the statement as MAX(LES_ID)+1, or 1 when the table is empty, so
    // the caller passes no id.
    q.SQL << QStringLiteral("INSERT INTO LOGERROSISTEMA (")
          << QStringLiteral("   LES_ID,          ")
          << QStringLiteral("   LES_DATA,             ")
          << QStringLiteral("   LES_MAQUINA,                ")
          << QStringLiteral("   USU_CODIGO,        ")
          << QStringLiteral("   MOD_CODIGO,        ")
          << QStringLiteral("   LES_MODULO,        ")
          << QStringLiteral("   LES_ERROINF,        ")
          << QStringLiteral("   LES_ERRO ) values (  ")
          << QStringLiteral(" ( SELECT COALESCE(MAX(LES_ID)+1,1) AS LES_ID FROM LOGERROSISTEMA ), ")
          << QStringLiteral("  :LES_DATA,             ")
          << QStringLiteral("  :LES_MAQUINA,                ")
          << QStringLiteral("  :USU_CODIGO,        ")
          << QStringLiteral("  :MOD_CODIGO,        ")
          << QStringLiteral("  :LES_MODULO,        ")
          << QStringLiteral("  :LES_ERROINF,        ")
          << QStringLiteral("  :LES_ERRO )                 ");
    q.ParamByName(QStringLiteral("LES_DATA"), QDateTime::currentDateTime());
    q.ParamByName(QStringLiteral("LES_MAQUINA"), Maquina());
    q.ParamByName(QStringLiteral("USU_CODIGO"), usuario);
    q.ParamByName(QStringLiteral("MOD_CODIGO"), 6);
    q.ParamByName(QStringLiteral("LES_MODULO"), Modulo());
    q.ParamByName(QStringLiteral("LES_ERROINF"), Segredos::Oculta(detalhe));
    // The mask runs on the whole message before the cut to TamanhoErro characters; the detail is
    // stored uncut.
    q.ParamByName(QStringLiteral("LES_ERRO"), Segredos::Oculta(mensagem).left(TamanhoErro));
    q.ExecSQL();
}

} // namespace LogErro
