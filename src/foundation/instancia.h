#pragma once
#include <QObject>
#include <QString>
#include <memory>

class QLockFile;
class QLocalServer;

// One running program per user. The first instance holds a lock file and
// listens on a local socket; a later one asks it to show its window and ends.
class TInstanciaUnica : public QObject {
    Q_OBJECT
public:
    // pasta: where the lock file and the socket live (empty: the user's
    // runtime folder); nome: their base name.
    explicit TInstanciaUnica(QString pasta = QString(), QString nome = QStringLiteral("vardomensal"),
                             QObject *parent = nullptr);
    ~TInstanciaUnica() override;

    // True for the first instance (it then listens). A later instance sends
    // the request to show itself to the first one and gets false.
    bool Inicia();
    bool Primeira() const { return m_primeira; }

signals:
    // The first instance was asked by another to come forward.
    void MostrarSolicitado();

private:
    QString m_pasta, m_nome;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    bool m_primeira = false;
};
