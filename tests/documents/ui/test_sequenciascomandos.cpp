// The record windows driven through command sequences as a user gives them:
// a start key (F2 new, F3 change, F9/F10 new from the note shown), the box
// typed into left by Tab, by a click on another box, by a click on a button
// or by a shortcut, then saved by F5, by the Gravar button or by closing the
// window, or dropped by Esc or F6. Each case asserts which row changed and
// what it holds.
#include "esquema.h"
#include "principalteste.h"
#include "notajanela.h"
#include "documents/ui/cadastroscodigowindow.h"
#include "documents/ui/nfanuladaswindow.h"
#include "foundation/db/query.h"
#include "documents/ui/nfemitidaswindow.h"
#include "documents/ui/nfentradawindow.h"
#include "documents/ui/nfrecebidaswindow.h"
#include "foundation/support/formats.h"
#include "shell/ui/principalwindow.h"
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace testdb;
using esquema::conta;
using esquema::CONTRIB;
using esquema::exec;
using esquema::TOMADOR;

namespace {
enum class Saida { Tab, CliqueCaixa, CliqueBotao, Atalho };
enum class Grava { F5, Botao, Fecha, Esc, F6 };
const Saida SAIDAS[] = {Saida::Tab, Saida::CliqueCaixa, Saida::CliqueBotao, Saida::Atalho};
const Grava GRAVACOES[] = {Grava::F5, Grava::Botao, Grava::Fecha};

std::string nome(Qt::Key k, Saida s, Grava g) {
    const char *t = k == Qt::Key_F2 ? "F2" : k == Qt::Key_F3 ? "F3" : k == Qt::Key_F9 ? "F9" : "F10";
    const char *sa[] = {"Tab", "clique numa caixa", "clique num botão", "atalho"};
    const char *gr[] = {"F5", "Gravar", "fechar", "Esc", "F6"};
    return std::string(t) + " / " + sa[int(s)] + " / " + gr[int(g)];
}

void tecla(QWidget *w, const QKeySequence &k) {
    const QKeyCombination c = k[0];
    QTest::keyClick(w, c.key(), c.keyboardModifiers());
}

void digitaSemSair(QLineEdit *e, const QString &t) {
    QTest::mouseClick(e, Qt::LeftButton);
    e->selectAll();
    QTest::keyClicks(e, t);
}
} // namespace

class SequenciasComandos : public PrincipalTeste {
protected:
    void SetUp() override {
        PrincipalTeste::SetUp();
        esquema::insereNotaBasica(c());
        exec(c(), "INSERT INTO SITUACAOTRIB VALUES (2, 'Retido', 0, 0, 'S', 2)");
        exec(c(), "INSERT INTO CNAE VALUES ('0107', 'Informatica', 5)");
        exec(c(), "INSERT INTO CADATIVIDADE VALUES (:P1, '0107', 'S')", {TOMADOR});
        exec(c(), "INSERT INTO CODFISCALSERVICOS VALUES (14, 'Conserto')");
        principal->resize(1366, 768);
    }
    // The box left after typing, the command that follows, the save.
    void sai(TfrmTemplateCadastroCS *w, QWidget *caixa, QWidget *outra, QAction *acao, Saida s) {
        switch (s) {
        case Saida::Tab: QTest::keyClick(caixa, Qt::Key_Tab); acao->trigger(); break;
        case Saida::CliqueCaixa: QTest::mouseClick(outra, Qt::LeftButton); acao->trigger(); break;
        case Saida::CliqueBotao: QTest::mouseClick(botao(w, acao), Qt::LeftButton); break;
        case Saida::Atalho: tecla(caixa, acao->shortcut()); break;
        }
    }
    static QWidget *botao(TfrmTemplateCadastroCS *w, QAction *a) {
        for (QToolBar *b : w->findChildren<QToolBar *>())
            if (QWidget *x = b->widgetForAction(a); x && x->isVisible()) return x;
        ADD_FAILURE() << "no button for " << a->objectName().toStdString();
        return w;
    }
    void grava(TfrmTemplateCadastroCS *w, Grava g) {
        switch (g) {
        case Grava::F5: QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5); break;
        case Grava::Botao: QTest::mouseClick(botao(w, w->acGravar), Qt::LeftButton); break;
        case Grava::Fecha:
            p->answers = {PromptAnswer::Yes};
            w->acFechar->trigger();
            break;
        // Esc closes the window: "No" to saving what is pending.
        case Grava::Esc:
            p->answers = {PromptAnswer::No};
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            break;
        case Grava::F6: QTest::keyClick(QApplication::focusWidget(), Qt::Key_F6); break;
        }
        QApplication::processEvents();
    }
    // Whatever window is left goes without saving.
    void fechaTudo() {
        p->answers = {PromptAnswer::No, PromptAnswer::No};
        principal->Area()->closeAllSubWindows();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        p->clear();
    }
};

