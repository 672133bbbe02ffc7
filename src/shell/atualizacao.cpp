/*
 * Checks the running program's version against a server and replaces the running executable with a
 * downloaded one. The version check goes through a transport installed with SetConsultaVersao. Its
 * reply is parsed by InterpretaRespostaVersao, the manual link is stored in PARAMETROS, and when
 * the version is outdated the user is asked whether to run the given update. AtualizaPrograma
 * reads the download address from PARAMETROS, offering the table refresh when the address is
 * empty, fills a TBaixaAtualizacao and reports its result through the prompt service. Executa
 * fetches an optional .sha256 file, then downloads the program into a hidden temporary file beside
 * the executable, checks it and renames it over the executable.
 */
#include "atualizacao.h"
#include "acoesprincipal.h"
#include "foundation/db/query.h"
#include "foundation/logerro.h"
#include "foundation/support/excecao.h"
#include "foundation/support/prompt.h"
#include "foundation/support/rotinas.h"
#include "foundation/support/tarefa.h"
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// ---- Version check ---------------------------------------------------------

namespace {
// Removes every double quote, not only the surrounding ones, then trims: "\" 1 \"" gives "1".
QString semAspas(const QVariant &v) { return v.toString().remove(QLatin1Char('"')).trimmed(); }

// Function-local statics hold the installed transport and table refresh; both start empty, so
// VerificaVersao does nothing until SetConsultaVersao has been called.
TConsultaVersao &consulta() {
    static TConsultaVersao f;
    return f;
}
std::function<void()> &atualizaTabelas() {
    static std::function<void()> f;
    return f;
}
} // namespace

// An empty LINKMANUAL falls back to EnderecoManualPadrao. Only a CODIGO of exactly "1" after quote
// stripping marks the version outdated, so "01" or "1.0" does not.
TRespostaVersao InterpretaRespostaVersao(const QStringList &linhas) {
    QVariant link, codigo;
    ConsultaValor(linhas, QStringLiteral("LINKMANUAL"), link);
    ConsultaValor(linhas, QStringLiteral("CODIGO"), codigo);
    TRespostaVersao r;
    r.LinkManual = semAspas(link);
    if (r.LinkManual.isEmpty()) r.LinkManual = QString::fromUtf8(EnderecoManualPadrao);
    r.Desatualizada = semAspas(codigo) == QLatin1String("1");
    return r;
}

void SetConsultaVersao(TConsultaVersao f) { consulta() = std::move(f); }

// A transport error, or any exception from parsing or from the UPDATE, is shown after the
// ProblemasConectar text and ends the call without offering the update. The update is offered only
// after the link was stored; when atualiza is empty, a Yes does nothing.
void TrataRespostaVersao(const QStringList &resposta, const QString &erro, const std::function<void()> &atualiza,
                         TConexao *db) {
    QString falha = erro;
    bool oferece = false;
    if (falha.isEmpty()) {
        try {
            const TRespostaVersao r = InterpretaRespostaVersao(resposta);
            // The UPDATE has no WHERE clause, so every PARAMETROS row gets the link.
            TQuery q(db);
            // The manual's link comes from the update server alone; no window edits it.
            q.SetText(QStringLiteral(" UPDATE PARAMETROS SET PRT_LINKMANUAL = :PRT_LINKMANUAL "));
            q.ParamByName(QStringLiteral("PRT_LINKMANUAL"), r.LinkManual);
            q.ExecSQL();
            oferece = r.Desatualizada;
        } catch (const std::exception &e) {
            falha = LogErro::MensagemExcecao(e);
        }
    }
    if (!falha.isEmpty()) {
        prompt().error(MsgAtualizacao::ProblemasConectar + falha);
        return;
    }
    if (oferece && prompt().yesNo(MsgAtualizacao::Desatualizada) && atualiza) atualiza();
}

// The reply is dropped when contexto was destroyed before it arrived, so no dialog or database
// write follows a closed window.
void VerificaVersao(QObject *contexto, const std::function<void()> &atualiza, TConexao *db) {
    if (!consulta()) return;
    // The transport may answer after the window that asked is gone.
    QPointer<QObject> vivo(contexto);
    consulta()(contexto, [vivo, atualiza, db](const QStringList &resposta, const QString &erro) {
        if (vivo) TrataRespostaVersao(resposta, erro, atualiza, db);
    });
}

// ---- Download --------------------------------------------------------------

