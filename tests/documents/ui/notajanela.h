#pragma once
#include "documents/ui/nfitens.h"
#include "shell/ui/editoresnulos.h"
#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

// What the note windows' tests do alike.
namespace notajanela {
// Types into a box and moves on with Tab.
inline void digita(QLineEdit *e, const QString &texto) {
    e->setText(texto);
    QFocusEvent f(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(e, &f);
}
// Answers the next item dialog: CST, total, description, then Gravar.
inline void respondeItem(int cst, const QString &total, const QString &descricao) {
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<TfrmNFItens *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbCST->setCurrentIndex(d->cbCST->findData(cst));
        d->mmDescricao->setPlainText(descricao);
        d->ceCNAEExit();
        d->ceVlrTotal->setText(total);
        d->calculaISS();
        d->btOk->click();
    });
}
// Answers the next item dialog typing the total first and the activity after,
// so the rate arrives last; then Gravar.
inline void respondeItemAtividadeDepois(int cst, const QString &total, const QString &atividade) {
    QTimer::singleShot(0, [=] {
        auto *d = qobject_cast<TfrmNFItens *>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->cbCST->setCurrentIndex(d->cbCST->findData(cst));
        digita(d->ceVlrTotal, total);
        digita(d->ceCNAE, atividade);
        d->btOk->click();
    });
}
} // namespace notajanela