// Issued and received notes: note A/1 of 100,00 is stored through the
// window; the sequence then either changes it (F3, an item of 2.000,00 more)
// or types note 2 with an item of 2.000,00 (F2, F9, F10).
struct TTipoJanelaNota {
    const char *acao, *tabela, *tabelaItens, *numero, *servico, *total, *seq;
    int cst;
};
const TTipoJanelaNota EMITIDAS{"acNFEmitidas", "NFEMITIDA", "NFEMITIDAITENS", "NFE_NUMERONF", "NFE_VLRSERVICO",
                               "NFE_VLRTOTAL", "NEI_CODSEQ", 1};
const TTipoJanelaNota RECEBIDAS{"acNFRecebidas", "NFRECEBIDA", "NFRECEBIDAITENS", "NFR_NUMERONF", "NFR_VLRSERVICO",
                                "NFR_VLRTOTAL", "NRI_CODSEQ", 2};

class SequenciasNotas : public SequenciasComandos {
protected:
    // The window of the note kind; its item dialog gives one item of valor.
    TfrmNotaFiscal *abreNota(const TTipoJanelaNota &k, const qint64 &valor) {
        auto *w = abreJanela<TfrmNotaFiscal>(QLatin1String(k.acao));
        if (!w) return nullptr;
        TNotaFiscalControle &nf = qobject_cast<TfrmNFEmitidas *>(w) ? static_cast<TNotaFiscalControle &>(qobject_cast<TfrmNFEmitidas *>(w)->NF())
                                                                  : qobject_cast<TfrmNFRecebidas *>(w)->NF();
        nf.DialogoItem = [&valor, cst = k.cst](TItemNF &i, const QString &) {
            i = TItemNF{i.codigo, "Servico", cst, "0107", 5, Formats::DeCentavos(valor), Formats::DeCentavos(valor / 20)};
            return true;
        };
        return w;
    }
    // Note A/1 saved with one item of valor, its window left on it.
    TfrmNotaFiscal *notaGravada(const TTipoJanelaNota &k, const qint64 &valor) {
        auto *w = abreNota(k, valor);
        if (!w) return nullptr;
        digitaNota1(w);
        w->acInserirItem->trigger();
        w->acGravar->trigger();
        return w;
    }
    // F2 and the key of note A/1, box by box: a new note, or the stored one shown.
    static void digitaNota1(TfrmNotaFiscal *w) {
        w->acNovo->trigger();
        notajanela::digita(w->medCnpjCpf, CONTRIB);
        w->rbTpFisica1->click();
        notajanela::digita(w->medCnpjCpf1, TOMADOR);
        notajanela::digita(w->edt_serie, "A");
        notajanela::digita(w->edNota, "1");
    }
    void notas(const TTipoJanelaNota &k) {
        for (const Qt::Key t : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F9, Qt::Key_F10})
            for (const Saida s : SAIDAS)
                for (const Grava g : GRAVACOES) {
                    SCOPED_TRACE(std::string(k.tabela) + " " + nome(t, s, g));
                    caso(k, t, s, g);
                    fechaTudo();
                    exec(c(), QStringLiteral("DELETE FROM %1").arg(k.tabelaItens));
                    exec(c(), QStringLiteral("DELETE FROM %1").arg(k.tabela));
                    if (HasFatalFailure()) return;
                }
    }
    // Note 1 changed by F3, else kept as stored beside the new note 2.
    void confere(const TTipoJanelaNota &k, Qt::Key t) {
        const QString nota = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :P1 AND %3 = :P2 AND %4 = :P2")
                                 .arg(k.tabela, k.numero, k.servico, k.total);
        const QString itens = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :P1").arg(k.tabelaItens, k.numero);
        if (t == Qt::Key_F3) {
            EXPECT_EQ(conta(c(), nota, {1, 2100}), 1) << p->texts().join("|").toStdString();
            EXPECT_EQ(conta(c(), itens, {1}), 2);
            EXPECT_EQ(conta(c(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.tabela)), 1);
        } else {
            EXPECT_EQ(conta(c(), nota, {1, 100}), 1) << p->texts().join("|").toStdString();
            EXPECT_EQ(conta(c(), itens, {1}), 1);
            EXPECT_EQ(conta(c(), nota, {2, 2000}), 1);
            EXPECT_EQ(conta(c(), itens + QStringLiteral(" AND %1 = 1").arg(k.seq), {2}), 1);
        }
    }
    void caso(const TTipoJanelaNota &k, Qt::Key t, Saida s, Grava g) {
        qint64 valor = 10000;
        auto *w = notaGravada(k, valor);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        p->clear();

        valor = 200000;
        w->edt_serie->setFocus();
        QTest::keyClick(w->edt_serie, t);
        EXPECT_EQ(w->Controle().FTipoAcao(), t == Qt::Key_F3 ? ta_Alterando : ta_Inserindo);
        if (t == Qt::Key_F2) {
            notajanela::digita(w->medCnpjCpf, CONTRIB);
            w->rbTpFisica1->click();
            notajanela::digita(w->medCnpjCpf1, TOMADOR);
            notajanela::digita(w->edt_serie, "A");
        } else if (t == Qt::Key_F9) {
            notajanela::digita(w->medCnpjCpf1, TOMADOR);
        }
        if (t != Qt::Key_F3) digitaSemSair(w->edNota, "2");
        else w->edNota->setFocus();
        sai(w, w->edNota, w->ceCodIBGE, w->acInserirItem, s);
        grava(w, g);
        if (g != Grava::Fecha) {
            EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        }
        confere(k, t);
    }
};

