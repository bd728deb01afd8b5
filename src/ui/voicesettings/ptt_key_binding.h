#pragma once

// The push-to-talk key as the settings show it, and the binding of a new one: after "Изменить"
// the first key or mouse button pressed anywhere becomes the key.

#include "voice_settings_rules.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <chrono>

namespace orvell {

class AppState;
class GlobalKeys;

// The program's global key state for the screens. It does not own the keys: whoever does
// clears it with setKeys(nullptr) before they go.
class GlobalKeysView : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool supported READ supported NOTIFY keysChanged)

public:
    explicit GlobalKeysView(QObject *parent = nullptr);

    GlobalKeys *keys() const { return m_keys; }
    void setKeys(GlobalKeys *keys);

    bool supported() const;
    Q_INVOKABLE QString name(int code) const;

signals:
    void keysChanged();

private:
    GlobalKeys *m_keys = nullptr;
};

class PttKeyBinding : public QObject {
    Q_OBJECT
    Q_PROPERTY(orvell::GlobalKeysView *keys READ keys WRITE setKeys NOTIFY keysChanged)
    // The preferences are the store's.
    Q_PROPERTY(orvell::AppState *state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(bool waiting READ waiting NOTIFY waitingChanged)
    Q_PROPERTY(QString keyName READ keyName NOTIFY keyNameChanged)

public:
    static constexpr std::chrono::milliseconds kPoll{15};

    explicit PttKeyBinding(QObject *parent = nullptr);

    GlobalKeysView *keys() const { return m_keys; }
    void setKeys(GlobalKeysView *keys);
    AppState *state() const { return m_state; }
    void setState(AppState *state);

    // While binding: polling, and the old key still stored.
    bool waiting() const { return m_timer.isActive(); }
    QString keyName() const;

    // Starts binding afresh (a binding under way is dropped).
    Q_INVOKABLE void start();
    Q_INVOKABLE void cancel();
    // One poll; the timer calls it every kPoll.
    void tick();
    const voicesettings::KeyBinder &binder() const { return m_binder; }

signals:
    void keysChanged();
    void stateChanged();
    void waitingChanged();
    void keyNameChanged();
    // The binding ended, with a new key or, after Escape, the old one.
    void finished();

private:
    QPointer<GlobalKeysView> m_keys;
    QPointer<AppState> m_state;
    voicesettings::KeyBinder m_binder;
    QTimer m_timer;
};

} // namespace orvell
