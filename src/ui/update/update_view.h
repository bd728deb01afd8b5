#pragma once

// The updater as the screens see it: the phase and release, the banner's text and button, and the
// check and install actions. Without an updater it reads as idle and its actions do nothing.

#include "pending_call.h"
#include "update/updater.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace orvell {

class UpdateView : public QObject {
    Q_OBJECT
    // "idle", "available", "downloading", "installing" or "failed".
    Q_PROPERTY(QString phase READ phase NOTIFY changed)
    // The newer release's version and notes; empty when there is none.
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(int percent READ percent NOTIFY changed)
    // Why the last install failed, and why the last check failed.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QString checkError READ checkError NOTIFY changed)
    // The running version, empty when unknown.
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(bool bannerVisible READ bannerVisible NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    // "Обновить", "Повторить", or empty when the banner offers no button.
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)

public:
    explicit UpdateView(QObject *parent = nullptr);

    void setUpdater(update::Updater *updater);
    update::Updater *updater() const { return m_updater; }

    QString phase() const;
    QString version() const;
    QString notes() const;
    double progress() const;
    int percent() const;
    QString error() const;
    QString checkError() const;
    QString currentVersion() const;
    bool bannerVisible() const;
    QString bannerText() const;
    QString buttonText() const;

    // A check; resolves with the newer version found, or "" when there is none (the reason of a
    // failed check is then in checkError).
    Q_INVOKABLE orvell::PendingCall *check();
    Q_INVOKABLE void install();
    // The about page's line after a manual check that resolved with `foundVersion`.
    Q_INVOKABLE QString checkResultText(const QString &foundVersion) const;

signals:
    void changed();

private:
    update::Phase phaseValue() const;

    QPointer<update::Updater> m_updater;
};

} // namespace orvell