// A transmitted note (A/1 of 100,00 with protocol PROT1, its month
// delivered) shown, F3, "Sim": its number box does not take another number,
// and an item of 2.000,00 goes into the note shown. Saved by any command, the
// note holds both items, its protocol is "." and its month is outdated;
// cancelled (Esc and "Não", F6), everything stays as delivered.
class SequenciasTransmitidas : public SequenciasNotas {
protected:
    void transmitidas(const TTipoJanelaNota &k) {
        const QString protocolo = QStringLiteral("SELECT PTL_PROTOCOLORECEB FROM %1").arg(k.tabela);
        for (const bool outraChave : {true, false})
            for (const Saida s : SAIDAS)
                for (const Grava g : {Grava::F5, Grava::Botao, Grava::Fecha, Grava::Esc, Grava::F6}) {
                    SCOPED_TRACE(std::string(k.tabela) + (outraChave ? " outro número / " : " mesmo número / ") +
                                 nome(Qt::Key_F3, s, g));
                    caso(k, outraChave, s, g);
                    const bool grava = g == Grava::F5 || g == Grava::Botao || g == Grava::Fecha;
                    const QString nota = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = 1 AND %3 = :P1 AND %4 = :P1")
                                             .arg(k.tabela, k.numero, k.servico, k.total);
                    EXPECT_EQ(conta(c(), nota, {grava ? 2100 : 100}), 1) << p->texts().join("|").toStdString();
                    EXPECT_EQ(conta(c(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.tabela)), 1);
                    EXPECT_EQ(conta(c(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(k.tabelaItens)), grava ? 2 : 1);
                    EXPECT_EQ(esquema::valor(c(), protocolo).toString().trimmed(), grava ? "." : "PROT1");
                    EXPECT_EQ(esquema::valor(c(), "SELECT PTL_ATUALIZADO FROM PROTORECEBIQAM").toString(), grava ? "N" : "S");
                    fechaTudo();
                    exec(c(), QStringLiteral("DELETE FROM %1").arg(k.tabelaItens));
                    exec(c(), QStringLiteral("DELETE FROM %1").arg(k.tabela));
                    exec(c(), "DELETE FROM PROTORECEBIQAM");
                    if (HasFatalFailure()) return;
                }
    }
    void caso(const TTipoJanelaNota &k, bool outraChave, Saida s, Grava g) {
        qint64 valor = 10000;
        auto *w = notaGravada(k, valor);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        // Delivered: the send stamps the note and keeps the month's protocol row.
        exec(c(), QStringLiteral("UPDATE %1 SET PTL_PROTOCOLORECEB = 'PROT1'").arg(k.tabela));
        esquema::insereProtocolo(c(), "PROT1", "S");
        digitaNota1(w);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
        p->clear();

        valor = 200000;
        w->edt_serie->setFocus();
        p->answers = {PromptAnswer::Yes};
        QTest::keyClick(w->edt_serie, Qt::Key_F3);
        ASSERT_EQ(p->texts().size(), 1);
        EXPECT_TRUE(p->texts().first().contains("já transmitida com sucesso!"));
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando);
        if (outraChave) {
            digitaSemSair(w->edNota, "2");
            EXPECT_EQ(w->edNota->text(), "1");
        } else {
            w->edNota->setFocus();
        }
        sai(w, w->edNota, w->ceCodIBGE, w->acInserirItem, s);
        EXPECT_EQ(w->Controle().FTipoAcao(), ta_Alterando) << p->texts().join("|").toStdString();
        grava(w, g);
        if (g == Grava::F5 || g == Grava::Botao || g == Grava::F6) {
            EXPECT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
            EXPECT_EQ(w->edNota->text(), "1");
        }
    }
};

