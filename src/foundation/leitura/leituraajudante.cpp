#include "leituraajudante.h"
#include "leituraprotegidainterna.h"
#include "foundation/db/firebirdnativo.h"
#include "foundation/support/excecao.h"
#include "foundation/support/processoajudante.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <vector>
#include <new>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

int LimiteMemoriaLeituraMB = 512;
qint64 LimiteCrescimentoArquivoLeitura = qint64(32) * 1024 * 1024;

// ---- the helper's socket ----

namespace {
enum Tipo { Pedido = 1, Parte, Termino, Falha };
// A message past this ends the conversation; rows go in parts well below it.
constexpr qint64 kLimiteMensagem = 64LL * 1024 * 1024;
constexpr qint64 kParte = 4LL * 1024 * 1024;

bool envia(int fd, const QVariantList &mensagem) { return EnviaMensagem(fd, mensagem, kLimiteMensagem); }
bool recebe(int fd, QVariantList &mensagem) { return RecebeMensagem(fd, mensagem, kLimiteMensagem); }

QString caminhoAjudante() {
    return CaminhoAjudante(QString::fromLatin1(LeituraAjudante::Executavel), QStringLiteral(VARDO_DIR_BINARIOS));
}

qint64 tamanhoArquivo(const QByteArray &caminho) {
    struct stat st;
    return ::stat(caminho.constData(), &st) == 0 ? qint64(st.st_size) : 0;
}

[[noreturn]] void falhaAjudante() {
    throw EDatabaseError(QStringLiteral("Não foi possível iniciar o programa que executa as consultas dos relatórios "
                                        "(%1). Verifique a instalação do sistema.")
                             .arg(caminhoAjudante()));
}
} // namespace

// ---- the program's side ----

TAjudanteLeitura::~TAjudanteLeitura() { encerra(); }

TAjudanteLeitura &AjudanteDaThread() {
    thread_local TAjudanteLeitura ajudante;
    return ajudante;
}

void TAjudanteLeitura::Mata() {
    m_morto = true;
    if (const pid_t p = m_pid) ::kill(p, SIGKILL);
}

void TAjudanteLeitura::encerra() {
    if (m_fd >= 0) ::close(std::exchange(m_fd, -1));
    if (const pid_t p = m_pid.exchange(0)) {
        ::kill(p, SIGKILL);
        while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {}
    }
}

void TAjudanteLeitura::inicia() {
    const QByteArray caminho = QFile::encodeName(caminhoAjudante());
    int fd = -1;
    const pid_t p = IniciaAjudante(caminho,
                                   {LeituraAjudante::Argumento, QByteArray::number(LimiteMemoriaLeituraMB),
                                    QByteArray::number(qint64(::getpid()))},
                                   fd);
    if (!p) falhaAjudante();
    m_fd = fd;
    m_pid = p;
}

TLinhasLidas TAjudanteLeitura::Le(const TBancoAjudante &db, const QString &positional, const QList<QVariant> &valores,
                                  int primeiras) {
    if (m_morto) {
        encerra();
        throw ETarefaCancelada(MsgLeituraCancelada);
    }
    const QVariantList pedido{int(Pedido),
                              db.Arquivo,
                              db.Usuario,
                              db.Senha,
                              positional,
                              QVariantList(valores.begin(), valores.end()),
                              primeiras,
                              LimiteLeituraProtegidaMs,
                              LimiteLinhasLeituraProtegida,
                              LimiteBytesLeituraProtegida,
                              LimiteTemporarioLeituraProtegida};
    // A file made anew under the same name (a restore) gets a helper attached to it.
    const QByteArray arquivo = QFile::encodeName(db.Arquivo);
    struct stat st {};
    const QByteArray chave = ::stat(arquivo.constData(), &st) == 0
                                 ? arquivo + '\n' + QByteArray::number(qulonglong(st.st_dev)) + ':' +
                                       QByteArray::number(qulonglong(st.st_ino))
                                 : arquivo;
    if (chave != std::exchange(m_chave, chave)) encerra();
    // A helper that went meanwhile (its thread's end takes it) is started again.
    if (!m_pid || m_fd < 0 || !envia(m_fd, pedido)) {
        encerra();
        inicia();
        if (!envia(m_fd, pedido)) {
            encerra();
            falhaAjudante();
        }
    }
    const qint64 tamanhoInicial = tamanhoArquivo(arquivo);
    const qint64 limiteMemoria = qint64(LimiteMemoriaLeituraMB) * 1024 * 1024;
    // The engine's own limit stops most reads; what it does not stop (a
    // regular expression, a parser deep in its recursion) ends here.
    const qint64 prazo = LimiteLeituraProtegidaMs > 0 ? qint64(LimiteLeituraProtegidaMs) + 3000 : 0;
    QElapsedTimer relogio;
    relogio.start();
    TLinhasLidas r;
    const auto interrompe = [this](const QString &mensagem) {
        encerra();
        throw EDatabaseError(mensagem);
    };
    for (;;) {
        if (m_morto) {
            encerra();
            throw ETarefaCancelada(MsgLeituraCancelada);
        }
        if (prazo > 0 && relogio.elapsed() > prazo) {
            encerra();
            LeituraTempoEsgotado();
        }
        if (limiteMemoria > 0 && MemoriaResidenteDe(m_pid) > limiteMemoria)
            interrompe(QStringLiteral("A consulta passou do limite de memória de %1 MB e foi interrompida.")
                           .arg(LimiteMemoriaLeituraMB));
        if (LimiteCrescimentoArquivoLeitura > 0 &&
            tamanhoArquivo(arquivo) - tamanhoInicial > LimiteCrescimentoArquivoLeitura)
            interrompe(QStringLiteral("A consulta faria o arquivo do banco de dados crescer mais de %1 MB e foi "
                                      "interrompida.")
                           .arg(LimiteCrescimentoArquivoLeitura / (1024 * 1024)));
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::poll(&p, 1, 20);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) continue;
        QVariantList m;
        if (n < 0 || !recebe(m_fd, m)) {
            if (m_morto) continue;
            // The helper ended by itself: the engine crashed or ran out of
            // the memory the system gives it.
            interrompe(QStringLiteral("A consulta fez o mecanismo do banco de dados falhar e foi interrompida; o "
                                      "programa segue funcionando. Revise a consulta do relatório."));
        }
        switch (m.value(0).toInt()) {
        case Parte:
            if (r.Colunas.isEmpty()) r.Colunas = m.value(1).toStringList();
            for (const QVariant &l : m.value(2).toList()) {
                const QVariantList v = l.toList();
                r.Linhas.append(QVector<QVariant>(v.begin(), v.end()));
            }
            break;
        case Termino:
            if (r.Colunas.isEmpty()) r.Colunas = m.value(1).toStringList();
            return r;
        case Falha:
            throw EDatabaseError(m.value(1).toString(), m.value(2).toInt(), m.value(3).toString());
        default:
            interrompe(QStringLiteral("A consulta recebeu uma resposta inválida e foi interrompida."));
        }
    }
}