namespace {

// status stays 0 when no HTTP reply came, and anunciado stays -1 without a Content-Length header;
// erro keeps the first abort reason or the network error.
struct TTransferencia {
    int status = 0;
    QString erro;          // empty: the transfer itself went through
    qint64 recebido = 0;
    qint64 anunciado = -1;
    bool cancelado = false;
};

QString textoTamanho(qint64 n) { return QString::number(n) + QStringLiteral(" bytes"); }

// What went wrong on the network, said in Portuguese.
QString textoErroRede(const QNetworkReply &r) {
    switch (r.error()) {
    case QNetworkReply::ConnectionRefusedError: return QStringLiteral("o servidor recusou a conexão");
    case QNetworkReply::RemoteHostClosedError: return QStringLiteral("o servidor fechou a conexão");
    case QNetworkReply::HostNotFoundError: return QStringLiteral("servidor não encontrado");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: return QStringLiteral("o servidor não respondeu a tempo");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("a conexão segura falhou (o certificado do servidor não foi aceito)");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError: return QStringLiteral("falha na rede");
    // Any other error code keeps Qt's own text in parentheses.
    default: return QStringLiteral("erro de rede (") + r.errorString() + ')';
    }
}

// One GET into destino (and hash), bounded by tamanhoMaximo and the inactivity time.
TTransferencia baixa(QNetworkAccessManager &nam, const TBaixaAtualizacao &b, const QUrl &url, QIODevice &destino,
                     QCryptographicHash *hash, bool informaProgresso) {
    QNetworkRequest req(url);
    // Redirects are followed only when they do not go from https to http. The transfer timeout
    // counts time without data, not the length of the whole download.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setTransferTimeout(b.TempoInatividadeMs);
    req.setRawHeader("Accept", "*/*");
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!b.CertificadosConfiaveis.isEmpty()) ssl.addCaCertificates(b.CertificadosConfiaveis);
    req.setSslConfiguration(ssl);

    TTransferencia t;
    QNetworkReply *r = nam.get(req);
    // aqui is the context of both connections and dies when baixa returns, which disconnects the
    // lambdas that capture this call's locals by reference while r lives on until deleteLater.
    QObject aqui;   // the handlers below use this call's state: they go with it
    auto aborta = [&](const QString &motivo) {
        if (t.erro.isEmpty()) t.erro = motivo;
        r->abort();
    };
    QObject::connect(r, &QNetworkReply::readyRead, &aqui, [&] {
        const QByteArray dados = r->readAll();
        // The limit is checked on bytes actually received, not on Content-Length, so a missing or
        // false header cannot get past TamanhoMaximo. aborta keeps only the first reason.
        t.recebido += dados.size();
        if (t.recebido > b.TamanhoMaximo) return aborta(QStringLiteral("o arquivo passa do tamanho máximo aceito (") +
                                                        textoTamanho(b.TamanhoMaximo) + ')');
        if (destino.write(dados) != dados.size()) return aborta(QStringLiteral("erro ao gravar: ") + destino.errorString());
        if (hash) hash->addData(dados);
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, &aqui, [&](qint64 recebido, qint64 total) {
        if (informaProgresso && b.Progresso) b.Progresso(recebido, total);
    });
    {
        // The cancel reaches the reply on its own thread, whose wait it wakes.
        TCancelamento::Alcance alcance;
        if (b.Cancelamento)
            alcance = b.Cancelamento->Alcanca([r] {
                QMetaObject::invokeMethod(r, [r] { r->abort(); }, Qt::QueuedConnection);
            });
        // The download waits on the caller's thread: only its own window's input gets through.
        while (!r->isFinished()) ProcessaEventos(true);
    }
    // A cancel seen after the loop marks the transfer cancelled even when the abort also produced
    // an error, so the caller reports Cancelado.
    if (b.Cancelamento && b.Cancelamento->Cancelado()) t.cancelado = true;
    t.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QVariant tam = r->header(QNetworkRequest::ContentLengthHeader);
    if (tam.isValid()) t.anunciado = tam.toLongLong();
    // Replies with a status of 400 or more are left to the caller's status checks; only transport
    // failures become t.erro.
    if (t.erro.isEmpty() && r->error() != QNetworkReply::NoError && !(t.status >= 400))
        t.erro = textoErroRede(*r);
    r->deleteLater();
    return t;
}

// The SHA-256 of a ".sha256" file: its first word, 64 hexadecimal digits.
QByteArray leSha256(const QByteArray &texto) {
    // Accepts the "<hex>  <name>" layout: the first word is taken by splitting on space, then on
    // tab, and lowercased so uppercase digits pass. Anything other than exactly 64 hexadecimal
    // digits returns empty, which Executa treats as an invalid file.
    const QByteArray palavra = texto.trimmed().split(' ').value(0).split('\t').value(0).trimmed().toLower();
    if (palavra.size() != 64) return QByteArray();
    for (char c : palavra)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return QByteArray();
    return palavra;
}

} // namespace