// A transmitted note of 500,00 shown, F3, "Sim", saved by any command with
// nothing touched: no row changes, not even its version, and the month
// stays delivered. Alone, the month's send, on its own connection, read the
// note before the save and stamps it after, guarded by the version it read:
// the save crossed nothing, so the stamp finds the note. During a send: the
// send stamps the note the window had loaded before F3 (the window opened
// before the send); the question is about the new delivery, and the save
// writes nothing over the stamp nor outdates it.
class SequenciasSemMudanca : public SequenciasTransmitidas {
protected:
    void semMudanca(const TTipoJanelaNota &k) {
        const QString linhasNota = QStringLiteral("SELECT * FROM %1").arg(k.tabela);
        const QString linhasItens = QStringLiteral("SELECT * FROM %1").arg(k.tabelaItens);
        for (const bool durante : {false, true})
            for (const Grava g : GRAVACOES) {
                SCOPED_TRACE(std::string(k.tabela) + (durante ? " durante o envio / " : " só / ") +
                             nome(Qt::Key_F3, Saida::Tab, g));
                [&] {
                    qint64 valor = 50000;
                    auto *w = notaGravada(k, valor);
                    ASSERT_NE(w, nullptr);
                    exec(c(), QStringLiteral("UPDATE %1 SET PTL_PROTOCOLORECEB = 'PROT1'").arg(k.tabela));
                    esquema::insereProtocolo(c(), "PROT1", "S");
                    digitaNota1(w);
                    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
                    const std::unique_ptr<TConexao> envio = esquema::OutraConexao(GetParam());
                    const auto versao = [&] {
                        return esquema::valor(*envio, QStringLiteral("SELECT BD_INTREF FROM %1").arg(k.tabela));
                    };
                    const auto carimba = [&](const QString &protocolo, const QVariant &lida) {
                        TQuery q(envio.get());
                        q.SetText(QStringLiteral("UPDATE %1 SET PTL_PROTOCOLORECEB = :P, BD_INTREF = BD_INTREF + 1 "
                                                 "WHERE %2 = 1 AND BD_INTREF = :LIDA").arg(k.tabela, k.numero));
                        q.ParamByName("P", protocolo);
                        q.ParamByName("LIDA", lida);
                        q.ExecSQL();
                        return q.RowsAffected();
                    };
                    if (durante) {
                        EXPECT_EQ(carimba("PROT2", versao()), 1);
                        esquema::insereProtocolo(*envio, "PROT2", "S");
                    }
                    const QString nota = linhas(c(), linhasNota).join("\n"), itens = linhas(c(), linhasItens).join("\n");
                    const QVariant lida = versao();   // the next send reads now and stamps after the save
                    p->clear();
                    w->edt_serie->setFocus();
                    p->answers = {PromptAnswer::Yes};
                    QTest::keyClick(w->edt_serie, Qt::Key_F3);
                    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Alterando) << p->texts().join("|").toStdString();
                    ASSERT_EQ(p->texts().size(), 1);
                    EXPECT_TRUE(p->texts().first().contains("já transmitida com sucesso!"));
                    p->clear();
                    grava(w, g);
                    EXPECT_FALSE(p->texts().join("|").contains("outro usuário")) << p->texts().join("|").toStdString();
                    EXPECT_EQ(linhas(c(), linhasNota).join("\n"), nota) << p->texts().join("|").toStdString();
                    EXPECT_EQ(linhas(c(), linhasItens).join("\n"), itens);
                    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM PROTORECEBIQAM WHERE PTL_ATUALIZADO = 'S'"), durante ? 2 : 1);
                    EXPECT_EQ(carimba(durante ? "PROT3" : "PROT2", lida), 1);
                }();
                fechaTudo();
                exec(c(), QStringLiteral("DELETE FROM %1").arg(k.tabelaItens));
                exec(c(), QStringLiteral("DELETE FROM %1").arg(k.tabela));
                exec(c(), "DELETE FROM PROTORECEBIQAM");
                if (HasFatalFailure()) return;
            }
    }
};