// ---- the helper's side ----

namespace {
struct TAnexo {
    isc_db_handle h = 0;
    QString chave;
    ~TAnexo() { solta(); }
    void solta() {
        if (!h) return;
        ISC_STATUS_ARRAY st;
        isc_detach_database(st, &h);
        h = 0;
    }
    void abre(const QString &caminho, const QString &usuario, const QString &senha) {
        const QString k = caminho + u'\n' + usuario;
        if (h && k == chave) return;
        solta();
        QByteArray dpb;
        dpb.append(char(isc_dpb_version1));
        const auto item = [&dpb](char codigo, const QByteArray &v) {
            dpb.append(codigo);
            dpb.append(char(qMin<qsizetype>(v.size(), 255)));
            dpb.append(v.left(255));
        };
        item(isc_dpb_user_name, usuario.toUtf8());
        if (!senha.isEmpty()) item(isc_dpb_password, senha.toUtf8());
        item(isc_dpb_lc_ctype, QByteArrayLiteral("UTF8"));
        const QByteArray arquivo = QFile::encodeName(caminho);
        ISC_STATUS_ARRAY st{};
        isc_attach_database(st, short(arquivo.size()), arquivo.constData(), &h, short(dpb.size()), dpb.constData());
        if (fbnativo::falhou(st)) {
            h = 0;
            const QString motor = fbnativo::textoErro(st);
            throw EDatabaseError(QStringLiteral("Não foi possível abrir o banco de dados para a consulta do relatório."),
                                 int(isc_sqlcode(st)), motor);
        }
        chave = k;
    }
};

// The rows in parts of a few MB, then the end.
void enviaLinhas(int fd, const TLinhasLidas &r) {
    QVariantList parte;
    qint64 bytes = 0;
    for (const auto &linha : r.Linhas) {
        QVariantList l(linha.begin(), linha.end());
        for (const QVariant &v : linha)
            bytes += v.typeId() == QMetaType::QString ? v.toString().size() * 2 + 16
                     : v.typeId() == QMetaType::QByteArray ? v.toByteArray().size() + 16 : 16;
        parte.append(QVariant(std::move(l)));
        if (bytes > kParte) {
            if (!envia(fd, {int(Parte), r.Colunas, parte})) ::_exit(0);
            parte.clear();
            bytes = 0;
        }
    }
    if (!parte.isEmpty() && !envia(fd, {int(Parte), r.Colunas, parte})) ::_exit(0);
    if (!envia(fd, {int(Termino), r.Colunas})) ::_exit(0);
}
} // namespace

void LeituraAjudante::Atende(int fd) {
    TAnexo anexo;
    for (;;) {
        QVariantList m;
        if (!recebe(fd, m) || m.value(0).toInt() != Pedido) ::_exit(0);
        QVariantList resposta;
        try {
            anexo.abre(m.value(1).toString(), m.value(2).toString(), m.value(3).toString());
            LimiteLeituraProtegidaMs = m.value(7).toInt();
            LimiteLinhasLeituraProtegida = m.value(8).toInt();
            LimiteBytesLeituraProtegida = m.value(9).toLongLong();
            LimiteTemporarioLeituraProtegida = m.value(10).toLongLong();
            const QVariantList v = m.value(5).toList();
            const TLinhasLidas r =
                LeituraFirebirdAnexo(anexo.h, m.value(4).toString(), QList<QVariant>(v.begin(), v.end()), m.value(6).toInt());
            enviaLinhas(fd, r);
            continue;
        } catch (const EDatabaseError &e) {
            resposta = {int(Falha), e.Message(), e.Code, e.TextoMotor};
        } catch (const Exception &e) {
            resposta = {int(Falha), e.Message(), 0, QString()};
        } catch (const std::bad_alloc &) {
            resposta = {int(Falha),
                        QStringLiteral("A consulta passou do limite de memória de %1 MB e foi interrompida.")
                            .arg(LimiteMemoriaLeituraMB),
                        0, QString()};
        }
        if (!envia(fd, resposta)) ::_exit(0);
    }
}