// Motivo and Baixou are reset so a reused object reports only this run. The checks run in order
// (address, https, writable folder, checksum file, download, status, empty file, size, hash,
// flush, permissions, cancel, rename), and the first failure returns.
TResultadoAtualizacao TBaixaAtualizacao::Executa() {
    Motivo.clear();
    Baixou = false;
    if (Endereco.isEmpty() || !Endereco.isValid() || Endereco.host().isEmpty()) {
        Motivo = MsgAtualizacao::CaminhoInvalido;
        return TResultadoAtualizacao::SemEndereco;
    }
    if (Endereco.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) {
        Motivo = MsgAtualizacao::Inseguro + Endereco.toString() + MsgAtualizacao::BaixeManualmente;
        return TResultadoAtualizacao::EnderecoInseguro;
    }
    const QFileInfo exe(Executavel);
    // QTemporaryFile: a name nobody can guess, created with mode 0600.
    QTemporaryFile novo(exe.absolutePath() + QStringLiteral("/.") + exe.fileName() + QStringLiteral(".novo.XXXXXX"));
    novo.setAutoRemove(true);
    if (!novo.open()) {
        Motivo = MsgAtualizacao::PastaSemGravacao + exe.absolutePath() + QStringLiteral("\r\n") + novo.errorString();
        return TResultadoAtualizacao::PastaSemGravacao;
    }
    auto falha = [&](const QString &motivo) {
        Motivo = motivo;
        return TResultadoAtualizacao::Falhou;
    };
    auto cancelou = [&] {
        Motivo = MsgAtualizacao::Cancelada;
        return TResultadoAtualizacao::Cancelado;
    };
    QNetworkAccessManager nam;

    // The published checksum, when the server offers one.
    QUrl urlSha = Endereco;
    urlSha.setPath(Endereco.path() + QStringLiteral(".sha256"));
    QByteArray textoSha;
    {
        QBuffer buf(&textoSha);
        buf.open(QIODevice::WriteOnly);
        // A copy of this object with a 4096-byte cap fetches the checksum file, keeping the same
        // timeout, certificates and cancellation, with progress reporting off.
        TBaixaAtualizacao limite = *this;
        limite.TamanhoMaximo = 4096;
        const TTransferencia t = baixa(nam, limite, urlSha, buf, nullptr, false);
        if (t.cancelado) return cancelou();
        // A 404 or 410 means no checksum is published, and the download goes on unchecked;
        // textoSha is cleared because the error page's body was written into the buffer. Any other
        // error or non-200 status stops before the program is fetched.
        const bool semSha = t.status == 404 || t.status == 410;
        if (!semSha && (!t.erro.isEmpty() || t.status != 200))
            return falha(QStringLiteral("Falha ao ler o arquivo de verificação ") + urlSha.toString() + ": " +
                         (t.erro.isEmpty() ? QStringLiteral("HTTP ") + QString::number(t.status) : t.erro));
        if (semSha) textoSha.clear();
    }
    QByteArray esperado;
    if (!textoSha.isEmpty()) {
        esperado = leSha256(textoSha);
        if (esperado.isEmpty())
            return falha(QStringLiteral("O arquivo de verificação ") + urlSha.toString() + QStringLiteral(" é inválido."));
    }

    QCryptographicHash hash(QCryptographicHash::Sha256);
    const TTransferencia t = baixa(nam, *this, Endereco, novo, &hash, true);
    // An error page is no part of the program.
    Baixou = t.recebido > 0 && t.status == 200;
    if (t.cancelado) return cancelou();
    if (!t.erro.isEmpty()) return falha(QStringLiteral("Falha ao baixar ") + Endereco.toString() + ": " + t.erro);
    if (t.status != 200)
        return falha(QStringLiteral("O servidor respondeu HTTP ") + QString::number(t.status) +
                     QStringLiteral(" para ") + Endereco.toString());
    if (t.recebido == 0) return falha(QStringLiteral("O servidor enviou um arquivo vazio."));
    // Only a present Content-Length is compared: 1000 announced and 998 received fails.
    if (t.anunciado >= 0 && t.recebido != t.anunciado)
        return falha(QStringLiteral("O arquivo recebido tem ") + textoTamanho(t.recebido) +
                     QStringLiteral(", mas o servidor anunciou ") + textoTamanho(t.anunciado) + '.');
    if (!esperado.isEmpty() && hash.result().toHex() != esperado)
        return falha(QStringLiteral("O arquivo recebido não confere com a soma SHA-256 publicada em ") +
                     urlSha.toString() + '.');
    // The data is forced to disk before the rename, so a crash afterwards cannot leave the
    // executable's name on a partly written file.
    if (!novo.flush() || ::fsync(novo.handle()) != 0)
        return falha(QStringLiteral("Erro ao gravar o arquivo baixado: ") + novo.errorString());
    // 0x7000 is owner read, write and execute, used when there is no current file; otherwise the
    // old file's permissions replace the temporary file's 0600, minus group and other write.
    const QFileDevice::Permissions atuais = exe.exists() ? QFile::permissions(Executavel)
                                                         : QFileDevice::Permissions(0x7000);
    // The new program runs like the old one; nobody else may write it.
    novo.setPermissions(atuais & ~(QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // This is the last point where a cancel is honoured; after the rename the update counts as
    // done.
    if (Cancelamento && Cancelamento->Cancelado()) return cancelou();
    // rename(2) swaps the name in one step; the running process keeps its own file.
    const QByteArray de = QFile::encodeName(novo.fileName()), para = QFile::encodeName(exe.absoluteFilePath());
    if (std::rename(de.constData(), para.constData()) != 0)
        return falha(MsgAtualizacao::ProblemasAtualizar + QStringLiteral("\r\n") +
                     QString::fromLocal8Bit(std::strerror(errno)));
    // Auto-remove stays on for every earlier return, which deletes the partial file. It is turned
    // off only once the file has become the executable.
    novo.setAutoRemove(false);
    return TResultadoAtualizacao::Atualizado;
}

// ---- The update ------------------------------------------------------------

void SetAtualizaTabelasSistema(std::function<void()> f) { atualizaTabelas() = std::move(f); }
std::function<void()> AtualizaTabelasSistema() { return atualizaTabelas(); }

namespace {
// The column's default ("S") and any other text that names no server count as no address.
QString enderecoDownload(TConexao *db) {
    // Only the first row is read. The address is kept only when it parses strictly with both a
    // scheme and a host; "S" has neither and yields empty.
    TQuery q(db);
    q.SetText(QStringLiteral("SELECT * FROM PARAMETROS "));
    q.Open();
    const QString e = q.Eof() ? QString() : q.AsString(QStringLiteral("PRT_ENDERECODOWZENVO")).trimmed();
    const QUrl u(e, QUrl::StrictMode);
    return u.isValid() && !u.scheme().isEmpty() && !u.host().isEmpty() ? e : QString();
}
} // namespace

// A refresh given in amb takes precedence over the installed one, and if neither exists a Yes
// leads straight to the CaminhoInvalido message. The address is read again after the refresh,
// since the refresh is what fills it. An http address passes here and is refused inside Executa.
TResultadoAtualizacao AtualizaPrograma(const TAmbienteAtualizacao &amb, TConexao *db) {
    QString endereco = enderecoDownload(db);
    if (endereco.isEmpty() && prompt().yesNo(MsgAtualizacao::AtualizarTabelas)) {
        const auto refresca = amb.AtualizaTabelas ? amb.AtualizaTabelas : AtualizaTabelasSistema();
        if (refresca) {
            refresca();
            endereco = enderecoDownload(db);
        }
    }
    if (endereco.isEmpty()) {
        prompt().information(MsgAtualizacao::CaminhoInvalido);
        return TResultadoAtualizacao::SemEndereco;
    }
    TBaixaAtualizacao b;
    b.Endereco = QUrl(endereco, QUrl::StrictMode);
    b.Executavel = amb.Executavel.isEmpty() ? QCoreApplication::applicationFilePath() : amb.Executavel;
    b.Progresso = amb.Progresso;
    b.Cancelamento = amb.Cancelamento;
    b.CertificadosConfiaveis = amb.CertificadosConfiaveis;
    const TResultadoAtualizacao r = b.Executa();
    // Each result gets exactly one message. PastaSemGravacao offers to open b.Endereco in the
    // browser, and opens it only when the caller supplied AbrePagina.
    switch (r) {
    case TResultadoAtualizacao::Atualizado: prompt().information(MsgAtualizacao::Sucesso); break;
    case TResultadoAtualizacao::Cancelado:
        prompt().information(MsgAtualizacao::Cancelada +
                             (b.Baixou ? MsgAtualizacao::TemporarioRemovido : MsgAtualizacao::NadaBaixado));
        break;
    case TResultadoAtualizacao::Falhou:
        prompt().error(MsgAtualizacao::NaoAtualizou + b.Motivo +
                       (b.Baixou ? MsgAtualizacao::TemporarioRemovido : MsgAtualizacao::NadaBaixado));
        break;
    case TResultadoAtualizacao::EnderecoInseguro: prompt().warning(b.Motivo); break;
    case TResultadoAtualizacao::SemEndereco: prompt().information(MsgAtualizacao::CaminhoInvalido); break;
    case TResultadoAtualizacao::PastaSemGravacao:
        if (prompt().yesNo(b.Motivo + MsgAtualizacao::OfereceDownload) && amb.AbrePagina) amb.AbrePagina(b.Endereco);
        break;
    }
    return r;
}