TEST_P(SequenciasSemMudanca, IssuedNotes) {
    semMudanca(EMITIDAS);
}

TEST_P(SequenciasSemMudanca, ReceivedNotes) {
    semMudanca(RECEBIDAS);
}

TEST_P(SequenciasTransmitidas, IssuedNotes) {
    transmitidas(EMITIDAS);
}

TEST_P(SequenciasTransmitidas, ReceivedNotes) {
    transmitidas(RECEBIDAS);
}

TEST_P(SequenciasNotas, IssuedNotes) {
    notas(EMITIDAS);
}

TEST_P(SequenciasNotas, ReceivedNotes) {
    notas(RECEBIDAS);
}

// Entry notes: note A/1 with an item of 100,00; F3 adds one of 2.000,00,
// F2 and F10 type note 2 with it.
TEST_P(SequenciasNotas, EntryNotes) {
    for (const Qt::Key t : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F10})
        for (const Saida s : SAIDAS)
            for (const Grava g : GRAVACOES) {
                SCOPED_TRACE(nome(t, s, g));
                [&] {
                    auto *w = abreJanela<TfrmNFEntrada>(QStringLiteral("acNFEntrada"));
                    ASSERT_NE(w, nullptr);
                    qint64 valor = 10000;
                    w->NF().DialogoItem = [&](TItemNFEntrada &i) {
                        i = TItemNFEntrada{"Mesa", "Servico", valor};
                        return true;
                    };
                    w->acNovo->trigger();
                    notajanela::digita(w->medCnpjCpf, CONTRIB);
                    notajanela::digita(w->edSerie, "A");
                    notajanela::digita(w->edNota, "1");
                    notajanela::digita(w->ceCadPrestServ, "14");
                    w->acInserirItem->trigger();
                    w->acGravar->trigger();
                    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
                    p->clear();

                    valor = 200000;
                    w->edSerie->setFocus();
                    QTest::keyClick(w->edSerie, t);
                    EXPECT_EQ(w->Controle().FTipoAcao(), t == Qt::Key_F3 ? ta_Alterando : ta_Inserindo);
                    if (t == Qt::Key_F2) {
                        notajanela::digita(w->medCnpjCpf, CONTRIB);
                        notajanela::digita(w->edSerie, "A");
                    }
                    if (t != Qt::Key_F3) digitaSemSair(w->edNota, "2");
                    else w->edNota->setFocus();
                    sai(w, w->edNota, w->ceCodContabil, w->acInserirItem, s);
                    // A number with no note empties the service code: it comes after.
                    if (t != Qt::Key_F3) notajanela::digita(w->ceCadPrestServ, "14");
                    grava(w, g);
                    confere({"acNFEntrada", "NFENTRADA", "NFENTRADAITEM", "NEO_NUMERO", "NEO_VLRESTIMADO",
                             "NEO_VLRESTIMADO", "NOI_CODSEQ", 0},
                            t);
                }();
                fechaTudo();
                exec(c(), "DELETE FROM NFENTRADAITEM");
                exec(c(), "DELETE FROM NFENTRADA");
                if (HasFatalFailure()) return;
            }
}

// A register (service-list items): the stored item 0107; F2 types item 0200
// with the code typed last, F3 changes the description typed last; the box
// is left by Tab or a click, or the save is given from it.
TEST_P(SequenciasNotas, ARegister) {
    for (const Qt::Key t : {Qt::Key_F2, Qt::Key_F3})
        for (const Saida s : SAIDAS)
            for (const Grava g : GRAVACOES) {
                SCOPED_TRACE(nome(t, s, g));
                [&] {
                    auto *w = abreJanela<TfrmCadCNAE>(QStringLiteral("acCNAE"));
                    ASSERT_NE(w, nullptr);
                    digitaSemSair(w->ceCodigo, "0107");
                    QTest::keyClick(w->ceCodigo, Qt::Key_Tab);
                    ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
                    QTest::keyClick(QApplication::focusWidget(), t);
                    EXPECT_EQ(w->Controle().FTipoAcao(), t == Qt::Key_F3 ? ta_Alterando : ta_Inserindo);
                    QWidget *caixa = w->ceCodigo;
                    if (t == Qt::Key_F2) {
                        w->edDescricao->setFocus();
                        QTest::keyClicks(w->edDescricao, "Obras");
                        digitaSemSair(w->ceAliquota, "3");
                        digitaSemSair(w->ceCodigo, "0200");
                    } else {
                        w->edDescricao->setFocus();
                        w->edDescricao->moveCursor(QTextCursor::End);
                        QTest::keyClicks(w->edDescricao, " e redes");
                        caixa = w->edDescricao;
                    }
                    // A register has no form button: with a button or a
                    // shortcut the save itself is given from the box.
                    if (s == Saida::Tab) QTest::keyClick(caixa, Qt::Key_Tab);
                    else if (s == Saida::CliqueCaixa)
                        QTest::mouseClick(t == Qt::Key_F2 ? static_cast<QWidget *>(w->ceAliquota) : w->ceCodigo,
                                          Qt::LeftButton);
                    grava(w, g);
                    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE WHERE CNE_CODIGO = '0107' AND CNE_DESCRICAO = :P1",
                                    {t == Qt::Key_F3 ? "Informatica e redes" : "Informatica"}),
                              1) << p->texts().join("|").toStdString();
                    EXPECT_EQ(conta(c(), "SELECT COUNT(*) FROM CNAE WHERE CNE_CODIGO = '0200' AND CNE_DESCRICAO = 'Obras'"),
                              t == Qt::Key_F2 ? 1 : 0);
                }();
                fechaTudo();
                exec(c(), "DELETE FROM CNAE WHERE CNE_CODIGO <> '0107'");
                exec(c(), "UPDATE CNAE SET CNE_DESCRICAO = 'Informatica'");
                if (HasFatalFailure()) return;
            }
}

// Inside a multi-line box its editing keys are the box's in every record
// window: from the middle one of three records, shown or after F3, the key
// moves in the text, no question comes and the record shown stays; what is
// typed next is saved into that record and no other.
class TeclasNoTexto : public SequenciasComandos {
protected:
    struct TJanelaTexto {
        TfrmTemplateCadastroCS *w;
        QPlainTextEdit *texto;
        QLineEdit *chave;
        std::function<QString(const QString &)> textoGravado;   // by the key box's text
    };
    void teclas(const TJanelaTexto &j) {
        const struct { Qt::Key tecla; const char *nome; } TECLAS[] = {
            {Qt::Key_Home, "Ctrl+Home"}, {Qt::Key_End, "Ctrl+End"},       {Qt::Key_Up, "Ctrl+Up"},
            {Qt::Key_Down, "Ctrl+Down"}, {Qt::Key_PageUp, "Ctrl+PgUp"},   {Qt::Key_PageDown, "Ctrl+PgDn"},
            {Qt::Key_Left, "Ctrl+Left"}, {Qt::Key_Right, "Ctrl+Right"}};
        QStringList vizinhos;
        for (const bool alterar : {false, true})
            for (const auto &t : TECLAS) {
                SCOPED_TRACE(std::string(alterar ? "F3 / " : "") + t.nome);
                j.chave->setFocus();
                QTest::keyClick(j.chave, Qt::Key_Home, Qt::ControlModifier);
                const QString primeiro = j.chave->text();
                QTest::keyClick(j.chave, Qt::Key_End, Qt::ControlModifier);
                const QString ultimo = j.chave->text();
                QTest::keyClick(j.chave, Qt::Key_Up, Qt::ControlModifier);
                ASSERT_EQ(j.w->sbPainel[1]->text(), "Reg. 2/3") << p->texts().join("|").toStdString();
                const QString meio = j.chave->text();
                if (vizinhos.isEmpty()) vizinhos = {j.textoGravado(primeiro), j.textoGravado(ultimo)};
                if (alterar) QTest::keyClick(j.chave, Qt::Key_F3);
                QApplication::processEvents();
                ASSERT_EQ(j.w->Controle().FTipoAcao(), alterar ? ta_Alterando : ta_Consultando);
                QTest::mouseClick(j.texto->viewport(), Qt::LeftButton);
                ASSERT_TRUE(j.texto->hasFocus());
                QTextCursor cur = j.texto->textCursor();
                cur.setPosition(int(j.texto->toPlainText().size() / 2));
                j.texto->setTextCursor(cur);
                p->clear();
                QTest::keyClick(j.texto, t.tecla, Qt::ControlModifier);
                QApplication::processEvents();
                EXPECT_EQ(p->texts(), QStringList());
                EXPECT_EQ(j.w->sbPainel[1]->text(), "Reg. 2/3");
                EXPECT_EQ(j.chave->text(), meio);
                EXPECT_TRUE(j.texto->hasFocus());
                const int fim = int(j.texto->toPlainText().size());
                if (t.tecla == Qt::Key_Home) {
                    EXPECT_EQ(j.texto->textCursor().position(), 0);
                }
                if (t.tecla == Qt::Key_End) {
                    EXPECT_EQ(j.texto->textCursor().position(), fim);
                }
                QTest::keyClicks(j.texto, "!");
                const QString digitado = j.texto->toPlainText();
                QTest::keyClick(j.texto, Qt::Key_F5);
                EXPECT_EQ(j.w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
                EXPECT_EQ(j.textoGravado(meio), digitado);
                if (t.tecla == Qt::Key_Home) {
                    EXPECT_TRUE(digitado.startsWith(u'!')) << digitado.toStdString();
                }
                if (t.tecla == Qt::Key_End) {
                    EXPECT_TRUE(digitado.endsWith(u'!')) << digitado.toStdString();
                }
                EXPECT_EQ(QStringList({j.textoGravado(primeiro), j.textoGravado(ultimo)}), vizinhos);
                if (HasFatalFailure()) return;
            }
    }
};

TEST_P(TeclasNoTexto, ARegistersDescription) {
    auto *w = abreJanela<TfrmCadCNAE>(QStringLiteral("acCNAE"));
    ASSERT_NE(w, nullptr);
    for (const char *codigo : {"0301", "0302", "0303"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        w->edDescricao->setFocus();
        QTest::keyClicks(w->edDescricao, QStringLiteral("Servicos de obras %1").arg(QLatin1String(codigo)));
        digitaSemSair(w->ceAliquota, "3");
        digitaSemSair(w->ceCodigo, QLatin1String(codigo));
        QTest::keyClick(w->ceCodigo, Qt::Key_F5);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    }
    teclas({w, w->edDescricao, w->ceCodigo, [this](const QString &codigo) {
                return esquema::valor(c(), "SELECT CNE_DESCRICAO FROM CNAE WHERE CNE_CODIGO = :P1", {codigo}).toString();
            }});
}

// As the user found it: note B/2002 shown, F3, Ctrl+End in "Observação".
TEST_P(TeclasNoTexto, ACancelledNotesObservation) {
    auto *w = abreJanela<TfrmNFCanceladas_Extraviadas>(QStringLiteral("acNFCanceladas_Extraviadas"));
    ASSERT_NE(w, nullptr);
    for (const char *nota : {"2001", "2002", "2003"}) {
        w->acNovo->trigger();
        notajanela::digita(w->medCnpjCpf, CONTRIB);
        notajanela::digita(w->edSerie, "B");
        notajanela::digita(w->edNota, QLatin1String(nota));
        w->mmObservacao->setFocus();
        QTest::keyClicks(w->mmObservacao, QStringLiteral("Nota %1 cancelada").arg(QLatin1String(nota)));
        QTest::keyClick(w->mmObservacao, Qt::Key_F5);
        ASSERT_EQ(w->Controle().FTipoAcao(), ta_Consultando) << p->texts().join("|").toStdString();
    }
    teclas({w, w->mmObservacao, w->edNota, [this](const QString &nota) {
                return esquema::valor(c(), "SELECT NFA_OBSERVACAO FROM NFANULADA WHERE NFA_SERIE = 'B' AND NFA_NUMERONF = :P1",
                                      {nota.toInt()})
                    .toString();
            }});
}

INSTANTIATE_TEST_SUITE_P(Bancos, TeclasNoTexto, ::testing::ValuesIn(engines()), esquema::NomeBanco);
INSTANTIATE_TEST_SUITE_P(Bancos, SequenciasNotas, ::testing::ValuesIn(engines()), esquema::NomeBanco);
INSTANTIATE_TEST_SUITE_P(Bancos, SequenciasSemMudanca, ::testing::ValuesIn(engines()), esquema::NomeBanco);
INSTANTIATE_TEST_SUITE_P(Bancos, SequenciasTransmitidas, ::testing::ValuesIn(engines()), esquema::NomeBanco);
